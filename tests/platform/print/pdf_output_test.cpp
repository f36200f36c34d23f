// Our PDF writer and the road of a page job's file: the page device, fonts
// embedded as subsets, the tagged renderer's device context, and the
// temporary files of jobs on their way to the spooler.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/print/internal/pdf_writer.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printer.h"
#include "platform/print/printer_dc.h"
#include "platform/print/temp_files.h"
#include "platform/spool/spooler.h"
#include "support/comma_locale.h"
#include "support/commands.h"
#include "support/work_dir.h"

using namespace print;

namespace {

class ScriptedJob : public Printer {
 public:
  using Printer::Printer;
  std::function<void(ScriptedJob&)> page;
  bool PrinterExpose(int) override {
    if (page) page(*this);
    return false;
  }
};

// The fonts pdffonts lists: name, embedded, subset.
struct FontRow {
  std::string name;
  bool embedded = false, subset = false;
};
std::vector<FontRow> Fonts(const std::string& pdf) {
  std::istringstream lines(testsupport::CommandOutput("pdffonts '" + pdf + "'"));
  std::vector<FontRow> rows;
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // heading and rule
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // name type... encoding emb sub uni object generation
    if (f.size() < 7) continue;
    rows.push_back({f[0], f[f.size() - 5] == "yes", f[f.size() - 4] == "yes"});
  }
  return rows;
}

std::string Text(const std::string& pdf) { return testsupport::CommandOutput("pdftotext '" + pdf + "' -"); }

const std::string kHungarian = "Árvíztűrő tükörfúrógép ŐŰ őű";

}  // namespace

TEST(PageDevice, MetricsOfThePaperAtItsResolution) {
  struct Case {
    int orientation, dpi;
    int width, height, physicalWidth, physicalHeight, offset;
  };
  // A4 less 5 mm at each edge, as the metrics have always been.
  const Case cases[] = {{1, 1200, 9451, 13567, 9924, 14028, 240},
                        {2, 1200, 13567, 9451, 14028, 9924, 240},
                        {1, 300, 2363, 3392, 2481, 3507, 60},
                        {1, 600, 4724, 6783, 4962, 7014, 120},
                        {1, 0, 9451, 13567, 9924, 14028, 240}};
  for (const Case& c : cases) {
    for (bool toFile : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.dpi << " dpi, orientation " << c.orientation << (toFile ? ", file" : ""));
      const PageDevice d =
          PageDevice::For(toFile ? "" : spool::kBuiltInPrinter, toFile, c.orientation, c.dpi);
      EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSX), c.dpi ? c.dpi : 1200);
      EXPECT_EQ(d.GetDeviceCaps(LOGPIXELSY), c.dpi ? c.dpi : 1200);
      EXPECT_EQ(d.GetDeviceCaps(HORZRES), c.width);
      EXPECT_EQ(d.GetDeviceCaps(VERTRES), c.height);
      EXPECT_EQ(d.GetDeviceCaps(PHYSICALWIDTH), c.physicalWidth);
      EXPECT_EQ(d.GetDeviceCaps(PHYSICALHEIGHT), c.physicalHeight);
      EXPECT_EQ(d.GetDeviceCaps(PHYSICALOFFSETX), c.offset);
      EXPECT_EQ(d.GetDeviceCaps(PHYSICALOFFSETY), c.offset);
      EXPECT_EQ(d.PaperWidthPt(), c.orientation == 2 ? 842 : 595);
    }
  }
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
}

