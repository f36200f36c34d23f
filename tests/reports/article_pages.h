// What the tests read from an article list PDF.
#pragma once
#include <cmath>
#include <string>

#include "platform/print/pdf_words.h"

namespace articletest {

// The header's "Page @S@" with S = n: "Page", then n right-aligned in three
// columns of 6 points (12 characters per inch) after one blank.
inline bool HasPageNumber(const testpdf::Page& words, int n) {
  const std::string number = std::to_string(n);
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].text == "Page" && words[i + 1].text == number &&
        std::abs(words[i + 1].xMax - words[i].xMax - 4 * 6.0) < 0.6)
      return true;
  return false;
}

}  // namespace articletest
