// The article list commands, run on their own object (no dialog, no print
// server), and the article printer on real PDFs and queues.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "article_pages.h"
#include "cups/capture.h"
#include "forms/form_eval.h"
#include "forms/tables.h"
#include "platform/db/workarea.h"
#include "platform/gui/pickers.h"
#include "platform/print/pdf_words.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"
#include "reports/article_commands.h"
#include "reports/internal/article_printer.h"
#include "reports/internal/preview_dialog.h"
#include "startup/app.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

namespace {

// Counts non-overlapping hits, because the search resumes after the whole match. For example,
// Count("\r\n\r\n", "\r\n") is 2, and Count("aaaa", "aa") is 2, not 3.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// Each test gets a fresh work directory. TMPDIR points at its tmp folder, so a test can check that
// a command leaves no temporary file behind.
class ArticleListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before TMPDIR is redirected, so the preparation still sees the caller's TMPDIR.
    startup::App().Prepare();
    fs::create_directories(dir.File("tmp"));
    // An unset TMPDIR is kept as an empty string, and TearDown then unsets it. A TMPDIR that was
    // set but empty is restored as unset too.
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    // The last argument 1 replaces any TMPDIR already set.
    setenv("TMPDIR", dir.File("tmp").c_str(), 1);
  }
  void TearDown() override {
    // Closes every table the test opened while the work directory still exists; `dir` is destroyed
    // only after TearDown.
    db::DbCloseAll();
    if (oldTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp_.c_str(), 1);
  }
  // Keeps the first `n` articles.
  void KeepArticles(int n) {
    // Deletes from record n + 1 to the end of the table. For example, KeepArticles(10) on 100
    // articles deletes records 11 to 100. The ASSERT fails if the table has n records or fewer.
    forms::Article a;
    ASSERT_TRUE(a.GoTo(uint32_t(n + 1)));
    while (!a.EoF()) {
      a.Delete();
      a.Skip(1);
    }
    a.Close();
  }
  // Runs `show` and, once its preview is up, takes the entries and closes it.
  std::vector<reports::PreviewDialog::Entry> WithPreview(const std::function<bool()>& show,
                                                         bool* result = nullptr,
                                                         std::vector<std::string>* tmpFiles = nullptr) {
    // Stays empty if no preview ever becomes the active modal widget.
    std::vector<reports::PreviewDialog::Entry> seen;
    // Filling the list handles waiting events: look until the dialog runs modally.
    QTimer poll;
    // show() blocks in the dialog's modal loop, which keeps processing events. This timer is
    // therefore the only way to reach the dialog while show() has not returned.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The cast gives null for no modal widget or for any other kind, so polling goes on.
      auto* preview = dynamic_cast<reports::PreviewDialog*>(QApplication::activeModalWidget());
      if (!preview || !preview->isVisible()) return;
      // Stopped before the dialog ends, so the entries are taken exactly once.
      poll.stop();
      seen = preview->Entries();
      // The tmp listing is taken while the preview is open. This catches files that exist only
      // during the preview and are gone once show() returns.
      if (tmpFiles)
        for (const auto& e : fs::directory_iterator(dir.File("tmp"))) tmpFiles->push_back(e.path().string());
      preview->EndDialog();
    });
    // Polls every 10 ms.
    poll.start(10);
    bool ok = show();
    if (result) *result = ok;
    return seen;
  }
  testsupport::TempWorkDir dir;
  std::string oldTmp_;
};

}  // namespace

