// The HTML viewer: a dialog that shows an HTML file in the web browser
// control, keeps the browser fitted to the dialog, and prints the page on the
// default printer without a print dialog; DisplayHTML and PrintHTML wrap it,
// HTMLPrint lets the user pick the file first.
//
// Waits (for the engine, the document, the printer) poll while the dialog's
// events are handled; their time-outs run on a monotonic clock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/dialog_window.h"
#include "platform/runtime/value.h"
#include "reports/web_browser.h"

namespace reports {

// The sizing message: wParam is the edge being dragged, lParam points to the
// proposed window rectangle, which the dialog may change.
constexpr uint32_t WM_SIZING = 532;
enum SizingEdge {
  WMSZ_LEFT = 1,
  WMSZ_RIGHT,
  WMSZ_TOP,
  WMSZ_TOPLEFT,
  WMSZ_TOPRIGHT,
  WMSZ_BOTTOM,
  WMSZ_BOTTOMLEFT,
  WMSZ_BOTTOMRIGHT
};
struct SizingRect {
  int left, top, right, bottom;
};

class HTMLViewer : public gui::DialogWindow {
 public:
  static constexpr int kMinWidth = 400, kMinHeight = 150;
  static constexpr int64_t kLoadTimeoutMs = 120000, kPrintTimeoutMs = 180000;

  // Shows fileName in the browser; a non-empty text caption replaces the
  // default one. When the browser cannot start, an error box tells so and
  // the dialog is ended with 2.
  HTMLViewer(QWidget* owner, const std::string& fileName, const rt::Value& caption = {});
  ~HTMLViewer() override;

  // Runs the dialog (modal); the result is 1 (Close) or 2 (no browser).
  int Show(int showState = 1);
  void ResizeWindow(std::optional<QSize> size = std::nullopt);
  int Dispatch(const gui::Event& event) override;
  void OkButton();
  void PrintButton();
  // Prints the page and closes the viewer when printing is done.
  void Print();
  void Navigate(const std::string& fileName);
  bool Busy() const;

  // Events of the browser control.
  bool MSIEBeforeNavigate2();
  void MSIENavigateComplete2();
  void MSIEDocumentComplete();

  // The last print reached the spooler.
  bool Printed() const { return oDCBrowser && oDCBrowser->LastJobId() != 0; }

  gui::Control* oDCPrintButton;
  gui::Control* oDCOkButton;
  std::unique_ptr<WebBrowser> oDCBrowser;
  bool lNavigated = false;
  bool lComplete = false;

  // The clock of the time-outs, in milliseconds (monotonic); tests set their own.
  using Clock = std::function<int64_t()>;
  static void SetClock(Clock clock);  // empty: the steady clock
  static int64_t Now();
  // Lets the dialog handle its waiting events for a moment (10 ms at most).
  static void HandleEvents();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Waits until the print command is enabled or there is nothing to print;
  // false (after the time-out message) when kPrintTimeoutMs passed first.
  bool WaitForPrintCommand();
  bool NothingToPrint() const;
  bool CheckFile(const std::string& fileName);

  bool ended_ = false;  // ended before it was shown (no browser)
  int endResult_ = 0;
};

// "file://" address of a file name: made absolute in the work directory,
// blanks and accented letters escaped. Addresses ("scheme://...") stay as given.
std::string FileAddress(const std::string& fileName);

bool DisplayHTML(QWidget* owner, const std::string& fileName, const rt::Value& caption = {});
// Prints the file and returns when the job is with the spooler; the viewer
// is closed again. (True whatever happened; failures were shown.)
bool PrintHTML(QWidget* owner, const std::string& fileName, const rt::Value& caption = {});
// Like PrintHTML; false when nothing reached the spooler.
bool PrintHTMLFile(QWidget* owner, const std::string& fileName, const rt::Value& caption = {});
// The file picker with "*.htm", then the viewer on the chosen file.
void HTMLPrint(QWidget* owner);

}  // namespace reports
