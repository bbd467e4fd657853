#pragma once
// Filling and copying of the vectors and matrices the least-squares kernels work on. A matrix is
// an ararofdoubleM: a list of rows, element (i, j) in row i, column j; m rows of n columns are
// m rows of n doubles each.

#include "numerics/arrays.h"

namespace kv {

// Sets every element of `vector` to `value`; an empty vector stays empty.
void FillDoubles(arofdoubleM& vector, double value);

// FillDoubles on every row of `matrix`; rows keep their lengths, an empty matrix stays empty.
void FillMatrix(ararofdoubleM& matrix, double value);

// A new vector with the same elements.
arofdoubleM CopyDoubles(const arofdoubleM& vector);

} // namespace kv
