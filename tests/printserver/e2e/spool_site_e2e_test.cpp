// The program as a site runs it: a central spooler reached over IPP on a TCP
// port, a printer that is paused for a while, and a second copy of the
// program started in the same work folder by mistake.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "spool_fixture.h"
#include "support/commands.h"

namespace {

using e2e::SpoolLoopE2E;

// A TCP port on the loopback interface that nothing listens on now.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return 0;
  }
  close(fd);
  return ntohs(address.sin_port);
}

// The history's lines, split at their tabs.
std::vector<std::vector<std::string>> History(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
    lines.push_back(fields);
  }
  return lines;
}

TEST_F(SpoolLoopE2E, AJobReachesACentralSpoolerOverIppOnATcpPort) {
  if (geteuid() != 0) GTEST_SKIP() << "starts a cupsd of its own";
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  testsupport::PrivateCupsd cupsd(dir.File("cupsd"), "Listen 127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(cupsd.ok());
  StartServer(jobs, "rawcap", "2", "127.0.0.1:" + std::to_string(port));
  const std::string bytes = e2e::UniqueRawBytes(5000);
  e2e::WriteJob(Job("U0001.PRN"), bytes);
  ASSERT_TRUE(e2e::WaitUntil([&] { return !History(dir.File("JOBS.LOG")).empty(); })) << server->Output();
  auto lines = History(dir.File("JOBS.LOG"));
  ASSERT_GE(lines[0].size(), 7u);
  EXPECT_EQ(lines[0][6], "printed") << server->Output();
  EXPECT_EQ(lines[0][4].rfind("rawcap-", 0), 0u);
  std::vector<std::string> out;
  for (const auto& name : e2e::FolderNames(dir.File("cupsd") + "/out/rawcap"))
    out.push_back(e2e::ReadFile(dir.File("cupsd") + "/out/rawcap/" + name));
  EXPECT_EQ(out, std::vector<std::string>{bytes});
}

TEST_F(SpoolLoopE2E, APausedPrinterGetsNoPrintedLineUntilItHasPrinted) {
  ASSERT_TRUE(queue->Pause());
  StartServer();
  const std::string bytes = e2e::UniqueRawBytes(800);
  e2e::WriteJob(Job("U0007.PRN"), bytes);
  // Taken from the folder and waiting at the spooler.
  ASSERT_TRUE(e2e::WaitUntil([&] { return !e2e::Exists(Job("U0007.PRN")); })) << server->Output();
  ASSERT_TRUE(e2e::WaitUntil([&] { return !e2e::Run("lpstat -o " + queue->name() + " | grep -q ."); }));
  e2e::WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(History(dir.File("JOBS.LOG")).empty()) << "a job waiting at the spooler is not printed yet";
  ASSERT_TRUE(queue->Resume());
  ASSERT_TRUE(queue->WaitFor(bytes));
  ASSERT_TRUE(e2e::WaitUntil([&] { return !History(dir.File("JOBS.LOG")).empty(); })) << server->Output();
  auto lines = History(dir.File("JOBS.LOG"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][1], "U0007.PRN");
  EXPECT_EQ(lines[0][4].rfind(queue->name() + "-", 0), 0u) << lines[0][4];
  EXPECT_EQ(lines[0][6], "printed");
}

TEST_F(SpoolLoopE2E, ASecondServerInTheSameWorkFolderIsRefused) {
  StartServer();
  // The first one is up and polling before the second comes.
  const std::string warmUp = e2e::UniqueRawBytes(100);
  e2e::WriteJob(Job("U0000.PRN"), warmUp);
  ASSERT_TRUE(Printed("U0000.PRN", warmUp));
  e2e::ServerProcess second(dir.path(), e2e::ServerSettings{jobs, queue->name(), "2", ""}, false);
  ASSERT_TRUE(e2e::WaitUntil([&] { return !second.Running(); }, 20000)) << second.Output();
  EXPECT_EQ(second.ExitCode(), 4) << second.Output();
  EXPECT_NE(second.Output().find("már fut egy nyomtatószerver"), std::string::npos) << second.Output();
  EXPECT_NE(e2e::ReadFile(dir.File("ZXERROR.LOG")).find("Another print server already runs in"),
            std::string::npos);
  // The first one goes on printing.
  const std::string bytes = e2e::UniqueRawBytes(300);
  e2e::WriteJob(Job("U0008.PRN"), bytes);
  EXPECT_TRUE(Printed("U0008.PRN", bytes));
}

TEST_F(SpoolLoopE2E, AServerThatCannotLockItsWorkFolderSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start the program as another user";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  chmod(dir.path().c_str(), 0755);  // root's work folder: nobody may not make the lock file
  chmod(jobs.c_str(), 0777);
  server = std::make_unique<e2e::ServerProcess>(
      dir.path(),
      e2e::ServerSettings{jobs, queue->name(), "2", "", 0, int(nobody->pw_uid), int(nobody->pw_gid)});
  // Without its lock a second server in the folder would not be refused:
  // the operator is told.
  EXPECT_TRUE(e2e::WaitUntil(
      [&] {
        return server->Output().find("RIVODIVA.LCK cannot be made (Permission denied)") != std::string::npos;
      },
      10000))
      << server->Output();
}

}  // namespace