TEST_F(ArticleListTest, ArticleListIsTheFormsListWithoutAFileAndTheFileWithOne) {
  reports::ArticleCommands commands;
  // Without a file name, the list is built from the form and the article table.
  const std::string text = commands.ArticleList();
  ASSERT_TRUE(commands.cReportError.empty()) << commands.cReportError;
  // Every LF belongs to a CR LF, so the list holds no bare LF.
  EXPECT_EQ(Count(text, "\r\n"), Count(text, "\n"));
  EXPECT_NE(text.find("Page   1\r\n"), std::string::npos) << text.substr(0, 400);
  // The header's CR LF line ends leave empty lines, as on paper (inner lines
  // keep their trailing blanks).
  const size_t title = text.find("List of articles");
  ASSERT_NE(title, std::string::npos);
  // The title line's CR LF is followed at once by another, which leaves an empty line.
  EXPECT_EQ(text.substr(text.find("\r\n", title), 4), "\r\n\r\n");
  EXPECT_EQ(Count(text, "Description of article "), 100);
  // The total is right-aligned so that 100 takes the last of its columns.
  EXPECT_NE(text.find("Total of articles:    100\r\n"), std::string::npos);
  // A position is one line of the 80 columns: number in 10, description
  // from column 12, the price right-aligned in Str's 10 columns from column
  // 69 (the last of its 12 columns are blanks, trimmed with the line).
  const size_t at = text.find("         1 Description of article 1 ");
  ASSERT_NE(at, std::string::npos);
  // 10 columns for the number plus one blank make 11 characters. The description padded to 57 ends
  // at column 68. "     99.00" then fills columns 69 to 78, and the trailing blanks are gone.
  EXPECT_EQ(text.substr(at, text.find("\r\n", at) - at),
            "         1 " + rt::PadR("Description of article 1", 57) + "     99.00");

  dir.Write("list.txt", "first\r\nsecond line\r\nlast");
  // The file comes back as it is, with a CR LF added after its last line.
  EXPECT_EQ(commands.ArticleList(dir.File("list.txt")), "first\r\nsecond line\r\nlast\r\n");
  // A missing file gives an empty list.
  EXPECT_EQ(commands.ArticleList(dir.File("missing.txt")), "");
}

TEST_F(ArticleListTest, ArticlePrinterRepeatsTheHeaderAndPrintsTheFooterOnceAtTheEnd) {
  struct Case {
    int articles;
    int pages;
  };
  // The cases run in this order: the full table of 100 first, then the table cut to 10.
  // KeepArticles deletes for good, so swapping the cases would leave the 100-article case only 10
  // records.
  for (Case c : {Case{100, 2}, Case{10, 1}}) {
    SCOPED_TRACE(c.articles);
    if (c.articles < 100) KeepArticles(c.articles);
    forms::SingleForm form("ARTLISTE");
    forms::Article articles;
    ASSERT_TRUE(articles.GoTop());
    print::PrintingDevice file = print::PrintingDevice::ToFile(dir.File("list.pdf"));
    // At 600 dpi.
    file.SetResolution(600);
    reports::ArticlePrinter printer(&articles, &form, file);
    ASSERT_TRUE(printer.IsValid());
    EXPECT_EQ(printer.JobName(), "Article list");
    // 12 characters per inch make each column 6 points wide, as HasPageNumber measures.
    EXPECT_EQ(printer.CPI(), 12u);
    ASSERT_TRUE(printer.Start());
    EXPECT_EQ(printer.Pages(), c.pages);
    EXPECT_EQ(printer.Count(), c.articles);
    ASSERT_EQ(testpdf::PageCount(dir.File("list.pdf")), c.pages);
    std::string all;
    const auto words = testpdf::Words(dir.File("list.pdf"));
    for (int p = 1; p <= c.pages; ++p) {
      std::string page = testpdf::LayoutText(dir.File("list.pdf"), p);
      EXPECT_TRUE(articletest::HasPageNumber(words.at(size_t(p - 1)), p));
      EXPECT_EQ(Count(page, "List of articles"), 1);
      // The footer appears on the last page only.
      EXPECT_EQ(Count(page, "Total of articles:"), p == c.pages ? 1 : 0);
      all += page;
    }
    const auto& last = words.back();
    bool total = false;
    // Looks for the words "Total", "of", "articles:" and then the count, so the count sits three
    // words after "Total".
    for (size_t i = 0; i + 3 < last.size(); ++i)
      total = total || (last[i].text == "Total" && last[i + 3].text == std::to_string(c.articles));
    EXPECT_TRUE(total);
    EXPECT_EQ(Count(all, "Description of article "), c.articles);
    // Closed so that the next case's KeepArticles works on its own handle.
    articles.Close();
  }
}

