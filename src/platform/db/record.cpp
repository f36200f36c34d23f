/*
 * Converts between a record's stored field bytes and run-time values. RecordView::FieldGet decodes
 * one field by its type letter and reads memo text through the MemoLoader it was built with.
 * EncodeField produces the bytes for a value. FormatField gives display text, and
 * NumberShownAsStored and FormatStoredDateOrLogic work straight from the stored bytes. Fast paths
 * for the plain forms of numbers and dates run before the C library parsers.
 */
#include "record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace db {

namespace {
uint64_t LittleEndian(std::string_view b) {
  uint64_t v = 0;
  // Walks from the last byte down, so b[0] ends up lowest: bytes 10 27 give 0x2710.
  for (size_t i = b.size(); i-- > 0;) v = v << 8 | uint8_t(b[i]);
  return v;
}

std::string PutLittleEndian(uint64_t v, size_t n) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = char(v >> (8 * i));
  return b;
}

// A stored date as it mostly is, "YYYYMMDD"; false for anything else (the
// caller then reads it as the C library does).
bool EightDigits(std::string_view raw, int& y, int& m, int& d) {
  if (raw.size() != 8) return false;
  int v[8];
  for (size_t i = 0; i < 8; ++i) {
    if (raw[i] < '0' || raw[i] > '9') return false;
    v[i] = raw[i] - '0';
  }
  y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  m = v[4] * 10 + v[5];
  d = v[6] * 10 + v[7];
  return true;
}

// A number stored as blanks, an optional minus, digits and an optional
// point with digits, of at most 15 digits: it is the quotient of two whole
// numbers a double holds exactly, so one division gives it exactly as the
// C library reads its text. False for anything else.
bool PlainDecimal(std::string_view raw, double& value) {
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const bool negative = i < raw.size() && raw[i] == '-';
  if (negative) ++i;
  int64_t digits = 0;
  int count = 0, decimals = -1;
  for (; i < raw.size() && raw[i] != ' '; ++i) {
    if (raw[i] == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    // More than 15 digits leaves the text to strtod, since a double need not hold that many digits
    // exactly.
    if (raw[i] < '0' || raw[i] > '9' || ++count > 15) return false;
    digits = digits * 10 + (raw[i] - '0');
    if (decimals >= 0) ++decimals;
  }
  while (i < raw.size() && raw[i] == ' ') ++i;
  // The loop stops at the first blank. Anything but blanks after it, or no digit at all, is
  // refused: "1 2" and "." both fail.
  if (count == 0 || i != raw.size()) return false;
  // " -12.50" gives digits 1250 and decimals 2, so 1250 / 100 = 12.5, which is then negated.
  value = double(digits) / rt::PowerOfTen(decimals > 0 ? decimals : 0);
  if (negative) value = -value;
  return true;
}

// Only the last two decimal digits of n are kept.
std::string TwoDigits(uint32_t n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }
}  // namespace

