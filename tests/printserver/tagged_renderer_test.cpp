// The tagged renderer, of the main dialog and on its own, on the built-in
// file printer (PDFs checked with pdftotext and pdffonts), on a CUPS queue,
// and the port copy to a file device and as a raw job.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QObject>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printing_device.h"
#include "platform/runtime/error.h"
#include "platform/spool/spooler.h"
#include "printing/kw_text_file.h"
#include "printing/printer_globals.h"
#include "printserver/main_dialog.h"
#include "printserver/tagged_renderer.h"
#include "support/disk_full.h"
#include "support/failing_file.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;
using testsupport::TempWorkDir;

namespace {

// 72 points to the inch over 25.4 mm to the inch, so 10 mm is about 28.35 points, the unit of
// pdftotext's coordinates.
constexpr double kMm = 72.0 / 25.4;  // points per millimetre
// A4 in points: 595.3 by 841.9, which pdfinfo reports as 595 x 842 in portrait and 842 x 595 in
// landscape.
constexpr double kPageWidth = 210 * kMm, kPageHeight = 297 * kMm;

// Builds a device record for a printer name. dmDeviceName gets at most 31 characters of it, while
// fullDeviceName keeps the whole name. Orientation 1 is portrait and 2 is landscape, as
// OrientationDirectivesChangeThePrintersRecordForLaterDocuments shows.
HDEVMODE DevModeFor(const std::string& name, short orientation = 1) {
  auto dm = std::make_unique<DEVMODE>();
  std::strncpy(dm->dmDeviceName, name.c_str(), 31);
  dm->fullDeviceName = name;
  dm->dmOrientation = orientation;
  return dm;
}

// Returns pdffonts' table. Callers search it for names such as "LiberationMono-Bold " with a
// trailing blank, so that Bold is not confused with BoldItalic.
std::string Fonts(const std::string& pdf) {
  return testpdf::RunCommand("pdffonts '" + pdf + "' 2>/dev/null");
}

// The first word on the page whose text is exactly this, or nullptr when there is none.
const testpdf::Word* Find(const testpdf::Page& page, const std::string& text) {
  for (const auto& w : page)
    if (w.text == text) return &w;
  return nullptr;
}

// The "Page size:" line of pdfinfo's report, or "" when it has none.
std::string PageSize(const std::string& pdf) {
  std::string info = testpdf::RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
  size_t at = info.find("Page size:");
  return at == std::string::npos ? "" : info.substr(at, info.find('\n', at) - at);
}

// Renders page 1 at 60 dpi as a PNG into the artifact folder; no test reads the image back.
void SavePage1Png(const std::string& pdf, const std::string& name) {
  testpdf::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                      testsupport::ArtifactDir() + name + "'");
}

// A dialog on the built-in printer with "Courier New", margins 10/20/10/10 mm.
class TaggedRendererTest : public ::testing::Test {
 protected:
  // With CB2 off the text is not read as OEM. Tests call TakeRenderSettings after each change to
  // CB1 or CB2, so that the renderer sees it. The title hook records each caption together with
  // whether PB4 was enabled at that moment.
  void SetUp() override {
    gcPrinterName = spool::kBuiltInPrinter;
    spool::SetOutputFolder(dir.path() + "out/");
    dlg = std::make_unique<MainDialog>();
    dlg->UseDevice(DevModeFor(spool::kBuiltInPrinter));
    dlg->GetControl("CBX1")->SetText("Courier New");
    dlg->GetControl("CB2")->SetChecked(false);
    dlg->TakeRenderSettings();
    QObject::connect(dlg.get(), &QWidget::windowTitleChanged, [this](const QString& title) {
      captions.push_back(title.toStdString());
      pb4Enabled.push_back(dlg->GetControl("PB4")->IsEnabled());
    });
  }
  void TearDown() override {
    dlg.reset();
    spool::SetOutputFolder("");
  }
  // Prints the document and returns the PDF it made ("" when none).
  std::string Render(const std::string& text,
                     const std::function<void(const std::function<void()>&)>& around = {}) {
    dir.Write("doc.txt", text);
    KwTextFile file(dir.File("doc.txt"));
    captions.clear();
    if (around) {
      around([&] { dlg->PrintDoc(file); });
      return dlg->DeviceContext() ? dlg->DeviceContext()->OutputFile() : "";
    }
    pb4Enabled.clear();
    dlg->PrintDoc(file);
    return dlg->DeviceContext() ? dlg->DeviceContext()->OutputFile() : "";
  }
  std::vector<std::string> BoxTexts() { return boxes->texts(); }

  TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
  std::unique_ptr<MainDialog> dlg;
  std::vector<std::string> captions;
  std::vector<bool> pb4Enabled;
};

}  // namespace

// MulDiv(a, b, c) gives a*b/c with halves rounded away from zero. 10*1200/72 = 166.7 gives 167;
// 1*3/2 = 1.5 gives 2 and -1.5 gives -2; 7*-1/2 = -3.5 gives -4; 20000*1200/25400 = 944.9 gives
// 945, 20 mm at 1200 dpi. A zero divisor, and 4,000,000,000, which is beyond int, both give -1.
TEST(TaggedRendererUnits, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {{10, 1200, 72, 167}, {15, 1200, 72, 250},    {1, 3, 2, 2},
               {-1, 3, 2, -2},      {1, 1, 3, 0},           {20000, 1200, 25400, 945},
               {5, 5, 0, -1},       {2000000000, 2, 1, -1}, {7, -1, 2, -4}};
  for (const Case& c : cases)
    EXPECT_EQ(print::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(TaggedRendererTest, FirstLineDirectivesSetFaceSizeAndLineInterval) {
  // The first line's directives set the face to Arial, the height to 10 pt and the line interval
  // to 150 %. They print nothing themselves, so "Title" is the first text on the line.
  std::string pdf = Render("<%F:Arial><%H:10><%L:150>Title\r\nSecond\r\n");
  ASSERT_FALSE(pdf.empty());
  ASSERT_TRUE(fs::exists(pdf));
  SavePage1Png(pdf, "tagged-renderer-directives");
  // Arial comes out as LiberationSans; the dialog's Courier New comes out as a LiberationMono
  // face.
  EXPECT_NE(Fonts(pdf).find("LiberationSans"), std::string::npos) << Fonts(pdf);
  EXPECT_EQ(Fonts(pdf).find("Mono"), std::string::npos) << "Arial replaces the dialog's font";
  auto pages = testpdf::Words(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const auto* title = Find(pages[0], "Title");
  const auto* second = Find(pages[0], "Second");
  ASSERT_TRUE(title && second);
  // Title is the first line: at the left and top margins (20 mm, 10 mm).
  EXPECT_NEAR(title->xMin, 20 * kMm, 1.5);
  EXPECT_NEAR(title->yMin, 10 * kMm, 3.0);
  // pdftotext's word boxes are about 1.15 times the font size high, so 10 pt letters give about
  // 11.5 pt.
  EXPECT_NEAR(title->yMax - title->yMin, 10 * 1.15, 1.5) << "10 pt letters";
  EXPECT_NEAR(second->yMin - title->yMin, 15.0, 0.2) << "line advance 10 pt x 150 %";
  EXPECT_EQ(dlg->PrintedCount(), 1);
  EXPECT_EQ(dlg->ClaimedCount(), 1);
  // The PDF lies in the out/ folder set in SetUp, so it went through the built-in printer and was
  // not printed to a file.
  EXPECT_EQ(fs::path(pdf).parent_path(), fs::path(dir.path() + "out"));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(TaggedRendererTest, DocumentNameCaptionAndStopButtonWhilePrinting) {
  // The sequence 0x2A gives the document name DOC_0000002A, 8 hex digits, in the PDF's info.
  dlg->ContinueJobSeq(0x2A);
  // PB4 is enabled by hand, so the test can see it switched off during the print and on again
  // after it.
  dlg->GetControl("PB4")->Enable();
  std::string pdf = Render("text\r\n");
  EXPECT_NE(testpdf::RunCommand("pdfinfo '" + pdf + "'").find("DOC_0000002A"), std::string::npos);
  ASSERT_EQ(captions, (std::vector<std::string>{"Print server [BUSY]", "Print server"}));
  EXPECT_FALSE(pb4Enabled[0]) << "the stop button is off while the document prints";
  EXPECT_TRUE(dlg->GetControl("PB4")->IsEnabled());
}

TEST_F(TaggedRendererTest, WithoutSizeDirectiveLinesAdvanceByTheDefaultSize) {
  // With no H directive, or with H:0, the default size applies and lines are 10 pt apart.
  for (const char* doc : {"one\r\ntwo\r\n", "<%H:0>one\r\ntwo\r\n"}) {
    SCOPED_TRACE(doc);
    auto pages = testpdf::Words(Render(doc));
    ASSERT_EQ(pages.size(), 1u);
    const auto *one = Find(pages[0], "one"), *two = Find(pages[0], "two");
    ASSERT_TRUE(one && two);
    EXPECT_NEAR(two->yMin - one->yMin, 10.0, 0.2);
  }
  // "H:" still sets any size.
  auto pages = testpdf::Words(Render("<%H:20>one\r\ntwo\r\n"));
  EXPECT_NEAR(Find(pages[0], "two")->yMin - Find(pages[0], "one")->yMin, 20.0, 0.2);
}

// On the first line, a leading run of upper-case tags is read as directives, and a line of tags
// only still takes up a line. With H:12, "A" therefore sits 12 pt below the top margin. On later
// lines a style tag counts only at the line start; lower-case tags, tags after text and a tag with
// no '>' print as text.
TEST_F(TaggedRendererTest, FirstLineShapes) {
  struct Case {
    const char* what;
    std::string doc;
    std::vector<std::string> words;  // words of page 1 in order
    double firstTop;                 // top of the first word below the top margin, in points
  } cases[] = {
      {"only directives: an empty first line", "<%H:12>\r\nA\r\n", {"A"}, 12},
      {"<%P> on the first line is a directive, not a break", "<%P>Title\r\nB\r\n", {"Title", "B"}, 0},
      {"no '>': printed as text", "<%F:Arial Title\r\n", {"<%F:Arial", "Title"}, 0},
      {"an unknown directive is dropped", "<%XYZ>T\r\n", {"T"}, 0},
      {"lower-case body tags are text", "x\r\n<%b>bold\r\na<%p>b\r\n", {"x", "<%b>bold", "a<%p>b"}, 0},
      {"a style tag after the start is text", "x <%B>y\r\n", {"x", "<%B>y"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pdf = Render(c.doc);
    auto pages = testpdf::Words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> words;
    for (const auto& w : pages[0]) words.push_back(w.text);
    EXPECT_EQ(words, c.words);
    ASSERT_FALSE(pages[0].empty());
    const double top = 10 * kMm;
    // firstTop is measured from the 10 mm top margin.
    EXPECT_NEAR(pages[0][0].yMin - top, c.firstTop, 2.5);
  }
}

TEST_F(TaggedRendererTest, OrientationDirectivesChangeThePrintersRecordForLaterDocuments) {
  // <%L> with no colon switches to landscape, unlike <%L:150>, which sets the line interval. The 2
  // it writes into the dialog's record holds for later documents until <%P> writes 1.
  std::string pdf = Render("<%L>wide\r\n");
  EXPECT_NE(PageSize(pdf).find("842 x 595"), std::string::npos) << PageSize(pdf);
  EXPECT_EQ(dlg->DevMode()->dmOrientation, 2);
  SavePage1Png(pdf, "tagged-renderer-landscape");
  pdf = Render("still wide\r\n");
  EXPECT_NE(PageSize(pdf).find("842 x 595"), std::string::npos) << "kept without a directive";
  pdf = Render("<%P>tall\r\n");
  EXPECT_NE(PageSize(pdf).find("595 x 842"), std::string::npos) << PageSize(pdf);
  EXPECT_EQ(dlg->DevMode()->dmOrientation, 1);
}

TEST_F(TaggedRendererTest, DefaultStyleAndLineStyles) {
  // <%FB> on an otherwise empty first line makes bold the default style. A later line's <%I> or
  // <%BI> replaces it for that line, so no line uses the regular face.
  std::string pdf = Render("<%FB>\r\nbold\r\n<%I>italic\r\n<%BI>bolditalic\r\n");
  SavePage1Png(pdf, "tagged-renderer-styles");
  std::string fonts = Fonts(pdf);
  EXPECT_NE(fonts.find("LiberationMono-Bold "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono-Italic"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono-BoldItalic"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("LiberationMono "), std::string::npos) << "no line in the regular face\n" << fonts;
  auto pages = testpdf::Words(pdf);
  std::vector<std::string> words;
  for (const auto& w : pages[0]) words.push_back(w.text);
  EXPECT_EQ(words, (std::vector<std::string>{"bold", "italic", "bolditalic"}));

  // Without a default style, an untagged line is regular and <%B> makes its line bold; no italic
  // face is used.
  fonts = Fonts(Render("plain\r\n<%B>bold\r\n"));
  EXPECT_NE(fonts.find("LiberationMono "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono-Bold "), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("Italic"), std::string::npos) << fonts;
}

// A form feed or <%P> ends the page wherever it stands, and what follows starts the next page at
// the top margin. ClaimedCount goes up by one for each page.
TEST_F(TaggedRendererTest, PageBreaks) {
  struct Case {
    const char* what;
    std::string doc;
    std::vector<std::vector<std::string>> pages;
    double secondPageTop;  // top of page 2's first word below the top margin, in points
  } cases[] = {
      {"a break inside a line", "one<%P>two\r\nthree\r\n", {{"one"}, {"two", "three"}}, 0},
      {"a line starting with a form feed: an empty advance, then the page",
       "a\r\n\fb\r\n",
       {{"a"}, {"b"}},
       0},
      {"a form feed inside a line", "a \fb\r\n", {{"a"}, {"b"}}, 0},
      {"text after a break on the last line, no CR LF at the end", "x\r\na<%P>b", {{"x", "a"}, {"b"}}, 0},
      {"text after a break on the last line", "x\r\na<%P>b\r\n", {{"x", "a"}, {"b"}}, 0},
      {"two breaks in one line", "a<%P>b<%P>c\r\n", {{"a"}, {"b"}, {"c"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int claimedBefore = dlg->ClaimedCount();
    std::string pdf = Render(c.doc);
    auto pages = testpdf::Words(pdf);
    ASSERT_EQ(pages.size(), c.pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::string> words;
      for (const auto& w : pages[p]) words.push_back(w.text);
      EXPECT_EQ(words, c.pages[p]) << "page " << p + 1;
    }
    // Every case has at least two pages, so pages[1] is there to check.
    EXPECT_NEAR(pages[1][0].yMin - 10 * kMm, c.secondPageTop, 2.5);
    EXPECT_EQ(dlg->ClaimedCount() - claimedBefore, int(c.pages.size())) << "one count per page";
  }
  SavePage1Png(Render("one<%P>two\r\n"), "tagged-renderer-page-break");
}

// Worked number: (841.9 - 14.2 - 28.3) / 10 = 79.9, so 79 lines fit on page 1, and L80 opens page
// 2.
TEST_F(TaggedRendererTest, ALineThatWouldEndBelowThePageBottomStartsTheNextPage) {
  std::string doc;
  for (int i = 1; i <= 120; ++i) doc += "L" + std::to_string(i) + "\r\n";
  std::string pdf = Render(doc);
  auto pages = testpdf::Words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // Lines advance by 10 pt from the top margin; the last that fits ends at the page bottom.
  // The page bottom lies the paper's height below the top margin, less the
  // top margin inside the printable area (10 mm less its 5 mm edge) and the
  // bottom margin (10 mm): 282 mm, in lines of 10 pt.
  const size_t fits = size_t((kPageHeight - 5 * kMm - 10 * kMm) / 10);
  ASSERT_EQ(pages[0].size(), fits);
  EXPECT_EQ(pages[1][0].text, "L" + std::to_string(fits + 1));
  // Page 2 starts again at the top margin, so its first line stands as high as L1 does on page 1.
  EXPECT_NEAR(pages[1][0].yMin, pages[0][0].yMin, 0.1);
  // Bottom margin 10 mm: nothing below it (5 mm unprintable edge, 10 mm top margin).
  EXPECT_LE(pages[0].back().yMin + 10, kPageHeight - 5 * kMm + 0.5);
}

// With all four margins at 0, the 5 mm edges of the printable area bound the text. The first word
// starts 5 mm from the left, no line's bottom passes the lower edge, and the 100 lines take two
// pages.
TEST_F(TaggedRendererTest, WithoutMarginsNoLineFallsOffThePrintableArea) {
  for (size_t at : {PAR_TOP, PAR_LEFT, PAR_BOTTOM, PAR_RIGHT}) ParamsPutLong(dlg->Params(), at, 0);
  std::string doc;
  for (int i = 1; i <= 100; ++i) doc += "L" + std::to_string(i) + "\r\n";
  auto pages = testpdf::Words(Render(doc));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NEAR(pages[0][0].xMin, 5 * kMm, 1.0) << "the left edge of the printable area";
  size_t total = pages[0].size() + pages[1].size();
  EXPECT_EQ(total, 100u);
  for (const auto& w : pages[0]) EXPECT_LE(w.yMax, kPageHeight - 5 * kMm + 0.5) << w.text;
}

TEST_F(TaggedRendererTest, PrintToFileWritesTheDocumentIntoTheWorkDirectory) {
  // CB1 prints to a file named DOC_ plus 8 hex digits plus .pdf in the work folder. Nothing goes
  // to out/, and no .part file is left when the print is done.
  dlg->GetControl("CB1")->SetChecked(true);
  dlg->TakeRenderSettings();
  dlg->ContinueJobSeq(7);
  std::string pdf = Render("to a file\r\n");
  EXPECT_EQ(pdf, dir.path() + "DOC_00000007.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(dir.path() + "out")) << "nothing went to the printer";
  EXPECT_EQ(testpdf::Words(pdf)[0].size(), 3u);
  EXPECT_FALSE(fs::exists(pdf + ".part"));
}

TEST_F(TaggedRendererTest, FailuresAreReportedInTheErrorBox) {
  // The device context cannot be created.
  dlg->UseDevice(DevModeFor("NO-SUCH-PRINTER"));
  EXPECT_EQ(Render("x\r\n"), "");
  EXPECT_FALSE(dlg->DeviceContext());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error creating device context: 'NO-SUCH-PRINTER'"});
  EXPECT_EQ(boxes->shown()[0].title, "Hiba");
  EXPECT_TRUE(captions.empty());

  // The document cannot be started: its file's place is taken by a folder.
  boxes->clear();
  dlg->UseDevice(DevModeFor(spool::kBuiltInPrinter));
  dlg->GetControl("CB1")->SetChecked(true);
  dlg->TakeRenderSettings();
  // A folder with the name of the .part file stops the file from being made, so StartDoc fails.
  // The name uses sequence 0 because none was set.
  fs::create_directory(dir.path() + "DOC_00000000.pdf.part");
  Render("x\r\n");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Function StartDoc fails"});
  EXPECT_TRUE(dlg->DeviceContext()) << "the device context stays";
  EXPECT_TRUE(captions.empty());
  fs::remove(dir.path() + "DOC_00000000.pdf.part");

  // The normal font cannot be made: the document goes on.
  boxes->clear();
  dlg->GetControl("CB1")->SetChecked(false);
  dlg->TakeRenderSettings();
  // A height of -5 makes no font. The box names the face and the size, and the line is still
  // printed, both words of it.
  std::string pdf = Render("<%H:-5>still printed\r\n");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error creating font Courier New [-5]"});
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(testpdf::Words(pdf)[0].size(), 2u);
  // Nor one larger than the font system makes (some 3,900 points at the
  // built-in printer's resolution): the same, where it would have been a
  // font of boxes without a face.
  boxes->clear();
  pdf = Render("<%H:5000>still printed\r\n");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error creating font Courier New [5000]"});
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(testpdf::Words(pdf)[0].size(), 2u);

  // No page can be started (the disk is full): the document is ended.
  boxes->clear();
  std::string bigDoc;
  for (int i = 0; i < 400; ++i)
    bigDoc += "a line of text on a page that will not be written " + std::to_string(i) + "\r\n";
  int printed = dlg->PrintedCount();
  // A size limit of 0 lets no page be written. StartPage fails, the document is ended and counted
  // as printed, and the caption and PB4 go back to their state before the print.
  pdf = Render(bigDoc, [](const std::function<void()>& print) { testsupport::WithFileSizeLimit(0, print); });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Function StartPage failed"});
  EXPECT_EQ(pdf, "") << "no half-written document is left";
  EXPECT_EQ(captions, (std::vector<std::string>{"Print server [BUSY]", "Print server"}));
  EXPECT_TRUE(dlg->GetControl("PB4")->IsEnabled());
  EXPECT_EQ(dlg->PrintedCount(), printed + 1);
  EXPECT_FALSE(Render("next\r\n").empty()) << "the next document starts on a page of its own";
}

TEST_F(TaggedRendererTest, CleanupReleasesTheDeviceContextAndTheFonts) {
  // LiveFontCount counts fonts still in existence. After Render the context and its fonts remain
  // until Cleanup releases both.
  const size_t fontsBefore = gui::LiveFontCount();
  Render("x\r\n");
  ASSERT_TRUE(dlg->DeviceContext());
  ASSERT_GT(gui::LiveFontCount(), fontsBefore);
  dlg->Cleanup();
  EXPECT_FALSE(dlg->DeviceContext());
  EXPECT_EQ(gui::LiveFontCount(), fontsBefore) << "every font of the document was deleted";
}

TEST_F(TaggedRendererTest, OemTextIsConvertedWhenTheSwitchIsOn) {
  // With CB2 on, the bytes are read in the OEM code page and converted; with it off, they are read
  // as ANSI. The two strings differ in that one byte and print the same word.
  dlg->GetControl("CB2")->SetChecked(true);
  dlg->TakeRenderSettings();
  auto pages = testpdf::Words(Render("Els\x8B oldal\r\n"));
  EXPECT_EQ(pages[0][0].text, "Első");
  dlg->GetControl("CB2")->SetChecked(false);
  dlg->TakeRenderSettings();
  pages = testpdf::Words(Render("Els\xF5 oldal\r\n"));  // the same letter in the ANSI code page
  EXPECT_EQ(pages[0][0].text, "Első");
}

// A document on a CUPS queue: the capture queue receives the PDF.
TEST_F(TaggedRendererTest, ADocumentOnACupsPrinter) {
  // Needs a reachable CUPS with the capture queue pdfcap, which stores each PDF it receives under
  // CupsDir()/out/pdfcap.
  ASSERT_TRUE(spool::CupsReachable());
  dlg->UseDevice(DevModeFor("pdfcap"));
  const std::string out = testcups::CupsDir() + "out/pdfcap";
  const std::set<std::string> before = testcups::FileNames(out);
  dlg->ContinueJobSeq(0x1F);
  Render("<%H:12>on the queue\r\n");
  EXPECT_TRUE(boxes->shown().empty());
  // The file names taken before the print let WaitForNewFile pick out the file that this job made.
  const std::string arrived = testcups::WaitForNewFile(out, before);
  ASSERT_FALSE(arrived.empty());
  auto pages = testpdf::Words(arrived);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 3u);
  EXPECT_EQ(pages[0][0].text, "on");
}

// The port copy.
class PortCopyTest : public TaggedRendererTest {
 protected:
  // Adds a CUPS queue for the device URI through lpadmin, enabled and accepting jobs with -E, and
  // remembers it so that TearDown can delete it.
  void AddFileQueue(const std::string& name, const std::string& uri) {
    testpdf::RunCommand("lpadmin -p " + name + " -E -v '" + uri + "' 2>&1");
    queues.push_back(name);
  }
  void TearDown() override {
    for (const auto& q : queues) testpdf::RunCommand("lpadmin -x " + q);
    TaggedRendererTest::TearDown();
  }
  std::vector<std::string> queues;
};

TEST_F(PortCopyTest, AFileDeviceIsWrittenDirectlyLineByLine) {
  AddFileQueue("portfile", "file://" + dir.File("port.out"));
  dir.Write("text.txt", "first\r\n\r\nthird \x8B\r\nlast without end");
  gcPrinterName = "portfile";
  dlg->PrintFile(dir.File("text.txt"));
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_EQ(dir.Read("port.out"), "first\r\n\r\nthird \x8B\r\nlast without end\r\n");
  EXPECT_EQ(dlg->PrintedCount(), 1);
  EXPECT_EQ(dlg->ClaimedCount(), 1);
  // The port is emptied for the next copy.
  dir.Write("short.txt", "x\r\n");
  dlg->PrintFile(dir.File("short.txt"));
  EXPECT_EQ(dir.Read("port.out"), "x\r\n");
}

// A queue that is not a file device gets the file as one raw job. The form feed in it makes the
// job's record count 2 pages.
TEST_F(PortCopyTest, AnyOtherDeviceGetsTheLinesAsOneRawJob) {
  dir.Write("text.txt", "one\r\ntwo\fthree\r\n");
  gcPrinterName = "rawcap";
  dlg->PrintFile(dir.File("text.txt"));
  EXPECT_TRUE(boxes->shown().empty());
  spool::JobRecord job = spool::LastJob();
  EXPECT_EQ(job.printer, "rawcap");
  std::string arrived;
  ASSERT_TRUE(testcups::WaitForJob("rawcap", job.jobId, &arrived));
  EXPECT_EQ(arrived, "one\r\ntwo\fthree\r\n");
  EXPECT_EQ(job.pages, 2);
}

TEST_F(PortCopyTest, FailuresNameTheirCauseAndWriteNothing) {
  dir.Write("text.txt", "one\r\n");
  dir.Write("empty.txt", "");
  struct Case {
    const char* what;
    std::string printer;
    std::string file;
    std::string message;
  } cases[] = {
      {"no printer of that name", "NO-SUCH-PRINTER", "text.txt", "Error opening printer port"},
      {"no printer chosen", "", "text.txt", "Error opening printer port"},
      {"an empty file", "rawcap", "empty.txt", "Error opening file or file is empty"},
      {"a missing file", "rawcap", "missing.txt", "Error opening file or file is empty"},
  };
  // Each failure shows one box and sends nothing. The spooler's last job id is unchanged and
  // nothing counts as printed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes->clear();
    gcPrinterName = c.printer;
    const int jobBefore = spool::LastJob().jobId;
    dlg->PrintFile(dir.File(c.file));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(spool::LastJob().jobId, jobBefore);
    EXPECT_EQ(dlg->PrintedCount(), 0);
  }
  // A port that cannot be opened.
  boxes->clear();
  // A file device in a folder that does not exist cannot be opened, which gives the same port
  // error as a missing printer.
  AddFileQueue("portdev", "file://" + dir.File("no-such-folder/lp0"));
  gcPrinterName = "portdev";
  dlg->PrintFile(dir.File("text.txt"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error opening printer port"});
  EXPECT_EQ(dlg->PrintedCount(), 0);
}

// A file that cannot be read to its end (a failing disk): the port gets
// nothing, a document gets what was read, and the operator is told.
TEST_F(PortCopyTest, AFileThatCannotBeReadToItsEndIsReported) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a long job\r\n";
  // FileFailingPartway makes a file whose reading fails partway through; where no such file can be
  // made, the test is skipped.
  testsupport::FileFailingPartway failing(dir.path(), text);
  if (!failing.Ready()) GTEST_SKIP() << failing.Why();

  gcPrinterName = "rawcap";
  const int jobBefore = spool::LastJob().jobId;
  // A read error during the port copy sends no job, claims nothing and names the file in the box.
  dlg->PrintFile(failing.Path());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error reading file " + failing.Path()});
  EXPECT_EQ(spool::LastJob().jobId, jobBefore) << "half the file went to the printer";
  EXPECT_EQ(dlg->ClaimedCount(), 0);

  boxes->clear();
  KwTextFile doc(failing.Path());
  ASSERT_TRUE(doc.Ready());
  // A document prints what was read, at least one page of it, and the box adds that it is
  // incomplete.
  dlg->PrintDoc(doc);
  ASSERT_TRUE(dlg->DeviceContext());
  EXPECT_GE(dlg->DeviceContext()->PagesStarted(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error reading file " + failing.Path() +
                                                 ": the document is incomplete"});
}

// A directive number beyond the integers raises the run time's overflow
// error; the directive is then left out and the document prints as without it.
TEST_F(TaggedRendererTest, HugeDirectiveNumbersRaiseTheOverflowError) {
  struct Case {
    const char* directive;
    double advance;  // points between the two lines
  } cases[] = {
      {"<%H:99999999999>", 10}, {"<%H:-99999999999>", 10},  {"<%H:1e400>", 10},
      {"<%L:99999999999>", 10}, {"<%H:20><%L:-1e300>", 20}, {"<%H:2147483648>", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    std::vector<uint32_t> codes;
    // SetErrorBlock installs a handler for each run-time error and returns the one it replaced.
    // Returning false takes the default, which drops the directive. The old handler is put back
    // before any check.
    rt::Value previous =
        rt::SetErrorBlock(rt::Value(rt::CodeBlock([&](const std::vector<rt::Value>& a) -> rt::Value {
          if (auto e = std::dynamic_pointer_cast<rt::Error>(a.at(0).AsObject())) codes.push_back(e->GenCode);
          return rt::Value(false);  // take the default
        })));
    boxes->clear();
    auto pages = testpdf::Words(Render(std::string(c.directive) + "one\r\ntwo\r\n"));
    rt::SetErrorBlock(previous);
    EXPECT_EQ(codes, std::vector<uint32_t>{rt::EG_OVERFLOW});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_EQ(pages.size(), 1u);
    const auto *one = Find(pages[0], "one"), *two = Find(pages[0], "two");
    ASSERT_TRUE(one && two);
    EXPECT_NEAR(two->yMin - one->yMin, c.advance, 0.2);
  }
}

// Lines far longer than the page: what lies beyond the right edge is cut, but
// the directives, the page breaks and the text after them are kept.
TEST_F(TaggedRendererTest, LongLinesKeepTheirDirectivesAndPageBreaks) {
  // 300,000 x's run far past the right edge, so anything placed after them has to survive the cut.
  const std::string far(300000, 'x');
  std::string manyDirectives;
  // Even values of i add <%FI> and odd ones <%H:30>. The last of the 20,000 is <%H:30>, and the
  // <%H:12> that follows it wins.
  for (int i = 0; i < 20000; ++i) manyDirectives += i % 2 ? "<%H:30>" : "<%FI>";
  struct Case {
    const char* what;
    std::string doc;
    std::vector<std::string> firstWords;  // the first word of each page
    std::vector<size_t> wordCounts;       // words on each page
  } cases[] = {
      {"20,000 directives, then the text", manyDirectives + "<%H:12>Title\r\nnext\r\n", {"Title"}, {2}},
      {"a break far beyond the edge", "start " + far + "<%P>after\r\nlast\r\n", {"start", "after"}, {2, 2}},
      {"a form feed far beyond the edge", "a " + far + "\fb " + far + "\fc\r\n", {"a", "b", "c"}, {2, 2, 1}},
      {"no '>' in a long first line: text, breaks and all",
       "<%F:Arial " + far + "\fnext\r\n",
       {"<%F:Arial", "next"},
       {2, 1}},
      {"blanks far beyond a break end the line",
       "a<%P>" + std::string(300000, ' ') + "\r\nb\r\n",
       {"a", "b"},
       {1, 1}},
      {"a style tag after a far break", "a " + far + "<%P><%B>bold\r\n", {"a", "bold"}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = Render(c.doc);
    auto pages = testpdf::Words(pdf);
    ASSERT_EQ(pages.size(), c.firstWords.size());
    for (size_t p = 0; p < pages.size(); ++p) {
      ASSERT_EQ(pages[p].size(), c.wordCounts[p]) << "page " << p + 1;
      EXPECT_EQ(pages[p][0].text, c.firstWords[p]) << "page " << p + 1;
      EXPECT_NEAR(pages[p][0].xMin, 20 * kMm, 1.5) << "at the left margin";
    }
    // What can be seen of a long word ends at the right margin, not before.
    for (const auto& page : pages)
      for (const auto& w : page) {
        // Only the long runs of x are checked: their visible part must reach to within 10 pt of
        // the right margin.
        if (w.text.size() > 1000) {
          EXPECT_GT(w.xMax, kPageWidth - 10 * kMm - 10) << w.text.substr(0, 20);
        }
      }
  }
  // The first case: its last size directive holds, the style of the others.
  auto pages = testpdf::Words(Render(manyDirectives + "<%H:12>Title\r\nnext\r\n"));
  EXPECT_NEAR(Find(pages[0], "next")->yMin - Find(pages[0], "Title")->yMin, 12.0, 0.2);
  EXPECT_NE(Fonts(Render(manyDirectives + "T\r\n")).find("LiberationMono-Italic"), std::string::npos);
}

// The renderer without any window: its settings as given, its counts through
// its hooks, and the orientation written into the device record it was given.
TEST(TaggedRendererAlone, TakesItsSettingsAndReportsThroughItsHooks) {
  TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
  spool::SetOutputFolder(dir.path() + "out/");
  HDEVMODE devMode = DevModeFor(spool::kBuiltInPrinter);
  RenderSettings settings;
  settings.cPrnFont = "Courier New";
  // Margins are in thousandths of a millimetre, so these are 30 mm at the top and 40 mm at the
  // left. They are checked on page 2 below.
  settings.nTopMargin = 30000;
  settings.nLeftMargin = 40000;
  settings.pDevMode = devMode.get();
  settings.nJobSeq = 0x2B;
  int documents = 0, pages = 0, shown = 0;
  std::vector<bool> busy;
  TaggedRenderer renderer;
  renderer.SetSettings(settings);
  // Going by the checks below, the first hook gets true and then false around the print, the
  // second runs once for the document, and the third and fourth run once for each page.
  renderer.SetHooks(
      {[&](bool b) { busy.push_back(b); }, [&] { ++documents; }, [&] { ++pages; }, [&] { ++shown; }});
  dir.Write("doc.txt", "<%L>one<%P>two\r\n");
  KwTextFile file(dir.File("doc.txt"));
  renderer.PrintDoc(file);
  ASSERT_TRUE(renderer.DeviceContext());
  const std::string pdf = renderer.DeviceContext()->OutputFile();
  EXPECT_NE(testpdf::RunCommand("pdfinfo '" + pdf + "'").find("DOC_0000002B"), std::string::npos);
  auto words = testpdf::Words(pdf);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1][0].text, "two");
  EXPECT_NEAR(words[1][0].xMin, 40 * kMm, 1.5);
  EXPECT_NEAR(words[1][0].yMin, 30 * kMm, 3.0);
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  // The <%L> directive wrote 2 into the caller's own record through pDevMode.
  EXPECT_EQ(devMode->dmOrientation, 2);
  EXPECT_TRUE(boxes->shown().empty());
  spool::SetOutputFolder("");
}
