// A page's content as its stream: ASCII text kept as bytes is written as
// the glyphs it stands for would be.
#include "platform/print/internal/page_content.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using print::PageContent;

namespace {

// Texts as their bytes and as their glyphs give the same stream: blanks in
// rows, leading and alone, glyphs whose bytes a string escapes, and a byte
// whose glyph is the blank's (a tab).
TEST(PageContent, AsciiTextKeptAsBytesIsWrittenAsItsGlyphs) {
  std::array<uint32_t, 128> glyphOf{};
  for (uint32_t c = 0; c < 128; ++c) glyphOf[c] = c - 29;  // 'E' is glyph 40, an opening parenthesis
  const uint32_t blank = glyphOf[' '];
  glyphOf['\t'] = blank;
  glyphOf['~'] = 0x5C28;  // both bytes escaped
  glyphOf['}'] = 0x0D0A;
  const std::vector<std::string> texts = {
      "Ennek (E) \\ vege", "    leading blanks", "a    b  c     ", "\tTab\t\t\t\tand ~}", "single", " "};
  for (int blankWidth : {-1, 278}) {
    PageContent asBytes(10, 20, 0.5), asGlyphs(10, 20, 0.5);
    double y = 500;
    for (const std::string& text : texts) {
      std::vector<uint32_t> glyphs;
      for (unsigned char c : text) glyphs.push_back(glyphOf[c]);
      asBytes.AsciiSpan(0, 12, 12, glyphOf.data(), text, 30, y, blank, blankWidth);
      asGlyphs.Span(0, 12, 12, glyphs.data(), glyphs.size(), 30, y, blank, blankWidth);
      asBytes.Line(0, y, 100, y, 1);
      asGlyphs.Line(0, y, 100, y, 1);
      y -= 14;
    }
    std::string bytes, glyphs;
    asBytes.Write(bytes);
    asGlyphs.Write(glyphs);
    EXPECT_EQ(bytes, glyphs);
    EXPECT_NE(glyphs.find("\\("), std::string::npos) << "an escaped glyph byte is part of the check";
  }
}

}  // namespace