TEST(PdfWriter, EveryFaceAndStyleIsEmbeddedAsASubsetAndAccentsExtract) {
  testsupport::TempWorkDir dir;
  PrintingDevice file = PrintingDevice::ToFile(dir.File("faces.pdf"));
  ScriptedJob job("faces", &file);
  job.page = [](ScriptedJob& p) {
    int y = 12000;
    for (const char* face : {"Arial", "Courier New"})
      for (int style = 0; style < 4; ++style) {
        Font font(FONTANY, 12.0, face);
        font.SetBold(style & 1);
        font.SetItalic(style & 2);
        p.SetFont(font);
        p.TextPrint(kHungarian, Point(0, y));
        y -= 400;
      }
  };
  ASSERT_TRUE(job.Start());
  const std::vector<FontRow> fonts = Fonts(dir.File("faces.pdf"));
  ASSERT_EQ(fonts.size(), 8u);
  for (const FontRow& f : fonts) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(f.embedded);
    EXPECT_TRUE(f.subset);
    EXPECT_EQ(f.name.size() > 7 ? f.name[6] : ' ', '+');
  }
  // Eight whole faces of Liberation weigh more than 2 MB; their subsets of
  // some twenty letters a small part of that.
  EXPECT_LT(std::filesystem::file_size(dir.File("faces.pdf")), 200000u);
  std::string text = Text(dir.File("faces.pdf"));
  size_t count = 0;
  for (size_t at = 0; (at = text.find(kHungarian, at)) != std::string::npos; at += kHungarian.size()) ++count;
  EXPECT_EQ(count, 8u) << text;
}

// ASCII texts go to the page as their bytes, in a one-byte variant of the
// font: a page of them looks exactly as the page of their glyphs does, and
// its text extracts the same.
TEST(PdfWriter, AsciiTextsShowTheGlyphsTheirBytesStandFor) {
  testsupport::TempWorkDir dir;
  const PageDevice device = PageDevice::For("", true, 1, 600);
  const std::string text = "Ascii (bytes) \\ and ~{|}` 0123456789";
  const std::array<const char*, 2> faces = {"Liberation Sans", "Liberation Mono"};
  for (bool asBytes : {true, false}) {
    PdfWriter writer(device);
    ASSERT_TRUE(writer.Open(dir.File(asBytes ? "bytes.pdf" : "glyphs.pdf")));
    writer.NewPage();
    double y = 6000;
    for (const char* face : faces) {
      QFont qfont(face);
      qfont.setPixelSize(100);
      const QRawFont raw = QRawFont::fromFont(qfont);
      std::array<quint32, 128> glyphOf{};
      std::vector<quint32> glyphs;
      for (unsigned char c : text) {
        const QChar ch(c);
        int n = 1;
        ASSERT_TRUE(raw.glyphIndexesForChars(&ch, 1, &glyphOf[c], &n));
        glyphs.push_back(glyphOf[c]);
      }
      if (asBytes)
        writer.AsciiText(raw, glyphOf.data(), 1, 1, text, 300, y);
      else
        writer.Glyphs(raw, 1, 1, glyphs, 300, y);
      y -= 300;
    }
    ASSERT_TRUE(writer.Finish("ascii"));
  }
  auto render = [&](const std::string& name) {
    return testsupport::CommandOutput("pdftoppm -gray -r 100 -f 1 -l 1 '" + dir.File(name) + "'");
  };
  const std::string bytes = render("bytes.pdf"), glyphs = render("glyphs.pdf");
  EXPECT_GT(bytes.size(), 100000u);
  EXPECT_TRUE(bytes == glyphs) << "the pages differ";
  EXPECT_EQ(Text(dir.File("bytes.pdf")), Text(dir.File("glyphs.pdf")));
  EXPECT_NE(Text(dir.File("bytes.pdf")).find(text), std::string::npos) << Text(dir.File("bytes.pdf"));
  // Each face once as glyphs and once as bytes would be listed: here only
  // the faces the page names, both embedded.
  const std::vector<FontRow> fonts = Fonts(dir.File("bytes.pdf"));
  ASSERT_EQ(fonts.size(), 2u);
  for (const FontRow& f : fonts) EXPECT_TRUE(f.embedded && f.subset) << f.name;
}

