// The Debian packages: both built with cpack from this build, checked with
// lintian (no errors, no warnings) and the unit's sandbox rated by
// systemd-analyze; then, as root, installed with dpkg, the installed server
// run as the installed unit runs it against the test's cupsd, one job
// printed, and both packages removed and purged without a trace. The whole
// test holds a lock of the machine (dpkg and /usr/bin are shared by every
// build folder on it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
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
  // Runs the command through the shell with standard error merged into the output, and reads
  // everything in 4096-byte chunks. The status is the exit code only when the process ended
  // normally; a command killed by a signal gives -1. If popen fails, the output is empty and
  // *status is left untouched.
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // pclose returns the wait status, which the macros below decode.
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// dpkg-query fails for an unknown package. A package that was removed but not purged is listed
// with a different status, so only the full "install ok installed" counts as installed.
bool Installed(const std::string& package) {
  int status = 0;
  std::string s = Capture("dpkg-query -W -f='${Status}' " + package, &status);
  return status == 0 && s.find("install ok installed") != std::string::npos;
}

// Serializes the package tests across every build folder on the machine with an exclusive flock on
// a fixed file in /tmp. The lock holds while the descriptor is open and is released when the
// destructor closes it. If the file cannot be opened, the tests run without the lock.
class MachineLock {
 public:
  MachineLock() : fd_(::open("/tmp/rivodiva-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    // flock waits here until any other holder lets go.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

struct Packages {
  std::string server, toolkit;  // paths of the two .deb files
  std::string log;              // what cpack said
};

// Runs cpack in the test's directory with this build's CPack configuration and writes the packages
// into pkg. On a non-zero exit both paths stay empty, and callers check for that. Each .deb is
// picked by its file-name prefix, and the underscore in the server's prefix keeps it from matching
// the toolkit's file.
Packages Build(const testsupport::TempWorkDir& dir) {
  Packages p;
  int status = -1;
  const std::string binary = std::getenv("RV_BINARY_DIR");
  p.log = Capture("cd '" + dir.path() + "' && cpack -G DEB --config '" + binary + "/CPackConfig.cmake' -B '" +
                      dir.File("pkg") + "'",
                  &status);
  if (status != 0) return p;
  for (const auto& f : fs::directory_iterator(dir.File("pkg"))) {
    const std::string name = f.path().filename().string();
    if (f.path().extension() != ".deb") continue;
    if (name.rfind("rivodiva_", 0) == 0) p.server = f.path().string();
    if (name.rfind("rivodiva-toolkit_", 0) == 0) p.toolkit = f.path().string();
  }
  return p;
}

// Counts non-overlapping occurrences, because the search resumes after each match: "aa" in "aaaa"
// counts 2.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

TEST(DebianPackages, TwoLintianCleanPackagesAndAHardenedUnit) {
  // The lock is taken before the build and held for the whole test.
  MachineLock lock;
  testsupport::TempWorkDir dir{false};
  Packages pkg = Build(dir);
  ASSERT_FALSE(pkg.server.empty()) << pkg.log;
  ASSERT_FALSE(pkg.toolkit.empty()) << pkg.log;

  // The server without the web engine; the toolkit with it, named once.
  const std::string server = Capture("dpkg-deb -f '" + pkg.server + "'");
  const std::string toolkit = Capture("dpkg-deb -f '" + pkg.toolkit + "'");
  // Both control files need the maintainer, this build's version and an extended description. The
  // " ." check looks for the lone-dot continuation line that separates paragraphs of an extended
  // description.
  for (const std::string* control : {&server, &toolkit}) {
    EXPECT_NE(control->find("\nMaintainer: Rivodiva developers <dev@rivodiva.hu>\n"), std::string::npos)
        << *control;
    EXPECT_NE(control->find("\nVersion: " RV_VERSION "\n"), std::string::npos) << *control;
    EXPECT_NE(control->find("\n ."), std::string::npos) << "no extended description:\n" << *control;
  }
  for (const char* dependency : {"libqt6widgets6", "libcups2", "libc6", "libcap2-bin", "adduser"})
    EXPECT_NE(server.find(dependency), std::string::npos) << dependency << " missing from " << server;
  EXPECT_EQ(server.find("webengine"), std::string::npos) << server;
  // The dependency must be named exactly once, so it is counted rather than just found.
  EXPECT_EQ(Count(toolkit, "libqt6webenginecore6-bin"), 1) << toolkit;
  EXPECT_NE(toolkit.find("libqt6webenginewidgets6"), std::string::npos) << toolkit;

  // dpkg-deb -c ends each line with the entry's path, so matching with the trailing newline
  // requires the whole path and not a prefix of a longer one.
  const std::string serverFiles = Capture("dpkg-deb -c '" + pkg.server + "'");
  for (const char* file : {"./usr/bin/rivodiva", "./usr/share/applications/rivodiva.desktop",
                           "./usr/share/icons/hicolor/32x32/apps/rivodiva.png",
                           "./lib/systemd/system/rivodiva@.service", "./usr/share/man/man1/rivodiva.1.gz",
                           "./usr/share/doc/rivodiva/copyright", "./usr/share/doc/rivodiva/changelog.gz"})
    EXPECT_NE(serverFiles.find(std::string(file) + "\n"), std::string::npos) << file << " missing from\n"
                                                                             << serverFiles;
  // No file of the toolkit may be in the server package.
  EXPECT_EQ(serverFiles.find("rivodiva-toolkit"), std::string::npos) << serverFiles;
  const std::string toolkitFiles = Capture("dpkg-deb -c '" + pkg.toolkit + "'");
  for (const char* file :
       {"./usr/bin/rivodiva-toolkit", "./usr/lib/rivodiva-toolkit/rivodiva-toolkit-web",
        "./usr/share/man/man1/rivodiva-toolkit.1.gz", "./usr/share/doc/rivodiva-toolkit/copyright",
        "./usr/share/doc/rivodiva-toolkit/changelog.gz"})
    EXPECT_NE(toolkitFiles.find(std::string(file) + "\n"), std::string::npos) << file << " missing from\n"
                                                                              << toolkitFiles;

  // lintian: nothing at the levels error and warning.
  int status = -1;
  // --fail-on turns lintian's exit status into a failure on errors or warnings, and the E: and W:
  // checks also catch any such tag in the output. The output is printed in every case so that the
  // test log keeps it.
  const std::string lint =
      Capture("lintian --fail-on error,warning --display-level '>=warning' --tag-display-limit 0 '" +
                  pkg.server + "' '" + pkg.toolkit + "'",
              &status);
  std::printf("lintian:\n%s(exit %d)\n", lint.c_str(), status);
  EXPECT_EQ(status, 0) << lint;
  EXPECT_EQ(lint.find("E: "), std::string::npos) << lint;
  EXPECT_EQ(lint.find("W: "), std::string::npos) << lint;

  // The unit's sandbox as systemd rates it, for one instance.
  const std::string units = dir.File("units/");
  // systemd-analyze needs an instance name, so the template is copied under an instance file name
  // into a folder of its own and rated offline from there.
  fs::create_directories(units);
  fs::copy_file(std::string(std::getenv("RV_SOURCE_DIR")) + "/packaging/rivodiva@.service",
                units + "rivodiva@srv-print.service");
  const std::string rating = Capture(
      "cd '" + units + "' && systemd-analyze security --offline=true --no-pager ./rivodiva@srv-print.service",
      &status);
  std::smatch m;
  // The pattern captures the one-decimal overall exposure score, and 4.0 or lower passes.
  const std::regex overall("Overall exposure level for rivodiva@srv-print.service: ([0-9]+\\.[0-9])");
  ASSERT_TRUE(std::regex_search(rating, m, overall)) << rating;
  std::printf("systemd-analyze security: exposure %s\n", m[1].str().c_str());
  EXPECT_LE(std::stod(m[1].str()), 4.0) << rating;
}

TEST(DebianPackages, InstallRunAsTheUnitRemoveAndPurgeLeaveNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  MachineLock lock;
  if (Installed("rivodiva") || Installed("rivodiva-toolkit"))
    GTEST_SKIP() << "rivodiva is installed on this machine; the test would replace it";
  // The check that purge left no service user is made only when no such user existed before the
  // test.
  const bool userBefore = Capture("getent passwd rivodiva") != "";
  testsupport::TempWorkDir dir{false};
  Packages pkg = Build(dir);
  ASSERT_FALSE(pkg.server.empty() || pkg.toolkit.empty()) << pkg.log;

  int status = -1;
  std::string install = Capture("dpkg -i '" + pkg.server + "' '" + pkg.toolkit + "'", &status);
  ASSERT_EQ(status, 0) << install;
  // The destructor purges both packages whenever this scope is left, including through a failed
  // ASSERT, so a failing test does not leave them installed.
  struct Removal {
    ~Removal() { std::system("dpkg --purge rivodiva rivodiva-toolkit >/dev/null 2>&1"); }
  } removeEvenOnFailure;
  EXPECT_NE(Capture("getent passwd rivodiva").find("rivodiva:x:"), std::string::npos);
  // The installed binary must carry cap_lease in its effective and permitted sets.
  EXPECT_NE(Capture("getcap /usr/bin/rivodiva").find("cap_lease=ep"), std::string::npos);
  EXPECT_EQ(Capture("/usr/bin/rivodiva --version"), "rivodiva " RV_VERSION "\n");
  EXPECT_EQ(Capture("/usr/bin/rivodiva-toolkit --version"), "rivodiva-toolkit " RV_VERSION "\n");
  // The HTML commands reach their own program from the installed toolkit.
  EXPECT_EQ(Capture("/usr/bin/rivodiva-toolkit html-print /nonexistent.html", &status),
            "rivodiva-toolkit: no such file: /nonexistent.html\nUsage: rivodiva-toolkit html-print FILE\n"
            "prints an HTML file on the default printer\n");
  // The toolkit exits with 2 for a file that does not exist, alongside the usage text checked
  // above.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(Capture("man -w rivodiva rivodiva-toolkit"),
            "/usr/share/man/man1/rivodiva.1.gz\n/usr/share/man/man1/rivodiva-toolkit.1.gz\n");
  std::string desktop = Capture("desktop-file-validate /usr/share/applications/rivodiva.desktop", &status);
  if (status != 127) {  // 127: the validator is not installed
    EXPECT_EQ(status, 0) << desktop;
  }

  // The installed server run as the installed unit runs it, in a fresh work
  // directory whose settings the installed toolkit wrote; one job printed.
  {
    std::string work = dir.File("srv/");
    std::string jobs = work + "jobs/";
    fs::create_directories(jobs);
    e2e::TestQueue queue(dir.File("out"));
    ASSERT_TRUE(queue.ok());
    // The installed toolkit writes the settings into the work directory: the job folder, the test
    // queue's name and type 2.
    std::string settings = Capture("cd '" + work + "' && /usr/bin/rivodiva-toolkit settings --folder '" +
                                       jobs + "' --printer '" + queue.name() + "' --type 2",
                                   &status);
    ASSERT_EQ(status, 0) << settings;
    // The instance name is the work path escaped for systemd, and the template unit is read with
    // that instance filled in.
    std::string instance = unittest::EscapePathInstance(work);
    auto unit = unittest::ReadServiceUnit("/lib/systemd/system/rivodiva@.service", instance, dir.File("run"));
    ASSERT_EQ(unit.execStart.at(0), "/usr/bin/rivodiva");
    // The service gets CUPS_SERVER from the test's environment, so it prints to the test's cupsd.
    unittest::RunningService service(unit, {{"CUPS_SERVER", std::getenv("CUPS_SERVER")}},
                                     dir.File("output.txt"));
    // The job's bytes are unique, so the queue recognizes this job. The job file disappearing
    // afterwards shows that the server took it.
    std::string bytes = e2e::UniqueRawBytes(4096);
    e2e::WriteJob(jobs + "U0001.PRN", bytes);
    EXPECT_TRUE(queue.WaitFor(bytes)) << dir.Read("output.txt");
    EXPECT_TRUE(e2e::WaitUntil([&] { return !e2e::Exists(jobs + "U0001.PRN"); }, 5000));
    EXPECT_GE(service.Stop(), 0);
    EXPECT_TRUE(WIFEXITED(service.exitStatus()) && WEXITSTATUS(service.exitStatus()) == 0)
        << dir.Read("output.txt");
  }

  // An instance enabled as "systemctl enable" enables it (a link in the
  // target's wants folder), then remove and purge: nothing is left.
  const std::string wants = "/etc/systemd/system/multi-user.target.wants/";
  // Whether the wants folder existed is recorded, so that the end of the test removes only a
  // folder it made itself.
  const bool wantsExisted = fs::exists(wants);
  fs::create_directories(wants);
  // The link stands for an enabled instance, and the checks below require that removing the
  // packages deletes it too.
  fs::create_symlink("/lib/systemd/system/rivodiva@.service", wants + "rivodiva@srv-print.service");
  // Remove and purge run as separate steps, and each must succeed.
  std::string remove = Capture("dpkg -r rivodiva rivodiva-toolkit", &status);
  EXPECT_EQ(status, 0) << remove;
  EXPECT_FALSE(Installed("rivodiva") || Installed("rivodiva-toolkit"));
  std::string purge = Capture("dpkg --purge rivodiva rivodiva-toolkit", &status);
  EXPECT_EQ(status, 0) << purge;
  Capture("dpkg-query -W rivodiva rivodiva-toolkit", &status);
  EXPECT_NE(status, 0) << "dpkg still lists the packages";
  // symlink_status is used so that a link left dangling after its unit file is gone still counts
  // as left behind.
  for (const char* file :
       {"/usr/bin/rivodiva", "/usr/bin/rivodiva-toolkit", "/usr/lib/rivodiva-toolkit",
        "/usr/share/applications/rivodiva.desktop", "/lib/systemd/system/rivodiva@.service",
        "/usr/share/man/man1/rivodiva.1.gz", "/usr/share/doc/rivodiva", "/usr/share/doc/rivodiva-toolkit",
        "/etc/systemd/system/multi-user.target.wants/rivodiva@srv-print.service"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file << " left behind";
  if (!userBefore) {
    EXPECT_EQ(Capture("getent passwd rivodiva"), "") << "the service user was left behind";
  }
  if (!wantsExisted) fs::remove(wants);
}

}  // namespace
