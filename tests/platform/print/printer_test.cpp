// The page printer on real devices: PDF files of our own writer, the
// built-in file printer, and CUPS queues of the private cupsd.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <filesystem>

#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printer.h"
#include "platform/spool/spooler.h"
#include "support/scripted_print_dialogs.h"
#include "support/work_dir.h"

using namespace print;

namespace {

// A job that runs a list of pages, each a function drawing on the printer.
class ScriptedJob : public Printer {
 public:
  using Printer::Printer;
  std::vector<std::function<void(ScriptedJob&)>> pages;
  std::vector<int> exposed;
  bool PrinterExpose(int page) override {
    exposed.push_back(page);
    if (size_t(page) <= pages.size()) pages[page - 1](*this);
    return size_t(page) < pages.size();
  }
};

// A device that writes the PDF file `pdf` at `dpi`.
PrintingDevice PdfAt(const std::string& pdf, int dpi) {
  PrintingDevice device = PrintingDevice::ToFile(pdf);
  device.SetResolution(dpi);
  return device;
}

// A scripted job of a PDF file of its own at `dpi`, by the paint engine or
// as text only.
struct PdfJob {
  PdfJob(const std::string& title, const std::string& pdf, int dpi, bool textOnly)
      : file(PdfAt(pdf, dpi)), job(title, &file) {
    job.SetTextOnly(textOnly);
  }
  PrintingDevice file;
  ScriptedJob job;
};

// Points of a canvas x in device units (the left margin is 5 mm).
double XPoints(int x, int dpi) { return 5 / 25.4 * 72 + x * 72.0 / dpi; }

}  // namespace

TEST(PrintFont, CellFontsHaveTheirCellOnTheDevice) {
  testsupport::TempWorkDir dir;
  struct Case {
    int dpi;
    double cpi, lpi;
  };
  const Case cases[] = {{300, 10, 6}, {300, 16.5, 6}, {600, 10, 6},    {600, 16.5, 6}, {600, 4, 6},
                        {600, 9, 6},  {1200, 10, 6},  {1200, 16.5, 6}, {1200, 6, 8}};
  for (const Case& c : cases) {
    PrintingDevice file = PdfAt(dir.File("cell.pdf"), c.dpi);
    Printer printer("cell", &file);
    ASSERT_TRUE(printer.IsValid());
    ASSERT_EQ(GetDeviceCaps(printer.Handle(), LOGPIXELSX), c.dpi);
    ASSERT_EQ(GetDeviceCaps(printer.Handle(), LOGPIXELSY), c.dpi);
    Dimension cell(int(c.dpi / c.cpi), int(c.dpi / c.lpi));
    Font font(FONTMODERN, cell, "Courier New");
    Font::OnDevice onDevice = font.ForDevice(printer.Handle()->Dpi());
    QFontMetricsF m(onDevice.font);
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.cpi << " cpi, " << c.lpi << " lpi");
    EXPECT_NEAR(m.height() * onDevice.scaleY, cell.Height, 0.01);
    for (QChar ch : QStringLiteral("0W.iM"))
      EXPECT_NEAR(m.horizontalAdvance(ch) * onDevice.scaleX, cell.Width, 0.01) << QString(ch).toStdString();
    printer.SetFont(font);
    EXPECT_EQ(printer.SizeText("TestText"), Dimension(8 * cell.Width, cell.Height));
  }
}

// Texts are measured as the face's shaper lays them out, ligatures
// included, whether the width comes from the cached advances or not.
TEST(Printer, TextWidthsAreTheShapersWidths) {
  testsupport::TempWorkDir dir;
  PrintingDevice file = PdfAt(dir.File("widths.pdf"), 600);
  Printer printer("widths", &file);
  ASSERT_TRUE(printer.IsValid());
  const std::vector<std::string> texts = {"Description of article 1234", "   12345.67", "office affine fluff",
                                          "Rechnung ffi|ffl", "A\tB", "árvíztűrő tükörfúrógép",
                                          "  trailing  ", "VAV Te. To, Ty", "x",
                                          // characters all measured before
                                          "article 1234 Description", "Tea, Toast. 67"};
  for (const char* face : {"Arial", "DejaVu Sans", "Courier New", "Times New Roman"}) {
    for (bool bold : {false, true}) {
      Font font(FONTANY, 10.0, face);
      font.SetBold(bold);
      printer.SetFont(font);
      const Font::OnDevice onDevice = font.ForDevice(600);
      const QFontMetricsF m(onDevice.font);
      // The texts while the font has measured little (the shaper measures
      // them), then again with others after it has measured much (its
      // characters are probed and their widths summed).
      std::vector<std::string> measured = texts;
      measured.push_back(std::string(1200, 'w'));
      measured.insert(measured.end(), texts.begin(), texts.end());
      measured.push_back("Twelve new keys: QZ?jk#%&*+=");
      for (const std::string& text : measured) {
        const double shaped = m.horizontalAdvance(QString::fromStdString(text)) * onDevice.scaleX;
        EXPECT_EQ(printer.SizeText(text).Width, int(std::lround(shaped)))
            << face << (bold ? " bold: " : ": ") << text;
      }
    }
  }
}

