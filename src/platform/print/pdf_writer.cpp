#include "platform/print/internal/pdf_writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/print/internal/pdf_numbers.h"
#include "platform/print/page_device.h"

namespace print {

using pdf::Num;

namespace {

constexpr int kCatalog = 1, kPages = 2, kInfo = 3;

std::string Hex2(int v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", unsigned(v & 0xFF));
  return buf;
}

std::string Hex4(quint32 v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", unsigned(v & 0xFFFF));
  return buf;
}

// The character collection of fonts whose CIDs are their glyph numbers.
const std::string kIdentitySystem =
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

// The head of a map from codes to Unicode.
const char* const kToUnicodeHead =
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS "
    "def\n/CMapType 2 def\n";

// A CMap program: its head (system, name and type), one range of codes, and
// its entries (a code and what it maps to), a hundred to a block of
// `operation` (bfchar, cidchar).
std::string CMapProgram(const std::string& head, const std::string& codes, const std::string& operation,
                        const std::vector<std::string>& entries) {
  std::string text = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n" + head +
                     "1 begincodespacerange\n" + codes + "\nendcodespacerange\n";
  for (size_t i = 0; i < entries.size(); i += 100) {
    const size_t n = std::min<size_t>(100, entries.size() - i);
    text += std::to_string(n) + " begin" + operation + "\n";
    for (size_t k = i; k < i + n; ++k) text += entries[k] + "\n";
    text += "end" + operation + "\n";
  }
  return text + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::string PdfString(const std::string& utf8) {
  // UTF-16BE with a byte-order mark, as a hex string.
  QString s = QString::fromStdString(utf8);
  std::string out = "<FEFF";
  for (QChar c : s) out += Hex4(c.unicode());
  return out + ">";
}

int16_t S16(const QByteArray& t, int at) {
  return t.size() >= at + 2 ? qFromBigEndian<qint16>(t.constData() + at) : 0;
}
uint16_t U16(const QByteArray& t, int at) {
  return t.size() >= at + 2 ? qFromBigEndian<quint16>(t.constData() + at) : 0;
}
uint32_t U32(const QByteArray& t, int at) {
  return t.size() >= at + 4 ? qFromBigEndian<quint32>(t.constData() + at) : 0;
}

// Where each glyph's outline lies in the glyf table, from the loca table
// (numGlyphs + 1 offsets); empty when the tables do not fit together.
std::vector<uint32_t> GlyphOffsets(const QByteArray& head, const QByteArray& loca, int numGlyphs,
                                   qsizetype glyfSize) {
  const bool longOffsets = S16(head, 50) != 0;
  std::vector<uint32_t> at(size_t(numGlyphs) + 1);
  for (int i = 0; i <= numGlyphs; ++i) {
    at[size_t(i)] = longOffsets ? U32(loca, 4 * i) : uint32_t(U16(loca, 2 * i)) * 2;
    if ((longOffsets ? 4 * i + 4 : 2 * i + 2) > loca.size() || at[size_t(i)] > glyfSize ||
        (i > 0 && at[size_t(i)] < at[size_t(i - 1)]))
      return {};
  }
  return at;
}

// The glyphs a composite glyph is built of.
void AddComponents(const QByteArray& glyf, uint32_t from, uint32_t to, std::set<quint32>& glyphs,
                   std::vector<quint32>& todo) {
  if (to - from < 10 || S16(glyf, int(from)) >= 0) return;  // a simple glyph
  uint32_t p = from + 10;
  for (;;) {
    if (p + 4 > to) return;
    const uint16_t flags = U16(glyf, int(p)), component = U16(glyf, int(p + 2));
    if (glyphs.insert(component).second) todo.push_back(component);
    p += 4 + ((flags & 0x0001) ? 4 : 2);  // the two arguments
    if (flags & 0x0008)
      p += 2;  // one scale
    else if (flags & 0x0040)
      p += 4;  // x and y scales
    else if (flags & 0x0080)
      p += 8;                       // a 2 x 2 matrix
    if (!(flags & 0x0020)) return;  // no more components
  }
}

void PutU16(std::string& s, uint16_t v) { s += char(v >> 8), s += char(v & 0xFF); }
void PutU32(std::string& s, uint32_t v) { PutU16(s, uint16_t(v >> 16)), PutU16(s, uint16_t(v & 0xFFFF)); }

// A font file (the table directory and the tables) of the tables given in
// the order of their tags. A file with PostScript outlines (a "CFF " table)
// says so by its version, "OTTO": readers take one with the TrueType
// version for TrueType outlines.
std::string SfntFile(const std::vector<std::pair<std::string, QByteArray>>& tables) {
  const uint16_t n = uint16_t(tables.size());
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  const bool postScript =
      std::any_of(tables.begin(), tables.end(), [](const auto& table) { return table.first == "CFF "; });
  std::string out;
  PutU32(out, postScript ? 0x4F54544F : 0x00010000);
  PutU16(out, n);
  PutU16(out, uint16_t(power * 16));
  PutU16(out, log2);
  PutU16(out, uint16_t(n * 16 - power * 16));
  uint32_t offset = 12 + 16u * n;
  for (const auto& [tag, data] : tables) {
    uint32_t sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
      uint32_t word = 0;
      for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? uint8_t(data[i + k]) : 0);
      sum += word;
    }
    out += tag;
    PutU32(out, sum);
    PutU32(out, offset);
    PutU32(out, uint32_t(data.size()));
    offset += uint32_t((data.size() + 3) & ~3);
  }
  for (const auto& [tag, data] : tables) {
    out.append(data.constData(), size_t(data.size()));
    out.append(size_t((4 - data.size() % 4) % 4), '\0');
  }
  return out;
}

// A face with PostScript outlines as an OpenType file of the tables a PDF
// reader needs.
std::string OpenTypeFile(const QRawFont& font) {
  std::vector<std::pair<std::string, QByteArray>> tables;
  for (const char* tag : {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"}) {
    QByteArray t = font.fontTable(tag);
    if (!t.isEmpty()) tables.emplace_back(tag, t);
  }
  return SfntFile(tables);
}

// A TrueType font file of the tables a PDF reader needs, with the outlines
// of the used glyphs only. Glyph numbers stay as they are (the others are
// empty), so the content streams and widths name glyphs of the face
// directly. "" when the face has no TrueType outlines.
std::string TrueTypeSubset(const QRawFont& font, const std::map<quint32, int>& used) {
  QByteArray head = font.fontTable("head"), loca = font.fontTable("loca"), glyf = font.fontTable("glyf"),
             maxp = font.fontTable("maxp");
  const int numGlyphs = U16(maxp, 4);
  if (head.size() < 54 || glyf.isEmpty() || numGlyphs == 0) return "";
  const std::vector<uint32_t> at = GlyphOffsets(head, loca, numGlyphs, glyf.size());
  if (at.empty()) return "";
  std::set<quint32> glyphs{0};  // the missing-character glyph always
  std::vector<quint32> todo;
  for (const auto& entry : used)
    if (entry.first < quint32(numGlyphs) && glyphs.insert(entry.first).second) todo.push_back(entry.first);
  todo.push_back(0);
  while (!todo.empty()) {
    const quint32 g = todo.back();
    todo.pop_back();
    AddComponents(glyf, at[g], at[g + 1], glyphs, todo);
  }
  std::string outlines, offsets;
  for (int g = 0; g < numGlyphs; ++g) {
    PutU32(offsets, uint32_t(outlines.size()));
    if (glyphs.count(quint32(g))) {
      outlines.append(glyf.constData() + at[size_t(g)], at[size_t(g) + 1] - at[size_t(g)]);
      outlines.append((4 - outlines.size() % 4) % 4, '\0');
    }
  }
  PutU32(offsets, uint32_t(outlines.size()));
  std::memset(head.data() + 8, 0, 4);  // checkSumAdjustment
  head[50] = 0, head[51] = 1;          // long loca offsets
  std::vector<std::pair<std::string, QByteArray>> tables;
  for (const char* tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
    QByteArray t = std::string(tag) == "glyf"   ? QByteArray(outlines.data(), qsizetype(outlines.size()))
                   : std::string(tag) == "loca" ? QByteArray(offsets.data(), qsizetype(offsets.size()))
                   : std::string(tag) == "head" ? head
                                                : font.fontTable(tag);
    if (!t.isEmpty()) tables.emplace_back(tag, t);
  }
  return SfntFile(tables);
}

// The face's PostScript name (name table, name 6), as readers show it
// ("LiberationSans-Bold"); made of the family and style without one.
std::string PostScriptName(const QRawFont& font) {
  const QByteArray name = font.fontTable("name");
  const int count = U16(name, 2), strings = U16(name, 4);
  std::string found;
  for (int i = 0; i < count && found.empty(); ++i) {
    const int at = 6 + 12 * i;
    const int platform = U16(name, at), id = U16(name, at + 6), length = U16(name, at + 8),
              offset = U16(name, at + 10);
    if (id != 6 || strings + offset + length > name.size()) continue;
    const char* s = name.constData() + strings + offset;
    // Windows names are UTF-16BE, Macintosh names single bytes.
    for (int k = platform == 3 ? 1 : 0; k < length; k += platform == 3 ? 2 : 1)
      if (s[k] > ' ' && s[k] < 127 && !std::strchr("[](){}<>/%", s[k])) found += s[k];
  }
  if (found.empty())
    for (QChar ch : font.familyName() + font.styleName())
      if (ch.isLetterOrNumber() && ch.unicode() < 128) found += char(ch.unicode());
  return found.empty() ? "Font" : found;
}

// The six capital letters that mark a font as a subset, from the glyphs it holds.
std::string SubsetTag(const std::map<quint32, int>& used) {
  uint32_t h = 2166136261u;
  for (const auto& entry : used) h = (h ^ entry.first) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += char('A' + h % 26);
  return tag + "+";
}

}  // namespace

PdfWriter::PdfWriter(const PageDevice& device)
    : width_(device.PaperWidthPt()),
      height_(device.PaperHeightPt()),
      originX_(device.OriginXPt()),
      originY_(device.OriginYPt()),
      unit_(72.0 / device.Dpi()),
      content_(originX_, originY_, unit_) {
  offsets_.assign(3, 0);  // catalog, page tree, info
}

PdfWriter::~PdfWriter() {
  pageThread_.reset();  // the pages under way are written first
  if (file_) std::fclose(file_);
}

void PdfWriter::FreeCompressor::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }

