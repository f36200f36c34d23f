// The spooler's own calls against the test setup's cupsd, each test on a
// capture queue of its own: a job from its hand-over to its end, and what the
// spooler says of a printer that cannot take a job.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "cups/capture.h"
#include "platform/spool/spooler.h"
#include "printserver/e2e/test_queue.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

using spool::JobState;

const std::string kTitle = "Zozadodeded nyomtatás";

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(queue.ok());
    spool::ClearFailure();
  }

  // A document file of the test holding `bytes`; its path.
  std::string Document(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    e2e::WriteJob(dir.File(name), bytes);
    return dir.File(name);
  }
  spool::SpoolerJob Query(int id) const {
    spool::SpoolerJob job;
    EXPECT_TRUE(spool::QueryJob(queue.name(), id, &job));
    return job;
  }
  // The capture queue's file of job `id`: present only once the job printed.
  std::string Printout(int id) const { return out + queue.name() + "-" + std::to_string(id) + ".prn"; }
  // Waits until job `id` printed; its bytes, "" when it did not.
  std::string WaitForPrintout(int id) const {
    testsupport::WaitUntil([&] { return e2e::Exists(Printout(id)); });
    return e2e::ReadFile(Printout(id));
  }
  // The title the spooler shows for job `id`.
  std::string TitleAtSpooler(int id) const {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.name().c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::string title;
    for (int i = 0; i < n; ++i)
      if (jobs[i].id == id) title = jobs[i].title;
    cupsFreeJobs(n, jobs);
    return title;
  }
  // A job as a submitter leaves it that stopped before it let the job go:
  // held, with the document name that carries its mark, and with its
  // document only when `bytes` is given.
  int LeftHeld(const std::string& documentName, const std::optional<std::string>& bytes) const {
    cups_option_t options[] = {
        {const_cast<char*>("job-hold-until"), const_cast<char*>("indefinite")},
        {const_cast<char*>("document-name-supplied"), const_cast<char*>(documentName.c_str())}};
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.name().c_str(), kTitle.c_str(), 2, options);
    if (id <= 0 || !bytes) return id;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.name().c_str(), id, documentName.c_str(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE)
      return 0;
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes->data(), bytes->size());
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.name().c_str()) == IPP_STATUS_OK ? id : 0;
  }

  testsupport::TempWorkDir dir;
  std::string out = dir.path() + "out/";
  e2e::TestQueue queue{out};
};

const spool::SpoolerJob* Find(const std::vector<spool::SpoolerJob>& jobs, int id) {
  for (const auto& job : jobs)
    if (job.id == id) return &job;
  return nullptr;
}

// Jobs handed over while the printer is stopped wait at the spooler under
// their ticket; the one withdrawn never prints, the other prints its bytes.
TEST_F(SpoolerTest, ASubmittedJobWaitsUnderItsTicketAndIsPrintedOrWithdrawn) {
  ASSERT_TRUE(queue.Pause());
  EXPECT_EQ(spool::PrinterAvailability(queue.name()), spool::Availability::Ready)
      << "a stopped printer takes jobs";
  struct Case {
    const char* what;
    bool withdraw;
    JobState end;
    std::string documentName;
    std::string bytes = {};        // what is handed over
    spool::JobRecord record = {};  // what the hand-over tells
  };
  std::vector<Case> cases = {{"printed", false, JobState::Completed, "U0001.PRN [rv:mark-1]"},
                             {"withdrawn", true, JobState::Cancelled, "U0002.PRN [rv:mark-2]"}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.bytes = e2e::UniqueRawBytes(70 * 1024);  // more than one block of the hand-over
    const std::string path = Document(std::string(c.what) + ".prn", c.bytes);
    const spool::JobResult result = spool::SubmitDocument(queue.name(), path, {kTitle, c.documentName});
    ASSERT_TRUE(result.Accepted()) << result.failure.reason;
    c.record = result.record;
    EXPECT_GT(c.record.jobId, 0);
    EXPECT_EQ(c.record.printer, queue.name());
    EXPECT_EQ(c.record.docName, kTitle);
    EXPECT_EQ(c.record.bytes, c.bytes.size());
    EXPECT_EQ(TitleAtSpooler(c.record.jobId), kTitle);
  }
  ASSERT_NE(cases[0].record.jobId, cases[1].record.jobId);

  std::vector<spool::SpoolerJob> listed;
  ASSERT_TRUE(spool::ListJobs(queue.name(), &listed));
  EXPECT_EQ(listed.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const spool::SpoolerJob* found = Find(listed, c.record.jobId);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->documentName, c.documentName) << "the mark finds the job again";
    EXPECT_EQ(found->state, JobState::Pending) << spool::JobStateText(found->state);
    const spool::SpoolerJob queried = Query(c.record.jobId);
    EXPECT_EQ(queried.state, JobState::Pending);
    EXPECT_EQ(queried.documentName, c.documentName);
    EXPECT_FALSE(spool::IsFinal(queried.state));
  }

  ASSERT_TRUE(spool::CancelJob(queue.name(), cases[1].record.jobId));
  EXPECT_EQ(Query(cases[1].record.jobId).state, JobState::Cancelled);
  ASSERT_TRUE(queue.Resume());
  ASSERT_TRUE(testsupport::WaitUntilQueueIdle(queue.name()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const spool::SpoolerJob ended = Query(c.record.jobId);
    EXPECT_EQ(ended.state, c.end) << spool::JobStateText(ended.state);
    EXPECT_TRUE(spool::IsFinal(ended.state));
    EXPECT_FALSE(spool::ReleaseJob(queue.name(), c.record.jobId)) << "an ended job is not let go again";
    EXPECT_FALSE(spool::CancelJob(queue.name(), c.record.jobId)) << "an ended job is not withdrawn again";
    if (c.withdraw) {
      EXPECT_FALSE(e2e::Exists(Printout(c.record.jobId)));
    } else {
      EXPECT_EQ(WaitForPrintout(c.record.jobId), c.bytes);
    }
  }
  EXPECT_EQ(queue.Outputs(), std::vector<std::string>{cases[0].bytes});
}

