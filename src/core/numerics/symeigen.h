#pragma once
// Eigenvalues and eigenvectors of a real symmetric matrix: Householder reduction to tridiagonal
// form, then the implicit QL method with Wilkinson shifts (the EISPACK tred2/tql2 pair), in
// double precision.
//
// For the symmetric positive semi-definite normal matrices of the parameter inversion this takes
// a fraction of the time of the singular value decomposition (numerics/svd.h) and gives the same
// decomposition up to rounding: the eigenvalues are the singular values, with a sign for the
// (rounding-level) negative ones.

#include <cstddef>
#include <vector>

#include "numerics/stopflag.h"

namespace kv {

// The most implicit QL sweeps spent on one eigenvalue.
inline constexpr int kSymmetricEigenMaxSweeps = 60;

struct SymmetricEigen {
    bool ok = false;                    // decomposed (false: refused or stopped)
    bool stopped = false;               // given up at a stop asked through `stop`
    bool converged = true;              // every eigenvalue split off within the sweep limit
    std::size_t n = 0;                  // order of the matrix
    std::vector<double> values;         // n eigenvalues, ascending
    std::vector<double> vectors;        // n x n, column i (n contiguous doubles from i*n) the
                                        // unit eigenvector of values[i]
    const double* Vector(std::size_t i) const { return vectors.data() + i * n; }
};

// Decomposes the symmetric n x n matrix given column by column in `a` (a.size() == n*n; only the
// lower triangle, element (row r, column c) with r >= c at a[c*n + r], is read). `a` is taken
// over as the work space. A stop asked through `stop` is seen within one column of the reduction
// or one sweep of the QL iteration (a few milliseconds for thousands of unknowns). Large matrices
// are split across threads (numerics/parallel.h); every element sees the same operations in the
// same order whichever thread runs it, so the result does not depend on the number of threads.
SymmetricEigen DecomposeSymmetric(std::vector<double> a, std::size_t n,
                                  const StopFlag* stop = nullptr);

} // namespace kv
