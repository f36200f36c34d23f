// The job loop without any window, against a capture queue of its own on the
// test setup's cupsd: a job's history line is written when the spooler ends
// it, claims of a server that ended are matched with what the spooler has,
// and two loops on one folder never take each other's claims.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/file_lock.h"
#include "platform/runtime/files.h"
#include "printserver/e2e/test_queue.h"
#include "printserver/job_loop.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

// Splits each history line into its tab-separated fields; a missing file gives no lines, and a
// line ending in CR fails the test.
std::vector<std::vector<std::string>> HistoryLines(const std::string& folder) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(folder + kJobHistoryName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_TRUE(line.empty() || line.back() != '\r') << "lines end in LF alone";
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

class JobLoopTest : public ::testing::Test {
 protected:
  // Each test needs the test queue up and the claim folder in place before a loop starts.
  void SetUp() override {
    ASSERT_TRUE(queue.ok());
    fs::create_directories(jobs);
  }
  JobLoopSettings Settings(const std::string& history = "") const {
    // The history folder defaults to the work dir itself, so HistoryLines(dir.path()) reads the
    // file the loop writes.
    return JobLoopSettings{jobs, queue.name(), "2", history.empty() ? dir.path() : history};
  }
  // Ticks until the condition holds (each tick as the poll timer runs it).
  bool TickUntil(JobLoop& loop, const std::function<bool()>& done, TickReport* last = nullptr) {
    return testsupport::WaitUntil([&] {
      TickReport report = loop.Tick();
      // Only reports whose status changed are kept, so last holds the latest status change rather
      // than the latest tick.
      if (last && report.statusChanged) *last = report;
      return done();
    });
  }
  // The mark that a claim file's spooler jobs carry.
  static std::string MarkOf(const std::string& path) {
    rt::FileHandle file = rt::OpenRegular(path);
    // The mark is "rv:" followed by the file's identity; the left-behind claim test puts it in
    // brackets in the spooler job's document name.
    return "rv:" + rt::FileIdentity(file);
  }

  testsupport::TempWorkDir dir;
  // The loop watches jobs/; the queue writes its output to out/, apart from the claims.
  std::string jobs = dir.path() + "jobs/";
  e2e::TestQueue queue{dir.path() + "out/"};
};

TEST_F(JobLoopTest, AJobIsFollowedToItsEndAndLoggedOnceUnderItsOwnName) {
  JobLoop loop;
  loop.Start(Settings());
  const std::string bytes = e2e::UniqueRawBytes(3000);
  e2e::WriteJob(jobs + "U0001.PRN", bytes);
  // The loop works only when ticked; TickUntil drives it as the poll timer would until the job
  // counts as printed.
  ASSERT_TRUE(TickUntil(loop, [&] { return loop.Printed() == 1; }));
  EXPECT_EQ(queue.CopiesOf(bytes), 1);
  EXPECT_EQ(loop.Outstanding(), 0u);
  EXPECT_TRUE(e2e::FolderNames(jobs).empty()) << "the claim is erased once the job is done";
  auto lines = HistoryLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  const auto& f = lines[0];
  ASSERT_GE(f.size(), 7u);
  EXPECT_EQ(f[1], "U0001.PRN");
  EXPECT_EQ(f[2], "3000");
  EXPECT_EQ(f[3], queue.name());
  // The fifth field names the spooler job as the queue name, a dash and the job id.
  EXPECT_EQ(f[4].rfind(queue.name() + "-", 0), 0u) << f[4];
  EXPECT_EQ(f[6], "printed");
  // 2026-12-13T10:04:17+0100: the time with its zone.
  EXPECT_EQ(f[0].size(), 24u) << f[0];
  EXPECT_EQ(f[0][10], 'T');
}

TEST_F(JobLoopTest, AJobWaitingAtAStoppedPrinterIsNotPrintedUntilItPrints) {
  ASSERT_TRUE(queue.Pause());
  JobLoop loop;
  loop.Start(Settings());
  loop.SetLongWaitMs(1000);
  const std::string bytes = e2e::UniqueRawBytes(500);
  e2e::WriteJob(jobs + "U0002.PRN", bytes);
  TickReport status;
  ASSERT_TRUE(TickUntil(
      loop, [&] { return loop.Outstanding() == 1 && status.status == "Sorban vár"; }, &status));
  // Extra ticks while the queue is paused must neither count the job nor write a history line.
  for (int i = 0; i < 5; ++i) loop.Tick();
  EXPECT_EQ(loop.Printed(), 0);
  EXPECT_TRUE(HistoryLines(dir.path()).empty()) << "no line while the job waits at the spooler";
  ASSERT_TRUE(queue.Resume());
  ASSERT_TRUE(TickUntil(
      loop, [&] { return loop.Printed() == 1; }, &status));
  EXPECT_EQ(status.status, "Elindítva") << "the status clears once nothing waits";
  auto lines = HistoryLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][6], "printed");
  // A printed line names its spooler job rather than a dash.
  EXPECT_NE(lines[0][4], "-");
  EXPECT_EQ(queue.CopiesOf(bytes), 1);
}