// Faces with PostScript outlines (OpenType files with a CFF table, as the
// URW faces that come with Ghostscript are) go in whole, as such, and the
// names that resolve to the URW faces find their OpenType files, not their
// Type 1 files (which cannot be embedded): poppler draws every face without
// complaint and Ghostscript reads the texts, in ASCII and in glyphs.
TEST(PdfWriter, FacesWithPostScriptOutlinesAreEmbeddedAsSuchAndReadersShowThem) {
  std::vector<std::string> faces;
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    font.setPixelSize(100);
    if (!QRawFont::fromFont(font).fontTable("CFF ").isEmpty()) {
      faces.push_back(family.toStdString());
      break;
    }
  }
  if (faces.empty()) GTEST_SKIP() << "no face with PostScript outlines is installed";
  faces.insert(faces.end(), {"Times", "Courier", "Helvetica"});
  testsupport::TempWorkDir dir;
  const std::string ascii = "Hello PostScript outlines 0123";
  for (size_t n = 0; n < faces.size(); ++n) {
    const std::string& face = faces[n];
    SCOPED_TRACE(face);
    const std::string pdf = dir.File("face" + std::to_string(n) + ".pdf");
    PrintingDevice file = PrintingDevice::ToFile(pdf);
    ScriptedJob job("cff", &file);
    job.page = [&](ScriptedJob& p) {
      Font font(FONTANY, 14.0, face);
      for (bool bold : {false, true}) {
        font.SetBold(bold);
        p.SetFont(font);
        p.TextPrint(ascii, Point(0, bold ? 12000 : 13000));
        p.TextPrint(kHungarian, Point(0, bold ? 10000 : 11000));
      }
    };
    ASSERT_TRUE(job.Start());
    const std::vector<FontRow> fonts = Fonts(pdf);
    ASSERT_FALSE(fonts.empty());
    for (const FontRow& f : fonts) EXPECT_TRUE(f.embedded) << f.name;
    if (n == 0) {
      EXPECT_NE(testsupport::CommandOutput("pdffonts '" + pdf + "'").find("Type 0C (OT)"), std::string::npos);
    }
    const std::string poppler =
        testsupport::CommandOutput("pdftoppm -gray -r 100 -f 1 -l 1 '" + pdf + "' 2>" + dir.File("warnings"));
    const auto dark = std::count_if(poppler.begin(), poppler.end(), [](char c) { return uint8_t(c) < 128; });
    EXPECT_GT(dark, 2000) << "a blank page";
    std::ifstream warnings(dir.File("warnings"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(warnings), {}), "");
    const std::string read =
        testsupport::CommandOutput("gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- '" + pdf + "'");
    EXPECT_NE(read.find(ascii), std::string::npos) << read;
    EXPECT_NE(read.find("tükörfúrógép"), std::string::npos) << read;
  }
}

// Characters at a pitch of their own (the server's text jobs) set the PDF's
// character spacing, a fraction: a user's locale with a decimal comma must
// not reach the page's operators.
TEST(PdfWriter, ACommaLocaleChangesNoPosition) {
  const std::string locales = testsupport::CommaLocaleDir();
  ASSERT_FALSE(locales.empty()) << "localedef could not build " << testsupport::kCommaLocale;
  testsupport::TempWorkDir dir;
  auto print = [&](const std::string& name) {
    PrintingDevice file = PrintingDevice::ToFile(dir.File(name));
    ScriptedJob job("pitch", &file);
    job.page = [](ScriptedJob& p) {
      p.SetFont(Font(FONTANY, 10.0, "Courier New"));
      const std::u32string chars = U"Pitch 1.25 and 7,5";
      std::vector<int> xs;
      for (size_t i = 0; i < chars.size(); ++i) xs.push_back(int(1000 + i * 83));
      p.TextPrintAt(chars, xs, 9000);
      p.TextPrint("Arial 1/3", Point(1000, 8000));
    };
    return job.Start();
  };
  ASSERT_TRUE(print("point.pdf"));
  setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, testsupport::kCommaLocale), nullptr);
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  const bool printed = print("comma.pdf");
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  ASSERT_TRUE(printed);
  const auto point = testpdf::Words(dir.File("point.pdf")), comma = testpdf::Words(dir.File("comma.pdf"));
  ASSERT_EQ(point.size(), 1u);
  ASSERT_EQ(comma.size(), 1u);
  ASSERT_EQ(point[0].size(), comma[0].size());
  ASSERT_GE(point[0].size(), 5u);
  for (size_t i = 0; i < point[0].size(); ++i) {
    SCOPED_TRACE(point[0][i].text);
    EXPECT_EQ(comma[0][i].text, point[0][i].text);
    EXPECT_DOUBLE_EQ(comma[0][i].xMin, point[0][i].xMin);
    EXPECT_DOUBLE_EQ(comma[0][i].xMax, point[0][i].xMax);
  }
}