TEST_F(ArticleListTest, AHeaderTallerThanThePageEndsTheJob) {
  {
    forms::Form forms;
    ASSERT_TRUE(forms.Seek(rt::Value("ARTLISTE")));
    std::string tall;
    // 90 header lines, more than a page holds.
    for (int i = 0; i < 90; ++i) tall += "header line\r\n";
    ASSERT_TRUE(forms.FieldPut("PHEADER", rt::Value(tall)));
    // Stored in the forms table, where the SingleForm below reads it.
    ASSERT_TRUE(forms.Commit());
    forms.Close();
  }
  forms::SingleForm form("ARTLISTE");
  forms::Article articles;
  ASSERT_TRUE(articles.GoTop());
  reports::ArticlePrinter printer(&articles, &form, print::PrintingDevice::ToFile(dir.File("tall.pdf")));
  ASSERT_TRUE(printer.Start());
  // The job ends after the first page's header, with no article printed.
  EXPECT_EQ(printer.Pages(), 1);
  EXPECT_EQ(printer.Count(), 0);
}

TEST_F(ArticleListTest, ViewAndGdiShowTheListAndLeaveNoTemporaryFile) {
  reports::ArticleCommands commands;
  bool ok = false;
  auto entries = WithPreview([&] { return commands.ViewArticleList(); }, &ok);
  EXPECT_TRUE(ok);
  ASSERT_GT(entries.size(), 100u);
  EXPECT_NE(entries[0].text.find("Page   1"), std::string::npos);
  // The empty line after the header comes back as one blank entry, not an empty string.
  EXPECT_EQ(entries[1].text, " ");  // the empty line after the first header line
  EXPECT_NE(entries.back().text.find("Total of articles:    100"), std::string::npos);

  std::vector<std::string> during;
  // `during` lists tmp while the GDI preview is up.
  auto gdi = WithPreview([&] { return commands.PrintArticleListGDI(); }, &ok, &during);
  EXPECT_TRUE(ok);
  EXPECT_EQ(gdi.size(), entries.size());
  // Exactly one .PRT file exists during the preview, and tmp is empty afterwards, so the command
  // removes it.
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(fs::path(during[0]).extension(), ".PRT");
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

TEST_F(ArticleListTest, PrintWritesThePortAndReportsAPortItCannotWrite) {
  reports::ArticleCommands commands;
  // A port that is not there is not made: the command fails and says so.
  commands.cReportPort = dir.File("lp0");
  // The command fails, and no file is created at that path.
  EXPECT_FALSE(commands.PrintArticleList());
  EXPECT_NE(commands.cReportError.find("cannot open the port " + dir.File("lp0")), std::string::npos)
      << commands.cReportError;
  EXPECT_FALSE(fs::exists(dir.File("lp0")));
  // A port that is there takes the list.
  dir.Write("lp0", "");
  ASSERT_TRUE(commands.PrintArticleList()) << commands.cReportError;
  // The port receives the list byte for byte.
  EXPECT_EQ(dir.Read("lp0"), commands.ArticleList());
  // /dev/full opens, but every write fails, so the failure comes from writing, not opening, and
  // the error still names the port.
  commands.cReportPort = "/dev/full";
  EXPECT_FALSE(commands.PrintArticleList());
  EXPECT_NE(commands.cReportError.find("/dev/full"), std::string::npos) << commands.cReportError;
  // The parent folder does not exist, so opening fails.
  commands.cReportPort = dir.File("no/such/folder/lp0");
  EXPECT_FALSE(commands.PrintArticleList());
  EXPECT_NE(commands.cReportError.find("cannot open"), std::string::npos);
}

TEST_F(ArticleListTest, RawSendsTheTextToTheSpoolerInBothModes) {
  reports::ArticleCommands commands;
  // The "rawcap" capture queue keeps each job's bytes for WaitForJob.
  commands.cReportPrinter = "rawcap";
  commands.cRawMode = "RAW";
  ASSERT_TRUE(commands.PrintArticleListRaw()) << commands.cReportError;
  const spool::JobRecord job = spool::LastJob();
  EXPECT_EQ(job.docName, "List of articles");
  std::string bytes;
  ASSERT_TRUE(testcups::WaitForJob("rawcap", job.jobId, &bytes));
  // RAW mode passes the list text unchanged to the queue.
  EXPECT_EQ(bytes, commands.ArticleList());
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));

  commands.cRawMode = "GDI";
  commands.cReportPrinter = spool::kBuiltInPrinter;
  // The built-in printer writes a PDF into this folder; it is reset right after the print so that
  // no other print lands here.
  spool::SetOutputFolder(dir.File("out/"));
  ASSERT_TRUE(commands.PrintArticleListRaw()) << commands.cReportError;
  spool::SetOutputFolder("");
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
  std::string pdf;
  // Keeps the last entry; the folder is expected to hold one file.
  for (const auto& e : fs::directory_iterator(dir.File("out"))) pdf = e.path().string();
  ASSERT_FALSE(pdf.empty());
  const std::string text = testpdf::LayoutText(pdf, 1);
  EXPECT_NE(text.find("Description of article 1"), std::string::npos);

  // An unknown queue makes the command fail, and the error names the queue.
  commands.cReportPrinter = "NO-SUCH-QUEUE";
  EXPECT_FALSE(commands.PrintArticleListRaw());
  EXPECT_NE(commands.cReportError.find("NO-SUCH-QUEUE"), std::string::npos);
}

