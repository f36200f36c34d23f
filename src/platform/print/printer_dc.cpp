#include "platform/print/printer_dc.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/print/font.h"
#include "platform/print/internal/job_output.h"
#include "platform/print/internal/pdf_writer.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"

namespace print {

namespace {

uint16_t U16(const QByteArray& t, qsizetype at) {
  return t.size() >= at + 2 ? uint16_t(uint8_t(t[at]) << 8 | uint8_t(t[at + 1])) : 0;
}

// The horizontal kerning pairs of a face's kern table (its format 0
// subtables), scaled to the face's pixel size.
std::unordered_map<uint32_t, double> KerningPairs(const QRawFont& raw) {
  std::unordered_map<uint32_t, double> pairs;
  const QByteArray kern = raw.fontTable("kern");
  if (U16(kern, 0) != 0 || raw.unitsPerEm() <= 0) return pairs;
  const double scale = raw.pixelSize() / raw.unitsPerEm();
  qsizetype at = 4;
  for (int table = U16(kern, 2); table > 0 && at + 14 <= kern.size(); --table) {
    const uint16_t length = U16(kern, at + 2), coverage = U16(kern, at + 4);
    // Format 0, horizontal, kerning values (not minimums), not cross-stream.
    if ((coverage >> 8) == 0 && (coverage & 0x0F) == 1) {
      const int count = U16(kern, at + 6);
      for (int i = 0; i < count && at + 14 + 6 * i + 6 <= kern.size(); ++i) {
        const qsizetype pair = at + 14 + 6 * i;
        const auto value = int16_t(U16(kern, pair + 4));
        pairs[uint32_t(U16(kern, pair)) << 16 | U16(kern, pair + 2)] += value * scale;
      }
    }
    if (length < 14) break;
    at += length;
  }
  return pairs;
}

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  const int64_t magnitude = (std::llabs(product) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
  const int64_t result = (product < 0) != (c < 0) ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return int(result);
}

std::unique_ptr<PrinterDC> PrinterDC::Create(const std::string& deviceName, int orientation) {
  if (deviceName.empty() || !spool::PrinterExists(deviceName)) return nullptr;
  std::unique_ptr<PrinterDC> dc(new PrinterDC);
  dc->deviceName_ = deviceName;
  // A document printed to a file keeps this page: its layout is computed
  // from these metrics before the document starts.
  dc->page_ = PageDevice::For(deviceName, false, orientation, 0);
  return dc;
}

PrinterDC::~PrinterDC() = default;  // an unfinished document leaves nothing behind

int PrinterDC::StartDoc(const std::string& docName, const std::string& outputFile) {
  if (writer_) return 0;
  outputFile_.clear();
  jobId_ = 0;
  auto writer = std::make_unique<PdfWriter>(page_);
  auto output = std::make_unique<JobOutput>(deviceName_, outputFile);
  if (!output->Open(*writer)) return 0;
  writer_ = std::move(writer);
  output_ = std::move(output);
  outputFile_ = output_->OutputFile();
  title_ = docName;
  pageOpen_ = false;
  pages_ = 0;
  return 1;
}

int PrinterDC::StartPage() {
  if (!writer_ || pageOpen_) return 0;
  // A document whose pages can no longer be written stops here. The pages
  // are written behind the one laid out: up to two may still be on their
  // way, so that laying out and writing go on side by side.
  if (!writer_->Flush(2)) return 0;
  writer_->NewPage();
  pageOpen_ = true;
  ++pages_;
  return 1;
}

int PrinterDC::EndPage() {
  if (!pageOpen_) return 0;
  pageOpen_ = false;
  return 1;
}

int PrinterDC::EndDoc() {
  if (!writer_) return 0;
  pageOpen_ = false;
  const bool ok = output_->Complete(*writer_, title_, documentName_);
  jobId_ = output_->JobId();
  outputFile_ = ok ? output_->OutputFile() : "";
  output_.reset();
  writer_.reset();
  return ok ? 1 : 0;
}

void PrinterDC::SelectFont(const QFont& font) {
  // Documents select one of a few fonts before every line: a copy of the
  // selected one is told apart without comparing every attribute.
  if (selected_ && (font.isCopyOf(requested_) || font == requested_)) return;
  requested_ = font;
  selected_ = nullptr;
  // They switch between the same few (normal, bold, italic): a copy of one
  // selected before needs no resolving.
  for (auto& f : fonts_)
    if (font.isCopyOf(f->requested)) {
      selected_ = f.get();
      return;
    }
}

PrinterDC::DcFont& PrinterDC::Selected() {
  if (selected_) return *selected_;
  const QFont font = AtResolution(requested_, page_.Dpi());
  for (auto& f : fonts_)
    if (f->font == font) return *(selected_ = f.get());
  auto f = std::make_unique<DcFont>();
  f->requested = requested_;
  f->font = font;
  f->raw = QRawFont::fromFont(font);
  const QFontMetricsF metrics(font);
  f->ascent = metrics.ascent();
  f->descent = metrics.descent();
  if (font.kerning()) f->kerning = KerningPairs(f->raw);
  if (fonts_.size() >= 16) fonts_.erase(fonts_.begin());
  fonts_.push_back(std::move(f));
  return *(selected_ = fonts_.back().get());
}

void PrinterDC::DrawText(const std::string& text, const QRect& box) {
  if (!writer_ || !pageOpen_ || text.empty()) return;
  DcFont& f = Selected();
  // Glyphs and advances of the face, looked up once per character.
  auto glyphOf = [&f](QChar ch) { return f.glyphs.Of(f.raw, ch.unicode()); };
  auto advanceOf = [&f](quint32 g) {
    if (g >= f.advanceOf.size()) f.advanceOf.resize(size_t(g) + 1, -1);
    if (f.advanceOf[g] < 0) f.advanceOf[g] = f.raw.advancesForGlyphIndexes(QList<quint32>{g}).value(0).x();
    return f.advanceOf[g];
  };
  // Glyphs that start beyond the box's right edge are never seen.
  const double right = box.left() + box.width();
  double x = box.left();
  glyphs_.clear();
  xs_.clear();
  const bool ascii = rt::IsAscii(text);
  if (ascii && f.kerning.empty()) {
    // Most lines: each byte is its character, whose glyph and advance the
    // font keeps at hand; the page keeps the bytes.
    size_t shown = 0;
    for (const char c : text) {
      if (x >= right) break;
      const auto a = static_cast<unsigned char>(c);
      if (f.asciiAdvance[a] < 0) {
        f.asciiGlyph[a] = glyphOf(QChar(c));
        f.asciiAdvance[a] = advanceOf(f.asciiGlyph[a]);
      }
      x += f.asciiAdvance[a];
      ++shown;
    }
    if (shown > 0) DrawGlyphs(f, box, x, std::string_view(text).substr(0, shown));
    return;
  }
  if (ascii) {
    for (char c : text) glyphs_.push_back(glyphOf(QChar(c)));
  } else {
    MapGlyphs(f, text);
  }
  size_t shown = 0;
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    if (x >= right) break;
    const quint32 g = glyphs_[i];
    xs_.push_back(x);
    x += advanceOf(g);
    if (!f.kerning.empty() && i + 1 < glyphs_.size())
      if (auto k = f.kerning.find(uint32_t(g) << 16 | glyphs_[i + 1]); k != f.kerning.end()) x += k->second;
    ++shown;
  }
  glyphs_.resize(shown);
  if (glyphs_.empty()) return;
  DrawGlyphs(f, box, x);
}

void PrinterDC::MapGlyphs(DcFont& f, const std::string& text) {
  const QString chars = QString::fromStdString(text);
  for (QChar ch : chars) {
    if (ch.isSurrogate()) {
      // Characters beyond the basic plane: the face maps the text as a whole.
      const QList<quint32> found = f.raw.glyphIndexesForString(chars);
      glyphs_.assign(found.begin(), found.end());
      return;
    }
    glyphs_.push_back(f.glyphs.Of(f.raw, ch.unicode()));
  }
}

void PrinterDC::DrawGlyphs(const DcFont& f, const QRect& box, double end, std::string_view ascii) {
  // Device y grows downwards from the top of the printable area; the
  // writer's upwards from its bottom.
  const int height = page_.Height();
  const double baseline = height - (box.top() + f.ascent);
  const bool clip = end > box.left() + box.width() || f.ascent + f.descent > box.height();
  if (clip) writer_->BeginClip(box.left(), height - (box.top() + box.height()), box.width(), box.height());
  // No places of their own: the glyphs follow each other by their advances.
  if (!ascii.empty())
    writer_->AsciiText(f.raw, f.asciiGlyph.data(), 1, 1, ascii, box.left(), baseline);
  else if (xs_.empty())
    writer_->Glyphs(f.raw, 1, 1, glyphs_, box.left(), baseline);
  else
    writer_->Glyphs(f.raw, 1, 1, glyphs_, xs_, baseline);
  if (f.font.underline()) {
    const double under = baseline - f.raw.underlinePosition();
    writer_->Line(box.left(), under, end, under, std::max(1.0, f.raw.lineThickness()));
  }
  if (clip) writer_->EndClip();
}

}  // namespace print
