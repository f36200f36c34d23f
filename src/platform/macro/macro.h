// The expression language of report forms and index keys: a compiler and
// evaluator for expressions such as  Str(PRICE, 10, 2) + " Ft"  or
// IIF(EMPTY(NAME), "-", UPPER(NAME)).
//
// An expression is built from literals (numbers, "text" and 'text', dates
// {^2024-01-31} or 0d20240131, .T./.F., NIL), operators, parentheses,
// fields of the selected work area (NAME, ALIAS->NAME, FIELD->NAME),
// memory variables (NAME, M->NAME) and a fixed list of functions (Functions()).
// A plain name is a field of the selected work area when that table has
// one, otherwise a memory variable.
//
// Operators, loosest first: .OR.; .AND.; .NOT. and !; the comparisons
// = == != <> # < <= > >= and $ (contained in); + -; * / %; unary - +;
// ** and ^ (power, right to left). "=" compares texts the classic way: true
// when the left text starts with the right one; "==" is exact; < <= > >=
// compare texts by the run time's collation, the shorter one padded with
// blanks. .AND. and .OR. evaluate their right side only when needed.
//
// Nothing else can be called or reached: an expression has no assignment,
// no macro substitution, no code blocks, no objects, and no function that
// touches files, processes or the environment.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/keys.h"
#include "platform/runtime/value.h"

namespace macro {

// General error codes of the language beside those of runtime/error.h.
constexpr uint32_t EG_STROVERFLOW = 3, EG_SYNTAX = 7, EG_COMPLEXITY = 8, EG_NOALIAS = 15;
// Longest text (bytes) an expression may build.
constexpr size_t kMaxStringLength = size_t(1) << 20;

// What went wrong in compiling or evaluating an expression.
struct Failure {
  uint32_t genCode = 0;     // rt::EG_* or one of the codes above
  std::string operation;    // operator, function or name concerned
  std::string description;  // for people, e.g. "variable TOTAL does not exist"
  size_t column = 0;        // of the token concerned when compiling (1-based); 0 otherwise
};

class Expression;
using Compiled = std::shared_ptr<const Expression>;

// Compiles text. A failure returns nullptr and fills *failure; nothing is
// raised.
Compiled Compile(std::string_view text, Failure* failure = nullptr);

// Evaluates compiled against the selected work area and the memory
// variables. A failure fills *failure and returns false.
bool TryEvaluate(const Compiled& compiled, rt::Value& out, Failure* failure = nullptr);

// Compiles and evaluates text (recently compiled texts are reused). A
// failure raises the run time's Error (SubSystem "MACRO", the expression
// text as its argument) through the error block; when the block returns,
// the result is NIL.
rt::Value Evaluate(const std::string& text);

// A text compiled once, to be evaluated again and again: Evaluate(prepared)
// does what Evaluate(prepared.text) does, without looking the text up.
struct Prepared {
  std::string text;
  Compiled compiled;  // nullptr when the text does not compile
  Failure failure;    // why it does not
};
Prepared Prepare(std::string text);
rt::Value Evaluate(const Prepared& prepared);
// When the expression is nothing but the name of a character field of the
// selected work area, or Str() of a numeric field stored as Str shows its
// number: the text (a field's decoded, its blanks kept) at `text`, and true,
// as Evaluate would give it but without a value in between. The text is the
// record's own bytes, valid until the record changes, or what is decoded
// into `scratch`. False for any other expression, which Evaluate takes
// instead.
bool RecordText(const Prepared& prepared, std::string& scratch, std::string_view& text);

// Names of the functions an expression can call, in upper case.
std::vector<std::string> Functions();

// Key expressions of index tags: compiled for the fields of header. Only
// fields and functions that depend on the record alone are allowed; any
// other expression, or one whose value cannot be a key, gives an empty
// evaluator ("cannot compile").
db::KeyEvaluator CompileKey(const std::string& expression, const db::DbfHeader& header);
// Registers CompileKey with the table engine, which then compiles every
// tag's key through it.
void InstallKeyCompiler();

}  // namespace macro
