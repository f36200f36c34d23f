#include "platform/print/internal/page_content.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/print/internal/pdf_numbers.h"

namespace print {

using pdf::AppendNum;
using pdf::Milli;
using pdf::Num6;
using pdf::PutNum;

namespace {
// By byte: what follows the backslash that escapes it in a literal string,
// 0 for a byte that stands as it is.
constexpr auto kEscaped = [] {
  std::array<char, 256> table{};
  table['('] = '(', table[')'] = ')', table['\\'] = '\\', table['\r'] = 'r', table['\n'] = 'n';
  return table;
}();
}  // namespace

void PageContent::Clear() {
  ops_.clear();
  glyphs_.clear();
  text_.clear();
  xs_.clear();
  advances_.clear();
}

void PageContent::Run(size_t font, double emX, double emY, double unitsPerEm, const uint32_t* glyphs,
                      const double* xs, const double* advances, size_t count, double baseline) {
  if (count == 0) return;
  ops_.push_back(
      {Kind::Run, font, {emX, emY, unitsPerEm, baseline, 0}, glyphs_.size(), count, xs_.size(), 0, -1});
  glyphs_.insert(glyphs_.end(), glyphs, glyphs + count);
  xs_.insert(xs_.end(), xs, xs + count);
  advances_.insert(advances_.end(), advances, advances + count);
}

void PageContent::Span(size_t font, double emX, double emY, const uint32_t* glyphs, size_t count, double x,
                       double baseline, uint32_t blank, int blankWidth) {
  if (count == 0) return;
  ops_.push_back({Kind::Span, font, {emX, emY, x, baseline, 0}, glyphs_.size(), count, 0, blank, blankWidth});
  glyphs_.insert(glyphs_.end(), glyphs, glyphs + count);
}

void PageContent::AsciiSpan(size_t font, double emX, double emY, const uint32_t* glyphOf,
                            std::string_view text, double x, double baseline, uint32_t blank,
                            int blankWidth) {
  if (text.empty()) return;
  ops_.push_back({Kind::Span,
                  font,
                  {emX, emY, x, baseline, 0},
                  text_.size(),
                  text.size(),
                  0,
                  blank,
                  blankWidth,
                  glyphOf});
  text_.append(text);
}

void PageContent::Line(double x1, double y1, double x2, double y2, double width) {
  ops_.push_back({Kind::Line, 0, {x1, y1, x2, y2, width}, 0, 0, 0, 0, -1});
}

void PageContent::FillRect(double x, double y, double width, double height) {
  ops_.push_back({Kind::Fill, 0, {x, y, width, height, 0}, 0, 0, 0, 0, -1});
}

void PageContent::BeginClip(double x, double y, double width, double height) {
  ops_.push_back({Kind::Clip, 0, {x, y, width, height, 0}, 0, 0, 0, 0, -1});
}

void PageContent::EndClip() { ops_.push_back({Kind::EndClip, 0, {0, 0, 0, 0, 0}, 0, 0, 0, 0, -1}); }

// Turns the ops into operators, with the text state a reader keeps: runs
// follow each other in one text object until a line, a box or a clip
// closes it, each placed by a move from the one before; the font, its size
// and the character spacing are written only when they change.
class PageContent::Writer {
 public:
  Writer(const PageContent& page, std::string& out) : p_(page), c_(out) {}

  void Write() {
    for (const Op& op : p_.ops_) {
      switch (op.kind) {
        case Kind::Run:
          Run(op);
          break;
        case Kind::Span:
          Span(op);
          break;
        case Kind::Line:
          EndText();
          c_ += "q ";
          AppendNum(c_, op.v[4] * p_.unit_);
          c_ += " w 0 J ";
          Point(op.v[0], op.v[1]);
          c_ += " m ";
          Point(op.v[2], op.v[3]);
          c_ += " l S Q\n";
          break;
        case Kind::Fill:
          EndText();
          Rectangle(op);
          c_ += " f\n";
          break;
        case Kind::Clip:
          EndText();
          c_ += "q ";
          Rectangle(op);
          c_ += " W n\n";
          outsideClip_ = text_;
          break;
        case Kind::EndClip:
          EndText();
          c_ += "Q\n";
          // The font, its size and the character spacing are part of the
          // restored state.
          text_ = outsideClip_;
          break;
      }
    }
    EndText();
  }

