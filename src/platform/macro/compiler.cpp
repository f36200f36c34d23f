// The compiler: text -> tokens -> a tree of nodes; and the evaluation of
// names, operators and the public entry points.
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "expression.h"
#include "platform/db/workarea.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/error.h"
#include "platform/runtime/memvars.h"
#include "platform/runtime/raise.h"
#include "platform/runtime/strings.h"

namespace macro {
namespace detail {

// Every compile and evaluation error leaves through here. The Abort exception carries the Failure
// up to CompileFor or TryEvaluate, which catch it and hand the Failure to the caller.
void Fail(uint32_t genCode, std::string operation, std::string description) {
  throw Abort{Failure{genCode, std::move(operation), std::move(description)}};
}

// Type words for error messages. Long and Float both read "numeric", and types without a word here
// fall back to the lower-cased runtime type name.
std::string TypeWord(const rt::Value& v) {
  switch (v.type()) {
    case rt::Type::String:
      return "character";
    case rt::Type::Long:
    case rt::Type::Float:
      return "numeric";
    case rt::Type::Date:
      return "date";
    case rt::Type::Logic:
      return "logical";
    case rt::Type::None:
      return "NIL";
    default:
      return rt::Lower(rt::TypeName(uint32_t(v.type())));
  }
}

// Every computed number passes here, so an infinite or NaN result becomes an overflow failure
// instead of a value.
Val Number(double value, int width, int dec) {
  if (!std::isfinite(value)) Fail(rt::EG_OVERFLOW, "", "numeric overflow");
  if (value == 0) value = 0;  // no negative zero
  return Val{rt::Value(value), int16_t(width), int16_t(dec)};
}

// Text literals and the results of + and - on texts pass through here, so all of them share one
// length limit.
Val Text(std::string text) {
  if (text.size() > kMaxStringLength)
    Fail(EG_STROVERFLOW, "", "text longer than " + std::to_string(kMaxStringLength) + " bytes");
  return Val{rt::Value(std::move(text))};
}

Val DateVal(double julian) {
  // 0001-01-01 .. 9999-12-31; 0 is the empty date.
  if (julian != 0 && !(julian >= 1721426 && julian <= 5373484)) Fail(rt::EG_NUMERR, "", "date out of range");
  return Val{rt::Value(rt::Date{int32_t(julian)})};
}

namespace {

// The two limits guard different recursions. kMaxNesting bounds the parser's own recursion, while
// kMaxHeight bounds the tree that Eval walks recursively. A flat chain such as 1+1+...+1 never
// nests, but it grows one level of height per operator.
constexpr int kMaxHeight = 1000;  // nodes from the root to the deepest leaf
constexpr int kMaxNesting = 200;  // parentheses, arguments and prefix operators

// Case-insensitive byte comparison. Bytes go through uint8_t so toupper never sees a negative
// char.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(uint8_t(c)));
  return out;
}

// cached is a per-node memo of the last index found. It is trusted only if that slot still holds
// the name, so a different table or a changed layout falls back to the full scan, which refreshes
// the memo. Returns -1 when no field matches.
int FieldIndex(const db::DbfHeader& h, const std::string& name, int& cached) {
  if (cached >= 0 && size_t(cached) < h.fields.size() && SameName(h.fields[size_t(cached)].name, name))
    return cached;
  for (size_t i = 0; i < h.fields.size(); ++i)
    if (SameName(h.fields[i].name, name)) return cached = int(i);
  return -1;
}

// N and F fields carry their declared length and decimals as the value's width and dec. Other
// field types leave both at Val's defaults.
Val FieldVal(const db::FieldDesc& f, rt::Value v) {
  if (f.type == 'N' || f.type == 'F') return Val{std::move(v), int16_t(f.length), int16_t(f.decimals)};
  return Val{std::move(v)};
}

// A failed read is reported with the field's name as the operation.
Val ReadField(db::Table& t, size_t i) {
  rt::Value v;
  if (db::Status s = t.FieldGet(i, v); !s.ok()) Fail(s.genCode, t.header().fields[i].name, s.description);
  return FieldVal(t.header().fields[i], std::move(v));
}

// ---- nodes ----------------------------------------------------------------

class Const : public Node {
 public:
  explicit Const(Val v) : v_(std::move(v)) {}
  Val Eval(const Context&) const override { return v_; }

 private:
  Val v_;
};

// Built only for M-> and MEMVAR->, so no field can shadow the variable.
class MemVar : public Node {
 public:
  explicit MemVar(std::string name) : name_(std::move(name)) {}
  Val Eval(const Context&) const override {
    if (const rt::Value* v = rt::MemVarFind(name_)) return Val{*v};
    Fail(rt::EG_NOVAR, name_, "variable " + name_ + " does not exist");
  }

