// The systemd unit: the program started as the unit says (no display, in the
// work directory that the instance names) prints a job, writes what the
// window shows to its standard output (the journal under systemd) and stops
// cleanly on the unit's kill signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "../printserver/e2e/server_process.h"
#include "../printserver/e2e/test_queue.h"
#include "raw_settings.h"
#include "support/work_dir.h"
#include "unit_service.h"

namespace {

namespace fs = std::filesystem;

std::string UnitFile() { return std::string(std::getenv("RV_SOURCE_DIR")) + "/packaging/rivodiva@.service"; }

class ServiceUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(jobs);
    queue = std::make_unique<e2e::TestQueue>(dir.File("out"));
    ASSERT_TRUE(queue->ok());
    // The work directory: a settings file that names the job folder and
    // the printer, so the program starts serving by itself.
    std::ofstream(work + "KWVAROZE.CFG", std::ios::binary)
        << e2e::SettingsRecord(RawSettings(jobs, queue->name()));
    unit = unittest::ReadServiceUnit(UnitFile(), unittest::EscapePathInstance(work), dir.File("run"));
    // The program of this build instead of the installed one.
    unit.execStart[0] = e2e::ProgramPath();
  }
  std::string Output() const { return dir.Read("service-output.txt"); }

  testsupport::TempWorkDir dir{false};
  std::string work = dir.File("srv/print-room/");
  std::string jobs = work + "jobs/";
  std::unique_ptr<e2e::TestQueue> queue;
  unittest::ServiceUnit unit;
  std::map<std::string, std::string> dropIn = {{"CUPS_SERVER", std::getenv("CUPS_SERVER")}};
};

TEST_F(ServiceUnitTest, TheUnitRunsTheServerHeadlessInTheInstancesFolderRestartsAndStopsIt) {
  EXPECT_EQ(unit.workingDirectory, work.substr(0, work.size() - 1));
  EXPECT_EQ(unit.environment["QT_QPA_PLATFORM"], "offscreen");
  EXPECT_EQ(unit.killSignal, "SIGTERM");
  EXPECT_EQ(unit.restart, "on-failure");
  EXPECT_EQ(unit.ambientCapabilities, "CAP_LEASE");

  // systemd's own reading of the unit finds nothing to complain about (with
  // the build's program in place of the installed one).
  if (std::system("command -v systemd-analyze >/dev/null") != 0) return;
  std::ifstream in(UnitFile());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  text.replace(text.find("/usr/bin/rivodiva"), 17, e2e::ProgramPath());
  std::string copy = dir.File("rivodiva@" + unittest::EscapePathInstance(work) + ".service");
  std::ofstream(copy) << text;
  std::string command =
      "systemd-analyze verify --man=no '" + copy + "' > '" + dir.File("verify.txt") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.Read("verify.txt"), "");
}

TEST_F(ServiceUnitTest, PrintsAJobWritesStatusStatisticsAndHistoryToTheJournalAndStopsOnSigterm) {
  unittest::RunningService service(unit, dropIn, dir.File("service-output.txt"));
  ASSERT_TRUE(e2e::WaitUntil([&] { return Output().find("Elindítva") != std::string::npos; }, 20000))
      << Output();

  // Two pages (one form feed), 4096 bytes.
  std::string bytes = "invoice 4711 for " + queue->name() + "\r\n\f";
  bytes.resize(4096, 'x');
  e2e::WriteJob(jobs + "U4711.PRN", bytes);
  ASSERT_TRUE(queue->WaitFor(bytes)) << Output();
  ASSERT_TRUE(e2e::WaitUntil([&] { return Output().find("Nyomtatva: 1/1") != std::string::npos; }, 5000))
      << Output();
  ASSERT_TRUE(e2e::WaitUntil([&] { return Output().find("U4711.PRN") != std::string::npos; }, 5000))
      << Output();

  long stopMs = service.Stop();
  ASSERT_GE(stopMs, 0) << "not ended within the unit's stop time-out";
  std::printf("stopped %ld ms after SIGTERM\n", stopMs);
  EXPECT_TRUE(WIFEXITED(service.exitStatus()) && WEXITSTATUS(service.exitStatus()) == 0) << Output();

  std::string out = Output();
  EXPECT_NE(out.find("Rivodiva rududor started in " + work), std::string::npos) << out;
  EXPECT_NE(out.find("Nyomtató: " + queue->name() + "  |  Font:  |  Mappa: " + jobs +
                     "  |  Nyomtatva: 1/1  |  Idő: "),
            std::string::npos)
      << out;
  // The job history's line, in the work directory and on the journal.
  std::string history = dir.Read("srv/print-room/JOBS.LOG");
  const std::string q = queue->name();
  const size_t line = history.find("\tU4711.PRN\t4096\t" + q + "\t" + q + "-");
  ASSERT_NE(line, std::string::npos) << history;
  EXPECT_TRUE(history.substr(line, history.find('\n', line) - line).ends_with("\t2\tprinted\t")) << history;
  EXPECT_NE(out.find(" U4711.PRN 4096 " + q + " " + q + "-"), std::string::npos) << out;
  EXPECT_NE(out.find("Rivodiva rududor ended"), std::string::npos) << out;
  // Nothing waited for a display.
  EXPECT_EQ(out.find("could not connect to display"), std::string::npos) << out;
}

