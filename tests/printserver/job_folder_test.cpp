// The job folder as a server without privileges sees it: jobs written by
// another user, whose open files it cannot see and which it may not erase.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/spool/spooler.h"
#include "printing/printer_globals.h"
#include "printserver/job_folder.h"
#include "printserver/main_dialog.h"
#include "support/as_nobody.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {
using testsupport::AsNobody;

void SetAge(const std::string& path, int seconds) {
  timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

// A server running on the job folder `jobs`, printing raw jobs on the
// built-in printer into dir's "out/".
std::unique_ptr<MainDialog> RunningServer(const testsupport::TempWorkDir& dir, const std::string& jobs) {
  gcPrinterName = spool::kBuiltInPrinter;
  spool::SetOutputFolder(dir.path() + "out/");
  auto dlg = std::make_unique<MainDialog>();
  dlg->GetControl("SE1")->SetText(jobs);
  dlg->GetControl("PRNTIPUS")->SetText("2");
  gcPrinterName = spool::kBuiltInPrinter;
  dlg->PB3();
  return dlg;
}

// Lines of dir's error log that start with `description` and hold `reason`.
int LogLines(const testsupport::TempWorkDir& dir, const std::string& description, const std::string& reason) {
  std::istringstream log(dir.Read("ZXERROR.LOG"));
  int found = 0;
  for (std::string line; std::getline(log, line);)
    found += line.rfind("Description     :" + description, 0) == 0 && line.find(reason) != std::string::npos;
  return found;
}
}  // namespace

TEST(JobFolderWithoutPrivileges, AJobStillOpenElsewhereIsTakenOnlyOnceItStoppedChanging) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the folder as another user";
  testsupport::TempWorkDir dir;
  chmod(dir.path().c_str(), 0777);
  dir.Write("U0001.PRN", "half a job");
  int writer =
      open(dir.File("U0001.PRN").c_str(), O_WRONLY | O_APPEND);  // root's writer, invisible to nobody
  ASSERT_GE(writer, 0);
  const std::string job = dir.File("U0001.PRN");
  EXPECT_EQ(AsNobody([&] { return IsFileFree(job) ? 1 : 0; }), 0)
      << "a job that has just changed is not free";
  close(writer);
  SetAge(job, 10);
  EXPECT_EQ(AsNobody([&] { return IsFileFree(job) ? 1 : 0; }), 1)
      << "unchanged for a while and nobody seen holding it";
}

// A network share stamps its files by its server's clock, which may run
// ahead of ours: a job stamped an hour ahead is taken once its stamp has
// stayed the same for a few seconds of our clock, not an hour later.
TEST(JobFolderWithoutPrivileges, AJobStampedAheadOfOurClockIsTakenOnceItsStampStaysTheSame) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the folder as another user";
  testsupport::TempWorkDir dir;
  chmod(dir.path().c_str(), 0777);
  dir.Write("U0001.PRN", "a whole job");
  const std::string job = dir.File("U0001.PRN");
  SetAge(job, -3600);
  const int outcome = AsNobody([&] {
    SteadyStamps stamps;
    if (IsFileFree(job, nullptr, nullptr, nullptr, &stamps)) return 1;
    const auto start = std::chrono::steady_clock::now();
    while (!IsFileFree(job, nullptr, nullptr, nullptr, &stamps)) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return 2;
      usleep(100000);
    }
    // Our clock alone still says it changed in the last few seconds.
    return IsFileFree(job) ? 3 : 0;
  });
  EXPECT_EQ(outcome, 0) << "1: taken at once; 2: never taken; 3: the file's stamp looked old";
}

TEST(JobFolderWithoutPrivileges, AJobThatCannotBeErasedLeavesNoCopiesBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the folder as another user";
  testsupport::TempWorkDir dir;
  chmod(dir.path().c_str(), 0777);
  const std::string jobs = dir.path() + "jobs/";
  fs::create_directory(jobs);
  chmod(jobs.c_str(), 01777);  // shared folder: only a file's owner may erase it
  dir.Write("jobs/U0001.PRN", "root's job");
  SetAge(jobs + "U0001.PRN", 10);
  gui::ScopedScriptedBoxes boxes;
  auto server = RunningServer(dir, jobs);
  MainDialog& dlg = *server;
  ASSERT_TRUE(dlg.IsRunning());
  int claims = AsNobody([&] {
    for (int i = 0; i < 5; ++i) dlg.Tick();
    int n = 0;
    for (auto& e : fs::directory_iterator(jobs)) n += e.path().extension() == ".$$$";
    return n;
  });
  EXPECT_EQ(claims, 0) << "each tick left a copy of the job";
  EXPECT_EQ(dir.Read("jobs/U0001.PRN"), "root's job");
  // The operator is told once, with the job and the reason.
  EXPECT_EQ(LogLines(dir, "Job U0001.PRN cannot be taken from", "Operation not permitted"), 1)
      << dir.Read("ZXERROR.LOG");
  EXPECT_FALSE(fs::exists(dir.path() + "out/")) << "the job was not printed while it stays";
  dlg.PB4();
  spool::SetOutputFolder("");
}

TEST(JobFolderWithoutPrivileges, AJobItMayNotReadIsToldOnceAndPrintedOnceItMay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to look at the folder as another user";
  testsupport::TempWorkDir dir;
  chmod(dir.path().c_str(), 0777);
  const std::string jobs = dir.path() + "jobs/";
  fs::create_directory(jobs);
  chmod(jobs.c_str(), 0777);
  dir.Write("jobs/U0001.PRN", "nobody's job");
  const std::string job = jobs + "U0001.PRN";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(job.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  chmod(job.c_str(), 0);  // its owner forgot to give the read right
  SetAge(job, 10);
  gui::ScopedScriptedBoxes boxes;
  auto server = RunningServer(dir, jobs);
  MainDialog& dlg = *server;
  ASSERT_TRUE(dlg.IsRunning());
  // 1: the job went while it could not be read; 2: not printed once it could.
  const int result = AsNobody([&] {
    for (int i = 0; i < 5; ++i) dlg.Tick();
    if (!fs::exists(job)) return 1;
    chmod(job.c_str(), 0644);
    for (int i = 0; i < 5 && fs::exists(job); ++i) dlg.Tick();
    return fs::exists(dir.path() + "out/") && !fs::exists(job) ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // Without a word the job would wait for ever: the operator is told once.
  EXPECT_EQ(LogLines(dir, "Job U0001.PRN cannot be read in " + jobs, "Permission denied"), 1)
      << dir.Read("ZXERROR.LOG");
  dlg.PB4();
  spool::SetOutputFolder("");
}