bool PdfWriter::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd >= 0 && Open(fd);
}

bool PdfWriter::Open(int fd) {
  if (pageThread_) pageThread_->Drain();
  if (file_) std::fclose(file_);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  const char header[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  ok_ = std::fwrite(header, 1, sizeof header - 1, file_) == sizeof header - 1;
  offset_ = sizeof header - 1;
  return ok_;
}

int PdfWriter::NewObject() {
  std::lock_guard<std::mutex> lock(mutex_);
  offsets_.push_back(0);
  return int(offsets_.size());
}

void PdfWriter::BeginObject(int id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offsets_[size_t(id - 1)] = offset_;
  }
  std::string head = std::to_string(id) + " 0 obj\n";
  ok_ = ok_ && std::fwrite(head.data(), 1, head.size(), file_) == head.size();
  offset_ += head.size();
}

void PdfWriter::WriteStream(int id, const std::string& data, const std::string& extraDict, bool compress) {
  const std::string* body = &data;
  std::string filter;
  if (compress) {
    // One compressor and one buffer for every stream of the document: a
    // fresh compressor per page costs more than the compressing.
    if (!deflater_) deflater_.reset(libdeflate_alloc_compressor(1));
    if (deflater_) {
      const size_t bound = libdeflate_zlib_compress_bound(deflater_.get(), data.size());
      if (packed_.size() < bound) packed_.resize(bound);
      packedLength_ =
          libdeflate_zlib_compress(deflater_.get(), data.data(), data.size(), packed_.data(), packed_.size());
      if (packedLength_ > 0) {
        body = nullptr;
        filter = " /Filter /FlateDecode";
      }
    }
  }
  const char* bytes = body ? body->data() : packed_.data();
  const size_t length = body ? body->size() : packedLength_;
  BeginObject(id);
  std::string head = "<< /Length " + std::to_string(length) + filter + extraDict + " >>\nstream\n";
  const char tail[] = "\nendstream\nendobj\n";
  ok_ = ok_ && std::fwrite(head.data(), 1, head.size(), file_) == head.size();
  ok_ = ok_ && std::fwrite(bytes, 1, length, file_) == length;
  ok_ = ok_ && std::fwrite(tail, 1, sizeof tail - 1, file_) == sizeof tail - 1;
  offset_ += head.size() + length + sizeof tail - 1;
}

