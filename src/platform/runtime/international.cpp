/*
 * Keeps the run time's international settings in one global record, fills it from the user's C
 * locale when SetInternational(WINDOWS) is called, and formats dates and the clock with it.
 * ReadLocale reads each locale value through a LocaleReader and turns the strftime date and time
 * formats into a separator, a field order and a year width, falling back to fixed values for
 * anything it cannot read. DToC walks the resulting dateFormat token by token. ReadLocale writes
 * straight into the record, so a failure part-way keeps the fields already read.
 */
#include "international.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <ctime>

#include "collation.h"
#include "error.h"
#include "raise.h"
#include "strings.h"

namespace rt {

namespace {

// Holds the struct defaults (compatible mode, MM/DD/YY) until WINDOWS mode overwrites them;
// International() returns a reference to it.
InternationalSettings g_settings;

std::string FirstChar(const std::string& s) { return Left(s, 1); }

// One locale value; nullopt when the locale lacks it.
class LocaleReader {
 public:
  // The empty name builds the locale from the environment; when that fails loc_ is null and every
  // Read gives nullopt, so every fallback applies.
  LocaleReader() : loc_(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr))) {}
  ~LocaleReader() {
    if (loc_) freelocale(loc_);
  }
  std::optional<std::string> Read(nl_item item) const {
    if (!loc_) return std::nullopt;
    const char* v = nl_langinfo_l(item, loc_);
    // An empty value counts as missing, so its fallback is used.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  }

 private:
  locale_t loc_;
};

// Expands the composite conversions of a strftime format.
std::string ExpandFormat(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      char c = f[i + 1];
      if (c == 'D')
        out += "%m/%d/%y";
      else if (c == 'F')
        out += "%Y-%m-%d";
      else if (c == 'T')
        out += "%H:%M:%S";
      else if (c == 'R')
        out += "%H:%M";
      else if (c == 'r')
        out += "%I:%M:%S %p";
      else
        out += f.substr(i, 2);
      ++i;
    } else {
      out += f[i];
    }
  }
  return out;
}

// The first character after the first conversion that is not a blank.
std::optional<std::string> Separator(const std::string& fmt) {
  size_t p = fmt.find('%');
  if (p == std::string::npos) return std::nullopt;
  // Scanning starts after the conversion letter and stops at the next '%': "%d.%m.%Y" gives ".";
  // "%d %m" gives nothing, since only a blank lies between.
  for (size_t i = p + 2; i < fmt.size() && fmt[i] != '%'; ++i)
    if (fmt[i] != ' ') return FirstChar(fmt.substr(i));
  return std::nullopt;
}

// The short date pattern in the day/month/year letters ("dd.MM.yyyy").
std::string DatePattern(const std::string& fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      // Any other conversion is dropped, but the text around it stays.
      char c = fmt[++i];
      if (c == 'd' || c == 'e')
        out += "dd";
      else if (c == 'm')
        out += "MM";
      else if (c == 'Y')
        out += "yyyy";
      else if (c == 'y')
        out += "yy";
    } else {
      out += fmt[i];
    }
  }
  return out;
}

// 0 = month first, 1 = day first, 2 = year first.
std::optional<int> DateOrder(const std::string& fmt) {
  // Only the first day, month or year conversion decides; "%d.%m.%Y" gives 1.
  for (size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    char c = fmt[++i];
    if (c == 'm') return 0;
    if (c == 'd' || c == 'e') return 1;
    if (c == 'Y' || c == 'y') return 2;
  }
  return std::nullopt;
}

void ReadLocale(InternationalSettings& s) {
  LocaleReader locale;
  s.decimalSep = FirstChar(locale.Read(RADIXCHAR).value_or("."));
  s.thousandsSep = FirstChar(locale.Read(THOUSEP).value_or(","));

  auto timeFmt = locale.Read(T_FMT);
  std::string tf = timeFmt ? ExpandFormat(*timeFmt) : std::string();
  s.timeSep = timeFmt ? Separator(tf).value_or(":") : ":";
  bool twelveHour = !timeFmt || tf.find("%I") != std::string::npos || tf.find("%l") != std::string::npos;
  s.amPm = twelveHour;
  s.amSuffix = " " + locale.Read(AM_STR).value_or("am");
  s.pmSuffix = " " + locale.Read(PM_STR).value_or("pm");

  auto dateFmt = locale.Read(D_FMT);
  std::string df = dateFmt ? ExpandFormat(*dateFmt) : std::string();
  int order = dateFmt ? DateOrder(df).value_or(0) : 0;
  std::string sep = dateFmt ? Separator(df).value_or("/") : "/";
  // Only whether the pattern holds a four-digit year is used here; DateOrder and Separator set the
  // order and the separator. "%d.%m.%Y" gives "DD.MM.YYYY".
  std::string pattern = Upper(dateFmt ? DatePattern(df) : std::string("mm/dd/yy"));
  std::string year = pattern.find("YYYY") != std::string::npos ? "YYYY" : "YY";
  if (order == 1)
    s.dateFormat = "DD" + sep + "MM" + sep + year;
  else if (order == 2)
    s.dateFormat = year + sep + "MM" + sep + "DD";
  else
    s.dateFormat = "MM" + sep + "DD" + sep + year;

  auto frac = locale.Read(FRAC_DIGITS);
  // The locale marks a missing value with CHAR_MAX (or -1 where char is signed).
  int digits = frac ? static_cast<unsigned char>((*frac)[0]) : -1;
  s.decimals = (digits >= 0 && digits < 100) ? digits : 2;
}

