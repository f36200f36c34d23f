#include "platform/print/printer.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "platform/print/internal/job_output.h"
#include "platform/print/internal/pdf_numbers.h"
#include "platform/print/internal/pdf_writer.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"

namespace print {

Printer::Printer(const std::string& jobName, const PrintingDevice* device) : jobName_(jobName) {
  PrintingDevice chosen = device && device->IsValid() ? *device : PrintingDevice();
  if (!chosen.IsValid()) return;
  printerName_ = chosen.Device();
  givenFile_ = outputFile_ = chosen.OutputFile();
  page_ = PageDevice::For(chosen.Device(), !chosen.OutputFile().empty(), chosen.Orientation(),
                          chosen.Resolution());
  valid_ = true;
}

Printer::~Printer() = default;

bool Printer::Start(int fromPage, int toPage) {
  if (!valid_ || running_) return false;
  if (fromPage < 1) fromPage = 1;
  abandoned_ = false;
  jobId_ = 0;
  PdfWriter writer(page_);
  JobOutput output(printerName_, givenFile_);
  if (!output.Open(writer)) return false;
  if (!output.OutputFile().empty()) outputFile_ = output.OutputFile();
  // The job's state is put back however PrinterExpose leaves (a run-time
  // error included); the output's file goes with it.
  struct Running {
    Printer& p;
    explicit Running(Printer& printer) : p(printer) { p.running_ = true; }
    ~Running() { p.running_ = false, p.text_ = nullptr; }
  } running(*this);
  pagesPrinted_ = 0;
  for (int page = 1; toPage <= 0 || page <= toPage; ++page) {
    if (page >= fromPage) {
      writer.NewPage();
      text_ = &writer;
      ++pagesPrinted_;
    } else {
      text_ = nullptr;  // laid out, not printed
    }
    if (!PrinterExpose(page)) break;
  }
  text_ = nullptr;
  if (abandoned_) return false;  // the output discards its file
  const bool ok = output.Complete(writer, jobName_, documentName_);
  jobId_ = output.JobId();
  submission_ = output.Submission();
  return ok;
}

BoundingBox Printer::CanvasArea() const {
  if (!valid_) return {};
  if (canvas_.Width == 0) canvas_ = Dimension(page_.Width(), page_.Height());  // fixed for the job
  return BoundingBox(Point(0, 0), canvas_);
}

const Printer::RunFont& Printer::CurrentRunFont() const {
  if (runFont_) return *runFont_;
  for (const auto& [font, prepared] : runFonts_)
    if (font == font_) return *(runFont_ = prepared.get());
  auto rf = std::make_unique<RunFont>();
  Font::OnDevice d = font_.ForDevice(page_.Dpi());
  rf->qfont = d.font;
  rf->scaleX = d.scaleX;
  rf->scaleY = d.scaleY;
  rf->raw = QRawFont::fromFont(rf->qfont);
  QFontMetricsF m(rf->qfont);
  rf->descent = m.descent();
  rf->height = m.height();
  rf->lineHeight = int(std::lround(rf->height * rf->scaleY));
  if (runFonts_.size() >= 16) runFonts_.erase(runFonts_.begin());
  runFonts_.emplace_back(font_, std::move(rf));
  return *(runFont_ = runFonts_.back().second.get());
}

void Printer::SetFont(const Font& font) {
  if (runFont_ && font == font_) return;
  font_ = font;
  runFont_ = nullptr;
}

Dimension Printer::SizeText(const std::string& text) const {
  if (!valid_) return {};
  const RunFont& rf = CurrentRunFont();
  double width = 0;
  if (PlainWidth(rf, text, width)) return Dimension(int(pdf::Rounded(width * rf.scaleX)), LineHeight(rf));
  // Layouts measure the same few texts again and again (a line height per
  // font change): the shaper's answers are kept with the font.
  auto& sizes = const_cast<RunFont&>(rf).sizes;
  if (auto it = sizes.find(text); it != sizes.end()) return it->second;
  const_cast<RunFont&>(rf).shapedChars += int64_t(text.size());
  width = QFontMetricsF(rf.qfont).horizontalAdvance(QString::fromStdString(text));
  Dimension size(int(std::lround(width * rf.scaleX)), LineHeight(rf));
  if (sizes.size() < 64) sizes.emplace(text, size);
  return size;
}

int Printer::LineHeight(const RunFont& rf) { return rf.lineHeight; }

bool Printer::GlyphsOf(const RunFont& rf, const std::u32string& chars, std::vector<quint32>& glyphs) const {
  glyphs.clear();
  glyphs.reserve(chars.size());
  for (char32_t ch : chars) {
    if (ch >= 0x10000 || (ch >= 0xD800 && ch < 0xE000)) return false;
    glyphs.push_back(const_cast<RunFont&>(rf).glyphs.Of(rf.raw, char16_t(ch)));
  }
  return true;
}

quint32 Printer::LearnAscii(const RunFont& rf, unsigned char c) {
  auto& font = const_cast<RunFont&>(rf);
  const quint32 glyph = font.glyphs.Of(rf.raw, char16_t(c));
  font.asciiAdvance[c] = rf.raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
  font.asciiGlyph[c] = glyph;
  font.knownGlyphs.Add(c);
  return glyph;
}

bool Printer::KnowAscii(const RunFont& rf, std::string_view text) {
  if (rf.knownGlyphs.HasAll(text)) return true;
  if (!rt::IsAscii(text)) return false;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (rf.asciiGlyph[c] == RunFont::kUnknownGlyph) LearnAscii(rf, c);
  }
  return true;
}

