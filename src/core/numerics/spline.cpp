/*
 * Computes and evaluates the cubic spline. SplineCoefficients sets up the tridiagonal system for
 * sigma = s''/6, applies the end conditions, solves it by elimination without pivoting and turns
 * sigma into b, c, d. SplineEvaluator keeps the interval index between calls, checking it with
 * InInterval against the same rule the bisection in FindInterval applies; SplineValue and
 * SplineInterpolate are one-shot wrappers over it.
 */
#include "numerics/spline.h"

#include <limits>
#include <utility>

namespace kv {

namespace {

// The interval of t: the largest i with x[i] <= t, or 0 when t < x[0] (n >= 1).
bool InInterval(const arofdoubleM& x, std::size_t n, std::size_t i, double t) {
    return i < n && (i == 0 || x[i] <= t) && (i + 1 == n || t < x[i + 1]);
}

std::size_t FindInterval(const arofdoubleM& x, std::size_t n, double t) {
    std::size_t lo = 0;
    std::size_t hi = n;
    // Example: x = {0,1,2,3}, t = 1.5 narrows to 1; t = -1 gives 0 and t = 5 gives 3.
    while (hi > lo + 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (t < x[mid]) {
            hi = mid;
        } else {
            lo = mid; // also for a NaN t, so the search always ends
        }
    }
    return lo;
}

} // namespace

bool SplineCoefficients(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& b, arofdoubleM& c,
                        arofdoubleM& d) {
    const std::size_t n = x.size();
    if (n < 2 || y.size() != n) return false;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!(x[i] < x[i + 1])) return false;

    // Work arrays are moved out only on success, which leaves b, c, d untouched on failure.
    arofdoubleM bb(n, 0.0);
    arofdoubleM cc(n, 0.0);
    arofdoubleM dd(n, 0.0);
    if (n == 2) {
        bb[0] = (y[1] - y[0]) / (x[1] - x[0]);
        // c and d stay zero: one straight line, extrapolated beyond both ends.
        bb[1] = bb[0];
    } else {
        // The tridiagonal system for sigma = s''/6 at the abscissae: bb the diagonal, dd the
        // off-diagonal (the interval lengths), cc the right-hand side.
        const std::size_t last = n - 1;
        dd[0] = x[1] - x[0];
        cc[1] = (y[1] - y[0]) / dd[0];
        for (std::size_t i = 1; i < last; ++i) {
            dd[i] = x[i + 1] - x[i];
            bb[i] = 2.0 * (dd[i - 1] + dd[i]);
            cc[i + 1] = (y[i + 1] - y[i]) / dd[i];
            // After the loop cc[i], 1 <= i < last, holds the difference of the slopes on either
            // side of x[i]; cc[last] holds the last slope.
            cc[i] = cc[i + 1] - cc[i];
        }
        if (n == 3) {
            // Natural ends: sigma = 0 at x[0] and x[2].
            cc[0] = 0.0;
            // One unknown, sigma at x[1], from the single equation bb[1] * sigma = cc[1].
            cc[1] = cc[1] / bb[1];
            cc[2] = 0.0;
        } else {
            // End third derivatives from the third divided differences of the first and the
            // last four points.
            bb[0] = -dd[0];
            bb[last] = -dd[last - 1];
            cc[0] = cc[2] / (x[3] - x[1]) - cc[1] / (x[2] - x[0]);
            cc[last] =
                cc[last - 1] / (x[last] - x[last - 2]) - cc[last - 2] / (x[last - 1] - x[last - 3]);
            cc[0] = cc[0] * dd[0] * dd[0] / (x[3] - x[0]);
            cc[last] = -cc[last] * dd[last - 1] * dd[last - 1] / (x[last] - x[last - 3]);
            // Forward elimination.
            for (std::size_t i = 1; i < n; ++i) {
                const double t = dd[i - 1] / bb[i - 1];
                bb[i] -= t * dd[i - 1];
                cc[i] -= t * cc[i - 1];
            }
            // Back substitution.
            cc[last] /= bb[last];
            // `i-- > 0` counts last-1 down to 0 without the unsigned index wrapping.
            for (std::size_t i = last; i-- > 0;) cc[i] = (cc[i] - dd[i] * cc[i + 1]) / bb[i];
        }
        // The polynomial coefficients.
        bb[last] =
            (y[last] - y[last - 1]) / dd[last - 1] + dd[last - 1] * (cc[last - 1] + 2.0 * cc[last]);
        for (std::size_t i = 0; i < last; ++i) {
            // From sigma: c = 3 sigma is half of s'' = 6 sigma, and d = (sigma[i+1] - sigma[i]) /
            // h is a sixth of the third derivative.
            bb[i] = (y[i + 1] - y[i]) / dd[i] - dd[i] * (cc[i + 1] + 2.0 * cc[i]);
            dd[i] = (cc[i + 1] - cc[i]) / dd[i];
            cc[i] *= 3.0;
        }
        cc[last] *= 3.0;
        // With b, c and d at x[last] taken from the last interval, evaluating past x[last]
        // reproduces that interval's cubic, re-expanded about x[last].
        dd[last] = dd[last - 1];
    }
    b = std::move(bb);
    c = std::move(cc);
    d = std::move(dd);
    return true;
}

double SplineEvaluator::Value(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& b,
                              const arofdoubleM& c, const arofdoubleM& d, double t) {
    const std::size_t n = x.size();
    // Longer arrays are accepted; only the first n entries are read.
    if (n == 0 || y.size() < n || b.size() < n || c.size() < n || d.size() < n)
        return std::numeric_limits<double>::quiet_NaN();
    if (!InInterval(x, n, interval_, t)) interval_ = FindInterval(x, n, t);
    const std::size_t i = interval_;
    const double dx = t - x[i];
    // Horner form of the cubic in D = t - x[i].
    return y[i] + dx * (b[i] + dx * (c[i] + dx * d[i]));
}

double SplineValue(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& b,
                   const arofdoubleM& c, const arofdoubleM& d, double t) {
    SplineEvaluator evaluator;
    return evaluator.Value(x, y, b, c, d, t);
}

double SplineInterpolate(const arofdoubleM& x, const arofdoubleM& y, double t) {
    const std::size_t n = x.size();
    if (n == 0 || y.size() != n) return std::numeric_limits<double>::quiet_NaN();
    // A single point gives a constant: SplineCoefficients refuses n < 2.
    if (n == 1) return y[0];
    arofdoubleM b;
    arofdoubleM c;
    arofdoubleM d;
    if (!SplineCoefficients(x, y, b, c, d)) return std::numeric_limits<double>::quiet_NaN();
    return SplineValue(x, y, b, c, d, t);
}

} // namespace kv
