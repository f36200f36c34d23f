// The spool loop end to end when printing cannot work as usual: an empty
// job, no spooler at all. Nothing may be lost: a job is printed or kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "spool_fixture.h"
#include "support/commands.h"

namespace {

using e2e::Joined;
using e2e::SpoolLoopE2E;

class EmptyJobE2E : public SpoolLoopE2E, public ::testing::WithParamInterface<std::string> {};

TEST_P(EmptyJobE2E, AnEmptyJobIsPrintedOrKeptAndTheNextJobPrints) {
  StartServer(jobs, queue->name(), GetParam());
  e2e::WriteJob(Job("U0001.PRN"), "");
  // The empty job is dealt with (printed or kept) before the next one comes.
  ASSERT_TRUE(e2e::WaitUntil([&] { return !e2e::Exists(Job("U0001.PRN")); }))
      << Joined(JobFolder()) << server->Output();
  std::string next = GetParam() == "2" ? e2e::UniqueRawBytes(2000) : "NEXT JOB\r\n";
  e2e::WriteJob(Job("U0002.PRN"), next);
  ASSERT_TRUE(e2e::WaitUntil([&] {
    return JobFolder().empty() || JobFolder() == std::vector<std::string>{"U0001.ERR"};
  })) << Joined(JobFolder())
      << server->Output();
  ASSERT_TRUE(e2e::WaitUntil([&] { return queue->OutputFiles().size() >= 1; })) << server->Output();
  ASSERT_TRUE(QueueIdle());

  bool kept = e2e::Exists(Job("U0001.ERR"));
  size_t printedJobs = queue->OutputFiles().size();
  // Either the spooler got two jobs (the empty one too), or one and the
  // empty job is kept.
  EXPECT_EQ(printedJobs, kept ? 1u : 2u) << "kept: " << kept << ", spooler outputs: " << printedJobs << "\n"
                                         << server->Output();
  if (kept) {
    EXPECT_EQ(e2e::ReadFile(Job("U0001.ERR")), "");
  }
}

// (A raw empty job: empty_raw_job_e2e_test.cpp.)
INSTANTIATE_TEST_SUITE_P(PrinterTypes, EmptyJobE2E, ::testing::Values("1"),
                         [](const auto& info) { return info.param == "2" ? "Raw" : "Pages"; });

class NoSpoolerE2E : public SpoolLoopE2E, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoSpoolerE2E, WithoutAReachableSpoolerJobsWaitInTheFolderAndTheLogSaysSoOnce) {
  // The program's spooler is a socket where no cupsd listens.
  StartServer(jobs, queue->name(), GetParam(), dir.File("no-cupsd.sock"));
  std::string bytes = GetParam() == "2" ? e2e::UniqueRawBytes(4096) : "A TEXT JOB\r\nsecond line\r\n";
  e2e::WriteJob(Job("U0001.PRN"), bytes);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return dir.Read("ZXERROR.LOG").find("The spooler cannot") != std::string::npos;
  })) << server->Output();
  // Several more ticks: the job stays whole under its name, told once.
  ASSERT_TRUE(
      testsupport::WaitUntilSteady([&] { return Joined(JobFolder()) + dir.Read("ZXERROR.LOG"); }, 1500));
  EXPECT_EQ(e2e::ReadFile(Job("U0001.PRN")), bytes) << Joined(JobFolder()) << server->Output();
  EXPECT_EQ(JobFolder(), std::vector<std::string>{"U0001.PRN"});
  const std::string log = dir.Read("ZXERROR.LOG");
  EXPECT_EQ(log.find("The spooler cannot", log.find("Description     :The spooler cannot") + 40),
            std::string::npos)
      << log;
  EXPECT_TRUE(server->Running()) << server->Output();
}

INSTANTIATE_TEST_SUITE_P(PrinterTypes, NoSpoolerE2E, ::testing::Values("2", "1"),
                         [](const auto& info) { return info.param == "2" ? "Raw" : "Pages"; });

