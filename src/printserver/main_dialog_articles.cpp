// The reporting toolkit's article list commands of the main dialog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "forms/form_eval.h"
#include "forms/tables.h"
#include "platform/runtime/files.h"
#include "platform/runtime/memvars.h"
#include "printing/file_printer.h"
#include "printing/folder_pickers.h"
#include "printing/kw_text_file.h"
#include "printing/raw_data_to_printer.h"
#include "printserver/main_dialog.h"
#include "reports/article_printer.h"
#include "reports/data_printer.h"
#include "reports/preview_dialog.h"

namespace {

// A ".PRT" file of its own in the system's temporary folder, removed when
// the command is done with it.
class TempPrintFile {
 public:
  // Each name is created with O_EXCL, so a file that already exists is never opened or
  // overwritten, and the new file gets mode 0600. At most 1000 numbers are tried: if the counter
  // reads 5000 and 5000.PRT exists, 5001.PRT is tried next, and so on up to 5999.PRT. On failure
  // path_ stays empty and fd_ stays -1, with the reason in error_.
  TempPrintFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    // folder is never empty here (TMPDIR is used only when it is non-empty, otherwise "/tmp"), so
    // back() is valid. A TMPDIR of "/var/tmp" gives names like "/var/tmp/5000.PRT".
    if (folder.back() != '/') folder += '/';
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    // The millisecond counter names the file; a name in use takes the next number.
    for (long long n = ticks; n < ticks + 1000; ++n) {
      std::string path = folder + std::to_string(n) + ".PRT";
      fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        path_ = path;
        return;
      }
      // Only a name clash moves on to the next number. Any other error, such as a missing folder
      // or no write permission, ends the search at once and keeps errno's text.
      if (errno != EEXIST) {
        error_ = "cannot create a temporary file in " + folder + ": " + std::strerror(errno);
        return;
      }
    }
    // Reached only when all 1000 names already exist.
    error_ = "cannot create a temporary file in " + folder;
  }
  // Closes before removing. A file that was never created has an empty path_, so nothing is
  // unlinked.
  ~TempPrintFile() {
    CloseFile();
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempPrintFile(const TempPrintFile&) = delete;
  TempPrintFile& operator=(const TempPrintFile&) = delete;

  // A file that was created still counts as Ok after CloseFile, because path_ stays set.
  bool Ok() const { return fd_ >= 0 || !path_.empty(); }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  int Fd() const { return fd_; }
  // write may take fewer bytes than asked, so the loop resumes at done until every byte is out.
  // EINTR is retried. A zero return or any other error stops with the reason in error_. An empty
  // string returns true without writing.
  bool Write(const std::string& bytes) {
    if (fd_ < 0) return false;
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
      }
      done += size_t(n);
    }
    return true;
  }
  // Calling this again is harmless. fd_ becomes -1 before the result is checked, so the destructor
  // never closes the descriptor twice.
  bool CloseFile() {
    if (fd_ < 0) return true;
    const bool ok = close(fd_) == 0;
    fd_ = -1;
    if (!ok) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    return ok;
  }

 private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
};

// The article list written into a new temporary file; false, with the
// reason, when it cannot be.
bool WriteArticleList(MainDialogArticles& commands, TempPrintFile& file) {
  // Errors are checked in this order: the file could not be created, ArticleList failed, the write
  // failed. The caller must clear cReportError first, because any text already there counts as a
  // failure of ArticleList.
  if (!file.Ok()) {
    commands.cReportError = file.Error();
    return false;
  }
  const std::string text = commands.ArticleList();
  if (!commands.cReportError.empty()) return false;
  if (!file.Write(text)) {
    commands.cReportError = file.Error();
    return false;
  }
  return true;
}

}  // namespace

QWidget* MainDialogArticles::ArticlesOwner() { return dynamic_cast<QWidget*>(this); }

// The memory variables S and TOTAL are reset to 0 on every call. With a name, the file is read
// line by line and each line ends in "\r\n": lines "a" and "b" give "a\r\nb\r\n".
std::string MainDialogArticles::ArticleList(const std::string& fileName) {
  forms::SingleForm form("ARTLISTE");
  rt::MemVarPut("S", rt::Value(int32_t(0)));
  rt::MemVarPut("TOTAL", rt::Value(int32_t(0)));
  if (fileName.empty()) {
    // Without a file the command shows what it exists for: the article list.
    forms::Article articles;
    if (!articles.Used() || !articles.GoTop()) {
      cReportError = "the article table cannot be opened";
      return "";
    }
    std::string text = reports::ArticleListText(articles, form);
    articles.Close();
    return text;
  }
  std::string text;
  KwTextFile reader(fileName);
  while (!reader.Eof()) {
    text += reader.ReadLn();
    text += "\r\n";
  }
  reader.Close();
  return text;
}

