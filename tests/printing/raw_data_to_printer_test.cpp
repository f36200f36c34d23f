// Raw output through the private cupsd's capture queue and the built-in file
// printer: the bytes that arrive, and the pages the spooler layer counted.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cups/capture.h"
#include "platform/spool/spooler.h"
#include "printing/raw_data_to_printer.h"
#include "support/commands.h"
#include "support/work_dir.h"

namespace {

// Document name given to every job, checked against the job record's docName.
const std::string kDocName = "Zozadodeded nyomtatás";

// times × 256 bytes, each value 0 to 255 in turn. Each run holds one form feed (byte 12) followed
// by more bytes, so four runs print as 4 + 1 = 5 pages.
std::string AllBytes(int times) {
  std::string s;
  for (int t = 0; t < times; ++t)
    for (int b = 0; b < 256; ++b) s += char(b);
  return s;
}

// A file of `size` letters with form feeds at the given 1-based byte positions.
std::string WithFormFeeds(size_t size, std::initializer_list<size_t> positions) {
  // Letters a to z repeat, then each 1-based position is overwritten. For example, size 1024 with
  // {512, 1024} puts '\f' at indices 511 and 1023.
  std::string s;
  for (size_t i = 0; i < size; ++i) s += char('a' + i % 26);
  for (size_t p : positions) s[p - 1] = '\f';
  return s;
}

struct Case {
  const char* what;
  std::string bytes;
  int pages;
};

// Page rule traced by these cases: pages = form feeds + 1, except that a form feed as the last
// byte opens no page. So "ab\f" is 1 page, "\f\f" is 2 and an empty file is 1. Form feeds on
// either side of bytes 512 and 65536 show the count does not depend on where they fall.
std::vector<Case> Cases() {
  return {
      {"empty file: one empty page", "", 1},
      {"no form feed: one page", std::string(1300, 'x'), 1},
      {"two letters, form feed, two letters", "ab\fcd", 2},
      {"ends with a form feed", "ab\f", 1},
      {"form feed at byte 512", WithFormFeeds(512, {512}), 1},
      {"form feeds at bytes 512 and 1024, file ends there", WithFormFeeds(1024, {512, 1024}), 2},
      {"form feed at byte 512, more after it", WithFormFeeds(700, {512}), 2},
      {"form feed at byte 513", WithFormFeeds(1000, {513}), 2},
      {"form feed at byte 65536, more after it", WithFormFeeds(70000, {65536}), 2},
      {"form feeds at bytes 65536 and 131072, file ends there", WithFormFeeds(131072, {65536, 131072}), 2},
      {"form feed at byte 65537", WithFormFeeds(66000, {65537}), 2},
      {"two form feeds in a row", "ab\f\fcd", 3},
      {"only form feeds", "\f\f", 2},
      {"all 256 byte values, four times", AllBytes(4), 5},
      {"escape sequences and zero bytes",
       std::string("\x1b"
                   "E\x1b&l0O\0\0\x1b"
                   "E",
                   12),
       1},
  };
}

// Jobs of the queue that are not finished (pending, held or printing).
int ActiveJobs(const std::string& queue) {
  // Asks the default CUPS connection for the active jobs of this queue from all users (myjobs 0),
  // frees the list and keeps only the count.
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(n, jobs);
  return n;
}

int OpenFile(const testsupport::TempWorkDir& dir, const std::string& bytes) {
  // Rewrites job.prn with the given bytes and returns a read-only descriptor that the caller
  // closes; open gives -1 on failure.
  dir.Write("job.prn", bytes);
  return open(dir.File("job.prn").c_str(), O_RDONLY);
}

}  // namespace

