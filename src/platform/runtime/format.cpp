/*
 * Formats and parses values for display: Transform splits a picture into '@' function letters and
 * a template, then sends numbers to TransformNumber and text to TransformText, which fill the
 * template place by place. Numbers are first rounded half away from zero into whole and fraction
 * digit strings by Digits, with separators from International(), swapped by the 'E' function. Str,
 * StrZero and BF format plain numbers, Val parses them, CToD and DToS handle dates and Proper the
 * case of words.
 */
#include "format.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "international.h"
#include "strings.h"

namespace rt {

namespace {

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Chars(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    // Each character is its lead byte plus every following continuation byte (10xxxxxx), so a
    // two-byte letter becomes one string.
    size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool IsDigitPlace(char c) { return c == '9' || c == '#' || c == '*' || c == '$'; }

// Fixed-point digits of |value| rounded to decimals places.
void Digits(double value, int decimals, std::string& whole, std::string& fraction) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  char buf[512];  // room for the widest double with kMaxDecimals decimals
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(RoundHalfAway(value, decimals)),
                                 std::chars_format::fixed, decimals);
  std::string text(buf, ec == std::errc() ? end : buf);
  size_t point = text.find('.');
  whole = text.substr(0, point);
  fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // A whole part of "0" becomes empty, which TransformNumber reads as no whole digits: 0.25 at 2
  // decimals gives whole "" and fraction "25".
  if (whole == "0") whole.clear();
}

std::string TransformNumber(double value, const std::string& functions, const std::string& tmpl) {
  bool european = functions.find('E') != std::string::npos;
  std::string decimalSep = International().decimalSep, thousandsSep = International().thousandsSep;
  if (european) std::swap(decimalSep, thousandsSep);
  size_t width = CharLen(tmpl);
  std::string out;
  bool negative = false, zero = false;
  // Without a template, or for infinity and NaN, Str formats the number and its length becomes the
  // width; 'X' and '(' blank the minus, as they mark negatives their own way.
  if (tmpl.empty() || !std::isfinite(value)) {
    out = Str(value);
    negative = std::isfinite(value) && value < 0 && out.find_first_of("123456789") != std::string::npos;
    zero = out.find_first_of("123456789*") == std::string::npos;
    width = out.size();
    if (functions.find('X') != std::string::npos || functions.find('(') != std::string::npos) {
      auto minus = out.find('-');
      if (minus != std::string::npos) out[minus] = ' ';
    }
  } else {
    size_t point = tmpl.find('.');
    int decimals = 0;
    // Decimals are the digit places after the point, so "9,999.99" gives 2.
    for (size_t i = point == std::string::npos ? tmpl.size() : point + 1; i < tmpl.size(); ++i)
      if (IsDigitPlace(tmpl[i])) ++decimals;
    decimals = std::min(decimals, kMaxDecimals);
    std::string whole, fraction;
    Digits(value, decimals, whole, fraction);
    zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    // Negative only when something non-zero shows after rounding: -0.004 at 2 decimals prints no
    // minus.
    negative = value < 0 && !zero;
    bool showMinus =
        negative && functions.find('X') == std::string::npos && functions.find('(') == std::string::npos;
    size_t intEnd = point == std::string::npos ? tmpl.size() : point;
    // A whole part of zero still shows its digit in the last place before the point.
    bool hasIntPlace = std::any_of(tmpl.begin(), tmpl.begin() + long(intEnd), IsDigitPlace);
    if (whole.empty() && hasIntPlace) whole = "0";
    std::vector<std::string> cells(intEnd);
    long next = long(whole.size()) - 1;  // next digit to place, from the right
    bool overflow = false;
    char fill = ' ';
    // Places fill from right to left: digits first, then the minus in the first free place, then
    // the fill of the last digit place seen ('*' or '$' repeat themselves, others give a blank).
    // Example: -5 in "9,999" gives "   -5".
    for (size_t i = intEnd; i-- > 0;) {
      char c = tmpl[i];
      if (IsDigitPlace(c)) {
        fill = (c == '*' || c == '$') ? c : ' ';
        if (next >= 0)
          cells[i] = std::string(1, whole[size_t(next--)]);
        else if (showMinus) {
          cells[i] = "-";
          showMinus = false;
        } else
          cells[i] = std::string(1, fill);
      } else if (c == ',') {
        // Past the first digit the separator's place is a blank, or the
        // minus sign, which goes directly before the first digit.
        if (next >= 0) {
          cells[i] = thousandsSep;
        } else if (showMinus) {
          cells[i] = "-";
          showMinus = false;
        } else {
          cells[i] = std::string(1, fill);
        }
      } else {
        cells[i] = std::string(1, c);
      }
    }
    // Leftover digits, or a minus with no place left, mean the number does not fit: 12345 in "999"
    // gives "***".
    if (next >= 0 || showMinus) overflow = true;
    for (auto& c : cells) out += c;
    if (point != std::string::npos) {
      out += decimalSep;
      size_t f = 0;
      for (size_t i = point + 1; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (IsDigitPlace(c))
          out += f < fraction.size() ? fraction[f++] : '0';
        else if (c == ',')
          out += thousandsSep;
        else
          out += c;
      }
    }
    if (overflow) return std::string(width, '*');
  }
  if (functions.find('Z') != std::string::npos && zero) return std::string(width, ' ');
  // The '(' goes into the blank just before the first shown character when there is one, else in
  // front: -5 in "9,999" gives "   (5)".
  if (negative && functions.find('(') != std::string::npos) {
    size_t first = out.find_first_not_of(' ');
    if (first != std::string::npos && first > 0)
      out[first - 1] = '(';
    else
      out = "(" + out;
    out += ")";
  }
  // 'B' left-aligns: leading blanks are trimmed and the text padded on the right back to its
  // character length.
  if (functions.find('B') != std::string::npos) out = PadR(LTrim(out), CharLen(out));
  if (functions.find('C') != std::string::npos && value > 0) out += " CR";
  if (functions.find('X') != std::string::npos && negative) out += " DB";
  return out;
}

std::string TransformText(const std::string& value, const std::string& functions, const std::string& tmpl) {
  std::string text = functions.find('!') != std::string::npos ? Upper(value) : value;
  if (tmpl.empty()) return text;
  bool insert = functions.find('R') != std::string::npos;
  auto chars = Chars(text);
  size_t j = 0;
  std::string out;
  for (char c : tmpl) {
    // Template letters 9 # X A N L Y ! (either case) each take the next value character, or a
    // blank once it has run out; '!' also upper-cases it.
    bool takes = std::string_view("9#XANLY!").find(char(std::toupper(uint8_t(c)))) != std::string_view::npos;
    if (takes) {
      std::string ch = j < chars.size() ? chars[j] : std::string(" ");
      out += c == '!' ? Upper(ch) : ch;
      ++j;
    } else {
      out += c;
      // Other template characters are literals that replace the value character in their place, or
      // with 'R' are inserted: "12345" in "99-99" gives "12-45", with 'R' "12-34".
      if (!insert) ++j;
    }
  }
  return out;
}

}  // namespace

