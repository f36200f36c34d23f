// The operators of the expression language: one table gives each spelling,
// its priorities and its evaluation. The lexer reads the spellings, the
// parser the priorities, the nodes the evaluation.
#pragma once
#include <string_view>

#include "expression.h"

namespace macro::detail {

enum class Form { Prefix, Infix };

struct Operator;
// Both operands evaluated first; a prefix operator gets its operand as a.
using OperatorFn = Val (*)(const Operator& op, const Val& a, const Val& b);
// The right operand evaluated only when the operator needs it (.AND., .OR.).
using LazyOperatorFn = Val (*)(const Operator& op, const Val& a, const Node& right, const Context& ctx);

// Priorities as in precedence climbing: an operator is taken where its left
// priority is above the current limit; its operand (the right one for
// infix) is then parsed with its right priority as the limit. A right
// priority below the left one makes the operator group right to left.
struct Operator {
  const char* spelling;  // as the lexer reads it; dotted words in upper case
  const char* name;      // as failures show it: "<>" and "#" are "!=", "^" is "**", "!" is ".NOT."
  Form form;
  int left, right;  // priorities
  OperatorFn eval;  // one of eval and lazy is set
  LazyOperatorFn lazy;
};

// The operator written as spelling in form, or nullptr.
const Operator* FindOperator(std::string_view spelling, Form form);
// Length of the longest spelling text starts with (letters without regard
// to case), 0 when none; *spelling receives it.
size_t MatchOperator(std::string_view text, const char** spelling);

}  // namespace macro::detail