// Any flag other than 1 or 2 is reported as COMPATIBLE.
Symbol ModeName(int flag) {
  if (flag == 1) return Symbol("WINDOWS");
  if (flag == 2) return Symbol("BINARY");
  return Symbol("COMPATIBLE");
}

}  // namespace

const InternationalSettings& International() { return g_settings; }

Symbol SetInternational() { return ModeName(g_settings.flag); }

Symbol SetInternational(const Symbol& mode) {
  Symbol previous = ModeName(g_settings.flag);
  if (mode.name == "WINDOWS") {
    g_settings.flag = 1;
    // A failure while reading ends the reading; the caller's block comes back.
    Value oldBlock = SetErrorBlock(
        CodeBlock([](const std::vector<Value>& a) -> Value { BreakTo(a.empty() ? Value() : a[0]); }));
    Protected([] { ReadLocale(g_settings); });
    SetErrorBlock(oldBlock);
    // WINDOWS mode also sets locale collation, four-digit years and an epoch of 1910, whatever the
    // locale says.
    g_settings.collation = true;
    SetCollation("WINDOWS");
    g_settings.century = true;
    g_settings.epoch = 1910;
  } else if (mode.name == "BINARY") {
    // BINARY and COMPATIBLE only change the flag; values read by an earlier WINDOWS call stay.
    g_settings.flag = 2;
  } else if (mode.name == "COMPATIBLE") {
    g_settings.flag = 0;
  } else {
    // An unknown name raises the error and leaves the flag unchanged.
    Raise("International", EG_BADNAME, "SetInternational", "", [&](Error& e) { e.Arg = mode.name; });
  }
  return previous;
}

// Only LC_NUMERIC is reset; LocaleReader builds its own locale from the environment and is not
// affected.
void UsePointForNumbers() { setlocale(LC_NUMERIC, "C"); }

namespace {

// The last `width` (at most 4) digits of v, zero-padded: PadL of its text,
// without the strings.
void AppendDigits(std::string& out, int v, size_t width) {
  if (v < 0) {
    out += PadL(NumToText(v), width, '0');
    return;
  }
  char digits[4];
  // Only the lowest width digits are kept: 7 with width 2 gives "07", and 12345 with width 4 gives
  // "2345".
  for (size_t i = width; i-- > 0; v /= 10) digits[i] = char('0' + v % 10);
  out.append(digits, width);
}

}  // namespace

std::string DToC(Date date) {
  const auto& s = g_settings;
  int y = 0, m = 0, d = 0;
  // The empty date leaves y, m and d at zero, and digits() writes blanks instead, so "MM/DD/YY"
  // gives "  /  /  ".
  if (!date.empty()) date.ToYmd(y, m, d);
  std::string out;
  const std::string& f = s.dateFormat;
  out.reserve(f.size() + 2);
  auto digits = [&](int v, size_t width) {
    if (date.empty())
      out.append(width, ' ');
    else
      AppendDigits(out, v, width);
  };
  // Whether the format has token at i (a date is shown for every record of a list).
  auto at = [&f](size_t i, std::string_view token) {
    return f.size() - i >= token.size() &&
           std::equal(token.begin(), token.end(), f.begin() + std::ptrdiff_t(i));
  };
  for (size_t i = 0; i < f.size();) {
    if (at(i, "YYYY") || (at(i, "YY") && s.century)) {
      digits(y, 4);
      // With century on, a "YY" token shows four digits but the index still advances by 2: 2024
      // under "DD.MM.YY" gives "..2024".
      i += at(i, "YYYY") ? 4 : 2;
    } else if (at(i, "YY")) {
      digits(y % 100, 2);
      i += 2;
    } else if (at(i, "MM")) {
      digits(m, 2);
      i += 2;
    } else if (at(i, "DD")) {
      digits(d, 2);
      i += 2;
    } else {
      // Separators and any stray letters are copied one at a time.
      out += f[i++];
    }
  }
  return out;
}

std::string TimeText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // localtime_r converts to the local time zone.
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

Date Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace rt
