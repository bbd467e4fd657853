#pragma once
// Copying of the vectors and matrices the least-squares kernels work on. A matrix is
// an ararofdoubleM: a list of rows, element (i, j) in row i, column j; m rows of n columns are
// m rows of n doubles each.

#include "numerics/arrays.h"

namespace kv {

// A new vector with the same elements.
arofdoubleM CopyDoubles(const arofdoubleM& vector);

} // namespace kv
