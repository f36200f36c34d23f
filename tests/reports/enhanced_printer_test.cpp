// The enhanced printer on a real PDF device: metrics, font setters,
// orientation, line output positions, the overflow guard.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/print/pdf_words.h"
#include "platform/runtime/error.h"
#include "reports/internal/enhanced_printer.h"
#include "support/work_dir.h"

using reports::EnhancedPrinter;

namespace {

constexpr int kDpi = 600;

print::PrintingDevice PdfDevice(const std::string& path, int orientation = print::DMORIENT_PORTRAIT) {
  print::PrintingDevice d = print::PrintingDevice::ToFile(path);
  d.SetResolution(kDpi);
  d.SetOrientation(orientation);
  return d;
}

// Gives the tests the protected sizes.
class OpenPrinter : public EnhancedPrinter {
 public:
  using EnhancedPrinter::EnhancedPrinter;
  void ZeroSizes() { nCPI = nLPI = 0; }
};

// Records the run-time errors raised while it lives, answering "default".
class RaisedErrors {
 public:
  RaisedErrors() {
    previous_ =
        rt::SetErrorBlock(rt::Value(rt::CodeBlock([this](const std::vector<rt::Value>& a) -> rt::Value {
          if (auto e = std::dynamic_pointer_cast<rt::Error>(a.at(0).AsObject())) codes.push_back(e->GenCode);
          return rt::Value(false);
        })));
  }
  ~RaisedErrors() { rt::SetErrorBlock(previous_); }
  std::vector<uint32_t> codes;

 private:
  rt::Value previous_;
};

}  // namespace

TEST(EnhancedPrinter, FreshPrinterHasTheDefaultFontAndItsMetrics) {
  testsupport::TempWorkDir dir;
  EnhancedPrinter p("", PdfDevice(dir.File("a.pdf")));
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.JobName(), "EnhancedPrinter");
  EXPECT_EQ(p.CPI(), 10u);
  EXPECT_EQ(p.LPI(), 6u);
  EXPECT_EQ(p.FontName(), "Courier New");
  EXPECT_FALSE(p.Bold() || p.Italic() || p.Underline());
  EXPECT_EQ(p.HorizontalResolution(), kDpi);
  EXPECT_EQ(p.VerticalResolution(), kDpi);
  EXPECT_EQ(p.CharSize(), print::Dimension(60, 100));
  const print::BoundingBox canvas = p.CanvasArea();
  EXPECT_EQ(p.Top(), uint32_t(canvas.Top()));
  // Portrait: the line height is 2 pixels less than the text's; lines per
  // page were counted with the full height.
  EXPECT_EQ(p.LineHeight(), 98u);
  EXPECT_EQ(p.LinesPerPage(), canvas.Height() / 100);
  EXPECT_EQ(p.CharsPerLine(), canvas.Width() / 60);
  EXPECT_EQ(p.AvgCharWidth(), 60);
  EXPECT_EQ(p.AvgCharHeight(), 98);
}

TEST(EnhancedPrinter, LandscapeTakesTwoCharactersOffTheLineInstead) {
  testsupport::TempWorkDir dir;
  EnhancedPrinter p("wide", PdfDevice(dir.File("a.pdf"), print::DMORIENT_LANDSCAPE));
  ASSERT_TRUE(p.IsValid());
  const print::BoundingBox canvas = p.CanvasArea();
  ASSERT_GT(canvas.Width(), canvas.Height());
  EXPECT_EQ(p.CharsPerLine(), canvas.Width() / 60 - 2);
  EXPECT_EQ(p.LineHeight(), 100u);
}

TEST(EnhancedPrinter, SizeSettersKeepOrDefaultTheirValues) {
  testsupport::TempWorkDir dir;
  OpenPrinter p("", PdfDevice(dir.File("a.pdf")));
  p.SetFontSize();
  EXPECT_EQ(p.CPI(), 10u);
  EXPECT_EQ(p.LPI(), 6u);
  p.SetFontSize(12, 0);  // 0 keeps the lines per inch
  EXPECT_EQ(p.CPI(), 12u);
  EXPECT_EQ(p.LPI(), 6u);
  EXPECT_EQ(p.CharSize(), print::Dimension(50, 100));
  p.ZeroSizes();
  p.SetFontSize();
  EXPECT_EQ(p.CPI(), 10u);
  EXPECT_EQ(p.LPI(), 10u);  // 10, not 6: the 6 comes from the start only
  EXPECT_EQ(p.CharSize(), print::Dimension(60, 60));
  p.SetFontSize(0.5, 0.5);  // below one: as if unset, never a division by zero
  EXPECT_EQ(p.CPI(), 10u);
  for (std::optional<double> points : {std::optional<double>(), std::optional<double>(0.0)}) {
    p.SetFontSizePoint(points);
    EXPECT_EQ(p.PointSize(), 10u);
    // 10 points at 600 dpi: the line of the face at that size, less 2.
    EXPECT_NEAR(double(p.LineHeight()), 10 / 72.0 * kDpi * 1.13 - 2, 12);
  }
}

