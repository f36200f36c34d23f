// Index keys: the bytes a value becomes, their order, the expressions the
// engine evaluates by itself, and the key compiler hook with its fallback.
#include "platform/db/keys.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/db/dbf_format.h"

namespace db {
namespace {

// Each neighbouring pair of this ascending list must compare below zero, so the key bytes keep
// numeric order across the sign, zero, fractions and magnitudes from -1e300 to 1e300.
TEST(Keys, NumericAndDateKeysSortLikeTheirValues) {
  const double sorted[] = {-1e300, -5.5, -1, -0.001, 0, 0.001, 0.5, 1, 2, 1e15, 1e300};
  for (size_t i = 0; i + 1 < std::size(sorted); ++i)
    EXPECT_LT(CompareKeys(KeyType::Numeric, NumericKey(sorted[i]), NumericKey(sorted[i + 1])), 0)
        << sorted[i];
  // Positive and negative zero must yield the very same key bytes, not merely keys that compare
  // equal.
  EXPECT_EQ(NumericKey(0.0), NumericKey(-0.0));
  std::string key;
  // A date value in a Date format of length 8 becomes the same bytes as the numeric key of its day
  // number, so date keys sort like numbers.
  ASSERT_TRUE(MakeKey(rt::Value(rt::Date{2451545}), {KeyType::Date, 8}, rt::CodePage::Ansi1250, key).ok());
  EXPECT_EQ(NumericKey(2451545), key);
}

TEST(Keys, ValuesBecomeKeysOfTheirFormat) {
  // One row per value: the format KeyFormatOf must infer for it under code page 1250 and the exact
  // key bytes MakeKey must then produce.
  struct Case {
    rt::Value value;
    KeyType type;
    int length;
    std::string key;
  } cases[] = {
      {rt::Value("abc"), KeyType::Character, 3, "abc"},
      {rt::Value("\xC5\x90r"), KeyType::Character, 2, "\xD5r"},  // UTF-8 in, code page 1250 out
      {rt::Value(true), KeyType::Logical, 1, "T"},
      {rt::Value(false), KeyType::Logical, 1, "F"},
      {rt::Value(42.0), KeyType::Numeric, 8, NumericKey(42)},
  };
  // The format is inferred first and then fed back to MakeKey, so both calls are checked together;
  // the expected key doubles as the failure label.
  for (const Case& c : cases) {
    KeyFormat fmt;
    ASSERT_TRUE(KeyFormatOf(c.value, rt::CodePage::Ansi1250, fmt).ok()) << c.key;
    EXPECT_EQ(c.type, fmt.type) << c.key;
    EXPECT_EQ(c.length, fmt.length) << c.key;
    std::string key;
    ASSERT_TRUE(MakeKey(c.value, fmt, rt::CodePage::Ansi1250, key).ok()) << c.key;
    EXPECT_EQ(c.key, key);
  }
  // With an explicit Character length, longer text is cut ("abcdef" gives "abcd") and shorter text
  // is padded with blanks on the right ("ab" gives "ab  ").
  std::string key;
  ASSERT_TRUE(MakeKey(rt::Value("abcdef"), {KeyType::Character, 4}, rt::CodePage::Ansi1250, key).ok());
  EXPECT_EQ("abcd", key);
  ASSERT_TRUE(MakeKey(rt::Value("ab"), {KeyType::Character, 4}, rt::CodePage::Ansi1250, key).ok());
  EXPECT_EQ("ab  ", key);
}

TEST(Keys, ValuesThatMakeNoKeyAreRefused) {
  KeyFormat fmt;
  // An empty string has no key width and is refused with EG_DATAWIDTH.
  EXPECT_EQ(uint32_t(rt::EG_DATAWIDTH), KeyFormatOf(rt::Value(""), rt::CodePage::Ansi1250, fmt).genCode);
  // A 241-character string is refused with EG_DATAWIDTH as well.
  EXPECT_EQ(uint32_t(rt::EG_DATAWIDTH),
            KeyFormatOf(rt::Value(std::string(241, 'x')), rt::CodePage::Ansi1250, fmt).genCode);
  // A nil value has no key type and is refused with EG_DATATYPE.
  EXPECT_EQ(uint32_t(rt::EG_DATATYPE), KeyFormatOf(rt::Value(), rt::CodePage::Ansi1250, fmt).genCode);
  struct Case {
    rt::Value value;
    KeyType type;
  } mismatches[] = {{rt::Value(1.0), KeyType::Character},
                    {rt::Value("1"), KeyType::Numeric},
                    {rt::Value(1.0), KeyType::Date},
                    {rt::Value("T"), KeyType::Logical}};
  // Each value is paired with a format of another type; the length is chosen to suit that type, so
  // only the type mismatch can cause the EG_DATATYPE result.
  for (const Case& c : mismatches) {
    std::string key;
    int length = c.type == KeyType::Character ? 4 : c.type == KeyType::Logical ? 1 : 8;
    EXPECT_EQ(uint32_t(rt::EG_DATATYPE),
              MakeKey(c.value, {c.type, length}, rt::CodePage::Ansi1250, key).genCode);
  }
}

// Header of three fields (NAME of 6 characters, numeric N of width 4, memo NOTE) and one raw
// record laid out to match it.
struct KeysWithHeader : ::testing::Test {
  DbfHeader header;
  std::string record;
  void SetUp() override {
    ASSERT_TRUE(BuildDbfHeader({{"NAME", 'C', 6}, {"N", 'N', 4}, {"NOTE", 'M', 10}}, "T.DBF", header).ok());
    // Record bytes: a leading blank flag, "Smith " for NAME, "  42" for N, then ten blanks for the
    // memo field, 21 bytes in all.
    record = std::string(" Smith   42") + std::string(10, ' ');
  }
  // The hook is cleared after every test, so a compiler registered in one test cannot reach the
  // next.
  void TearDown() override { SetKeyCompiler({}); }
  // The ok() check is non-fatal, so a failed evaluation still returns the default Value and the
  // caller's comparison reports it.
  rt::Value Run(const KeyEvaluator& ev) {
    rt::Value v;
    EXPECT_TRUE(EvaluateKey(ev, RecordView(header, record, rt::CodePage::Ansi1250), v).ok());
    return v;
  }
};

TEST_F(KeysWithHeader, BuiltInEvaluatorTakesFieldsAndUpperOfCharacterFields) {
  struct Case {
    const char* expression;
    const char* value;
  } understood[] = {
      {"NAME", "Smith "}, {" name ", "Smith "}, {"UPPER(NAME)", "SMITH "}, {"upper( Name )", "SMITH "}};
  // Names and UPPER match with case and surrounding spaces ignored, and UPPER of the character
  // field upper-cases its padded text.
  for (const Case& c : understood) {
    KeyEvaluator ev = BuiltInEvaluator(c.expression, header);
    ASSERT_TRUE(ev) << c.expression;
    EXPECT_EQ(c.value, Run(ev).AsString()) << c.expression;
  }
  // A bare numeric field evaluates to its number.
  EXPECT_EQ(42, Run(BuiltInEvaluator("N", header)).AsNumber());
  // Declined, so the evaluator is empty: the memo field, UPPER of a numeric field, any operator,
  // other functions, unknown names and the empty expression.
  for (const char* declined : {"NOTE", "UPPER(N)", "NAME+NAME", "LOWER(NAME)", "NONE", ""})
    EXPECT_FALSE(BuiltInEvaluator(declined, header)) << declined;
}

TEST_F(KeysWithHeader, TheRegisteredCompilerComesFirstAndTheBuiltInIsTheFallback) {
  // Nothing is registered at the start, since TearDown clears the hook.
  EXPECT_FALSE(HasKeyCompiler());
  // The hook compiles LEN, throws while compiling THROWS, returns an evaluator that throws when
  // run for FAILS, and declines every other expression with an empty evaluator.
  SetKeyCompiler([](const std::string& expression, const DbfHeader&) -> KeyEvaluator {
    if (expression == "LEN") return [](const RecordView&) { return rt::Value(6.0); };
    if (expression == "THROWS") throw std::runtime_error("cannot");
    if (expression == "FAILS")
      return [](const RecordView&) -> rt::Value { throw std::runtime_error("bad value"); };
    return {};
  });
  EXPECT_TRUE(HasKeyCompiler());
  // LEN is compiled by the registered hook and its evaluator returns 6.
  EXPECT_EQ(6, Run(CompileKey("LEN", header)).AsNumber());
  EXPECT_EQ("SMITH ", Run(CompileKey("UPPER(NAME)", header)).AsString());  // declined: built in
  // The compiler's exception does not escape CompileKey; the result is empty, and the built-in
  // evaluator does not know THROWS either.
  EXPECT_FALSE(CompileKey("THROWS", header));
  rt::Value v;
  // An exception thrown while evaluating becomes an EG_DATATYPE status whose description carries
  // the exception's message.
  Status s = EvaluateKey(CompileKey("FAILS", header), RecordView(header, record, rt::CodePage::Ansi1250), v);
  EXPECT_EQ(uint32_t(rt::EG_DATATYPE), s.genCode);
  EXPECT_NE(std::string::npos, s.description.find("bad value")) << s.description;
  // With the hook cleared only the built-in evaluator is left, and it does not know LEN.
  SetKeyCompiler({});
  EXPECT_FALSE(CompileKey("LEN", header));
}

}  // namespace
}  // namespace db
