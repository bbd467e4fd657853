#include "io/scitext.h"

#include <charconv>
#include <cmath>

namespace kv {

void AppendSciText(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.append(kSciTextWidth - 1, ' ');
        out += '*';
        return;
    }
    if (v == 0.0) v = 0.0; // -0 is not negative
    // Rounded to 15 digits, the largest doubles would be written as 1.79769313486232E+0308,
    // beyond the largest double, and could not be read back: they are written as the largest
    // 15-digit value that can.
    constexpr double kLargestReadable = 1.79769313486231e308;
    if (v > kLargestReadable) v = kLargestReadable;
    if (v < -kLargestReadable) v = -kLargestReadable;
    // to_chars gives "d.ddddddddddddddde+XX" (two or three exponent digits), locale-free and
    // correctly rounded.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const char* end = res.ptr;
    const char* e = buf;
    while (e < end && *e != 'e') ++e;
    const char* mantissa = buf;
    if (*mantissa == '-') {
        out += '-';
        ++mantissa;
    } else {
        out += ' ';
    }
    out.append(mantissa, e);
    out += 'E';
    const char* exp = e + 1;
    out += (*exp == '-') ? '-' : '+';
    ++exp;
    const int digits = static_cast<int>(end - exp);
    if (digits < 4) out.append(static_cast<std::size_t>(4 - digits), '0');
    out.append(exp, end);
}

std::string SciText(double v) {
    std::string s;
    s.reserve(kSciTextWidth);
    AppendSciText(s, v);
    return s;
}

} // namespace kv
