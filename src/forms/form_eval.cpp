#include "form_eval.h"

#include <optional>
#include <string_view>
#include <vector>

#include "forms/placeholders.h"
#include "forms/tables.h"
#include "platform/gui/message_box.h"
#include "platform/macro/macro.h"
#include "platform/runtime/error.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace forms {

std::string PlaceholderExpression(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') continue;
    // Byte 141, the soft line break of memo editors: "Ť" (U+0164) once the
    // memo is decoded as CP1250, U+008D where it was taken byte for byte.
    if (i + 1 < text.size() && ((uint8_t(c) == 0xC2 && uint8_t(text[i + 1]) == 0x8D) ||
                                (uint8_t(c) == 0xC5 && uint8_t(text[i + 1]) == 0xA4))) {
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

bool BlankOrLineEnds(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

namespace {

// The class library's error box: no owner, OK only.
void ErrorBox(const std::string& text) {
  gui::MessageBoxRequest r;
  r.text = text;
  r.title = "Error";
  r.icon = gui::BoxIcon::Error;
  r.buttons = gui::MB_OK;
  r.taskModal = false;
  gui::MessageBoxes().Show(r);
}

// Evaluates expression with EvaluateError as the error block; the previous
// block is back afterwards, also after a failure. False when the
// evaluation was abandoned.
bool EvaluateProtected(const macro::Prepared& expression, rt::Value& value) {
  static const rt::Value block(rt::CodeBlock([](const std::vector<rt::Value>& args) -> rt::Value {
    EvaluateError(args.empty() ? rt::Value() : args[0]);
  }));
  struct BlockGuard {
    rt::Value previous = rt::SetErrorBlock(block);
    ~BlockGuard() { rt::SetErrorBlock(previous); }
  } guard;
  // One pointer captured: the body fits in the function object without an
  // allocation (a list evaluates placeholders by the hundred thousand).
  struct Call {
    const macro::Prepared& expression;
    rt::Value& value;
    bool done = false;
  } call{expression, value};
  rt::Protected([c = &call] {
    c->value = macro::Evaluate(c->expression);
    c->done = true;
  });
  return call.done;
}

bool NoFraction(double value) { return rt::Frac(value) < 0.0001; }

}  // namespace

void EvaluateError(const rt::Value& error) { rt::BreakTo(error.IsNil() ? rt::Value(false) : error); }

std::string BF(const rt::Value& value, const rt::Value& digits, const rt::Value& decimals) {
  auto arg = [](const rt::Value& v, double def) { return v.IsNumber() ? v.AsNumber() : def; };
  double d = std::clamp(arg(digits, 8), 0.0, double(rt::kMaxNumberWidth));
  double dec = std::clamp(arg(decimals, 0), 0.0, double(rt::kMaxDecimals));
  return rt::BF(arg(value, 0), int(d), int(dec));
}

SingleForm::SingleForm(const std::string& name) {
  Form form(std::nullopt, true, true);
  bool found = form.Used() && form.Seek(rt::Value(name)) &&
               rt::RTrim(form.FieldGet("FORMNAME").AsString()) == rt::RTrim(name);
  if (!found) {
    ErrorBox("Form " + name + " not found!");
    return;
  }
  lFound_ = true;
  cHeader = form.FieldGet("PHEADER").AsString();
  cPosition = form.FieldGet("POSITION").AsString();
  cFooter = form.FieldGet("PFOOTER").AsString();
  double lines = form.FieldGet("LINES").AsNumber();
  nLines = lines > 0 ? uint32_t(lines) : 0;
}

struct SingleForm::Walk {
  struct Piece {
    std::string text;                           // a text outside the placeholders
    std::optional<macro::Prepared> expression;  // or a placeholder
    size_t width = 0;                           // its width, at signs included
  };
  std::string source;  // the template it was cut from
  std::vector<Piece> pieces;
};

const SingleForm::Walk* SingleForm::WalkOf(const rt::Value& part) const {
  const rt::Symbol* sym = part.AsSymbol();
  if (!sym) return nullptr;
  static constexpr std::string_view kParts[] = {"HEADER", "POSITION", "FOOTER"};
  const std::string* const templates[] = {&cHeader, &cPosition, &cFooter};
  for (size_t i = 0; i < walks_.size(); ++i) {
    if (sym->name != kParts[i]) continue;
    std::shared_ptr<Walk>& walk = walks_[i];
    if (!walk || walk->source != *templates[i]) {
      walk = std::make_shared<Walk>();
      walk->source = *templates[i];
      std::vector<Walk::Piece>& pieces = walk->pieces;
      WalkTemplate(
          walk->source, false,
          [&](std::string_view text) {
            pieces.push_back({std::string(text), {}, 0});
          },
          [&](const std::string& expression, size_t width) {
            pieces.push_back({"", macro::Prepare(expression), width});
            return true;
          });
    }
    return walk.get();
  }
  return nullptr;
}

template <class Text, class Field>
bool SingleForm::Evaluate(const rt::Value& part, std::string& result, Text&& text, Field&& field) const {
  const Walk* walk = WalkOf(part);
  if (!walk) return true;
  // Placeholders mostly keep their width: the text is about as long as its template.
  result.reserve(result.size() + walk->source.size());
  for (const Walk::Piece& piece : walk->pieces) {
    if (!piece.expression) {
      result += piece.text;
      continue;
    }
    // A character field named alone, the most common placeholder, and Str()
    // of a numeric field are taken as the record holds them.
    if (std::string_view shown; macro::RecordText(*piece.expression, fieldText_, shown)) {
      text(shown, piece.width);
      continue;
    }
    rt::Value value;
    if (!EvaluateProtected(*piece.expression, value) || !field(value, piece.width)) {
      cFailed_ = piece.expression->text;
      return false;
    }
  }
  return true;
}

std::string SingleForm::FormEval(const rt::Value& part) const {
  std::string result;
  FormEval(part, result);
  return result;
}

void SingleForm::FormEval(const rt::Value& part, std::string& result) const {
  result.clear();
  auto text = [&](std::string_view s, size_t width) { rt::AppendPadR(result, rt::RTrimmed(s), width); };
  const bool ok = Evaluate(part, result, text, [&](const rt::Value& value, size_t width) {
    if (value.IsString()) {
      text(std::get<std::string>(value.storage()), width);
      return true;
    }
    std::string text;
    if (value.type() == rt::Type::Date) {
      text = rt::DToC(value.AsDate());
    } else if (value.IsNumber()) {
      double n = value.AsNumber();
      if (width > 5 && NoFraction(n))
        text = rt::BF(n, int(double(width) / 4 * 3), 0);
      else
        text = rt::Str(n, int(std::min<size_t>(width, rt::kMaxNumberWidth)));
    } else {
      return false;
    }
    rt::AppendPadR(result, text, width);
    return true;
  });
  if (ok) return;
  result.clear();
  ErrorBox("Error evaluating!\n" + cFailed_);
}

std::string SingleForm::BriefEval(const rt::Value& part) const {
  std::string result;
  auto text = [&](std::string_view s, size_t) { result += rt::RTrimmed(s); };
  const bool ok = Evaluate(part, result, text, [&](const rt::Value& value, size_t width) {
    if (value.IsString())
      text(std::get<std::string>(value.storage()), width);
    else if (value.type() == rt::Type::Date)
      result += rt::DToC(value.AsDate());
    else if (value.IsNumber())
      result += NoFraction(value.AsNumber()) ? rt::BF(value.AsNumber()) : rt::Str(value.AsNumber());
    else
      return false;
    return true;
  });
  if (ok) return result;
  ErrorBox("Error evaluating !\n" + cFailed_);
  return "";
}

}  // namespace forms
