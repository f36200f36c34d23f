// What each operator does, and the table that names them.
#include "platform/macro/internal/operators.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/collation.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace macro::detail {
namespace {

// E.g. "operator + cannot take character and numeric operands"; op.name, not the spelling,
// appears, so "<>" is reported as "!=".
[[noreturn]] void Mismatch(const Operator& op, const rt::Value& a, const rt::Value& b) {
  Fail(rt::EG_ARG, op.name,
       std::string("operator ") + op.name + " cannot take " + TypeWord(a) + " and " + TypeWord(b) +
           " operands");
}

[[noreturn]] void Mismatch(const Operator& op, const rt::Value& a) {
  Fail(rt::EG_ARG, op.name,
       std::string("operator ") + op.name + " cannot take a " + TypeWord(a) + " operand");
}

bool IsDate(const rt::Value& v) { return v.type() == rt::Type::Date; }
bool Numbers(const Val& a, const Val& b) { return a.v.IsNumber() && b.v.IsNumber(); }
bool Texts(const Val& a, const Val& b) { return a.v.IsString() && b.v.IsString(); }
Val Logic(bool b) { return Val{rt::Value(b)}; }

// A date moved by whole days; the empty date stays empty.
Val Shifted(rt::Date d, double days) {
  // Days are truncated toward zero, e.g. 2.9 moves 2 days and -2.9 moves back 2; DateVal then
  // checks the range.
  return d.empty() ? Val{rt::Value(d)} : DateVal(d.julian + std::trunc(days));
}
// An unknown decimals count (-1) on either side makes the result unknown too; otherwise the larger
// wins, e.g. 2 and 3 give 3.
int16_t MaxDec(const Val& a, const Val& b) { return (a.dec < 0 || b.dec < 0) ? -1 : std::max(a.dec, b.dec); }

// Fails as Text does when two texts together would be too long, before
// they are joined.
void CheckJoined(size_t a, size_t b) {
  // Fails through Text with its usual code and message before the two texts are actually joined.
  if (a + b > kMaxStringLength) Text(std::string(kMaxStringLength + 1, ' '));
}

bool NearlyEqual(double a, double b) {
  // Relative tolerance of 1e-12 of the larger magnitude, never less than 1e-12 absolute: 0.1 + 0.2
  // compared with 0.3 differs by about 5.5e-17 and counts as equal.
  return a == b || std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Three-way comparison of two values of one kind.
int Compare(const Operator& op, const rt::Value& a, const rt::Value& b) {
  if (a.IsNumber() && b.IsNumber()) {
    double x = a.AsNumber(), y = b.AsNumber();
    return NearlyEqual(x, y) ? 0 : x < y ? -1 : 1;
  }
  if (IsDate(a) && IsDate(b))
    return a.AsDate().julian < b.AsDate().julian ? -1 : a.AsDate().julian > b.AsDate().julian;
  if (a.IsString() && b.IsString()) {
    std::string x = a.AsString(), y = b.AsString();
    // Padding counts characters, not bytes, so "AB" and "AB  " compare equal under the collation.
    size_t nx = rt::CharLen(x), ny = rt::CharLen(y);
    if (nx < ny) x += std::string(ny - nx, ' ');
    if (ny < nx) y += std::string(nx - ny, ' ');
    int c = rt::CompareText(x, y);
    return c < 0 ? -1 : c > 0;
  }
  // .F. sorts before .T.; any mix of kinds, e.g. number against text, fails as a mismatch.
  if (a.IsLogic() && b.IsLogic()) return int(a.AsLogic()) - int(b.AsLogic());
  Mismatch(op, a, b);
}

// "=" is true when the left text starts with the right one; "==" when the
// texts are the same.
bool Equal(const Operator& op, const rt::Value& a, const rt::Value& b, bool exact) {
  // NIL equals only NIL and differs from anything else without a type failure.
  if (a.IsNil() || b.IsNil()) return a.IsNil() && b.IsNil();
  if (a.IsString() && b.IsString()) {
    const std::string& x = a.AsString();
    const std::string& y = b.AsString();
    if (exact) return x == y;
    // Bytes, not the collation: "ABC" = "AB" is true, "AB" = "ABC" is false, and any text = "" is
    // true.
    return x.compare(0, y.size(), y) == 0;
  }
  // Other kinds go through Compare, so numbers that are nearly equal count as equal.
  return Compare(op, a, b) == 0;
}

// ---- arithmetic ------------------------------------------------------------

Val Add(const Operator& op, const Val& a, const Val& b) {
  const rt::Value &x = a.v, &y = b.v;
  // Width is left unknown (-1); only the decimals are carried.
  if (Numbers(a, b)) return Number(x.AsNumber() + y.AsNumber(), -1, MaxDec(a, b));
  if (Texts(a, b)) {
    CheckJoined(x.AsString().size(), y.AsString().size());
    return Text(x.AsString() + y.AsString());
  }
  if (IsDate(x) && y.IsNumber()) return Shifted(x.AsDate(), y.AsNumber());
  if (x.IsNumber() && IsDate(y)) return Shifted(y.AsDate(), x.AsNumber());
  Mismatch(op, x, y);
}

Val Subtract(const Operator& op, const Val& a, const Val& b) {
  const rt::Value &x = a.v, &y = b.v;
  if (Numbers(a, b)) return Number(x.AsNumber() - y.AsNumber(), -1, MaxDec(a, b));
  if (Texts(a, b)) {
    // The left text's trailing blanks move to the end.
    std::string left = x.AsString(), trimmed = rt::RTrim(left);
    CheckJoined(left.size(), y.AsString().size());
    // E.g. "AB  " - "CD" gives "ABCD  ": the joined text keeps the left side's total length of
    // blanks.
    return Text(trimmed + y.AsString() + left.substr(trimmed.size()));
  }
  // Days between two dates, as a number with 0 decimals.
  if (IsDate(x) && IsDate(y)) return Number(double(x.AsDate().julian) - y.AsDate().julian, -1, 0);
  if (IsDate(x) && y.IsNumber()) return Shifted(x.AsDate(), -y.AsNumber());
  Mismatch(op, x, y);
}

Val Multiply(const Operator& op, const Val& a, const Val& b) {
  if (!Numbers(a, b)) Mismatch(op, a.v, b.v);
  // Decimals add up, e.g. 2 and 2 give 4, unless either is unknown.
  return Number(a.v.AsNumber() * b.v.AsNumber(), -1, (a.dec < 0 || b.dec < 0) ? -1 : a.dec + b.dec);
}

Val Divide(const Operator& op, const Val& a, const Val& b) {
  if (!Numbers(a, b)) Mismatch(op, a.v, b.v);
  if (b.v.AsNumber() == 0) Fail(rt::EG_ZERODIV, op.name, "division by zero");
  // The result takes Number's default width and decimals.
  return Number(a.v.AsNumber() / b.v.AsNumber());
}

Val Modulo(const Operator& op, const Val& a, const Val& b) {
  if (!Numbers(a, b)) Mismatch(op, a.v, b.v);
  if (b.v.AsNumber() == 0) Fail(rt::EG_ZERODIV, op.name, "division by zero");
  // std::fmod keeps the sign of the left operand: -7 % 3 gives -1.
  return Number(std::fmod(a.v.AsNumber(), b.v.AsNumber()), -1, MaxDec(a, b));
}

Val Power(const Operator& op, const Val& a, const Val& b) {
  if (!Numbers(a, b)) Mismatch(op, a.v, b.v);
  double r = std::pow(a.v.AsNumber(), b.v.AsNumber());
  // E.g. (-8) ** (1/3) has no real result; an infinite result instead fails in Number as overflow.
  if (std::isnan(r)) Fail(rt::EG_NUMERR, op.name, "power has no real result");
  return Number(r);
}

Val Negate(const Operator& op, const Val& a, const Val&) {
  if (!a.v.IsNumber()) Mismatch(op, a.v);
  // Keeps the operand's width and decimals.
  return Number(-a.v.AsNumber(), a.width, a.dec);
}

Val Identity(const Operator& op, const Val& a, const Val&) {
  if (!a.v.IsNumber()) Mismatch(op, a.v);
  return a;
}

// ---- comparisons -----------------------------------------------------------

Val Equals(const Operator& op, const Val& a, const Val& b) { return Logic(Equal(op, a.v, b.v, false)); }
Val ExactlyEquals(const Operator& op, const Val& a, const Val& b) { return Logic(Equal(op, a.v, b.v, true)); }
// The negation of the prefix rule of "=", so "ABC" != "AB" is false.
Val Differs(const Operator& op, const Val& a, const Val& b) { return Logic(!Equal(op, a.v, b.v, false)); }
Val Less(const Operator& op, const Val& a, const Val& b) { return Logic(Compare(op, a.v, b.v) < 0); }
Val LessOrEqual(const Operator& op, const Val& a, const Val& b) { return Logic(Compare(op, a.v, b.v) <= 0); }
Val Greater(const Operator& op, const Val& a, const Val& b) { return Logic(Compare(op, a.v, b.v) > 0); }
Val GreaterOrEqual(const Operator& op, const Val& a, const Val& b) {
  return Logic(Compare(op, a.v, b.v) >= 0);
}

Val ContainedIn(const Operator& op, const Val& a, const Val& b) {
  if (!Texts(a, b)) Mismatch(op, a.v, b.v);
  // True when the left text occurs in the right; an empty left text is always contained.
  return Logic(b.v.AsString().find(a.v.AsString()) != std::string::npos);
}

// ---- logic -------------------------------------------------------------------

Val Not(const Operator& op, const Val& a, const Val&) {
  if (!a.v.IsLogic()) Mismatch(op, a.v);
  return Logic(!a.v.AsLogic());
}

// .AND. (decided by .F.) and .OR. (decided by .T.): the right side is
// evaluated only when the left one does not decide.
template <bool Decides>
Val Junction(const Operator& op, const Val& a, const Node& right, const Context& ctx) {
  // The right side is not evaluated for this message, which names it as logical.
  if (!a.v.IsLogic()) Mismatch(op, a.v, rt::Value(false));
  // The left value itself is the result: .F. .AND. x gives .F. without evaluating x.
  if (a.v.AsLogic() == Decides) return a;
  Val b = right.Eval(ctx);
  if (!b.v.IsLogic()) Mismatch(op, a.v, b.v);
  return b;
}

// Loosest first. Priorities 1..8: .OR.; .AND.; prefix .NOT.; comparisons;
// + -; * / %; prefix - +; ** (right to left).
constexpr Form P = Form::Prefix, I = Form::Infix;
// Each entry: spelling, name for messages, form, left and right priority, and either eval or lazy.
// Equal priorities make + - * / % left to right; right below left makes ** right to left and lets
// prefix - sit on its right, while -2 ** 2 parses as -(2 ** 2) = -4 because the operand of prefix
// - accepts priority 8.
const Operator kOperators[] = {
    {".OR.", ".OR.", I, 1, 1, nullptr, Junction<true>},
    {".AND.", ".AND.", I, 2, 2, nullptr, Junction<false>},
    {".NOT.", ".NOT.", P, 3, 2, Not, nullptr},
    {"!", ".NOT.", P, 3, 2, Not, nullptr},
    {"=", "=", I, 4, 4, Equals, nullptr},
    {"==", "==", I, 4, 4, ExactlyEquals, nullptr},
    {"!=", "!=", I, 4, 4, Differs, nullptr},
    {"<>", "!=", I, 4, 4, Differs, nullptr},
    {"#", "!=", I, 4, 4, Differs, nullptr},
    {"<", "<", I, 4, 4, Less, nullptr},
    {"<=", "<=", I, 4, 4, LessOrEqual, nullptr},
    {">", ">", I, 4, 4, Greater, nullptr},
    {">=", ">=", I, 4, 4, GreaterOrEqual, nullptr},
    {"$", "$", I, 4, 4, ContainedIn, nullptr},
    {"+", "+", I, 5, 5, Add, nullptr},
    {"-", "-", I, 5, 5, Subtract, nullptr},
    {"*", "*", I, 6, 6, Multiply, nullptr},
    {"/", "/", I, 6, 6, Divide, nullptr},
    {"%", "%", I, 6, 6, Modulo, nullptr},
    {"-", "-", P, 7, 6, Negate, nullptr},
    {"+", "+", P, 7, 6, Identity, nullptr},
    {"**", "**", I, 8, 6, Power, nullptr},
    {"^", "**", I, 8, 6, Power, nullptr},
};

}  // namespace

// The form separates the two entries spelled "-" and "+"; the first matching entry is returned.
const Operator* FindOperator(std::string_view spelling, Form form) {
  for (const Operator& op : kOperators)
    if (op.form == form && spelling == op.spelling) return &op;
  return nullptr;
}

// The longest spelling at the start of text wins, compared without case, so "<=" beats "<", "**"
// beats "*" and ".or." matches. When none matches it returns 0 and leaves *spelling untouched.
size_t MatchOperator(std::string_view text, const char** spelling) {
  size_t best = 0;
  for (const Operator& op : kOperators) {
    std::string_view s = op.spelling;
    if (s.size() > best && text.size() >= s.size() && SameName(text.substr(0, s.size()), s)) {
      best = s.size();
      *spelling = op.spelling;
    }
  }
  return best;
}

}  // namespace macro::detail
