// Templates with expressions between at signs ("Page @S@"): the walk that
// the form evaluator and StringEval share.
#pragma once
#include <string>
#include <string_view>

#include "platform/runtime/strings.h"

namespace forms {

// Removes line feeds, carriage returns and the soft line break (byte 141:
// U+0164 as CP1250 decodes it, or U+008D) from the text of a placeholder.
std::string PlaceholderExpression(std::string_view text);

// True when text holds only blanks, tabs, carriage returns and line feeds.
bool BlankOrLineEnds(std::string_view text);

// Walks templ: literal(text) for the text outside placeholders, and
// field(expression, width) for each placeholder, width being the
// expression's length in characters plus the two at signs. field returns
// false to stop the walk (WalkTemplate then returns false). An at sign
// without a closing one is dropped and the rest copied; a rest of blanks
// and line ends only is dropped. With escape, an at sign at position 3 or
// later right after a backslash is not a delimiter (one such sign per
// search; the backslash stays).
template <class Literal, class Field>
bool WalkTemplate(std::string_view templ, bool escape, Literal&& literal, Field&& field) {
  auto findAt = [escape](std::string_view s) {
    size_t p = s.find('@');
    if (escape && p != std::string_view::npos && p >= 2 && s[p - 1] == '\\') p = s.find('@', p + 1);
    return p;
  };
  std::string_view rest = templ;
  while (!BlankOrLineEnds(rest)) {
    size_t open = findAt(rest);
    if (open == std::string_view::npos) {
      literal(rest);
      return true;
    }
    literal(rest.substr(0, open));
    rest = rest.substr(open + 1);
    size_t close = findAt(rest);
    if (close == std::string_view::npos) {
      literal(rest);
      return true;
    }
    std::string expression = PlaceholderExpression(rest.substr(0, close));
    rest = rest.substr(close + 1);
    if (!field(expression, rt::CharLen(expression) + 2)) return false;
  }
  return true;
}

}  // namespace forms