TEST(PrinterDC, DrawsTextInBoxesOnThePagesOfItsDocument) {
  testsupport::TempWorkDir dir;
  spool::SetOutputFolder("");
  auto dc = PrinterDC::Create(spool::kBuiltInPrinter, 1);
  ASSERT_TRUE(dc);
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  ASSERT_GT(dc->StartDoc("DOC_00000001"), 0);
  QFont font("Arial");
  font.setPixelSize(MulDiv(12, dpi, 72));
  for (int page = 1; page <= 2; ++page) {
    ASSERT_GT(dc->StartPage(), 0);
    dc->SelectFont(font);
    dc->DrawText(kHungarian + " " + std::to_string(page), QRect(0, 0, 8000, 400));
    // A box narrower than its text shows the text's start only.
    dc->DrawText("Eleje a sornak, vége messze jobbra", QRect(0, 1000, 1300, 400));
    ASSERT_GT(dc->EndPage(), 0);
  }
  ASSERT_GT(dc->EndDoc(), 0);
  EXPECT_EQ(dc->PagesStarted(), 2);
  EXPECT_EQ(dc->JobId(), 0);  // a file, not a spooler job
  ASSERT_FALSE(dc->OutputFile().empty());
  auto pages = testpdf::Words(dc->OutputFile());
  ASSERT_EQ(pages.size(), 2u);
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page + 1);
    std::string line;
    for (const auto& w : pages[size_t(page)]) line += w.text + " ";
    EXPECT_EQ(line.find(kHungarian + " " + std::to_string(page + 1)), 0u) << line;
    EXPECT_NE(line.find("Eleje"), std::string::npos) << line;
    EXPECT_EQ(line.find("jobbra"), std::string::npos) << line;
    // The box's top left: 5 mm from the paper's edges.
    EXPECT_NEAR(pages[size_t(page)].at(0).xMin, 14, 0.5);
  }
  for (const FontRow& f : Fonts(dc->OutputFile())) EXPECT_TRUE(f.embedded && f.subset) << f.name;
}

// Runs of text share a text object until a line or a clip ends it; a clip's
// end restores the font that was in force before it, so the text after it
// must select its own font again.
TEST(PrinterDC, TextAfterAClippedBoxOrALineKeepsItsOwnFont) {
  testsupport::TempWorkDir dir;
  auto dc = PrinterDC::Create(spool::kBuiltInPrinter, 1);
  ASSERT_TRUE(dc);
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  ASSERT_GT(dc->StartDoc("DOC_00000002", dir.File("fonts.pdf")), 0);
  ASSERT_GT(dc->StartPage(), 0);
  QFont arial("Arial"), courier("Courier New"), underlined("Arial");
  for (QFont* f : {&arial, &courier, &underlined}) f->setPixelSize(MulDiv(12, dpi, 72));
  underlined.setUnderline(true);
  dc->SelectFont(arial);
  dc->DrawText("Elso", QRect(0, 0, 8000, 400));
  dc->SelectFont(courier);
  dc->DrawText("Masodik nagyon hosszu sor", QRect(0, 500, 1500, 400));  // clipped
  dc->DrawText("Harmadik", QRect(0, 1000, 8000, 400));
  dc->SelectFont(underlined);
  dc->DrawText("Negyedik", QRect(0, 1500, 8000, 400));  // with its line
  dc->SelectFont(courier);
  dc->DrawText("Otodik", QRect(0, 2000, 8000, 400));
  ASSERT_GT(dc->EndPage(), 0);
  ASSERT_GT(dc->EndDoc(), 0);
  const std::string text = Text(dir.File("fonts.pdf"));
  for (const char* word : {"Elso", "Masodik", "Harmadik", "Negyedik", "Otodik"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
  // Every run written in Courier is read back through Courier's own glyphs.
  const auto pages = testpdf::Words(dir.File("fonts.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  for (const auto& w : pages[0]) {
    if (w.text != "Harmadik" && w.text != "Otodik") continue;
    EXPECT_NEAR((w.xMax - w.xMin) / w.text.size(), 7.2, 0.1) << w.text;  // Courier's pitch at 12 pt
  }
}

// Pages are written by a thread of their own: a write that fails there
// still stops the document and fails it, with nothing left behind.
TEST(PrinterDC, AWriteThatFailsStopsTheDocumentAndFailsIt) {
  testsupport::TempWorkDir dir;
  auto dc = PrinterDC::Create(spool::kBuiltInPrinter, 1);
  ASSERT_TRUE(dc);
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  // Files of this process may not grow beyond 64 KB while the document is
  // written (EFBIG instead of the signal).
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 64 * 1024;
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_GT(dc->StartDoc("DOC_00000003", dir.File("big.pdf")), 0);
  QFont font("Arial");
  font.setPixelSize(MulDiv(8, dpi, 72));
  int started = 0;
  for (int page = 1; page <= 400 && dc->StartPage() > 0; ++page) {
    ++started;
    dc->SelectFont(font);
    for (int line = 0; line < 60; ++line)
      dc->DrawText("Oldal " + std::to_string(page) + " sor " + std::to_string(line) + " " + kHungarian,
                   QRect(0, line * 200, 9000, 200));
    dc->EndPage();
  }
  const int ended = dc->EndDoc();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_LT(started, 400);
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.pdf")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.pdf.part")));
}