// The list holds the table's accented descriptions: the port gets them in
// the tables' code page, byte for byte, and the text-file printer, which
// reads its file as OEM text, prints them as they are, price included.
TEST_F(ArticleListTest, AccentedDescriptionsReachThePortAndTheTextFilePrinterIntact) {
  const std::string description = "Árvíztűrő tükörfúrógép ŐŰőű";
  {
    forms::Article a;
    ASSERT_TRUE(a.GoTop());
    // Written into the first article, so it is article number 1 in the list.
    ASSERT_TRUE(a.FieldPut("DESCRIPT", rt::Value(description)));
    ASSERT_TRUE(a.Commit());
    a.Close();
  }
  KeepArticles(3);
  reports::ArticleCommands commands;
  commands.cReportPort = dir.File("lp0");
  dir.Write("lp0", "");
  ASSERT_TRUE(commands.PrintArticleList()) << commands.cReportError;
  const std::string port = dir.Read("lp0");
  // The port holds the line in code page 1250, not in UTF-8.
  EXPECT_NE(port.find(rt::ToCodePage("         1 " + description, rt::CodePage::Ansi1250)), std::string::npos)
      << port;
  EXPECT_EQ(port.find(description), std::string::npos) << "UTF-8 on the port";

  commands.cRawMode = "GDI";
  commands.cReportPrinter = spool::kBuiltInPrinter;
  spool::SetOutputFolder(dir.File("out/"));
  ASSERT_TRUE(commands.PrintArticleListRaw()) << commands.cReportError;
  spool::SetOutputFolder("");
  std::string pdf;
  for (const auto& e : fs::directory_iterator(dir.File("out"))) pdf = e.path().string();
  ASSERT_FALSE(pdf.empty());
  const std::string text = testpdf::LayoutText(pdf, 1);
  const size_t line = text.find("1 " + description);
  ASSERT_NE(line, std::string::npos) << text;
  // The price must be on the same layout line as the description, so the accented text did not
  // break the columns.
  EXPECT_NE(text.substr(line, text.find('\n', line) - line).find("99.00"), std::string::npos) << text;
}

