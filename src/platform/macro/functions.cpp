// The functions an expression can call. This table is the whole list: a
// name that is not here cannot be called.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/db/workarea.h"
#include "platform/macro/internal/functions.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/error.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace macro::detail {
namespace {

// ---- argument checks ------------------------------------------------------

[[noreturn]] void WrongArg(const char* fn, int n, const char* want, const Val& got) {
  // Fail is declared noreturn, so callers can go on as if the argument passed. The message names
  // the 1-based argument and the actual type, e.g. "LEFT: argument 2 must be numeric, not
  // character".
  Fail(rt::EG_ARG, fn,
       std::string(fn) + ": argument " + std::to_string(n) + " must be " + want + ", not " + TypeWord(got.v));
}

// The reference points into the caller's argument array and is valid only as long as that array
// is. i is 0-based, and failures report i + 1.
const std::string& Str(const char* fn, const Val* a, int i) {
  if (!a[i].v.IsString()) WrongArg(fn, i + 1, "character", a[i]);
  return std::get<std::string>(a[i].v.storage());
}

double Num(const char* fn, const Val* a, int i) {
  if (!a[i].v.IsNumber()) WrongArg(fn, i + 1, "numeric", a[i]);
  return a[i].v.AsNumber();
}

// A count or position: whole, limited so that it never overflows.
long long Count(const char* fn, const Val* a, int i) {
  // Truncates toward zero, then clamps, so the cast to long long cannot overflow: 3.9 gives 3,
  // -2.7 gives -2, 1e300 gives 1e12.
  double n = std::trunc(Num(fn, a, i));
  return (long long)std::clamp(n, -1e12, 1e12);
}

rt::Date DateArg(const char* fn, const Val* a, int i) {
  if (a[i].v.type() != rt::Type::Date) WrongArg(fn, i + 1, "a date", a[i]);
  return a[i].v.AsDate();
}

// Turns a count into a result length. Zero or negative gives 0, and a value above kMaxStringLength
// fails with EG_STROVERFLOW instead of building a huge string.
size_t Length(const char* fn, long long n) {
  if (n <= 0) return 0;
  if (size_t(n) > kMaxStringLength)
    Fail(EG_STROVERFLOW, fn,
         std::string(fn) + ": result longer than " + std::to_string(kMaxStringLength) + " characters");
  return size_t(n);
}

Val Logic(bool b) { return Val{rt::Value(b)}; }

// Text of a value for the padding functions.
std::string AsText(const Val& v) {
  // Numbers come out left-trimmed and logicals as T or F. NIL and any other type give empty text.
  switch (v.v.type()) {
    case rt::Type::String:
      return v.v.AsString();
    case rt::Type::Long:
    case rt::Type::Float:
      return rt::LTrim(rt::Str(v.v.AsNumber()));
    case rt::Type::Date:
      return rt::DToC(v.v.AsDate());
    case rt::Type::Logic:
      return v.v.AsLogic() ? "T" : "F";
    default:
      return "";
  }
}

// Width and decimals of Str and StrZero: given, else those the number was
// written or stored with, else the run time's defaults.
void StrShape(const char* fn, const Val* a, int n, int& width, int& dec) {
  // Reads the number without a type check, so the caller must already have made sure argument 1 is
  // numeric.
  double v = a[0].v.AsNumber();
  // Decimals come from an explicit third argument, then from the value's own dec (for example a
  // field's), then from DefaultDecimals of the value itself.
  dec = n > 2 ? int(Count(fn, a, 2)) : a[0].dec >= 0 ? a[0].dec : rt::DefaultDecimals(v);
  // Checked before the width because DefaultWidth below is computed from dec.
  if (dec < 0 || dec > rt::kMaxDecimals)
    Fail(rt::EG_ARG, fn, std::string(fn) + ": decimals must be 0 to " + std::to_string(rt::kMaxDecimals));
  if (n > 1)
    width = int(std::clamp(Count(fn, a, 1), -1LL, 100000LL));
  else
    width = a[0].width >= 0 ? a[0].width : rt::DefaultWidth(dec);
  if (width < 1 || width > rt::kMaxNumberWidth)
    Fail(rt::EG_ARG, fn, std::string(fn) + ": width must be 1 to " + std::to_string(rt::kMaxNumberWidth));
}

// ---- the functions ----------------------------------------------------------

Val Today(const Val*, int, const Context&) { return Val{rt::Value(rt::Today())}; }
Val Time(const Val*, int, const Context&) { return Val{rt::Value(rt::TimeText())}; }

Val StrFn(const Val* a, int n, const Context&) {
  // Called only to check the type. StrShape and the conversion read a[0] again.
  Num("STR", a, 0);
  int width, dec;
  StrShape("STR", a, n, width, dec);
  return Text(rt::Str(a[0].v.AsNumber(), width, dec));
}

Val StrZeroFn(const Val* a, int n, const Context&) {
  Num("STRZERO", a, 0);
  int width, dec;
  StrShape("STRZERO", a, n, width, dec);
  return Text(rt::StrZero(a[0].v.AsNumber(), width, dec));
}

Val ValFn(const Val* a, int, const Context&) {
  int dec = 0;
  // rt::Val reports the decimals it read, so VAL("1.50") keeps dec 2 while the width stays
  // unknown.
  double v = rt::Val(Str("VAL", a, 0), &dec);
  return Number(v, -1, dec);
}

Val BFFn(const Val* a, int n, const Context&) {
  // Missing or non-numeric arguments take their defaults: 0, 8 digits, 0 decimals.
  auto arg = [&](int i, double def) { return i < n && a[i].v.IsNumber() ? a[i].v.AsNumber() : def; };
  // Clamped before the int conversion, so BF(x, -5) uses 0 digits and a huge count uses
  // kMaxNumberWidth.
  double digits = std::clamp(arg(1, 8), 0.0, double(rt::kMaxNumberWidth));
  double decimals = std::clamp(arg(2, 0), 0.0, double(rt::kMaxDecimals));
  return Text(rt::BF(arg(0, 0), int(digits), int(decimals)));
}

Val DToCFn(const Val* a, int, const Context&) { return Text(rt::DToC(DateArg("DTOC", a, 0))); }
Val DToSFn(const Val* a, int, const Context&) { return Text(rt::DToS(DateArg("DTOS", a, 0))); }
Val CToDFn(const Val* a, int, const Context&) { return Val{rt::Value(rt::CToD(Str("CTOD", a, 0)))}; }

Val TransformFn(const Val* a, int, const Context&) {
  const std::string& picture = Str("TRANSFORM", a, 1);
  const rt::Value& v = a[0].v;
  if (!(v.IsString() || v.IsNumber() || v.IsLogic() || v.type() == rt::Type::Date))
    WrongArg("TRANSFORM", 1, "character, numeric, date or logical", a[0]);
  // With an empty picture, a number is shaped with n = 1, so its own width and decimals, or the
  // defaults, apply. A price field then shows as STR(PRICE) would.
  if (v.IsNumber() && picture.empty()) {
    // No picture: the number as Str shows it.
    int width, dec;
    StrShape("TRANSFORM", a, 1, width, dec);
    return Text(rt::Str(v.AsNumber(), width, dec));
  }
  return Text(rt::Transform(v, picture));
}

// TRIM and RTRIM do the same thing.
Val TrimFn(const Val* a, int, const Context&) { return Text(rt::RTrim(Str("TRIM", a, 0))); }
Val RTrimFn(const Val* a, int, const Context&) { return Text(rt::RTrim(Str("RTRIM", a, 0))); }
Val LTrimFn(const Val* a, int, const Context&) { return Text(rt::LTrim(Str("LTRIM", a, 0))); }
Val AllTrimFn(const Val* a, int, const Context&) { return Text(rt::Trim(Str("ALLTRIM", a, 0))); }
Val UpperFn(const Val* a, int, const Context&) { return Text(rt::Upper(Str("UPPER", a, 0))); }
Val LowerFn(const Val* a, int, const Context&) { return Text(rt::Lower(Str("LOWER", a, 0))); }
Val ProperFn(const Val* a, int, const Context&) { return Text(rt::Proper(Str("PROPER", a, 0))); }

template <int Kind>  // 0 right, 1 left, 2 centre
Val Pad(const Val* a, int n, const Context&) {
  static const char* names[] = {"PADR", "PADL", "PADC"};
  const char* fn = names[Kind];
  // The width must be numeric. A negative width gives 0, and a width above kMaxStringLength fails.
  size_t width = Length(fn, Count(fn, a, 1));
  char fill = ' ';
  // The fill is looked at only when given, and then it must be character text, or the call fails.
  if (n > 2) {
    const std::string& f = Str(fn, a, 2);
    // One-byte fill characters only; others fall back to a blank.
    if (!f.empty() && uint8_t(f[0]) < 0x80) fill = f[0];
  }
  // AsText accepts any type, so numbers, dates and logicals can be padded as well as text.
  std::string text = AsText(a[0]);
  if (Kind == 0) return Text(rt::PadR(text, width, fill));
  if (Kind == 1) return Text(rt::PadL(text, width, fill));
  return Text(rt::Centre(text, width, fill));
}

Val SubstrFn(const Val* a, int n, const Context&) {
  const std::string& s = Str("SUBSTR", a, 0);
  // Positions count characters, not bytes.
  long long len = (long long)rt::CharLen(s);
  long long start = Count("SUBSTR", a, 1);
  // A positive start is 1-based, start 0 acts as 1, and a negative start counts from the end. In
  // "HELLO", -2 gives index 3 ("LO"), and -9 is held at 0.
  if (start < 0)
    start = std::max(0LL, len + start);  // from the end
  else if (start > 0)
    --start;
  // A start past the end gives empty text before the count is even read.
  if (start >= len) return Text("");
  long long count = n > 2 ? Count("SUBSTR", a, 2) : len - start;
  if (count <= 0) return Text("");
  // The count is cut to what remains: SUBSTR("HELLO", 2, 10) takes index 1 and min(10, 4) = 4
  // characters, giving "ELLO".
  return Text(rt::Substr(s, size_t(start), size_t(std::min(count, len - start))));
}

Val LeftFn(const Val* a, int, const Context&) {
  // A count of zero or less gives empty text. Rt::Left is never asked for it.
  long long c = Count("LEFT", a, 1);
  return Text(c <= 0 ? "" : rt::Left(Str("LEFT", a, 0), size_t(c)));
}

Val RightFn(const Val* a, int, const Context&) {
  long long c = Count("RIGHT", a, 1);
  return Text(c <= 0 ? "" : rt::Right(Str("RIGHT", a, 0), size_t(c)));
}

// Counts characters, not bytes, and the result has 0 decimals.
Val LenFn(const Val* a, int, const Context&) { return Number(double(rt::CharLen(Str("LEN", a, 0))), -1, 0); }

Val SpaceFn(const Val* a, int, const Context&) {
  return Text(std::string(Length("SPACE", Count("SPACE", a, 0)), ' '));
}

Val ReplicateFn(const Val* a, int, const Context&) {
  const std::string& s = Str("REPLICATE", a, 0);
  // Zero or negative times, or empty text, give empty text.
  long long times = Count("REPLICATE", a, 1);
  if (times <= 0 || s.empty()) return Text("");
  // The byte total is formed in double and capped at 1e15, so the conversion cannot overflow
  // before Length checks it against kMaxStringLength. For example, "ab" times 3 checks 6.
  Length("REPLICATE", (long long)std::min<double>(double(s.size()) * double(times), 1e15));
  return Text(rt::Replicate(s, size_t(times)));
}

Val AbsFn(const Val* a, int, const Context&) {
  // Keeps the argument's width and decimals, so ABS of a field still shows as that field does.
  return Number(std::fabs(Num("ABS", a, 0)), a[0].width, a[0].dec);
}
// Truncates toward zero: INT(-2.7) is -2, with 0 decimals.
Val IntFn(const Val* a, int, const Context&) { return Number(std::trunc(Num("INT", a, 0)), -1, 0); }
Val FracFn(const Val* a, int, const Context&) { return Number(rt::Frac(Num("FRAC", a, 0)), -1, a[0].dec); }

Val RoundFn(const Val* a, int, const Context&) {
  double v = Num("ROUND", a, 0);
  // Decimals are clamped to -15..15, so the power of ten below stays in a normal range.
  long long d = std::clamp(Count("ROUND", a, 1), -15LL, 15LL);
  if (d >= 0) return Number(rt::RoundHalfAway(v, int(d)), -1, int(d));
  // Negative decimals round to tens, hundreds and so on. ROUND(1234, -2) divides by 100 to get
  // 12.34, rounds that to 12 and multiplies back to 1200.
  double p = std::pow(10.0, double(-d));
  return Number(std::round(v / p) * p, -1, 0);
}

Val EmptyFn(const Val* a, int, const Context&) {
  const rt::Value& v = a[0].v;
  switch (v.type()) {
    case rt::Type::String:
      // Text made only of trailing blanks counts as empty.
      return Logic(rt::RTrim(v.AsString()).empty());
    case rt::Type::Long:
    case rt::Type::Float:
      return Logic(v.AsNumber() == 0);
    case rt::Type::Date:
      return Logic(v.AsDate().empty());
    case rt::Type::Logic:
      return Logic(!v.AsLogic());
    // NIL is empty. Any type not listed is not empty.
    case rt::Type::None:
      return Logic(true);
    default:
      return Logic(false);
  }
}

Val RecNoFn(const Val*, int, const Context&) {
  // With no table selected, these functions give 0 or false instead of failing. The table marks
  // them not key-safe because they read the selected work area, not their arguments.
  db::Table* t = db::SelectedTable();
  return Number(t ? double(t->RecNo()) : 0.0, -1, 0);
}
Val EofFn(const Val*, int, const Context&) {
  db::Table* t = db::SelectedTable();
  return Logic(t && t->Eof());
}
Val BofFn(const Val*, int, const Context&) {
  db::Table* t = db::SelectedTable();
  return Logic(t && t->Bof());
}
Val DeletedFn(const Val*, int, const Context&) {
  db::Table* t = db::SelectedTable();
  return Logic(t && t->Deleted());
}

Val AtFn(const Val* a, int, const Context&) {
  const std::string& needle = Str("AT", a, 0);
  const std::string& hay = Str("AT", a, 1);
  // An empty needle gives 0 instead of the match at 0 that find would report.
  size_t p = needle.empty() ? std::string::npos : hay.find(needle);
  // Find gives a byte offset, which is turned into a 1-based character position by counting the
  // characters before it. AT("LO", "HELLO") finds byte 3, and "HEL" has 3 characters, so the
  // result is 4.
  return Number(p == std::string::npos ? 0.0 : double(rt::CharLen(hay.substr(0, p)) + 1), -1, 0);
}

Val ChrFn(const Val* a, int, const Context&) {
  long long c = Count("CHR", a, 0);
  // Wraps any count into 0..255, negative ones too: 256 gives 0 and -1 gives 255.
  char byte = char(uint8_t(((c % 256) + 256) % 256));
  // Byte 0 is returned as a single NUL. Every other byte is decoded from code page 1250 into the
  // run time's text.
  return Text(byte == 0 ? std::string(1, '\0')
                        : rt::FromCodePage(std::string(1, byte), rt::CodePage::Ansi1250));
}

Val AscFn(const Val* a, int, const Context&) {
  const std::string& s = Str("ASC", a, 0);
  // Only the first character is encoded back to code page 1250. Empty text gives 0, and the byte
  // is read unsigned, so the result is 0..255.
  std::string b = rt::ToCodePage(rt::Left(s, 1), rt::CodePage::Ansi1250);
  return Number(b.empty() ? 0.0 : double(uint8_t(b[0])), -1, 0);
}

template <int Part>  // 0 year, 1 month, 2 day
Val DatePart(const Val* a, int, const Context&) {
  static const char* names[] = {"YEAR", "MONTH", "DAY"};
  rt::Date d = DateArg(names[Part], a, 0);
  int y, m, dd;
  d.ToYmd(y, m, dd);
  // The result has 0 decimals.
  return Number(Part == 0 ? y : Part == 1 ? m : dd, -1, 0);
}

// IIF and its other name IF: only the branch the condition takes is
// evaluated. Failures name IIF either way.
Val Iif(const NodePtr* a, int, const Context& ctx) {
  // Being lazy, Iif gets nodes instead of values. The branch not taken is never evaluated, so its
  // failures never happen.
  Val condition = a[0]->Eval(ctx);
  if (!condition.v.IsLogic()) WrongArg("IIF", 1, "logical", condition);
  return (condition.v.AsLogic() ? a[1] : a[2])->Eval(ctx);
}

template <bool Max>
Val MinMax(const Val* a, int, const Context&) {
  const char* fn = Max ? "MAX" : "MIN";
  // On a tie, MAX returns a[0] and MIN returns a[1]. The whole Val is returned, so the width and
  // decimals of the chosen argument go with it.
  if (a[0].v.IsNumber() && a[1].v.IsNumber())
    return (a[0].v.AsNumber() >= a[1].v.AsNumber()) == Max ? a[0] : a[1];
  // Dates are compared by julian day number. Mixed types, such as a number and a date, fall
  // through to the failure.
  if (a[0].v.type() == rt::Type::Date && a[1].v.type() == rt::Type::Date)
    return (a[0].v.AsDate().julian >= a[1].v.AsDate().julian) == Max ? a[0] : a[1];
  Fail(rt::EG_ARG, fn,
       std::string(fn) + ": arguments must be two numbers or two dates, not " + TypeWord(a[0].v) + " and " +
           TypeWord(a[1].v));
}

// Each entry gives the name, the least and most arguments, the function, whether it is usable in
// index keys, and a lazy function. IF and IIF share Iif and set only lazy. Names must be upper
// case, since FindFunction compares them exactly.
const FunctionDef kFunctions[] = {
    {"ABS", 1, 1, AbsFn, true},
    {"ALLTRIM", 1, 1, AllTrimFn, true},
    {"ASC", 1, 1, AscFn, true},
    {"AT", 2, 2, AtFn, true},
    {"BF", 0, 3, BFFn, true},
    {"BOF", 0, 0, BofFn, false},
    {"CHR", 1, 1, ChrFn, true},
    {"CTOD", 1, 1, CToDFn, true},
    {"DATE", 0, 0, Today, false},
    {"DAY", 1, 1, DatePart<2>, true},
    {"DELETED", 0, 0, DeletedFn, false},
    {"DTOC", 1, 1, DToCFn, true},
    {"DTOS", 1, 1, DToSFn, true},
    {"EMPTY", 1, 1, EmptyFn, true},
    {"EOF", 0, 0, EofFn, false},
    {"FRAC", 1, 1, FracFn, true},
    {"IF", 3, 3, nullptr, true, Iif},
    {"IIF", 3, 3, nullptr, true, Iif},
    {"INT", 1, 1, IntFn, true},
    {"LEFT", 2, 2, LeftFn, true},
    {"LEN", 1, 1, LenFn, true},
    {"LOWER", 1, 1, LowerFn, true},
    {"LTRIM", 1, 1, LTrimFn, true},
    {"MAX", 2, 2, MinMax<true>, true},
    {"MIN", 2, 2, MinMax<false>, true},
    {"MONTH", 1, 1, DatePart<1>, true},
    {"PADC", 2, 3, Pad<2>, true},
    {"PADL", 2, 3, Pad<1>, true},
    {"PADR", 2, 3, Pad<0>, true},
    {"PROPER", 1, 1, ProperFn, true},
    {"RECNO", 0, 0, RecNoFn, false},
    {"REPLICATE", 2, 2, ReplicateFn, true},
    {"RIGHT", 2, 2, RightFn, true},
    {"ROUND", 2, 2, RoundFn, true},
    {"RTRIM", 1, 1, RTrimFn, true},
    {"SPACE", 1, 1, SpaceFn, true},
    {"STR", 1, 3, StrFn, true},
    {"STRZERO", 1, 3, StrZeroFn, true},
    {"SUBSTR", 2, 3, SubstrFn, true},
    {"TIME", 0, 0, Time, false},
    {"TODAY", 0, 0, Today, false},
    {"TRANSFORM", 2, 2, TransformFn, true},
    {"TRIM", 1, 1, TrimFn, true},
    {"UPPER", 1, 1, UpperFn, true},
    {"VAL", 1, 1, ValFn, true},
    {"YEAR", 1, 1, DatePart<0>, true},
};

}  // namespace

const FunctionDef* FindFunction(std::string_view upperName) {
  // The search is linear and exact, so the caller must upper-case the name first. An unknown name
  // gives nullptr.
  for (const auto& f : kFunctions)
    if (upperName == f.name) return &f;
  return nullptr;
}

const FunctionDef* FunctionTable(size_t& count) {
  // The count is written to the caller's variable, and the returned pointer stays valid for the
  // whole program.
  count = std::size(kFunctions);
  return kFunctions;
}

}  // namespace macro::detail
