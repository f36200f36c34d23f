// Form evaluation: the seed form "ARTLISTE" and the edge cases of templates.
#include "forms/form_eval.h"

#include <gtest/gtest.h>

#include "form_eval_fixture.h"
#include "platform/db/error_recorder.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace forms {
namespace {

const rt::Value kHeader{rt::Symbol("HEADER")}, kPosition{rt::Symbol("POSITION")},
    kFooter{rt::Symbol("FOOTER")};

using FormEvaluation = WithForms;

TEST_F(FormEvaluation, SeedPositionGivesEightyColumnsPerArticle) {
  SingleForm form("ARTLISTE");
  EXPECT_EQ(62u, form.nLines);
  Article articles;
  ASSERT_TRUE(db::DbSelectArea(articles.AliasSym().name));
  ASSERT_TRUE(articles.GoTop());
  for (int i = 1; i <= 100; ++i, articles.Skip()) {
    std::string line = form.FormEval(kPosition);
    ASSERT_EQ(80u, rt::CharLen(line)) << i;
    std::string price = i == 100 ? "    100.00" : "     " + rt::Str(100 - i, 2, 0) + ".00";
    EXPECT_EQ(
        rt::Str(i, 10, 0) + " " + rt::PadR("Description of article " + std::to_string(i), 57) + price + "  ",
        line);
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FormEvaluation, SeedHeaderAndFooter) {
  SingleForm form("ARTLISTE");
  std::string header = form.FormEval(kHeader);
  std::string expected = rt::PadR(rt::DToC(rt::Today()), 10) + std::string(60, ' ') + "Page   1" + "\r\n" +
                         rt::Centre("List of articles", 78) + "\r\n\r\n" +
                         rt::PadR("art.number description", 68) + "price\r\n" + std::string(78, '-');
  EXPECT_EQ(expected, header);
  // TOTAL = 100 in a placeholder of 7 columns: BF with 5 digits (99,999), padded to 7.
  EXPECT_EQ("Total of articles:    100 ", form.FormEval(kFooter));
  EXPECT_EQ("", form.FormEval(rt::Value(rt::Symbol("BODY"))));
  EXPECT_EQ("", form.FormEval(rt::Value("HEADER")));
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FormEvaluation, NumbersByWidthAndFraction) {
  AddForm("NUMBERS", "[@N     @][@N@][@N  @]");
  SingleForm form("NUMBERS");
  struct {
    double n;
    const char* text;
  } cases[] = {
      // 8 columns: no fraction -> BF with 6 digits; a fraction -> Str with the width.
      // 3 and 5 columns: always Str.
      {1234, "[  1,234 ][***][ 1234]"},
      {12.5, "[   12.50][***][12.50]"},
      {-3, "[     -3 ][ -3][   -3]"},
      {0, "[      0 ][  0][    0]"},
  };
  for (const auto& c : cases) {
    rt::MemVarPut("N", rt::Value(c.n));
    EXPECT_EQ(c.text, form.FormEval(kHeader)) << c.n;
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FormEvaluation, TemplateEdgeCases) {
  struct {
    const char* templ;
    const char* text;
  } cases[] = {
      {"abc @TOTAL@ def @xyz", "abc    100  def xyz"},  // dangling at sign dropped
      {"Line @S@\r\n", "Line   1"},                     // trailing CR LF dropped
      {"Line @S@\r\n \t\r\nnext", "Line   1\r\n \t\r\nnext"},
      {"@TO\r\nTAL@|", "   100 |"},  // line breaks inside do not count
      {"@UPPER('ab')   @|", "AB              |"},
      {"@'  lead  '@|", "  lead      |"},
      {"[@-225 @]", "[  -225 ]"},  // the minus sign before the digits
      // Byte 141 (the soft line break; "\u0164" once the memo is read as
      // CP1250) inside a placeholder is removed and does not count.
      {"[@Upper(\u0164'x')@]", "[X           ]"},
      {"[@TOT\u0164AL@]", "[   100 ]"},
      {"no placeholders", "no placeholders"},
      {"", ""},
  };
  for (const auto& c : cases) {
    AddForm("EDGE", c.templ);
    EXPECT_EQ(c.text, SingleForm("EDGE").FormEval(kHeader)) << c.templ;
    db::DbCloseAll();
    Form f;
    ASSERT_TRUE(f.Seek(rt::Value("EDGE")));
    ASSERT_TRUE(f.Delete());
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FormEvaluation, ATemplateChangedAfterAnEvaluationIsReadAnew) {
  AddForm("CHANGES", "[@S@]");
  SingleForm form("CHANGES");
  EXPECT_EQ("[  1]", form.FormEval(kHeader));
  form.cHeader = "<@UPPER('ab')@>";
  EXPECT_EQ("<AB           >", form.FormEval(kHeader));
  EXPECT_EQ("<AB>", form.BriefEval(kHeader));
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(FormEvaluation, FailuresShowTheErrorBoxAndGiveNothing) {
  AddForm("FAILS", "before @DESCRIPT@ after", "ok @@ never", "@.T.@");
  AddForm("FAILS2", "@NOSUCH + 1@", "@1/0@", "@TODAY() > 1@");
  testsupport::ErrorRecorder outer;  // the caller's block takes no part
  rt::Value before = rt::ErrorBlock();
  SingleForm form("FAILS");
  SingleForm form2("FAILS2");
  // No table is selected: DESCRIPT is no field here and no variable.
  EXPECT_EQ("", form.FormEval(kHeader));
  EXPECT_EQ("", form.FormEval(kPosition));  // "@@": an empty expression
  EXPECT_EQ("", form.FormEval(kFooter));    // a logical value
  EXPECT_EQ("", form2.FormEval(kHeader));
  EXPECT_EQ("", form2.FormEval(kPosition));
  EXPECT_EQ("", form2.FormEval(kFooter));
  EXPECT_EQ("", form.BriefEval(kHeader));
  std::vector<std::string> expected = {"Error evaluating!\nDESCRIPT", "Error evaluating!\n",
                                       "Error evaluating!\n.T.",      "Error evaluating!\nNOSUCH + 1",
                                       "Error evaluating!\n1/0",      "Error evaluating!\nTODAY() > 1",
                                       "Error evaluating !\nDESCRIPT"};
  EXPECT_EQ(expected, BoxTexts());
  for (const auto& b : boxes->shown()) EXPECT_EQ(gui::BoxIcon::Error, b.icon);
  EXPECT_TRUE(outer.errors.empty());
  EXPECT_EQ(before.AsObject(), rt::ErrorBlock().AsObject());
  EXPECT_TRUE(std::get_if<std::shared_ptr<rt::CodeBlock>>(&before.storage()) &&
              *std::get_if<std::shared_ptr<rt::CodeBlock>>(&before.storage()) ==
                  *std::get_if<std::shared_ptr<rt::CodeBlock>>(&rt::ErrorBlock().storage()));

  // With the article table selected the same placeholder works.
  Article articles;
  ASSERT_TRUE(db::DbSelectArea(articles.AliasSym().name));
  ASSERT_TRUE(articles.GoTop());
  EXPECT_EQ("before Descriptio after", form.FormEval(kHeader));
}

TEST_F(FormEvaluation, UnknownFormIsReported) {
  SingleForm form("NOSUCH");
  EXPECT_EQ(std::vector<std::string>{"Form NOSUCH not found!"}, BoxTexts());
  EXPECT_EQ(0u, form.nLines);
  EXPECT_EQ("", form.FormEval(kHeader));
  EXPECT_EQ("", form.BriefEval(kPosition));
  // The key is the upper-case name: a lower-case name is not found either.
  SingleForm lower("artliste");
  EXPECT_EQ("Form artliste not found!", BoxTexts().back());
  // A name that only starts like a form is not that form.
  SingleForm prefix("ARTL");
  EXPECT_EQ("Form ARTL not found!", BoxTexts().back());
}

TEST_F(FormEvaluation, BriefEvalUsesNaturalLengths) {
  SingleForm form("ARTLISTE");
  EXPECT_EQ("Total of articles:        100", form.BriefEval(kFooter));  // BF's 8 digits
  std::string header = form.BriefEval(kHeader);
  EXPECT_EQ(rt::DToC(rt::Today()) + std::string(60, ' ') + "Page          1\r\n",
            header.substr(0, header.find('\n') + 1));
  AddForm("BRIEF", "[@N@]");
  rt::MemVarPut("N", rt::Value(12.5));
  EXPECT_EQ("[" + rt::Str(12.5) + "]", SingleForm("BRIEF").BriefEval(kHeader));
  rt::MemVarPut("N", rt::Value(123456789.0));
  EXPECT_EQ("[**********]", SingleForm("BRIEF").BriefEval(kHeader));  // BF's 8 digits
  Article articles;
  ASSERT_TRUE(db::DbSelectArea(articles.AliasSym().name));
  ASSERT_TRUE(articles.GoTop());
  EXPECT_EQ("1 Description of article 1", rt::Trim(form.BriefEval(kPosition)).substr(0, 26));
  EXPECT_TRUE(boxes->shown().empty());
}

// A placeholder that names a character field alone is read from the record
// as it is; within an expression the same field goes through a value. Both
// must show the same: decoded from the table's code page, trimmed, padded
// or cut to the placeholder, the field before a variable of its name.
TEST_F(FormEvaluation, ACharacterFieldAloneShowsWhatItShowsWithinAnExpression) {
  Article articles;
  ASSERT_TRUE(db::DbSelectArea(articles.AliasSym().name));
  ASSERT_TRUE(articles.GoTop());
  ASSERT_TRUE(articles.FieldPut(
      "DESCRIPT", rt::Value("\u00c1rv\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p")));
  ASSERT_TRUE(articles.Commit());
  rt::MemVarPut("ARTNO", rt::Value("variable"));
  rt::MemVarPut("NOFIELD", rt::Value("variable"));
  // Header and position have placeholders of the same widths.
  AddForm("FIELDS",
          "[@DESCRIPT   @][@descript   @][@ARTNO   @][@NOFIELD   @][@DESCRIPT                      @]",
          "[@DESCRIPT+''@][@''+descript@][@ARTNO+''@][@NOFIELD+''@][@DESCRIPT+''                   @]");
  SingleForm form("FIELDS");
  const std::string alone = form.FormEval(kHeader);
  EXPECT_EQ(
      "[\u00c1rv\u00edzt\u0171r\u0151 t\u00fck][\u00c1rv\u00edzt\u0171r\u0151 t\u00fck][         1][variable "
      "   ][\u00c1rv"
      "\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p          ]",
      alone);
  EXPECT_EQ(form.FormEval(kPosition), alone);
  EXPECT_EQ(form.BriefEval(kPosition), form.BriefEval(kHeader));
  EXPECT_TRUE(boxes->shown().empty());
}

TEST(BFFunction, DefaultsForMissingOrOtherArguments) {
  EXPECT_EQ(" 1,234,567", BF(rt::Value(1234567.0)));
  EXPECT_EQ("   100", BF(rt::Value(100.0), rt::Value(5.0)));
  EXPECT_EQ("  1,234.50", BF(rt::Value(1234.5), rt::Value(6.0), rt::Value(2.0)));
  EXPECT_EQ("         0", BF());
  EXPECT_EQ("         0", BF(rt::Value("x"), rt::Value("y")));
}

}  // namespace
}  // namespace forms
