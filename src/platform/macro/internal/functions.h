// The functions an expression can call: one table, the whole list.
#pragma once
#include <string_view>

#include "expression.h"

namespace macro::detail {

// count is the number of arguments given (missing trailing ones are NIL).
// A plain function gets its arguments evaluated; a lazy one gets them as
// nodes and evaluates those it needs.
using Builtin = Val (*)(const Val* args, int count, const Context& ctx);
using LazyBuiltin = Val (*)(const NodePtr* args, int count, const Context& ctx);

struct FunctionDef {
  const char* name;
  int minArgs, maxArgs;
  Builtin fn;    // one of fn and lazy is set
  bool keySafe;  // depends on its arguments alone (usable in index keys)
  LazyBuiltin lazy = nullptr;
};
constexpr int kMaxArgs = 3;
const FunctionDef* FindFunction(std::string_view upperName);
const FunctionDef* FunctionTable(size_t& count);

}  // namespace macro::detail