// Both ways to a PDF: the paint engine, and the direct writer of text-only jobs.
TEST(Printer, PdfPagesCarryTextWhereItWasPut) {
  for (bool textOnly : {false, true}) {
    SCOPED_TRACE(textOnly ? "text only" : "paint engine");
    testsupport::TempWorkDir dir;
    const int dpi = 600;
    PdfJob pdf("Proba", dir.File("out.pdf"), dpi, textOnly);
    ScriptedJob& job = pdf.job;
    ASSERT_TRUE(job.IsValid());
    const BoundingBox canvas = job.CanvasArea();
    // A4 less 5 mm on every side.
    EXPECT_NEAR(canvas.Width(), (210 - 10) / 25.4 * dpi, 5);
    EXPECT_NEAR(canvas.Height(), (297 - 10) / 25.4 * dpi, 5);
    EXPECT_EQ(canvas.Origin, Point(0, 0));
    const Dimension cell(60, 100);
    job.pages.push_back([&](ScriptedJob& p) {
      p.SetFont(Font(FONTMODERN, cell, "Courier New"));
      p.TextPrint("Elso", Point(0, canvas.Top() - cell.Height));          // top line
      p.TextPrintAt(U"AB", {600, 1200}, canvas.Top() - 3 * cell.Height);  // two columns apart
      p.TextPrint("Lent", Point(120, 0));                                 // bottom line
    });
    job.pages.push_back([&](ScriptedJob& p) {
      p.TextPrintAt(U"Árvíztűrő", {0, 60, 120, 180, 240, 300, 360, 420, 480}, 1000);
    });
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(job.exposed, (std::vector<int>{1, 2}));
    ASSERT_EQ(testpdf::PageCount(dir.File("out.pdf")), 2);
    auto pages = testpdf::Words(dir.File("out.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    auto find = [&](int page, const std::string& text) -> const testpdf::Word* {
      for (const auto& w : pages[page])
        if (w.text == text) return &w;
      return nullptr;
    };
    const double top = 5 / 25.4 * 72, bottom = (297 - 5) / 25.4 * 72, lineH = 100 * 72.0 / dpi;
    const auto* first = find(0, "Elso");
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->xMin, XPoints(0, dpi), 0.5);
    EXPECT_NEAR(first->yMin, top, lineH * 0.3);
    EXPECT_NEAR(first->xMax - first->xMin, 4 * 60 * 72.0 / dpi, 0.5);  // four cells wide
    const auto* a = find(0, "A");
    const auto* b = find(0, "B");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->xMin, XPoints(600, dpi), 0.5);
    EXPECT_NEAR(b->xMin, XPoints(1200, dpi), 0.5);
    EXPECT_NEAR(a->yMin, top + 2 * lineH, lineH * 0.3);
    const auto* low = find(0, "Lent");
    ASSERT_TRUE(low);
    EXPECT_NEAR(low->yMax, bottom, lineH * 0.3);
    EXPECT_NEAR(low->xMin, XPoints(120, dpi), 0.5);
    ASSERT_FALSE(pages[1].empty());
    EXPECT_EQ(pages[1][0].text, "Árvíztűrő");
  }
}

