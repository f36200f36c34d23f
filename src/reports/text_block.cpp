/*
 * Turns every line end into LF, splits at LF, and stops once only blanks, tabs and line ends
 * remain.
 */
#include "reports/internal/text_block.h"

#include "platform/runtime/strings.h"

namespace reports {

namespace {

// The run time's emptiness test: nothing but blanks, tabs, CR and LF.
bool IsEmptyText(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') return false;
  return true;
}

}  // namespace

std::vector<std::string> TextBlock2Array(const std::string& text) {
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "a\n\rb" becomes "a\nb", but "a\r\nb" becomes "a\n\nb" and yields "a", "", "b".
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
      t += '\n';
      ++i;
    } else {
      t += text[i] == '\r' ? '\n' : text[i];
    }
  }
  std::vector<std::string> lines;
  size_t at = 0;
  // For "a\n \n" the list is just "a": after it only " \n" remains.
  while (!IsEmptyText(t, at)) {
    const size_t lf = t.find('\n', at);
    if (lf == std::string::npos) {
      lines.push_back(rt::RTrim(std::string_view(t).substr(at)));
      break;
    }
    lines.push_back(t.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

}  // namespace reports