TEST(RawDataToPrinter, CupsQueueReceivesTheBytesUnchangedOnePagePerFormFeed) {
  testsupport::TempWorkDir dir;
  ASSERT_TRUE(spool::CupsReachable());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    int fd = OpenFile(dir, c.bytes);
    ASSERT_GE(fd, 0);
    // Each case is a separate job: the record must name the queue and document, be completed, and
    // carry the spooler layer's page count and byte count.
    ASSERT_TRUE(RawDataToPrinter("rawcap", kDocName, fd));
    close(fd);
    spool::JobRecord job = spool::LastJob();
    EXPECT_EQ(job.printer, "rawcap");
    EXPECT_EQ(job.docName, kDocName);
    EXPECT_TRUE(job.completed);
    EXPECT_EQ(job.pages, c.pages);
    EXPECT_EQ(job.bytes, c.bytes.size());
    // The literal is split at "E" because E is a hex digit and would otherwise join the \x1b
    // escape. The explicit length 12 keeps the embedded zero bytes; the literals hold 11
    // characters, so the twelfth byte is the terminating zero.
    if (c.bytes.empty()) {
      // CUPS takes no empty document: the job is withdrawn, none stays queued.
      EXPECT_EQ(ActiveJobs("rawcap"), 0);
      continue;
    }
    std::string arrived;
    ASSERT_TRUE(testcups::WaitForJob("rawcap", job.jobId, &arrived));
    // The capture backend stores the job as received, so a byte-for-byte match shows nothing was
    // filtered.
    EXPECT_EQ(arrived, c.bytes);
  }
}

TEST(RawDataToPrinter, BuiltInPrinterWritesTheBytesAsAFile) {
  testsupport::TempWorkDir dir;
  // The built-in printer writes into dir/out, so every output file must lie under that path.
  spool::SetOutputFolder(dir.path() + "out");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    int fd = OpenFile(dir, c.bytes);
    ASSERT_TRUE(RawDataToPrinter(spool::kBuiltInPrinter, kDocName, fd));
    close(fd);
    spool::JobRecord job = spool::LastJob();
    EXPECT_EQ(job.pages, c.pages);
    ASSERT_FALSE(job.outputFile.empty());
    EXPECT_EQ(job.outputFile.rfind(dir.path() + "out/", 0), 0u);
    std::string written;
    std::ifstream in(job.outputFile, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(written, c.bytes);
  }
  // Clears the output folder setting so later tests do not write into this test's temporary
  // directory.
  spool::SetOutputFolder("");
}

TEST(RawDataToPrinter, SendsOnlyWhatFollowsTheHandlesPositionAndLeavesItOpen) {
  testsupport::TempWorkDir dir;
  int fd = OpenFile(dir, "HEADER\fbody\fend");
  char skip[7];
  // Reads "HEADER\f" first: only "body\fend" is sent, whose one inner form feed makes 2 pages.
  ASSERT_EQ(read(fd, skip, 7), 7);
  // The blanks around the queue name are trimmed, and the record holds "rawcap".
  ASSERT_TRUE(RawDataToPrinter("  rawcap  ", kDocName, fd));  // blanks around the name
  spool::JobRecord job = spool::LastJob();
  EXPECT_EQ(job.printer, "rawcap");
  EXPECT_EQ(job.pages, 2);
  std::string arrived;
  ASSERT_TRUE(testcups::WaitForJob("rawcap", job.jobId, &arrived));
  EXPECT_EQ(arrived, "body\fend");
  // The caller's handle is still open, at the end of the file.
  char more;
  // A read of 0 bytes shows the descriptor sits at end of file, and close succeeding shows it was
  // left open.
  EXPECT_EQ(read(fd, &more, 1), 0);
  EXPECT_EQ(close(fd), 0);
}

TEST(RawDataToPrinter, UnknownPrinterGivesFalseAndNoJob) {
  testsupport::TempWorkDir dir;
  int fd = OpenFile(dir, "data\f");
  // A real "marker" job fixes lastId. Waiting for its output before counting files means a late
  // file from it cannot look like output from the rejected names.
  ASSERT_TRUE(RawDataToPrinter("rawcap", "marker", fd));
  const int lastId = spool::LastJob().jobId;
  const auto countFiles = [] {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(testcups::CupsDir() + "out/rawcap"))
      n += e.is_regular_file();
    return n;
  };
  std::string marker;
  ASSERT_TRUE(testcups::WaitForJob("rawcap", lastId, &marker));
  const size_t before = countFiles();
  for (const char* name : {"nincs-ilyen", "", "   ", "raw cap", "RAWCAP-X"}) {
    SCOPED_TRACE(name);
    // Rewinding before each attempt lets the offset check show that a rejected name reads nothing
    // from the handle.
    lseek(fd, 0, SEEK_SET);
    EXPECT_FALSE(RawDataToPrinter(name, kDocName, fd));
    EXPECT_EQ(spool::LastJob().jobId, lastId);
    // Nothing was read from the handle.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  }
  close(fd);
  // Waits until the queue is idle so that any stray job would have produced its file before the
  // recount.
  ASSERT_TRUE(testsupport::WaitUntilQueueIdle("rawcap"));
  EXPECT_EQ(countFiles(), before);
}