TEST(Printer, PageRangeSkipsPagesBeforeAndStopsAfter) {
  for (bool textOnly : {false, true}) {
    SCOPED_TRACE(textOnly ? "text only" : "paint engine");
    testsupport::TempWorkDir dir;
    PrintingDevice file = PrintingDevice::ToFile(dir.File("range.pdf"));
    ScriptedJob job("range", &file);
    job.SetTextOnly(textOnly);
    for (int i = 1; i <= 5; ++i)
      job.pages.push_back([i](ScriptedJob& p) {
        p.SetFont(Font(FONTMODERN, Dimension(120, 200), "Courier New"));
        p.TextPrint("Page" + std::to_string(i), Point(0, 1000));
      });
    ASSERT_TRUE(job.Start(2, 3));
    EXPECT_EQ(job.exposed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(job.PagesPrinted(), 2);
    auto pages = testpdf::Words(dir.File("range.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].at(0).text, "Page2");
    EXPECT_EQ(pages[1].at(0).text, "Page3");
  }
}

TEST(Printer, BuiltInPrinterWritesOnePdfPerJobIntoItsFolder) {
  testsupport::TempWorkDir dir;
  spool::SetOutputFolder("");
  PrintingDevice builtIn(spool::kBuiltInPrinter);
  ASSERT_TRUE(builtIn.IsValid());
  for (int n = 1; n <= 2; ++n) {
    ScriptedJob job("job " + std::to_string(n), &builtIn);
    job.pages.push_back([n](ScriptedJob& p) {
      p.SetFont(Font(FONTMODERN, Dimension(120, 200), "Courier New"));
      p.TextPrint("Job" + std::to_string(n), Point(0, 500));
    });
    ASSERT_TRUE(job.Start());
    EXPECT_EQ(job.OutputFile(), dir.path() + "KWPRINT-OUT/job-0000000" + std::to_string(n) + ".pdf");
    auto pages = testpdf::Words(job.OutputFile());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].at(0).text, "Job" + std::to_string(n));
  }
  // Nothing half-written is left behind.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "KWPRINT-OUT"))
    EXPECT_EQ(e.path().extension(), ".pdf") << e.path();
}

TEST(PrintingDevice, ValidOnlyForPrintersTheSpoolerKnows) {
  EXPECT_FALSE(PrintingDevice("no such printer").IsValid());
  EXPECT_FALSE(PrintingDevice("").IsValid());
  EXPECT_TRUE(PrintingDevice(spool::kBuiltInPrinter).IsValid());
  Printer none("x", nullptr);
  EXPECT_TRUE(none.IsValid());  // the default printer, never nothing
  spool::SetBuiltInPrinterEnabled(false);
  EXPECT_FALSE(PrintingDevice(spool::kBuiltInPrinter).IsValid());
  spool::SetBuiltInPrinterEnabled(true);
}

TEST(PrintingDevice, SetupTakesThePrinterChosenInTheDialog) {
  gui::ScopedScriptedPrintDialogs dialogs;
  PrintingDevice device(spool::kBuiltInPrinter);
  dialogs->Cancel();
  EXPECT_FALSE(device.Setup());
  EXPECT_EQ(device.Device(), spool::kBuiltInPrinter);
  dialogs->Choose("no such printer");
  EXPECT_FALSE(device.Setup());
  EXPECT_EQ(device.Device(), spool::kBuiltInPrinter);
  ASSERT_EQ(dialogs->shown().size(), 2u);
  EXPECT_EQ(dialogs->shown()[0].printerName, spool::kBuiltInPrinter);
}

TEST(Printer, TextOnlyPdfCarriesEveryCharacter) {
  // Every printable ASCII character and the Hungarian letters, whatever
  // glyph numbers the face gives them.
  testsupport::TempWorkDir dir;
  std::u32string all;
  for (char32_t c = 0x21; c < 0x7F; ++c) all += c;
  const std::u32string hungarian = U"áéíóöőúüűÁÉÍÓÖŐÚÜŰ";
  PdfJob pdf("chars", dir.File("chars.pdf"), 600, true);
  ScriptedJob& job = pdf.job;
  job.pages.push_back([&](ScriptedJob& p) {
    p.SetFont(Font(FONTMODERN, Dimension(30, 100), "Courier New"));
    for (const std::u32string* line : std::initializer_list<const std::u32string*>{&all, &hungarian}) {
      std::vector<int> xs;
      for (size_t i = 0; i < line->size(); ++i) xs.push_back(int(i) * 29);
      p.TextPrintAt(*line, xs, line == &all ? 5000 : 4800);
    }
  });
  ASSERT_TRUE(job.Start());
  auto pages = testpdf::Words(dir.File("chars.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2u);
  EXPECT_EQ(pages[0][0].text, QString::fromUcs4(all.data(), qsizetype(all.size())).toStdString());
  EXPECT_EQ(pages[0][1].text, QString::fromUcs4(hungarian.data(), qsizetype(hungarian.size())).toStdString());
  EXPECT_NEAR(pages[0][0].xMax - pages[0][0].xMin, (93 * 29 + 30) * 72.0 / 600, 0.5);
}

TEST(Printer, TextOnlyPdfPlacesEachSizeOfAFaceByItsOwnAdvances) {
  // One face at several sizes in one job (a report's body, title and footer
  // fonts): every word of a text lands where the text's own measure puts it.
  testsupport::TempWorkDir dir;
  constexpr int kDpi = 600;
  PdfJob pdf("sizes", dir.File("sizes.pdf"), kDpi, true);
  ScriptedJob& job = pdf.job;
  struct Line {
    double points;
    std::string first, second;      // the text is first + " " + second
    int firstWidth = 0, width = 0;  // device units, as SizeText measures them
  };
  std::vector<Line> lines = {{10, "Customer", "462"},
                             {22, "Customer", "462"},
                             {11, "Árvíztűrő", "tükörfúrógép"},
                             {10, "Amount", "1,234.50"}};
  job.pages.push_back([&](ScriptedJob& p) {
    int y = 6000;
    for (Line& line : lines) {
      p.SetFont(Font(FONTANY, line.points, "Arial"));
      line.firstWidth = p.SizeText(line.first + " ").Width;
      line.width = p.SizeText(line.first + " " + line.second).Width;
      p.TextPrint(line.first + " " + line.second, Point(0, y));
      y -= 600;
    }
  });
  ASSERT_TRUE(job.Start());
  auto pages = testpdf::Words(dir.File("sizes.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 2 * lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].first + " at " + std::to_string(lines[i].points) + " points");
    const testpdf::Word& first = pages[0][2 * i];
    const testpdf::Word& second = pages[0][2 * i + 1];
    EXPECT_EQ(first.text, lines[i].first);
    EXPECT_EQ(second.text, lines[i].second);
    EXPECT_NEAR(first.xMin, pages[0][0].xMin, 0.01);
    EXPECT_NEAR(second.xMin - first.xMin, lines[i].firstWidth * 72.0 / kDpi, 0.3);
    EXPECT_NEAR(second.xMax - first.xMin, lines[i].width * 72.0 / kDpi, 0.3);
  }
}

TEST(Printer, PaddedTextsKeepEveryWordWhereTheTextsMeasurePutsIt) {
  // Fields come padded with blanks, before a number and between columns;
  // a face may be stretched to a cell. Every word starts where the width of
  // the text before it says, whatever the blanks become in the PDF.
  testsupport::TempWorkDir dir;
  constexpr int kDpi = 600;
  PdfJob pdf("padded", dir.File("padded.pdf"), kDpi, true);
  ScriptedJob& job = pdf.job;
  const std::vector<std::string> texts = {"      12.50", "Customer          462", "A B  C   D", "          ",
                                          "x"};
  const std::vector<Font> fonts = {Font(FONTANY, 10.0, "Arial"),
                                   Font(FONTMODERN, Dimension(30, 100), "Courier New"),
                                   Font(FONTMODERN, Dimension(90, 100), "Courier New")};
  struct Expected {
    std::string word;
    double x;  // points from the text's start
  };
  // A page for each font; no word shows twice on a page.
  std::vector<std::vector<Expected>> expected(fonts.size());
  for (size_t f = 0; f < fonts.size(); ++f)
    job.pages.push_back([&, f](ScriptedJob& p) {
      p.SetFont(fonts[f]);
      int y = 6000;
      for (const std::string& text : texts) {
        for (size_t at = text.find_first_not_of(' '); at != std::string::npos;
             at = text.find_first_not_of(' ', text.find(' ', at))) {
          const std::string word = text.substr(at, text.find(' ', at) - at);
          expected[f].push_back({word, p.SizeText(text.substr(0, at)).Width * 72.0 / kDpi});
        }
        p.TextPrint(text, Point(1000, y));
        y -= 300;
      }
    });
  ASSERT_TRUE(job.Start());
  auto pages = testpdf::Words(dir.File("padded.pdf"));
  ASSERT_EQ(pages.size(), fonts.size());
  for (size_t f = 0; f < fonts.size(); ++f) {
    SCOPED_TRACE("font " + std::to_string(f));
    EXPECT_EQ(pages[f].size(), expected[f].size());
    for (const Expected& e : expected[f]) {
      auto w = std::find_if(pages[f].begin(), pages[f].end(),
                            [&](const testpdf::Word& w) { return w.text == e.word; });
      ASSERT_NE(w, pages[f].end()) << e.word;
      EXPECT_NEAR(w->xMin, XPoints(1000, kDpi) + e.x, 0.3) << e.word;
    }
  }
}

TEST(PrintingDevice, LandscapeTurnsTheCanvas) {
  testsupport::TempWorkDir dir;
  PrintingDevice portrait = PrintingDevice::ToFile(dir.File("p.pdf"));
  PrintingDevice landscape = PrintingDevice::ToFile(dir.File("l.pdf"));
  landscape.SetOrientation(DMORIENT_LANDSCAPE);
  EXPECT_EQ(landscape.Orientation(), DMORIENT_LANDSCAPE);
  Printer p("p", &portrait), l("l", &landscape);
  EXPECT_GT(p.CanvasArea().Height(), p.CanvasArea().Width());
  EXPECT_GT(l.CanvasArea().Width(), l.CanvasArea().Height());
  EXPECT_EQ(l.CanvasArea().Width(), p.CanvasArea().Height());
}
