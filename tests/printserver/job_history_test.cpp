/*
 * Checks how job history entries become tab-separated lines in JOBS.LOG under a given folder. It
 * covers the line layout for each outcome, flattening of tabs and line ends inside fields, and
 * size-based rotation into a single JOBS.1.LOG. It also covers appends from several forked
 * processes at once and the false result for a folder that cannot be written. Entries come from
 * Entry and timestamps from At, which pins the time zone so expected strings stay fixed.
 * JobHistoryLine gives a line's exact text, so tests can size limits in whole lines.
 */
#include "printserver/job_history.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// Splits on LF only; a trailing LF adds no empty line, and a CR before an LF stays in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Builds a local time on a fixed day; CET-1 is one hour east of UTC with no daylight rule, so
// every line shows +0100 wherever the test runs.
std::time_t At(int hour, int minute, int second) {
  // Lines carry the local time with its zone: one zone for every run.
  setenv("TZ", "CET-1", 1);
  tzset();
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon counts from 0, so 11 is December; tm_isdst of -1 lets mktime decide, which under this
  // zone never adds an hour.
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The defaults describe a printed job with no kept file, no reason and job id 0.
JobHistoryEntry Entry(std::time_t when, const std::string& job, uint64_t bytes, const std::string& printer,
                      int pages, JobOutcome outcome = JobOutcome::Printed, const std::string& keptAs = "",
                      const std::string& reason = "", int jobId = 0) {
  JobHistoryEntry e;
  e.jobId = jobId;
  e.when = when;
  e.jobName = job;
  e.bytes = bytes;
  e.printer = printer;
  e.pages = pages;
  e.outcome = outcome;
  e.keptAs = keptAs;
  e.reason = reason;
  return e;
}

TEST(JobHistory, OneLinePerJobForEveryOutcome) {
  testsupport::TempWorkDir dir;
  JobHistoryEntry printed =
      Entry(At(10, 4, 17), "U4711.PRN", 4096, "rawcap", 2, JobOutcome::Printed, "", "", 16);
  JobHistoryEntry kept = Entry(At(10, 5, 0), "U4712.PRN", 120, "nosuch", 0, JobOutcome::Kept, "U4712.ERR",
                               "the printer does not exist");
  JobHistoryEntry waiting = Entry(At(10, 6, 9), "U4713.PRN", 1, "rawcap", 0, JobOutcome::Waiting, "",
                                  "the spooler is not reachable");
  JobHistoryEntry cancelled = Entry(At(10, 7, 0), "U4714.PRN", 9, "rawcap", 1, JobOutcome::Cancelled, "",
                                    "cancelled at the spooler", 17);
  JobHistoryEntry aborted = Entry(At(10, 8, 0), "U4715.PRN", 9, "rawcap", 1, JobOutcome::Aborted, "U4715.ERR",
                                  "job-aborted-by-system", 18);
  for (const auto& e : {printed, kept, waiting, cancelled, aborted})
    ASSERT_TRUE(JobHistoryAppend(dir.path(), e));

  // Fields in order: time, job name, bytes, printer, spooler job as printer-id (or - when the id
  // is 0), pages, outcome and detail. A kept file is put before the reason as "kept as NAME:
  // reason"; a printed entry has an empty eighth field, so its line ends in a tab.
  EXPECT_EQ(
      dir.Read("JOBS.LOG"),
      "2026-12-12T10:04:17+0100\tU4711.PRN\t4096\trawcap\trawcap-16\t2\tprinted\t\n"
      "2026-12-12T10:05:00+0100\tU4712.PRN\t120\tnosuch\t-\t0\tkept\tkept as U4712.ERR: the printer does not "
      "exist\n"
      "2026-12-12T10:06:09+0100\tU4713.PRN\t1\trawcap\t-\t0\twaiting\tthe spooler is not reachable\n"
      "2026-12-12T10:07:00+0100\tU4714.PRN\t9\trawcap\trawcap-17\t1\tcancelled\tcancelled at the spooler\n"
      "2026-12-12T10:08:00+0100\tU4715.PRN\t9\trawcap\trawcap-18\t1\taborted\tkept as U4715.ERR: "
      "job-aborted-by-system\n");
}

TEST(JobHistory, ANameWithLineEndsOrTabsStaysOneLineOfEightFields) {
  testsupport::TempWorkDir dir;
  JobHistoryEntry e =
      Entry(At(9, 0, 0), "U1\r\n2026-12-12 09:00:00\tUFAKE.PRN.PRN", 10, "raw\tcap", 1, JobOutcome::Printed);
  ASSERT_TRUE(JobHistoryAppend(dir.path(), e));
  auto lines = Lines(dir.Read("JOBS.LOG"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "2026-12-12T09:00:00+0100\tU1  2026-12-12 09:00:00 UFAKE.PRN.PRN\t10\traw cap\t-\t1\tprinted\t");
}

TEST(JobHistory, PastTheLimitTheFileBecomesTheOldOneAndOnlyOneOldFileIsKept) {
  testsupport::TempWorkDir dir;
  JobHistoryEntry e = Entry(At(8, 0, 0), "U0001.PRN", 4096, "rawcap", 1, JobOutcome::Printed);
  // A line on disk is its text plus the LF; with the limit at exactly three such lines the first
  // three appends fit, and the fourth would pass the limit and moves the full file aside first.
  const uint64_t lineSize = JobHistoryLine(e).size() + 1;
  const uint64_t limit = 3 * lineSize;  // three lines fit
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(JobHistoryAppend(dir.path(), e, limit));
  EXPECT_EQ(fs::file_size(dir.File("JOBS.LOG")), 3 * lineSize);
  EXPECT_FALSE(dir.Exists("JOBS.1.LOG"));

  e.jobName = "U0004.PRN";
  ASSERT_TRUE(JobHistoryAppend(dir.path(), e, limit));
  EXPECT_EQ(Lines(dir.Read("JOBS.1.LOG")).size(), 3u);
  ASSERT_EQ(Lines(dir.Read("JOBS.LOG")).size(), 1u);
  EXPECT_NE(dir.Read("JOBS.LOG").find("U0004.PRN"), std::string::npos);

  // The next rotation replaces the old file; nothing older is kept.
  for (int i = 5; i <= 7; ++i) {
    e.jobName = "U000" + std::to_string(i) + ".PRN";
    ASSERT_TRUE(JobHistoryAppend(dir.path(), e, limit));
  }
  auto old = dir.Read("JOBS.1.LOG");
  EXPECT_EQ(Lines(old).size(), 3u);
  EXPECT_NE(old.find("U0004.PRN"), std::string::npos);
  EXPECT_EQ(old.find("U0001.PRN"), std::string::npos);
  EXPECT_NE(dir.Read("JOBS.LOG").find("U0007.PRN"), std::string::npos);
  size_t files = 0;
  // Counts entries whose name starts with JOBS; exactly two means no third history file was made.
  for (const auto& f : fs::directory_iterator(dir.path()))
    files += f.path().filename().string().find("JOBS") == 0;
  EXPECT_EQ(files, 2u);
}

TEST(JobHistory, TheDefaultLimitIsTenMegabytes) {
  testsupport::TempWorkDir dir;
  // A history just under the limit, then one line that takes it past.
  std::string big(kJobHistoryLimit - 10, 'x');
  // The last two bytes become CR LF so the content ends a line; the new line is longer than the 10
  // bytes left, so even a file below the limit rotates.
  big.replace(big.size() - 2, 2, "\r\n");
  dir.Write("JOBS.LOG", big);
  JobHistoryEntry e = Entry(At(8, 0, 0), "U0001.PRN", 4096, "rawcap", 1, JobOutcome::Printed);
  ASSERT_TRUE(JobHistoryAppend(dir.path(), e));
  // The old file keeps big's exact size, so it was moved unchanged.
  EXPECT_EQ(fs::file_size(dir.File("JOBS.1.LOG")), big.size());
  EXPECT_EQ(Lines(dir.Read("JOBS.LOG")).size(), 1u);
}

// Several processes append and rotate at once: every line arrives whole,
// exactly once, in one of the two files.
TEST(JobHistory, ProcessesAppendingAtOnceLoseNoLineAndMixNone) {
  testsupport::TempWorkDir dir;
  constexpr int kProcesses = 4, kLines = 200;
  JobHistoryEntry probe = Entry(At(8, 0, 0), "U0-000.PRN", 4096, "rawcap", 1, JobOutcome::Printed);
  // Every name such as U0-000.PRN has 10 characters, so all lines share one size; a limit of 405
  // lines (800 / 2 + 5) makes the 800 appends rotate exactly once, and no line is lost to a second
  // rotation.
  const uint64_t limit = (kProcesses * kLines / 2 + 5) * (JobHistoryLine(probe).size() + 1);  // one rotation
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child writes its own 200 lines and reports failure through its exit code; _exit leaves
    // the child without running the test framework's exit handlers.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "U%d-%03d.PRN", p, i);
        JobHistoryEntry e = Entry(At(8, 0, 0), name, 4096, "rawcap", 1, JobOutcome::Printed);
        if (!JobHistoryAppend(dir.path(), e, limit)) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> all = Lines(dir.Read("JOBS.1.LOG"));
  for (auto& l : Lines(dir.Read("JOBS.LOG"))) all.push_back(l);
  // Both files together must hold exactly 800 lines; sorting lets unique find any line written
  // twice.
  ASSERT_EQ(all.size(), size_t(kProcesses * kLines));
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "a line was written twice";
  for (const auto& l : all)
    EXPECT_EQ(l, JobHistoryLine(Entry(At(8, 0, 0), l.substr(25, 10), 4096, "rawcap", 1)));
}

TEST(JobHistory, AFolderThatCannotBeWrittenGivesFalse) {
  testsupport::TempWorkDir dir;
  JobHistoryEntry e = Entry(At(8, 0, 0), "U0001.PRN", 1, "rawcap", 1, JobOutcome::Printed);
  // A path inside a directory that does not exist makes the append return false.
  EXPECT_FALSE(JobHistoryAppend(dir.File("missing/"), e));
}

}  // namespace
