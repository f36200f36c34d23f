// The evaluator: values, failures, and the nodes a compiled expression is
// made of.
#include "platform/macro/internal/nodes.h"

#include <cmath>

#include "platform/db/workarea.h"
#include "platform/runtime/error.h"
#include "platform/runtime/memvars.h"
#include "platform/runtime/strings.h"

namespace macro::detail {

// Every failure in compiling or evaluating leaves through this throw of Abort; CompileFor and
// TryEvaluate catch it and hand its Failure to the caller. Callers such as MemVar::Eval write no
// return after it and rely on the throw.
void Fail(uint32_t genCode, std::string operation, std::string description, size_t column) {
  throw Abort{Failure{genCode, std::move(operation), std::move(description), column}};
}

// Adds the column to the text for people as well as to Failure::column, e.g. column 7 and
// "unexpected )" give "unexpected ) (column 7)".
void FailAt(size_t column, uint32_t genCode, std::string operation, std::string description) {
  Fail(genCode, std::move(operation), description + " (column " + std::to_string(column) + ")", column);
}

// Gives the words used in operator messages: Long and Float are both "numeric", and types not
// listed fall back to the run time's own type name in lower case.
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

// An infinite or NaN result fails here as numeric overflow, so neither reaches a value.
Val Number(double value, int width, int dec) {
  if (!std::isfinite(value)) Fail(rt::EG_OVERFLOW, "", "numeric overflow");
  // -0.0 == 0 holds, so this turns a negative zero into +0, e.g. Negate of 0.
  if (value == 0) value = 0;  // no negative zero
  return Val{rt::Value(value), int16_t(width), int16_t(dec)};
}

// Exactly kMaxStringLength bytes (1048576) is still allowed; one more fails.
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

// Only ASCII a..z are folded; any other byte must match exactly, so "Name" equals "NAME" but
// accented letters must agree in case.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // mostly written as they are stored
  // Names are ASCII: their letters are folded here, without the locale's
  // table (a field's name is compared at every evaluation).
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  // The cast to uint8_t keeps bytes above 127 a valid argument for std::toupper.
  for (char& c : out) c = char(std::toupper(uint8_t(c)));
  return out;
}

// Tries the index remembered in cached first and checks that the name there still matches;
// otherwise it scans all fields and stores the hit. A miss returns -1 and leaves cached as it was.
int FieldIndex(const db::DbfHeader& h, const std::string& name, int& cached) {
  if (cached >= 0 && size_t(cached) < h.fields.size() && SameName(h.fields[size_t(cached)].name, name))
    return cached;
  for (size_t i = 0; i < h.fields.size(); ++i)
    if (SameName(h.fields[i].name, name)) return cached = int(i);
  return -1;
}

namespace {

Val FieldVal(const db::FieldDesc& f, rt::Value v) {
  // N and F fields carry their declared length and decimals as the value's width and dec; other
  // fields take Val's defaults.
  if (f.type == 'N' || f.type == 'F') return Val{std::move(v), int16_t(f.length), int16_t(f.decimals)};
  return Val{std::move(v)};
}

Val ReadField(db::Table& t, size_t i) {
  rt::Value v;
  // A failed read fails with the table's own code and text, the field's name as the operation.
  if (db::Status s = t.FieldGet(i, v); !s.ok()) Fail(s.genCode, t.header().fields[i].name, s.description);
  return FieldVal(t.header().fields[i], std::move(v));
}

class Const : public Node {
 public:
  explicit Const(Val v) : v_(std::move(v)) {}
  Val Eval(const Context&) const override { return v_; }

 private:
  Val v_;
};

// Reached through M-> or MEMVAR->: the variable is looked up again at every evaluation, never a
// field.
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

class Name : public Node {
 public:
  Name(std::string name, bool fieldOnly) : name_(std::move(name)), fieldOnly_(fieldOnly) {}
  // A field of the selected table wins over a memory variable of the same name; fieldOnly_ (from
  // FIELD->) drops the variable step and changes the message.
  Val Eval(const Context&) const override {
    if (db::Table* t = db::SelectedTable()) {
      int i = FieldOf(*t);
      if (i >= 0) return ReadField(*t, size_t(i));
    }
    if (!fieldOnly_)
      if (const rt::Value* v = rt::MemVarFind(name_)) return Val{*v};
    if (fieldOnly_) Fail(rt::EG_NOVAR, name_, "field " + name_ + " does not exist in the selected work area");
    Fail(rt::EG_NOVAR, name_, "variable " + name_ + " does not exist");
  }
  // Only a plain name that is a field of the selected table can give record text; a memory
  // variable always gives false.
  bool RecordText(std::string& scratch, std::string_view& text) const override {
    db::Table* t = db::SelectedTable();
    if (!t) return false;
    const int i = FieldOf(*t);
    return i >= 0 && t->CharacterText(size_t(i), scratch, text);
  }
  bool NumberAsStored(std::string_view& text) const override {
    db::Table* t = db::SelectedTable();
    if (!t) return false;
    const int i = FieldOf(*t);
    return i >= 0 && t->NumberAsStored(size_t(i), text);
  }

