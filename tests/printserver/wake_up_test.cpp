// The job folder's watch: with the server idle, a job that arrives is taken
// at once instead of at the next tick; jobs in a row keep the pause between
// ticks; and a folder where the watch sees nothing is still polled. Also the
// job history that the loop writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cups/capture.h"
#include "platform/gui/message_box.h"
#include "platform/spool/spooler.h"
#include "printing/printer_globals.h"
#include "printserver/main_dialog.h"
#include "support/overlay_folder.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteAndClose(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

// Runs the dialog's event loop (timer and watch) until `done` holds; the
// milliseconds it took, or -1 after the time-out.
qint64 RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return -1;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return t.elapsed();
}

// The server on the built-in file printer (raw), polling `folder`.
class WakeUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gcPrinterName.clear();
    gcPrinterType.clear();
    fs::create_directory(jobs);
    spool::SetOutputFolder(out);
    dlg = std::make_unique<MainDialog>();
    gcPrinterName = spool::kBuiltInPrinter;
    dlg->GetControl("PRNTIPUS")->SetText("2");
  }
  void TearDown() override {
    dlg.reset();
    spool::SetOutputFolder("");
  }
  void Start(const std::string& folder, int tickInterval) {
    dlg->GetControl("SE1")->SetText(folder);
    dlg->SetTickInterval(tickInterval);
    dlg->PB3();
    ASSERT_TRUE(dlg->IsRunning());
    // Past the first ticks of the start.
    RunUntil([] { return false; }, 300);
  }
  size_t Outputs() const {
    size_t n = 0;
    if (fs::exists(out))
      for (const auto& f : fs::directory_iterator(out)) n += f.path().extension() != ".part";
    return n;
  }

  testsupport::TempWorkDir dir;
  std::string jobs = dir.File("jobs/");
  std::string out = dir.File("out/");
  gui::ScopedScriptedBoxes boxes;
  std::unique_ptr<MainDialog> dlg;
};

TEST_F(WakeUpTest, AJobArrivingWhileIdleIsTakenLongBeforeTheNextTick) {
  constexpr int kTick = 20000;
  Start(jobs, kTick);
  WriteAndClose(jobs + "u0001.prn", "job");
  qint64 ms = RunUntil([&] { return Outputs() == 1; }, kTick / 2);
  EXPECT_GE(ms, 0) << "not taken before half the poll interval had gone";
  EXPECT_FALSE(fs::exists(jobs + "u0001.prn"));
  EXPECT_EQ(dlg->PrintedCount(), 1);
}

TEST_F(WakeUpTest, AJobMovedInIsTakenAtOnceAndOtherFilesWakeNothing) {
  constexpr int kTick = 20000;
  Start(jobs, kTick);
  WriteAndClose(dir.File("U0001.tmp"), "moved");
  // Files that are no jobs start no tick: nothing changes.
  uint32_t seq = dlg->JobSeq();
  WriteAndClose(jobs + "README.TXT", "not a job");
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(dlg->JobSeq(), seq);
  ASSERT_EQ(std::rename(dir.File("U0001.tmp").c_str(), (jobs + "U0001.PRN").c_str()), 0);
  EXPECT_GE(RunUntil([&] { return Outputs() == 1; }, kTick / 2), 0);
}

TEST_F(WakeUpTest, JobsInARowAreStillOneTickIntervalApart) {
  Start(jobs, 200);
  WriteAndClose(jobs + "U0001.PRN", "first");
  ASSERT_GE(RunUntil([&] { return Outputs() == 1; }, 10000), 0);
  // The second job arrives right after the first was handed over: the watch
  // sees it at once, yet the look at the folder waits out the pause.
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  WriteAndClose(jobs + "U0002.PRN", "second");
  ASSERT_GE(RunUntil([&] { return Outputs() == 2; }, 10000), 0);
  // (Taken at once it would have come within a few milliseconds.)
  EXPECT_GE(sinceFirst.elapsed(), 150) << "the second job did not wait for the pause after the first";
}

TEST_F(WakeUpTest, AfterAStopNothingIsTakenAndAStartWatchesTheNewFolder) {
  Start(jobs, 20000);
  dlg->PB4();
  EXPECT_FALSE(dlg->JobNotifier().Watching());
  WriteAndClose(jobs + "U0001.PRN", "while stopped");
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(Outputs(), 0u);

  std::string other = dir.File("other/");
  fs::create_directory(other);
  Start(other, 20000);
  EXPECT_EQ(dlg->JobNotifier().Folder(), other);
  WriteAndClose(other + "U0002.PRN", "new folder");
  EXPECT_GE(RunUntil([&] { return Outputs() == 1; }, 10000), 0);
  // The old folder is no longer watched (nor polled).
  WriteAndClose(jobs + "U0003.PRN", "old folder");
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(Outputs(), 1u);
  EXPECT_TRUE(fs::exists(jobs + "U0001.PRN"));
}

