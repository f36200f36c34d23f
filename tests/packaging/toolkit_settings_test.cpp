// Setting the server up without a display: "rivodiva-toolkit settings"
// writes the work directory's settings file, the real server then prints by
// it, and what cannot serve is refused. Also the command-line conventions of
// both programs (--version, COMMAND --help, wrong calls).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../printserver/e2e/server_process.h"
#include "../printserver/e2e/test_queue.h"
#include "support/commands.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one program run. exitCode stays -1 when the program did not start, ran past the
// time-out or did not end normally. In the first two cases out and err also stay empty.
struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs the program to its end in workDir with the caller's environment plus
// QT_QPA_PLATFORM=offscreen. With display false, that variable, DISPLAY and WAYLAND_DISPLAY are
// all removed, so the child sees no display at all. It waits up to 10 s for the start and 120 s
// for the end, and kills the process on the second time-out.
ToolRun Start(const char* program, const std::string& workDir, const QStringList& args, bool display = true) {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();  // CUPS_SERVER of the test's cupsd
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!display)
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(workDir));
  p.start(program, args);
  ToolRun r;
  if (!p.waitForStarted(10000)) return r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    // Waits for the killed process to end, so the QProcess is not destroyed while its child still
    // runs.
    p.waitForFinished();
    return r;
  }
  // A crash leaves exitCode at -1, so a test expecting 0, 1 or 2 cannot pass on it.
  if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

ToolRun Toolkit(const std::string& workDir, const QStringList& args) {
  return Start(RV_TOOLKIT, workDir, args);
}

// Formats a run for failure messages: the exit code, then both output streams.
std::string Describe(const ToolRun& r) {
  return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Fields of the record read straight from the bytes, after the file's
// documented layout (not with the program's reader).
int32_t Long(const std::string& rec, size_t offset) {
  // Reads four bytes as little-endian. The loop starts at the highest offset, so that byte ends up
  // most significant: bytes 20 4E 00 00 give 0x4E20 = 20000.
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(rec[offset + i]);
  return int32_t(v);
}
// Reads a 255-byte text slot and keeps what comes before its first zero byte. With no zero byte,
// all 255 bytes are kept.
std::string Slot(const std::string& rec, size_t offset) {
  std::string s = rec.substr(offset, 255);
  return s.substr(0, s.find('\0'));
}

// Each test gets its own work directory with a srv/jobs/ folder and a fresh spooler queue whose
// output goes to "out". The toolkit runs inside srv/, where it keeps its settings file.
class SettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(jobs);
    queue = std::make_unique<e2e::TestQueue>(dir.File("out"));
    ASSERT_TRUE(queue->ok());
  }
  std::string Record() const { return dir.Read("srv/KWVAROZE.CFG"); }

  testsupport::TempWorkDir dir{false};
  // work and jobs are built from dir in declaration order, so dir must stay declared before them.
  std::string work = dir.File("srv/");
  std::string jobs = work + "jobs/";
  std::unique_ptr<e2e::TestQueue> queue;
};

