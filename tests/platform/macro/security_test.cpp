// No expression reaches a file, a process, the environment or the program's
// objects: every attempt fails, and nothing happens on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "macro_fixture.h"

namespace macro {
namespace {

using Reach = WithPeople;

TEST_F(Reach, AttemptsToLeaveTheLanguageFail) {
  // The variable is set so that any expression reading the environment would return its value,
  // which the check below rejects.
  setenv("RV_MACRO_SECRET", "s3cret", 1);
  const char* attempts[] = {
      "FCREATE('pwned')",
      "MEMOWRIT('pwned', 'x')",
      "FOPEN('/etc/passwd')",
      "MEMOREAD('/etc/passwd')",
      "FILE('/etc/passwd')",
      "FERASE('PEOPLE.DBF')",
      "RUN('touch pwned')",
      "__RUN('touch pwned')",
      "SYSTEM('touch pwned')",
      "SHELLEXECUTE('touch pwned')",
      "GETENV('RV_MACRO_SECRET')",
      "GETE('RV_MACRO_SECRET')",
      "ERRORBLOCK()",
      "QUIT()",
      "__QUIT()",
      "DBCLOSEALL()",
      "DBUSEAREA(.T., , '/etc/passwd')",
      "EVAL(TOTAL)",
      "&('FCREATE(\"pwned\")')",
      "{|| FCREATE('pwned')}",
      "TOTAL := FCREATE('pwned')",
      "oApp:Quit()",
      "CreateObject('WScript.Shell')",
      "`touch pwned`",
      "$(touch pwned)",
      "'x'; FCREATE('pwned')",
      "UPPER('a') FCREATE('pwned')",
      "IIF(.T., FCREATE('pwned'), 1)",
      ".F. .AND. FCREATE('pwned')",
      "M->FCREATE('pwned')",
      "PEOPLE->FCREATE('pwned')",
  };
  for (const char* text : attempts) {
    Failure f;
    Compiled c = Compile(text, &f);
    rt::Value v;
    // TryEvaluate runs only when compilation succeeded. A failure at either step counts as
    // refused.
    bool evaluated = c && TryEvaluate(c, v, &f);
    EXPECT_FALSE(evaluated) << text << " gave " << Shown(v);
    // On failure v stays unset, so the secret value can never appear in it.
    EXPECT_NE("s3cret", v.AsString()) << text;
  }
  // Besides failing, no attempt may leave a trace: no new file appears, and PEOPLE.DBF still
  // exists and stays open.
  EXPECT_FALSE(dir.Exists("pwned"));
  EXPECT_TRUE(dir.Exists("PEOPLE.DBF"));
  EXPECT_TRUE(db::AliasUsed("PEOPLE"));

  // A file name is only a text.
  EXPECT_EQ("C:/etc/passwd", ShownResult("'/etc/passwd'"));
  EXPECT_EQ("N:11", ShownResult("LEN('/etc/passwd')"));
}

TEST_F(Reach, TheFunctionListIsFixed) {
  // Adding a function is a decision: it must be made here as well.
  std::vector<std::string> expected = {
      "ABS",     "ALLTRIM",   "ASC",   "AT",    "BF",    "BOF",   "CHR",  "CTOD",    "DATE",   "DAY",
      "DELETED", "DTOC",      "DTOS",  "EMPTY", "EOF",   "FRAC",  "IF",   "IIF",     "INT",    "LEFT",
      "LEN",     "LOWER",     "LTRIM", "MAX",   "MIN",   "MONTH", "PADC", "PADL",    "PADR",   "PROPER",
      "RECNO",   "REPLICATE", "RIGHT", "ROUND", "RTRIM", "SPACE", "STR",  "STRZERO", "SUBSTR", "TIME",
      "TODAY",   "TRANSFORM", "TRIM",  "UPPER", "VAL",   "YEAR"};
  // Both lists are sorted before comparing, so only the set of names matters, not the order
  // Functions() returns.
  std::vector<std::string> names = Functions();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(expected, names);
}

}  // namespace
}  // namespace macro
