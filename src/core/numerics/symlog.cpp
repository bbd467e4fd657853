#include "numerics/symlog.h"

#include <cmath>

namespace kv {

double SymLog(double v, double c) {
    const double s = v >= 0.0 ? 1.0 : -1.0;
    // log1p keeps the relative accuracy for |v| much smaller than c.
    return s * std::log1p(std::fabs(v) / c) / std::log(10.0);
}

double SymLogInverse(double y, double c) {
    const double s = y >= 0.0 ? 1.0 : -1.0;
    return s * std::expm1(std::fabs(y) * std::log(10.0)) * c;
}

} // namespace kv
