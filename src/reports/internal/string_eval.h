// StringEval: a template with expressions between at signs turned into text,
// each value padded to the width of its placeholder. The twin of the form
// evaluator (forms/form_eval.h) with these differences: an at sign at
// position 3 or later right after a backslash is not a delimiter; with oem,
// texts keep only what the OEM code page can hold (other characters are
// replaced as the conversion to that code page replaces them); the
// number 0 gives a blank field; numbers are always shown with Str; and a
// failing expression or a value of another kind gives "" for the whole
// template without any message.
#pragma once
#include <string>

namespace reports {

std::string StringEval(const std::string& templ, bool oem);

}  // namespace reports