 private:
  // What the reader's text state holds between text objects.
  struct TextState {
    size_t font = SIZE_MAX;  // of the Tf in force: twice the font, plus one for its one-byte variant
    double size = 0;         // of the Tf in force
    double scaling = 100;    // the Tz in force
    double spacing = 0;      // the Tc in force
  };

  void EndText() {
    if (!inText_) return;
    c_ += "ET\n";
    inText_ = false;
  }

  void Point(double x, double y) {
    AppendNum(c_, p_.originX_ + x * p_.unit_);
    c_ += ' ';
    AppendNum(c_, p_.originY_ + y * p_.unit_);
  }

  void Rectangle(const Op& op) {
    Point(op.v[0], op.v[1]);
    c_ += ' ';
    AppendNum(c_, op.v[2] * p_.unit_);
    c_ += ' ';
    AppendNum(c_, op.v[3] * p_.unit_);
    c_ += " re";
  }

  // Opens the text object, selects the run's font at its size and places
  // the run's first glyph at (x, baseline), device units. A face stretched
  // across (or squeezed) is scaled by the horizontal scaling, so that the
  // text matrix stays a plain move.
  void Place(const Op& op, double emX, double emY, double x, double baseline) {
    if (!inText_) {
      c_ += "BT ";
      inText_ = true;
      lineX_ = lineY_ = 0;  // a text object starts with the identity matrix
    }
    // ASCII spans show their bytes in the font's one-byte variant.
    const size_t font = op.font * 2 + (op.glyphOf ? 1 : 0);
    if (font != text_.font || emY != text_.size) {
      c_ += (op.glyphOf ? "/A" : "/F") + std::to_string(op.font + 1) + ' ';
      AppendNum(c_, emY);
      c_ += " Tf ";
      text_.font = font, text_.size = emY;
    }
    // Of the sizes as written, so that the width is the one written.
    const double scaling = emX == emY ? 100 : 100.0 * double(Milli(emX)) / double(Milli(emY));
    if (scaling != text_.scaling) {
      c_ += Num6(scaling);
      c_ += " Tz ";
      text_.scaling = scaling;
    }
    // Moves are whole thousandths apart, as every position is written: no
    // error adds up along a page.
    const long long atX = Milli(p_.originX_ + x * p_.unit_), atY = Milli(p_.originY_ + baseline * p_.unit_);
    char move[64];  // one append for the move, as every text has one
    char* out = pdf::PutMilli(move, atX - lineX_);
    *out++ = ' ';
    out = pdf::PutMilli(out, atY - lineY_);
    out = std::copy_n(" Td ", 4, out);
    c_.append(move, out);
    lineX_ = atX, lineY_ = atY;
  }

  // Sets the character spacing to `ems` (of the run's width) unless it is
  // in force; returns the spacing the reader applies, in ems. The reader
  // applies it horizontally scaled, as the em across is.
  double Spacing(double ems, double emY) {
    if (std::abs(ems * emY - text_.spacing) > 1e-6) {
      c_ += Num6(ems * emY);
      c_ += " Tc ";
      text_.spacing = ems * emY;
    }
    return text_.spacing / emY;
  }

  // Two bytes a glyph in a literal string; the bytes that a string gives a
  // meaning to are escaped.
  static char* PutGlyph(char* out, uint32_t g) {
    for (const char b : {char(g >> 8 & 0xFF), char(g & 0xFF)}) {
      const char escaped = kEscaped[static_cast<unsigned char>(b)];
      if (escaped) *out++ = '\\';
      *out++ = escaped ? escaped : b;
    }
    return out;
  }

  // Writes the text set in run_ from its second byte to `end`: one string
  // without adjustments, else an array (its bracket in the first byte).
  // The buffer has room for the closing operator after the text.
  void Show(char* end, bool adjusted) {
    if (adjusted) {
      run_[0] = '[';
      end = std::copy_n(")] TJ\n", 6, end);
      c_.append(run_.data(), end);
    } else {
      end = std::copy_n(") Tj\n", 5, end);
      c_.append(run_.data() + 1, end);
    }
  }

