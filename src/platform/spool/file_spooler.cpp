/*
 * Implements the built-in file printer, which turns raw jobs and copied documents into numbered
 * files in an output folder. ReserveOutputFile picks the next free job number and claims it by
 * creating an exclusive "job-N.ext.part" file. The raw-job handle writes into that .part file,
 * while Submit replaces it with a copy. Both rename it onto the final name only on success and
 * delete it otherwise. The output folder is process-wide state, set by SetOutputFolder and read by
 * every reservation.
 */
#include "platform/spool/internal/file_spooler.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/runtime/files.h"
#include "platform/spool/internal/spool_internal.h"

namespace spool {

namespace {

std::string g_outputFolder;

// Creates each prefix in turn, so "/a/b/" tries "/a", "/a/b" and "/a/b/". An EEXIST is accepted,
// so the final IsFolder check catches a prefix that exists as a regular file.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == '/') {
      std::string part = folder.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return rt::IsFolder(folder);
}

// The job number in a name "job-00000007.prn".
int JobNumberOf(const std::string& path) {
  // rfind takes the last "job-" in the path, and atoi stops at the dot, so "job-00000007.prn"
  // gives 7. A name without the marker gives 0.
  size_t dash = path.rfind("job-");
  return dash == std::string::npos ? 0 : std::atoi(path.c_str() + dash + 4);
}

std::string SystemError() { return rt::FileErrorText(errno); }

// A raw job of the built-in printer: a file in the output folder, renamed
// into place when the document ends.
class FilePrinterHandle : public PrinterHandle {
 public:
  explicit FilePrinterHandle(const std::string& name) { name_ = name; }
  ~FilePrinterHandle() override {
    if (inDoc_) EndDoc();
  }
  bool Flush() override { return file_.valid(); }

 protected:
  int DoStartDoc(const JobTicket&, const std::string&) override {
    path_ = ReserveOutputFile("prn");
    if (path_.empty())
      return Fail(Failure::Refused, "output folder " + OutputFolder() + ": " + SystemError()), 0;
    file_ = rt::OpenRegular(path_ + ".part", rt::OpenMode::Write);
    if (!file_) return Fail(Failure::Refused, path_ + ".part: " + SystemError()), 0;
    record_.outputFile = path_;
    return JobNumberOf(path_);
  }
  bool DoWrite(const void* bytes, size_t count) override {
    return rt::WriteAll(file_.fd(), bytes, count) || Fail(Failure::Refused, path_ + ": " + SystemError());
  }
  // Close runs even after an earlier failure. The rename runs only when nothing failed, and on any
  // failure the .part file is deleted so no partial job stays behind.
  bool DoEndDoc() override {
    bool ok = error_.empty();
    ok = (file_.Close() || Fail(Failure::Refused, path_ + ": " + SystemError())) && ok;
    ok = ok && (std::rename((path_ + ".part").c_str(), path_.c_str()) == 0 ||
                Fail(Failure::Refused, path_ + ": " + SystemError()));
    if (!ok) std::remove((path_ + ".part").c_str());
    return ok;
  }

 private:
  rt::FileHandle file_;
  std::string path_;
};

}  // namespace

std::string OutputFolder() {
  if (!g_outputFolder.empty()) return g_outputFolder;
  return rt::WorkDir() + "KWPRINT-OUT/";
}

void SetOutputFolder(const std::string& folder) { g_outputFolder = rt::WithTrailingSlash(folder); }

std::string ReserveOutputFile(const std::string& extension) {
  std::string folder = OutputFolder();
  if (!MakeFolders(folder)) return "";
  // Continue after the highest job number in the folder.
  long next = 1;
  for (const std::string& name : rt::ListFiles(folder, "job-*"))
    next = std::max(next, long(JobNumberOf(name)) + 1);
  // A number whose final file exists is skipped. EEXIST on the .part file means the number is
  // already reserved, so the next number is tried. Any other error, or 10000 misses, gives "".
  for (int attempt = 0; attempt < 10000; ++attempt, ++next) {
    char name[64];
    std::snprintf(name, sizeof name, "job-%08ld.%s", next, extension.c_str());
    std::string path = folder + name;
    if (rt::Exists(path)) continue;
    if (rt::CreateExclusive(path + ".part", 0666)) return path;
    if (errno != EEXIST) return "";
  }
  return "";
}

namespace files {

std::unique_ptr<PrinterHandle> Open(const std::string& name) {
  return std::make_unique<FilePrinterHandle>(name);
}

int Submit(const std::string& path, std::string* outputFile) {
  // The document keeps the extension of its file's name (not of a folder's).
  const std::string extension = std::filesystem::path(path).extension().string();
  // For "scan.pdf" the extension ".pdf" yields "pdf". No extension, or a bare ".", falls back to
  // "prn".
  std::string target = ReserveOutputFile(extension.size() > 1 ? extension.substr(1) : "prn");
  if (target.empty())
    return detail::RecordFailure(Failure::Refused, "output folder " + OutputFolder() + ": " + SystemError());
  // The reserved ".part" file is replaced by the copy.
  std::remove((target + ".part").c_str());
  bool ok = rt::CopyRegular(path, target + ".part") ||
            detail::RecordFailure(Failure::Refused, target + ": " + SystemError());
  ok = ok && (std::rename((target + ".part").c_str(), target.c_str()) == 0 ||
              detail::RecordFailure(Failure::Refused, target + ": " + SystemError()));
  if (!ok) std::remove((target + ".part").c_str());
  if (ok && outputFile) *outputFile = target;
  return ok ? JobNumberOf(target) : 0;
}

}  // namespace files

}  // namespace spool
