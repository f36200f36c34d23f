// The page printer on CUPS queues of the private cupsd: what our writer sends arrives
// as a PDF on the capture queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printer.h"
#include "platform/print/printer_dc.h"
#include "platform/spool/spooler.h"
#include "support/commands.h"
#include "support/work_dir.h"

using namespace print;

namespace {

// Draws a single line of text and answers false, so each job of it has exactly one page.
class OnePage : public Printer {
 public:
  using Printer::Printer;
  bool PrinterExpose(int) override {
    // The cell is a tenth of an inch wide and a sixth high, ten characters an inch and six lines
    // an inch; at 600 dpi that is 60 by 100 device units.
    SetFont(Font(FONTMODERN,
                 Dimension(GetDeviceCaps(Handle(), LOGPIXELSX) / 10, GetDeviceCaps(Handle(), LOGPIXELSY) / 6),
                 "Courier New"));
    // The canvas origin is at the bottom, so Top() less 500 puts the line just under the canvas's
    // top edge.
    TextPrint("Szia vilag", Point(0, CanvasArea().Top() - 500));
    return false;
  }
};

// Prints one page on `device` and returns the PDF's page size in points as
// pdfinfo gives it ("612 x 792"; the paper is given in whole points); "" when no PDF arrived.
std::string PaperOfAPageJob(const PrintingDevice& device, const std::string& out) {
  // The names already in the folder are taken before the job starts, so that WaitForNewFile picks
  // up only the file this job brings.
  const std::set<std::string> before = testcups::FileNames(out);
  OnePage job("papír", &device);
  // Both an invalid device and a job that fails to start give "", the same answer as a PDF that
  // never arrives.
  if (!job.IsValid() || !job.Start()) return "";
  const std::string arrived = testcups::WaitForNewFile(out, before, 20000);
  if (arrived.empty()) return "";
  // sed keeps only the "W x H" of pdfinfo's "Page size:" line; "Page size: 612 x 792 pts (letter)"
  // gives "612 x 792".
  std::string info = testsupport::CommandOutput(
      "pdfinfo '" + arrived + "' | sed -n 's/^Page size: *\\([0-9.]* x [0-9.]*\\).*/\\1/p'");
  while (!info.empty() && info.back() == '\n') info.pop_back();
  return info;
}

}  // namespace

TEST(PrinterCups, APageJobTakesTheQueuesDefaultPaper) {
  testsupport::TempWorkDir dir;
  const struct {
    std::string queue, media, points;
  } cases[] = {
      {"lettercap", "na_letter_8.5x11in", "612 x 792"},
      {"a5cap", "iso_a5_148x210mm", "420 x 595"},
      {"legalcap", "na_legal_8.5x14in", "612 x 1008"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    const std::string out = testcups::CupsDir() + "out/" + c.queue;
    // The queue is created enabled, with the capture backend writing into `out` and the case's
    // paper as its default media.
    ASSERT_EQ(
        testsupport::Run("lpadmin -p " + c.queue + " -E -v capture:" + out + " -o media-default=" + c.media),
        0);
    // The spooler reads back the same default the queue was created with.
    EXPECT_EQ(spool::DefaultMedia(c.queue), c.media);
    EXPECT_EQ(PaperOfAPageJob(PrintingDevice(c.queue), out), c.points);
    // The built-in file printer and a file stay A4 whatever the queues say.
    EXPECT_EQ(PaperOfAPageJob(PrintingDevice::ToFile(dir.File(c.queue + ".pdf")),
                              dir.path().substr(0, dir.path().size() - 1)),
              "595 x 842");
    // The queue is removed again, so the next case and the tests after this one do not find it.
    testsupport::Run("lpadmin -x " + c.queue);
  }
  PrintingDevice builtIn(spool::kBuiltInPrinter);
  ASSERT_TRUE(builtIn.IsValid());
  // The built-in printer writes into KWPRINT-OUT of the work folder, and it stays on A4 as well.
  EXPECT_EQ(PaperOfAPageJob(builtIn, dir.path() + "KWPRINT-OUT"), "595 x 842");
}

TEST(PrinterCups, PageJobArrivesAsPdfOnTheQueue) {
  testsupport::TempWorkDir dir;
  ASSERT_TRUE(spool::CupsReachable());
  PrintingDevice queue("pdfcap");
  ASSERT_TRUE(queue.IsValid());
  const std::string out = testcups::CupsDir() + "out/pdfcap";
  const auto before = testcups::FileNames(out);
  OnePage job("Zozadodeded nyomtatás", &queue);
  ASSERT_TRUE(job.IsValid());
  EXPECT_EQ(job.PrinterName(), "pdfcap");
  EXPECT_GE(GetDeviceCaps(job.Handle(), LOGPIXELSX), 300);
  ASSERT_TRUE(job.Start());
  const std::string arrived = testcups::WaitForNewFile(out, before);
  ASSERT_FALSE(arrived.empty());
  auto pages = testpdf::Words(arrived);
  ASSERT_EQ(pages.size(), 1u);
  // The blank splits the one printed line into two words.
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].text, "Szia");
  EXPECT_EQ(pages[0][1].text, "vilag");
}

