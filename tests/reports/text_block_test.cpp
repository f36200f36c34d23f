/*
 * Checks TextBlock2Array against a table of texts, one expected line list per case, each named for
 * the splitting rule it shows.
 */
#include <gtest/gtest.h>

#include "reports/internal/text_block.h"

using reports::TextBlock2Array;
using Lines = std::vector<std::string>;

TEST(TextBlock2Array, SplitsAsTheReportsPrintTheirLines) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  // From these cases, CR LF leaves an empty entry between two lines, while LF CR counts as a
  // single line end. Line ends at the very end add no entries, and only the last line loses its
  // trailing blanks.
  const Case cases[] = {
      {"CR LF leaves an empty entry after each line", "one\r\ntwo", {"one", "", "two"}},
      {"LF CR is one line end", "one\n\rtwo", {"one", "two"}},
      {"a lone CR or LF", "a\rb\nc", {"a", "b", "c"}},
      {"trailing line ends give no empty entries", "one\r\ntwo\r\n\r\n", {"one", "", "two"}},
      {"only the last line loses its trailing blanks", "one  \ntwo  ", {"one  ", "two"}},
      {"a rest of blanks and line ends is dropped", "one\n   \r\n  ", {"one"}},
      {"leading blanks stay", "  x", {"  x"}},
      {"an empty text", "", {}},
      {"blank lines inside stay", "a\n\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextBlock2Array(c.text), c.lines) << c.name;
}
