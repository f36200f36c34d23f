/*
 * Implements the HTML viewer dialog and its wrapper functions around an embedded WebBrowser. The
 * constructor fetches the dialog's controls, wires the buttons and the browser's navigation events
 * to member functions, starts the embedding, sizes the window and, once the browser is idle, loads
 * the file. The browser events set lNavigated and lComplete, which Navigate polls, and printing
 * polls the browser's print command state. Every wait goes through HandleEvents, a nested event
 * loop of 10 ms, and measures its time-out with Now, which uses a clock set through SetClock and
 * otherwise the steady clock.
 */
#include "html_viewer.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "platform/gui/message_box.h"
#include "platform/gui/pickers.h"

namespace reports {

namespace {
HTMLViewer::Clock& ClockInForce() {
  // A function-local static, so all viewers share one clock, created on first use.
  static HTMLViewer::Clock clock;
  return clock;
}

void ErrorBox(const std::string& text) {
  gui::MessageBoxRequest r;
  r.text = text;
  r.title = "Error";
  r.icon = gui::BoxIcon::Error;
  gui::MessageBoxes().Show(r);
}

bool IsAddress(const std::string& name) { return name.find("://") != std::string::npos; }
}  // namespace

std::string FileAddress(const std::string& fileName) {
  if (IsAddress(fileName)) return fileName;
  QString absolute = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath();
  return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded).toStdString();
}

void HTMLViewer::SetClock(Clock clock) { ClockInForce() = std::move(clock); }

int64_t HTMLViewer::Now() {
  // An empty std::function tests false, so setting an empty clock returns to the steady clock.
  if (ClockInForce()) return ClockInForce()();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void HTMLViewer::HandleEvents() {
  // Handles what is waiting and what arrives within 10 ms, so that a wait
  // neither spins nor holds up the browser's events.
  QEventLoop loop;
  QTimer::singleShot(10, &loop, &QEventLoop::quit);
  loop.exec();
}

HTMLViewer::HTMLViewer(QWidget* owner, const std::string& fileName, const rt::Value& caption)
    : gui::DialogWindow(owner, "HTMLViewer", true) {
  oDCPrintButton = GetControl("PrintButton");
  oDCOkButton = GetControl("OkButton");
  gui::Control* container = GetControl("Browser");
  // Without a "Browser" control the browser is given a null parent widget.
  oDCBrowser = std::make_unique<WebBrowser>(container ? container->Widget() : nullptr);
  RegisterOperation("PrintButton", [this] { PrintButton(); });
  RegisterOperation("OkButton", [this] { OkButton(); });

  // A sizable dialog that cannot be dragged smaller than 400 x 150 pixels.
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);

  // The browser's events reach the MSIE operations.
  oDCBrowser->onBeforeNavigate2 = [this] { return MSIEBeforeNavigate2(); };
  oDCBrowser->onNavigateComplete2 = [this] { MSIENavigateComplete2(); };
  oDCBrowser->onDocumentComplete = [this] { MSIEDocumentComplete(); };

  // On failure, ended_ and endResult_ make Show return 2 without running the dialog.
  if (!oDCBrowser->CreateEmbedding()) {
    ErrorBox("Inizialisation error\rIs the Internet-Explorer installed?");
    ended_ = true;
    endResult_ = 2;
    EndDialog(2);
    return;
  }
  // The owner's canvas gives the first size; without an owner a page-sized view.
  QSize size = owner ? owner->size() : QSize(800, 600);
  // Example: an owner of 300 x 100 gives a first size of 400 x 150.
  resize(size.expandedTo(QSize(kMinWidth, kMinHeight)));
  ResizeWindow();

  while (oDCBrowser->Busy()) HandleEvents();
  // A missing file shows the error box and leaves the browser empty.
  if (CheckFile(fileName)) oDCBrowser->Navigate(FileAddress(fileName));
  if (caption.IsString() && !caption.AsString().empty()) SetCaption(caption.AsString());
}

HTMLViewer::~HTMLViewer() = default;

bool HTMLViewer::CheckFile(const std::string& fileName) {
  // Addresses skip the existence check.
  if (IsAddress(fileName) || QFileInfo(QString::fromStdString(fileName)).isFile()) return true;
  ErrorBox("The file " + fileName + " cannot be found.");
  return false;
}

int HTMLViewer::Show(int) {
  // The case where the browser could not start: the dialog is never run.
  if (ended_) return endResult_;
  return gui::DialogWindow::Show();
}

void HTMLViewer::resizeEvent(QResizeEvent* event) {
  gui::DialogWindow::resizeEvent(event);
  // Layout runs only when the Close button control is set.
  if (oDCOkButton) ResizeWindow(event->size());
}

void HTMLViewer::ResizeWindow(std::optional<QSize> size) {
  QSize s = size ? *size : this->size();
  // Example: at 800 x 600 the Close button ends at x = 390, Print starts at x = 410, and the
  // browser is 790 x 570 at (5, 5).
  int m = s.width() / 2;
  // Buttons side by side, 20 pixels apart around the middle, 5 pixels above
  // the bottom edge; the browser fills the rest with a 5-pixel margin.
  QWidget* close = oDCOkButton->Widget();
  QWidget* print = oDCPrintButton->Widget();
  close->move(m - close->width() - 10, s.height() - 5 - close->height());
  print->move(m + 10, s.height() - 5 - print->height());
  if (QWidget* browser = oDCBrowser->Container()) browser->setGeometry(5, 5, s.width() - 10, s.height() - 30);
}

