// Run-time formatting of values as text: numbers with and without a width,
// pictures (Transform), the thousands-separated number of report forms (BF),
// dates, and the small text helpers reports use.
//
// Str writes the decimal point as "."; Transform shows a picture's "," and
// "." as the run time's thousands and decimal separators (International()).
#pragma once
#include <string>
#include <string_view>

#include "value.h"

namespace rt {

// Whole-number digits of a number formatted without a width.
constexpr int kDefaultDigits = 10;
// Longest width and most decimals a number is formatted with.
constexpr int kMaxNumberWidth = 255;
constexpr int kMaxDecimals = 32;

// Decimals a number is shown with when none are given: none for a whole
// number, otherwise the run time's decimals setting.
int DefaultDecimals(double value);

// Str with the defaults (Str with width and decimals is in strings.h): a
// missing width is kDefaultDigits plus the point and the decimals; missing
// decimals are DefaultDecimals(value). A number that does not fit gives
// width asterisks.
std::string Str(double value, int width);
std::string Str(double value);
// Width of Str(value) when no width is given.
int DefaultWidth(int decimals);

// Str padded with zeros on the left instead of blanks ("-" stays first).
std::string StrZero(double value, int width, int decimals = -1);

// The fractional part, value minus the largest whole number not above it:
// always in [0, 1), also for negative numbers (Frac(-1.25) = 0.75).
double Frac(double value);

// A value under a picture: "@<functions> <template>" or a template alone.
// Numbers: template characters 9 and # are digits, "." the decimal point,
// "," a thousands separator (shown only after a digit), "*" and "$" digit
// places filled with that character; any other character is copied. A
// number that does not fit gives asterisks across the template. Functions:
// B left-aligned, C " CR" after positives, X " DB" after negatives,
// ( negatives in parentheses, Z blank for zero, E separators swapped.
// Strings: "!" makes a letter upper case, 9 # X A N L Y take a character,
// other template characters replace it (function R: are inserted); function
// ! upper-cases the whole text. Dates: their DToC text; logicals: T/F
// (Y/N with the template "Y").
std::string Transform(const Value& value, std::string_view picture);

// The picture of BF: digits in groups of three from the left
// (8 -> "99,999,999", 5 -> "99,999"), then "." and decimals nines.
// Digits are limited to kMaxNumberWidth, decimals to kMaxDecimals.
std::string BFPicture(int digits, int decimals);
// value under BFPicture(digits, decimals).
std::string BF(double value, int digits = 8, int decimals = 0);

// Date helpers: DToS gives "YYYYMMDD" (8 blanks for the empty date); CToD
// reads a date in the run time's date format (the empty date when the text
// is not a valid date).
std::string DToS(Date date);
Date CToD(std::string_view text);

// Upper case for the first letter of every word, lower case for the rest.
std::string Proper(std::string_view text);

// The number at the start of text (after leading blanks); 0 when there is
// none. decimals receives the digits written after the point.
double Val(std::string_view text, int* decimals = nullptr);

}  // namespace rt
