// The parser: checks the grammar of an expression and builds its nodes.
#pragma once
#include <string_view>

#include "expression.h"

namespace macro::detail {

// Compiles text; with keyHeader, as an index key of that table (its own
// fields and the functions usable in keys only). A failure returns nullptr
// and fills *failure.
Compiled CompileFor(std::string_view text, const db::DbfHeader* keyHeader, Failure* failure);

}  // namespace macro::detail
