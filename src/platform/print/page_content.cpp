#include "platform/print/internal/page_content.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/print/internal/pdf_numbers.h"

namespace print {

using pdf::AppendNum;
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
  xs_.clear();
  advances_.clear();
}

void PageContent::Run(size_t font, double emX, double emY, double unitsPerEm, const uint32_t* glyphs,
                      const double* xs, const double* advances, size_t count, double baseline) {
  if (count == 0) return;
  ops_.push_back({Kind::Run, font, {emX, emY, unitsPerEm, baseline, 0}, glyphs_.size(), count});
  glyphs_.insert(glyphs_.end(), glyphs, glyphs + count);
  xs_.insert(xs_.end(), xs, xs + count);
  advances_.insert(advances_.end(), advances, advances + count);
}

void PageContent::Line(double x1, double y1, double x2, double y2, double width) {
  ops_.push_back({Kind::Line, 0, {x1, y1, x2, y2, width}, 0, 0});
}

void PageContent::FillRect(double x, double y, double width, double height) {
  ops_.push_back({Kind::Fill, 0, {x, y, width, height, 0}, 0, 0});
}

void PageContent::BeginClip(double x, double y, double width, double height) {
  ops_.push_back({Kind::Clip, 0, {x, y, width, height, 0}, 0, 0});
}

void PageContent::EndClip() { ops_.push_back({Kind::EndClip, 0, {0, 0, 0, 0, 0}, 0, 0}); }

// Turns the ops into operators, with the text state a reader keeps: runs
// follow each other in one text object until a line, a box or a clip
// closes it, and the font, the text matrix's size and the character
// spacing are written only when they change.
class PageContent::Writer {
 public:
  Writer(const PageContent& page, std::string& out) : p_(page), c_(out) {}

  void Write() {
    for (const Op& op : p_.ops_) {
      switch (op.kind) {
        case Kind::Run:
          Run(op);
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
          fontOutsideClip_ = font_;
          spacingOutsideClip_ = spacing_;
          break;
        case Kind::EndClip:
          EndText();
          c_ += "Q\n";
          // The font and the character spacing are part of the restored state.
          font_ = fontOutsideClip_;
          spacing_ = spacingOutsideClip_;
          break;
      }
    }
    EndText();
  }

 private:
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

  void Run(const Op& op) {
    const double emX = op.v[0], emY = op.v[1], unitsPerEm = op.v[2], baseline = op.v[3];
    const uint32_t* glyphs = p_.glyphs_.data() + op.first;
    const double* xs = p_.xs_.data() + op.first;
    const double* advances = p_.advances_.data() + op.first;
    const size_t count = op.count;
    if (!inText_) {
      c_ += "BT ";
      inText_ = true;
    }
    if (op.font != font_) {
      c_ += "/F" + std::to_string(op.font + 1) + " 1 Tf ";
      font_ = op.font;
    }
    // Runs mostly repeat the size of the run before.
    if (scale_.empty() || emX != emX_ || emY != emY_) {
      scale_.clear();
      AppendNum(scale_, emX);
      scale_ += " 0 0 ";
      AppendNum(scale_, emY);
      scale_ += ' ';
      emX_ = emX, emY_ = emY;
    }
    c_ += scale_;
    Point(xs[0], baseline);
    c_ += " Tm ";
    // Characters one step apart need no adjustment between them: the step
    // goes into the character spacing (in ems of the text matrix).
    double spacing = 0;
    if (count >= 2 && xs[1] > xs[0]) spacing = (xs[1] - xs[0] - advances[0]) / unitsPerEm;
    if (std::abs(spacing - spacing_) > 1e-6) {
      c_ += Num6(spacing);
      c_ += " Tc ";
      spacing_ = spacing;
    }
    // The glyphs are written into a buffer of the run's largest size first:
    // a page has tens of thousands of them.
    run_.resize(std::max(run_.size(), count * 48 + 8));
    char* out = run_.data();
    *out++ = '[', *out++ = '(';
    const double spacingUnits = spacing_ * unitsPerEm;
    double pen = xs[0];  // device units
    for (size_t i = 0; i < count; ++i) {
      const uint32_t g = glyphs[i];
      if (i > 0) {
        // Move from where the last glyph left the pen to this glyph's place.
        const double gap = (xs[i] - pen) / unitsPerEm * 1000;
        if (std::abs(gap) > 0.0005) {
          *out++ = ')', *out++ = ' ';
          out = PutNum(out, -gap);
          *out++ = ' ', *out++ = '(';
        }
      }
      // Two bytes a glyph in a literal string; the bytes that a string gives
      // a meaning to are escaped.
      for (const char b : {char(g >> 8 & 0xFF), char(g & 0xFF)}) {
        const char escaped = kEscaped[static_cast<unsigned char>(b)];
        if (escaped) *out++ = '\\';
        *out++ = escaped ? escaped : b;
      }
      pen = xs[i] + advances[i] + spacingUnits;
    }
    c_.append(run_.data(), out);
    c_ += ")] TJ\n";
  }

  const PageContent& p_;
  std::string& c_;
  bool inText_ = false;
  size_t font_ = SIZE_MAX;  // the font of the Tf in force
  double spacing_ = 0;      // the Tc in force
  size_t fontOutsideClip_ = SIZE_MAX;
  double spacingOutsideClip_ = 0;
  std::string scale_;  // the last text matrix's size, written
  double emX_ = 0, emY_ = 0;
  std::vector<char> run_;
};

void PageContent::Write(std::string& out) const { Writer(*this, out).Write(); }

}  // namespace print