 private:
  // The field's index in t, or -1. A table stays where it is, with its
  // fields, until a work area closes: the answer for the table of the last
  // evaluation is kept till then.
  int FieldOf(const db::Table& t) const {
    // The answer is reused while the same table is selected and no work area has closed since;
    // either change triggers a new lookup.
    const uint64_t closed = db::AreasClosed();
    if (&t != table_ || closed != closed_) {
      found_ = FieldIndex(t.header(), name_, cached_);
      table_ = &t;
      closed_ = closed;
    }
    return found_;
  }

  std::string name_;
  bool fieldOnly_;
  mutable int cached_ = -1;  // field index last found
  mutable const db::Table* table_ = nullptr;
  mutable uint64_t closed_ = 0;
  mutable int found_ = -1;
};

class AliasField : public Node {
 public:
  AliasField(std::string alias, std::string field) : alias_(std::move(alias)), field_(std::move(field)) {}
  Val Eval(const Context&) const override {
    db::Table* t = db::TableOf(alias_);
    if (!t) Fail(EG_NOALIAS, alias_, "alias " + alias_ + " is not open");
    int i = FieldIndex(t->header(), field_, cached_);
    if (i < 0)
      Fail(rt::EG_NOVAR, alias_ + "->" + field_, "field " + alias_ + "->" + field_ + " does not exist");
    return ReadField(*t, size_t(i));
  }

 private:
  std::string alias_, field_;
  mutable int cached_ = -1;  // field index last found
};

class KeyField : public Node {
 public:
  explicit KeyField(size_t index) : index_(index) {}
  // Needs ctx.record; the index was checked against the key's header by the parser, so no lookup
  // by name happens here.
  Val Eval(const Context& ctx) const override {
    const db::RecordView& r = *ctx.record;
    return FieldVal(r.header().fields[index_], r.FieldGet(index_));
  }

 private:
  size_t index_;
};

class Operation : public Node {
 public:
  Operation(const Operator& op, NodePtr a, NodePtr b) : op_(op), a_(std::move(a)), b_(std::move(b)) {
    // A node is one level above its deeper child, e.g. children of heights 2 and 5 give 6; Checked
    // compares this against kMaxHeight.
    height = 1 + std::max(a_->height, b_ ? b_->height : 0);
  }
  Val Eval(const Context& ctx) const override {
    Val a = a_->Eval(ctx);
    // A prefix operator receives an empty Val as its second operand.
    if (!b_) return op_.eval(op_, a, Val{});
    // Lazy operators (.AND., .OR.) get the right node unevaluated and decide themselves whether to
    // evaluate it.
    if (op_.lazy) return op_.lazy(op_, a, *b_, ctx);
    return op_.eval(op_, a, b_->Eval(ctx));
  }

 private:
  const Operator& op_;
  NodePtr a_, b_;  // b_ is empty for a prefix operator
};

class Call : public Node {
 public:
  Call(const FunctionDef& def, std::vector<NodePtr> args) : def_(def), args_(std::move(args)) {
    // With no arguments the height stays at the node's default; otherwise it is one above the
    // deepest argument.
    for (const auto& a : args_) height = std::max(height, 1 + a->height);
  }
  Val Eval(const Context& ctx) const override {
    int count = int(args_.size());
    // A lazy function receives its argument nodes unevaluated; otherwise all arguments are
    // evaluated left to right before the call.
    if (def_.lazy) return def_.lazy(args_.data(), count, ctx);
    Val values[kMaxArgs];
    for (int i = 0; i < count; ++i) values[i] = args_[size_t(i)]->Eval(ctx);
    return def_.fn(values, count, ctx);
  }
  // Str() of a numeric field alone shows the field at its own width and
  // decimals: the bytes, when they are that already.
  bool RecordText(std::string& /*scratch*/, std::string_view& text) const override {
    // Only Str() with one argument qualifies: Str(PRICE, 10, 2) always goes through Eval, since
    // its width may differ from the stored one.
    return args_.size() == 1 && std::string_view(def_.name) == "STR" && args_[0]->NumberAsStored(text);
  }

 private:
  const FunctionDef& def_;
  std::vector<NodePtr> args_;
};

}  // namespace

NodePtr MakeConst(const Val& v) { return std::make_unique<Const>(v); }
NodePtr MakeMemVar(std::string name) { return std::make_unique<MemVar>(std::move(name)); }
NodePtr MakeName(std::string name, bool fieldOnly) {
  return std::make_unique<Name>(std::move(name), fieldOnly);
}
NodePtr MakeAliasField(std::string alias, std::string field) {
  return std::make_unique<AliasField>(std::move(alias), std::move(field));
}
NodePtr MakeKeyField(size_t index) { return std::make_unique<KeyField>(index); }
NodePtr MakeOperation(const Operator& op, NodePtr a, NodePtr b) {
  return std::make_unique<Operation>(op, std::move(a), std::move(b));
}
NodePtr MakeCall(const FunctionDef& def, std::vector<NodePtr> args) {
  return std::make_unique<Call>(def, std::move(args));
}

}  // namespace macro::detail
