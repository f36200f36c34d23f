// The scanner of the expression language: text in, tokens out.
#pragma once
#include <string>
#include <string_view>

#include "expression.h"

namespace macro::detail {

enum class Tok { End, Number, String, Date, Logic, Nil, Ident, Op, LParen, RParen, Comma, Arrow };

struct Token {
  Tok kind = Tok::End;
  std::string text;   // identifier (upper case), operator spelling or punctuation
  Val value;          // literals
  size_t column = 0;  // 1-based
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}
  // The next token; Tok::End at the end of the text. Fails on text that is
  // not part of the language.
  Token Next();

 private:
  Token Word(Token t, Tok kind, std::string_view w);
  Token NumberToken(Token t);
  Token DateDigits(Token t);
  Token DateBraces(Token t);
  Token MakeDate(Token t, int y, int m, int d);

  std::string_view s_;  // the whole text
  size_t i_ = 0;        // where the next token starts
};

}  // namespace macro::detail
