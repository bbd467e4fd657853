#pragma once
// The interpolating cubic spline used by the inversions to smooth and search the misfit as a
// function of the logarithm of the damping.
//
// Between the abscissae x[i] <= t <= x[i+1] the spline is
//     s(t) = y[i] + D * (b[i] + D * (c[i] + D * d[i])),  D = t - x[i],
// so b[i] is the slope, c[i] half the second derivative and d[i] a sixth of the third derivative
// at x[i]. Before x[0] the first cubic and after x[n-1] the last one are extrapolated.

#include <cstddef>

#include "numerics/arrays.h"

namespace kv {

// Coefficients b, c, d of the spline through (x[i], y[i]), i = 0 .. n-1, n = x.size().
// End conditions: for n = 2 the straight line (b[0] = b[1] = slope, c = d = 0); for n = 3 the
// second derivative is 0 at both ends; for n >= 4 the third derivative at each end equals that of
// the cubic through the first four, respectively the last four, points.
// Preconditions: y.size() == n and x strictly increasing. Returns true when the coefficients were
// computed (b, c, d then hold n elements each); false, with b, c, d untouched, when n < 2 (no
// spline to compute), the sizes differ or x is not strictly increasing.
bool SplineCoefficients(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& b, arofdoubleM& c,
                        arofdoubleM& d);

// Evaluates the spline at t, finding the interval by bisection: the largest i with x[i] <= t, or
// 0 when t < x[0]. Needs y, b, c and d with at least x.size() elements; an empty x, or shorter
// arrays, give NaN.
double SplineValue(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& b,
                   const arofdoubleM& c, const arofdoubleM& d, double t);

// SplineCoefficients followed by SplineValue at t. With a single point the result is y[0]; with
// no point, sizes that differ or x not strictly increasing it is NaN.
double SplineInterpolate(const arofdoubleM& x, const arofdoubleM& y, double t);

// SplineValue that remembers the interval of its last evaluation, which makes a run of
// evaluations along increasing t cheap. The remembered interval is reused only when t lies in it
// exactly as the bisection would decide, so the result never depends on earlier calls: any
// evaluator, fresh or used, on any spline, gives the same value as SplineValue.
class SplineEvaluator {
public:
    double Value(const arofdoubleM& x, const arofdoubleM& y, const arofdoubleM& b,
                 const arofdoubleM& c, const arofdoubleM& d, double t);
    // The interval of the last evaluation (0 before the first one).
    std::size_t Interval() const { return interval_; }

private:
    std::size_t interval_ = 0;
};

} // namespace kv