bool PdfWriter::Flush(size_t unwritten) {
  if (pageThread_) pageThread_->Drain(unwritten);
  return file_ && ok_;
}

void PdfWriter::NewPage() {
  EndPage();
  pageOpen_ = true;
  content_.Clear();
}

void PdfWriter::EndPage() {
  if (!pageOpen_) return;
  pageOpen_ = false;
  const int contents = NewObject();
  const int page = NewObject();
  // Each page names the fonts it uses only, so that a reader lists a
  // page's own fonts.
  std::string fonts;
  for (size_t used : pageFonts_) {
    const EmbeddedFont& f = fonts_[used / 2];
    const bool ascii = used % 2 != 0;
    fonts += (ascii ? "/A" : "/F") + std::to_string(used / 2 + 1) + " " +
             std::to_string(ascii ? f.asciiObject : f.firstObject) + " 0 R ";
  }
  pageFonts_.clear();
  std::string pageObject = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(width_) + " " + Num(height_) +
                           "] /Resources << /Font << " + fonts + ">> /ProcSet [/PDF /Text] >> /Contents " +
                           std::to_string(contents) + " 0 R >>\nendobj\n";
  pages_.push_back(page);
  if (!pageThread_) pageThread_ = std::make_unique<OrderedWorker>(4);
  // The page's content goes to the page thread; a page written before
  // lends its buffers to the next.
  PageContent next(originX_, originY_, unit_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  std::swap(content_, next);
  pageThread_->Post(
      [this, contents, page, content = std::move(next), pageObject = std::move(pageObject)]() mutable {
        WritePage(contents, page, content, pageObject);
        content.Clear();
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(content));
      });
}