TEST(RawDataToPrinter, DocumentThatCannotStartGivesFalse) {
  // The built-in printer cannot create its file: the document does not start.
  testsupport::TempWorkDir dir;
  // A regular file stands where a folder is needed, so the output path under it cannot be created.
  dir.Write("blocker", "a file where the folder should be");
  spool::SetOutputFolder(dir.File("blocker") + "/out");
  int fd = OpenFile(dir, "data");
  const spool::JobRecord before = spool::LastJob();
  EXPECT_FALSE(RawDataToPrinter(spool::kBuiltInPrinter, kDocName, fd));
  // A document that never starts leaves the last job record as it was.
  EXPECT_EQ(spool::LastJob().jobId, before.jobId);
  EXPECT_EQ(spool::LastJob().printer, before.printer);
  close(fd);
  spool::SetOutputFolder("");
}

// A handle whose reads fail after the first 4096 bytes: this process's own
// memory, read through /proc/self/mem, up to a page that is not mapped.
class FailingHalfWay {
 public:
  // Maps two pages, fills the first with letters and unmaps the second. Reading /proc/self/mem
  // from the first page's address then succeeds for one page and fails where the mapping ends.
  // size_ is one page because only the first page is still mapped when the destructor runs.
  FailingHalfWay() {
    const long page = sysconf(_SC_PAGESIZE);
    mem_ = static_cast<char*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (long i = 0; i < page; ++i) mem_[i] = char('a' + i % 26);
    munmap(mem_ + page, page);
    size_ = size_t(page);
    fd_ = open("/proc/self/mem", O_RDONLY);
    lseek(fd_, off_t(reinterpret_cast<uintptr_t>(mem_)), SEEK_SET);
  }
  ~FailingHalfWay() {
    close(fd_);
    munmap(mem_, size_);
  }
  int fd() const { return fd_; }

 private:
  char* mem_;
  size_t size_;
  int fd_;
};

TEST(RawDataToPrinter, AReadErrorHalfWayFailsTheJobAndNothingOfItPrints) {
  testsupport::TempWorkDir dir;
  spool::SetOutputFolder(dir.path() + "out");
  // Each printer is checked with a fresh failing handle: the call fails, the record is not
  // completed, and the bytes read before the error are counted.
  for (const std::string printer : {"rawcap", spool::kBuiltInPrinter}) {
    SCOPED_TRACE(printer);
    FailingHalfWay file;
    ASSERT_GE(file.fd(), 0);
    EXPECT_FALSE(RawDataToPrinter(printer, kDocName, file.fd()));
    spool::JobRecord job = spool::LastJob();
    EXPECT_FALSE(job.completed);
    EXPECT_EQ(job.bytes, 4096u) << "the bytes before the error were sent";
    EXPECT_EQ(spool::LastFailure().kind, spool::Failure::Refused);
    EXPECT_NE(spool::LastFailure().reason.find("reading the job"), std::string::npos)
        << spool::LastFailure().reason;
    if (printer == "rawcap") {
      // CUPS must drop the job: no active job remains, and no output appears within 1000 ms.
      EXPECT_TRUE(testsupport::WaitUntil([] { return ActiveJobs("rawcap") == 0; }, 5000));
      std::string arrived;
      EXPECT_FALSE(testcups::WaitForJob("rawcap", job.jobId, &arrived, 1000)) << "half a job was printed";
    } else {
      // The built-in printer leaves neither the final file nor its .part file behind.
      EXPECT_FALSE(std::filesystem::exists(job.outputFile));
      EXPECT_FALSE(std::filesystem::exists(job.outputFile + ".part"));
    }
  }
  spool::SetOutputFolder("");
}

