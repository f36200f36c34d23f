/*
 * Turns tag key expressions into evaluators, and their values into CDX key bytes. CompileKey asks
 * a process-wide compiler registered through SetKeyCompiler and falls back to BuiltInEvaluator.
 * EvaluateKey runs the result on a record, KeyFormatOf fixes a tag's key type and length from a
 * value, MakeKey encodes values in that format, and CompareKeys orders the bytes.
 */
#include "keys.h"

#include <cstring>

#include "platform/runtime/collation.h"
#include "platform/runtime/strings.h"

namespace db {

namespace {
KeyCompiler& Compiler() {
  // One compiler per process, built on first use. Setting an empty one leaves CompileKey with the
  // built-in evaluator only.
  static KeyCompiler compiler;
  return compiler;
}
}  // namespace

void SetKeyCompiler(KeyCompiler compiler) { Compiler() = std::move(compiler); }
bool HasKeyCompiler() { return bool(Compiler()); }

KeyEvaluator CompileKey(const std::string& expression, const DbfHeader& header) {
  if (Compiler()) {
    try {
      if (KeyEvaluator ev = Compiler()(expression, header)) return ev;
    } catch (const std::exception&) {
      // A compiler that throws declines like one that returns nothing.
    }
  }
  return BuiltInEvaluator(expression, header);
}

Status EvaluateKey(const KeyEvaluator& evaluator, const RecordView& record, rt::Value& out) {
  try {
    out = evaluator(record);
  } catch (const std::exception& e) {
    return Status::Error(rt::EG_DATATYPE, std::string("key expression failed: ") + e.what());
  }
  return Status::Ok();
}

Status KeyFormatOf(const rt::Value& v, rt::CodePage cp, KeyFormat& out) {
  switch (v.type()) {
    case rt::Type::String: {
      // The length is counted after conversion to the table's code page, so it is the number of
      // bytes the key will hold.
      size_t n = TableText(v.AsString(), cp).size();
      if (n < 1 || n > kMaxKeyLen)
        return Status::Error(rt::EG_DATAWIDTH, "key length " + std::to_string(n) + " is outside 1.." +
                                                   std::to_string(kMaxKeyLen));
      out = {KeyType::Character, int(n)};
      return Status::Ok();
    }
    case rt::Type::Long:
    case rt::Type::Float:
      out = {KeyType::Numeric, 8};
      return Status::Ok();
    case rt::Type::Date:
      out = {KeyType::Date, 8};
      return Status::Ok();
    case rt::Type::Logic:
      out = {KeyType::Logical, 1};
      return Status::Ok();
    default:
      return Status::Error(rt::EG_DATATYPE,
                           "key expression gives a " + rt::TypeName(uint32_t(v.type())) + " value");
  }
}

std::string NumericKey(double value) {
  if (value == 0) value = 0;  // -0 becomes +0
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // Positive values get the sign bit set and negative ones have all bits inverted, so the bytes
  // compare like the numbers: 1.0 gives 0xBFF0… and -1.0 gives 0x400F…, which sorts first.
  bits = value >= 0 ? bits ^ (uint64_t(1) << 63) : ~bits;
  std::string key(8, '\0');
  // Written most significant byte first, so a byte comparison sees the numeric order.
  for (int i = 0; i < 8; ++i) key[size_t(i)] = char(bits >> (56 - 8 * i));
  return key;
}

Status MakeKey(const rt::Value& v, const KeyFormat& fmt, rt::CodePage cp, std::string& key) {
  auto mismatch = [&] {
    return Status::Error(rt::EG_DATATYPE, "key value of type " + rt::TypeName(uint32_t(v.type())) +
                                              " does not match the tag's keys");
  };
  switch (fmt.type) {
    case KeyType::Character:
      if (!v.IsString()) return mismatch();
      key = TableText(v.AsString(), cp);
      // Blank-padded or cut to the tag's length, so every key of a character tag has the same
      // size.
      key.resize(size_t(fmt.length), ' ');
      return Status::Ok();
    case KeyType::Numeric:
      if (!v.IsNumber()) return mismatch();
      key = NumericKey(v.AsNumber());
      return Status::Ok();
    case KeyType::Date:
      if (v.type() != rt::Type::Date) return mismatch();
      // Dates key on their day number through the same numeric encoding.
      key = NumericKey(double(v.AsDate().julian));
      return Status::Ok();
    case KeyType::Logical:
      if (!v.IsLogic()) return mismatch();
      key = v.AsLogic() ? "T" : "F";
      return Status::Ok();
  }
  return mismatch();
}

int CompareKeys(KeyType type, std::string_view a, std::string_view b) {
  if (type == KeyType::Character) return rt::CompareAnsi(a, b);
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  // When the prefixes are equal, the shorter key sorts first.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

KeyEvaluator BuiltInEvaluator(const std::string& expression, const DbfHeader& h) {
  std::string e;
  for (char c : expression)
    if (c != ' ' && c != '\t') e += char(std::toupper(uint8_t(c)));
  bool upper = false;
  // A size above 7 requires at least one character between "UPPER(" and ")".
  if (e.size() > 7 && e.compare(0, 6, "UPPER(") == 0 && e.back() == ')') {
    upper = true;
    e = e.substr(6, e.size() - 7);
  }
  int field = h.FieldIndex(e);
  // A memo field, or Upper of a non-character field, gives an empty evaluator, which declines just
  // as an unknown name does.
  if (field < 0 || h.fields[size_t(field)].type == 'M') return {};
  if (upper && h.fields[size_t(field)].type != 'C') return {};
  size_t i = size_t(field);
  if (upper) return [i](const RecordView& r) { return rt::Value(rt::Upper(r.FieldGet(i).AsString())); };
  return [i](const RecordView& r) { return r.FieldGet(i); };
}

}  // namespace db
