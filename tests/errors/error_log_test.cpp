// The error log: record layout against golden files, the exception variant,
// hex forms, the separating empty line and appends by several processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "errors/def_error.h"
#include "errors/error_log.h"
#include "platform/runtime/program_info.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

using namespace rt;
using namespace errors;

namespace {

std::string ReadGolden(const std::string& name) {
  std::ifstream in(std::string(RV_TEST_DIR) + "/golden/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what differs from run to run (the date and time line, the
// program's path) by fixed marks, after checking their form.
std::string Normalised(std::string log) {
  // The regex needs a line end on each side of the date and time line, so a CRLF is put in front
  // of the log before replacing and cut off after it; a date line at the very start would
  // otherwise not match. A date line whose form differs stays in place and makes the golden
  // comparison fail.
  static const std::regex dateLine("\\r\\n[0-9 ./-]{8,10} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\r\\n");
  log = std::regex_replace("\r\n" + log, dateLine, "\r\n<DATE TIME>\r\n").substr(2);
  std::string app = "Application: " + ProgramFile() + "\r\n";
  // Every application line is replaced, since a log of several records holds one per record.
  for (size_t p; (p = log.find(app)) != std::string::npos;)
    log.replace(p, app.size(), "Application: <PROGRAM>\r\n");
  return log;
}

// An error with a subsystem, a subcode, retry and default allowed and a function symbol, so the
// record shows both flags and the symbol fields.
Error OpenError() {
  Error e;
  e.SubSystem = "DBFCDX";
  e.SubCode = 1001;
  e.GenCode = 21;
  e.OsCode = 2;
  e.Severity = 2;
  e.CanDefault = true;
  e.CanRetry = true;
  e.Operation = "Open";
  e.Description = "No such file or directory";
  e.FileName = "FORM.DBF";
  e.Tries = 1;
  e.FuncSym = Symbol("DbUseArea");
  e.ArgType = 7;
  e.ArgTypeReq = 7;
  e.SubstituteType = 0;
  e.CallFuncSym = Symbol("Start");
  return e;
}

// An error that has no subsystem or function symbol but has a handle, an argument, a subcode text
// and a non-ASCII description, so the record shows those fields instead.
Error WriteError() {
  Error e;
  e.GenCode = 24;
  e.OsCode = 28;
  e.Severity = 1;
  e.CanSubstitute = true;
  e.Operation = "Write";
  e.Description = "Disk full: «ARTICLE» kept";
  e.FileName = "ARTICLE.DBF";
  e.FileHandle = 5;
  e.ArgNum = 3;
  e.SubCodeText = "short write";
  e.Arg = "x";
  e.ArgType = 7;
  e.ArgTypeReq = 1;
  e.MaxSize = 254;
  e.SubstituteType = 8;
  return e;
}

// Subcode 5333 makes the default handler's record add the exception fields, and 4660 does so for
// the dialog handler. The fixed function pointer keeps the golden exception log the same on every
// run.
Error ExceptionError(uint32_t subcode) {
  Error e;
  e.SubSystem = "BASE";
  e.SubCode = subcode;
  e.GenCode = 5;
  e.OsCode = 0xC0000005;
  e.ArgType = 0;
  e.FuncPtr = reinterpret_cast<void*>(0x401A2Cull);
  e.ArgNum = 2;
  e.FuncSym = Symbol("Ok");
  e.Description = "Access violation";
  return e;
}

// Each call opens the log and writes one record through the default handler's pair of functions,
// or the dialog handler's pair when dialog is set. The ASSERTs end only this helper, so the
// calling test carries on after a failure.
void Append(const std::string& text, const Error& e, bool dialog = false) {
  if (dialog) {
    ErrorLogHandle log = WOpenErrorLog();
    ASSERT_TRUE(log.valid());
    ASSERT_TRUE(WWriteErrorLog(log, text, e));
  } else {
    ErrorLogHandle log = ErrorLogOpen();
    ASSERT_TRUE(log.valid());
    ASSERT_TRUE(ErrorLogWrite(log, text, e));
  }
}

}  // namespace

TEST(ErrorLog, AFirstAndASecondErrorMatchTheGoldenLog) {
  testsupport::TempWorkDir dir;
  Append(ErrorText(OpenError()), OpenError());
  std::string first = dir.Read("ZXERROR.LOG");
  // The first record of a new file starts with the banner line and has no empty line before it.
  EXPECT_EQ(first.rfind("***********************ERROR********************************\r\n", 0), 0u);
  Append(ErrorText(WriteError()), WriteError());
  std::string log = dir.Read("ZXERROR.LOG");
  // The second record follows one empty line; the text is ANSI (CP1250).
  EXPECT_EQ(log.substr(0, first.size()), first);
  // The two bytes right after the first record are the CRLF of the empty line that separates
  // records.
  EXPECT_EQ(log.substr(first.size(), 2), "\r\n");
  EXPECT_NE(log.find("Disk full: \xAB"
                     "ARTICLE\xBB kept"),
            std::string::npos);
  EXPECT_EQ(Normalised(log), ReadGolden("two_errors.log"));
}

TEST(ErrorLog, ARecordInAnExistingEmptyLogFollowsOneEmptyLine) {
  testsupport::TempWorkDir dir;
  dir.Write("ZXERROR.LOG", "");
  Append(ErrorText(OpenError()), OpenError());
  std::string log = dir.Read("ZXERROR.LOG");
  // A log that already exists, even an empty one, gets the separating CRLF before its first
  // record.
  EXPECT_EQ(log.rfind("\r\n***********************ERROR****", 0), 0u) << log.substr(0, 80);
  // The handler for dialogs does the same.
  dir.Write("ZXERROR.LOG", "");
  // A plain text stands in for the dialog handler's message, since only the start of the file is
  // checked here.
  Append("text\r\n", WriteError(), true);
  EXPECT_EQ(dir.Read("ZXERROR.LOG").rfind("\r\n***********************ERROR****", 0), 0u);
}

TEST(ErrorLog, SubCode5333LogsTheExceptionFields) {
  testsupport::TempWorkDir dir;
  Append(ErrorText(ExceptionError(5333)), ExceptionError(5333));
  EXPECT_EQ(Normalised(dir.Read("ZXERROR.LOG")), ReadGolden("exception.log"));
}

// The dialog variant has no application line: its " " line comes directly before "Error message:".
TEST(ErrorLog, TheDialogHandlersRecordHasNoApplicationLineAndItsOwnExceptionCode) {
  const std::string text = "Fehler-Code:  ACCESS VIOLATION\r\n";
  Error e4660 = ExceptionError(4660);
  Error e5333 = ExceptionError(5333);
  std::string dialog = ErrorLogRecord(text, e4660, LogVariant::Dialog);
  EXPECT_EQ(dialog.find("Application: "), std::string::npos);
  EXPECT_NE(dialog.find("\r\n \r\nError message:\r\n"), std::string::npos);
  EXPECT_NE(dialog.find("ExceptionCode   :C0000005\r\n"), std::string::npos);
  // For the dialog handler 5333 is an ordinary subcode, and for the
  // default handler 4660 is.
  EXPECT_NE(ErrorLogRecord(text, e5333, LogVariant::Dialog).find("OsCode          :3221225477\r\n"),
            std::string::npos);
  // 3221225477 is the decimal form of 0xC0000005, so the code is logged as an ordinary OsCode and
  // not as an ExceptionCode.
  EXPECT_NE(ErrorLogRecord(text, e4660, LogVariant::Default).find("OsCode          :3221225477\r\n"),
            std::string::npos);
}

TEST(ErrorLog, ValueAsHex) {
  int anchor = 0;
  char ptrText[32];
  // A pointer's form depends on its address, so the expected text is made from a live local with
  // the same 16-digit format.
  std::snprintf(ptrText, sizeof ptrText, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&anchor)));
  const std::pair<Value, std::string> cases[] = {
      {Value("AB"), "41 42 "},          {Value(""), ""},
      {Value(Symbol("ok")), "4F 4B "},  {Value(1.5), "3FF8000000000000"},
      {Value(3.0), "00000003"},         {Value(-5.0), "FFFFFFFB"},
      {Value(5e9), "41F2A05F20000000"}, {Value(-3e9), "C1E65A0BC0000000"},
      {Value(int32_t(-1)), "FFFFFFFF"}, {Value(int32_t(255)), "000000FF"},
      {Value(true), "00000001"},        {Value(static_cast<void*>(&anchor)), ptrText},
  };
  for (const auto& [v, hex] : cases) {
    SCOPED_TRACE(v.ToText());
    EXPECT_EQ(ValueAsHex(v), hex);
  }
}