TEST_F(SpoolLoopE2E, SigtermWhileAJobIsBeingClaimedAndPrintedEndsAfterTheJobWithNothingLost) {
  StartServer();
  std::string warmUp = e2e::UniqueRawBytes(100);
  e2e::WriteJob(Job("U0000.PRN"), warmUp);
  ASSERT_TRUE(Printed("U0000.PRN", warmUp));

  // Large enough that claiming and spooling take a while.
  std::string bytes = e2e::UniqueRawBytes(40 * 1024 * 1024);
  e2e::WriteJob(Job("U0001.PRN"), bytes);
  auto claimSeen = [&] {
    for (const auto& name : JobFolder())
      if (name.size() > 4 && name.substr(name.size() - 4) == ".$$$") return true;
    return false;
  };
  bool during = e2e::WaitUntil(claimSeen, 20000);
  ASSERT_TRUE(server->Stop(60000)) << "the program did not end on SIGTERM";
  EXPECT_EQ(server->ExitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server->ExitCode(), 0) << server->Output();

  // The job was printed whole, once, or is still there to be printed.
  bool printed = queue->WaitFor(bytes, 20000);
  if (printed) {
    EXPECT_EQ(queue->CopiesOf(bytes), 1);
    // A job that was still at the spooler when the server ended keeps its
    // claim; the next start follows it to its end without sending it again.
    StartServer();
    EXPECT_TRUE(Finished("U0001.PRN")) << server->Output();
    EXPECT_TRUE(e2e::WaitUntil([&] { return JobFolder().empty(); })) << Joined(JobFolder());
    EXPECT_TRUE(QueueIdle());
    EXPECT_EQ(queue->CopiesOf(bytes), 1);
  } else {
    EXPECT_EQ(e2e::ReadFile(Job("U0001.PRN")), bytes) << Joined(JobFolder());
  }
  EXPECT_TRUE(during) << "the claim was not seen; the signal came after the job";
}

// A queue that does not accept jobs for a while: jobs wait and print once
// it accepts them again.
TEST_F(SpoolLoopE2E, JobsForAQueueThatRejectsJobsWaitAndPrintOnceItAcceptsThem) {
  ASSERT_TRUE(queue->Reject());
  StartServer(jobs, queue->name(), "1");
  std::string text = "WAITING TEXT JOB\r\n";
  e2e::WriteJob(Job("U0001.PRN"), text);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return dir.Read("ZXERROR.LOG").find("The spooler cannot take jobs") != std::string::npos;
  })) << server->Output();
  EXPECT_EQ(e2e::ReadFile(Job("U0001.PRN")), text) << Joined(JobFolder());

  ASSERT_TRUE(queue->Accept());
  ASSERT_TRUE(e2e::WaitUntil([&] { return queue->OutputFiles().size() == 1; })) << server->Output();
  EXPECT_NE(e2e::PdfPageText(queue->OutputFiles()[0], 1).find("WAITING TEXT JOB"), std::string::npos);
  EXPECT_TRUE(e2e::WaitUntil([&] { return JobFolder().empty(); })) << Joined(JobFolder());
}

// A claim left by a server that was killed between claiming and printing.
TEST_F(SpoolLoopE2E, AClaimLeftByAKilledServerIsPrintedAfterTheRestart) {
  std::string bytes = e2e::UniqueRawBytes(5000);
  e2e::WriteJob(Job("0000002A.$$$"), bytes);
  StartServer();
  ASSERT_TRUE(queue->WaitFor(bytes)) << Joined(JobFolder()) << server->Output();
  EXPECT_TRUE(e2e::WaitUntil([&] { return JobFolder().empty(); })) << Joined(JobFolder());
  EXPECT_NE(dir.Read("ZXERROR.LOG").find("Claim 0000002A.$$$ was left by a server"), std::string::npos);
}

// Settings in a FIFO: the start goes on, and SIGTERM ends the program.
TEST_F(SpoolLoopE2E, AFifoNamedLikeTheSettingsFileNeitherHoldsUpTheStartNorTheEnd) {
  StartServer();
  ASSERT_TRUE(server->Stop());
  std::filesystem::remove(dir.File("KWVAROZE.CFG"));
  ASSERT_EQ(mkfifo(dir.File("KWVAROZE.CFG").c_str(), 0644), 0);
  e2e::ServerProcess again(dir.path(), e2e::ServerSettings{}, /*writeSettings=*/false);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    return dir.Read("e2e-boxes.log").find("Hibás file nyitás") != std::string::npos;
  })) << again.Output();
  EXPECT_TRUE(again.Stop()) << "the program did not end on SIGTERM";
}

}  // namespace