// With no name given, the device takes the private cupsd's default queue.
TEST(PrinterCups, DefaultPrinterIsTheSpoolersDefault) {
  PrintingDevice def;
  EXPECT_TRUE(def.IsValid());
  EXPECT_EQ(def.Device(), "pdfcap");
}

TEST(PrinterCups, UnknownQueueIsNotValid) {
  PrintingDevice missing("nincs-ilyen");
  EXPECT_FALSE(missing.IsValid());
  OnePage job("x", &missing);  // falls back to the default printer
  EXPECT_TRUE(job.IsValid());
  EXPECT_EQ(job.PrinterName(), "pdfcap");
}

namespace {

// While it lives, temporary files go to a folder of the test's own.
class TempFolderOfTheTest {
 public:
  // The previous TMPDIR, or its absence, is kept so the destructor can put it back as it was.
  explicit TempFolderOfTheTest(const std::string& folder) : folder_(folder) {
    const char* t = std::getenv("TMPDIR");
    had_ = t != nullptr;
    saved_ = t ? t : "";
    std::filesystem::create_directories(folder);
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolderOfTheTest() {
    if (had_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // These are the names of the files now in the folder, so an empty set means nothing was left
  // behind.
  std::set<std::string> Left() const { return testcups::FileNames(folder_); }

 private:
  std::string folder_, saved_;
  bool had_ = false;
};

// A type of its own, so that EXPECT_THROW tells this exception apart from any that the printer
// code throws.
struct Failure {};

}  // namespace

TEST(PrinterCups, BothPageDevicesTakeTheQueuesPaper) {
  testsupport::TempWorkDir dir;
  const std::string out = testcups::CupsDir() + "out/lettercap";
  ASSERT_EQ(
      testsupport::Run("lpadmin -p lettercap -E -v capture:" + out + " -o media-default=na_letter_8.5x11in"),
      0);
  PrintingDevice queue("lettercap");
  OnePage job("papír", &queue);
  auto dc = PrinterDC::Create("lettercap", 1);
  ASSERT_TRUE(dc);
  // Both kinds of page device must agree on every metric of the queue's paper.
  for (int cap : {PHYSICALWIDTH, PHYSICALHEIGHT, HORZRES, VERTRES, LOGPIXELSX, PHYSICALOFFSETX})
    EXPECT_EQ(dc->GetDeviceCaps(cap), GetDeviceCaps(job.Handle(), cap)) << cap;
  // Letter paper is 8.5 inches wide; at 600 dpi that is 5100 device units.
  EXPECT_EQ(dc->GetDeviceCaps(PHYSICALWIDTH), 8.5 * dc->GetDeviceCaps(LOGPIXELSX));
  // The document arrives on letter paper too.
  ASSERT_GT(dc->StartDoc("DOC_00000001"), 0);
  ASSERT_GT(dc->StartPage(), 0);
  dc->DrawText("Levél", QRect(0, 0, 3000, 300));
  dc->EndPage();
  ASSERT_GT(dc->EndDoc(), 0);
  // The job id is positive for a queue, unlike a file, whose job id is 0.
  ASSERT_GT(dc->JobId(), 0);
  std::string bytes;
  ASSERT_TRUE(testcups::WaitForJob("lettercap", dc->JobId(), &bytes));
  const std::string pdf = testcups::CaptureFile("lettercap", dc->JobId());
  EXPECT_NE(testsupport::CommandOutput("pdfinfo '" + pdf + "'").find("612 x 792"), std::string::npos);
  EXPECT_NE(testsupport::CommandOutput("pdftotext '" + pdf + "' -").find("Levél"), std::string::npos);
  testsupport::Run("lpadmin -x lettercap");
}

TEST(PrinterCups, PageJobsTellTheirJobIdAndLeaveNoTemporaryFile) {
  testsupport::TempWorkDir dir;
  TempFolderOfTheTest temp(dir.path() + "tmp");
  PrintingDevice queue("pdfcap");
  // A job that completes: handed over, with the spooler's job id.
  OnePage job("Zozadodeded nyomtatás", &queue);
  job.SetDocumentName("claim-00000001");
  EXPECT_EQ(job.DocumentName(), "claim-00000001");
  // The job id stays 0 until the job has been handed to the spooler.
  EXPECT_EQ(job.JobId(), 0);
  ASSERT_TRUE(job.Start());
  ASSERT_GT(job.JobId(), 0);
  std::string bytes;
  ASSERT_TRUE(testcups::WaitForJob("pdfcap", job.JobId(), &bytes));
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(temp.Left().empty());
  // A job given up, and a job whose page fails with an error: nothing
  // reaches the spooler and nothing is left behind.
  struct Abandoning : OnePage {
    using OnePage::OnePage;
    bool PrinterExpose(int page) override {
      OnePage::PrinterExpose(page);
      // Abandoning the job from inside the page makes Start answer false and hands nothing to the
      // spooler.
      AbandonJob();
      return false;
    }
  } abandoning("abandoned", &queue);
  EXPECT_FALSE(abandoning.Start());
  EXPECT_EQ(abandoning.JobId(), 0);
  struct Failing : OnePage {
    using OnePage::OnePage;
    bool PrinterExpose(int page) override {
      OnePage::PrinterExpose(page);
      // The exception leaves Start through the job's own page callback.
      throw Failure{};
    }
  } failing("failing", &queue);
  EXPECT_THROW(failing.Start(), Failure);
  EXPECT_TRUE(temp.Left().empty());
  // The device context likewise, also when it goes before its document ends.
  auto dc = PrinterDC::Create("pdfcap", 1);
  ASSERT_TRUE(dc);
  ASSERT_GT(dc->StartDoc("DOC_00000002"), 0);
  ASSERT_GT(dc->StartPage(), 0);
  // While a page is open, the document lives as one temporary file in TMPDIR.
  EXPECT_EQ(temp.Left().size(), 1u);
  ASSERT_GT(dc->EndDoc(), 0);
  // The spooler numbers jobs in increasing order, so this later job has a higher id.
  EXPECT_GT(dc->JobId(), job.JobId());
  EXPECT_TRUE(temp.Left().empty());
  ASSERT_GT(dc->StartDoc("DOC_00000003"), 0);
  ASSERT_GT(dc->StartPage(), 0);
  // Destroying the device context in the middle of its document still removes that document's
  // temporary file.
  dc.reset();
  EXPECT_TRUE(temp.Left().empty());
}