bool MainDialogArticles::PrintArticleList() {
  cReportError.clear();
  const std::string text = ArticleList();
  if (!cReportError.empty()) return false;
  // The text goes straight to cReportPort. Nothing is staged in a temporary file.
  rt::FileHandle port = rt::OpenPortForWriting(cReportPort, true);
  if (!port) {
    cReportError = "cannot open the port " + cReportPort + ": " + rt::FileErrorText(errno);
    return false;
  }
  // The Close result is checked too, so a failure at close is reported like a failed write.
  if (!rt::WriteAll(port.fd(), text) || !port.Close()) {
    cReportError = "cannot write to the port " + cReportPort + ": " + rt::FileErrorText(errno);
    return false;
  }
  return true;
}

bool MainDialogArticles::ViewArticleList() {
  cReportError.clear();
  const std::string text = ArticleList();
  if (!cReportError.empty()) return false;
  reports::PreviewDialog preview(ArticlesOwner(), text);
  preview.Show();
  return true;
}

// The list is written to a temporary file and closed, then built again for the preview, which also
// resets S and TOTAL a second time. The file is removed when `file` goes out of scope.
bool MainDialogArticles::PrintArticleListGDI() {
  cReportError.clear();
  TempPrintFile file;
  if (!WriteArticleList(*this, file)) return false;
  if (!file.CloseFile()) {
    cReportError = file.Error();
    return false;
  }
  reports::PreviewDialog preview(ArticlesOwner(), ArticleList());
  preview.Show();
  return true;
}

namespace {

// The printer a command prints on: the one named, or the default printer.
bool ChooseDevice(const std::string& name, std::optional<print::PrintingDevice>& device, std::string& error) {
  // After this call device always holds a value, even when it is not valid. An empty name selects
  // the default printer.
  device = name.empty() ? print::PrintingDevice() : print::PrintingDevice(name);
  if (device->IsValid()) return true;
  error = name.empty() ? "no default printer is installed" : "the printer " + name + " is not known";
  return false;
}

}  // namespace

bool MainDialogArticles::PrintArticleListPrinter() {
  cReportError.clear();
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  forms::SingleForm form("ARTLISTE");
  forms::Article articles;
  if (!articles.Used() || !articles.GoTop()) {
    cReportError = "the article table cannot be opened";
    return false;
  }
  bool ok = false;
  {
    reports::ArticlePrinter printer(&articles, &form, device);
    if (printer.IsValid()) {
      ok = printer.Start();
      if (!ok) cReportError = printer.LastPrintError();
    } else {
      cReportError = "the printer cannot be set up";
    }
  }
  articles.Close();
  return ok;
}

bool MainDialogArticles::PrintArticleListRaw() {
  cReportError.clear();
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  TempPrintFile file;
  if (!WriteArticleList(*this, file)) return false;
  // The raw path rewinds the descriptor, because writing left its offset at the end of the file.
  // It sends the bytes while the file is still open. The destructor then closes and unlinks the
  // file.
  if (cRawMode == "RAW") {
    lseek(file.Fd(), 0, SEEK_SET);
    if (!RawDataToPrinter(device->Device(), "List of articles", file.Fd())) {
      cReportError = "the printer " + device->Device() + " did not take the job";
      return false;
    }
    return true;
  }
  // The file is closed first so FilePrinter reads it by path. Destroy is called on every path once
  // the printer has been constructed.
  if (!file.CloseFile()) {
    cReportError = file.Error();
    return false;
  }
  FilePrinter printer(file.Path(), &*device, "Druck-Test");
  printer.SetFontSize(11, 6);
  if (!printer.IsValid()) {
    printer.Destroy();
    cReportError = "the printer cannot be set up";
    return false;
  }
  const bool ok = printer.Start();
  printer.Destroy();
  if (!ok) cReportError = "the print job on " + device->Device() + " failed";
  return ok;
}

bool MainDialogArticles::DataPrint(const std::string& fileName) {
  cReportError.clear();
  std::string file = fileName;
  if (file.empty()) {
    file = KwGetFile(ArticlesOwner(), "", rt::WorkDir(), {{"Tables (*.dbf)", "*.dbf"}});
    // Cancelling the file picker returns true and leaves cReportError empty.
    if (file.empty()) return true;   // cancelled: nothing to do
  }
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  db::DBServer server(file, true, true);
  if (!server.Used()) {
    cReportError = "the table " + file + " cannot be opened";
    return false;
  }
  reports::DataPrinter printer(device, &server, file);
  if (!printer.IsValid()) {
    // The printer's own error text is used when it has one.
    cReportError = printer.LastPrintError().empty() ? "the printer cannot be set up" : printer.LastPrintError();
    return false;
  }
  const bool ok = printer.Start();
  if (!ok) cReportError = printer.LastPrintError();
  return ok;
}
