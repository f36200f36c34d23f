#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/runtime/ascii_set.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/strings.h"

using namespace rt;

TEST(Strings, TrimPadCentreCountCharacters) {
  EXPECT_EQ(Trim("  Nyomtató  "), "Nyomtató");
  EXPECT_EQ(PadR("ő", 3), "ő  ");
  EXPECT_EQ(PadL("1", 10), "         1");
  EXPECT_EQ(Centre("List of articles", 78), std::string(31, ' ') + "List of articles" + std::string(31, ' '));
  EXPECT_EQ(Upper("árvíztűrő"), "ÁRVÍZTŰRŐ");
  EXPECT_EQ(Left("Kiválaszt", 4), "Kivá");
  EXPECT_EQ(Right("mappa/", 1), "/");
}

TEST(Strings, NumbersAsText) {
  EXPECT_EQ(Str(99, 10, 2), "     99.00");
  EXPECT_EQ(Str(123456789, 5, 0), "*****");
  EXPECT_EQ(Hex8(1), "00000001");
  EXPECT_EQ(Hex8(0x7FFFFFFF), "7FFFFFFF");
}

// The text the general way gives: the value rounded half away from zero,
// printed to its decimals, a zero without its sign.
std::string GeneralStr(double value, int width, int decimals) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, RoundHalfAway(value, decimals),
                                 std::chars_format::fixed, decimals);
  std::string out(buf, end);
  if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
  if (int(out.size()) > width) return std::string(size_t(width), '*');
  return std::string(size_t(width) - out.size(), ' ') + out;
}

// Most numbers are printed from their rounded units directly: every digit,
// sign and overflow as the general way has them.
TEST(Strings, NumbersPrintedFromTheirUnitsAsTheGeneralWay) {
  std::mt19937_64 random(20261213);
  std::vector<double> values = {
      0,    -0.0,     0.5,   -0.5,   1.005, -1.005,  2.675,  0.045,  99.995,
      1e-7, -1e-7,    0.004, -0.004, 123.0, 1e14,    -1e14,  0x1p50, 1125899906842623.0,
      1e15, 9.995e14, 0.125, 7.0,    -7.0,  12345.6, 1e-300, 42.42};
  for (int i = 0; i < 20000; ++i) {
    const int digits = int(random() % 17);
    const double whole = double(random() % 100000000000000000ull) / std::pow(10.0, double(random() % 18));
    values.push_back((random() % 2 ? -1 : 1) * whole * std::pow(10.0, double(digits) - 10));
  }
  for (double value : values)
    for (int decimals : {0, 1, 2, 3, 4, 6, 10, 15, 16}) {
      SCOPED_TRACE(testing::Message() << std::hexfloat << value << " " << decimals);
      ASSERT_EQ(Str(value, 30, decimals), GeneralStr(value, 30, decimals));
      ASSERT_EQ(Str(value, 8, decimals), GeneralStr(value, 8, decimals));
    }
}

// Texts of every length up to a few words, with accented letters, blanks,
// tabs and line ends at every place: the helpers that look at eight bytes
// at a time give what one byte at a time gives.
TEST(Strings, LengthsTrimsAndCodePagesOfTextsOfEveryLengthAndMix) {
  std::mt19937 random(8);
  const std::vector<std::string> pieces = {"a", "Z", " ", " ", " ", "\t", "\n", "\r", "ő", "Á", "€", "𝄞"};
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    for (size_t n = random() % 40; n > 0; --n) text += pieces[random() % pieces.size()];
    if (random() % 2) text += std::string(random() % 30, ' ');
    SCOPED_TRACE(testing::PrintToString(text));
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(CharLen(text), chars);
    size_t end = text.size();
    while (end > 0 && std::string_view(" \t\r\n").find(text[end - 1]) != std::string_view::npos) --end;
    EXPECT_EQ(RTrimmed(text), std::string_view(text).substr(0, end));
    const std::string bytes = ToCodePage(text, CodePage::Ansi1250);
    std::string decoded;
    for (char c : bytes) decoded += FromCodePage(std::string_view(&c, 1), CodePage::Ansi1250);
    EXPECT_EQ(FromCodePage(bytes, CodePage::Ansi1250), decoded);
  }
}

TEST(CodePages, HungarianLettersRoundTrip) {
  const std::string text = "árvíztűrő tükörfúrógép ÁRVÍZTŰRŐ";
  for (CodePage cp : {CodePage::Ansi1250, CodePage::Oem852}) {
    std::string bytes = ToCodePage(text, cp);
    EXPECT_EQ(bytes.size(), CharLen(text));
    EXPECT_EQ(FromCodePage(bytes, cp), text);
  }
  EXPECT_EQ(ToCodePage("ő", CodePage::Ansi1250), "\xF5");
  EXPECT_EQ(ToCodePage("ő", CodePage::Oem852), "\x8B");
}

// Sets of a few ASCII bytes asked about texts of every length, some at the
// end of a page whose next page cannot be read, the others followed by bytes
// outside the set: the answer is what byte-by-byte lookups give, a byte from
// 0x80 up is never in a set (nor one that shares its low bits with a member),
// and no byte after the text counts.
TEST(AsciiSets, HoldEveryByteOfATextExactlyWhenEachByteIsInTheSet) {
  const long page = sysconf(_SC_PAGESIZE);
  char* pages =
      static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  std::mt19937 random(30);
  for (int i = 0; i < 5000; ++i) {
    AsciiSet set;
    std::vector<bool> in(256, false);
    for (int n = 1 + random() % 12; n > 0; --n) {
      const unsigned char c = random() % 256;  // from 0x80 up: not taken
      set.Add(c);
      if (c < 0x80) in[c] = true;
    }
    std::vector<unsigned char> members, others;
    for (int c = 0; c < 256; ++c) (in[c] ? members : others).push_back(c);
    if (members.empty()) continue;
    // What follows the text is outside the set.
    const unsigned char outside = others[random() % others.size()];
    std::fill(pages, pages + page, char(outside));
    const size_t length = random() % 50;
    char* text = pages + page - length - (random() % 2 ? 0 : 1 + random() % 64);
    for (size_t k = 0; k < length; ++k) text[k] = char(members[random() % members.size()]);
    // Some texts have one byte outside: a member's byte with the high bit set,
    // or another.
    if (length > 0 && random() % 2)
      text[random() % length] =
          char(random() % 2 ? members[random() % members.size()] | 0x80 : others[random() % others.size()]);
    bool expected = true;
    for (size_t k = 0; k < length; ++k) expected = expected && in[static_cast<unsigned char>(text[k])];
    SCOPED_TRACE(testing::PrintToString(std::string(text, length)));
    EXPECT_EQ(set.HasAll(std::string_view(text, length)), expected);
    for (size_t k = 0; k < length; ++k) EXPECT_EQ(set.Has(text[k]), in[static_cast<unsigned char>(text[k])]);
  }
  munmap(pages, 2 * page);
}