// A spooler that refuses a job after taking its bytes: the job is not
// printed, so it must not count as printed.
TEST(RawDataToPrinter, AJobTheSpoolerRefusesAfterItsBytesCountsAsNotPrinted) {
  // The spool-disk case needs a mounted small disk, hence root.
  if (geteuid() != 0) GTEST_SKIP() << "the small spool disk needs root (mount)";
  testsupport::TempWorkDir dir;
  struct Limit {
    const char* what;
    std::string conf, spoolSize;
    size_t refusedSize;
  };
  // Each limit gets a job well above it: 30 KB against a 10000-byte request limit, 3 MB against a
  // 1 MB spool disk. cupsd takes the bytes, then refuses the job.
  for (const Limit& limit : {Limit{"request limit of 10000 bytes", "MaxRequestSize 10000", "", 30 * 1024},
                             Limit{"spool disk of 1 MB", "", "1m", 3 * 1024 * 1024}}) {
    SCOPED_TRACE(limit.what);
    // A private cupsd per limit, with its own configuration line and spool disk size. Its output
    // lands under dir/cupsd/out.
    testsupport::PrivateCupsd cupsd(dir.path() + "cupsd", limit.conf, limit.spoolSize);
    ASSERT_TRUE(cupsd.ok());
    int fd = OpenFile(dir, std::string(limit.refusedSize, 'x'));
    EXPECT_FALSE(RawDataToPrinter("rawcap", kDocName, fd));
    close(fd);
    EXPECT_FALSE(spool::LastJob().completed);
    EXPECT_EQ(spool::LastFailure().kind, spool::Failure::Refused) << spool::LastFailure().reason;
    EXPECT_TRUE(testsupport::WaitUntil([] { return ActiveJobs("rawcap") == 0; }, 5000))
        << "the refused job stays queued";
    // A job within the limit still prints.
    fd = OpenFile(dir, "small job\f");
    EXPECT_TRUE(RawDataToPrinter("rawcap", kDocName, fd)) << spool::LastFailure().reason;
    close(fd);
    std::string arrived;
    // The capture backend names each output rawcap-<job id>.prn, so the small job's file is known
    // from its id.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      return std::filesystem::exists(dir.path() + "cupsd/out/rawcap/rawcap-" +
                                     std::to_string(spool::LastJob().jobId) + ".prn");
    })) << "the small job did not arrive";
    // Exactly one .prn file proves the refused job produced no output.
    size_t outputs = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "cupsd/out/rawcap"))
      outputs += e.path().extension() == ".prn";
    EXPECT_EQ(outputs, 1u) << "something of the refused job was printed";
  }
}

TEST(RawDataToPrinter, PrinterNamesMatchInAnyLetterCaseAsTheSpoolerMatchesThem) {
  testsupport::TempWorkDir dir;
  // Names in any letter case, with blanks, resolve to the queue as the spooler spells it; the
  // bytes still arrive unchanged.
  for (const char* name : {"RAWCAP", "RawCap", " rawCAP "}) {
    SCOPED_TRACE(name);
    int fd = OpenFile(dir, std::string("case ") + name);
    EXPECT_TRUE(RawDataToPrinter(name, kDocName, fd));
    close(fd);
    EXPECT_EQ(spool::LastJob().printer, "rawcap");
    std::string arrived;
    ASSERT_TRUE(testcups::WaitForJob("rawcap", spool::LastJob().jobId, &arrived));
    EXPECT_EQ(arrived, std::string("case ") + name);
  }
  // SpoolerName maps a name to the spooler's spelling: "kwprint-file" maps to the built-in
  // printer, and an unknown name gives an empty string.
  EXPECT_EQ(spool::SpoolerName("PDFCAP"), "pdfcap");
  EXPECT_EQ(spool::SpoolerName("kwprint-file"), spool::kBuiltInPrinter);
  EXPECT_EQ(spool::SpoolerName("RAWCAP-X"), "");
}
