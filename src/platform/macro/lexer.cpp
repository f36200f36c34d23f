// The scanner: literals, names, punctuation, and the operators of the
// operator table; anything else fails at its column.
#include "platform/macro/internal/lexer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/macro/internal/operators.h"
#include "platform/runtime/strings.h"

namespace macro::detail {

Token Lexer::Next() {
  while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) && s_[i_] != '\0') ++i_;
  Token t;
  // The column is taken after the whitespace, so failures point at the token itself. At the end of
  // the text an End token is returned with that column.
  t.column = i_ + 1;
  if (i_ >= s_.size()) return t;
  char c = s_[i_];
  auto rest = s_.substr(i_);
  auto startsWith = [&](std::string_view w) {
    // Comparison ignores ASCII case, so .t. and .and. match as well.
    return rest.size() >= w.size() && SameName(rest.substr(0, w.size()), w);
  };
  // A number may start with a dot followed by a digit, as in .5. A leading 0 followed by d or D
  // starts a date instead.
  if (std::isdigit(uint8_t(c)) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(uint8_t(s_[i_ + 1])))) {
    if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'd' || s_[i_ + 1] == 'D')) return DateDigits(t);
    return NumberToken(t);
  }
  if (std::isalpha(uint8_t(c)) || c == '_') {
    size_t b = i_;
    while (i_ < s_.size() && (std::isalnum(uint8_t(s_[i_])) || s_[i_] == '_')) ++i_;
    t.kind = Tok::Ident;
    // Identifiers are stored upper-cased, so nil in any case is the NIL token.
    t.text = UpperAscii(s_.substr(b, i_ - b));
    if (t.text == "NIL") t.kind = Tok::Nil;
    return t;
  }
  if (c == '"' || c == '\'') {
    // Text ends at the next quote of the same kind. There are no escapes, but the other kind of
    // quote may appear inside, e.g. "it's".
    size_t end = s_.find(c, i_ + 1);
    if (end == std::string_view::npos) FailAt(t.column, EG_SYNTAX, "", "text not closed");
    t.kind = Tok::String;
    t.value = Text(std::string(s_.substr(i_ + 1, end - i_ - 1)));
    i_ = end + 1;
    return t;
  }
  if (c == '{') {
    // Only {^ starts a date. Any other brace fails here.
    if (i_ + 1 < s_.size() && s_[i_ + 1] == '^') return DateBraces(t);
    FailAt(t.column, EG_SYNTAX, "{", "code blocks and arrays are not part of the language");
  }
  // Logical literals are matched, in any case, before the operator table is searched.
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
  if (startsWith(":=")) FailAt(t.column, EG_SYNTAX, ":=", "assignment is not part of the language");
  const char* spelling = nullptr;
  // MatchOperator takes the longest spelling, and Word advances by exactly its length.
  if (MatchOperator(rest, &spelling)) return Word(t, Tok::Op, spelling);
  switch (c) {
    case '(':
      return Word(t, Tok::LParen, "(");
    case ')':
      return Word(t, Tok::RParen, ")");
    case ',':
      return Word(t, Tok::Comma, ",");
    case '&':
      FailAt(t.column, EG_SYNTAX, "&", "macro substitution is not part of the language");
    default:
      break;
  }
  std::string shown =
      (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F) ? std::string(1, c) : "\\x" + rt::Hex8(uint8_t(c)).substr(6);
  FailAt(t.column, EG_SYNTAX, shown, "unexpected character '" + shown + "'");
}

Token Lexer::Word(Token t, Tok kind, std::string_view w) {
  t.kind = kind;
  // The token keeps the canonical spelling passed in, not the text as written, so .t. arrives as
  // .T..
  t.text = std::string(w);
  i_ += w.size();
  return t;
}

Token Lexer::NumberToken(Token t) {
  size_t b = i_;
  int dec = 0;
  while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_;
  // A fraction is read only when a digit follows the dot, so in 1. the dot is left for the next
  // token.
  if (i_ + 1 < s_.size() && s_[i_] == '.' && std::isdigit(uint8_t(s_[i_ + 1]))) {
    ++i_;
    while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_, ++dec;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s_.data() + b, s_.data() + i_, v);  // "." whatever the locale
  if (ec != std::errc() || !std::isfinite(v)) FailAt(t.column, EG_SYNTAX, "", "number out of range");
  t.kind = Tok::Number;
  // dec counts the fraction digits, so "12.50" gives 12.5 with 2 decimals, capped at 32.
  t.value = Number(v, -1, std::min(dec, 32));
  return t;
}

Token Lexer::MakeDate(Token t, int y, int m, int d) {
  const rt::Date date = rt::Date::FromValidYmd(y, m, d);
  // FromValidYmd returns an empty date for an impossible day, so 0d20230230 fails here.
  if (date.empty()) FailAt(t.column, EG_SYNTAX, "", "invalid date");
  t.kind = Tok::Date;
  t.value = Val{rt::Value(date)};
  return t;
}

// 0d20240131
Token Lexer::DateDigits(Token t) {
  i_ += 2;
  size_t b = i_;
  while (i_ < s_.size() && std::isdigit(uint8_t(s_[i_]))) ++i_;
  // The loop reads every digit that follows, so both 7 and 9 digits fail. Only exactly 8 are
  // accepted.
  if (i_ - b != 8) FailAt(t.column, EG_SYNTAX, "", "a date is written 0dYYYYMMDD");
  std::string d(s_.substr(b, 8));
  return MakeDate(t, std::stoi(d.substr(0, 4)), std::stoi(d.substr(4, 2)), std::stoi(d.substr(6, 2)));
}

// {^2024-01-31}
Token Lexer::DateBraces(Token t) {
  // The date ends at the first closing brace after the opening one.
  size_t end = s_.find('}', i_);
  if (end == std::string_view::npos) FailAt(t.column, EG_SYNTAX, "", "date not closed");
  std::string inner(s_.substr(i_ + 2, end - i_ - 2));
  i_ = end + 1;
  int y = 0, m = 0, d = 0, n = 0;
  char tail = 0;
  // Blanks around the parts are allowed. Any other character after the day fills tail, which makes
  // the count 4, so {^2024-01-31x} fails.
  if (std::sscanf(inner.c_str(), " %4d-%2d-%2d %c%n", &y, &m, &d, &tail, &n) != 3)
    FailAt(t.column, EG_SYNTAX, "", "a date is written {^YYYY-MM-DD}");
  return MakeDate(t, y, m, d);
}

}  // namespace macro::detail