bool Printer::AsciiGlyphs(const RunFont& rf, std::string_view text, std::vector<quint32>& glyphs,
                          std::vector<double>* advances) const {
  glyphs.resize(text.size());
  quint32* out = glyphs.data();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    quint32 glyph = rf.asciiGlyph[c];
    if (glyph == RunFont::kUnknownGlyph) glyph = LearnAscii(rf, c);
    out[i] = glyph;
  }
  if (advances) {
    advances->resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
      (*advances)[i] = rf.asciiAdvance[static_cast<unsigned char>(text[i])];
  }
  return true;
}

bool Printer::PlainWidth(const RunFont& rf, const std::string& text, double& width) const {
  // Mostly every character is known: one check of the text, then their sum.
  if (rf.plainKnown.HasAll(text)) {
    int64_t sum = 0;
    if (rf.samePlainAdvance >= 0)
      sum = int64_t(text.size()) * rf.samePlainAdvance;
    else
      for (unsigned char c : text) sum += rf.plainAdvance[c];
    width = double(sum) / 65536;
    return true;
  }
  int64_t sum = 0;
  for (unsigned char c : text) {
    if (c >= 0x80) return false;  // the shaper decides
    const int64_t advance = rf.plainAdvance[c];
    if (advance < 0) return rf.shapedChars >= RunFont::kProbeAfter && ProbedWidth(rf, text, width);
    sum += advance;
  }
  width = double(sum) / 65536;
  return true;
}

bool Printer::ProbedWidth(const RunFont& rf, const std::string& text, double& width) const {
  auto& font = const_cast<RunFont&>(rf);
  auto& keeps = font.keepsAdvance;
  std::vector<quint32> glyphs;
  std::vector<double> advances;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;  // tabs, controls and other code points: the shaper decides
    if (keeps[c] != 0) continue;
    // One look per character: c beside every printable character, on both
    // sides, shaped as the measuring does and summed from the advances.
    std::string probe;
    for (char n = 0x20; n <= 0x7E; ++n) probe += {char(c), n};
    probe += char(c);
    double sum = 0;
    AsciiGlyphs(rf, probe, glyphs, &advances);
    for (double a : advances) sum += a;
    keeps[c] = QFontMetricsF(rf.qfont).horizontalAdvance(QString::fromLatin1(probe)) == sum ? 1 : -1;
    const double fixed = rf.asciiAdvance[c] * 65536;
    if (keeps[c] > 0 && fixed >= 0 && fixed < 1e12 && fixed == std::floor(fixed)) {
      const int64_t advance = int64_t(fixed);
      font.plainAdvance[c] = advance;
      font.plainKnown.Add(c);
      if (font.samePlainAdvance == RunFont::kNoAdvance)
        font.samePlainAdvance = advance;
      else if (font.samePlainAdvance != advance)
        font.samePlainAdvance = RunFont::kMixedAdvances;
    }
  }
  width = 0;
  for (unsigned char c : text) {
    if (keeps[c] < 0) return false;
    width += rf.asciiAdvance[c];
  }
  return true;
}

