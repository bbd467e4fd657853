/*
 * Scale of one axis map; a zero world range yields 0, not infinity.
 */
#include "plot/plottransform.h"

#include <cmath>

namespace kv {

double AxisMap::pixelsPerUnit() const {
    const double range = maximum - minimum;
    if (range == 0.0) return 0.0;
    return std::abs((p1 - p0) / range);
}

} // namespace kv
