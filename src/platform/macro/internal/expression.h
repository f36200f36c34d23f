// Inside the expression language: evaluation values, failures and the node
// tree. Not for use outside src/platform/macro.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/record.h"
#include "platform/macro/macro.h"

namespace macro::detail {

// A value during evaluation. Numbers carry the width and decimals they
// were written or stored with (-1 when unknown), so that Str(PRICE) shows
// a price as its field does.
struct Val {
  rt::Value v;
  int16_t width = -1;
  int16_t dec = -1;
};

// Key evaluation reads fields from record; otherwise from the selected work
// area.
struct Context {
  const db::RecordView* record = nullptr;
};

// Thrown inside compilation and evaluation; turned into a Failure at the top.
struct Abort {
  Failure failure;
};
// column: see Failure::column.
[[noreturn]] void Fail(uint32_t genCode, std::string operation, std::string description, size_t column = 0);
// A failure of compilation at column; the description ends in "(column N)".
[[noreturn]] void FailAt(size_t column, uint32_t genCode, std::string operation, std::string description);

// Helpers shared by the operators and the functions.
std::string TypeWord(const rt::Value& v);                // "character", "numeric", ...
Val Number(double value, int width = -1, int dec = -1);  // fails when not finite
Val Text(std::string text);                              // fails when too long
Val DateVal(double julian);                              // fails outside 0001..9999
bool SameName(std::string_view a, std::string_view b);   // equal without regard to ASCII case
std::string UpperAscii(std::string_view s);

class Node {
 public:
  virtual ~Node() = default;
  virtual Val Eval(const Context& ctx) const = 0;
  // The text the node gives, taken straight from the record: a name that
  // reads a character field of the selected work area, or Str() of a
  // numeric field stored as Str shows it. The text at `text` (the record's
  // own bytes, or what is decoded into `scratch`), and true; false for any
  // other node.
  virtual bool RecordText(std::string& /*scratch*/, std::string_view& /*text*/) const { return false; }
  // For a name that reads a numeric field of the selected work area stored
  // as its number is shown: those bytes at `text`, and true.
  virtual bool NumberAsStored(std::string_view& /*text*/) const { return false; }
  int height = 1;  // longest path to a leaf; bounds the evaluation's recursion
};
using NodePtr = std::unique_ptr<Node>;

}  // namespace macro::detail

namespace macro {
class Expression {
 public:
  Expression(std::string text, detail::NodePtr root) : text_(std::move(text)), root_(std::move(root)) {}
  const std::string& text() const { return text_; }
  detail::Val Eval(const detail::Context& ctx) const { return root_->Eval(ctx); }
  bool RecordText(std::string& scratch, std::string_view& text) const {
    return root_->RecordText(scratch, text);
  }

 private:
  std::string text_;
  detail::NodePtr root_;
};
}  // namespace macro
