// Numbers as PDF operators take them, written without temporary strings:
// a page's content holds several numbers per text.
#pragma once
#include <charconv>
#include <cmath>
#include <string>

namespace print::pdf {

// v to the nearest whole number, halves away from zero, as llround, without
// a call into the maths library (for values well inside the range of long long).
inline long long Rounded(double v) {
  long long whole = static_cast<long long>(v);  // towards zero
  const double rest = v - double(whole);
  if (rest >= 0.5)
    ++whole;
  else if (rest <= -0.5)
    --whole;
  return whole;
}

// v to the thousandth, the precision every position is written in.
inline long long Milli(double v) { return Rounded(v * 1000); }

// A number of thousandths with at most three decimals, without trailing
// zeros, at `out` (room for 24 characters); returns the number's end.
inline char* PutMilli(char* out, long long milli) {
  if (milli < 0) *out++ = '-', milli = -milli;
  out = std::to_chars(out, out + 21, milli / 1000).ptr;
  if (int frac = int(milli % 1000)) {
    *out++ = '.';
    *out++ = char('0' + frac / 100);
    if ((frac %= 100) != 0) {
      *out++ = char('0' + frac / 10);
      if ((frac %= 10) != 0) *out++ = char('0' + frac);
    }
  }
  return out;
}

inline char* PutNum(char* out, double v) { return PutMilli(out, Milli(v)); }

inline void AppendNum(std::string& s, double v) {
  char buf[24];
  s.append(buf, PutNum(buf, v));
}

inline std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

// Six decimals, for the character spacing (a fraction of an em).
inline std::string Num6(double v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return end.ec == std::errc() ? std::string(buf, end.ptr) : "0";
}

}  // namespace print::pdf