  void Span(const Op& op) {
    if (op.glyphOf) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p_.text_.data()) + op.first;
      SpanOf(
          op, [bytes, glyphOf = op.glyphOf](size_t i) { return glyphOf[bytes[i]]; },
          [bytes](char* out, size_t i) {
            const char escaped = kEscaped[bytes[i]];
            if (escaped) *out++ = '\\';
            *out++ = escaped ? escaped : char(bytes[i]);
            return out;
          });
    } else {
      const uint32_t* glyphs = p_.glyphs_.data() + op.first;
      SpanOf(
          op, [glyphs](size_t i) { return glyphs[i]; },
          [glyphs](char* out, size_t i) { return PutGlyph(out, glyphs[i]); });
    }
  }

  // The glyph at i, and how its string bytes are put at out.
  template <class GlyphAt, class PutAt>
  void SpanOf(const Op& op, GlyphAt glyphs, PutAt put) {
    const double emX = op.v[0], emY = op.v[1];
    const size_t count = op.count;
    Place(op, emX, emY, op.v[2], op.v[3]);
    Spacing(0, emY);
    // A row of blanks costs more as glyphs than as one move in the string
    // array; the move is their width in the font as the reader has it, so
    // nothing after them shifts.
    constexpr size_t kRow = 4;
    run_.resize(std::max(run_.size(), count * 8 + 48));
    char* const start = run_.data() + 1;
    char* out = start;
    *out++ = '(';
    bool adjusted = false;
    for (size_t i = 0; i < count;) {
      if (glyphs(i) == op.blank && op.blankWidth >= 0) {
        size_t n = 1;
        while (i + n < count && glyphs(i + n) == op.blank) ++n;
        if (n >= kRow || (i == 0 && n < count)) {
          // Leading blanks always: the text's first mark then starts the array.
          if (out == start + 1)
            --out;  // no empty string before the move
          else
            *out++ = ')', *out++ = ' ';
          out = pdf::PutMilli(out, -1000LL * op.blankWidth * (long long)n);
          *out++ = ' ', *out++ = '(';
          adjusted = true;
          i += n;
          continue;
        }
      }
      out = put(out, i++);
    }
    Show(out, adjusted);
  }

  void Run(const Op& op) {
    const double emX = op.v[0], emY = op.v[1], unitsPerEm = op.v[2], baseline = op.v[3];
    const uint32_t* glyphs = p_.glyphs_.data() + op.first;
    const double* xs = p_.xs_.data() + op.position;
    const double* advances = p_.advances_.data() + op.position;
    const size_t count = op.count;
    Place(op, emX, emY, xs[0], baseline);
    // Characters one step apart need no adjustment between them: the step
    // goes into the character spacing.
    double spacing = 0;
    if (count >= 2 && xs[1] > xs[0]) spacing = (xs[1] - xs[0] - advances[0]) / unitsPerEm;
    const double spacingUnits = Spacing(spacing, emY) * unitsPerEm;
    // The glyphs are written into a buffer of the run's largest size first:
    // a page has tens of thousands of them. A run without adjustments is
    // one string; the array's bracket goes in front once one is needed.
    run_.resize(std::max(run_.size(), count * 48 + 16));
    char* const start = run_.data() + 1;
    char* out = start;
    *out++ = '(';
    bool adjusted = false;
    double pen = xs[0];  // device units
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) {
        // Move from where the last glyph left the pen to this glyph's place.
        const double gap = (xs[i] - pen) / unitsPerEm * 1000;
        if (std::abs(gap) > 0.0005) {
          *out++ = ')', *out++ = ' ';
          out = PutNum(out, -gap);
          *out++ = ' ', *out++ = '(';
          adjusted = true;
        }
      }
      out = PutGlyph(out, glyphs[i]);
      pen = xs[i] + advances[i] + spacingUnits;
    }
    Show(out, adjusted);
  }

  const PageContent& p_;
  std::string& c_;
  bool inText_ = false;
  TextState text_, outsideClip_;
  long long lineX_ = 0, lineY_ = 0;  // the text line's start, in thousandths of a point
  std::vector<char> run_;
};

void PageContent::Write(std::string& out) const { Writer(*this, out).Write(); }

}  // namespace print
