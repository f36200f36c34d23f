// Run-time formatting and memory variables.
#include <gtest/gtest.h>

#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/memvars.h"
#include "platform/runtime/strings.h"

using namespace rt;

// The table picks an overload of Str: width -1 calls the one-argument form, and decimals -1 calls
// the width-only form. A result too wide for its width becomes that many asterisks, so 1000 in
// width 3 gives "***". Rounding goes half away from zero, so 2.5 gives 3 and -2.5 gives -3, and a
// value that rounds to zero, like -0.004, loses its sign.
TEST(Format, StrWithAndWithoutWidth) {
  struct {
    double value;
    int width;
    int decimals;
    const char* text;
  } cases[] = {
      {1, -1, -1, "         1"},    {12.5, -1, -1, "        12.50"},
      {12.5, 8, -1, "   12.50"},    {12.5, 3, -1, "***"},
      {100, 3, -1, "100"},          {1000, 3, -1, "***"},
      {2.5, 3, 0, "  3"},           {-2.5, 4, 0, "  -3"},
      {1.005, 6, 2, "  1.01"},      {-0.004, 5, 2, " 0.00"},
      {1e300, 10, 0, "**********"}, {123.456, 7, 2, " 123.46"},
  };
  for (const auto& c : cases) {
    std::string s = c.width < 0      ? Str(c.value)
                    : c.decimals < 0 ? Str(c.value, c.width)
                                     : Str(c.value, c.width, c.decimals);
    EXPECT_EQ(c.text, s) << c.value << " " << c.width << " " << c.decimals;
  }
  // StrZero fills with zeros after the sign, and the sign counts toward the width: -4.5 in width 6
  // with 2 decimals gives "-04.50".
  EXPECT_EQ("00042", StrZero(42, 5));
  EXPECT_EQ("-04.50", StrZero(-4.5, 6, 2));
}

// In a number picture each 9 takes a digit, and a comma before the first digit becomes a blank. A
// value that does not fit fills the whole picture width with asterisks. Function letters after @
// change the rest: Z blanks a zero, B aligns left, ( brackets a negative, X and C add DB and CR,
// and E swaps point and comma.
TEST(Format, NumberPictures) {
  struct {
    double value;
    const char* picture;
    const char* text;
  } cases[] = {
      {1234567, "99,999,999", " 1,234,567"},
      {100, "99,999", "   100"},
      {0, "99,999", "     0"},
      {999999, "99,999", "******"},
      {-1234, "99,999", "-1,234"},
      {-12345, "99,999", "******"},
      // The minus sign stands directly before the first digit, also where
      // the digits end on a group of three.
      {-225, "99,999,999", "      -225"},
      {-123456, "999,999,999", "   -123,456"},
      {-1, "9,999", "   -1"},
      {-999, "@E 9,999", " -999"},
      {0.5, "999.99", "  0.50"},
      {-0.5, "999.99", " -0.50"},
      {1234.567, "9999.99", "1234.57"},
      {42, "@Z 999", " 42"},
      {0, "@Z 999", "   "},
      {5, "@Z 999", "  5"},
      {42, "@B 9999", "42  "},
      {-5, "@( 999", " (5)"},
      {-5, "@X 999", "  5 DB"},
      {5, "@C 999", "  5 CR"},
      {1234.5, "@E 9,999.99", "1.234,50"},
      {7, "*****", "****7"},
      {7, "$$$9", "$$$7"},
      {12, "No 999", "No  12"},
      {3, "", "         3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.text, Transform(Value(c.value), c.picture)) << c.value << " " << c.picture;
  // @R keeps the picture's literal characters and inserts them between the value's characters, so
  // "abc12" fills !!! and 99 on either side of the dash. ! upper-cases its character, and @!
  // upper-cases the whole string.
  EXPECT_EQ("ABC-12", Transform(Value("abc12"), "@R !!!-99"));
  EXPECT_EQ("AB", Transform(Value("ab"), "@!"));
  EXPECT_EQ("Y", Transform(Value(true), "Y"));
}

// BFPicture(digits, decimals) puts a comma before every third integer digit counted from the
// right, and a point before the decimals; zero digits give an empty picture. BF without a width
// uses the eight-digit picture, which is ten characters wide.
TEST(Format, BFBuildsItsPictureInGroupsOfThree) {
  EXPECT_EQ("99,999,999", BFPicture(8, 0));
  EXPECT_EQ("999,999", BFPicture(6, 0));
  EXPECT_EQ("99,999", BFPicture(5, 0));
  EXPECT_EQ("99", BFPicture(2, 0));
  EXPECT_EQ("9,999.99", BFPicture(4, 2));
  EXPECT_EQ("", BFPicture(0, 0));
  EXPECT_EQ("   100", BF(100, 5));
  EXPECT_EQ(" 1,234,567", BF(1234567));
  EXPECT_EQ("      -225", BF(-225));
  EXPECT_EQ("    -1,234", BF(-1234));
}

// Frac matches the value minus its floor: -1.25 minus -2 is 0.75.
TEST(Format, FracIsNeverNegative) {
  EXPECT_DOUBLE_EQ(0.25, Frac(3.25));
  EXPECT_DOUBLE_EQ(0.75, Frac(-1.25));
  EXPECT_DOUBLE_EQ(0.0, Frac(-7));
}

TEST(Format, DatesProperAndVal) {
  EXPECT_EQ("20240131", DToS(Date::FromYmd(2024, 1, 31)));
  EXPECT_EQ("        ", DToS(Date{}));
  // The default format is MM/DD/YY; two-digit years fall in the epoch's century.
  EXPECT_EQ(Date::FromYmd(1999, 1, 31), CToD("01/31/99"));
  EXPECT_EQ(Date::FromYmd(2024, 2, 29), CToD("02/29/2024"));
  // CToD gives the empty date for a day the month lacks, for a blank date and for text that is no
  // date.
  EXPECT_TRUE(CToD("02/30/2024").empty());
  EXPECT_TRUE(CToD("  /  /  ").empty());
  EXPECT_TRUE(CToD("garbage").empty());
  // Each word starts upper-case, also after a hyphen and with accented letters; a word beginning
  // with a digit, like 2ND, only goes lower-case.
  EXPECT_EQ("Kovács János-Péter 2nd", Proper("kovács JÁNOS-péter 2ND"));
  int dec = -1;
  // Val skips leading blanks, stops where the number ends and returns through the pointer the
  // count of decimals it read; text with no number gives 0.
  EXPECT_DOUBLE_EQ(-12.5, Val("  -12.50 Ft", &dec));
  EXPECT_EQ(2, dec);
  EXPECT_DOUBLE_EQ(0, Val("Ft"));
}

// Names match without regard to case, accented letters included, and a later Put replaces both
// value and type. The variables are process-wide, so ReleaseAll at the end leaves none for a later
// test.
TEST(MemVars, CreateAssignReadByNameInAnyCase) {
  EXPECT_FALSE(MemVarExists("S"));
  MemVarPut("s", Value(1.0));
  ASSERT_TRUE(MemVarExists("S"));
  EXPECT_EQ(1.0, MemVarGet("S").AsNumber());
  MemVarPut("S", Value("two"));
  EXPECT_EQ("two", MemVarGet("s").AsString());
  MemVarPut("árvíz", Value(3.0));
  EXPECT_EQ(3.0, MemVarGet("ÁRVÍZ").AsNumber());
  MemVarRelease("S");
  EXPECT_FALSE(MemVarExists("s"));
  EXPECT_TRUE(MemVarGet("s").IsNil());
  MemVarReleaseAll();
  EXPECT_FALSE(MemVarExists("árvíz"));
}
