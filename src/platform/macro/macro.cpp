// The entry points: compiling, evaluating, and the cache of recently
// compiled texts behind Evaluate.
#include "macro.h"

#include <unordered_map>

#include "platform/macro/internal/expression.h"
#include "platform/macro/internal/functions.h"
#include "platform/macro/internal/parser.h"
#include "platform/runtime/error.h"
#include "platform/runtime/raise.h"

namespace macro {

Compiled Compile(std::string_view text, Failure* failure) {
  return detail::CompileFor(text, nullptr, failure);
}

bool TryEvaluate(const Compiled& compiled, rt::Value& out, Failure* failure) {
  try {
    out = compiled->Eval(detail::Context{}).v;
    return true;
  } catch (detail::Abort& a) {
    if (failure) *failure = std::move(a.failure);
    out = rt::Value();
    return false;
  }
}

namespace {
// Recently compiled texts; compiling depends on the text alone, so a
// compiled expression gives the same result as compiling it anew.
Compiled Cached(const std::string& text, Failure& failure) {
  static std::unordered_map<std::string, Compiled> cache;
  constexpr size_t kCacheSize = 512;
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  Compiled c = Compile(text, &failure);
  if (c) {
    if (cache.size() >= kCacheSize) cache.clear();
    cache.emplace(text, c);
  }
  return c;
}
}  // namespace

namespace {
// Evaluates text compiled as compiled; a failure to compile or to evaluate
// is raised with the text.
rt::Value EvaluateOrRaise(const std::string& text, const Compiled& compiled, const Failure& compiling) {
  rt::Value out;
  Failure failure;
  if (!compiled)
    failure = compiling;
  else if (TryEvaluate(compiled, out, &failure))
    return out;
  rt::Raise("MACRO", failure.genCode, failure.operation, failure.description, [&](rt::Error& e) {
    e.Args = {rt::Value(text)};
    e.Arg = text;
    e.FuncSym = rt::Symbol("EVALUATE");
  });
  return rt::Value();
}
}  // namespace

rt::Value Evaluate(const std::string& text) {
  Failure failure;
  const Compiled compiled = Cached(text, failure);
  return EvaluateOrRaise(text, compiled, failure);
}

Prepared Prepare(std::string text) {
  Prepared p;
  p.compiled = Compile(text, &p.failure);
  p.text = std::move(text);
  return p;
}

rt::Value Evaluate(const Prepared& prepared) {
  return EvaluateOrRaise(prepared.text, prepared.compiled, prepared.failure);
}

bool RecordText(const Prepared& prepared, std::string& scratch, std::string_view& text) {
  return prepared.compiled && prepared.compiled->RecordText(scratch, text);
}

std::vector<std::string> Functions() {
  size_t n = 0;
  const detail::FunctionDef* table = detail::FunctionTable(n);
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.emplace_back(table[i].name);
  return names;
}

}  // namespace macro
