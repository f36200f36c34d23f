// A page's content as its stream: ASCII text kept as bytes is written as
// those bytes, in the place and with the moves its glyphs would have.
#include "platform/print/internal/page_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using print::PageContent;

namespace {

// ASCII texts are shown as their bytes in the font's one-byte variant: the
// same stream as their glyphs give when each byte's glyph is the byte, the
// variant named in place of the font. Blanks in rows, leading and alone are
// moves either way, as is a byte whose glyph is the blank's (a tab); the
// bytes a string gives a meaning to are escaped.
TEST(PageContent, AsciiTextIsShownAsItsBytesInTheOneByteVariant) {
  std::array<uint32_t, 128> glyphOf{};
  for (uint32_t c = 0; c < 128; ++c) glyphOf[c] = c;
  const uint32_t blank = glyphOf[' '];
  glyphOf['\t'] = blank;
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
    // Two bytes a glyph, the first of them 0 here; no other 0 byte is written.
    std::string expected;
    for (char c : glyphs)
      if (c != '\0') expected += c;
    for (size_t at = 0; (at = expected.find("/F1 ", at)) != std::string::npos;) expected[at + 1] = 'A';
    // The tabs show as the blank's glyph there; here they are themselves,
    // unless they were moved over.
    std::string tabsAsBlanks = bytes;
    std::replace(tabsAsBlanks.begin(), tabsAsBlanks.end(), '\t', ' ');
    EXPECT_EQ(tabsAsBlanks, expected);
    EXPECT_EQ(bytes.find("(\tTab\t\t\t\tand ~}) Tj") != std::string::npos, blankWidth < 0) << bytes;
    EXPECT_NE(bytes.find("BT /A1 12 Tf 25 270 Td (Ennek \\(E\\) \\\\ vege) Tj"), std::string::npos) << bytes;
  }
}

}  // namespace
