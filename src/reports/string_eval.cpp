/*
 * Expands a template through forms::WalkTemplate: literal text is copied, each expression is
 * evaluated with its errors caught, and the value becomes text padded to its placeholder's width.
 * A callback answering false makes the walk fail, and the whole result is then "".
 */
#include "reports/internal/string_eval.h"

#include <algorithm>

#include "forms/placeholders.h"
#include "platform/macro/macro.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/error.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace reports {

namespace {
// Evaluates expression with an error block that turns any error into an
// escape; NIL when it failed. The previous block is back afterwards.
rt::Value EvaluateOrNil(const std::string& expression) {
  // Built once; on an error it escapes with the error object, or false when there is none, so
  // `done` below stays false.
  static const rt::Value block(rt::CodeBlock([](const std::vector<rt::Value>& args) -> rt::Value {
    rt::BreakTo(args.empty() || args[0].IsNil() ? rt::Value(false) : args[0]);
  }));
  struct BlockGuard {
    // Restored in the destructor, also when an escape leaves Protected.
    rt::Value previous = rt::SetErrorBlock(block);
    ~BlockGuard() { rt::SetErrorBlock(previous); }
  } guard;
  rt::Value value;
  bool done = false;
  rt::Protected([&] {
    value = macro::Evaluate(expression);
    done = true;
  });
  return done ? value : rt::Value();
}
}  // namespace

std::string StringEval(const std::string& templ, bool oem) {
  std::string result;
  bool ok = forms::WalkTemplate(
      templ, true, [&](std::string_view text) { result += text; },
      [&](const std::string& expression, size_t width) {
        rt::Value value = EvaluateOrNil(expression);
        std::string text;
        // A NIL from a failed evaluation matches no branch and fails the whole template.
        if (value.IsString()) {
          text = rt::RTrim(value.AsString());
          if (oem) text = rt::FromCodePage(rt::ToCodePage(text, rt::CodePage::Oem852), rt::CodePage::Oem852);
        } else if (value.type() == rt::Type::Date) {
          text = rt::DToC(value.AsDate());
        } else if (value.IsNumber()) {
          // A zero stays empty and PadR turns it into blanks; the width given to Str is capped at
          // rt::kMaxNumberWidth.
          if (value.AsNumber() != 0)
            text = rt::Str(value.AsNumber(), int(std::min<size_t>(width, rt::kMaxNumberWidth)));
        } else {
          return false;
        }
        result += rt::PadR(text, width);
        return true;
      });
  return ok ? result : "";
}

}  // namespace reports