TEST_F(JobLoopTest, AJobWaitingAtAPrinterThatIsDeletedIsKeptNotLoggedAsPrinted) {
  ASSERT_TRUE(queue.Pause());
  JobLoop loop;
  loop.Start(Settings());
  const std::string bytes = e2e::UniqueRawBytes(500);
  e2e::WriteJob(jobs + "U0003.PRN", bytes);
  ASSERT_TRUE(TickUntil(loop, [&] { return loop.Outstanding() == 1; }));
  // The spooler drops the waiting job with its printer: it never printed.
  ASSERT_TRUE(queue.Remove());
  ASSERT_TRUE(TickUntil(loop, [&] { return loop.Outstanding() == 0; }));
  EXPECT_EQ(loop.Printed(), 0);
  // The claim's bytes are kept under the job's name, with .ERR in place of .PRN.
  EXPECT_EQ(e2e::ReadFile(jobs + "U0003.ERR"), bytes);
  auto lines = HistoryLines(dir.path());
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 8u);
  EXPECT_EQ(lines[0][6], "kept");
  // The eighth field gives the reason, which says the printer is gone.
  EXPECT_NE(lines[0][7].find("no longer knows the printer"), std::string::npos) << lines[0][7];
}

// A claim that no server holds: what the spooler has of it decides.
TEST_F(JobLoopTest, AClaimLeftBehindIsMatchedWithTheSpoolersJobsAndNeverSentTwice) {
  enum class AtSpooler { Nothing, HeldComplete, HeldIncomplete, Completed };
  struct Case {
    const char* name;
    AtSpooler state;
  };
  for (const Case& c :
       {Case{"nothing", AtSpooler::Nothing}, Case{"held and complete", AtSpooler::HeldComplete},
        Case{"held without its document", AtSpooler::HeldIncomplete},
        Case{"completed", AtSpooler::Completed}}) {
    SCOPED_TRACE(c.name);
    // Each case starts without history, so the one-line check counts only this case's line.
    fs::remove(dir.path() + kJobHistoryName);
    const std::string bytes = e2e::UniqueRawBytes(700);
    const std::string claim = jobs + "0000000A.$$$";
    e2e::WriteJob(claim, bytes);
    {
      rt::FileHandle file = rt::OpenRegular(claim);
      // The note records the producer's name, which the history line must use instead of the
      // claim's own name.
      rt::SetFileNote(file, "rivodiva.job", "U0042.PRN");
    }
    // The document name carries the claim's mark in brackets; the loop uses it to find this job at
    // the spooler.
    const std::string docName = "U0042.PRN [" + MarkOf(claim) + "]";
    cups_option_t options[] = {
        {const_cast<char*>("job-hold-until"), const_cast<char*>("indefinite")},
        {const_cast<char*>("document-name-supplied"), const_cast<char*>(docName.c_str())}};
    const bool held = c.state == AtSpooler::HeldComplete || c.state == AtSpooler::HeldIncomplete;
    if (c.state != AtSpooler::Nothing) {
      // Held cases pass both options, putting the job on indefinite hold; the others pass only the
      // document name by starting one element in.
      int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.name().c_str(), "Zozadodeded nyomtatás", held ? 2 : 1,
                             held ? options : options + 1);
      ASSERT_GT(id, 0) << cupsLastErrorString();
      // The incomplete case creates the job but never sends its document.
      if (c.state != AtSpooler::HeldIncomplete) {
        ASSERT_EQ(cupsStartDocument(CUPS_HTTP_DEFAULT, queue.name().c_str(), id, docName.c_str(),
                                    CUPS_FORMAT_RAW, 1),
                  HTTP_STATUS_CONTINUE);
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size());
        ASSERT_EQ(cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.name().c_str()), IPP_STATUS_OK);
      }
      if (c.state == AtSpooler::Completed) {
        // The completed case waits until the queue has printed the bytes before any loop starts.
        ASSERT_TRUE(queue.WaitFor(bytes));
      }
    }
    JobLoop loop;
    loop.Start(Settings());
    ASSERT_TRUE(TickUntil(loop, [&] { return !HistoryLines(dir.path()).empty(); }));
    ASSERT_TRUE(testsupport::WaitUntilQueueIdle(queue.name()));
    // Whatever the spooler held, the bytes come out once.
    EXPECT_EQ(queue.CopiesOf(bytes), 1) << "printed exactly once";
    auto lines = HistoryLines(dir.path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][1], "U0042.PRN") << "logged under the producer's name";
    EXPECT_EQ(lines[0][6], "printed");
    EXPECT_FALSE(e2e::Exists(claim));
  }
}