 private:
  std::string name_;
};

// A plain name: a field of the selected work area, else a memory variable.
class Name : public Node {
 public:
  Name(std::string name, bool fieldOnly) : name_(std::move(name)), fieldOnly_(fieldOnly) {}
  Val Eval(const Context&) const override {
    // A field of the selected work area wins over a memory variable of the same name. fieldOnly_
    // (FIELD->X) skips the variable lookup and changes the message.
    if (db::Table* t = db::SelectedTable()) {
      int i = FieldIndex(t->header(), name_, cached_);
      if (i >= 0) return ReadField(*t, size_t(i));
    }
    if (!fieldOnly_)
      if (const rt::Value* v = rt::MemVarFind(name_)) return Val{*v};
    if (fieldOnly_) Fail(rt::EG_NOVAR, name_, "field " + name_ + " does not exist in the selected work area");
    Fail(rt::EG_NOVAR, name_, "variable " + name_ + " does not exist");
  }

 private:
  std::string name_;
  bool fieldOnly_;
  // Mutable so the const Eval can remember the last field index found.
  mutable int cached_ = -1;
};

class AliasField : public Node {
 public:
  AliasField(std::string alias, std::string field) : alias_(std::move(alias)), field_(std::move(field)) {}
  Val Eval(const Context&) const override {
    // The alias is looked up anew on every evaluation, so the node follows whatever table the
    // alias names at that moment.
    db::Table* t = db::TableOf(alias_);
    if (!t) Fail(EG_NOALIAS, alias_, "alias " + alias_ + " is not open");
    int i = FieldIndex(t->header(), field_, cached_);
    if (i < 0)
      Fail(rt::EG_NOVAR, alias_ + "->" + field_, "field " + alias_ + "->" + field_ + " does not exist");
    return ReadField(*t, size_t(i));
  }

 private:
  std::string alias_, field_;
  mutable int cached_ = -1;
};

// A field of the record a key is computed for.
class KeyField : public Node {
 public:
  explicit KeyField(size_t index) : index_(index) {}
  Val Eval(const Context& ctx) const override {
    // ctx.record is dereferenced without a check, so this node needs a Context that carries a
    // record. The field index was fixed against the key header at compile time.
    const db::RecordView& r = *ctx.record;
    return FieldVal(r.header().fields[index_], r.FieldGet(index_));
  }

