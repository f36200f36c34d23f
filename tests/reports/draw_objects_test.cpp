// Drawing lists on the page printer, through the paint engine and through
// the direct text writer: lines where they are asked for, text objects in
// their own font without changing the printer's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/print/draw_objects.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printer.h"
#include "support/work_dir.h"

using namespace print;

namespace {

// Page 1 as a grey map at 72 dpi (one pixel a point).
struct GreyPage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  bool Dark(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] < 128; }
  int DarkInRow(int y) const {
    int n = 0;
    for (int x = 0; x < width; ++x) n += Dark(x, y);
    return n;
  }
};

GreyPage Render(const std::string& pdf, const std::string& base) {
  testpdf::RunCommand("pdftoppm -gray -r 72 -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "'");
  std::ifstream in(base + ".pgm", std::ios::binary);
  std::string magic;
  GreyPage page;
  int maxValue = 0;
  in >> magic >> page.width >> page.height >> maxValue;
  in.get();
  page.pixels.assign(std::istreambuf_iterator<char>(in), {});
  page.pixels.resize(size_t(page.width) * size_t(page.height));
  return page;
}

class ListJob : public Printer {
 public:
  using Printer::Printer;
  DrawingList objects;
  Font before, after;
  bool PrinterExpose(int) override {
    before = GetFont();
    Draw(objects);
    after = GetFont();
    return false;
  }
};

}  // namespace

TEST(DrawingList, LinesAndTextsOnBothWritersAndTheFontStays) {
  for (bool textOnly : {false, true}) {
    SCOPED_TRACE(textOnly ? "text writer" : "paint engine");
    testsupport::TempWorkDir dir;
    PrintingDevice file = PrintingDevice::ToFile(dir.File("list.pdf"));
    file.SetResolution(72);
    ListJob job("list", &file);
    job.SetTextOnly(textOnly);
    job.SetFont(Font(FONTMODERN, Dimension(6, 12), "Courier New"));
    const int h = job.CanvasArea().Height(), w = job.CanvasArea().Width();
    // A rule 100 points below the canvas top, across the canvas.
    job.objects.push_back(std::make_unique<LineObject>(Point(0, h - 100), Point(w, h - 100)));
    job.objects.push_back(std::make_unique<TextObject>(Point(0, h - 200), "Plain"));
    job.objects.push_back(
        std::make_unique<TextObject>(Point(200, h - 200), "Large", Font(FONTANY, 32.0, "Arial")));
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(job.after, job.before);

    const GreyPage page = Render(dir.File("list.pdf"), dir.File("page"));
    ASSERT_GT(page.width, 0);
    // The canvas starts 5 mm (14.17 points) from the top of the page.
    const int row = int(14.17 + 100 + 0.5);
    int darkest = 0;
    for (int y = row - 1; y <= row + 1; ++y) darkest = std::max(darkest, page.DarkInRow(y));
    EXPECT_GT(darkest, w * 9 / 10);
    EXPECT_LT(page.DarkInRow(row + 20), 5);

    auto words = testpdf::Words(dir.File("list.pdf"));
    ASSERT_EQ(words.size(), 1u);
    std::map<std::string, testpdf::Word> by;
    for (const auto& word : words[0]) by[word.text] = word;
    ASSERT_TRUE(by.count("Plain") && by.count("Large"));
    EXPECT_GT(by["Large"].yMax - by["Large"].yMin, 2.5 * (by["Plain"].yMax - by["Plain"].yMin));
  }
}

TEST(DrawingList, UnderlinedTextIsUnderlinedByTheTextWriterToo) {
  testsupport::TempWorkDir dir;
  PrintingDevice file = PrintingDevice::ToFile(dir.File("u.pdf"));
  file.SetResolution(72);
  ListJob job("underline", &file);
  job.SetTextOnly(true);
  Font underlined(FONTMODERN, Dimension(12, 24), "Courier New");
  underlined.SetUnderline(true);
  job.SetFont(underlined);
  const int h = job.CanvasArea().Height();
  job.objects.push_back(std::make_unique<TextObject>(Point(100, h - 100), "underlined"));
  ASSERT_TRUE(job.Start());
  const GreyPage page = Render(dir.File("u.pdf"), dir.File("page"));
  // Near the bottom of the word's cells (100 points below the canvas top):
  // a row dark across most of its ten cells of 12 points.
  const int cellBottom = int(14.17 + 100);
  int best = 0;
  for (int y = cellBottom - 12; y <= cellBottom; ++y) best = std::max(best, page.DarkInRow(y));
  EXPECT_GT(best, 10 * 12 * 8 / 10);
}
