#pragma once
// Linear interpolation in tables. No clamping inside a segment; outside a table the end values
// are kept constant.

#include "numerics/arrays.h"

namespace kv {

// y on the line through (x1, y1) and (x2, y2); y1 when x1 == x2 exactly.
double LinearInterpolate(double x, double x1, double x2, double y1, double y2);

// X ascending, Y of the same length (both non-empty). With i the first index where x <= X[i]:
// Y[0] for i == 0, Y[last] when there is no such i, otherwise the line through i-1 and i.
double InterpolateTable(const arofdoubleM& X, const arofdoubleM& Y, double x);

// The same on points with ascending x (x as abscissa, z as ordinate); an empty array gives 0.
double InterpolatePoints(const arofcomplexM& points, double x);

} // namespace kv
