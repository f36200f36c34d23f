/*
 * Keeps a log file of its own. The constructor settles the file name and opens or creates the file
 * once, turning Log2File on when that works or when the network-error flag is set. With append
 * off, an existing log is first copied to a ".bak" beside it and then truncated. DebugMsg and
 * DumpError reopen FName for each write through OpenWithRetry; only DebugMsg falls back to
 * standard error, and only while Log2File is off.
 */
#include "errors/internal/log_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "error_log.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/files.h"
#include "platform/runtime/program_info.h"

namespace errors {

namespace {

const std::string CRLF = "\r\n";

// Position of the last '.' of the file's own name (npos when it has none):
// a dot in a folder name is not an extension.
size_t ExtensionDot(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last '/' belongs to a folder: "/opt/app.d/prog" has no extension, so
  // WithExtension gives "/opt/app.d/prog.log".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  size_t dot = ExtensionDot(path);
  // The last extension is replaced: "prog.exe" with "log" gives "prog.log".
  return dot == std::string::npos ? path + "." + ext : path.substr(0, dot + 1) + ext;
}

}  // namespace

std::string WebLogDirectory() { return "/var/log/"; }

LogFile::LogFile(const std::string& name, bool web, bool append) {
  std::string program = rt::ProgramFile();
  // The program's folder with its trailing '/'; with no '/' in the path, rfind gives npos, npos +
  // 1 is 0, and the folder is empty.
  serverPath_ = program.substr(0, program.rfind('/') + 1);

  std::string base;
  if (name.find('/') != std::string::npos)
    base = name;
  else if (!name.empty())
    base = serverPath_ + name;
  else
    base = program;

  // Only the file name without its folder and last extension is kept: "/opt/app/prog.exe" becomes
  // "/var/log/prog.log".
  if (web) {
    std::string dir = WebLogDirectory();
    size_t slash = base.rfind('/');
    std::string file = slash == std::string::npos ? base : base.substr(slash + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.resize(dot);
    fName_ = dir + file + ".log";
  } else {
    fName_ = WithExtension(base, "log");
  }
  append_ = append;

  rt::FileHandle file;
  if (rt::Exists(fName_)) {
    if (append_) {
      file = OpenWithRetry(rt::OpenMode::ReadWrite);
    } else {
      backupName_ = WithExtension(fName_, "bak");
      std::error_code ec;
      // A failed backup is ignored through ec; the log is truncated regardless.
      std::filesystem::copy_file(fName_, backupName_, std::filesystem::copy_options::overwrite_existing, ec);
      file = rt::CreateTruncated(fName_);
    }
  } else {
    file = rt::CreateTruncated(fName_);
  }
  if (file) {
    log2File_ = true;
  } else if (rt::NetErr()) {
    log2File_ = true;
  }
}

std::string LogFile::LogPath() const {
  size_t slash = fName_.rfind('/');
  return slash == std::string::npos ? fName_ : fName_.substr(0, slash);
}

rt::FileHandle LogFile::OpenWithRetry(rt::OpenMode mode) const {
  // Up to 10 attempts, but only while the network-error flag is set; any other failure ends after
  // the first attempt.
  for (int attempt = 0; attempt < 10; ++attempt) {
    rt::FileHandle file = rt::OpenRegular(fName_, mode);
    if (file) return file;
    if (!rt::NetErr()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

bool LogFile::DebugMsg(const std::string& message) {
  if (!log2File_) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // true only for a non-empty message; an empty one still writes a blank line.
    return !message.empty();
  }
  rt::FileHandle file = OpenWithRetry(rt::OpenMode::Append);
  if (!file) return false;
  return rt::WriteAll(file.fd(), rt::ToCodePage(message + CRLF, rt::CodePage::Ansi1250)) && file.Close();
}

LogFile& LogFile::DumpError(const rt::Error& error) {
  rt::FileHandle file = OpenWithRetry(rt::OpenMode::Append);
  if (!file) return *this;
  // The record has no handler text: the head lines, a line holding one space, then the fields with
  // the default variant's exception subcode.
  std::string record = RecordHead() + " " + CRLF + ErrorObjectBlock(error, EXCEPTION_SUBCODE);
  rt::WriteAll(file.fd(), rt::ToCodePage(record, rt::CodePage::Ansi1250));
  return *this;
}

}  // namespace errors
