#pragma once
// The fixed scientific form of the reals in the model block's structural lines (spare pair,
// model box, topography, node coordinates): 23 characters, right-aligned, a blank in place of the
// sign for a value that is not negative, one digit, ".", 14 digits, "E", the exponent's sign and
// 4 exponent digits:
//
//   1000  -> " 1.00000000000000E+0003"
//   -0.5  -> "-5.00000000000000E-0001"
//   0     -> " 0.00000000000000E+0000"
//
// Fifteen significant digits are kept, so reading the text back and writing it again gives the
// same characters. -0 is written like 0. A magnitude above 1.79769313486231E+0308 (which would
// round up beyond the largest double) is written as that value. A value that is not finite is
// written as the missing marker "*", right-aligned in 23 characters (it does not read back as a
// number).

#include <string>

namespace kv {

inline constexpr int kSciTextWidth = 23;

std::string SciText(double v);

// Appends SciText(v) to out without a temporary string.
void AppendSciText(std::string& out, double v);

} // namespace kv
