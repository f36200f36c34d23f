#include "strings.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rt {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes of a text as one number, to look at them at once.
uint64_t Word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Byte offset of the n-th character (or s.size()).
size_t ByteOffset(std::string_view s, size_t n) {
  size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return i;
}
}  // namespace

std::string LTrim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string_view RTrimmed(std::string_view s) {
  size_t e = s.size();
  // Fields come padded with blanks: eight of them at a time.
  while (e >= 8 && Word(s.data() + e - 8) == 0x2020202020202020ull) e -= 8;
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string RTrim(std::string_view s) { return std::string(RTrimmed(s)); }

void RTrimInPlace(std::string& s) { s.resize(RTrimmed(s).size()); }

size_t AsciiPrefix(std::string_view s) {
  // Eight bytes at a time while none has its high bit set.
  size_t i = 0;
  while (i + 8 <= s.size() && (Word(s.data() + i) & kHighBits) == 0) i += 8;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

bool IsAscii(std::string_view s) {
  // The high bits eight bytes at a time.
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) bits |= Word(s.data() + i);
  for (; i < s.size(); ++i) bits |= static_cast<unsigned char>(s[i]);
  return (bits & kHighBits) == 0;
}

std::string Trim(std::string_view s) { return LTrim(RTrim(s)); }

// Names, keys and field texts are mostly ASCII, whose cases need no table.
std::string Upper(std::string_view s) {
  if (!IsAscii(s)) return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().toStdString();
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string Lower(std::string_view s) {
  if (!IsAscii(s)) return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower().toStdString();
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

size_t CharLen(std::string_view s) {
  // Eight bytes at a time: each but the continuation bytes (10xxxxxx)
  // starts a character.
  size_t n = 0, i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const uint64_t word = Word(s.data() + i);
    // One bit a continuation byte, summed across the bytes by one product.
    const uint64_t continuations = (word & ~(word << 1) & kHighBits) >> 7;
    n += 8 - size_t((continuations * 0x0101010101010101ull) >> 56);
  }
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Left(std::string_view s, size_t n) { return std::string(s.substr(0, ByteOffset(s, n))); }

std::string Right(std::string_view s, size_t n) {
  size_t len = CharLen(s);
  return n >= len ? std::string(s) : std::string(s.substr(ByteOffset(s, len - n)));
}

std::string Substr(std::string_view s, size_t start, size_t n) {
  size_t b = ByteOffset(s, start);
  std::string_view rest = s.substr(b);
  return n == std::string::npos ? std::string(rest) : std::string(rest.substr(0, ByteOffset(rest, n)));
}

std::string PadR(std::string_view s, size_t width, char fill) {
  std::string out;
  AppendPadR(out, s, width, fill);
  return out;
}

void AppendPadR(std::string& out, std::string_view s, size_t width, char fill) {
  const size_t len = CharLen(s);
  if (len >= width) {
    out += len == width ? s : s.substr(0, ByteOffset(s, width));
    return;
  }
  out += s;
  out.append(width - len, fill);
}

std::string PadL(std::string_view s, size_t width, char fill) {
  size_t len = CharLen(s);
  if (len >= width) return Right(s, width);
  return std::string(width - len, fill) + std::string(s);
}

std::string Centre(std::string_view s, size_t width, char fill) {
  size_t len = CharLen(s);
  if (len >= width) return Left(s, width);
  size_t left = (width - len) / 2;
  return std::string(left, fill) + std::string(s) + std::string(width - len - left, fill);
}

std::string Replicate(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

double PowerOfTen(int n) {
  static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  return kTens[n];
}

namespace {
// A value times a power of ten, rounded half away from zero to a whole
// number. A nudge of a few units in the last place: 1.005 (stored as
// 1.00499...) rounds up.
double RoundedUnits(double scaled) { return std::round(scaled * (1 + 4 * DBL_EPSILON)); }
}  // namespace

double RoundHalfAway(double value, int decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 15) return value;
  const double p = PowerOfTen(decimals);
  const double scaled = value * p;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4.5e15) return value;  // no fraction left to round
  return RoundedUnits(scaled) / p;
}

namespace {

// The text of a value rounded to `decimals` (at most 15) when that is a
// whole number of units of the last place below 2^50: the digits of that
// number, the point set in them. A double so far from the next decimal of
// that many places prints as exactly that decimal, so the text is the one
// the general way gives. False for any other value.
bool WholeUnitsText(double value, int decimals, char* buf, size_t& length) {
  if (decimals > 15) return false;
  const double scaled = value * PowerOfTen(decimals);
  if (!(std::fabs(scaled) < 0x1p50)) return false;
  const double units = RoundedUnits(scaled);  // as RoundHalfAway rounds it
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(std::fabs(units)));
  if (ec != std::errc()) return false;
  size_t n = size_t(end - digits);
  char* out = buf;
  if (units < 0) *out++ = '-';  // zero shows no sign
  const size_t whole = n > size_t(decimals) ? n - size_t(decimals) : 0;
  if (whole == 0) *out++ = '0';
  out = std::copy(digits, digits + whole, out);
  if (decimals > 0) {
    *out++ = '.';
    out = std::fill_n(out, size_t(decimals) - (n - whole), '0');
    out = std::copy(digits + whole, end, out);
  }
  length = size_t(out - buf);
  return true;
}

}  // namespace

std::string Str(double value, int width, int decimals) {
  width = std::clamp(width, 0, 400);
  decimals = std::clamp(decimals, 0, 64);
  if (!std::isfinite(value)) return std::string(size_t(width), '*');
  char buf[512];  // room for the widest double with 64 decimals
  if (size_t length; WholeUnitsText(value, decimals, buf, length)) {
    if (length > size_t(width)) return std::string(size_t(width), '*');
    std::string out(size_t(width) - length, ' ');
    out.append(buf, length);
    return out;
  }
  // to_chars writes "." whatever the process's locale says.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, RoundHalfAway(value, decimals),
                                 std::chars_format::fixed, decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  // A value that rounds to zero is shown without a sign.
  if (!out.empty() && out[0] == '-' && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
  if (int(out.size()) > width) return std::string(size_t(width), '*');
  return std::string(size_t(width) - out.size(), ' ') + out;
}

std::string NumToText(long long n) { return std::to_string(n); }

std::string Hex8(unsigned long value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lX", value & 0xFFFFFFFFul);
  return buf;
}

std::u32string Utf8ToChars(const std::string& utf8) {
  QList<uint> ucs = QString::fromStdString(utf8).toUcs4();
  return std::u32string(ucs.begin(), ucs.end());
}

std::string CharsToUtf8(const std::u32string& chars) {
  return QString::fromUcs4(chars.data(), qsizetype(chars.size())).toStdString();
}

}  // namespace rt
