#pragma once
// The angle and the logarithm of the field formulas as inline, branch-free polynomial code (the
// reductions and coefficients of fdlibm's atan and log, accurate to about one unit in the last
// place): the edge kernel keeps its whole loop in vector registers with them, and the prism
// formulas avoid a call into the maths library per term.

#include <bit>
#include <cmath>
#include <cstdint>

namespace kv {

// atan2(y, x) for y >= 0: the angle in [0, pi] between the x axis and (x, y).
//
// The ratio of the smaller to the larger of y and |x| is reduced as fdlibm's atan reduces its
// argument below 1: to t in [0, 7/16), or to (2t - 1)/(2 + t) around atan(1/2), or to
// (t - 1)/(t + 1) around atan(1). Each reduced argument is formed from y and |x| directly with
// one division; its numerator is exact (Sterbenz). The result is then moved to its octant.
[[gnu::always_inline]] inline double AngleOfPoint(double y, double x) {
    constexpr double kAtanHalfHi = 4.63647609000806093515e-01;
    constexpr double kAtanHalfLo = 2.26987774529616870924e-17;
    constexpr double kQuarterPiHi = 7.85398163397448278999e-01;
    constexpr double kQuarterPiLo = 3.06161699786838301793e-17;
    constexpr double kHalfPiHi = 1.57079632679489655800e+00;
    constexpr double kHalfPiLo = 6.12323399573676603587e-17;
    constexpr double kPiHi = 3.14159265358979311600e+00;
    constexpr double kPiLo = 1.22464679914735317720e-16;
    constexpr double aT0 = 3.33333333333329318027e-01, aT1 = -1.99999999998764832476e-01,
                     aT2 = 1.42857142725034663711e-01, aT3 = -1.11111104054623557880e-01,
                     aT4 = 9.09088713343650656196e-02, aT5 = -7.69187620504482999495e-02,
                     aT6 = 6.66107313738753120669e-02, aT7 = -5.83357013379057348645e-02,
                     aT8 = 4.97687799461593236017e-02, aT9 = -3.65315727442169155270e-02,
                     aT10 = 1.62858201153657823623e-02;

    const double ax = std::fabs(x);
    const bool steep = y > ax; // the angle lies within pi/4 of the z axis
    const double lo = steep ? ax : y;
    const double hi = steep ? y : ax;
    const bool mid = lo >= 0.4375 * hi;
    const bool top = lo >= 0.6875 * hi;
    const double num = top ? lo - hi : (mid ? 2.0 * lo - hi : lo);
    const double den = top ? lo + hi : (mid ? 2.0 * hi + lo : hi);
    const double t = num / den; // NaN for y = x = 0 only: a point on a node

    const double offHi = top ? kQuarterPiHi : (mid ? kAtanHalfHi : 0.0);
    const double offLo = top ? kQuarterPiLo : (mid ? kAtanHalfLo : 0.0);

    const double z = t * t;
    const double w = z * z;
    const double s1 = z * (aT0 + w * (aT2 + w * (aT4 + w * (aT6 + w * (aT8 + w * aT10)))));
    const double s2 = w * (aT1 + w * (aT3 + w * (aT5 + w * (aT7 + w * aT9))));
    const double a = offHi - ((t * (s1 + s2) - offLo) - t); // atan(lo / hi), in [0, pi/4]

    // a itself, pi/2 - a, pi/2 + a or pi - a.
    const bool left = x < 0.0;
    const double signedA = steep != left ? -a : a;
    const double baseHi = steep ? kHalfPiHi : (left ? kPiHi : 0.0);
    const double baseLo = steep ? kHalfPiLo : (left ? kPiLo : 0.0);
    return baseHi + (signedA + baseLo);
}

// ln(b / a) in parts, for a, b > 0: with a = 2^ea * ma and b = 2^eb * mb (ma, mb in [1, 2), one
// of them doubled if their ratio leaves [1/sqrt 2, sqrt 2]), ln(b / a) = k ln 2 + ln(mb / ma)
// with k = eb - ea. Meaningless when a or b is 0 (a point on a node: the edge's angle is NaN, and
// the point's sums are discarded) or infinite (distances beyond 1e154 m; files hold coordinates
// up to 1e9 m).
struct LogRatioParts {
    double k;      // whole powers of 2
    double ma, mb; // the mantissas
};

[[gnu::always_inline]] inline LogRatioParts SplitLogRatio(double a, double b) {
    constexpr double kSqrt2 = 1.41421356237309514547e+00;
    constexpr std::uint64_t kMantissa = 0x000FFFFFFFFFFFFFull;
    constexpr std::uint64_t kOne = 0x3FF0000000000000ull;
    constexpr std::uint64_t kTwo52 = 0x4330000000000000ull; // 2^52: its mantissa holds integers

    const double smaller = a < b ? a : b;
    // Subnormal distances (below 1e-150 m) are scaled up; the ratio stays exact.
    const double scale = smaller < 0x1p-1000 ? 0x1p600 : 1.0;
    const std::uint64_t ua = std::bit_cast<std::uint64_t>(a * scale);
    const std::uint64_t ub = std::bit_cast<std::uint64_t>(b * scale);
    // Biased exponents as doubles, exactly: 2^52 + e - 2^52.
    const double ea = std::bit_cast<double>((ua >> 52) | kTwo52);
    const double eb = std::bit_cast<double>((ub >> 52) | kTwo52);
    const double ma0 = std::bit_cast<double>((ua & kMantissa) | kOne);
    const double mb0 = std::bit_cast<double>((ub & kMantissa) | kOne);
    const double up = mb0 > kSqrt2 * ma0 ? 1.0 : 0.0;   // b's mantissa the larger: double a's
    const double down = ma0 > kSqrt2 * mb0 ? 1.0 : 0.0; // a's mantissa the larger: double b's
    return {(eb - ea) + (up - down), ma0 + up * ma0, mb0 + down * mb0};
}

// k ln 2 + 2 atanh(s) for |s| <= 3 - 2 sqrt 2, evaluated as fdlibm's log evaluates it.
[[gnu::always_inline]] inline double LogOfParts(double k, double s) {
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // trailing zeros: k * hi is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                     Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                     Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    return k * kLn2Hi + (2.0 * s + (s * (t1 + t2) + k * kLn2Lo));
}

// ln(b / a) for a, b > 0, without forming the quotient: the parts above, with
// ln(mb / ma) = 2 atanh(s), s = (mb - ma) / (mb + ma).
[[gnu::always_inline]] inline double LogRatio(double a, double b) {
    const LogRatioParts p = SplitLogRatio(a, b);
    return LogOfParts(p.k, (p.mb - p.ma) / (p.mb + p.ma));
}

// ln(1 + x) for x > -1, accurate to a few units in the last place also for tiny x: as 2 atanh(s)
// with s = x / (2 + x) (formed without rounding 1 + x) while |s| stays within the range of the
// polynomial, else through LogRatio.
[[gnu::always_inline]] inline double LogOnePlus(double x) {
    constexpr double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
                     Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
                     Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                     Lg7 = 1.479819860511658591e-01;
    if (!(x > -0.29 && x < 0.41)) return LogRatio(1.0, 1.0 + x);
    const double s = x / (2.0 + x); // |s| < 0.1716
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    return 2.0 * s + s * (t1 + t2);
}

// atan2(y, x) for any sign of y; 0 for y = x = 0.
[[gnu::always_inline]] inline double Angle(double y, double x) {
    if (y == 0.0 && x == 0.0) return 0.0;
    const double a = AngleOfPoint(std::fabs(y), x);
    return std::signbit(y) ? -a : a;
}

} // namespace kv