TEST_F(SettingsCommand, WritesTheWindowsRecordTheServerPrintsByAndShowsItBack) {
  // The printer is given upper-cased on purpose: the record must still hold the queue's name as
  // the spooler spells it. --top 12.5 and --left 1 are stored in thousandths, as 12500 and 1000.
  ToolRun set =
      Toolkit(work, {"settings", "--folder", QString::fromStdString(jobs), "--printer",
                     QString::fromStdString(queue->name()).toUpper(), "--type", "2", "--top", "12.5",
                     "--left", "1", "--line-interval", "120", "--oem", "off", "--font", "Liberation Mono"});
  ASSERT_EQ(set.exitCode, 0) << Describe(set);
  EXPECT_NE(set.out.find("Written: " + work + "KWVAROZE.CFG\n"), std::string::npos) << set.out;

  const std::string rec = Record();
  // The record has a fixed size: the last slot starts at 795, and 795 + 255 = 1050.
  ASSERT_EQ(rec.size(), 1050u);
  EXPECT_EQ(rec.substr(0, 4), std::string("\x05\x4A\x3E\x5F", 4));
  // Text slots are 255 bytes each: 4, then 259 (4 + 255), then, after the four-byte numbers from
  // 514 on, 540 and 795 (540 + 255).
  EXPECT_EQ(Slot(rec, 4), "Liberation Mono");
  EXPECT_EQ(Slot(rec, 259), jobs);
  EXPECT_EQ(Long(rec, 514), 0);  // the font size the window writes
  EXPECT_EQ(Long(rec, 518), 12500);
  EXPECT_EQ(Long(rec, 522), 1000);
  EXPECT_EQ(Long(rec, 526), 10000);  // the window's first values where nothing was said
  EXPECT_EQ(Long(rec, 530), 10000);
  EXPECT_EQ(rec[534], 0);
  EXPECT_EQ(rec[535], 0);
  EXPECT_EQ(Long(rec, 536), 120);
  EXPECT_EQ(Slot(rec, 540), queue->name());  // the spooler's own spelling
  EXPECT_EQ(Slot(rec, 795), "2");

  // Shown back, one setting a line, with the checks of printer and folder.
  ToolRun show = Toolkit(work, {"settings"});
  EXPECT_EQ(show.exitCode, 0) << Describe(show);
  // Each line is searched for anywhere in stdout, so the order of the lines is not checked.
  for (const std::string& line :
       {"Job folder: " + jobs + " (usable)\n", "Printer: " + queue->name() + " (known to the spooler)\n",
        std::string("Printer type: 2 (raw: the job's bytes go to the printer unchanged)\n"),
        std::string("Font: Liberation Mono\n"), std::string("Top margin: 12.5 mm\n"),
        std::string("Left margin: 1.0 mm (text jobs: 1 character)\n"),
        std::string("Bottom margin: 10.0 mm\n"), std::string("Line interval: 120 %\n"),
        std::string("OEM code page: off\n")})
    EXPECT_NE(show.out.find(line), std::string::npos) << line << " missing from\n" << show.out;

  // One change keeps everything else.
  ToolRun change = Toolkit(work, {"settings", "--type", "1"});
  ASSERT_EQ(change.exitCode, 0) << Describe(change);
  std::string changed = Record();
  EXPECT_EQ(Slot(changed, 795), "1");
  // Copying the old type slot over the new record must give back the old record byte for byte.
  // This proves that --type touched nothing else.
  changed.replace(795, 255, rec.substr(795, 255));
  EXPECT_EQ(changed, rec);
  // Type 2 is restored because the server below must pass the job's bytes unchanged for WaitFor to
  // find them.
  ASSERT_EQ(Toolkit(work, {"settings", "--type", "2"}).exitCode, 0);

  // The real server started in that folder prints a job by the file.
  e2e::ServerProcess server(work, {}, false);
  const std::string bytes = e2e::UniqueRawBytes(2048);
  // The job goes into the folder stored in the record; the 2048 unique bytes are then looked for
  // in the queue's output.
  e2e::WriteJob(jobs + "U0001.PRN", bytes);
  EXPECT_TRUE(queue->WaitFor(bytes)) << server.Output();
  // Stop must succeed too, so the server has to end cleanly after printing.
  EXPECT_TRUE(server.Stop());
}