void PdfWriter::WritePage(int contents, int page, const PageContent& content, const std::string& pageObject) {
  try {
    stream_.clear();
    content.Write(stream_);
    WriteStream(contents, stream_);
    BeginObject(page);
    ok_ = ok_ && std::fwrite(pageObject.data(), 1, pageObject.size(), file_) == pageObject.size();
    offset_ += pageObject.size();
    // A write that fails shows now, not at the end of the document.
    ok_ = ok_ && std::fflush(file_) == 0;
  } catch (...) {
    ok_ = false;  // out of memory: the document fails, the program goes on
  }
}

PdfWriter::FaceAtSize& PdfWriter::FaceFor(const QRawFont& font) {
  if (lastFace_ < faces_.size() && faces_[lastFace_].raw == font) return faces_[lastFace_];
  for (size_t i = 0; i < faces_.size(); ++i)
    if (faces_[i].raw == font) return faces_[lastFace_ = i];
  FaceAtSize face;
  face.raw = font;
  const QChar blank(u' ');
  int found = 1;
  if (!font.glyphIndexesForChars(&blank, 1, &face.blank, &found) || found != 1) face.blank = 0;
  // Every size of a face is embedded once.
  face.font = fonts_.size();
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].raw.familyName() == font.familyName() && fonts_[i].raw.styleName() == font.styleName())
      face.font = i;
  if (face.font == fonts_.size()) {
    EmbeddedFont f;
    f.raw = font;
    f.firstObject = NewObject();
    for (int i = 1; i < 5; ++i) NewObject();
    fonts_.push_back(std::move(f));
  }
  faces_.push_back(std::move(face));
  lastFace_ = faces_.size() - 1;
  return faces_.back();
}

void PdfWriter::PageUses(size_t font, bool ascii) {
  const size_t used = font * 2 + (ascii ? 1 : 0);
  // Mostly the font named last, as texts follow each other in one font.
  if (!pageFonts_.empty() && pageFonts_.back() == used) return;
  if (std::find(pageFonts_.begin(), pageFonts_.end(), used) == pageFonts_.end()) pageFonts_.push_back(used);
}

