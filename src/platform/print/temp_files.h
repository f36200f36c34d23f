// Temporary PDF files of page jobs on their way to the spooler. Each is
// named after the process that made it ("rivodiva-<pid>-<unique>.pdf" in the
// temporary folder), so that what a crash leaves behind can be told from the
// files of live processes and swept.
#pragma once
#include <string>

namespace print {

class TempPdfFile {
 public:
  // Creates the file exclusively (mode 0600) in `folder` (default: the
  // system's temporary folder).
  explicit TempPdfFile(const std::string& folder = "");
  ~TempPdfFile();  // removes the file
  TempPdfFile(const TempPdfFile&) = delete;
  TempPdfFile& operator=(const TempPdfFile&) = delete;

  bool Created() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The open file, handed over to whoever writes it (-1 once taken).
  int TakeFd();
  int CreateError() const { return createError_; }  // errno when not created

 private:
  std::string path_;
  int fd_ = -1;
  int createError_ = 0;
};

// Removes the temporary PDF files of processes that are gone (files of this
// user only); the number removed. `folder` "" is the system's temporary folder.
int SweepLeftoverFiles(const std::string& folder = "");

}  // namespace print