// A held job is found by its mark; let go it prints, withdrawn it never does,
// and one whose document never arrived is told apart.
TEST_F(SpoolerTest, AHeldJobIsLetGoOrWithdrawn) {
  struct Case {
    const char* what;
    bool withDocument;
    bool release;
    JobState held, end;
  };
  for (const Case& c : {Case{"complete, let go", true, true, JobState::Held, JobState::Completed},
                        Case{"complete, withdrawn", true, false, JobState::Held, JobState::Cancelled},
                        Case{"without its document, withdrawn", false, false, JobState::HeldIncomplete,
                             JobState::Cancelled}}) {
    SCOPED_TRACE(c.what);
    const std::string mark = std::string("U0003.PRN [rv:") + c.what + "]";
    const std::string bytes = e2e::UniqueRawBytes(900);
    const int id = LeftHeld(mark, c.withDocument ? std::optional(bytes) : std::nullopt);
    ASSERT_GT(id, 0) << cupsLastErrorString();

    std::vector<spool::SpoolerJob> listed;
    ASSERT_TRUE(spool::ListJobs(queue.name(), &listed));
    const spool::SpoolerJob* found = Find(listed, id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->documentName, mark);
    EXPECT_EQ(found->state, c.held) << spool::JobStateText(found->state);
    const spool::SpoolerJob queried = Query(id);
    EXPECT_EQ(queried.state, c.held);
    EXPECT_NE(queried.reasons.find("job-hold-until"), std::string::npos) << queried.reasons;

    ASSERT_TRUE(c.release ? spool::ReleaseJob(queue.name(), id) : spool::CancelJob(queue.name(), id));
    ASSERT_TRUE(testsupport::WaitUntilQueueIdle(queue.name()));
    EXPECT_EQ(Query(id).state, c.end) << spool::JobStateText(Query(id).state);
    if (c.release) {
      EXPECT_EQ(WaitForPrintout(id), bytes);
    } else {
      EXPECT_FALSE(e2e::Exists(Printout(id)));
    }
  }
  EXPECT_EQ(queue.OutputFiles().size(), 1u);
  EXPECT_EQ(Query(987654).state, JobState::Unknown) << "a job the spooler never had";
}

// A printer that is not there, a queue that takes no jobs and a spooler that
// does not answer: each is told for what it is, and no job is made.
TEST_F(SpoolerTest, APrinterThatCannotTakeAJobIsToldForWhatItIs) {
  enum class Setting { Nothing, QueueRejects, NoSpooler, StalledSpooler };
  struct Case {
    const char* what;
    Setting setting;
    std::string printer;
    spool::Availability availability;
    spool::Failure::Kind kind;
    std::string reason;  // words the reason holds
  };
  const std::string path = Document("job.prn", "data\f");
  for (const Case& c : {
           Case{"no such printer", Setting::Nothing, "nincs-ilyen", spool::Availability::UnknownPrinter,
                spool::Failure::Refused, "no printer named 'nincs-ilyen'"},
           Case{"queue not taking jobs", Setting::QueueRejects, queue.name(),
                spool::Availability::NotAccepting, spool::Failure::Unavailable, "not accepting jobs"},
           Case{"spooler not answering", Setting::NoSpooler, queue.name(), spool::Availability::SpoolerDown,
                spool::Failure::Unavailable, "the spooler does not answer"},
           Case{"spooler stalled", Setting::StalledSpooler, queue.name(), spool::Availability::SpoolerDown,
                spool::Failure::Unavailable, "the spooler does not answer"},
       }) {
    SCOPED_TRACE(c.what);
    if (c.setting == Setting::QueueRejects) {
      ASSERT_TRUE(queue.Reject());
    }
    std::optional<testcups::NoSpooler> noSpooler;
    if (c.setting == Setting::NoSpooler) noSpooler.emplace();
    // A stalled spooler costs each request its wait for an answer, and no
    // more: both calls below come back.
    std::optional<testcups::StalledSpooler> stalled;
    if (c.setting == Setting::StalledSpooler) {
      stalled.emplace(dir.File("stalled.sock"));
      ASSERT_TRUE(stalled->ok());
    }
    EXPECT_EQ(spool::PrinterAvailability(c.printer), c.availability);
    spool::ClearFailure();
    const spool::JobResult result =
        spool::SubmitDocument(c.printer, path, {kTitle, "U0004.PRN [rv:refused]"});
    EXPECT_FALSE(result.Accepted());
    EXPECT_EQ(result.record.jobId, 0);
    EXPECT_EQ(result.failure.kind, c.kind) << result.failure.reason;
    EXPECT_NE(result.failure.reason.find(c.reason), std::string::npos) << result.failure.reason;
    EXPECT_EQ(spool::LastFailure().kind, c.kind);
    EXPECT_EQ(spool::LastFailure().reason, result.failure.reason);
    noSpooler.reset();
    stalled.reset();
    ASSERT_TRUE(queue.Accept());
  }
  std::vector<spool::SpoolerJob> listed;
  ASSERT_TRUE(spool::ListJobs(queue.name(), &listed));
  EXPECT_TRUE(listed.empty()) << "no job was made, held or otherwise";
}

}  // namespace