PdfWriter::FaceAtSize* PdfWriter::RunFace(const QRawFont& font, const std::vector<quint32>& glyphs) {
  if (!pageOpen_ || glyphs.empty()) return nullptr;
  return &UseFace(font, glyphs.data(), glyphs.size());
}

PdfWriter::FaceAtSize& PdfWriter::UseFace(const QRawFont& font, const quint32* glyphs, size_t count,
                                          bool ascii) {
  FaceAtSize& face = FaceFor(font);
  const size_t index = face.font;
  PageUses(index, ascii);
  // Advances of glyphs not seen before (asking the face loads each glyph).
  std::vector<double>& advances = face.advances;
  // Mostly every glyph is known: one look each.
  size_t first = 0;
  while (first < count && glyphs[first] < advances.size() && advances[glyphs[first]] >= 0) ++first;
  QList<quint32> unknown;
  for (size_t i = first; i < count; ++i) {
    const quint32 g = glyphs[i];
    if (g >= advances.size()) advances.resize(size_t(g) + 1, -1);
    if (advances[g] < 0) unknown.append(g);
  }
  if (!unknown.isEmpty()) {
    const double px = font.pixelSize();
    QList<QPointF> found = font.advancesForGlyphIndexes(unknown);
    for (qsizetype i = 0; i < unknown.size(); ++i) {
      advances[unknown[i]] = found.value(i).x();
      fonts_[index].widths.emplace(unknown[i], int(std::lround(found.value(i).x() * 1000 / px)));
    }
  }
  if (face.blankWidth < 0 && face.blank != 0)
    if (auto w = fonts_[index].widths.find(face.blank); w != fonts_[index].widths.end())
      face.blankWidth = w->second;
  return face;
}

void PdfWriter::Glyphs(const QRawFont& font, double scaleX, double scaleY, const std::vector<quint32>& glyphs,
                       const std::vector<double>& xs, double baseline) {
  FaceAtSize* face = RunFace(font, glyphs);
  if (!face) return;
  const double px = font.pixelSize();
  // The em in points, across and up.
  const double emX = px * scaleX * unit_, emY = px * scaleY * unit_;
  runAdvances_.resize(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) runAdvances_[i] = face->advances[glyphs[i]] * scaleX;
  content_.Run(face->font, emX, emY, px * scaleX, glyphs.data(), xs.data(), runAdvances_.data(),
               glyphs.size(), baseline);
}

void PdfWriter::Glyphs(const QRawFont& font, double scaleX, double scaleY, const std::vector<quint32>& glyphs,
                       double x, double baseline) {
  FaceAtSize* face = RunFace(font, glyphs);
  if (!face) return;
  const double px = font.pixelSize();
  content_.Span(face->font, px * scaleX * unit_, px * scaleY * unit_, glyphs.data(), glyphs.size(), x,
                baseline, face->blank, face->blankWidth);
}

void PdfWriter::AsciiText(const QRawFont& font, const quint32* glyphOf, double scaleX, double scaleY,
                          std::string_view text, double x, double baseline) {
  if (!pageOpen_ || text.empty()) return;
  FaceAtSize* face = &FaceFor(font);
  if (!face->ascii) {
    face->ascii = std::make_unique<std::array<quint32, 128>>();
    face->ascii->fill(FaceAtSize::kUnknown);
  }
  // Mostly every byte is known: one check of the text. The glyphs of bytes
  // new to the face get their advances first.
  if (!face->asciiKnown.HasAll(text)) {
    std::vector<quint32> glyphs;
    for (const char c : text) glyphs.push_back(glyphOf[static_cast<unsigned char>(c)]);
    face = &UseFace(font, glyphs.data(), glyphs.size(), true);
    EmbeddedFont& embedded = fonts_[face->font];
    if (!embedded.asciiObject) {
      embedded.asciiObject = NewObject();
      NewObject(), NewObject();  // its encoding and its ToUnicode map
    }
    // Only entries still unknown are written: pages under way read the others.
    for (const char c : text)
      if (quint32& entry = face->ascii->at(static_cast<unsigned char>(c)); entry == FaceAtSize::kUnknown) {
        entry = glyphOf[static_cast<unsigned char>(c)];
        face->asciiKnown.Add(static_cast<unsigned char>(c));
      }
  } else {
    PageUses(face->font, true);
  }
  const double px = font.pixelSize();
  content_.AsciiSpan(face->font, px * scaleX * unit_, px * scaleY * unit_, face->ascii->data(), text, x,
                     baseline, face->blank, face->blankWidth);
}

