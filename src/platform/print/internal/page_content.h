// What one page draws, recorded while the page is laid out and turned into
// the page's content stream later, on the thread that writes the pages:
// runs of glyphs, lines, filled boxes and clips. Positions are device units
// from the canvas origin, as the writer's callers give them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace print {

class PageContent {
 public:
  // The canvas origin on the paper, in points, and the points of a device unit.
  PageContent(double originX, double originY, double unit)
      : originX_(originX), originY_(originY), unit_(unit) {}

  void Clear();
  // Glyphs of font resource /F<font + 1>: the em in points across and up,
  // the em in device units across, and each glyph's left edge and advance
  // (device units).
  void Run(size_t font, double emX, double emY, double unitsPerEm, const uint32_t* glyphs, const double* xs,
           const double* advances, size_t count, double baseline);
  // Glyphs set one after the other by their own advances, the first at x:
  // most texts, which need no position of their own per glyph. `blank` is
  // the face's blank glyph and blankWidth its width in the font as embedded
  // (thousandths of an em; -1: not known), so that a row of blanks, as
  // padded fields have, can be skipped by a move.
  void Span(size_t font, double emX, double emY, const uint32_t* glyphs, size_t count, double x,
            double baseline, uint32_t blank, int blankWidth);
  // The same for ASCII text, kept as its bytes and shown as them in the
  // font's one-byte variant /A<font + 1>, whose encoding gives each byte the
  // glyph glyphOf has for it; glyphOf holds them until the page is written.
  void AsciiSpan(size_t font, double emX, double emY, const uint32_t* glyphOf, std::string_view text,
                 double x, double baseline, uint32_t blank, int blankWidth);
  void Line(double x1, double y1, double x2, double y2, double width);
  void FillRect(double x, double y, double width, double height);
  void BeginClip(double x, double y, double width, double height);
  void EndClip();

  // Appends the page's content stream.
  void Write(std::string& out) const;

 private:
  enum class Kind : uint8_t { Run, Span, Line, Fill, Clip, EndClip };
  struct Op {
    Kind kind;
    size_t font;                        // Run, Span
    double v[5];                        // Run: emX, emY, unitsPerEm, baseline; Span: emX, emY, x, baseline;
                                        // others: their coordinates
    size_t first;                       // Run, Span: the first glyph in glyphs_ (or byte in text_)
    size_t count;                       // Run, Span: the glyphs
    size_t position;                    // Run: the first glyph's place and advance in xs_, advances_
    uint32_t blank;                     // Span: the blank glyph
    int blankWidth;                     // Span: its width, -1 if not known
    const uint32_t* glyphOf = nullptr;  // Span of ASCII text: the glyph of each byte
  };
  class Writer;

  double originX_, originY_, unit_;
  std::vector<Op> ops_;
  std::vector<uint32_t> glyphs_;
  std::string text_;  // the bytes of ASCII spans
  std::vector<double> xs_, advances_;
};

}  // namespace print