// Each record carries its process and number in its description and its number in Tries, so a torn
// or interleaved record no longer matches the record built again from those two values.
TEST(ErrorLog, TwoProcessesAppendingAtOnceNeverTearARecord) {
  testsupport::TempWorkDir dir;
  constexpr int kRecords = 500;
  auto record = [](int process, int i) {
    Error e = OpenError();
    e.Description = "process " + std::to_string(process) + " record " + std::to_string(i);
    e.Tries = i;
    return e;
  };
  // Both children wait at a closed pipe, so they start, and create the log,
  // at the same moment.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      // The child drops its copy of the write end. Otherwise its read could never see end of file
      // and it would wait forever.
      close(gate[1]);
      char c;
      // The read returns 0 only once the parent has closed its write end. Any data means the gate
      // was misused, and exit code 2 reports that.
      if (read(gate[0], &c, 1) != 0) _exit(2);
      for (int i = 0; i < kRecords; ++i) {
        Error e = record(p, i);
        ErrorLogHandle log = ErrorLogOpen();
        // Open and write once per record, as the handler does, so the two processes compete for
        // the file on every record.
        if (!log.valid() || !ErrorLogWrite(log, ErrorText(e), e)) _exit(1);
      }
      _exit(0);
    }
  }
  // Closing both ends releases both children at once.
  close(gate[0]);
  close(gate[1]);
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    // Exit code 1 from a child means an open or a write failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string log = Normalised(dir.Read("ZXERROR.LOG"));
  // One process may open the file the other has just created: it found an
  // existing (still empty) log, so its record, the first of the file, comes
  // after an empty line.
  if (log.starts_with("\r\n")) log.erase(0, 2);
  const std::string start = "***********************ERROR****";
  std::vector<std::string> records;
  // Records are cut at an empty line followed by a banner. The cut keeps the record's own final
  // CRLF (next - pos + 2) and skips the separating CRLF (next + 4), so each piece equals one
  // ErrorLogRecord.
  for (size_t pos = 0; pos < log.size();) {
    size_t next = log.find("\r\n\r\n" + start, pos);
    records.push_back(log.substr(pos, next == std::string::npos ? std::string::npos : next - pos + 2));
    pos = next == std::string::npos ? log.size() : next + 4;
  }
  // 1000 records: 500 from each of the two processes.
  ASSERT_EQ(records.size(), 2u * kRecords);
  int nextOf[2] = {0, 0};
  for (const auto& r : records) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, std::regex("process ([01]) record ([0-9]+)\r\n"))) << r;
    int p = std::stoi(m[1]), i = std::stoi(m[2]);
    // Records of one process appear in the order that process wrote them, though they may mix with
    // the other process's records.
    ASSERT_EQ(i, nextOf[p]) << "records of one process stay in order";
    ++nextOf[p];
    Error e = record(p, i);
    ASSERT_EQ(r, Normalised(ErrorLogRecord(ErrorText(e), e, LogVariant::Default)));
  }
}

TEST(ErrorLog, AWorkDirectoryThatIsGoneRaisesOneErrorAndWritesNothing) {
  testsupport::TempWorkDir dir;
  std::string path = dir.path();
  // The directory is still the current one when it is removed, so ErrorLogOpen finds its folder
  // gone.
  std::filesystem::remove(path);  // the current directory disappears
  gui::ScopedScriptedBoxes boxes;
  // The default handler is installed only around the open, so the error raised inside it is
  // handled and shown as a scripted box.
  Value old = SetErrorBlock(DefErrorBlock());
  ErrorLogHandle log = ErrorLogOpen();
  // The old block is restored before any assertion can end the test.
  SetErrorBlock(old);
  EXPECT_FALSE(log.valid());
  // The handler of the raised error finds the folder gone as well: one box.
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_NE(boxes->shown()[0].text.find("Description: SetDefault: " + path), std::string::npos)
      << boxes->shown()[0].text;
  EXPECT_FALSE(std::filesystem::exists(path + "ZXERROR.LOG"));
}
