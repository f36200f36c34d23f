// The built-in file spooler: documents kept as numbered files in its output
// folder, names reserved once only, and nothing half-written left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/spool/spooler.h"
#include "printserver/e2e/test_queue.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

class BuiltInPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { spool::SetOutputFolder(folder); }
  void TearDown() override { spool::SetOutputFolder(""); }

  std::string Document(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    e2e::WriteJob(dir.File(name), bytes);
    return dir.File(name);
  }
  static std::string JobFile(int number, const std::string& extension) {
    char name[64];
    std::snprintf(name, sizeof name, "job-%08d.%s", number, extension.c_str());
    return name;
  }

  testsupport::TempWorkDir dir;
  std::string folder = dir.path() + "not/yet/out/";  // made by the first job
};

struct DocumentCase {
  const char* document;   // the file handed over, in the test's folder
  const char* extension;  // the kept file's
};

TEST_F(BuiltInPrinterTest, KeepsEachDocumentWholeUnderTheNextNumber) {
  std::set<std::string> expected;
  int number = 0;
  for (const DocumentCase& c : {DocumentCase{"report.pdf", "pdf"}, DocumentCase{"U0001.PRN", "PRN"},
                                DocumentCase{"noextension", "prn"}}) {
    SCOPED_TRACE(c.document);
    const std::string bytes = e2e::UniqueRawBytes(5000);
    const spool::JobResult result = spool::SubmitDocument("kwprint-file", Document(c.document, bytes),
                                                          {"Zozadodeded nyomtatás", "U0001.PRN"});
    ASSERT_TRUE(result.Accepted()) << result.failure.reason;
    ++number;
    EXPECT_EQ(result.record.jobId, number);
    EXPECT_EQ(result.record.printer, spool::kBuiltInPrinter);
    EXPECT_EQ(result.record.bytes, bytes.size());
    EXPECT_EQ(result.record.outputFile, folder + JobFile(number, c.extension));
    EXPECT_EQ(e2e::ReadFile(result.record.outputFile), bytes);
    expected.insert(JobFile(number, c.extension));
    // Its jobs are finished as soon as they have a number.
    spool::SpoolerJob job;
    ASSERT_TRUE(spool::QueryJob(spool::kBuiltInPrinter, number, &job));
    EXPECT_EQ(job.state, spool::JobState::Completed);
  }
  const auto names = e2e::FolderNames(folder);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << "nothing half-written is left";
  std::vector<spool::SpoolerJob> listed(1);
  EXPECT_TRUE(spool::ListJobs(spool::kBuiltInPrinter, &listed));
  EXPECT_TRUE(listed.empty());
}

// A reserved name is never given again, by this process or another, and the
// numbers go on after the highest one in the folder.
TEST_F(BuiltInPrinterTest, AReservedNameIsNeverGivenTwice) {
  fs::create_directories(folder);
  e2e::WriteJob(folder + JobFile(41, "prn"), "kept from before");
  const std::string first = spool::ReserveOutputFile("pdf");
  EXPECT_EQ(first, folder + JobFile(42, "pdf"));
  EXPECT_TRUE(e2e::Exists(first + ".part")) << "the reservation holds the name";
  EXPECT_FALSE(e2e::Exists(first));

  // Two processes reserving at the same time.
  constexpr int kEach = 30;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream names(dir.File("names-" + std::to_string(p)));
      for (int i = 0; i < kEach; ++i) names << spool::ReserveOutputFile("prn") << "\n";
      names.close();
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> reserved{first};
  for (int p = 0; p < 2; ++p) {
    std::ifstream names(dir.File("names-" + std::to_string(p)));
    for (std::string name; std::getline(names, name);) {
      EXPECT_FALSE(name.empty());
      EXPECT_TRUE(reserved.insert(name).second) << name << " given twice";
    }
  }
  EXPECT_EQ(reserved.size(), 1u + 2 * kEach);

  // A document handed over now takes none of the reserved names.
  const spool::JobResult result =
      spool::SubmitDocument(spool::kBuiltInPrinter, Document("a.prn", "x"), {"t", ""});
  ASSERT_TRUE(result.Accepted()) << result.failure.reason;
  EXPECT_EQ(reserved.count(result.record.outputFile), 0u);
  EXPECT_EQ(result.record.jobId, 42 + 2 * kEach + 1);
}

// A document without an extension keeps none, even in a folder whose name
// has a dot ("v1.2/noextension" is not a "2/noextension" document).
TEST_F(BuiltInPrinterTest, ADocumentWithoutExtensionInAFolderWithADotIsKept) {
  const spool::JobResult result =
      spool::SubmitDocument(spool::kBuiltInPrinter, Document("v1.2/noextension", "bytes"), {"t", ""});
  ASSERT_TRUE(result.Accepted()) << result.failure.reason;
  EXPECT_EQ(result.record.outputFile, folder + JobFile(1, "prn"));
  EXPECT_EQ(e2e::ReadFile(result.record.outputFile), "bytes");
}

TEST_F(BuiltInPrinterTest, AnOutputFolderThatCannotBeMadeRefusesTheJob) {
  e2e::WriteJob(dir.File("blocker"), "a file where the folder would be");
  const std::string blocked = dir.File("blocker") + "/out/";
  spool::SetOutputFolder(blocked);
  EXPECT_EQ(spool::ReserveOutputFile("pdf"), "");
  const spool::JobResult result =
      spool::SubmitDocument(spool::kBuiltInPrinter, Document("a.pdf", "%PDF-"), {"t", ""});
  EXPECT_FALSE(result.Accepted());
  EXPECT_EQ(result.record.jobId, 0);
  EXPECT_EQ(result.failure.kind, spool::Failure::Refused);
  EXPECT_NE(result.failure.reason.find(blocked), std::string::npos) << result.failure.reason;
  EXPECT_FALSE(e2e::Exists(dir.File("blocker") + "/out"));
}

}  // namespace