TEST_F(SettingsCommand, ANewFileTakesTheWindowsFirstValuesAndKeepsAnExistingFilesOwnerAndMode) {
  // Only folder and printer are given, so every other field must take the values a new file starts
  // with. The folder is given relative to the work directory.
  ASSERT_EQ(
      Toolkit(work, {"settings", "--folder", "jobs", "--printer", QString::fromStdString(queue->name())})
          .exitCode,
      0);
  const std::string rec = Record();
  EXPECT_EQ(Slot(rec, 259), "jobs/");  // as typed, ending in '/', like the window keeps it
  EXPECT_EQ(Slot(rec, 795), "1");
  EXPECT_EQ(rec[535], 1);  // OEM code page on
  // The left margin starts at 20000, which is 20 mm in the thousandths --left uses. The line
  // interval starts at 100.
  EXPECT_EQ(Long(rec, 522), 20000);
  EXPECT_EQ(Long(rec, 536), 100);
  EXPECT_FALSE(Slot(rec, 4).empty());  // the first font of the font list

  const std::string path = work + "KWVAROZE.CFG";
  // chown to another user needs the right to change owners (as root), or this assert fails.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  // A change through --right rewrites the record (530 becomes 7000) but must leave mode 0640 and
  // owner 65534 on the file.
  ASSERT_EQ(Toolkit(work, {"settings", "--right", "7"}).exitCode, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(Long(Record(), 530), 7000);
}

TEST_F(SettingsCommand, RefusesWhatCannotServeAndLeavesTheFileAsItWas) {
  // A valid file first; every refused call below must leave its bytes unchanged.
  ASSERT_EQ(Toolkit(work, {"settings", "--folder", QString::fromStdString(jobs), "--printer",
                           QString::fromStdString(queue->name())})
                .exitCode,
            0);
  const std::string before = Record();
  // A plain file next to the record, for the "Not a directory" case.
  dir.Write("srv/plain-file", "x");
  struct Case {
    QStringList args;
    int exitCode;
    const char* says;
  };
  // Exit code 1 is for values that are well formed but fail a check against the system (unknown
  // printer, unusable folder). Exit code 2 is for a wrong call, and those must also print the
  // usage. The folder messages show the folder with a '/' appended. --top takes 12.5 in the first
  // test but refuses 1.25. 300 characters exceed the 254 a font may have.
  const Case cases[] = {
      {{"--printer", "NO-SUCH-PRINTER"}, 1, "the spooler knows no printer named NO-SUCH-PRINTER"},
      {{"--folder", "/no/such/folder"},
       1,
       "the job folder /no/such/folder/ cannot be used: No such file or directory"},
      {{"--folder", "plain-file"}, 1, "the job folder plain-file/ cannot be used: Not a directory"},
      {{"--type", "3"}, 2, "--type is 1 (page printing) or 2 (raw)"},
      {{"--top", "1.25"}, 2, "--top 1.25: millimetres from 0 to 999.9"},
      {{"--top", "-1"}, 2, "--top -1: millimetres"},
      {{"--line-interval", "1000"}, 2, "--line-interval 1000: percent from 0 to 999"},
      {{"--oem", "maybe"}, 2, "--oem is on or off"},
      {{"--font", QString::fromStdString(std::string(300, 'A'))}, 2, "--font: at most 254 characters"},
      {{"--printer", "印刷"}, 2, "not writable in the settings file's code page (CP1250)"},
      {{"--printer"}, 2, "--printer needs a value"},
      {{"--colour", "red"}, 2, "unknown option --colour"},
      {{"extra"}, 2, "settings takes options only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    ToolRun r = Toolkit(work, QStringList{"settings"} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.exitCode == 2) {
      EXPECT_NE(r.err.find("Usage: rivodiva-toolkit settings [--folder DIR]"), std::string::npos) << r.err;
    }
    // Checked after each case, so a refused call that still wrote the file is caught at once.
    EXPECT_EQ(Record(), before);
  }

  // Forced, the unknown printer is stored, and showing the file then says
  // that a service would not start on it.
  ASSERT_EQ(Toolkit(work, {"settings", "--printer", "NO-SUCH-PRINTER", "--force"}).exitCode, 0);
  EXPECT_EQ(Slot(Record(), 540), "NO-SUCH-PRINTER");
  ToolRun show = Toolkit(work, {"settings"});
  // Settings that fail a check still show on stdout; the exit code is 1, and the reason goes to
  // stderr.
  EXPECT_EQ(show.exitCode, 1) << Describe(show);
  EXPECT_NE(show.out.find("Printer: NO-SUCH-PRINTER (the spooler knows no such printer)"), std::string::npos)
      << show.out;
  EXPECT_NE(show.err.find("a service would not start on these settings"), std::string::npos) << show.err;
}

TEST_F(SettingsCommand, AMissingOrDamagedFileIsSaidAndReplacedOnlyWhenForced) {
  // Without a settings file, showing must fail and must not create one.
  ToolRun missing = Toolkit(work, {"settings"});
  EXPECT_EQ(missing.exitCode, 1) << Describe(missing);
  EXPECT_NE(missing.err.find("no settings file " + work + "KWVAROZE.CFG"), std::string::npos) << missing.err;
  EXPECT_FALSE(dir.Exists("srv/KWVAROZE.CFG"));

  // 1050 bytes is the right size, so only the magic number at the start can show that this is not
  // a record.
  const std::string damaged(1050, 'x');
  dir.Write("srv/KWVAROZE.CFG", damaged);
  // Neither showing nor changing may touch the damaged file.
  for (const QStringList& args : {QStringList{"settings"}, QStringList{"settings", "--type", "2"}}) {
    ToolRun r = Toolkit(work, args);
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("is not a settings file (wrong magic number)"), std::string::npos) << r.err;
    EXPECT_EQ(Record(), damaged);
  }
  // --force writes a whole new record with the magic number and the given type.
  ToolRun forced = Toolkit(work, {"settings", "--type", "2", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << Describe(forced);
  EXPECT_EQ(Record().substr(0, 4), std::string("\x05\x4A\x3E\x5F", 4));
  EXPECT_EQ(Slot(Record(), 795), "2");
}

// A printing command names the spooler's job as lp does.
TEST_F(SettingsCommand, APrintingCommandSaysWhatItSentAndTheSpoolersRequestId) {
  // port sends to the printer stored in the record, which here is the test queue.
  ASSERT_EQ(Toolkit(work, {"settings", "--folder", QString::fromStdString(jobs), "--printer",
                           QString::fromStdString(queue->name())})
                .exitCode,
            0);
  // A small CRLF text file in the work directory, named relative to it on the command line.
  dir.Write("srv/text.txt", "first line\r\nsecond line\r\n");
  ToolRun port = Toolkit(work, {"port", "text.txt"});
  ASSERT_EQ(port.exitCode, 0) << Describe(port);
  ASSERT_NE(port.out.find("text.txt sent to " + queue->name() + "\nrequest id is " + queue->name() + "-"),
            std::string::npos)
      << port.out;
  // The spooler's page log names that job: "QUEUE USER ID ..." with the file's name.
  const std::string id = port.out.substr(port.out.find("request id is ") + 14);
  // The job number lies between "QUEUE-" and the end of the line. For "request id is Q-17\n", id
  // is "Q-17\n" and number is "17"; the 14 skipped above is the length of "request id is ".
  const std::string number = id.substr(queue->name().size() + 1, id.find('\n') - queue->name().size() - 1);
  // A page log line matches when its third word is that job number and the line names text.txt.
  // The log may not hold it yet, so the check is handed to WaitUntil rather than made once.
  auto logged = [&] {
    for (const std::string& line : queue->PageLog()) {
      std::istringstream words(line);
      std::string printer, user, job;
      words >> printer >> user >> job;
      if (job == number && line.find("text.txt") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(testsupport::WaitUntil(logged)) << number;
}

TEST(CommandLine, TheServerRefusesArgumentsItDoesNotTakeBeforeItStarts) {
  // Each argument, even --help, must be refused with exit 2 and the usage, before anything is
  // created in the fresh working directory.
  for (const QStringList& args : {QStringList{"--help"}, QStringList{"--bogus"}, QStringList{"jobs/"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    testsupport::TempWorkDir dir(false);
    ToolRun server = Start(RV_PROGRAM, dir.path(), args);
    EXPECT_EQ(server.exitCode, 2) << Describe(server);
    EXPECT_NE(server.err.find("rivodiva: unknown argument " + args[0].toStdString()), std::string::npos)
        << server.err;
    EXPECT_NE(server.err.find("Usage: rivodiva\n       rivodiva --version\n"), std::string::npos)
        << server.err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing of a server was started";
  }
}

TEST(CommandLine, VersionHelpOfEachCommandAndWrongCalls) {
  testsupport::TempWorkDir dir(false);
  // The toolkit prints its name and the build's version string on stdout.
  ToolRun version = Toolkit(dir.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "rivodiva-toolkit " RV_VERSION "\n");
  // The server takes --version also where there is no display.
  ToolRun server = Start(RV_PROGRAM, dir.path(), {"--version"}, false);
  EXPECT_EQ(server.exitCode, 0) << Describe(server);
  EXPECT_EQ(server.out, "rivodiva " RV_VERSION "\n");

  // Every command's --help must exit 0, write only to stdout and begin with the usage line for
  // that command; rfind at 0 tests for a prefix.
  for (const char* command :
       {"article-list", "data", "doc", "forms", "html", "html-print", "lines", "port", "settings", "tree"}) {
    SCOPED_TRACE(command);
    ToolRun help = Toolkit(dir.path(), {command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << Describe(help);
    EXPECT_EQ(help.out.rfind(std::string("Usage: rivodiva-toolkit ") + command + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  // settings --help must mention --force and, like every help, must not write a settings file.
  ToolRun settingsHelp = Toolkit(dir.path(), {"settings", "--help"});
  EXPECT_NE(settingsHelp.out.find("--force"), std::string::npos) << settingsHelp.out;
  EXPECT_FALSE(dir.Exists("KWVAROZE.CFG"));

  // A wrong call: the reason, then the usage, on standard error; exit code 2.
  ToolRun wrong = Toolkit(dir.path(), {"lines"});
  EXPECT_EQ(wrong.exitCode, 2) << Describe(wrong);
  EXPECT_EQ(wrong.out, "");
  // rfind at position 0 requires the message to be the very start of stderr.
  EXPECT_EQ(wrong.err.rfind("rivodiva-toolkit: lines needs one FILE\nUsage: rivodiva-toolkit lines FILE", 0),
            0u)
      << wrong.err;
  // No command at all is also a wrong call, with exit code 2.
  ToolRun none = Toolkit(dir.path(), {});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("Usage: rivodiva-toolkit COMMAND"), std::string::npos) << none.err;
}

}  // namespace