 private:
  size_t index_;
};

// The order of these values is the index into OpText's table, so the two must change together.
enum class Op { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, In, And, Or, Not, Neg, Plus };

const char* OpText(Op op) {
  static const char* texts[] = {"+",  "-", "*",  "/", "%",     "**",   "=",     "==", "!=", "<",
                                "<=", ">", ">=", "$", ".AND.", ".OR.", ".NOT.", "-",  "+"};
  return texts[int(op)];
}

// Reports a type clash naming both operand types, e.g. "operator + cannot take date and logical
// operands".
[[noreturn]] void Mismatch(Op op, const rt::Value& a, const rt::Value& b) {
  Fail(rt::EG_ARG, OpText(op),
       std::string("operator ") + OpText(op) + " cannot take " + TypeWord(a) + " and " + TypeWord(b) +
           " operands");
}

bool IsDate(const rt::Value& v) { return v.type() == rt::Type::Date; }

// A date moved by whole days; the empty date stays empty.
Val Shifted(rt::Date d, double days) {
  // Fractions of a day are cut toward zero: 2.9 moves two days forward, -2.9 moves two days back.
  // The result still goes through DateVal's range check.
  return d.empty() ? Val{rt::Value(d)} : DateVal(d.julian + std::trunc(days));
}
// Decimals of a sum, difference or remainder: the larger of the two, or -1 when either side has
// -1.
int16_t MaxDec(const Val& a, const Val& b) { return (a.dec < 0 || b.dec < 0) ? -1 : std::max(a.dec, b.dec); }

bool NearlyEqual(double a, double b) {
  // Relative tolerance of 1e-12, never below an absolute 1e-12. 0.1+0.2 and 0.3 differ by about
  // 6e-17, so they compare equal.
  return a == b || std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Three-way comparison of two values of one kind.
int Compare(Op op, const rt::Value& a, const rt::Value& b) {
  if (a.IsNumber() && b.IsNumber()) {
    // Long and Float mix freely, because both are read as double.
    double x = a.AsNumber(), y = b.AsNumber();
    return NearlyEqual(x, y) ? 0 : x < y ? -1 : 1;
  }
  if (IsDate(a) && IsDate(b))
    return a.AsDate().julian < b.AsDate().julian ? -1 : a.AsDate().julian > b.AsDate().julian;
  if (a.IsString() && b.IsString()) {
    std::string x = a.AsString(), y = b.AsString();
    size_t nx = rt::CharLen(x), ny = rt::CharLen(y);
    // Texts are padded with blanks to the same character count before the collation compares them,
    // so "AB" and "AB  " are equal.
    if (nx < ny) x += std::string(ny - nx, ' ');
    if (ny < nx) y += std::string(nx - ny, ' ');
    int c = rt::CompareText(x, y);
    return c < 0 ? -1 : c > 0;
  }
  // .F. sorts before .T.
  if (a.IsLogic() && b.IsLogic()) return int(a.AsLogic()) - int(b.AsLogic());
  // Any other pair, including NIL or mixed kinds, is a type error.
  Mismatch(op, a, b);
}

bool Equal(Op op, const rt::Value& a, const rt::Value& b, bool exact) {
  // NIL equals only NIL. Comparing NIL with anything else gives false rather than an error.
  if (a.IsNil() || b.IsNil()) return a.IsNil() && b.IsNil();
  if (a.IsString() && b.IsString()) {
    const std::string& x = a.AsString();
    const std::string& y = b.AsString();
    if (exact) return x == y;
    // Non-exact = is a byte prefix test that ignores the collation Compare uses. "ABC" = "AB" is
    // true, "AB" = "ABC" is false, and any text = "" is true.
    return x.compare(0, y.size(), y) == 0;  // starts with the right text
  }
  return Compare(op, a, b) == 0;
}

class Binary : public Node {
 public:
  Binary(Op op, NodePtr l, NodePtr r) : op_(op), l_(std::move(l)), r_(std::move(r)) {
    height = 1 + std::max(l_->height, r_->height);
  }
  Val Eval(const Context& ctx) const override {
    Val a = l_->Eval(ctx);
    // Short-circuit: .F. .AND. x and .T. .OR. x return the left value without evaluating x, so
    // errors in x never surface. A non-logical left side is reported with a placeholder logical
    // right side, because the right was never evaluated.
    if (op_ == Op::And || op_ == Op::Or) {
      if (!a.v.IsLogic()) Mismatch(op_, a.v, rt::Value(false));
      if (a.v.AsLogic() == (op_ == Op::Or)) return a;
      Val b = r_->Eval(ctx);
      if (!b.v.IsLogic()) Mismatch(op_, a.v, b.v);
      return b;
    }
    Val b = r_->Eval(ctx);
    const rt::Value &x = a.v, &y = b.v;
    bool nums = x.IsNumber() && y.IsNumber();
    switch (op_) {
      case Op::Add:
        // Sums and differences get width -1 and take MaxDec for their decimals.
        if (nums) return Number(x.AsNumber() + y.AsNumber(), -1, MaxDec(a, b));
        if (x.IsString() && y.IsString()) {
          // An overlong result is refused before it is built. Calling Text on a string one byte
          // over the limit raises the same overflow failure.
          if (x.AsString().size() + y.AsString().size() > kMaxStringLength)
            Text(std::string(kMaxStringLength + 1, ' '));
          return Text(x.AsString() + y.AsString());
        }
        if (IsDate(x) && y.IsNumber()) return Shifted(x.AsDate(), y.AsNumber());
        if (x.IsNumber() && IsDate(y)) return Shifted(y.AsDate(), x.AsNumber());
        break;
      case Op::Sub:
        if (nums) return Number(x.AsNumber() - y.AsNumber(), -1, MaxDec(a, b));
        if (x.IsString() && y.IsString()) {
          // The left text's trailing blanks move to the end.
          std::string left = x.AsString(), trimmed = rt::RTrim(left);
          if (left.size() + y.AsString().size() > kMaxStringLength)
            Text(std::string(kMaxStringLength + 1, ' '));
          return Text(trimmed + y.AsString() + left.substr(trimmed.size()));
        }
        // Date minus date is a whole number of days with 0 decimals.
        if (IsDate(x) && IsDate(y)) return Number(double(x.AsDate().julian) - y.AsDate().julian, -1, 0);
        if (IsDate(x) && y.IsNumber()) return Shifted(x.AsDate(), -y.AsNumber());
        break;
      case Op::Mul:
        if (nums)
          return Number(x.AsNumber() * y.AsNumber(), -1, (a.dec < 0 || b.dec < 0) ? -1 : a.dec + b.dec);
        break;
      case Op::Div:
        if (nums) {
          if (y.AsNumber() == 0) Fail(rt::EG_ZERODIV, "/", "division by zero");
          // A quotient keeps Number's default width and decimals rather than deriving them from
          // the operands.
          return Number(x.AsNumber() / y.AsNumber());
        }
        break;
      case Op::Mod:
        if (nums) {
          if (y.AsNumber() == 0) Fail(rt::EG_ZERODIV, "%", "division by zero");
          // fmod keeps the dividend's sign: -7 % 3 gives -1.
          return Number(std::fmod(x.AsNumber(), y.AsNumber()), -1, MaxDec(a, b));
        }
        break;
      case Op::Pow:
        if (nums) {
          double r = std::pow(x.AsNumber(), y.AsNumber());
          // NaN comes from a negative base with a fractional exponent, such as (-8) ** 0.5. An
          // infinite result instead reaches Number's overflow check.
          if (std::isnan(r)) Fail(rt::EG_NUMERR, "**", "power has no real result");
          return Number(r);
        }
        break;
      case Op::Eq:
        return Val{rt::Value(Equal(op_, x, y, false))};
      case Op::ExactEq:
        return Val{rt::Value(Equal(op_, x, y, true))};
      case Op::Ne:
        // !=, <> and # negate the non-exact =, so "AB" != "ABC" is true but "ABC" != "AB" is
        // false.
        return Val{rt::Value(!Equal(op_, x, y, false))};
      case Op::Lt:
        return Val{rt::Value(Compare(op_, x, y) < 0)};
      case Op::Le:
        return Val{rt::Value(Compare(op_, x, y) <= 0)};
      case Op::Gt:
        return Val{rt::Value(Compare(op_, x, y) > 0)};
      case Op::Ge:
        return Val{rt::Value(Compare(op_, x, y) >= 0)};
      case Op::In:
        // Substring test: "B" $ "ABC" is true, and an empty left text is found in any right text.
        if (x.IsString() && y.IsString())
          return Val{rt::Value(y.AsString().find(x.AsString()) != std::string::npos)};
        break;
      default:
        break;
    }
    // Every case whose operand types did not match breaks out to here.
    Mismatch(op_, x, y);
  }

 private:
  Op op_;
  NodePtr l_, r_;
};

class Unary : public Node {
 public:
  Unary(Op op, NodePtr child) : op_(op), child_(std::move(child)) { height = 1 + child_->height; }
  Val Eval(const Context& ctx) const override {
    Val a = child_->Eval(ctx);
    // .NOT. and ! both land here and accept only logical values.
    if (op_ == Op::Not) {
      if (!a.v.IsLogic())
        Fail(rt::EG_ARG, ".NOT.", "operator .NOT. cannot take a " + TypeWord(a.v) + " operand");
      return Val{rt::Value(!a.v.AsLogic())};
    }
    if (!a.v.IsNumber())
      Fail(rt::EG_ARG, OpText(op_),
           std::string("operator ") + OpText(op_) + " cannot take a " + TypeWord(a.v) + " operand");
    // Unary + returns the operand untouched, while - keeps its width and decimals.
    return op_ == Op::Neg ? Number(-a.v.AsNumber(), a.width, a.dec) : a;
  }

 private:
  Op op_;
  NodePtr child_;
};

class Iif : public Node {
 public:
  Iif(NodePtr c, NodePtr a, NodePtr b) : c_(std::move(c)), a_(std::move(a)), b_(std::move(b)) {
    height = 1 + std::max({c_->height, a_->height, b_->height});
  }
  Val Eval(const Context& ctx) const override {
    Val c = c_->Eval(ctx);
    if (!c.v.IsLogic()) Fail(rt::EG_ARG, "IIF", "IIF: argument 1 must be logical, not " + TypeWord(c.v));
    // Only the chosen branch is evaluated, so the other branch may hold an expression that would
    // fail.
    return c.v.AsLogic() ? a_->Eval(ctx) : b_->Eval(ctx);
  }

 private:
  NodePtr c_, a_, b_;
};

class Call : public Node {
 public:
  Call(const FunctionDef* def, std::vector<NodePtr> args) : def_(def), args_(std::move(args)) {
    for (const auto& a : args_) height = std::max(height, 1 + a->height);
  }
  Val Eval(const Context& ctx) const override {
    // Arguments are evaluated left to right into a fixed array of kMaxArgs slots before the
    // function runs. The function receives the count separately.
    Val values[kMaxArgs];
    for (size_t i = 0; i < args_.size(); ++i) values[i] = args_[i]->Eval(ctx);
    return def_->fn(values, int(args_.size()), ctx);
  }

 private:
  const FunctionDef* def_;
  std::vector<NodePtr> args_;
};

// ---- tokens ---------------------------------------------------------------

enum class Tok { End, Number, String, Date, Logic, Nil, Ident, Op, LParen, RParen, Comma, Arrow };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier (upper case), operator or string contents
  Val value;          // literals
  size_t column = 0;  // 1-based
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token Next() {
    while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) && s_[i_] != '\0') ++i_;
    Token t;
    // The column is taken after the blanks, so an End token points just past the text, trailing
    // blanks included.
    t.column = i_ + 1;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    auto rest = s_.substr(i_);
    auto startsWith = [&](std::string_view w) {
      return rest.size() >= w.size() && SameName(rest.substr(0, w.size()), w);
    };
    // A dot starts a number only when a digit follows it. So ".5" is a number, while "1.AND.x"
    // lexes as 1, .AND., X.
    if (std::isdigit(uint8_t(c)) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(uint8_t(s_[i_ + 1])))) {
      // 0d followed by digits is a date literal. It is checked before the number path would read
      // the 0.
      if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'd' || s_[i_ + 1] == 'D')) return DateDigits(t);
      return NumberToken(t);
    }
    if (std::isalpha(uint8_t(c)) || c == '_') {
      size_t b = i_;
      while (i_ < s_.size() && (std::isalnum(uint8_t(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Tok::Ident;
      // Identifiers are upper-cased here, so later name matches and the IIF/IF test see one
      // spelling.
      t.text = UpperAscii(s_.substr(b, i_ - b));
      if (t.text == "NIL") t.kind = Tok::Nil;
      return t;
    }
    if (c == '"' || c == '\'') {
      // Texts end at the next quote of the same kind and have no escapes, so "it's" needs double
      // quotes.
      size_t end = s_.find(c, i_ + 1);
      if (end == std::string_view::npos) Fail(EG_SYNTAX, "", "text not closed (column " + Col(t) + ")");
      t.kind = Tok::String;
      t.value = Text(std::string(s_.substr(i_ + 1, end - i_ - 1)));
      i_ = end + 1;
      return t;
    }
    if (c == '{') {
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '^') return DateBraces(t);
      Fail(EG_SYNTAX, "{", "code blocks and arrays are not part of the language (column " + Col(t) + ")");
    }
    // Order matters here. The dotted words are tried before the single-character switch, "->"
    // before "-", and two-character operators before their one-character prefixes, so "<=" is
    // never split into "<" and "=".
    for (const char* w : {".AND.", ".OR.", ".NOT."})
      if (startsWith(w)) return Word(t, Tok::Op, w);
    // .Y. and .N. are read the same as .T. and .F.
    for (const char* w : {".T.", ".Y."})
      if (startsWith(w)) {
        t.value = Val{rt::Value(true)};
        return Word(t, Tok::Logic, w);
      }
    for (const char* w : {".F.", ".N."})
      if (startsWith(w)) {
        t.value = Val{rt::Value(false)};
        return Word(t, Tok::Logic, w);
      }
    if (startsWith("->")) return Word(t, Tok::Arrow, "->");
    if (startsWith(":="))
      Fail(EG_SYNTAX, ":=", "assignment is not part of the language (column " + Col(t) + ")");
    for (const char* w : {"**", "==", "!=", "<>", "<=", ">="})
      if (startsWith(w)) return Word(t, Tok::Op, w);
    switch (c) {
      case '(':
        return Word(t, Tok::LParen, "(");
      case ')':
        return Word(t, Tok::RParen, ")");
      case ',':
        return Word(t, Tok::Comma, ",");
      case '+':
      case '-':
      case '*':
      case '/':
      case '%':
      case '^':
      case '=':
      case '#':
      case '<':
      case '>':
      case '$':
      case '!':
        return Word(t, Tok::Op, std::string(1, c));
      case '&':
        Fail(EG_SYNTAX, "&", "macro substitution is not part of the language (column " + Col(t) + ")");
      default:
        break;
    }
    // Bytes outside printable ASCII are shown as a \x escape built from rt::Hex8's text, so the
    // message stays printable.
    std::string shown = (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F) ? std::string(1, c)
                                                                  : "\\x" + rt::Hex8(uint8_t(c)).substr(6);
    Fail(EG_SYNTAX, shown, "unexpected character '" + shown + "' (column " + Col(t) + ")");
  }

 private:
  static std::string Col(const Token& t) { return std::to_string(t.column); }

  Token Word(Token t, Tok kind, std::string_view w) {
    t.kind = kind;
    t.text = std::string(w);
    i_ += w.size();
    return t;
  }

  Token NumberToken(Token t) {
    size_t b = i_;
    int dec = 0;
    while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_;
    // The point is taken only with a digit after it. dec counts the digits after the point, so
    // "12.50" gives 2 decimals, as written.
    if (i_ + 1 < s_.size() && s_[i_] == '.' && std::isdigit(uint8_t(s_[i_ + 1]))) {
      ++i_;
      while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_, ++dec;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s_.data() + b, s_.data() + i_, v);  // "." whatever the locale
    // Digit strings too long for a double fail here as out of range.
    if (ec != std::errc() || !std::isfinite(v))
      Fail(EG_SYNTAX, "", "number out of range (column " + Col(t) + ")");
    t.kind = Tok::Number;
    // The decimal count is capped at 32.
    t.value = Number(v, -1, std::min(dec, 32));
    return t;
  }

  Token MakeDate(Token t, int y, int m, int d) {
    rt::Date date = rt::Date::FromYmd(y, m, d);
    int yy, mm, dd;
    date.ToYmd(yy, mm, dd);
    // The date is converted back to year, month and day. Any combination that does not survive
    // this round trip, or a year outside 1 to 9999, makes the literal invalid.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || yy != y || mm != m || dd != d)
      Fail(EG_SYNTAX, "", "invalid date (column " + Col(t) + ")");
    t.kind = Tok::Date;
    t.value = Val{rt::Value(date)};
    return t;
  }

  // 0d20240131
  Token DateDigits(Token t) {
    // Skips "0d"; exactly eight digits must follow. 0d20240131 then reads as 2024, 01, 31.
    i_ += 2;
    size_t b = i_;
    while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_;
    if (i_ - b != 8) Fail(EG_SYNTAX, "", "a date is written 0dYYYYMMDD (column " + Col(t) + ")");
    std::string d(s_.substr(b, 8));
    return MakeDate(t, std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)), std::stoi(d.substr(6, 2)));
  }

  // {^2024-01-31}
  Token DateBraces(Token t) {
    size_t end = s_.find('}', i_);
    if (end == std::string_view::npos) Fail(EG_SYNTAX, "", "date not closed (column " + Col(t) + ")");
    // inner is the text between "{^" and "}", e.g. "2024-01-31".
    std::string inner(s_.substr(i_ + 2, end - i_ - 2));
    i_ = end + 1;
    int y = 0, m = 0, d = 0, n = 0;
    char tail = 0;
    // The trailing %c catches any non-blank text after the day and makes the count 4, while
    // missing parts make it smaller. Only exactly 3 is accepted.
    if (std::sscanf(inner.c_str(), " %4d-%2d-%2d %c%n", &y, &m, &d, &tail, &n) != 3)
      Fail(EG_SYNTAX, "", "a date is written {^YYYY-MM-DD} (column " + Col(t) + ")");
    return MakeDate(t, y, m, d);
  }

  std::string_view s_;
  size_t i_ = 0;
};

