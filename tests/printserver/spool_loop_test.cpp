/*
 * Runs the print server's spool loop from start to end. Each test starts a MainDialog on the
 * built-in file printer watching dir/jobs/, drops files there and calls Tick for one poll. A job
 * file named U...PRN, in any letter case, is claimed by renaming it to a numbered .$$$ file, then
 * printed and removed, or kept as .ERR when printing fails. After each tick the tests check the
 * counters, the status text ME1, the state label FixedText11, the files in out/ and the records in
 * ZXERROR.LOG.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QTime>
#include <csignal>
#include <filesystem>
#include <future>
#include <sstream>

#include "cups/capture.h"
#include "platform/spool/spooler.h"
#include "printing/printer_globals.h"
#include "printserver/job_folder.h"
#include "printserver/main_dialog.h"
#include "support/commands.h"
#include "support/disk_full.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;
using testsupport::TempWorkDir;

namespace {

// Every byte value from 0 to 255, once each and in order, so a raw job shows that no byte is
// translated or dropped.
std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += char(i);
  return s;
}

// The server started on the built-in file printer, jobs in dir/jobs/.
class SpoolLoopTest : public ::testing::Test {
 protected:
  // The printer globals are cleared before the dialog is made. Then the built-in printer, the job
  // folder and printer type "2" are set, and PB3 starts the server. With type "2" a job is copied
  // raw; ATextJobIsPrintedAsPagesInOemText switches to "1" to get pages.
  void SetUp() override {
    gcPrinterName.clear();
    gcPrinterType.clear();
    fs::create_directory(jobs);
    spool::SetOutputFolder(dir.path() + "out/");
    dlg = std::make_unique<MainDialog>();
    gcPrinterName = spool::kBuiltInPrinter;
    dlg->GetControl("SE1")->SetText(jobs);
    dlg->GetControl("PRNTIPUS")->SetText("2");
    dlg->PB3();
    ASSERT_TRUE(dlg->IsRunning());
  }
  void TearDown() override {
    dlg.reset();
    spool::SetOutputFolder("");
  }
  void Job(const std::string& name, const std::string& bytes) { dir.Write("jobs/" + name, bytes); }
  // fs::exists follows a symlink and is false when the target is gone, so is_symlink also counts a
  // link under the name.
  bool InJobs(const std::string& name) { return fs::exists(jobs + name) || fs::is_symlink(jobs + name); }
  // Returns the output files' contents in file-name order and skips any .part file. A missing out/
  // folder means nothing has been printed yet.
  std::vector<std::string> Printed() {
    std::vector<std::string> out;
    if (!fs::exists(dir.path() + "out/")) return out;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir.path() + "out/"))
      if (e.path().extension() != ".part") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) out.push_back(dir.Read("out/" + f.filename().string()));
    return out;
  }
  // Records of the error log whose description holds `text`.
  int LogRecordsWith(const std::string& text) {
    std::istringstream log(dir.Read("ZXERROR.LOG"));
    int n = 0;
    for (std::string line; std::getline(log, line);)
      n += line.rfind("Description     :", 0) == 0 && line.find(text) != std::string::npos;
    return n;
  }
  // Returns line n of ME1, counting from 0: each pass moves start past the next newline. For n = 3
  // it skips the printer, font and folder lines and returns the " Nyomtatva: printed/claimed"
  // line.
  std::string StatLine(int n) {
    std::string text = dlg->GetControl("ME1")->Text();
    size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }

  TempWorkDir dir;
  // Members are set up in the order they are declared, so dir already exists when its path is used
  // here.
  std::string jobs = dir.path() + "jobs/";
  // Holds every message box shown during a test, so StartNeedsAPrinterAndAFolder can read their
  // texts back.
  gui::ScopedScriptedBoxes boxes;
  std::unique_ptr<MainDialog> dlg;
};

}  // namespace

TEST_F(SpoolLoopTest, ARawJobIsClaimedPrintedUnchangedAndCounted) {
  // A form feed between two full runs of bytes checks that the raw path does not split pages or
  // change any byte.
  Job("U0001.PRN", AllByteValues() + "\f" + AllByteValues());
  Job("00000001.prn", "companion");
  dlg->Tick();
  ASSERT_EQ(Printed(), std::vector<std::string>{AllByteValues() + "\f" + AllByteValues()});
  EXPECT_FALSE(InJobs("U0001.PRN"));
  // A claim is named after the job sequence number in 8 hex digits with .$$$, so the first job's
  // claim is 00000001.$$$. It is gone once the job is printed.
  EXPECT_FALSE(InJobs("00000001.$$$"));
  EXPECT_FALSE(InJobs("00000001.prn")) << "the companion goes with the claim";
  EXPECT_EQ(dlg->JobSeq(), 1u);
  EXPECT_EQ(dlg->PrintedCount(), 1);
  EXPECT_EQ(dlg->ClaimedCount(), 1);

  // ME1 holds printer, font, folder, printed/claimed count and time, one per line, each line
  // starting with a blank. Here the font line is empty.
  EXPECT_EQ(StatLine(0), " Nyomtató: KWPRINT-FILE");
  EXPECT_EQ(StatLine(1), " Font: ");
  EXPECT_EQ(StatLine(2), " Mappa: " + jobs);
  EXPECT_EQ(StatLine(3), " Nyomtatva: 1/1");
  const std::string time = StatLine(4);
  ASSERT_EQ(time.rfind(" Idő: ", 0), 0u) << time;
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(time.substr(std::string(" Idő: ").size())), "hh:mm:ss")
                  .isValid())
      << time;
}

TEST_F(SpoolLoopTest, ATextJobIsPrintedAsPagesInOemText) {
  // PRNTIPUS is disabled while the server runs (see StartAndStopSwitchTheControlsAndThePollTimer).
  // The server is therefore stopped, the type set to "1" for page output, and the server started
  // again.
  dlg->PB4();
  dlg->GetControl("PRNTIPUS")->SetText("1");
  dlg->PB3();
  // "Első oldal" and "Második" in the OEM code page, a form feed between the pages.
  Job("U0001.PRN", "Els\x8B oldal\r\n\fM\xA0sodik\r\n");
  dlg->Tick();
  auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  // Page output on the built-in printer is a PDF. pdftotext puts a form feed between pages, and
  // its position shows which page each line landed on.
  ASSERT_EQ(printed[0].rfind("%PDF", 0), 0u);
  dir.Write("out.pdf", printed[0]);
  FILE* p = popen(("pdftotext -layout " + dir.File("out.pdf") + " -").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  pclose(p);
  size_t first = text.find("Első oldal"), feed = text.find('\f'), second = text.find("Második");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, feed);
  EXPECT_LT(feed, second) << "the second line is on the second page";
  EXPECT_EQ(StatLine(3), " Nyomtatva: 1/1");
}

// Sets a folder's modification time.
void SetFolderTime(const std::string& folder, timespec when) {
  // Sets both the access and the modification time to when. A relative path is resolved from the
  // current folder because of AT_FDCWD.
  timespec times[2] = {when, when};
  utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

TEST_F(SpoolLoopTest, AnUnchangedFolderIsNotListedAgainButEveryChangeIsSeen) {
  // A minute in the past lies outside any coarse time-stamp window, so an unchanged folder time
  // can be taken to mean an unchanged folder.
  timespec old{time(nullptr) - 60, 0};
  SetFolderTime(jobs, old);
  dlg->Tick();  // lists the folder: no jobs
  // A job slipped in without the folder's time stamp changing is not looked for...
  Job("U1.PRN", "a");
  // Putting the old time back hides the new file from the time check. The tick skips listing the
  // folder, and nothing is claimed or numbered.
  SetFolderTime(jobs, old);
  dlg->Tick();
  EXPECT_TRUE(Printed().empty());
  EXPECT_EQ(dlg->JobSeq(), 0u);
  // ...but any real change of the folder is.
  Job("note.txt", "");
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"a"});

  // Within a coarse time stamp (the folder changed just now) the folder is listed every time.
  timespec recent{time(nullptr), 0};
  SetFolderTime(jobs, recent);
  dlg->Tick();
  Job("U2.PRN", "b");
  SetFolderTime(jobs, recent);
  dlg->Tick();
  EXPECT_EQ(Printed().size(), 2u);
}

// Neither name is a job: one does not start with U and the other does not end in .PRN. Nothing is
// numbered and ME1 is left as it was.
TEST_F(SpoolLoopTest, AnEmptyFolderChangesNothing) {
  Job("A0001.PRN", "not a job");
  Job("U0001.TXT", "not a job");
  const std::string before = dlg->GetControl("ME1")->Text();
  dlg->Tick();
  EXPECT_EQ(dlg->JobSeq(), 0u);
  EXPECT_EQ(dlg->GetControl("ME1")->Text(), before);
  EXPECT_TRUE(InJobs("A0001.PRN"));
}

// Only u1.prn is a regular file. The symlink, the FIFO and the directory under job names are left
// out by ListJobFiles and by three ticks, and the link's target is never written.
TEST_F(SpoolLoopTest, JobNamesMatchInAnyCaseAndOnlyRegularFilesAreJobs) {
  Job("u1.prn", "lower");
  dir.Write("target", "must stay");
  fs::create_symlink(dir.File("target"), jobs + "U2.PRN");
  mkfifo((jobs + "U3.PRN").c_str(), 0644);
  fs::create_directory(jobs + "U4.PRN");
  EXPECT_EQ(ListJobFiles(jobs), std::vector<std::string>{"u1.prn"});
  for (int i = 0; i < 3; ++i) dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"lower"});
  EXPECT_EQ(dir.Read("target"), "must stay");
  EXPECT_TRUE(fs::is_symlink(jobs + "U2.PRN"));
  EXPECT_TRUE(InJobs("U3.PRN"));
  EXPECT_EQ(dlg->ClaimedCount(), 1);
}

// A .$$$ claim already in the folder is printed before any new job, and its log record says it was
// left over. The waiting U0001.PRN is only taken on the second tick.
TEST_F(SpoolLoopTest, AClaimLeftByAServerThatEndedIsPrintedFirstAndTheLogSaysSo) {
  Job("U0001.PRN", "job");
  Job("00000001.$$$", "left from an earlier run");
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"left from an earlier run"});
  EXPECT_FALSE(InJobs("00000001.$$$"));
  EXPECT_TRUE(InJobs("U0001.PRN"));
  EXPECT_NE(
      dir.Read("ZXERROR.LOG").find("Claim 00000001.$$$ was left by a server that ended before printing it"),
      std::string::npos);
  dlg->Tick();
  EXPECT_EQ(Printed(), (std::vector<std::string>{"left from an earlier run", "job"}));
  EXPECT_EQ(StatLine(3), " Nyomtatva: 2/2");
}

// The child inherits the open descriptor and keeps it through pause(). The parent closes its own
// copy, so only the child holds the claim open. After SIGKILL and waitpid no process has it open,
// and the next tick prints it.
TEST_F(SpoolLoopTest, AClaimThatAProcessStillHoldsOpenIsNotTaken) {
  Job("0000000A.$$$", "another server prints this");
  int fd = open((jobs + "0000000A.$$$").c_str(), O_RDONLY);
  pid_t holder = fork();
  if (holder == 0) {
    pause();
    _exit(0);
  }
  close(fd);
  dlg->Tick();
  dlg->Tick();
  EXPECT_TRUE(InJobs("0000000A.$$$"));
  EXPECT_TRUE(Printed().empty());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"another server prints this"});
}

// The child opens the job for appending and reports through ready, then waits on release. Each
// tick while the job is open still moves JobSeq on, from 0 to 2 here, without claiming the job or
// rewriting ME1.
TEST_F(SpoolLoopTest, AJobHeldOpenByItsWriterWaitsAndKeepsItsNumberGoing) {
  Job("U0001.PRN", "still writing");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open((jobs + "U0001.PRN").c_str(), O_WRONLY | O_APPEND);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    close(fd);
    _exit(0);
  }
  char c;
  // Waiting for the child's byte makes sure the job is open for writing before the first tick.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const std::string before = dlg->GetControl("ME1")->Text();
  dlg->Tick();
  dlg->Tick();
  EXPECT_TRUE(InJobs("U0001.PRN"));
  EXPECT_TRUE(Printed().empty());
  EXPECT_EQ(dlg->JobSeq(), 2u);
  EXPECT_EQ(dlg->GetControl("ME1")->Text(), before);
  (void)!write(release[1], &c, 1);
  waitpid(writer, nullptr, 0);
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"still writing"});
  EXPECT_EQ(dlg->JobSeq(), 3u) << "the claim uses the number reached by then";
  EXPECT_EQ(StatLine(3), " Nyomtatva: 1/1");
}

TEST_F(SpoolLoopTest, ClaimingTakesNoRoomAndAJobThatCannotBeWrittenOutIsKeptWhole) {
  Job("U0001.PRN", std::string(4096, 'x'));
  // A disk that is full: the claim (a rename) still works; the printer's
  // output cannot be written, so the job is kept.
  testsupport::WithFileSizeLimit(1000, [&] { dlg->Tick(); });
  EXPECT_EQ(dir.Read("jobs/U0001.ERR"), std::string(4096, 'x'));
  EXPECT_FALSE(InJobs("U0001.PRN"));
  EXPECT_FALSE(InJobs("00000001.$$$"));
  EXPECT_EQ(StatLine(3), " Nyomtatva: 0/1");
  EXPECT_TRUE(Printed().empty());
}

TEST_F(SpoolLoopTest, AMissingOrReadOnlyFolderIsReportedOnceAndUsedAsSoonAsItCanBe) {
  fs::remove_all(jobs);
  // Three ticks on a missing folder give one log record; the reason stays visible in the label's
  // tooltip.
  for (int i = 0; i < 3; ++i) dlg->Tick();
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Mappahiba");
  EXPECT_NE(dlg->GetControl("FixedText11")->ToolTip().find("A munkamappa nem használható"),
            std::string::npos);
  EXPECT_NE(dlg->GetControl("FixedText11")->ToolTip().find("nem létezik"), std::string::npos)
      << "the reason in Hungarian";
  EXPECT_EQ(LogRecordsWith("cannot be used: No such file or directory"), 1) << dir.Read("ZXERROR.LOG");

  // Recreating the folder needs no restart: the next tick uses it, and the label goes back to
  // "Elindítva".
  fs::create_directory(jobs);
  Job("U0001.PRN", "after the folder came back");
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"after the folder came back"});
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Elindítva");
}

TEST_F(SpoolLoopTest, ANameThatIsNotARegularFileNeverHoldsUpPrinting) {
  // A FIFO swapped in under the claim's name: the open must not wait for a writer.
  mkfifo((jobs + "00000001.$$$").c_str(), 0644);
  // Both printer types, raw "2" and pages "1", must refuse the FIFO. Each try runs on its own
  // thread with a 10-second limit, and a hang is released by a non-blocking writer before the next
  // type is tried.
  for (const char* type : {"2", "1"}) {
    gcPrinterType = type;
    auto printing = std::async(std::launch::async, [&] { return dlg->PrintUSB(jobs + "00000001.$$$"); });
    if (printing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Free the hanging open so that the test can end.
      int fd = open((jobs + "00000001.$$$").c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "PrintUSB waited on a FIFO (type " << type << ")";
      printing.wait();
      close(fd);
      continue;
    }
    EXPECT_FALSE(printing.get()) << type;
  }
}

TEST_F(SpoolLoopTest, AJobThatCannotBePrintedIsKeptAsErrAndTheNextOnesGoOn) {
  // A printer name that does not exist makes printing fail. The job is kept as .ERR, the label
  // shows "Hiba" with the job's name in its tooltip, and the log names both the printer and the
  // kept file.
  gcPrinterName = "no-such-printer";
  Job("U0001.PRN", AllByteValues());
  dlg->Tick();
  EXPECT_EQ(dir.Read("jobs/U0001.ERR"), AllByteValues());
  EXPECT_FALSE(InJobs("U0001.PRN"));
  EXPECT_FALSE(InJobs("00000001.$$$"));
  EXPECT_EQ(StatLine(3), " Nyomtatva: 0/1");
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Hiba");
  EXPECT_NE(dlg->GetControl("FixedText11")->ToolTip().find("U0001.PRN"), std::string::npos);
  const std::string log = dir.Read("ZXERROR.LOG");
  EXPECT_NE(log.find("Job U0001.PRN could not be printed on printer 'no-such-printer'; kept as U0001.ERR"),
            std::string::npos)
      << log;

  // A second failure under the same job name is kept as U0001_1.ERR, and the first .ERR file keeps
  // its contents.
  Job("U0001.PRN", "second");
  dlg->Tick();
  EXPECT_EQ(dir.Read("jobs/U0001_1.ERR"), "second") << "a kept job is never overwritten";
  EXPECT_EQ(dir.Read("jobs/U0001.ERR"), AllByteValues());

  // Back on the built-in printer the third job prints. The count reads 1 printed of 3 claimed
  // since the start.
  gcPrinterName = spool::kBuiltInPrinter;
  Job("U0002.PRN", "third");
  dlg->Tick();
  EXPECT_EQ(Printed(), std::vector<std::string>{"third"});
  EXPECT_EQ(StatLine(3), " Nyomtatva: 1/3");
}

TEST_F(SpoolLoopTest, APageJobWithoutATemporaryFileIsKeptAndTheLogSaysWhere) {
  // Type "1" with printer pdfcap sends pages to the spooler through a temporary PDF. TMPDIR points
  // to a folder that does not exist, so that file cannot be made.
  dlg->PB4();
  dlg->GetControl("PRNTIPUS")->SetText("1");
  gcPrinterName = "pdfcap";
  dlg->PB3();
  // Pages go to the spooler through a temporary PDF; its folder is missing.
  const std::string missing = dir.path() + "no-such-tmp/";
  const char* before = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. TMPDIR is
  // put back, or removed if it was unset, right after the tick.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", missing.c_str(), 1);
  Job("U0001.PRN", "text\r\n");
  dlg->Tick();
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(dir.Read("jobs/U0001.ERR"), "text\r\n");
  EXPECT_EQ(LogRecordsWith("Job U0001.PRN could not be printed on printer 'pdfcap'; kept as U0001.ERR (no "
                           "temporary file for its pages in " +
                           missing + ": No such file or directory)"),
            1)
      << dir.Read("ZXERROR.LOG");
}

TEST_F(SpoolLoopTest, TheClaimNumberStartsAgainAt1AfterTheLargestOne) {
  // 0x7FFFFFFF is the largest claim number. One tick from 0x7FFFFFFE reaches it, and the next goes
  // round to 1, not to 0.
  dlg->ContinueJobSeq(0x7FFFFFFE);
  Job("U1.PRN", "a");
  dlg->Tick();
  EXPECT_EQ(dlg->JobSeq(), 0x7FFFFFFFu);
  Job("U2.PRN", "b");
  dlg->Tick();
  EXPECT_EQ(dlg->JobSeq(), 1u);
  EXPECT_EQ(Printed().size(), 2u);
}

// Stopping with PB4 and starting with PB3 sets the counts back to 0/0. The sequence goes on, so
// the second job after the restart is claim 2.
TEST_F(SpoolLoopTest, StopAndStartResetTheCountersButNotTheClaimNumbers) {
  Job("U1.PRN", "a");
  dlg->Tick();
  dlg->PB4();
  EXPECT_FALSE(dlg->IsRunning());
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Leállítva");
  dlg->PB3();
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Elindítva");
  EXPECT_EQ(StatLine(3), " Nyomtatva: 0/0");
  Job("U2.PRN", "b");
  dlg->Tick();
  EXPECT_EQ(dlg->JobSeq(), 2u);
  EXPECT_EQ(StatLine(3), " Nyomtatva: 1/1");
}

TEST_F(SpoolLoopTest, StartAndStopSwitchTheControlsAndThePollTimer) {
  std::vector<gui::Control*> settings = {
      dlg->GetControl("PB1"),  dlg->GetControl("FT2"),  dlg->GetControl("CBX1"), dlg->GetControl("FT3"),
      dlg->GetControl("SE1"),  dlg->GetControl("PB2"),  dlg->GetControl("PB3"),  dlg->GetControl("CB1"),
      dlg->GetControl("CB2"),  dlg->GetControl("SET"),  dlg->GetControl("SEL"),  dlg->GetControl("SEB"),
      dlg->GetControl("SER"),  dlg->GetControl("FT7"),  dlg->GetControl("FT8"),  dlg->GetControl("FT9"),
      dlg->GetControl("FT10"), dlg->GetControl("FT12"), dlg->GetControl("LS"),   dlg->GetControl("PRNTIPUS")};
  // While the server runs, every settings control is disabled and PB4 is enabled; stopping it
  // turns both the other way.
  for (auto* c : settings) EXPECT_FALSE(c->IsEnabled()) << c->Name();
  EXPECT_TRUE(dlg->GetControl("PB4")->IsEnabled());
  EXPECT_TRUE(dlg->TimerActive(MainDialog::kPollTimer));

  // A WM_TIMER dispatch runs one poll and returns 1. The poll timer is then armed again.
  EXPECT_EQ(dlg->Dispatch({gui::WM_TIMER, 100, 0}), 1);
  EXPECT_TRUE(dlg->TimerActive(MainDialog::kPollTimer)) << "set again after the tick";

  dlg->PB4();
  for (auto* c : settings) EXPECT_TRUE(c->IsEnabled()) << c->Name();
  EXPECT_FALSE(dlg->GetControl("PB4")->IsEnabled());
  EXPECT_FALSE(dlg->TimerActive(MainDialog::kPollTimer));
  // A timer event that was already on its way when the server stopped.
  dlg->Dispatch({gui::WM_TIMER, 100, 0});
  EXPECT_FALSE(dlg->TimerActive(MainDialog::kPollTimer));
}

TEST_F(SpoolLoopTest, StartNeedsAPrinterAndAFolder) {
  dlg->PB4();
  // With the server stopped and the box list cleared, the next two PB3 clicks can be checked on
  // their own.
  boxes->clear();
  gcPrinterName.clear();
  dlg->PB3();
  EXPECT_FALSE(dlg->IsRunning());
  gcPrinterName = "p";
  // A folder of blanks only counts as no folder, so the second refusal has its own box, and PB3
  // stays enabled for another try.
  dlg->GetControl("SE1")->SetText("   ");
  dlg->PB3();
  EXPECT_FALSE(dlg->IsRunning());
  ASSERT_EQ(boxes->shown().size(), 2u);
  EXPECT_EQ(boxes->shown()[0].text, "Nincs nyomtató választva!");
  EXPECT_EQ(boxes->shown()[1].text, "Nyomtató munkamappája nincs megadva!");
  EXPECT_TRUE(dlg->GetControl("PB3")->IsEnabled());
}

// The spooler gone for a while: jobs wait in the folder and print once it is back.
TEST_F(SpoolLoopTest, JobsWaitWhileTheSpoolerIsGoneAndPrintWhenItIsBack) {
  dlg->PB4();
  // The CUPS queue is rawcap in lower case; WaitForJob on "rawcap" below shows the job still
  // reaches it.
  gcPrinterName = "RAWCAP";  // the queue in another letter case
  dlg->PB3();
  Job("U0001.PRN", "waits for the spooler");
  {
    // NoSpooler keeps the spooler out of reach for its scope. Five ticks leave the job in place,
    // make no .ERR and show "Várakozik".
    testcups::NoSpooler gone;
    for (int i = 0; i < 5; ++i) dlg->Tick();
    EXPECT_EQ(dir.Read("jobs/U0001.PRN"), "waits for the spooler");
    EXPECT_FALSE(InJobs("U0001.ERR"));
    EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Várakozik");
    EXPECT_NE(dlg->GetControl("FixedText11")->ToolTip().find("Várakozás a nyomtatásisor-kezelőre"),
              std::string::npos);
  }
  // The five ticks of one outage give exactly one log record.
  EXPECT_EQ(LogRecordsWith("The spooler cannot take jobs for printer 'RAWCAP'"), 1)
      << "one record per outage:\n"
      << dir.Read("ZXERROR.LOG");
  dlg->Tick();
  EXPECT_EQ(dlg->GetControl("FixedText11")->Text(), "Elindítva");
  EXPECT_FALSE(InJobs("U0001.PRN"));
  std::string arrived;
  ASSERT_TRUE(testcups::WaitForJob("rawcap", spool::LastJob().jobId, &arrived));
  EXPECT_EQ(arrived, "waits for the spooler");
  // Counted as printed once the spooler has finished it.
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    dlg->Tick();
    return StatLine(3) == " Nyomtatva: 1/2";
  })) << StatLine(3);
}
