// StringEval: the form evaluator's twin with its own rules.
#include "reports/internal/string_eval.h"

#include <gtest/gtest.h>

#include "form_eval_fixture.h"
#include "platform/db/error_recorder.h"
#include "platform/runtime/strings.h"

namespace reports {
namespace {

using StringEvaluation = forms::WithForms;

// Each template names the memory variables set here between at signs, and the span between the two
// at signs sets the width of the value. So "@TOTAL@" is 7 characters wide and gives "      5".
// "@F@" is only 3 wide, and 2.50 comes out as "***". "@F     @" is 8 wide and gives "    2.50".
TEST_F(StringEvaluation, Cases) {
  rt::MemVarPut("TOTAL", rt::Value(5.0));
  rt::MemVarPut("ZERO", rt::Value(0.0));
  rt::MemVarPut("X", rt::Value("v"));
  rt::MemVarPut("C", rt::Value("Ő€"));
  rt::MemVarPut("F", rt::Value(2.5));
  struct {
    const char* templ;
    bool oem;
    const char* text;
  } cases[] = {
      {"Total of articles: @TOTAL@", false, "Total of articles:       5"},
      {"no at sign", false, "no at sign"},
      {"abc@def", false, "abcdef"},
      {"x @NOSUCH@ y", false, ""},
      {"@TOTAL@ @.T.@", false, ""},
      {"a@ZERO@b", false, "a      b"},
      {"ab\\@cd", false, "ab\\@cd"},
      {"\\@X@", false, "\\v  "},
      {"ab\\@@X@", false, "ab\\@v  "},
      {"@TOTAL@  \r\n \t", false, "      5"},
      {"@F@", false, "***"},
      {"@F     @", false, "    2.50"},
      {"@X@\r\nnext", false, "v  \r\nnext"},
      {"@C@|", false, "Ő€ |"},
      {"@C@|", true, "ŐEU|"},
      {"@@", false, ""},
  };
  // The recorder is made before the loop, so an error raised by any case lands in outer.errors and
  // fails the check at the end.
  testsupport::ErrorRecorder outer;
  for (const auto& c : cases) EXPECT_EQ(c.text, StringEval(c.templ, c.oem)) << c.templ;
  // It never shows anything and never raises.
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_TRUE(outer.errors.empty());
}

TEST_F(StringEvaluation, ReadsTheSelectedTable) {
  forms::Article articles;
  // StringEval reads fields from whichever work area is selected, so the article area is selected
  // and moved to record 7 before the template is evaluated.
  ASSERT_TRUE(db::DbSelectArea(articles.AliasSym().name));
  ASSERT_TRUE(articles.GoTo(7));
  EXPECT_EQ("Nr.          7  :           93 Ft", StringEval("Nr. @ARTNO     @: @INT(PRICE)@ Ft", false));
}

}  // namespace
}  // namespace reports
