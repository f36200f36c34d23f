// The web browser control of the HTML viewer, on Qt WebEngine: navigation to
// an address, the busy state, the print command's status and the print
// command itself, and three events of a navigation (it begins, the address
// is reached, the document is complete), taken from the engine's signals.
//
// Printing makes a vector PDF of the page (QWebEnginePage::printToPdf) and
// hands it to the spooler as one page job on the default printer (or on the
// printer set with SetPrinter); the built-in file printer takes it as a file.
#pragma once
#include <functional>
#include <memory>
#include <string>

class QUrl;
class QWidget;
class QWebEngineView;
class QWebEngineProfile;
class QWebEngineUrlRequestInterceptor;

namespace reports {

// Command, status and option codes of the control's published interface.
constexpr int OLECMDID_PRINT = 6;
constexpr int OLECMDF_SUPPORTED = 1;
constexpr int OLECMDF_ENABLED = 2;
constexpr int OLECMDEXECOPT_DONTPROMPTUSER = 2;
// Navigation flags: no history entry, no read from and no write to the cache.
constexpr int navNoHistory = 2, navNoReadFromCache = 4, navNoWriteToCache = 8;

class WebBrowser {
 public:
  // The control lives in `container` (an empty control of the dialog) once
  // CreateEmbedding succeeded.
  explicit WebBrowser(QWidget* container);
  ~WebBrowser();
  WebBrowser(const WebBrowser&) = delete;
  WebBrowser& operator=(const WebBrowser&) = delete;

  // Starts the engine inside the container; false when it cannot start (its
  // helper program is missing or cannot be run).
  bool CreateEmbedding();
  bool Embedded() const { return view_ != nullptr; }
  QWidget* Container() const { return container_; }
  QWebEngineView* View() const { return view_; }

  void Navigate(const std::string& url) { Navigate2(url, 0); }
  void Navigate2(const std::string& url, int flags);
  // A navigation or a print is under way.
  bool Busy() const { return loading_ || printing_; }
  std::string LocationURL() const;
  // The last navigation ended with its document loaded (not an error page).
  bool DocumentLoaded() const { return loaded_; }

  // Print: supported once embedded; enabled while a document is loaded and
  // no print is under way.
  int QueryStatusWB(int command) const;
  // Starts the print command (no dialog); Busy until the job is with the
  // spooler. Other commands are not supported and do nothing.
  void ExecWB(int command, int option);
  void SetPrinter(const std::string& printer) { printer_ = printer; }  // "" = the default printer
  // Outcome of the last print: the spooler's job id (0 when it failed) and
  // why it failed ("" when it did not).
  int LastJobId() const { return lastJobId_; }
  const std::string& LastPrintError() const { return lastPrintError_; }

  // Events; the owner sets them.
  std::function<bool()> onBeforeNavigate2;
  std::function<void()> onNavigateComplete2;
  std::function<void()> onDocumentComplete;

 private:
  void PrintFinished(const std::string& pdfPath, bool ok);

  QWidget* container_;
  std::string folder_;  // the shown page's folder: what it may load
  std::unique_ptr<QWebEngineUrlRequestInterceptor> guard_;
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  bool loading_ = false;
  bool printing_ = false;
  bool loaded_ = false;
  bool shownOk_ = false;  // the document on show is a loaded page
  int flags_ = 0;
  std::string printer_;
  int lastJobId_ = 0;
  std::string lastPrintError_;
};

// What a page shown from `folder` (a real path ending in '/', "" for none)
// may load: files in that folder and below, links resolved, and data held in
// the page itself; no other file and nothing from the network.
bool LoadAllowed(const QUrl& url, const std::string& folder);
// The real folder of a "file://" address, ending in '/'; "" for others.
std::string PageFolder(const std::string& url);

// Where the engine's helper program is expected; "" when it cannot be found.
std::string EngineProcessPath();

}  // namespace reports
