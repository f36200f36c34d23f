/*
 * Builds the records of both error handlers and appends them to "ZXERROR.LOG" in the work
 * directory. OpenLog opens or creates the file and remembers whether it was there before.
 * WriteRecord turns the text of ErrorLogRecord into code page 1250 and hands it to AppendLocked,
 * with the separating empty line. A record is RecordHead, the application line (default variant
 * only), the handler's text and ErrorObjectBlock, whose exception lines depend on the variant's
 * subcode. A missing log folder raises the run time's internal error once through
 * RaisePathNotFound, and LogServerEvent reports an unwritable log on the journal.
 */
#include "error_log.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/runtime/codepage.h"
#include "platform/runtime/error_record.h"
#include "platform/runtime/files.h"
#include "platform/runtime/international.h"
#include "platform/runtime/program_info.h"
#include "platform/runtime/strings.h"

namespace errors {

namespace {

constexpr const char* kLogName = "ZXERROR.LOG";
const std::string CRLF = "\r\n";

// Set only while RaisePathNotFound is inside RaiseInternal, so that a handler which opens the log
// again returns at once instead of raising a second time; it is cleared on both normal and
// exceptional return.
bool g_raisingPathError = false;

std::string Line(const std::string& s) { return s + CRLF; }
// Pads the name to 16 characters before the colon, so "Tries" becomes "Tries" plus 11 spaces and
// ":", and all values start in one column.
std::string Label(const std::string& name) { return rt::PadR(name, 16) + ":"; }
std::string Num(uint64_t n) { return rt::NumToText(static_cast<long long>(n)); }
std::string Logic(bool b) { return b ? ".T." : ".F."; }

std::string PointerText(const void* p) {
  char buf[32];
  // Zero-padded to 16 hex digits, so a 64-bit address is written in full, e.g. 0x1000 as
  // "0000000000001000".
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

std::string WorkDirName() {
  std::error_code ec;
  // On Linux this link names the process's current directory; "." is used when it cannot be read.
  auto p = std::filesystem::read_symlink("/proc/self/cwd", ec);
  std::string s = ec ? std::string(".") : p.string();
  const std::string gone = " (deleted)";
  // A removed directory's link text ends in " (deleted)", which is cut off so that the message
  // names the folder itself.
  if (s.ends_with(gone)) s.resize(s.size() - gone.size());
  // The folder always ends in '/', whether or not the link text had one.
  return s.ends_with("/") ? s : s + "/";
}

// The folder of the log is gone: raise the run time's internal error.
void RaisePathNotFound(const std::string& name) {
  if (g_raisingPathError) return;  // the handler of that error finds the same folder gone
  g_raisingPathError = true;
  std::string text = "SetDefault: " + WorkDirName();
  rt::ErrorRecord r;
  r.SubSystem = "BASE";
  r.GenCode = rt::EG_CREATE;
  r.OsCode = ENOENT;
  r.Severity = 2;
  r.CanDefault = 1;
  r.Operation = "Error log";
  // Description and FileName point into the local strings text and name, which outlive the
  // RaiseInternal call.
  r.Description = text.c_str();
  r.FileName = name.c_str();
  try {
    rt::RaiseInternal(r);
  } catch (...) {
    // The flag is reset before rethrowing, so an error that unwinds past here does not stop later
    // missing-folder errors from being raised.
    g_raisingPathError = false;
    throw;
  }
  g_raisingPathError = false;
}

ErrorLogHandle OpenLog() {
  const std::string name = kLogName;  // relative to the work directory
  bool created = false;
  rt::FileHandle file = rt::OpenOrCreateForAppend(name, &created);
  if (!file) {
    // errno is read right after the failed open. Only a missing folder (ENOENT) raises the
    // internal error; any other failure just gives an invalid handle.
    if (errno == ENOENT) RaisePathNotFound(name);
    return {};
  }
  // The handle takes over the descriptor and closes it when destroyed; existed is true unless this
  // open created the file.
  return ErrorLogHandle(file.Release(), !created);
}

bool WriteRecord(ErrorLogHandle& log, const std::string& text, const rt::Error& e, LogVariant variant) {
  if (!log.valid()) return false;
  // The record is converted to code page 1250 before the separator is added, so the CR LF bytes
  // are the same either way.
  std::string record = rt::ToCodePage(ErrorLogRecord(text, e, variant), rt::CodePage::Ansi1250);
  // Whether a record is already there and the append itself happen under a
  // short lock: another process may have created the file and not yet
  // written its first record. A file that was there when it was opened gets
  // the empty line even when it is empty.
  if (log.existed()) record = "\r\n" + record;
  // A file that existed already carries its empty line inside record and passes no separator; a
  // file created by this open passes CR LF as the separator instead.
  return rt::AppendLocked(log.fd(), record, log.existed() ? "" : "\r\n");
}

}  // namespace

// The source is left at -1, so only one handle ever closes the descriptor.
ErrorLogHandle::ErrorLogHandle(ErrorLogHandle&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), existed_(o.existed_) {}

ErrorLogHandle& ErrorLogHandle::operator=(ErrorLogHandle&& o) noexcept {
  if (this != &o) {
    // The descriptor this handle holds is closed before the other's is taken over. The self-check
    // keeps an object from closing its own descriptor.
    Close();
    fd_ = std::exchange(o.fd_, -1);
    existed_ = o.existed_;
  }
  return *this;
}

ErrorLogHandle::~ErrorLogHandle() { Close(); }

void ErrorLogHandle::Close() {
  // fd_ is reset to -1 after closing, so calling Close again, or the destructor after Close, does
  // nothing.
  if (fd_ >= 0) rt::FileHandle(fd_).Close();
  fd_ = -1;
}

// Both handlers open the same file; they differ only in the variant they write with.
ErrorLogHandle ErrorLogOpen() { return OpenLog(); }
ErrorLogHandle WOpenErrorLog() { return OpenLog(); }

bool ErrorLogWrite(ErrorLogHandle& log, const std::string& text, const rt::Error& error) {
  return WriteRecord(log, text, error, LogVariant::Default);
}

bool WWriteErrorLog(ErrorLogHandle& log, const std::string& text, const rt::Error& error) {
  return WriteRecord(log, text, error, LogVariant::Dialog);
}

bool AppendAll(int fd, const std::string& bytes) { return rt::WriteAll(fd, bytes); }

std::string RecordHead() {
  return Line("***********************ERROR********************************") + Line(rt::VersionText()) +
         Line(rt::DToC(rt::Today()) + " " + rt::TimeText());
}

std::string ErrorObjectBlock(const rt::Error& e, uint32_t exceptionSubCode) {
  std::string s = Line("Error Object created:") + Line("--------------------");
  s += Line(Label("SubSystem") + e.SubSystem);
  s += Line(Label("SubCode") + Num(e.SubCode));
  s += Line(Label("GenCode") + rt::GenCodeText(e.GenCode));
  // For the variant's exception subcode (5333 default, 4660 dialog), five fields are shown under
  // exception names: OsCode, ArgType and FuncPtr as hex through ValueAsHex, ArgNum as a number and
  // FuncSym as the hex bytes of its name. Any other subcode shows them in their usual form.
  if (e.SubCode == exceptionSubCode) {
    s += Line(Label("ExceptionCode") + ValueAsHex(rt::Value(static_cast<int32_t>(e.OsCode))));
    s += Line(Label("ExceptionFlags") + ValueAsHex(rt::Value(static_cast<int32_t>(e.ArgType))));
    s += Line(Label("ExceptionAddress") + ValueAsHex(rt::Value(e.FuncPtr)));
    s += Line(Label("ParamNumber") + Num(e.ArgNum));
    s += Line(Label("ExceptionInfo") + ValueAsHex(rt::Value(e.FuncSym)));
  } else {
    s += Line(Label("OsCode") + Num(e.OsCode));
    s += Line(Label("ArgType") + rt::TypeName(e.ArgType));
    s += Line(Label("FuncPtr") + PointerText(e.FuncPtr));
    s += Line(Label("ArgNum") + Num(e.ArgNum));
    s += Line(Label("FuncSym") + e.FuncSym.name);
  }
  s += Line(Label("Severity") + Num(e.Severity));
  s += Line(Label("CanDefault") + Logic(e.CanDefault));
  s += Line(Label("CanRetry") + Logic(e.CanRetry));
  s += Line(Label("CanSubstitute") + Logic(e.CanSubstitute));
  s += Line(Label("Operation") + e.Operation);
  s += Line(Label("Description") + e.Description);
  s += Line(Label("FileName") + e.FileName);
  s += Line(Label("Tries") + Num(e.Tries));
  s += Line(Label("FileHandle") + Num(e.FileHandle));
  s += Line(Label("SubCodeText") + e.SubCodeText);
  s += Line(Label("Arg") + e.Arg);
  s += Line(Label("ArgTypeReq") + rt::TypeName(e.ArgTypeReq));
  s += Line(Label("MaxSize") + Num(e.MaxSize));
  s += Line(Label("SubstituteType") + rt::TypeName(e.SubstituteType));
  s += Line(Label("CallFuncSym") + e.CallFuncSym.name);
  s += Line("--------------------");
  return s;
}

std::string ErrorLogRecord(const std::string& text, const rt::Error& e, LogVariant variant) {
  std::string s = RecordHead();
  if (variant == LogVariant::Default) s += Line("Application: " + rt::ProgramFile());
  // A line holding one space separates the head from the message block.
  s += Line(" ");
  s += Line("Error message:") + Line("--------------");
  s += Line(text);
  s += ErrorObjectBlock(e, variant == LogVariant::Default ? EXCEPTION_SUBCODE : DIALOG_EXCEPTION_SUBCODE);
  return s;
}

std::string ValueAsHex(const rt::Value& v) {
  char buf[32];
  switch (v.type()) {
    case rt::Type::String:
    case rt::Type::Symbol: {
      // Symbols are names here: their bytes, like a string's.
      std::string bytes = v.type() == rt::Type::String ? v.AsString() : v.AsSymbol()->name;
      // Each byte becomes two hex digits and a space, so "AB" gives "41 42 ", with a trailing
      // space.
      std::string out;
      for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
      }
      return out;
    }
    case rt::Type::Float: {
      double d = v.AsNumber();
      // A number whose text contains a '.' or lies outside -2147483647..4294967295 is shown as its
      // 64-bit floating-point pattern. Any other number is cut to 32 bits: 255 gives "000000FF",
      // -1 gives "FFFFFFFF".
      if (v.ToText().find('.') != std::string::npos || d > 4294967295.0 || d < -2147483647.0) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(bits));
      } else {
        std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(static_cast<int64_t>(d)));
      }
      return buf;
    }
    case rt::Type::Ptr: {
      // A pointer keeps all its 64 bits.
      return PointerText(std::get<void*>(v.storage()));
    }
    case rt::Type::Long:
      // Two's complement in 8 digits: -2 gives "FFFFFFFE".
      std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(std::get<int32_t>(v.storage())));
      return buf;
    case rt::Type::Logic:
      return v.AsLogic() ? "00000001" : "00000000";
    case rt::Type::Date:
      // The date's Julian day number, in 8 hex digits.
      std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(v.AsDate().julian));
      return buf;
    default:
      // Any other type, including nil, gives eight zeros.
      return "00000000";
  }
}

}  // namespace errors

#include "errors/def_error.h"
#include "platform/runtime/journal.h"

namespace errors {

void LogServerEvent(const rt::Error& error) {
  // Set after one failure has been reported and cleared by a successful write, so a run of
  // failures gives one journal line and a later run gives one more.
  static bool told = false;
  auto log = ErrorLogOpen();
  // Taken right after the open, because the write may change errno; a failed write uses the errno
  // it leaves instead.
  const int openError = errno;
  if (log.valid() && ErrorLogWrite(log, ErrorText(error), error)) {
    told = false;
    return;
  }
  const int problem = log.valid() ? errno : openError;
  if (told) return;
  told = true;
  rt::JournalLine(rt::JournalPriority::Error, "The error log ZXERROR.LOG cannot be written (" +
                                                  rt::FileErrorText(problem) + "): " + error.Description);
}

}  // namespace errors
