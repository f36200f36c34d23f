// The spool loop end to end against a spooler that goes away for a while and
// against a writer the server cannot see: nothing is lost, printed twice or
// printed half.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "spool_fixture.h"
#include "support/commands.h"

using namespace std::chrono_literals;

namespace {

using e2e::Joined;
using e2e::SpoolLoopE2E;

// Does the process hold an inotify descriptor (the server's watch of the
// job folder for writers)?
bool HoldsAnInotifyWatch(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(fds, error)) {
    std::error_code readError;
    if (std::filesystem::read_symlink(e.path(), readError).string() == "anon_inode:inotify") return true;
  }
  return false;
}

std::vector<std::string> CaptureOutputs(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& name : e2e::FolderNames(folder))
    if (name.front() != '.') out.push_back(e2e::ReadFile(folder + "/" + name));
  return out;
}

TEST_F(SpoolLoopE2E, TheSpoolerStoppedFor5SecondsWhile40JobsFlowLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "starts a cupsd of its own";
  testsupport::PrivateCupsd cupsd(dir.File("cupsd"), "");
  ASSERT_TRUE(cupsd.ok());
  StartServer(jobs, "rawcap", "2", cupsd.socket());
  std::map<std::string, std::string> sent;
  auto stopped = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "U%04d.PRN", i);
    sent[name] = e2e::UniqueRawBytes(3000 + i);
    e2e::WriteJob(Job(name), sent[name]);
    if (i == 10) {
      ASSERT_TRUE(cupsd.Stop());
      stopped = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(100ms);  // the producer's pace
  }
  // The outage lasts 5 s from job 10 on.
  std::this_thread::sleep_until(stopped + 5s);
  ASSERT_TRUE(cupsd.Start(true));
  const std::string out = dir.File("cupsd/out/rawcap");
  ASSERT_TRUE(
      testsupport::WaitUntil([&] { return CaptureOutputs(out).size() >= 40 && JobFolder().empty(); }, 60000))
      << CaptureOutputs(out).size() << " printed; folder " << Joined(JobFolder()) << server->Output();
  ASSERT_TRUE(testsupport::WaitUntilQueueIdle("rawcap"));
  auto outputs = CaptureOutputs(out);
  for (const auto& [name, bytes] : sent)
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), bytes), 1) << name;
  EXPECT_EQ(outputs.size(), 40u);
  EXPECT_TRUE(JobFolder().empty()) << "kept: " << Joined(JobFolder());
}

// A writer of another user, whose open file the server cannot see, pauses
// half-way: the job is printed only whole.
TEST_F(SpoolLoopE2E, AJobAWriterOfAnotherUserIsStillWritingIsNeverPrintedHalf) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the server as another user";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  chmod(dir.path().c_str(), 0777);
  chmod(jobs.c_str(), 0777);
  chmod(dir.File("out").c_str(), 0777);
  server = std::make_unique<e2e::ServerProcess>(
      dir.path(),
      e2e::ServerSettings{jobs, queue->name(), "2", "", 0, int(nobody->pw_uid), int(nobody->pw_gid)});
  ASSERT_TRUE(server->Running()) << server->Output();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return e2e::Exists(dir.File("KWVAROZE.CFG")); }));
  // The server has started and watches the folder for writers.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return HoldsAnInotifyWatch(server->Pid()); })) << server->Output();

  const std::string first = e2e::UniqueRawBytes(3000), second = e2e::UniqueRawBytes(3000);
  {
    std::ofstream writer(Job("U0001.PRN"), std::ios::binary);  // root's writer: invisible to the server
    writer.write(first.data(), std::streamsize(first.size()));
    writer.flush();
    // Longer than the time a file must stay unchanged when its writer
    // cannot be seen otherwise.
    std::this_thread::sleep_for(7s);
    writer.write(second.data(), std::streamsize(second.size()));
  }
  ASSERT_TRUE(queue->WaitFor(first + second)) << Joined(JobFolder()) << server->Output();
  ASSERT_TRUE(QueueIdle());
  EXPECT_EQ(queue->Outputs(), std::vector<std::string>{first + second}) << "printed half";
}

}  // namespace