// Under the service manager, settings that cannot serve end the service at
// once: one journal line that says what, where and how to fix it, and the
// exit code that the unit does not restart on.
TEST_F(ServiceUnitTest, SettingsThatCannotServeEndTheServiceWithOneJournalLine) {
  const std::string settings = work + "KWVAROZE.CFG";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string says;
  };
  const Case cases[] = {
      {"no settings file", [&] { fs::remove(settings); },
       "Configuration error: no settings file " + settings},
      {"a damaged file",
       [&] { std::ofstream(settings, std::ios::binary | std::ios::trunc) << std::string(1050, 'x'); },
       "Configuration error: " + settings + " is not a settings file (wrong magic number)"},
      {"an unknown printer",
       [&] {
         std::ofstream(settings, std::ios::binary)
             << e2e::SettingsRecord(RawSettings(jobs, "NO-SUCH-PRINTER"));
       },
       "Configuration error in " + settings + ": the spooler knows no printer named 'NO-SUCH-PRINTER'"},
      {"a missing job folder",
       [&] {
         std::ofstream(settings, std::ios::binary)
             << e2e::SettingsRecord(RawSettings(work + "gone/", queue->name()));
       },
       "Configuration error in " + settings + ": the job folder " + work +
           "gone/ cannot be used: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    fs::remove(dir.File("service-output.txt"));
    unittest::RunningService service(unit, dropIn, dir.File("service-output.txt"));
    ASSERT_TRUE(e2e::WaitUntil([&] { return !service.Running(); }, 20000)) << Output();
    ASSERT_TRUE(WIFEXITED(service.exitStatus())) << Output();
    EXPECT_EQ(WEXITSTATUS(service.exitStatus()), 78) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find(c.says + "; set it up with \"rivodiva-toolkit settings\" in " + work),
              std::string::npos)
        << out;
    // One line, and no box waited for an answer.
    size_t lines = 0;
    for (size_t p = 0; (p = out.find("Configuration error", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_EQ(out.find("Box \""), std::string::npos) << out;
  }
  // The unit does not restart on that exit code.
  std::ifstream in(UnitFile());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\nRestartPreventExitStatus=78 4\n"), std::string::npos);
}

// Without the service manager the program keeps the window's behaviour: a
// damaged settings file is a box (answered by itself without a display), and
// the program runs on.
TEST_F(ServiceUnitTest, WithoutTheServiceManagerADamagedFileIsABoxAndTheServerRunsOn) {
  std::ofstream(work + "KWVAROZE.CFG", std::ios::binary | std::ios::trunc) << std::string(1050, 'x');
  e2e::ServerProcess server(work, {}, false);
  ASSERT_TRUE(e2e::WaitUntil(
      [&] { return server.Output().find("Box \"Hiba\" without a display") != std::string::npos; }, 20000))
      << server.Output();
  EXPECT_NE(server.Output().find(
                "Box \"Hiba\" without a display: Invalid parameters file  ->  answered \"OK\" (its "
                "default answer)"),
            std::string::npos)
      << server.Output();
  // The answer reaches the error log just after the box is shown.
  std::string log;
  EXPECT_TRUE(e2e::WaitUntil(
      [&] {
        log = dir.Read("srv/print-room/ZXERROR.LOG");
        return log.find("Invalid parameters file  ->  answered \"OK\"") != std::string::npos;
      },
      10000))
      << log;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(server.Running()) << server.Output();
  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(server.ExitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.ExitCode(), 0) << server.Output();
}

}  // namespace