rt::Value RecordView::FieldGet(size_t i, Status* memoStatus) const {
  // An index past the field list, or a record shorter than recordLen, gives NIL rather than
  // reading past the bytes.
  if (i >= header_.fields.size() || bytes_.size() < header_.recordLen) return {};
  const FieldDesc& f = header_.fields[i];
  std::string_view raw(bytes_.data() + f.offset, size_t(f.length));
  switch (f.type) {
    case 'C':
      return rt::Value(rt::FromCodePage(raw, cp_));
    case 'N':
    case 'F': {
      if (double n; PlainDecimal(raw, n)) return rt::Value(n);
      std::string t = rt::Trim(raw);
      // A blank field reads as 0, and so does text starting with '*', which EncodeField treats as
      // a number too wide for its field.
      if (t.empty() || t[0] == '*') return rt::Value(0.0);
      return rt::Value(std::strtod(t.c_str(), nullptr));
    }
    case 'D': {
      int y = 0, m = 0, d = 0;
      // Text the fast path refuses gets one try with sscanf; if that fails too, the field is the
      // empty date.
      if (!EightDigits(raw, y, m, d) && std::sscanf(std::string(raw).c_str(), "%4d%2d%2d", &y, &m, &d) != 3)
        return rt::Value(rt::Date{});
      return rt::Value(rt::Date::FromValidYmd(y, m, d));
    }
    case 'L':
      return rt::Value(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    case 'M':
    case 'G':
    case 'P': {
      int64_t block = ParseMemoPointer(f, raw);
      std::string text;
      Status s;
      // A negative pointer means the field did not parse. Block 0, or a view without a loader,
      // leaves the text empty with an ok status.
      if (block < 0)
        s = Status::Corrupt("", "memo pointer of field " + f.name + " is not a number");
      else if (block > 0 && memo_)
        s = memo_(uint32_t(block), text);
      if (memoStatus) *memoStatus = s;
      if (!s.ok()) return rt::Value(std::string());
      // Only M text is converted from the code page; G and P bytes are returned as stored.
      return rt::Value(f.type == 'M' ? rt::FromCodePage(text, cp_) : text);
    }
    case 'I':
      return rt::Value(double(int32_t(uint32_t(LittleEndian(raw.substr(0, 4))))));
    case 'Y':
      // Currency is a signed 64-bit count of ten-thousandths: a stored 123456 reads as 12.3456.
      return rt::Value(double(int64_t(LittleEndian(raw))) / 10000.0);
    case 'B': {
      if (!f.binary) return rt::Value(std::string(raw));
      uint64_t bits = LittleEndian(raw);
      double d;
      std::memcpy(&d, &bits, 8);
      return rt::Value(d);
    }
    case 'T': {
      // The day number and the milliseconds of the day: a damaged field,
      // either of them out of its range, reads as the empty date.
      static const int32_t first = rt::Date::FromYmd(1, 1, 1).julian;
      static const int32_t last = rt::Date::FromYmd(9999, 12, 31).julian;
      const int32_t day = int32_t(uint32_t(LittleEndian(raw.substr(0, 4))));
      const int32_t ms = int32_t(uint32_t(LittleEndian(raw.substr(4, 4))));
      // Only the day becomes the value. The milliseconds are checked but dropped here, and
      // FormatField reads them again from the raw bytes.
      if (day < first || day > last || ms < 0 || ms >= 86400000) return rt::Value(rt::Date{});
      return rt::Value(rt::Date{day});
    }
    default:
      return rt::Value(std::string(raw));
  }
}

rt::Value RecordView::FieldGet(std::string_view name) const {
  int i = header_.FieldIndex(name);
  return i < 0 ? rt::Value() : FieldGet(size_t(i));
}

std::string TableText(std::string_view utf8, rt::CodePage cp) {
  // Any byte at or above 0x80 marks non-ASCII UTF-8, which needs conversion.
  for (char c : utf8)
    if (uint8_t(c) >= 0x80) return rt::ToCodePage(utf8, cp);
  return std::string(utf8);
}

Status EncodeField(const FieldDesc& f, const rt::Value& v, rt::CodePage cp, std::string& out) {
  auto wrongType = [&] {
    return Status::Error(rt::EG_DATATYPE, "field " + f.name + " (" + std::string(1, f.type) +
                                              ") cannot take a " + rt::TypeName(uint32_t(v.type())) +
                                              " value");
  };
  switch (f.type) {
    case 'C':
      if (!v.IsString()) return wrongType();
      out = rt::PadR(TableText(rt::Left(v.AsString(), size_t(f.length)), cp), size_t(f.length));
      return Status::Ok();
    case 'N':
    case 'F': {
      if (!v.IsNumber()) return wrongType();
      double n = v.AsNumber();
      if (!std::isfinite(n))
        return Status::Error(rt::EG_DATAWIDTH, "field " + f.name + ": value is not a number");
      std::string text = rt::Str(n, f.length, f.decimals);
      // A result starting with '*' did not fit the width, so the message formats the value again
      // at width 30 to show it.
      if (text[0] == '*')
        return Status::Error(rt::EG_DATAWIDTH,
                             "field " + f.name + ": " + rt::Trim(rt::Str(n, 30, f.decimals)) +
                                 " does not fit in " + std::to_string(f.length) + " characters");
      // Any value that rounds to zero at the field's decimals is written as plain zero.
      if (std::strtod(text.c_str(), nullptr) == 0) text = rt::Str(0.0, f.length, f.decimals);  // no "-0.00"
      out = text;
      return Status::Ok();
    }
    case 'D': {
      if (v.type() != rt::Type::Date) return wrongType();
      // The empty date is stored as 8 blanks.
      out = v.AsDate().empty() ? std::string(8, ' ') : v.ToText();
      return Status::Ok();
    }
    case 'L':
      if (!v.IsLogic()) return wrongType();
      out = v.AsLogic() ? "T" : "F";
      return Status::Ok();
    case 'I':
    case 'Y':
    case 'B': {
      if (!f.binary || !v.IsNumber()) return wrongType();
      double n = v.AsNumber();
      if (f.type == 'B') {
        uint64_t bits;
        std::memcpy(&bits, &n, 8);
        out = PutLittleEndian(bits, 8);
        return Status::Ok();
      }
      // Currency keeps four decimals: 1.23456 scales to 12345.6, which rounds to 12346.
      double scaled = f.type == 'Y' ? std::round(n * 10000.0) : std::round(n);
      double limit = f.type == 'Y' ? 9.2e18 : 2147483647.0;
      if (!std::isfinite(scaled) || std::fabs(scaled) > limit)
        return Status::Error(rt::EG_DATAWIDTH, "field " + f.name + ": value does not fit");
      // The two's complement bytes are cut to the field's length.
      out = PutLittleEndian(uint64_t(int64_t(scaled)), size_t(f.length));
      return Status::Ok();
    }
    case 'T': {
      if (!f.binary || v.type() != rt::Type::Date) return wrongType();
      // The day number is followed by 4 zero bytes, so the stored time is midnight.
      out = PutLittleEndian(uint32_t(v.AsDate().julian), 4) + std::string(4, '\0');
      return Status::Ok();
    }
    default:
      return wrongType();
  }
}

bool NumberShownAsStored(std::string_view raw, int decimals) {
  size_t i = raw.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  const bool negative = raw[i] == '-';
  if (negative) ++i;
  const size_t intStart = i;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
  const size_t intDigits = i - intStart;
  // Leading zeros and a missing integer part are refused, as in "007", "-" or ".5".
  if (intDigits == 0 || (intDigits > 1 && raw[intStart] == '0')) return false;
  size_t fracDigits = 0;
  if (decimals > 0) {
    if (i >= raw.size() || raw[i] != '.') return false;
    const size_t fracStart = ++i;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
    fracDigits = i - fracStart;
    if (fracDigits != size_t(decimals)) return false;
  }
  // Allows at most 15 digits, as PlainDecimal does, and nothing after the last digit.
  if (i != raw.size() || intDigits + fracDigits > 15) return false;
  // A value of zero is shown without its sign.
  return !negative || raw.find_first_of("123456789", intStart) != std::string_view::npos;
}

bool FormatStoredDateOrLogic(const FieldDesc& f, std::string_view raw, std::string& out) {
  if (f.type == 'L' && !raw.empty()) {
    out.assign(1, raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y' ? 'T' : 'F');
    return true;
  }
  int y = 0, m = 0, d = 0;
  if (f.type != 'D' || !EightDigits(raw, y, m, d)) return false;
  out = rt::DToC(rt::Date::FromValidYmd(y, m, d));
  return true;
}

std::string FormatField(const FieldDesc& f, const rt::Value& v, std::string_view raw) {
  switch (f.type) {
    case 'N':
    case 'F':
      return rt::Str(v.AsNumber(), f.length, f.decimals);
    case 'I':
      return rt::Str(v.AsNumber(), 11, 0);
    case 'Y':
      return rt::Str(v.AsNumber(), 20, 4);
    case 'B':
      // Binary doubles are shown at width 20; a non-binary B field falls through to its raw text.
      if (f.binary) return rt::Str(v.AsNumber(), 20, f.decimals);
      break;
    case 'T': {
      if (raw.size() < 8 || v.AsDate().empty()) return rt::DToC(rt::Date{});
      // Milliseconds since midnight: 45296000 ms is 45296 s, shown as 12:34:56.
      uint32_t seconds = uint32_t(LittleEndian(raw.substr(4, 4)) / 1000);
      return rt::DToC(v.AsDate()) + " " + TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) +
             ":" + TwoDigits(seconds % 60);
    }
    case 'G':
    case 'P': {
      std::string text = v.AsString();
      if (text.empty()) return "";
      // OLE and picture data is not shown, only its size in bytes.
      return std::string(f.type == 'G' ? "[OLE object, " : "[picture, ") + std::to_string(text.size()) +
             " bytes]";
    }
    case 'D':
      return rt::DToC(v.AsDate());
    case 'L':
      return v.AsLogic() ? "T" : "F";
    default:
      break;
  }
  return v.AsString();
}

}  // namespace db