TEST(EnhancedPrinter, StyleSettersRebuildOnlyOnChangeAndPerInch) {
  testsupport::TempWorkDir dir;
  EnhancedPrinter p("", PdfDevice(dir.File("a.pdf")));
  p.SetFontSizePoint(8);
  EXPECT_EQ(p.GetFont().CellSize(), print::Dimension());  // point-size mode
  const int before = p.Rebuilds();
  p.SetFontBold();
  // Rebuilt per inch from 10 and 6: the 8 points no longer apply.
  EXPECT_EQ(p.GetFont().CellSize(), print::Dimension(60, 100));
  EXPECT_TRUE(p.GetFont().Bold());
  EXPECT_EQ(p.LineHeight(), 98u);
  p.SetFontBold();
  EXPECT_EQ(p.Rebuilds(), before + 1);
  p.SetFontItalic();
  p.SetFontUnderline();
  EXPECT_EQ(p.Rebuilds(), before + 3);
  EXPECT_TRUE(p.GetFont().Italic() && p.GetFont().Underline());
  p.SetFontNormal();
  EXPECT_EQ(p.Rebuilds(), before + 4);
  EXPECT_FALSE(p.GetFont().Bold() || p.GetFont().Italic() || p.GetFont().Underline());
  p.SetFontNormal();
  EXPECT_EQ(p.Rebuilds(), before + 4);
  p.SetFontSize(std::nullopt, std::nullopt, true, std::nullopt, false);
  EXPECT_TRUE(p.Bold());
  EXPECT_FALSE(p.Italic());
}

TEST(EnhancedPrinter, FontNameTakesEffectAtTheNextRebuild) {
  testsupport::TempWorkDir dir;
  EnhancedPrinter p("", PdfDevice(dir.File("a.pdf")));
  p.FontName("Arial");
  EXPECT_EQ(p.FontName(), "Arial");
  EXPECT_EQ(p.GetFont().FaceName(), "Courier New");
  p.SetFontSize();
  EXPECT_EQ(p.GetFont().FaceName(), "Arial");
}

TEST(EnhancedPrinter, TooSmallALineHeightRaisesTheOverflowError) {
  testsupport::TempWorkDir dir;
  EnhancedPrinter p("", PdfDevice(dir.File("a.pdf")));
  RaisedErrors errors;
  p.SetFontSize(10, kDpi);  // a cell 1 pixel high: the reduction by 2 overflows
  ASSERT_FALSE(errors.codes.empty());
  EXPECT_EQ(errors.codes.front(), uint32_t(rt::EG_OVERFLOW));
  EXPECT_EQ(p.LineHeight(), 0u);
}

namespace {

class LinesJob : public EnhancedPrinter {
 public:
  using EnhancedPrinter::EnhancedPrinter;
  int32_t start = 0, afterLine = 0, afterSeparator = 0;
  bool PrinterExpose(int) override {
    SetY(int32_t(nTop) - 1000);
    start = Y();
    PrintLine("Alpha");
    afterLine = Y();
    PrintSeparator();
    afterSeparator = Y();
    PrintLine("Omega");
    PrintLineCentered("   Mid   ");
    return false;
  }
};

}  // namespace

TEST(EnhancedPrinter, LinesAndSeparatorsLandWhereTheCursorSays) {
  testsupport::TempWorkDir dir;
  LinesJob job("lines", PdfDevice(dir.File("lines.pdf")));
  ASSERT_TRUE(job.Start());
  const int lh = int(job.LineHeight());
  EXPECT_EQ(job.afterLine, job.start - lh);
  EXPECT_EQ(job.afterSeparator, job.start - 2 * lh);
  auto pages = testpdf::Words(dir.File("lines.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  std::map<std::string, testpdf::Word> w;
  for (const auto& word : pages[0]) w[word.text.substr(0, 5)] = word;
  ASSERT_TRUE(w.count("Alpha") && w.count("_____") && w.count("Omega") && w.count("Mid"));
  const double pt = 72.0 / kDpi;
  // Cells of one font share their bottom: compare the boxes' bottoms.
  EXPECT_NEAR(w["_____"].yMax - w["Alpha"].yMax, (lh / 2) * pt, 0.5);
  EXPECT_NEAR(w["Omega"].yMax - w["Alpha"].yMax, 2 * lh * pt, 0.5);
  // The separator is as wide as a line; the centred text without its blanks.
  EXPECT_EQ(w["_____"].text.size(), size_t(job.CharsPerLine()));
  const int free = job.CharsPerLine() - 3;
  EXPECT_NEAR(w["Mid"].xMin - w["Alpha"].xMin, (free / 2) * 60 * pt, 0.5);
}