// The spooler takes the job but its answer is lost (it stopped answering at
// that moment): the job goes back under its own name, and when it is taken
// again the spooler's job is found by its mark instead of sending it twice.
TEST_F(JobLoopTest, AJobWhoseHandOverLostItsAnswerIsNotSentAgain) {
  int sent = 0;
  // The first hand-over really reaches the spooler, but its result is rewritten as incomplete with
  // an unavailable failure, as if the answer had been lost.
  JobLoop loop([&](const ClaimedJob& job, const JobLoopSettings& settings) {
    spool::JobResult result = PrintClaimedJob(job, settings);
    if (++sent == 1) {
      result.record.completed = false;
      result.failure = {spool::Failure::Unavailable, "the spooler stopped answering"};
    }
    return result;
  });
  loop.Start(Settings());
  const std::string bytes = e2e::UniqueRawBytes(900);
  e2e::WriteJob(jobs + "U0007.PRN", bytes);
  ASSERT_TRUE(TickUntil(loop, [&] { return loop.Printed() == 1; }));
  ASSERT_TRUE(testsupport::WaitUntilQueueIdle(queue.name()));
  // sent counts calls to the print function; staying at 1 shows the retry found the job by its
  // mark.
  EXPECT_EQ(sent, 1) << "never handed over a second time";
  EXPECT_EQ(queue.CopiesOf(bytes), 1) << "printed exactly once";
  auto lines = HistoryLines(dir.path());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()[1], "U0007.PRN");
  EXPECT_EQ(lines.back()[6], "printed");
  EXPECT_TRUE(e2e::FolderNames(jobs).empty());
}

TEST_F(JobLoopTest, TwoLoopsOnOneFolderNeverTakeEachOthersClaims) {
  // The paused queue keeps all six jobs outstanding so the two loops share them.
  ASSERT_TRUE(queue.Pause());
  JobLoop first, second;
  first.Start(Settings(dir.path() + "first/"));
  second.Start(Settings(dir.path() + "second/"));
  // The history folders are made after Start; lines are written only once jobs end, after the
  // queue resumes.
  fs::create_directories(dir.path() + "first/");
  fs::create_directories(dir.path() + "second/");
  std::vector<std::string> all;
  for (int i = 0; i < 6; ++i) {
    all.push_back(e2e::UniqueRawBytes(300));
    e2e::WriteJob(jobs + "U10" + std::to_string(i) + ".PRN", all.back());
  }
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    first.Tick();
    second.Tick();
    // Between them the loops hold all six, each claimed by one loop only.
    return first.Outstanding() + second.Outstanding() == all.size();
  }));
  // A loop that stops lets go of its claims; the other takes them over and
  // finds their jobs at the spooler.
  first.Stop();
  ASSERT_TRUE(queue.Resume());
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    second.Tick();
    return second.Printed() == int(all.size());
  }));
  for (const std::string& bytes : all) EXPECT_EQ(queue.CopiesOf(bytes), 1);
  for (const std::string& name : e2e::FolderNames(jobs)) ADD_FAILURE() << "left in the folder: " << name;
  // Every history line lands in the second loop's folder, including those for jobs the first loop
  // had claimed.
  EXPECT_EQ(HistoryLines(dir.path() + "second/").size(), all.size());
}

TEST_F(JobLoopTest, AHistoryThatCannotBeWrittenIsToldOnceAndWrittenWhenItCan) {
  const std::string history = dir.path() + "history/";  // not there yet
  JobLoop loop;
  loop.Start(Settings(history));
  e2e::WriteJob(jobs + "U0003.PRN", e2e::UniqueRawBytes(100));
  e2e::WriteJob(jobs + "U0004.PRN", e2e::UniqueRawBytes(100));
  int told = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    TickReport report = loop.Tick();
    // Counts status changes to the history error text; two failed writes must raise it only once.
    if (report.statusChanged && report.status == "Naplóhiba") ++told;
    return loop.Printed() == 2;
  }));
  EXPECT_EQ(told, 1);
  fs::create_directories(history);
  // Once the folder exists, one tick writes both held-back lines and restores the started status.
  TickReport report = loop.Tick();
  EXPECT_TRUE(report.statusChanged);
  EXPECT_EQ(report.status, "Elindítva");
  EXPECT_EQ(HistoryLines(history).size(), 2u);
}

}  // namespace