// Without the form "ARTLISTE" there is no list to print: the commands that
// print it fail and say why, and nothing reaches a port or a printer.
TEST_F(ArticleListTest, WithoutTheFormTheListCommandsPrintNothingAndSaySo) {
  {
    forms::Form form;
    ASSERT_TRUE(form.GoTop());
    // Renames the first form record. The test relies on that record being ARTLISTE, so afterwards
    // no form of that name is left.
    ASSERT_TRUE(form.FieldPut("FORMNAME", rt::Value("OTHER")));
    ASSERT_TRUE(form.Commit());
    form.Close();
  }
  reports::ArticleCommands commands;
  commands.cReportPort = dir.File("lp0");
  dir.Write("lp0", "");
  commands.cReportPrinter = spool::kBuiltInPrinter;
  spool::SetOutputFolder(dir.File("out/"));
  // All three share one commands object, so cReportError is checked right after each run before
  // the next overwrites it.
  const std::pair<const char*, std::function<bool()>> runs[] = {
      {"print", [&] { return commands.PrintArticleList(); }},
      {"printer", [&] { return commands.PrintArticleListPrinter(); }},
      {"raw", [&] { return commands.PrintArticleListRaw(); }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(run());
    EXPECT_NE(commands.cReportError.find("form ARTLISTE"), std::string::npos) << commands.cReportError;
  }
  spool::SetOutputFolder("");
  // The port, the output folder and tmp all stay untouched.
  EXPECT_EQ(dir.Read("lp0"), "");
  EXPECT_FALSE(fs::exists(dir.File("out")));
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

// A form whose expression cannot be evaluated gives no list: the first
// failure shows its error box, and the command stops there and fails with
// the expression, instead of a list without that part reported as done.
TEST_F(ArticleListTest, AFormThatCannotBeEvaluatedFailsTheListCommands) {
  {
    forms::Form form;
    ASSERT_TRUE(form.GoTop());
    // NOSUCH(1) cannot be evaluated, so evaluating the price part fails.
    ASSERT_TRUE(form.FieldPut("POSITION", rt::Value("@ARTNO@ @PRICE / NOSUCH(1)@")));
    ASSERT_TRUE(form.Commit());
    form.Close();
  }
  reports::ArticleCommands commands;
  commands.cReportPort = dir.File("lp0");
  dir.Write("lp0", "");
  commands.cReportPrinter = spool::kBuiltInPrinter;
  spool::SetOutputFolder(dir.File("out/"));
  // Captures message boxes instead of showing them.
  gui::ScopedScriptedBoxes boxes;
  const std::pair<const char*, std::function<bool()>> runs[] = {
      {"print", [&] { return commands.PrintArticleList(); }},
      {"raw", [&] { return commands.PrintArticleListRaw(); }},
      {"printer", [&] { return commands.PrintArticleListPrinter(); }},
  };
  for (const auto& [name, run] : runs) {
    SCOPED_TRACE(name);
    // Cleared each run, so each run must show exactly one box of its own.
    boxes->clear();
    EXPECT_FALSE(run());
    EXPECT_NE(commands.cReportError.find("PRICE / NOSUCH(1)"), std::string::npos) << commands.cReportError;
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Error evaluating!\nPRICE / NOSUCH(1)"});
  }
  spool::SetOutputFolder("");
  EXPECT_EQ(dir.Read("lp0"), "");
  // The output folder may exist but holds no file.
  EXPECT_TRUE(!fs::exists(dir.File("out")) || fs::is_empty(dir.File("out")));  // nothing printed
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

TEST_F(ArticleListTest, DataPrintAsksForTheTableWhenNoneIsGiven) {
  // The raw pointer is kept to script and inspect the service, while SetPickerService owns it. It
  // is valid until the previous service is restored at the end.
  gui::ScriptedPickers* pickers = new gui::ScriptedPickers;
  auto previous = gui::SetPickerService(std::unique_ptr<gui::PickerService>(pickers));
  reports::ArticleCommands commands;
  commands.cReportPrinter = spool::kBuiltInPrinter;
  spool::SetOutputFolder(dir.File("out/"));
  // With no answer scripted, the picker cancels; DataPrint still returns true and prints nothing.
  EXPECT_TRUE(commands.DataPrint());  // cancelled: nothing printed
  EXPECT_EQ(commands.cDataTable, "");
  ASSERT_EQ(pickers->requests().size(), 1u);
  // A file picker, not a folder picker, whose first filter is for *.dbf files.
  EXPECT_FALSE(pickers->requests()[0].folder);
  EXPECT_EQ(pickers->requests()[0].filters.at(0).second, "*.dbf");
  EXPECT_FALSE(fs::exists(dir.File("out")));
  // The scripted answer is given to the next picker request.
  pickers->Answer(dir.File("ARTICLE.DBF"));
  EXPECT_TRUE(commands.DataPrint()) << commands.cReportError;
  // The command tells which table it printed.
  EXPECT_EQ(commands.cDataTable, dir.File("ARTICLE.DBF"));
  spool::SetOutputFolder("");
  // Restored before the test ends, so `pickers` is not used after this line.
  gui::SetPickerService(std::move(previous));
  std::string pdf;
  for (const auto& e : fs::directory_iterator(dir.File("out"))) pdf = e.path().string();
  ASSERT_FALSE(pdf.empty());
  const std::string text = testpdf::LayoutText(pdf, 1);
  // The file name is the title (32 points, centred as far as the body font goes).
  EXPECT_NE(text.find(dir.path().substr(0, 12)), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("Descript"), std::string::npos);
}