TEST_F(WakeUpTest, APrintedAndAKeptJobEachGetTheirLineInTheHistory) {
  Start(jobs, 200);
  WriteAndClose(jobs + "U4711.PRN", "page 1\r\n\fpage 2\r\n\fpage 3");
  ASSERT_GE(RunUntil([&] { return Outputs() == 1; }, 10000), 0);
  // A printer that does not exist: the job is kept as ".ERR".
  gcPrinterName = "no-such-printer";
  WriteAndClose(jobs + "U4712.PRN", "never printed");
  ASSERT_GE(RunUntil([&] { return fs::exists(jobs + "U4712.ERR"); }, 10000), 0);

  // In the work directory, not the job folder.
  std::string history = dir.Read("JOBS.LOG");
  EXPECT_FALSE(fs::exists(jobs + "JOBS.LOG"));
  const std::string builtIn = spool::kBuiltInPrinter;
  size_t printed = history.find("\tU4711.PRN\t24\t" + builtIn + "\t" + builtIn + "-");
  const std::string printedLine =
      printed == std::string::npos ? "" : history.substr(printed, history.find('\n', printed) - printed);
  EXPECT_TRUE(printedLine.ends_with("\t3\tprinted\t")) << history;
  size_t kept = history.find("\tU4712.PRN\t13\tno-such-printer\t-\t0\tkept\tkept as U4712.ERR: ");
  EXPECT_NE(printed, std::string::npos) << history;
  EXPECT_NE(kept, std::string::npos) << history;
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
}

// The spooler gone: the job waits in the folder, the history says so once,
// and its printed line follows when the spooler is back.
TEST_F(WakeUpTest, AJobWaitingForTheSpoolerIsInTheHistoryUntilItPrints) {
  gcPrinterName = "rawcap";
  Start(jobs, 200);
  auto history = [&] { return dir.Read("JOBS.LOG"); };
  {
    testcups::NoSpooler gone;
    WriteAndClose(jobs + "U4713.PRN", "waits for the spooler");
    ASSERT_GE(RunUntil([&] { return history().find("\twaiting\t") != std::string::npos; }, 10000), 0);
    RunUntil([] { return false; }, 600);  // more ticks while it is gone
    EXPECT_TRUE(fs::exists(jobs + "U4713.PRN"));
  }
  ASSERT_GE(RunUntil([&] { return history().find("\tprinted\t") != std::string::npos; }, 20000), 0)
      << history();
  std::string h = history();
  size_t waiting = h.find("\tU4713.PRN\t21\trawcap\t-\t0\twaiting\tthe spooler does not answer\n");
  size_t printed = h.find("\tU4713.PRN\t21\trawcap\trawcap-");
  EXPECT_NE(h.find("\t1\tprinted\t\n", printed), std::string::npos) << h;
  ASSERT_NE(waiting, std::string::npos) << h;
  ASSERT_NE(printed, std::string::npos) << h;
  EXPECT_LT(waiting, printed);
  EXPECT_EQ(std::count(h.begin(), h.end(), '\n'), 2) << "one line per outage:\n" << h;
}

// A folder where the watch sees nothing (the lower layer of an overlay, as a
// share written by another machine): every tick still lists it.
TEST_F(WakeUpTest, AFolderWithoutEventsIsStillPolledEveryTick) {
  testsupport::OverlayFolder overlay(dir.File("overlay"));
  if (!overlay.ok()) GTEST_SKIP() << "no overlay mount here (needs root)";
  Start(overlay.merged(), 200);
  EXPECT_TRUE(dlg->ListsEveryTick());
  // Long enough for the folder's time stamp to look settled.
  RunUntil([] { return false; }, 2500);
  for (int i = 1; i <= 2; ++i) {
    std::string name = "U000" + std::to_string(i) + ".PRN";
    WriteAndClose(overlay.lower() + name, "from beneath " + name);
    EXPECT_GE(RunUntil([&] { return Outputs() == size_t(i); }, 10000), 0) << name << " was never taken";
    RunUntil([] { return false; }, 2500);
  }
  EXPECT_FALSE(fs::exists(overlay.merged() + "U0001.PRN"));
}

}  // namespace