void Printer::TextPrint(const std::string& text, Point at) {
  if (!text_) return;
  // Blanks at the end of a text leave no mark (fields come padded to their
  // width), unless the text is underlined.
  const std::string_view shown = font_.Underline()
                                     ? std::string_view(text)
                                     : std::string_view(text).substr(0, text.find_last_not_of(' ') + 1);
  if (shown.empty()) return;
  const RunFont& rf = CurrentRunFont();
  const double baseline = at.Y + rf.descent * rf.scaleY;
  // ASCII without an underline, most texts: the page keeps the bytes, and
  // the glyphs are found as the page is written.
  if (!font_.Underline() && KnowAscii(rf, shown)) {
    text_->AsciiText(rf.raw, rf.asciiGlyph.data(), rf.scaleX, rf.scaleY, shown, at.X, baseline);
    return;
  }
  // Report texts are mostly ASCII: their glyphs and advances come from the
  // font's caches; other texts are mapped by the face as a whole.
  // Buffers kept from text to text: a page has thousands.
  std::vector<quint32>& glyphs = glyphsScratch_;
  // The advances only for an underline: the writer sets the glyphs by them.
  std::vector<double>& advances = advancesScratch_;
  const bool underline = font_.Underline();
  if (!AsciiGlyphs(rf, shown, glyphs, underline ? &advances : nullptr)) {
    const QList<quint32> found =
        rf.raw.glyphIndexesForString(QString::fromUtf8(shown.data(), qsizetype(shown.size())));
    glyphs.assign(found.begin(), found.end());
    advances.clear();
    if (underline)
      for (const QPointF& a : rf.raw.advancesForGlyphIndexes(found)) advances.push_back(a.x());
  }
  text_->Glyphs(rf.raw, rf.scaleX, rf.scaleY, glyphs, at.X, baseline);
  if (underline) {
    double x = at.X;
    for (double a : advances) x += a * rf.scaleX;
    // The writer draws glyphs only: the underline is a line of its own.
    const double under = at.Y + rf.descent * rf.scaleY - rf.raw.underlinePosition() * rf.scaleY;
    text_->Line(at.X, under, x, under, std::max(1.0, rf.raw.lineThickness() * rf.scaleY));
  }
}

int Printer::PenWidth() const {
  // About a sixth of a millimetre, whatever the resolution.
  return std::max(1, page_.Dpi() / 150);
}

void Printer::LineDraw(Point from, Point to, int width) {
  if (text_) text_->Line(from.X, from.Y, to.X, to.Y, width > 0 ? width : PenWidth());
}

void Printer::FillBox(const BoundingBox& box) {
  if (text_) text_->FillRect(box.Left(), box.Bottom(), box.Width(), box.Height());
}

void Printer::TextPrintAt(const std::u32string& chars, const std::vector<int>& xs, int y) {
  if (!text_ || chars.empty()) return;
  const RunFont& rf = CurrentRunFont();
  std::vector<quint32> glyphs;
  if (!GlyphsOf(rf, chars, glyphs)) {
    // Characters beyond the basic plane: the face maps the text as a whole.
    const QList<quint32> found =
        rf.raw.glyphIndexesForString(QString::fromUcs4(chars.data(), qsizetype(chars.size())));
    glyphs.assign(found.begin(), found.end());
  }
  std::vector<double> at(xs.begin(), xs.end());
  at.resize(glyphs.size(), at.empty() ? 0 : at.back());
  text_->Glyphs(rf.raw, rf.scaleX, rf.scaleY, glyphs, at, y + rf.descent * rf.scaleY);
}

}  // namespace print