void PdfWriter::Line(double x1, double y1, double x2, double y2, double width) {
  if (pageOpen_) content_.Line(x1, y1, x2, y2, width);
}

void PdfWriter::FillRect(double x, double y, double width, double height) {
  if (pageOpen_) content_.FillRect(x, y, width, height);
}

void PdfWriter::BeginClip(double x, double y, double width, double height) {
  if (pageOpen_) content_.BeginClip(x, y, width, height);
}

void PdfWriter::EndClip() {
  if (pageOpen_) content_.EndClip();
}

void PdfWriter::PutObject(int id, const std::string& dict) {
  BeginObject(id);
  const std::string text = dict + "\nendobj\n";
  ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), file_) == text.size();
  offset_ += text.size();
}

void PdfWriter::WriteFont(size_t index) {
  const EmbeddedFont& f = fonts_[index];
  const int type0 = f.firstObject, cid = type0 + 1, descriptor = type0 + 2, file = type0 + 3,
            toUnicode = type0 + 4;
  std::string base = PostScriptName(f.raw);
  // TrueType outlines are embedded as a subset; a face of another kind
  // (PostScript outlines) goes in whole.
  std::string fontFile = TrueTypeSubset(f.raw, f.widths);
  const bool trueType = !fontFile.empty();
  if (trueType)
    base = SubsetTag(f.widths) + base;
  else
    fontFile = OpenTypeFile(f.raw);
  const QByteArray head = f.raw.fontTable("head"), hhea = f.raw.fontTable("hhea");
  const double perEm = U16(head, 18) ? U16(head, 18) : 1000;
  auto em = [&](int v) { return std::to_string(int(std::lround(v * 1000.0 / perEm))); };

  std::string widths = "[";
  for (auto [g, w] : f.widths) widths += std::to_string(g) + " [" + std::to_string(w) + "] ";
  widths += "]";
  PutObject(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base +
                       " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) +
                       " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
  PutObject(cid, std::string("<< /Type /Font /Subtype ") + (trueType ? "/CIDFontType2" : "/CIDFontType0") +
                     " /BaseFont /" + base + " " + kIdentitySystem + " /FontDescriptor " +
                     std::to_string(descriptor) + " 0 R" + (trueType ? " /CIDToGIDMap /Identity" : "") +
                     " /W " + widths + " >>");
  PutObject(descriptor, "<< /Type /FontDescriptor /FontName /" + base + " /Flags 32 /FontBBox [" +
                            em(S16(head, 36)) + " " + em(S16(head, 38)) + " " + em(S16(head, 40)) + " " +
                            em(S16(head, 42)) + "] /ItalicAngle 0 /Ascent " + em(S16(hhea, 4)) +
                            " /Descent " + em(S16(hhea, 6)) + " /CapHeight " + em(S16(hhea, 4)) +
                            " /StemV 80 " + (trueType ? "/FontFile2 " : "/FontFile3 ") +
                            std::to_string(file) + " 0 R >>");
  WriteStream(file, fontFile,
              trueType ? " /Length1 " + std::to_string(fontFile.size()) : " /Subtype /OpenType");

  // Glyph -> Unicode, found through the face's own character map: the
  // lowest character of a glyph names it. The characters are asked about in
  // ascending blocks, Latin first, and the rest only while a glyph shown has
  // no name yet.
  static const std::vector<QChar> kChars = [] {
    std::vector<QChar> chars;
    for (char32_t ch = 0x20; ch < 0x2600; ++ch) chars.push_back(QChar(char16_t(ch)));
    return chars;
  }();
  static constexpr size_t kBlockEnds[] = {0x250 - 0x20, 0x2600 - 0x20};
  std::map<quint32, char32_t> unicode;
  std::vector<quint32> glyphOf;
  size_t begin = 0;
  for (size_t end : kBlockEnds) {
    if (unicode.size() == f.widths.size()) break;
    const int count = int(end - begin);
    glyphOf.assign(size_t(count), 0);
    int mapped = count;
    if (!f.raw.glyphIndexesForChars(kChars.data() + begin, count, glyphOf.data(), &mapped) || mapped != count)
      glyphOf.assign(size_t(count), 0);
    for (size_t i = 0; i < size_t(count); ++i) {
      const quint32 g = glyphOf[i];
      if (g && f.widths.count(g) && !unicode.count(g)) unicode[g] = kChars[begin + i].unicode();
    }
    begin = end;
  }
  std::vector<std::string> entries;
  for (const auto& [g, ch] : unicode) entries.push_back("<" + Hex4(g) + "> <" + Hex4(ch) + ">");
  WriteStream(toUnicode, CMapProgram(kToUnicodeHead, "<0000> <FFFF>", "bfchar", entries));
  if (f.asciiObject) WriteAsciiVariant(index, base, cid, unicode);
}

// The font ASCII texts are shown in, one byte a character: the same glyphs
// (the descendant font is shared), an encoding from each byte shown to its
// glyph (as the sizes of the face shown found it), and the Unicode the
// glyph has in the two-byte font.
void PdfWriter::WriteAsciiVariant(size_t index, const std::string& base, int cid,
                                  const std::map<quint32, char32_t>& unicode) {
  const EmbeddedFont& f = fonts_[index];
  const int type0 = f.asciiObject, encoding = type0 + 1, toUnicode = type0 + 2;
  const std::string name = "AsciiGlyphs" + std::to_string(f.firstObject);
  PutObject(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding " +
                       std::to_string(encoding) + " 0 R /DescendantFonts [" + std::to_string(cid) +
                       " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
  std::array<quint32, 128> glyphOf;
  glyphOf.fill(FaceAtSize::kUnknown);
  for (const FaceAtSize& face : faces_)
    if (face.font == index && face.ascii)
      for (size_t b = 0; b < glyphOf.size(); ++b)
        if ((*face.ascii)[b] != FaceAtSize::kUnknown) glyphOf[b] = (*face.ascii)[b];
  std::vector<std::string> glyphs, chars;  // by byte: its glyph, its character
  for (int b = 0; b < 128; ++b) {
    const quint32 g = glyphOf[size_t(b)];
    if (g == FaceAtSize::kUnknown) continue;
    glyphs.push_back("<" + Hex2(b) + "> " + std::to_string(g));
    if (auto it = unicode.find(g); it != unicode.end())
      chars.push_back("<" + Hex2(b) + "> <" + Hex4(it->second) + ">");
  }
  WriteStream(encoding,
              CMapProgram(kIdentitySystem.substr(1) + " def\n/CMapName /" + name + " def\n/CMapType 1 def\n",
                          "<00> <7F>", "cidchar", glyphs),
              " /Type /CMap /CMapName /" + name + " " + kIdentitySystem);
  WriteStream(toUnicode, CMapProgram(kToUnicodeHead, "<00> <7F>", "bfchar", chars));
}

bool PdfWriter::Finish(const std::string& title) {
  if (!file_) return false;
  if (pages_.empty() && !pageOpen_) NewPage();
  EndPage();
  if (pageThread_) pageThread_->Drain();
  for (size_t i = 0; i < fonts_.size(); ++i) WriteFont(i);
  std::string kids;
  for (int p : pages_) kids += std::to_string(p) + " 0 R ";
  PutObject(kPages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>");
  PutObject(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
  PutObject(kInfo, "<< /Title " + PdfString(title) + " /Creator (KWPRINT) /Producer (KWPRINT) >>");
  std::string xref = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  for (uint64_t o : offsets_) {
    char line[24];
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
    xref += line;
  }
  xref += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info " +
          std::to_string(kInfo) + " 0 R >>\nstartxref\n" + std::to_string(offset_) + "\n%%EOF\n";
  ok_ = ok_ && std::fwrite(xref.data(), 1, xref.size(), file_) == xref.size();
  ok_ = std::fclose(file_) == 0 && ok_;
  file_ = nullptr;
  return ok_;
}

}  // namespace print
