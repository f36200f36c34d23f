#include "web_browser.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

#include "platform/runtime/files.h"
#include "platform/runtime/program_info.h"
#include "platform/spool/spooler.h"

namespace reports {

std::string EngineProcessPath() {
  QString path;
  if (const char* own = std::getenv("QTWEBENGINEPROCESS_PATH"); own && *own)
    path = QString::fromLocal8Bit(own);
  else
    path = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
  QFileInfo info(path);
  return info.isFile() && info.isExecutable() ? path.toStdString() : std::string();
}

bool LoadAllowed(const QUrl& url, const std::string& folder) {
  const QString scheme = url.scheme();
  if (scheme == "data" || scheme == "blob" || scheme == "about") return true;
  if (scheme != "file" || folder.empty()) return false;
  // Links are resolved first: a link in the folder that leads out of it
  // reads what lies outside.
  const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
  const QString inside = QString::fromStdString(folder);
  return !path.isEmpty() && (path + "/").startsWith(inside);
}

std::string PageFolder(const std::string& url) {
  const QUrl address(QString::fromStdString(url));
  if (!address.isLocalFile()) return "";
  const QString folder = QFileInfo(address.toLocalFile()).absoluteDir().canonicalPath();
  if (folder.isEmpty()) return "";
  return (folder.endsWith('/') ? folder : folder + "/").toStdString();
}

namespace {

// Every load of the page (its own images, style sheets and frames, and
// whatever else it asks for) passes here: only files of the page's folder
// and below are read, nothing from the network.
class FolderGuard : public QWebEngineUrlRequestInterceptor {
 public:
  explicit FolderGuard(const std::string& folder) : folder_(folder) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!LoadAllowed(info.requestUrl(), folder_)) info.block(true);
  }

 private:
  const std::string& folder_;
};

// The page itself may not be replaced by a file outside its folder (a
// refresh, a link, a form).
class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QWebEngineProfile* profile, QObject* parent, const std::string& folder)
      : QWebEnginePage(profile, parent), folder_(folder) {}

  // A navigation of the page was refused since the last load ended: the
  // failed load that follows leaves the shown document in place.
  bool refused = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    const bool allowed = LoadAllowed(url, folder_);
    if (!allowed && isMainFrame) refused = true;
    return allowed;
  }

 private:
  const std::string& folder_;
};

}  // namespace

WebBrowser::WebBrowser(QWidget* container) : container_(container) {}

WebBrowser::~WebBrowser() {
  // The page goes before its profile, the profile before its guard.
  delete view_;
  delete profile_;
}

bool WebBrowser::CreateEmbedding() {
  if (view_) return true;
  if (!container_ || EngineProcessPath().empty()) return false;
  // The engine's sandbox refuses to run as root; an ordinary user keeps it.
  if (rt::RunningAsRoot()) rt::SetEnvironmentDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");

  profile_ = new QWebEngineProfile();  // off the record: nothing is kept on disk
  guard_ = std::make_unique<FolderGuard>(folder_);
  profile_->setUrlRequestInterceptor(guard_.get());
  view_ = new QWebEngineView(container_);
  auto* page = new GuardedPage(profile_, view_, folder_);
  // A document is shown and printed as it is written: no scripts, so a page
  // can neither read files nor wait on a dialog or loop for ever.
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  view_->setPage(page);
  auto* layout = new QVBoxLayout(container_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  QObject::connect(page, &QWebEnginePage::loadStarted, view_, [this] {
    loading_ = true;
    loaded_ = false;
    if (onBeforeNavigate2) onBeforeNavigate2();
  });
  QObject::connect(page, &QWebEnginePage::urlChanged, view_, [this](const QUrl&) {
    if (loading_ && onNavigateComplete2) onNavigateComplete2();
  });
  QObject::connect(page, &QWebEnginePage::loadFinished, view_, [this, page](bool ok) {
    loading_ = false;
    if (ok || !page->refused) shownOk_ = ok;
    page->refused = false;
    loaded_ = shownOk_;
    if (flags_ & navNoHistory) view_->page()->history()->clear();
    if (onDocumentComplete) onDocumentComplete();
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view_,
                   [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                     loading_ = false;
                     loaded_ = false;
                   });
  QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, view_,
                   [this](const QString& path, bool ok) { PrintFinished(path.toStdString(), ok); });
  return true;
}

void WebBrowser::Navigate2(const std::string& url, int flags) {
  if (!view_) return;
  flags_ = flags;
  folder_ = PageFolder(url);
  profile_->setHttpCacheType((flags & (navNoReadFromCache | navNoWriteToCache))
                                 ? QWebEngineProfile::NoCache
                                 : QWebEngineProfile::MemoryHttpCache);
  // Busy from the request on, not only once the engine reports the start.
  loading_ = true;
  loaded_ = false;
  view_->load(QUrl(QString::fromStdString(url)));
}

std::string WebBrowser::LocationURL() const {
  return view_ ? view_->url().toString(QUrl::FullyEncoded).toStdString() : std::string();
}

int WebBrowser::QueryStatusWB(int command) const {
  if (!view_ || command != OLECMDID_PRINT) return 0;
  return OLECMDF_SUPPORTED | (loaded_ && !loading_ && !printing_ ? OLECMDF_ENABLED : 0);
}

void WebBrowser::ExecWB(int command, int) {
  if (!(QueryStatusWB(command) & OLECMDF_ENABLED)) return;
  QTemporaryFile file(QString::fromStdString(rt::TempFolder()) + "rv-html-XXXXXX.pdf");
  file.setAutoRemove(false);
  if (!file.open()) {
    lastJobId_ = 0;
    lastPrintError_ = "no temporary file for the printout";
    return;
  }
  std::string path = file.fileName().toStdString();
  file.close();
  printing_ = true;
  lastJobId_ = 0;
  lastPrintError_.clear();
  QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                     QPageLayout::Millimeter);
  view_->page()->printToPdf(QString::fromStdString(path), layout);
}

void WebBrowser::PrintFinished(const std::string& pdfPath, bool ok) {
  if (!ok) {
    lastPrintError_ = "the page could not be made into a PDF";
  } else {
    std::string printer = printer_.empty() ? spool::DefaultPrinter() : printer_;
    std::string title = view_->title().toStdString();
    if (title.empty()) title = QUrl(view_->url()).fileName().toStdString();
    lastJobId_ = printer.empty() ? 0 : spool::SubmitFile(printer, pdfPath, title);
    if (lastJobId_ == 0)
      lastPrintError_ = printer.empty() ? "no printer" : "the printer " + printer + " refused the job";
  }
  rt::EraseRegular(pdfPath);
  printing_ = false;
}

}  // namespace reports