int HTMLViewer::Dispatch(const gui::Event& event) {
  if (event.message != WM_SIZING) return gui::DialogWindow::Dispatch(event);
  // lParam carries a pointer to the proposed rectangle; the changes below are written into it in
  // place.
  auto* r = reinterpret_cast<SizingRect*>(event.lParam);
  int edge = int(event.wParam);
  // Example: dragging the left edge to a width of 300 moves left to right - 400; dragging a right
  // edge moves right instead.
  if (r->right - r->left < kMinWidth) {
    if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT)
      r->right = r->left + kMinWidth;
    else
      r->left = r->right - kMinWidth;
  }
  if (r->bottom - r->top < kMinHeight) {
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
      r->top = r->bottom - kMinHeight;
    else
      r->bottom = r->top + kMinHeight;
  }
  // The message counts as handled and the base Dispatch is not called.
  return 1;
}

void HTMLViewer::OkButton() { EndDialog(1); }

// True when the browser is idle and no document is loaded.
bool HTMLViewer::NothingToPrint() const { return !oDCBrowser->Busy() && !oDCBrowser->DocumentLoaded(); }

bool HTMLViewer::WaitForPrintCommand() {
  // One deadline covers the whole wait, however many polls it takes.
  int64_t limit = Now() + kPrintTimeoutMs;
  while (!(oDCBrowser->QueryStatusWB(OLECMDID_PRINT) & OLECMDF_ENABLED) && !NothingToPrint()) {
    HandleEvents();
    if (Now() > limit) {
      ErrorBox("Timeout printing the document!");
      return false;
    }
  }
  return true;
}

void HTMLViewer::PrintButton() {
  setCursor(Qt::WaitCursor);
  bool started = false;
  // The print is sent only when the command became enabled and there is a document.
  if (WaitForPrintCommand() && !NothingToPrint()) {
    oDCBrowser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER);
    started = true;
    HandleEvents();
  }
  // Waits again so that the job has been handed over before the cursor returns; a time-out here
  // shows its own message.
  WaitForPrintCommand();
  // A print that ended without reaching the spooler is not a success.
  if (started && !oDCBrowser->Busy() && oDCBrowser->LastJobId() == 0)
    ErrorBox("The document could not be printed: " + oDCBrowser->LastPrintError() + ".");
  unsetCursor();
}

void HTMLViewer::Print() {
  show();
  // Everything is disabled so that nothing can be clicked while the print runs.
  setEnabled(false);
  oDCPrintButton->Disable();
  oDCOkButton->Disable();
  PrintButton();
  // Printing is done: the viewer does not stay open, disabled.
  EndDialog(1);
}

void HTMLViewer::Navigate(const std::string& fileName) {
  // Both flags are cleared before navigating, so a completion from an earlier page cannot end the
  // wait.
  lNavigated = false;
  lComplete = false;
  if (!CheckFile(fileName)) return;
  oDCBrowser->Navigate2(FileAddress(fileName), navNoHistory | navNoReadFromCache | navNoWriteToCache);
  show();
  // One deadline for the whole load: a navigation that hangs while busy
  // ends with the time-out message too.
  int64_t limit = Now() + kLoadTimeoutMs;
  // lComplete is set by MSIEDocumentComplete while HandleEvents runs.
  while (!lComplete) {
    HandleEvents();
    if (Now() > limit) {
      ErrorBox("Timeout loading the document!");
      break;
    }
  }
}

bool HTMLViewer::Busy() const { return oDCBrowser->Busy(); }

bool HTMLViewer::MSIEBeforeNavigate2() {
  lNavigated = false;
  lComplete = false;
  return true;
}

void HTMLViewer::MSIENavigateComplete2() { lNavigated = true; }

void HTMLViewer::MSIEDocumentComplete() { lComplete = true; }

bool DisplayHTML(QWidget* owner, const std::string& fileName, const rt::Value& caption) {
  // The dialog's result is ignored; the function always returns true.
  HTMLViewer viewer(owner, fileName, caption);
  viewer.Show(1);
  return true;
}

bool PrintHTMLFile(QWidget* owner, const std::string& fileName, const rt::Value& caption) {
  HTMLViewer viewer(owner, fileName, caption);
  // Without an embedded browser nothing is printed and the result is false.
  if (!viewer.oDCBrowser->Embedded()) return false;
  viewer.Print();
  QApplication::processEvents();
  // The print's own waits are bounded; so is this one, whatever the page does.
  const int64_t limit = HTMLViewer::Now() + HTMLViewer::kPrintTimeoutMs;
  while (viewer.Busy() && HTMLViewer::Now() <= limit) HTMLViewer::HandleEvents();
  // False when the browser is still busy at the limit or no job reached the spooler.
  return !viewer.Busy() && viewer.Printed();
}

bool PrintHTML(QWidget* owner, const std::string& fileName, const rt::Value& caption) {
  PrintHTMLFile(owner, fileName, caption);
  return true;
}

void HTMLPrint(QWidget* owner) {
  gui::PickerRequest request;
  request.folder = false;
  request.title = "Open";
  request.filters = {{"HTML files", "*.htm"}};
  std::optional<std::string> file = gui::Pickers().Pick(owner, request);
  // A cancelled or empty choice ends without opening a viewer.
  if (!file || file->empty()) return;
  // The chosen file name is also the caption.
  HTMLViewer viewer(owner, *file, rt::Value(*file));
  viewer.Show(1);
}

}  // namespace reports
