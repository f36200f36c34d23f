// The Debian package: built with cpack from this build, installed with
// dpkg -i, the installed program run as the installed unit runs it in a
// fresh work directory against the test's cupsd, one job printed, and the
// package removed again. The whole test holds a lock of the machine (dpkg
// and /usr/bin are shared by every build folder on it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../printserver/e2e/server_process.h"
#include "../printserver/e2e/test_queue.h"
#include "raw_settings.h"
#include "support/work_dir.h"
#include "unit_service.h"

namespace {

namespace fs = std::filesystem;

// The command's standard output (and error), and its exit status.
std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool Installed() {
  int status = 0;
  std::string s = Capture("dpkg-query -W -f='${Status}' rivodiva", &status);
  return status == 0 && s.find("install ok installed") != std::string::npos;
}

class MachineLock {
 public:
  MachineLock() : fd_(::open("/tmp/rivodiva-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

TEST(DebianPackage, BuildsInstallsPrintsAJobAndRemovesCleanly) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  MachineLock lock;
  if (Installed()) GTEST_SKIP() << "rivodiva is installed on this machine; the test would replace it";
  testsupport::TempWorkDir dir{false};
  const std::string binary = std::getenv("RV_BINARY_DIR");

  // Build.
  int status = -1;
  std::string cpack = Capture("cd '" + dir.path() + "' && cpack -G DEB --config '" + binary +
                                  "/CPackConfig.cmake' -B '" + dir.File("pkg") + "'",
                              &status);
  ASSERT_EQ(status, 0) << cpack;
  std::string deb;
  for (const auto& f : fs::directory_iterator(dir.File("pkg")))
    if (f.path().extension() == ".deb") deb = f.path().string();
  ASSERT_FALSE(deb.empty()) << cpack;

  std::string info = Capture("dpkg-deb -f '" + deb + "' Package Depends");
  EXPECT_NE(info.find("Package: rivodiva"), std::string::npos) << info;
  for (const char* dependency : {"libqt6widgets6", "libcups2", "libc6", "libcap2-bin"})
    EXPECT_NE(info.find(dependency), std::string::npos) << dependency << " missing from " << info;
  std::string contents = Capture("dpkg-deb -c '" + deb + "'");
  for (const char* file : {"./usr/bin/rivodiva", "./usr/bin/rivodiva-toolkit", "./usr/share/applications/rivodiva.desktop",
                           "./usr/share/icons/hicolor/32x32/apps/rivodiva.png", "./usr/lib/systemd/system/rivodiva@.service"})
    EXPECT_NE(contents.find(std::string(file) + "\n"), std::string::npos) << file << " missing from\n" << contents;

  // Install.
  std::string install = Capture("dpkg -i '" + deb + "'", &status);
  ASSERT_EQ(status, 0) << install;
  struct Removal {
    ~Removal() { std::system("dpkg --purge rivodiva >/dev/null 2>&1"); }
  } removeEvenOnFailure;
  EXPECT_NE(Capture("getcap /usr/bin/rivodiva").find("cap_lease=ep"), std::string::npos);
  EXPECT_EQ(std::system("/usr/bin/rivodiva-toolkit --help >/dev/null"), 0);
  std::string desktop = Capture("desktop-file-validate /usr/share/applications/rivodiva.desktop", &status);
  if (status != 127) {   // 127: the validator is not installed
    EXPECT_EQ(status, 0) << desktop;
  }

  // Run the installed program as the installed unit does, in a fresh work
  // directory, and print one job.
  {
    std::string work = dir.File("srv/");
    std::string jobs = work + "jobs/";
    fs::create_directories(jobs);
    e2e::TestQueue queue(dir.File("out"));
    ASSERT_TRUE(queue.ok());
    std::ofstream(work + "KWVAROZE.CFG", std::ios::binary) << e2e::SettingsRecord(RawSettings(jobs, queue.name()));
    std::string instance = unittest::EscapePathInstance(work);
    auto unit = unittest::ReadServiceUnit("/usr/lib/systemd/system/rivodiva@.service", instance, dir.File("run"));
    ASSERT_EQ(unit.execStart.at(0), "/usr/bin/rivodiva");
    unittest::RunningService service(unit, {{"CUPS_SERVER", std::getenv("CUPS_SERVER")}}, dir.File("output.txt"));
    std::string bytes = e2e::UniqueRawBytes(4096);
    e2e::WriteJob(jobs + "U0001.PRN", bytes);
    EXPECT_TRUE(queue.WaitFor(bytes)) << dir.Read("output.txt");
    EXPECT_TRUE(e2e::WaitUntil([&] { return !e2e::Exists(jobs + "U0001.PRN"); }, 5000));
    EXPECT_GE(service.Stop(), 0);
    EXPECT_TRUE(WIFEXITED(service.exitStatus()) && WEXITSTATUS(service.exitStatus()) == 0) << dir.Read("output.txt");
  }

  // Remove, and purge: dpkg keeps no trace of it.
  std::string remove = Capture("dpkg -r rivodiva", &status);
  EXPECT_EQ(status, 0) << remove;
  EXPECT_FALSE(Installed());
  std::string purge = Capture("dpkg --purge rivodiva", &status);
  EXPECT_EQ(status, 0) << purge;
  Capture("dpkg-query -W rivodiva", &status);
  EXPECT_NE(status, 0) << "dpkg still lists the package";
  for (const char* file : {"/usr/bin/rivodiva", "/usr/bin/rivodiva-toolkit", "/usr/share/applications/rivodiva.desktop",
                           "/usr/lib/systemd/system/rivodiva@.service"})
    EXPECT_FALSE(fs::exists(file)) << file << " left behind";
}

}  // namespace