int DefaultDecimals(double value) {
  if (!std::isfinite(value) || value == std::trunc(value)) return 0;
  return International().decimals;
}

int DefaultWidth(int decimals) { return kDefaultDigits + (decimals > 0 ? decimals + 1 : 0); }

std::string Str(double value, int width) { return Str(value, width, DefaultDecimals(value)); }

std::string Str(double value) {
  int decimals = DefaultDecimals(value);
  return Str(value, DefaultWidth(decimals), decimals);
}

std::string StrZero(double value, int width, int decimals) {
  if (decimals < 0) decimals = DefaultDecimals(value);
  std::string s = Str(value, width, decimals);
  if (s.find('*') != std::string::npos) return s;
  size_t minus = s.find('-');
  // Every blank and the minus turn into '0', then a minus, if there was one, is put back in the
  // first place, so the sign leads the zeros.
  for (char& c : s)
    if (c == ' ' || c == '-') c = '0';
  if (minus != std::string::npos) s[0] = '-';
  return s;
}

double Frac(double value) { return std::isfinite(value) ? value - std::floor(value) : 0.0; }

std::string Transform(const Value& value, std::string_view picture) {
  std::string functions, tmpl(picture);
  // Function letters run up to the first blank and are upper-cased; the template follows it: "@Z
  // 999" gives "Z" and "999", and "@!" has no template.
  if (!picture.empty() && picture[0] == '@') {
    size_t blank = picture.find(' ');
    functions =
        Upper(picture.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1));
    tmpl = blank == std::string_view::npos ? "" : std::string(picture.substr(blank + 1));
  }
  switch (value.type()) {
    case Type::Long:
    case Type::Float:
      return TransformNumber(value.AsNumber(), functions, tmpl);
    case Type::String:
      return TransformText(value.AsString(), functions, tmpl);
    case Type::Date:
      return DToC(value.AsDate());
    case Type::Logic: {
      bool yes = !tmpl.empty() && std::toupper(uint8_t(tmpl[0])) == 'Y';
      return value.AsLogic() ? (yes ? "Y" : "T") : (yes ? "N" : "F");
    }
    default:
      return "";
  }
}

