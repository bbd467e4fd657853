/*
 * Interpolates linearly in tables through one search that walks to the first abscissa at or above
 * x, holding the end values outside the table.
 */
#include "numerics/interpolate.h"

#include <cstddef>

namespace kv {

double LinearInterpolate(double x, double x1, double x2, double y1, double y2) {
    // Equal abscissas would otherwise divide by zero.
    if (x1 == x2) return y1;
    return y1 + (x - x1) / (x2 - x1) * (y2 - y1);
}

namespace {
template <class XAt, class YAt>
double InterpolateIndexed(std::size_t n, XAt xAt, YAt yAt, double x) {
    std::size_t i = 0;
    while (i < n && !(x <= xAt(i))) ++i;
    if (i == 0) return yAt(0);
    if (i == n) return yAt(n - 1);
    return LinearInterpolate(x, xAt(i - 1), xAt(i), yAt(i - 1), yAt(i));
}
} // namespace

double InterpolateTable(const arofdoubleM& X, const arofdoubleM& Y, double x) {
    if (X.empty() || Y.size() < X.size()) return 0.0;
    return InterpolateIndexed(
        X.size(), [&](std::size_t i) { return X[i]; }, [&](std::size_t i) { return Y[i]; }, x);
}

double InterpolatePoints(const arofcomplexM& points, double x) {
    if (points.empty()) return 0.0;
    return InterpolateIndexed(
        points.size(), [&](std::size_t i) { return points[i].x; },
        [&](std::size_t i) { return points[i].z; }, x);
}

} // namespace kv
