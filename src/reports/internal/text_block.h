// Splits a text block into its lines.
#pragma once
#include <string>
#include <vector>

namespace reports {

// LF CR becomes LF, then every other CR becomes LF, and the text is split
// at LF. A CR LF line end thus gives an empty entry after its line. A rest of
// blanks and line ends only ends the list; the last line loses its trailing
// blanks, earlier lines keep theirs.
std::vector<std::string> TextBlock2Array(const std::string& text);

}  // namespace reports
