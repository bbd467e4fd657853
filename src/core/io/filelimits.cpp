/*
 * Formats the bounds and the out-of-range messages that the file readers report.
 */
#include "io/filelimits.h"

#include <cmath>

#include "numerics/numbers.h"

namespace kv {

std::string LimitText(double v) {
    const double a = std::fabs(v);
    if (a >= 1e4 && std::isfinite(a)) {
        // n is the nearest power of ten; only an exact power such as 1e9 takes the short form, so
        // 25000 falls through to MessageNumber, and the isfinite test keeps infinity away from
        // log10.
        const int n = static_cast<int>(std::lround(std::log10(a)));
        if (std::pow(10.0, n) == a) return std::string(v < 0 ? "-" : "") + "1e" + std::to_string(n);
    }
    return MessageNumber(v);
}

std::string RangeText(double limit) {
    return LimitText(-limit) + " .. " + LimitText(limit);
}

std::string CoordinateMessage(std::string_view what, double v) {
    std::string m = "the ";
    m += what;
    m += ' ';
    m += MessageNumber(v);
    m += " m lies outside the coordinate range of " + RangeText(kMaxCoordinate) + " m";
    return m;
}

} // namespace kv