std::string BFPicture(int digits, int decimals) {
  // Groups of three are built with the leftover digits % 3 leading: 7 digits and 2 decimals give
  // "9,999,999.99".
  digits = std::clamp(digits, 0, kMaxNumberWidth);
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  std::string p;
  int lead = digits % 3;
  int groups = digits / 3;
  if (lead > 0) {
    p.append(size_t(lead), '9');
    if (groups > 0) p += ',';
  }
  for (int g = 0; g < groups; ++g) {
    p += "999";
    if (g + 1 < groups) p += ',';
  }
  if (decimals > 0) p += "." + std::string(size_t(decimals), '9');
  return p;
}

std::string BF(double value, int digits, int decimals) {
  return Transform(Value(value), BFPicture(digits, decimals));
}

std::string DToS(Date date) {
  if (date.empty()) return std::string(8, ' ');
  return Value(date).ToText();
}

Date CToD(std::string_view text) {
  // The order of day, month and year in the date format.
  const std::string& f = International().dateFormat;
  std::vector<char> order;
  bool fourDigitYear = International().century;
  // The first letter of each run of D, M or Y sets the order, so "DD.MM.YYYY" gives D, M, Y; a
  // YYYY run also means four-digit years.
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if ((c == 'D' || c == 'M' || c == 'Y') && (order.empty() || f[i - 1] != c)) order.push_back(c);
    if (f.compare(i, 4, "YYYY") == 0) fourDigitYear = true;
  }
  std::vector<int> parts;
  // Up to three runs of digits, at most six each, are read and other characters skipped, so
  // "1/2/24" and "01-02-2024" both give three parts.
  for (size_t i = 0; i < text.size() && parts.size() < 3;) {
    if (!std::isdigit(uint8_t(text[i]))) {
      ++i;
      continue;
    }
    int v = 0, n = 0;
    while (i < text.size() && std::isdigit(uint8_t(text[i])) && n < 6) v = v * 10 + (text[i++] - '0'), ++n;
    parts.push_back(v);
  }
  // Fewer than three numbers, or a format without exactly three letter runs, gives the empty date.
  if (parts.size() != 3 || order.size() != 3) return {};
  int y = 0, m = 0, d = 0;
  for (size_t i = 0; i < 3; ++i) (order[i] == 'D' ? d : order[i] == 'M' ? m : y) = parts[i];
  // A two-digit year falls in the hundred years starting at the epoch: with epoch 1950, 24 becomes
  // 2024 and 60 becomes 1960.
  if (y < 100 && !(fourDigitYear && y >= 100)) {
    int epoch = International().epoch;
    y += epoch / 100 * 100;
    if (y < epoch) y += 100;
  }
  return Date::FromValidYmd(y, m, d);
}

std::string Proper(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  bool wordStart = true;
  for (auto& ch : s) {
    // A letter is upper-cased after a non-letter that is not a digit, lower-cased otherwise:
    // "o'NEIL 3RD" becomes "O'Neil 3rd".
    if (ch.isLetter()) {
      ch = wordStart ? ch.toUpper() : ch.toLower();
      wordStart = false;
    } else {
      wordStart = !ch.isDigit();
    }
  }
  return s.toStdString();
}

double Val(std::string_view text, int* decimals) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  int dec = 0;
  bool point = false, digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (std::isdigit(uint8_t(c))) {
      number += c;
      digits = true;
      if (point) ++dec;
    } else if (c == '.' && !point) {
      number += c;
      point = true;
    } else {
      break;
    }
  }
  if (decimals) *decimals = dec;
  if (!digits) return 0;
  if (number[0] == '+') number.erase(0, 1);
  double v = 0;
  std::from_chars(number.data(), number.data() + number.size(), v);  // "." whatever the locale
  // Text beyond a double's range leaves v at 0 under from_chars, so the result is 0.
  return std::isfinite(v) ? v : 0;
}

}  // namespace rt
