// The line printer: its layout (cutting, tabs, fonts, margins) and the pages
// it prints into a PDF at 254 dpi (10 device units per millimetre, so the
// 5 mm edge of the page is a whole number of pixels).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/print/pdf_words.h"
#include "printing/super_printer.h"
#include "support/scripted_print_dialogs.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;
using testsupport::TempWorkDir;

namespace {

// 254 dots per inch over 25.4 mm per inch gives 10 device units per millimetre.
constexpr int kDpi = 254;
// 5 mm × 10 units per millimetre = 50 pixels.
constexpr int kEdge = 50;  // 5 mm unprintable edge, in pixels

// A fixed-pitch font whose characters are exactly `width` units wide.
print::Font Cell(int width, int height) {
  return print::Font(print::FONTMODERN, print::Dimension(width, height), "Courier New");
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// `count` lines reading `line`, then `last`.
std::vector<std::string> Lines(const std::string& line, int count, const std::string& last) {
  // count copies of `line` followed by `last`, the shape of text cut into full lines plus a
  // shorter rest.
  std::vector<std::string> lines(size_t(count), line);
  lines.push_back(last);
  return lines;
}

class SuperPrinterTest : public ::testing::Test {
 protected:
  // A PDF device at 254 dpi in the test folder, and a printer with the "cell" font: 100 units per
  // character and a line height of 200.
  std::unique_ptr<SuperPrinter> Make(const std::string& name = "lines.pdf") {
    pdf = dir.File(name);
    device = print::PrintingDevice::ToFile(pdf);
    device.SetResolution(kDpi);
    auto p = std::make_unique<SuperPrinter>("Lines", &device);
    // 100 units a character: the text area (200 mm less the margins) holds 82.
    p->SetFont("cell", Cell(100, 200));
    return p;
  }
  std::vector<std::string> Texts(const SuperPrinter& p) {
    std::vector<std::string> texts;
    for (const auto& item : p.Items()) texts.push_back(item.text);
    return texts;
  }
  // Rows of the page (pixels from the top) that are dark in column x.
  std::vector<int> DarkRows(int x) {
    // pdftoppm renders page 1 as a 1-pixel-wide grey column at x, 2970 pixels high (297 mm), with
    // antialiasing off so pixels are plainly dark or light.
    std::string pgm =
        testpdf::RunCommand("pdftoppm -gray -aa no -aaVector no -r " + std::to_string(kDpi) +
                            " -f 1 -l 1 -x " + std::to_string(x) + " -y 0 -W 1 -H 2970 '" + pdf + "'");
    // P5 header: "P5\n1 2970\n255\n"
    size_t at = 0;
    // Skips the three newline-ended header lines.
    for (int lines = 0; lines < 3; ++lines) at = pgm.find('\n', at) + 1;
    std::vector<int> rows;
    // Bytes below 128 are dark; the offset from the pixel data's start is the row number, counted
    // from the top.
    for (size_t i = at; i < pgm.size(); ++i)
      if (static_cast<unsigned char>(pgm[i]) < 128) rows.push_back(int(i - at));
    return rows;
  }

  TempWorkDir dir;
  std::string pdf;
  print::PrintingDevice device;
};

}  // namespace

TEST_F(SuperPrinterTest, PageGeometryFromTheCanvas) {
  auto p = Make();
  ASSERT_TRUE(p->IsValid());
  EXPECT_EQ(p->PrintJobName(), "Lines");
  // The canvas is the A4 page less the 5 mm edge on each side: 210 − 10 = 200 mm and 297 − 10 =
  // 287 mm.
  const print::BoundingBox canvas = p->CanvasArea();
  EXPECT_NEAR(canvas.Width(), 2000, 2) << "200 mm";
  EXPECT_NEAR(canvas.Height(), 2870, 2) << "287 mm";
  EXPECT_EQ(p->TopPosition(), canvas.Height() - 150);
  EXPECT_EQ(p->BottomLimit(), 150);
  EXPECT_EQ(p->RightLimit(), canvas.Width() - 200);
  EXPECT_EQ(p->LineHeight(), 200);
  // Setting the font in Make moved the first line down by one line height from TopPosition.
  EXPECT_EQ(p->CurrentY(), p->TopPosition() - 200) << "the new font kept the next line's top edge";
}

TEST_F(SuperPrinterTest, LinesAreCutAtTheLastFittingCutCharacterOrBetweenCharacters) {
  // 16 characters fit between the left margin (200) and the right limit (1800).
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a text that fits is one line", "exactly 16 chars", {"exactly 16 chars"}},
      {"cut after the last blank that lets the first part fit",
       "aaaaa bbbbbbbb cc dd",
       {"aaaaa bbbbbbbb ", "cc dd"}},
      {"the rest is trimmed and cut again",
       "aaaa bbbb cccc dddd    eeee ffff gggg",
       {"aaaa bbbb cccc ", "dddd    eeee ", "ffff gggg"}},
      {"no blank: cut between characters",
       std::string(40, 'x'),
       {std::string(16, 'x'), std::string(16, 'x'), std::string(8, 'x')}},
      {"no blank that fits: cut between characters",
       std::string(20, 'y') + " z",
       {std::string(16, 'y'), "yyyy z"}},
      {"a tab is four blanks before measuring", "\tab\tc", {"    ab    c"}},
      {"tabs that make the line too long", "\t\t\t\tx", {std::string(16, ' '), "x"}},
      {"accented letters count as one character each",
       std::string("őőőőőőőőőőőőőőőőő"),
       {"őőőőőőőőőőőőőőőő", "ő"}},
      {"a long paragraph is cut at its blanks all through", Repeated("abcdefg ", 40),
       Lines(Repeated("abcdefg ", 2), 19, "abcdefg abcdefg")},
      {"a long word is cut between characters all through", std::string(1000, 'x'),
       Lines(std::string(16, 'x'), 62, std::string(8, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Make();
    p->QOut(c.text);
    EXPECT_EQ(Texts(*p), c.lines);
  }
}

TEST_F(SuperPrinterTest, CuttingOffAndOtherCutCharacters) {
  auto p = Make();
  // With cutting off, a 40-character line stays one item past the right limit.
  p->LLineCutOn(false);
  p->QOut(std::string(40, 'x'));
  EXPECT_EQ(Texts(*p), std::vector<std::string>{std::string(40, 'x')});
  p = Make();
  // Only the first character of the argument becomes the cut character. The last comma within 16
  // characters is the 15th, so the first line ends "cccc,".
  p->CutChar(",;");
  EXPECT_EQ(p->CutChar(), ",");
  p->QOut("aaaa,bbbb,cccc,dddd");
  EXPECT_EQ(Texts(*p), (std::vector<std::string>{"aaaa,bbbb,cccc,", "dddd"}));
}

TEST_F(SuperPrinterTest, ACharacterWiderThanTheLineGetsALineOfItsOwn) {
  auto p = Make();
  // A 2000-unit character is wider than the 1600-unit line, yet each one is printed on a line of
  // its own rather than being dropped.
  p->SetFont("huge", Cell(2000, 200));
  p->QOut("WW");
  EXPECT_EQ(Texts(*p), (std::vector<std::string>{"W", "W"}));
}

TEST_F(SuperPrinterTest, CarriageReturnsSplitLinesAndLineFeedsAreDropped) {
  auto p = Make();
  // Each \r ends a line and \n adds nothing. QQOut adds one more line, and QOut(std::nullopt) adds
  // none.
  p->QCRLFOut("one\r\ntwo\rthree");
  p->QQOut("four");
  p->QOut(std::nullopt);
  EXPECT_EQ(Texts(*p), (std::vector<std::string>{"one", "two", "three", "four"}));
  ASSERT_EQ(p->Items().size(), 4u);
  EXPECT_EQ(p->Items()[1].at.Y - p->Items()[2].at.Y, 200);
}

TEST_F(SuperPrinterTest, LinesAdvanceAndMoveToTheNextPage) {
  auto p = Make();
  // From the top down in steps of 200; a y at or below the limit 150 is on the next page.
  const int first = p->TopPosition() - 200;
  ASSERT_EQ(first, p->CurrentY());
  int lines = 0;
  while (p->PageNumber() == 1) {
    p->QOut("line " + std::to_string(++lines));
    // NewPage() is true exactly after the call that moved output to page 2.
    EXPECT_EQ(p->NewPage(), p->PageNumber() == 2);
  }
  EXPECT_EQ(lines, (first - 150 - 1) / 200 + 1);
  EXPECT_EQ(p->Items().back().at.Y, first - (lines - 1) * 200);
  EXPECT_LE(p->Items().back().at.Y - 200, 150);
  // The blank line takes page 2's first row, so the text lands one line lower.
  p->AddLineSpace();
  p->QOut("after blank");
  EXPECT_EQ(p->Items().back().at.Y, first - 200);
  EXPECT_EQ(p->Items().back().page, 2);
  ASSERT_TRUE(p->Start());
  auto pages = testpdf::Words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // Each "line N" is two words in the PDF.
  EXPECT_EQ(pages[0].size(), size_t(2 * lines));
  EXPECT_EQ(pages[1].front().text, "after");
}

TEST_F(SuperPrinterTest, ASecondFontUnderAnExistingNameSelectsTheFirst) {
  auto p = Make();
  // A second SetFont under an existing name ignores the new font and selects the one registered
  // first. The line height stays 300, and items record that entry's index.
  p->SetFont("big", Cell(100, 300));
  p->SetFont("small", Cell(50, 100));
  p->SetFont("big", Cell(10, 10));
  EXPECT_EQ(p->LineHeight(), 300);
  p->QOut("x");
  EXPECT_EQ(p->Items()[0].font, 3) << "the entry registered first under the name";
}

TEST_F(SuperPrinterTest, LeftMarginSetterLimits) {
  auto p = Make();
  // LeftMargin returns the margin in force. Values from 1 to 199 are taken; 0, negative values and
  // 200 leave the 200 set before.
  EXPECT_EQ(p->LeftMargin(0), 200);
  EXPECT_EQ(p->LeftMargin(-5), 200);
  EXPECT_EQ(p->LeftMargin(200), 200) << "not less than the right margin";
  EXPECT_EQ(p->LeftMargin(199), 199);
  EXPECT_EQ(p->LeftMargin(1), 1);
}

TEST_F(SuperPrinterTest, RulesAreDrawnAroundTheMiddleOfTheirLine) {
  struct Case {
    const char* what;
    int thick;
    int firstY, lastY;  // canvas rows expected dark, relative to the item's Y
  } cases[] = {
      {"LineThick 2, LineHeight 50: rows Y + 25 and Y + 24", 2, 24, 25},
      {"LineThick 5: five rows from Y + 26 down", 5, 22, 26},
      {"LineThick not less than LineHeight: the whole line", 60, 0, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Make();
    p->SetFont("rule", Cell(30, 50));
    p->LineThick(c.thick);
    p->DrawLine();
    const int y = p->Items()[0].at.Y;
    // The frame's top edge (canvas rows TopPosition + OverMargin + 1 ...) is
    // the reference: canvas row r is pixel row `c0 - r`.
    p->PrintFrame(true);
    ASSERT_TRUE(p->Start());
    if (c.thick >= 50) {
      EXPECT_EQ(p->LineThick(), 50) << "kept for good";
    }
    // The frame is drawn before the rule, in the thickness given.
    const int thick = c.thick;
    std::vector<int> rows = DarkRows(kEdge + 300);
    ASSERT_GE(rows.size(), size_t(thick));
    // Canvas rows count upward and pixel rows downward. The topmost dark pixel is the frame's top
    // row, canvas row TopPosition + 30 + thick. c0 is fixed so that pixel = c0 − canvas row.
    const int c0 = rows[0] + p->TopPosition() + 30 + thick;
    std::vector<int> frameTop(rows.begin(), rows.begin() + thick), expectedTop;
    for (int i = thick; i >= 1; --i) expectedTop.push_back(c0 - (p->TopPosition() + 30 + i));
    EXPECT_EQ(frameTop, expectedTop);
    std::vector<int> rule, expected;
    for (size_t i = size_t(thick); i < rows.size(); ++i)
      if (rows[i] < c0 - p->BottomLimit() - 30) rule.push_back(rows[i]);
    // Listed from lastY down so that the pixel rows come out in ascending order, like DarkRows.
    for (int r = c.lastY; r >= c.firstY; --r) expected.push_back(c0 - (y + r));
    EXPECT_EQ(rule, expected);
  }
}

TEST_F(SuperPrinterTest, FramesOnEveryPageAndPagesStartInTheCurrentFont) {
  auto p = Make("framed.pdf");
  // The frame is turned on before any text so that every page gets one.
  p->PrintFrame(true);
  p->SetFont("sans", print::Font(print::FONTSWISS, 12.0, "Arial"));
  p->SetFont("cell", Cell(100, 200));
  // 12 lines fill page 1, as counted in the paging test, so the sans text starts page 2.
  for (int i = 1; i <= 12; ++i) p->QOut("mono " + std::to_string(i));
  p->SetFont("sans", print::Font(print::FONTSWISS, 12.0, "Arial"));
  p->QOut("Page two in sans");
  p->DrawLine();
  ASSERT_TRUE(p->Start());
  // Writes a 60 dpi PNG of page 1 to the artifact folder for inspection; the test does not check
  // it.
  testpdf::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                      testsupport::ArtifactDir() + "super-printer-frame'");
  EXPECT_EQ(testpdf::PageCount(pdf), 2);
  std::string page2Fonts = testpdf::RunCommand("pdffonts -f 2 -l 2 '" + pdf + "'");
  // Page 2 starts in the font current when it begins (sans), so no mono font is embedded on that
  // page.
  EXPECT_NE(page2Fonts.find("LiberationSans"), std::string::npos) << page2Fonts;
  EXPECT_EQ(page2Fonts.find("LiberationMono"), std::string::npos) << page2Fonts;
  // The frame's left edge: two columns (LineThick) that run from the top edge to the bottom edge.
  int edgeColumns = 0;
  // A column dark for more than 2000 of 2970 rows belongs to a frame edge. The default LineThick
  // gives two such columns.
  for (int x = kEdge + 160; x < kEdge + 185; ++x)
    if (DarkRows(x).size() > 2000) ++edgeColumns;
  EXPECT_EQ(edgeColumns, 2);
}

TEST_F(SuperPrinterTest, AJobWithoutItemsPrintsOneEmptyPage) {
  auto p = Make();
  // Start with no items still emits one page, and it holds no words.
  ASSERT_TRUE(p->Start());
  EXPECT_EQ(testpdf::PageCount(pdf), 1);
  EXPECT_TRUE(testpdf::Words(pdf)[0].empty());
}

TEST_F(SuperPrinterTest, ACancelledSetupLeavesTheJobUnusable) {
  gui::ScopedScriptedPrintDialogs dialogs;
  dialogs->Cancel();
  // The default constructor opens the print dialog, here cancelled. The job stays invalid: text is
  // ignored, Start fails, and the job name is the default one.
  SuperPrinter p;
  EXPECT_EQ(dialogs->shown().size(), 1u);
  EXPECT_FALSE(p.IsValid());
  p.QOut("nothing");
  EXPECT_TRUE(p.Items().empty());
  EXPECT_FALSE(p.Start());
  EXPECT_EQ(p.PrintJobName(), "SUPERPrinter");
}