// ---- parser ---------------------------------------------------------------

class Parser {
 public:
  Parser(std::string_view text, const db::DbfHeader* keyHeader) : lex_(text), keyHeader_(keyHeader) {
    // The first token is read at once, so a lexing error can already come from the constructor.
    Advance();
  }

  NodePtr Parse() {
    // Blank text gives End at once.
    if (tok_.kind == Tok::End) Fail(EG_SYNTAX, "", "empty expression");
    NodePtr n = Or();
    // Text left over after a full expression, as in "1 2", is an error.
    if (tok_.kind != Tok::End) Unexpected();
    return n;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }
  bool IsOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }

  [[noreturn]] void Unexpected() {
    if (tok_.kind == Tok::End) Fail(EG_SYNTAX, "", "expression ends too early");
    // Literal tokens are named by their kind. A date token has no text and shows as "value".
    std::string shown = tok_.kind == Tok::String ? "text" : tok_.kind == Tok::Number ? "number" : tok_.text;
    if (shown.empty()) shown = "value";
    Fail(EG_SYNTAX, shown, "unexpected " + shown + " (column " + std::to_string(tok_.column) + ")");
  }

  void Expect(Tok kind, const char* what) {
    if (tok_.kind != kind) {
      if (tok_.kind == Tok::End) Fail(EG_SYNTAX, what, std::string("'") + what + "' expected at the end");
      Fail(EG_SYNTAX, what,
           std::string("'") + what + "' expected (column " + std::to_string(tok_.column) + ")");
    }
    Advance();
  }

  // Each node's constructor computes its height from its children, so checking only the new node
  // covers the whole subtree below it.
  NodePtr Checked(NodePtr n) {
    if (n->height > kMaxHeight) Fail(EG_COMPLEXITY, "", "expression too complex");
    return n;
  }
  NodePtr Bin(Op op, NodePtr l, NodePtr r) {
    return Checked(std::make_unique<Binary>(op, std::move(l), std::move(r)));
  }

  // Counts recursion depth for the lifetime of the guard; the destructor gives the level back when
  // the rule returns.
  struct Nest {
    explicit Nest(int& depth) : d(depth) {
      if (++d > kMaxNesting) Fail(EG_COMPLEXITY, "", "expression nested too deeply");
    }
    ~Nest() { --d; }
    int& d;
  };

  // Precedence, loosest first: .OR., .AND., .NOT., relations, + and -, * / and %, prefix signs,
  // power, then primaries. Each parenthesis and each function argument re-enters here and costs
  // one nesting level.
  NodePtr Or() {
    Nest nest(depth_);
    NodePtr l = And();
    while (IsOp(".OR.")) {
      Advance();
      l = Bin(Op::Or, std::move(l), And());
    }
    return l;
  }

  NodePtr And() {
    NodePtr l = Not();
    while (IsOp(".AND.")) {
      Advance();
      l = Bin(Op::And, std::move(l), Not());
    }
    return l;
  }

  NodePtr Not() {
    if (IsOp(".NOT.") || IsOp("!")) {
      Nest nest(depth_);
      Advance();
      return Checked(std::make_unique<Unary>(Op::Not, Not()));
    }
    return Relation();
  }

  NodePtr Relation() {
    // All relations share one level and bind left to right. So a < b < c compares the logical
    // result of a < b with c, which is a type error when c is numeric.
    static const std::pair<const char*, Op> ops[] = {
        {"=", Op::Eq}, {"==", Op::ExactEq}, {"!=", Op::Ne}, {"<>", Op::Ne}, {"#", Op::Ne},
        {"<", Op::Lt}, {"<=", Op::Le},      {">", Op::Gt},  {">=", Op::Ge}, {"$", Op::In}};
    NodePtr l = Sum();
    for (;;) {
      const Op* found = nullptr;
      for (const auto& [text, op] : ops)
        if (IsOp(text)) found = &op;
      if (!found) return l;
      Op op = *found;
      Advance();
      l = Bin(op, std::move(l), Sum());
    }
  }

  NodePtr Sum() {
    NodePtr l = Product();
    while (IsOp("+") || IsOp("-")) {
      Op op = IsOp("+") ? Op::Add : Op::Sub;
      Advance();
      l = Bin(op, std::move(l), Product());
    }
    return l;
  }

  NodePtr Product() {
    NodePtr l = Sign();
    while (IsOp("*") || IsOp("/") || IsOp("%")) {
      Op op = IsOp("*") ? Op::Mul : IsOp("/") ? Op::Div : Op::Mod;
      Advance();
      l = Bin(op, std::move(l), Sign());
    }
    return l;
  }

  NodePtr Sign() {
    // Signs bind looser than power, so -2**2 parses as -(2**2) and gives -4.
    if (IsOp("-") || IsOp("+")) {
      Nest nest(depth_);
      Op op = IsOp("-") ? Op::Neg : Op::Plus;
      Advance();
      return Checked(std::make_unique<Unary>(op, Sign()));
    }
    return Power();
  }

  NodePtr Power() {
    NodePtr base = Primary();
    if (IsOp("**") || IsOp("^")) {
      Nest nest(depth_);
      Advance();
      // The exponent is parsed by Sign, which makes power right-associative and allows a sign
      // there. 2**3**2 is 2**(3**2) = 512, and 2**-1 is 0.5.
      return Bin(Op::Pow, std::move(base), Sign());
    }
    return base;
  }

  NodePtr Primary() {
    Token t = tok_;
    switch (t.kind) {
      case Tok::Number:
      case Tok::String:
      case Tok::Date:
      case Tok::Logic:
        Advance();
        return std::make_unique<Const>(t.value);
      case Tok::Nil:
        Advance();
        return std::make_unique<Const>(Val{});
      case Tok::LParen: {
        Advance();
        NodePtr n = Or();
        Expect(Tok::RParen, ")");
        return n;
      }
      case Tok::Ident: {
        Advance();
        // A name followed directly by ( is a call, and one followed by -> is an aliased field;
        // anything else is a plain name.
        if (tok_.kind == Tok::LParen) return FunctionCall(t.text);
        if (tok_.kind == Tok::Arrow) {
          Advance();
          if (tok_.kind != Tok::Ident)
            Fail(EG_SYNTAX, "->", "a field name must follow -> (column " + std::to_string(tok_.column) + ")");
          std::string field = tok_.text;
          Advance();
          return Aliased(t.text, field);
        }
        return PlainName(t.text, false);
      }
      default:
        Unexpected();
    }
  }

  NodePtr PlainName(const std::string& name, bool fieldOnly) {
    // Outside keys the name is resolved at evaluation time. Inside a key it must be a non-memo
    // field of the key's table, fixed now as an index.
    if (!keyHeader_) return std::make_unique<Name>(name, fieldOnly);
    int cached = -1;
    int i = FieldIndex(*keyHeader_, name, cached);
    if (i < 0 || keyHeader_->fields[size_t(i)].type == 'M')
      Fail(rt::EG_NOVAR, name, "a key can only use the table's own fields, not " + name);
    return std::make_unique<KeyField>(size_t(i));
  }

  NodePtr Aliased(const std::string& alias, const std::string& field) {
    // M-> and MEMVAR-> name only memory variables, which a key may not use.
    if (alias == "M" || alias == "MEMVAR") {
      if (keyHeader_) Fail(rt::EG_NOVAR, field, "a key cannot use memory variables");
      return std::make_unique<MemVar>(field);
    }
    // FIELD->, _FIELD-> and, inside a key, any alias resolve to a field of the current table.
    // Other aliases name a work area that is looked up at evaluation time.
    if (alias == "FIELD" || alias == "_FIELD" || keyHeader_) return PlainName(field, true);
    return std::make_unique<AliasField>(alias, field);
  }

  NodePtr FunctionCall(const std::string& name) {
    Nest nest(depth_);
    // tok_ is still the (, so its column minus the name length gives the name's column when
    // nothing stands between them. In X+ABS(1) the ( is at 6, so ABS is reported at 3.
    int column = int(tok_.column);
    Advance();  // (
    std::vector<NodePtr> args;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        if (args.size() > size_t(kMaxArgs)) Fail(EG_SYNTAX, name, name + ": too many arguments");
        args.push_back(Or());
        if (tok_.kind != Tok::Comma) break;
        Advance();
      }
    }
    Expect(Tok::RParen, ")");
    // IIF and IF are built here rather than found in the function table, so only one of their
    // branches is evaluated.
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3)
        Fail(rt::EG_ARG, name, name + " takes 3 arguments, not " + std::to_string(args.size()));
      return Checked(std::make_unique<Iif>(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    }
    const FunctionDef* def = FindFunction(name);
    if (!def)
      Fail(rt::EG_NOFUNC, name,
           "unknown function " + name + " (column " + std::to_string(column - int(name.size())) + ")");
    // In a key only functions marked keySafe are allowed; this is checked before the argument
    // count.
    if (keyHeader_ && !def->keySafe) Fail(rt::EG_NOFUNC, name, "a key cannot use " + name);
    int n = int(args.size());
    // Example message for a function taking 1 to 3 arguments that is given 4: "takes 1 to 3
    // arguments, not 4".
    if (n < def->minArgs || n > def->maxArgs) {
      std::string want = def->minArgs == def->maxArgs
                             ? std::to_string(def->minArgs)
                             : std::to_string(def->minArgs) + " to " + std::to_string(def->maxArgs);
      Fail(rt::EG_ARG, name, name + " takes " + want + " arguments, not " + std::to_string(n));
    }
    return Checked(std::make_unique<Call>(def, std::move(args)));
  }

  Lexer lex_;
  Token tok_;
  const db::DbfHeader* keyHeader_;
  int depth_ = 0;
};

}  // namespace

