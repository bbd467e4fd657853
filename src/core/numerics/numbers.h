#pragma once
// Reading and writing numbers in texts, independent of the system's locale.
//
// Numbers are written with "." as the decimal point; a reader takes the first "," of a text or
// token as the decimal point too. A value that is missing or fails to convert is the marker
// kMissing (123456789.0), written as "*". A blank is a space or a tab.

#include "numerics/arrays.h"

#include <string>
#include <string_view>

namespace kv {

// x rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Does not depend on the floating-point rounding mode. Non-finite values come back unchanged.
double RoundHalfEven(double x);

// Converts a decimal number: optional leading spaces, an optional sign, digits with an optional
// "." (digits may be missing on one side of it, not on both) and an optional exponent ("e" or
// "E", optional sign, at least one digit). Nothing may follow, not even a blank. The first ","
// is read as ".". Texts such as "inf", "nan" or "0x1p3" are not numbers. A magnitude too large
// for a double is a failure; one too small becomes 0 with its sign.
//
// When lo == hi the number is returned without a range test. Otherwise each bound that is not
// exactly 0.0 is tested: lo <= v <= hi with `inclusive`, lo < v < hi without it (a bound of
// zero cannot be expressed). Any failure returns kMissing.
double ParseFloat(std::string_view text, bool inclusive = true, double lo = 0.0, double hi = 0.0);

// Text of a number for files and labels. kMissing (and a value that is not finite) gives "*".
// An integral value is written as a plain integer without a decimal point ("2", "-40", "0").
// Otherwise the value is written in fixed notation, correctly rounded, with
//   mode 0: `digits` decimals;
//   mode 1: digits + 1 decimals when |v| >= 1, else digits + ceil(|log10 |v||) decimals, so that
//           small values keep about `digits` significant figures (0.00123 -> "0.00123").
// Any mode other than 1 acts as mode 0; a negative count of decimals acts as 0.
std::string NumToText(int digits, int mode, double v);

// What a text is as a number: a number, no number at all, or a number in form whose magnitude is
// beyond the largest double (about 1.8e308; such a text is no value, but not a word either).
enum class NumberForm { Number, NotNumber, TooLarge };

// The conversion of ParseFloat without bounds, telling why a text is not a value. value is set
// only for Number.
NumberForm ReadNumber(std::string_view text, double& value);

// A number in a message: the shortest text that reads back as the same double, so that a value
// refused for lying just beyond a bound shows why ("1000000000.1", not "1e+09"). Large and
// small magnitudes come in scientific form ("1e+308", "2.5e-12"), never as hundreds of digits.
// "." is the decimal point whatever the locale; -0 is written as "0".
std::string MessageNumber(double v);

// The three splitters cut a line into tokens, the maximal runs of non-blank characters, numbered
// from 0. Only tokens numbered `skip` or more are stored, in order.
//
// SplitFloats stores the tokens that convert as in ParseFloat (first "," read as "."); a token
// that does not convert is left out but still counts in the numbering.
arofdoubleM SplitFloats(std::string_view line, int skip = 0);
// The same into `values` (cleared first), whose storage is kept from line to line.
void SplitFloatsInto(std::string_view line, arofdoubleM& values, int skip = 0);

// SplitFloatsInto for the lines of records, where a value must not move into another column: a
// token that is a number in form but too large for a double (NumberForm::TooLarge) is not left
// out like a word but refuses the line. Returns false then, with tooLarge set to the first such
// token (a view into line); values then holds nothing meaningful.
bool SplitRecordFloatsInto(std::string_view line, arofdoubleM& values, std::string_view& tooLarge,
                           int skip = 0);

// "the number <token> is too large to be read (beyond 1.7976931348623157e+308)": the reason a
// reader gives for a line SplitRecordFloatsInto refused.
std::string TooLargeNumberReason(std::string_view token);

// As SplitFloats, each value rounded to the nearest integer (halves to even). A value outside
// the 32-bit range is left out like a token that does not convert.
arofintM SplitInts(std::string_view line, int skip = 0);

// Every token numbered `skip` or more, as text, unchanged (no "," replacement).
arofstrM SplitWords(std::string_view line, int skip = 0);

} // namespace kv
