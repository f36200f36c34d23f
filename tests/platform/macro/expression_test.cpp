// The expression language: values of valid expressions, errors of invalid
// ones, and how failures reach the error block.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

#include "macro_fixture.h"
#include "platform/db/error_recorder.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace macro {
namespace {

// One expression text and its expected ShownResult: either a typed value such as "N:7" or "failed
// <genCode>: <description>".
struct Case {
  const char* text;
  const char* shown;
};

using Expressions = WithPeople;

TEST_F(Expressions, GiveTheirValues) {
  // Worked examples: "2 ** 3 ^ 2" is 2^(3^2) = 512, so power groups to the right. "-2 ^ 2" is
  // -(2^2) = -4. "-7 % 3" keeps the dividend's sign. "'abc' = 'ab'" is true because = compares
  // only as far as the right side, while == needs an exact match. ".F. .AND. 1/0 = 1" gives .F.
  // without a division error because the right side is never evaluated. "STR(2.5, 3, 0)" rounds
  // half away from zero, to 3.
  const Case cases[] = {
      // arithmetic and precedence
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"2 ** 3 ^ 2", "N:512"},
      {"-2 ^ 2", "N:-4"},
      {"7 % 3", "N:1"},
      {"-7 % 3", "N:-1"},
      {"10 / 4", "N:2.5"},
      {".5 + 1", "N:1.5"},
      {"- -3", "N:3"},
      {"0.1 + 0.2 = 0.3", "L:.T."},
      // texts
      {"'ab' + \"cd\"", "C:abcd"},
      {"'ab  ' - 'cd'", "C:abcd  "},
      {"\"it's\"", "C:it's"},
      {"'abc' = 'ab'", "L:.T."},
      {"'ab' = 'abc'", "L:.F."},
      {"'abc' == 'ab'", "L:.F."},
      {"'abc' = ''", "L:.T."},
      {"'abc' != 'ab'", "L:.F."},
      {"'abc' <> 'x'", "L:.T."},
      {"1 # 2", "L:.T."},
      {"'a' < 'b'", "L:.T."},
      {"'á' < 'b'", "L:.T."},
      {"'ab' < 'ab '", "L:.F."},
      {"'b' >= 'a'", "L:.T."},
      {"'bc' $ 'abcd'", "L:.T."},
      {"'x' $ 'abcd'", "L:.F."},
      // logicals, short-circuited
      {".T. .AND. .F.", "L:.F."},
      {".t. .or. .f.", "L:.T."},
      {".NOT. .F.", "L:.T."},
      {"!.T.", "L:.F."},
      {"1 < 2 .AND. 2 < 3", "L:.T."},
      {".F. .AND. 1/0 = 1", "L:.F."},
      {".T. .OR. NOSUCH", "L:.T."},
      {"NIL", "U:NIL"},
      // dates
      {"{^2024-01-31} + 1", "D:20240201"},
      {"0d20240301 - 0d20240229", "N:1"},
      {"{^2024-03-01} - 1", "D:20240229"},
      {"DTOS({^2024-01-31})", "C:20240131"},
      {"DTOC(CTOD('01/31/1999'))", "C:01/31/99"},
      {"EMPTY(CTOD(''))", "L:.T."},
      {"EMPTY(CTOD('') + 1)", "L:.T."},
      {"YEAR(0d20240131)", "N:2024"},
      // functions, any case
      {"upper('árvíz')", "C:ÁRVÍZ"},
      {"Lower('ABC')", "C:abc"},
      {"PROPER('kovács JÁNOS')", "C:Kovács János"},
      {"TRIM('a  ')", "C:a"},
      {"RTRIM('a  ')", "C:a"},
      {"LTRIM('  a')", "C:a"},
      {"ALLTRIM('  a  ')", "C:a"},
      {"Str(1.5)", "C:         1.5"},
      {"STR(12.345, 8, 2)", "C:   12.35"},
      {"STR(2.5, 3, 0)", "C:  3"},
      {"STR(-0.001, 6, 2)", "C:  0.00"},
      {"STR(123456, 4)", "C:****"},
      {"STR(7)", "C:         7"},
      {"STRZERO(42, 5)", "C:00042"},
      {"STRZERO(-42, 5)", "C:-0042"},
      {"VAL(' 12.50abc')", "N:12.5"},
      {"VAL('x')", "N:0"},
      {"TRANSFORM(1234567.891, '9,999,999.99')", "C:1,234,567.89"},
      {"TRANSFORM(-5, '999')", "C: -5"},
      {"TRANSFORM(0, '@Z 999')", "C:   "},
      {"TRANSFORM('abc', '@!')", "C:ABC"},
      {"BF(1234567)", "C: 1,234,567"},
      {"BF(100, 5)", "C:   100"},
      {"BF(1234.5, 6, 2)", "C:  1,234.50"},
      {"BF()", "C:         0"},
      {"PADR('ab', 4) + '|'", "C:ab  |"},
      {"PADL('ab', 4, '*')", "C:**ab"},
      {"PADC('ab', 6)", "C:  ab  "},
      {"PADL(7, 3)", "C:  7"},
      {"SUBSTR('abcdef', 2, 3)", "C:bcd"},
      {"SUBSTR('abcdef', -2)", "C:ef"},
      {"SUBSTR('abc', 9)", "C:"},
      {"LEFT('abc', 2)", "C:ab"},
      {"RIGHT('abc', 2)", "C:bc"},
      {"LEN('árvíz')", "N:5"},
      {"SPACE(3)", "C:   "},
      {"REPLICATE('ab', 3)", "C:ababab"},
      {"IIF(1 > 2, 'a', 'b')", "C:b"},
      {"IIF(.T., 1, 1/0)", "N:1"},
      {"ABS(-3)", "N:3"},
      {"INT(-3.7)", "N:-3"},
      {"ROUND(2.5, 0)", "N:3"},
      {"ROUND(1.005, 2)", "N:1.01"},
      {"ROUND(1234, -2)", "N:1200"},
      {"FRAC(3.25)", "N:0.25"},
      {"FRAC(-1.25)", "N:0.75"},
      {"EMPTY('  ')", "L:.T."},
      {"EMPTY(0)", "L:.T."},
      {"EMPTY('x')", "L:.F."},
      {"AT('c', 'abc')", "N:3"},
      {"MAX(1, 2)", "N:2"},
      {"ASC(CHR(65))", "N:65"},
      // fields of the selected area and memory variables
      {"NAME", "C:Kovács    "},
      {"people->code", "C:A1  "},
      {"FIELD->N * 2", "N:2469"},
      {"Str(N)", "C:   1234.50"},
      {"DTOS(D)", "C:20240131"},
      {"L", "L:.T."},
      {"M->TOTAL", "N:100"},
      {"total + 1", "N:101"},
      {"M->NAME", "C:memory"},
      {"RECNO()", "N:1"},
      {"EOF()", "L:.F."},
      {"TRIM(NAME) + ' (' + ALLTRIM(CODE) + ')'", "C:Kovács (A1)"},
  };
  // The text is appended to each failure message, so a mismatch names the expression that produced
  // it.
  for (const Case& c : cases) EXPECT_EQ(c.shown, ShownResult(c.text)) << c.text;
}