// keyHeader is null for ordinary expressions and is the table header when compiling a key. A
// failure returns null and, if failure is given, fills it.
Compiled CompileFor(std::string_view text, const db::DbfHeader* keyHeader, Failure* failure) {
  try {
    Parser p(text, keyHeader);
    return std::make_shared<const Expression>(std::string(text), p.Parse());
  } catch (Abort& a) {
    if (failure) *failure = std::move(a.failure);
    return nullptr;
  }
}

}  // namespace detail

Compiled Compile(std::string_view text, Failure* failure) {
  return detail::CompileFor(text, nullptr, failure);
}

bool TryEvaluate(const Compiled& compiled, rt::Value& out, Failure* failure) {
  try {
    // An empty Context has no record. That is enough here because Compile never builds key field
    // nodes.
    out = compiled->Eval(detail::Context{}).v;
    return true;
  } catch (detail::Abort& a) {
    if (failure) *failure = std::move(a.failure);
    // On failure out is reset to NIL.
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
  // Only successful compilations are kept, so a failing text is compiled again, and fails again,
  // on each call. When 512 entries are reached, the whole cache is emptied before the new entry is
  // added.
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  Compiled c = Compile(text, &failure);
  if (c) {
    if (cache.size() >= kCacheSize) cache.clear();
    cache.emplace(text, c);
  }
  return c;
}
}  // namespace

rt::Value Evaluate(const std::string& text) {
  Failure failure;
  rt::Value out;
  Compiled c = Cached(text, failure);
  if (c && TryEvaluate(c, out, &failure)) return out;
  // Compile and evaluation failures alike are raised under the MACRO subsystem, with the text as
  // the argument. If rt::Raise returns, the result is NIL.
  rt::Raise("MACRO", failure.genCode, failure.operation, failure.description, [&](rt::Error& e) {
    e.Args = {rt::Value(text)};
    e.Arg = text;
    e.FuncSym = rt::Symbol("EVALUATE");
  });
  return rt::Value();
}

std::vector<std::string> Functions() {
  size_t n = 0;
  const detail::FunctionDef* table = detail::FunctionTable(n);
  // IIF and IF lead the list because the parser handles them and they are not in the function
  // table.
  std::vector<std::string> names{"IIF", "IF"};
  for (size_t i = 0; i < n; ++i) names.emplace_back(table[i].name);
  return names;
}

}  // namespace macro
