/*
 * Implements the dynamic Value. type() maps the variant's alternative index to a Type code, and
 * the As accessors read one alternative or fall back to an empty result. ToText renders each type,
 * and EmptyOf builds the empty value for a type code. Dates are Julian day numbers, converted to
 * and from Gregorian year, month and day by integer arithmetic. Symbol keeps its name in upper
 * case through Upper.
 */
#include "value.h"

#include "strings.h"

#include <cstdio>

namespace rt {

// Code 4 has no case and gives UNKNOWN, as does any code above 19.
std::string TypeName(uint32_t type) {
  switch (type) {
    case 0:
      return "NIL";
    case 1:
      return "LONGINT";
    case 2:
      return "DATE";
    case 3:
      return "FLOAT";
    case 5:
      return "ARRAY";
    case 6:
      return "OBJECT";
    case 7:
      return "STRING";
    case 8:
      return "LOGIC";
    case 9:
      return "CODEBLOCK";
    case 10:
      return "SYMBOL";
    case 11:
      return "BYTE";
    case 12:
      return "SHORTINT";
    case 13:
      return "WORD";
    case 14:
      return "DWORD";
    case 15:
      return "REAL4";
    case 16:
      return "REAL8";
    case 17:
      return "PSZ";
    case 18:
      return "PTR";
    case 19:
      return "USUAL";
    default:
      return "UNKNOWN";
  }
}

Symbol::Symbol(std::string_view n) : name(Upper(n)) {}

Date Date::FromYmd(int y, int m, int d) {
  // Julian day number of a Gregorian date.
  int a = (14 - m) / 12;
  // a is 1 for January and February, which count as months 10 and 11 of the year before, so the
  // leap day ends the shifted year; 2000-01-01 gives a=1, yy=6799, mm=10 and day number 2451545.
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

Date Date::FromValidYmd(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return {};
  // 1900 is not a leap year; 2000 is.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return {};
  return FromYmd(y, m, d);
}

void Date::ToYmd(int& y, int& m, int& d) const {
  if (julian == 0) {
    y = m = d = 0;
    return;
  }
  // Reverses FromYmd: b counts 400-year cycles of 146097 days, dd the four-year groups within c,
  // and mm the month counted from March; 2451545 gives b=67, c=36465, dd=99, e=306, mm=10, and so
  // 2000-01-01.
  int a = julian + 32044;
  int b = (4 * a + 3) / 146097;
  int c = a - 146097 * b / 4;
  int dd = (4 * c + 3) / 1461;
  int e = c - 1461 * dd / 4;
  int mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

Type Value::type() const {
  // The case numbers follow the order of alternatives in Storage, so reordering Storage requires
  // changing this switch; index 10, the void*, falls to Ptr.
  switch (v_.index()) {
    case 0:
      return Type::None;
    case 1:
      return Type::Long;
    case 2:
      return Type::Date;
    case 3:
      return Type::Float;
    case 4:
      return Type::Array;
    case 5:
      return Type::Object;
    case 6:
      return Type::String;
    case 7:
      return Type::Logic;
    case 8:
      return Type::CodeBlock;
    case 9:
      return Type::Symbol;
    default:
      return Type::Ptr;
  }
}

bool Value::AsLogic() const { return IsLogic() && std::get<bool>(v_); }

double Value::AsNumber() const {
  // A LONGINT is widened to double.
  if (auto p = std::get_if<int32_t>(&v_)) return *p;
  if (auto p = std::get_if<double>(&v_)) return *p;
  return 0;
}

std::string Value::AsString() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  return {};
}

const Symbol* Value::AsSymbol() const { return std::get_if<Symbol>(&v_); }

std::shared_ptr<Object> Value::AsObject() const {
  if (auto p = std::get_if<std::shared_ptr<Object>>(&v_)) return *p;
  return nullptr;
}

std::shared_ptr<Array> Value::AsArray() const {
  if (auto p = std::get_if<std::shared_ptr<Array>>(&v_)) return *p;
  return nullptr;
}

Date Value::AsDate() const {
  if (auto p = std::get_if<Date>(&v_)) return *p;
  return {};
}

std::string Value::ToText() const {
  switch (type()) {
    case Type::None:
      return "NIL";
    case Type::Long:
      return std::to_string(std::get<int32_t>(v_));
    case Type::Float: {
      char buf[64];
      // %g keeps six significant digits: 1234567.0 shows as 1.23457e+06.
      std::snprintf(buf, sizeof buf, "%g", std::get<double>(v_));
      return buf;
    }
    case Type::Date: {
      int y, m, d;
      AsDate().ToYmd(y, m, d);
      // The empty date shows as eight blanks, the width of YYYYMMDD.
      if (AsDate().empty()) return "        ";
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
      return buf;
    }
    case Type::String:
      return AsString();
    case Type::Logic:
      return AsLogic() ? ".T." : ".F.";
    case Type::Symbol:
      return AsSymbol()->name;
    case Type::Array:
      // Only the element count is shown; three elements give {[3]}.
      return "{[" + std::to_string(AsArray()->size()) + "]}";
    case Type::Object:
      return AsObject() ? "{" + AsObject()->ClassName() + "}" : "NULL_OBJECT";
    case Type::CodeBlock:
      return "{|| ... }";
    // Only the void* alternative reaches here, since type() returns Ptr for nothing else.
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", std::get<void*>(v_));
      return buf;
    }
  }
}

// Codes 0, 6, 9, 19 and any code not listed give NIL.
Value Value::EmptyOf(uint32_t type) {
  switch (type) {
    case 1:
    case 11:
    case 12:
    case 13:
    case 14:
      return Value(int32_t(0));
    case 3:
    case 15:
    case 16:
      return Value(0.0);
    case 2:
      return Value(Date{});
    case 7:
    case 17:
      return Value(std::string());
    case 8:
      return Value(false);
    case 5:
      return Value(Array{});
    case 10:
      return Value(Symbol{});
    case 18:
      return Value(static_cast<void*>(nullptr));
    default:
      return Value();
  }
}

Value Value::Eval(const std::vector<Value>& args) const {
  // Calls only when the variant holds a block, its shared pointer is set and the std::function is
  // non-empty.
  if (auto p = std::get_if<std::shared_ptr<CodeBlock>>(&v_); p && *p && **p) return (**p)(args);
  return Value();
}

}  // namespace rt