TEST(TempPdfFile, NamedAfterItsProcessPrivateAndRemoved) {
  testsupport::TempWorkDir dir;
  std::string path;
  {
    TempPdfFile temp(dir.path());
    ASSERT_TRUE(temp.Created());
    path = temp.Path();
    const std::string name = std::filesystem::path(path).filename();
    EXPECT_EQ(name.rfind("rivodiva-" + std::to_string(getpid()) + "-", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::path(path).extension(), ".pdf");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TempPdfFile second(dir.path());
    EXPECT_NE(second.Path(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  TempPdfFile nowhere(dir.File("no-such-folder"));
  EXPECT_FALSE(nowhere.Created());
  EXPECT_EQ(nowhere.CreateError(), ENOENT);
}

TEST(TempPdfFile, SweepRemovesOnlyTheFilesOfProcessesThatAreGone) {
  testsupport::TempWorkDir dir;
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // its pid now names no process
  const std::string gone = std::to_string(child), self = std::to_string(getpid());
  struct Case {
    std::string name;
    bool swept;
  } cases[] = {
      {"rivodiva-" + gone + "-0-1a2b3c4d.pdf", true},
      {"rivodiva-" + gone + "-x.pdf", true},
      {"rivodiva-" + self + "-0-1a2b3c4d.pdf", false},  // this process's own
      {"rivodiva-1-0-1a2b3c4d.pdf", false},             // a live process
      {"rivodiva-" + gone + "-0.txt", false},           // not ours
      {"rivodiva-" + gone + ".pdf", false},
      {"rivodiva--1.pdf", false},
      {"other-" + gone + "-1.pdf", false},
  };
  for (const Case& c : cases) dir.Write(c.name, "%PDF-1.4\n");
  // A folder and a link named like a leftover are never touched.
  std::filesystem::create_directory(dir.File("rivodiva-" + gone + "-dir.pdf"));
  std::filesystem::create_symlink(dir.File(cases[2].name), dir.File("rivodiva-" + gone + "-link.pdf"));
  EXPECT_EQ(SweepLeftoverFiles(dir.path()), 2);
  for (const Case& c : cases) EXPECT_EQ(dir.Exists(c.name), !c.swept) << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir.File("rivodiva-" + gone + "-dir.pdf")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("rivodiva-" + gone + "-link.pdf")));
  EXPECT_EQ(SweepLeftoverFiles(dir.File("no-such-folder")), 0);
}