TEST_F(Expressions, InvalidOnesSayWhatIsWrong) {
  // Columns are 1-based and point at the offending token. In "1 + ?" the '?' is at column 5, and
  // in "1 2" the second number is at column 3.
  const Case cases[] = {
      {"", "failed 7: empty expression"},
      {"   ", "failed 7: empty expression"},
      {"1 +", "failed 7: expression ends too early"},
      {"(1 + 2", "failed 7: ')' expected at the end"},
      {"1 2", "failed 7: unexpected number (column 3)"},
      {"'abc", "failed 7: text not closed (column 1)"},
      {"1 + ?", "failed 7: unexpected character '?' (column 5)"},
      {"o:Close()", "failed 7: unexpected character ':' (column 2)"},
      {"x := 1", "failed 7: assignment is not part of the language (column 3)"},
      {"&x", "failed 7: macro substitution is not part of the language (column 1)"},
      {"{|| 1}", "failed 7: code blocks and arrays are not part of the language (column 1)"},
      {"{^2024-02-30}", "failed 7: invalid date (column 1)"},
      {"FOO(1)", "failed 12: unknown function FOO (column 1)"},
      {"SUBSTR('a')", "failed 1: SUBSTR takes 2 to 3 arguments, not 1"},
      {"IIF(.T., 1)", "failed 1: IIF takes 3 arguments, not 2"},
      {"NOSUCH", "failed 14: variable NOSUCH does not exist"},
      {"NOSUCH->NAME", "failed 15: alias NOSUCH is not open"},
      {"PEOPLE->NOSUCH", "failed 14: field PEOPLE->NOSUCH does not exist"},
      {"1 + 'a'", "failed 1: operator + cannot take numeric and character operands"},
      {"D * 2", "failed 1: operator * cannot take date and numeric operands"},
      {".NOT. 1", "failed 1: operator .NOT. cannot take a numeric operand"},
      {"1 / 0", "failed 5: division by zero"},
      {"5 % 0", "failed 5: division by zero"},
      {"UPPER(1)", "failed 1: UPPER: argument 1 must be character, not numeric"},
      {"IIF(1, 2, 3)", "failed 1: IIF: argument 1 must be logical, not numeric"},
      {"STR(1, 300)", "failed 1: STR: width must be 1 to 255"},
      {"SPACE(2000000)", "failed 3: SPACE: result longer than 1048576 characters"},
      {"REPLICATE('ab', 600000)", "failed 3: REPLICATE: result longer than 1048576 characters"},
      {"10 ^ 400", "failed 51: numeric overflow"},
      {"(-8) ^ 0.5", "failed 6: power has no real result"},
      {"D + 99999999", "failed 6: date out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, ShownResult(c.text)) << c.text;

  // Nesting and length are bounded, so no expression can exhaust the stack.
  std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  // Three hundred nested parentheses go past the nesting bound before any value is computed.
  EXPECT_EQ("failed 8: expression nested too deeply", ShownResult(deep));
  std::string longChain = "1";
  for (int i = 0; i < 5000; ++i) longChain += "+1";
  // A flat chain of 5001 operands is refused as too complex, even though it is not deeply nested.
  EXPECT_EQ("failed 8: expression too complex", ShownResult(longChain));
  std::string wide = "1";
  for (int i = 0; i < 900; ++i) wide += "+1";
  // A chain of 901 operands is still accepted and sums to 901, so the complexity bound lies
  // between 901 and 5001 operands.
  EXPECT_EQ("N:901", ShownResult(wide));
}

TEST_F(Expressions, CompileFailuresGiveTheColumnOfTheTokenConcerned) {
  const struct {
    const char* text;
    size_t column;  // 0: not a failure of compilation
  } cases[] = {
      {"1 2", 3},      {"  'abc", 3},  {"x := 1", 3},      {"1 +", 4},   {"(1 + 2", 7}, {"PEOPLE->", 9},
      {"  FOO(1)", 3}, {"FOO (1)", 1}, {"IIF(.T., 1)", 1}, {"1 / 0", 0}, {"NOSUCH", 0}, {"UPPER(1)", 0},
  };
  for (const auto& c : cases) {
    Failure f;
    // The column is set by whichever step fails. A text that compiles must then fail in
    // TryEvaluate and leave the column at 0, as "1 / 0", "NOSUCH" and "UPPER(1)" do. Arity errors
    // such as "IIF(.T., 1)" fail at compile time, at the function's column 1. "PEOPLE->" fails at
    // column 9, one past its end.
    Compiled compiled = Compile(c.text, &f);
    rt::Value v;
    if (compiled) {
      EXPECT_FALSE(TryEvaluate(compiled, v, &f)) << c.text;
    }
    EXPECT_EQ(c.column, f.column) << c.text << ": " << f.description;
  }
}

TEST_F(Expressions, FieldOfATableNotSelectedIsUnknown) {
  ASSERT_TRUE(db::DbCreate(dir.File("OTHER.DBF"), {{"X", 'C', 2, 0}}));
  // With no alias given, the new area is selected, so only OTHER's fields are visible without a
  // qualifier.
  ASSERT_TRUE(db::DbUseArea(dir.File("OTHER.DBF"), "", "", false));  // now OTHER is selected
  // CODE is only a field of PEOPLE, so the unqualified name falls through to the memory variables
  // and fails there.
  EXPECT_EQ("failed 14: variable CODE does not exist", ShownResult("CODE"));
  EXPECT_EQ("C:A1  ", ShownResult("PEOPLE->CODE"));
  // OTHER has no NAME field, so NAME reaches the memory variable instead of the field of PEOPLE.
  EXPECT_EQ("C:memory", ShownResult("NAME"));  // no field NAME here: the memory variable
}

TEST_F(Expressions, EvaluateRaisesTheErrorThroughTheErrorBlock) {
  testsupport::ErrorRecorder errors;
  // After the error block has run, Evaluate returns NIL.
  EXPECT_TRUE(Evaluate("1 +").IsNil());
  EXPECT_TRUE(Evaluate("TOTAL / 0").IsNil());
  // One error is raised per failed evaluation: the syntax error first, then the division by zero.
  ASSERT_EQ(2u, errors.errors.size());
  const rt::Error& e = *errors.errors[0];
  EXPECT_EQ("MACRO", e.SubSystem);
  EXPECT_EQ(uint32_t(EG_SYNTAX), e.GenCode);
  EXPECT_EQ("expression ends too early", e.Description);
  // Arg holds the whole expression text that failed.
  EXPECT_EQ("1 +", e.Arg);
  EXPECT_TRUE(e.CanDefault);
  EXPECT_EQ(uint32_t(rt::EG_ZERODIV), errors.errors[1]->GenCode);
  EXPECT_EQ("/", errors.errors[1]->Operation);

  // A block that breaks out leaves the evaluation at the recovery point.
  rt::Value old = rt::SetErrorBlock(
      rt::Value(rt::CodeBlock([](const std::vector<rt::Value>& a) -> rt::Value { rt::BreakTo(a[0]); })));
  bool finished = false;
  // Protected returns the value handed to BreakTo, which is the error object a[0]. The code after
  // Evaluate never runs.
  rt::Value broke = rt::Protected([&] {
    Evaluate("NOSUCH");
    finished = true;
  });
  // The previous block is restored before the assertions, so later failures do not break out
  // through this block.
  rt::SetErrorBlock(old);
  EXPECT_FALSE(finished);
  auto e2 = std::dynamic_pointer_cast<rt::Error>(broke.AsObject());
  ASSERT_TRUE(e2);
  EXPECT_EQ("variable NOSUCH does not exist", e2->Description);
}

TEST_F(Expressions, ReusedTextsSeeTheCurrentRecordAndVariables) {
  // A text compiled once is evaluated against what is current each time.
  EXPECT_EQ(100.0, Evaluate("TOTAL").AsNumber());
  // "Total" assigns the same variable that TOTAL reads, so variable names are matched regardless
  // of case.
  rt::MemVarPut("Total", rt::Value(5.0));
  EXPECT_EQ(5.0, Evaluate("TOTAL").AsNumber());
  // The appended record becomes current, so RECNO() now gives 2.
  ASSERT_TRUE(db::DbAppend());
  db::FieldPutAlias("PEOPLE", "NAME", rt::Value("Second"));
  // The field is padded to its width of 10, hence the RTrim.
  EXPECT_EQ("Second", rt::RTrim(Evaluate("NAME").AsString()));
  EXPECT_EQ(2.0, Evaluate("RECNO()").AsNumber());
  db::DbCloseAll();
  // With every table closed, NAME can only be the memory variable.
  EXPECT_EQ("memory", Evaluate("NAME").AsString());
}

// A name compiled once finds its field anew in each table it is evaluated
// against: another selected table, and a table of another layout opened
// after the first was closed.
TEST_F(Expressions, APreparedNameFindsItsFieldInEachTable) {
  // OTHER puts CODE second with width 6 and makes N a character field, so the same names have
  // other positions, widths and types here than in PEOPLE.
  ASSERT_TRUE(db::DbCreate(dir.File("OTHER.DBF"), {{"X", 'C', 3, 0}, {"CODE", 'C', 6, 0}, {"N", 'C', 5, 0}}));
  ASSERT_TRUE(db::DbUseArea(dir.File("OTHER.DBF"), "", "OTHER", false));
  ASSERT_TRUE(db::DbAppend());
  db::FieldPutAlias("OTHER", "CODE", rt::Value("other"));
  db::FieldPutAlias("OTHER", "N", rt::Value("text"));
  ASSERT_TRUE(db::DbCommit());
  // Each name is prepared once, and every evaluation below looks the field up in whichever table
  // is selected at that moment.
  const Prepared code = Prepare("CODE"), n = Prepare("N");
  std::string scratch;
  std::string_view text;
  // Two rounds switch back and forth, so a lookup remembered from the first table would be caught.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(db::DbSelectArea("PEOPLE"));
    EXPECT_EQ(Evaluate(code).AsString(), "A1  ");
    EXPECT_EQ(Evaluate(n).AsNumber(), 1234.5);
    ASSERT_TRUE(db::DbSelectArea("OTHER"));
    EXPECT_EQ(Evaluate(code).AsString(), "other ");
    // RecordText gives the field's text straight from the record, with scratch passed as working
    // storage. Width 5 leaves "text" with one trailing blank.
    ASSERT_TRUE(RecordText(n, scratch, text));
    EXPECT_EQ(text, "text ");
  }
  // A text with accents is decoded from the table's code page.
  db::FieldPutAlias("OTHER", "N", rt::Value("Ártér"));
  ASSERT_TRUE(RecordText(n, scratch, text));
  EXPECT_EQ(text, "Ártér");
  // PEOPLE closed, and opened again as a table whose CODE is its first field.
  ASSERT_TRUE(db::DbSelectArea("PEOPLE"));
  ASSERT_TRUE(db::DbCloseArea());
  ASSERT_TRUE(db::DbCreate(dir.File("PEOPLE2.DBF"), {{"CODE", 'C', 2, 0}, {"NAME", 'C', 10, 0}}));
  ASSERT_TRUE(db::DbUseArea(dir.File("PEOPLE2.DBF"), "", "PEOPLE", false));
  ASSERT_TRUE(db::DbAppend());
  db::FieldPutAlias("PEOPLE", "CODE", rt::Value("B2"));
  ASSERT_TRUE(db::DbCommit());
  // The reopened PEOPLE has CODE first and 2 wide, and the prepared name still finds it.
  EXPECT_EQ(Evaluate(code).AsString(), "B2");
  // The new PEOPLE has no N, so RecordText reports that it has no text.
  EXPECT_FALSE(RecordText(n, scratch, text));
}

// Str() of a numeric field alone is taken from the record's bytes when they
// are what Str shows; whatever the bytes (other programs write other forms),
// the text is the one evaluating the expression gives. Other calls and
// other fields always go through the evaluator.
TEST_F(Expressions, StrOfANumericFieldAloneGivesWhatEvaluatingItGives) {
  const std::string file = dir.File("NUMS.DBF");
  ASSERT_TRUE(
      db::DbCreate(file, {{"A", 'N', 10, 2}, {"B", 'N', 5, 0}, {"C", 'F', 12, 4}, {"T", 'C', 10, 0}}));
  ASSERT_TRUE(db::DbUseArea(file, "", "NUMS", false));
  // A fixed seed makes the 300 records the same on every run.
  std::mt19937 random(14);
  constexpr int kRecords = 300;
  for (int r = 0; r < kRecords; ++r) {
    ASSERT_TRUE(db::DbAppend());
    // A ranges over -10000.00 to 10000.00, which fits N(10,2). B ranges over -9999 to 99999, which
    // fits width 5. C ranges over ±100000.0000, which fits F(12,4).
    db::FieldPutAlias("NUMS", "A", rt::Value(double(int(random() % 2000001) - 1000000) / 100));
    db::FieldPutAlias("NUMS", "B", rt::Value(double(int(random() % 109999) - 9999)));
    db::FieldPutAlias("NUMS", "C", rt::Value(double(int64_t(random() % 2000000001) - 1000000000) / 10000));
    db::FieldPutAlias("NUMS", "T", rt::Value("12.50"));
  }
  ASSERT_TRUE(db::DbCommit());
  // The table is closed so the raw edits below go to the file while no area holds the records
  // open.
  ASSERT_TRUE(db::DbCloseArea());
  // Field A of the first records in other forms of numbers.
  const std::vector<std::string> forms = {
      "0000012.50", "  12.5    ", "     -0.00", "    12.500", "     1e+03", "**********", "          ",
      "    -12.50", "      0.00", " 12.50    ", "12345678.9", "     .50  ", "      -.50", "   -  1.00"};
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[12];
    f.read(reinterpret_cast<char*>(header), sizeof header);
    // The header length is read from bytes 8–9 of the dBASE header and the record length from
    // bytes 10–11, both little-endian.
    const size_t headerLen = header[8] | header[9] << 8, recordLen = header[10] | header[11] << 8;
    for (size_t k = 0; k < forms.size(); ++k) {
      // The +1 skips each record's deletion flag byte. A is the first field, so it starts right
      // after that byte.
      f.seekp(std::streamoff(headerLen + k * recordLen + 1));
      f.write(forms[k].data(), std::streamsize(forms[k].size()));
    }
    ASSERT_TRUE(f.good());
  }
  ASSERT_TRUE(db::DbUseArea(file, "", "NUMS", false));
  const std::vector<std::string> texts = {"Str(A)", "str(b)", "STR(C)", "Str(T)", "Str(A, 12)", "Str(-A)"};
  // Str(A) is expected to be taken 300 - 14 + 2 = 288 times: of the 14 rewritten records, only the
  // two holding forms Str shows qualify. Str(B) and STR(C) are taken for all 300 records, while
  // Str(T), Str(A, 12) and Str(-A) are never taken.
  std::vector<int> taken(texts.size());
  for (uint32_t r = 1; r <= kRecords; ++r) {
    ASSERT_TRUE(db::SelectedTable()->GoTo(r).ok());
    for (size_t e = 0; e < texts.size(); ++e) {
      const Prepared prepared = Prepare(texts[e]);
      std::string scratch;
      std::string_view text;
      // When RecordText declines, the expression goes through the evaluator. That case is not
      // counted.
      if (!RecordText(prepared, scratch, text)) continue;
      ++taken[e];
      rt::Value value;
      ASSERT_TRUE(TryEvaluate(prepared.compiled, value, nullptr)) << texts[e];
      // Whenever the text is taken from the record's bytes, it must equal what evaluating the
      // expression gives.
      EXPECT_EQ(text, value.AsString()) << texts[e] << " of record " << r;
    }
  }
  // The first records' A only in the forms Str shows ("    -12.50", "      0.00").
  EXPECT_EQ(taken, std::vector<int>({kRecords - int(forms.size()) + 2, kRecords, kRecords, 0, 0, 0}));
}

}  // namespace
}  // namespace macro
