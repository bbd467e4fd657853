#pragma once
// Singular value decomposition and the least-squares solver built on it, shared by the
// parameter and geometry inversions.
//
// Matrices are ararofdoubleM: a list of rows, element (i, j) in row i, column j. All arithmetic
// is on doubles; the sums inside the decomposition are accumulated in extended precision
// (long double) and rounded to double once, as an x87 floating-point unit does.

#include <string>

#include "numerics/arrays.h"
#include "numerics/stopflag.h"

namespace kv {

// The magnitude of b with the sign of a: |b| when a >= 0 (including +0 and -0), otherwise -|b|.
double SignOf(double a, double b);

// The most implicitly shifted QR sweeps spent on one singular value.
inline constexpr int kSvdMaxSweeps = 150;

// The relative cut-off of SolveSvd: singular values below this fraction of the largest are
// treated as zero.
inline constexpr double kSvdRelativeCutoff = 1e-4;

struct SvdOutcome {
    // False: the matrix was refused (rows of unequal length) and nothing was changed.
    bool ok = true;
    // False: at least one singular value stopped at kSvdMaxSweeps sweeps. The values reached
    // stand (and are still made non-negative); this is not an error.
    bool converged = true;
    // The last value of the sweep counter. It belongs to the first singular value, which is
    // diagonalised last and by then always split off, so it is 1 for n >= 1 and 0 for n = 0.
    // Kept for completeness; `converged` is the informative field.
    int sweeps = 0;
    // True: the decomposition was given up because `stop` was asked (ok is false then).
    bool stopped = false;
    std::string message; // why the matrix was refused or the work given up; empty when ok
};

// Golub-Reinsch decomposition A = U * diag(w) * V^T of the m x n matrix `a` (any m, n >= 0).
// On return `a` holds U (m x n, orthonormal columns where w is non-zero), `w` the n singular
// values (all >= 0, in no particular order) and `v` the n x n orthogonal matrix V.
// A matrix whose rows differ in length is refused: ok = false, a, w and v untouched.
// A stop asked through `stop` while the decomposition works (it looks at the flag once per
// column of every reduction, accumulation and rotation sweep, so a large matrix stops within
// milliseconds) gives it up: ok = false, stopped = true, a, w and v untouched.
SvdOutcome SvdDecompose(ararofdoubleM& a, arofdoubleM& w, ararofdoubleM& v,
                        const StopFlag* stop = nullptr);

// x := V * diag(1/w) * U^T * b for u (m x n), w (n), v (n x n), b (m); a zero singular value
// contributes 0 instead of 1/0. x gets n elements. Returns false, with x untouched, when the
// shapes do not fit together.
bool SvdBackSubstitute(const ararofdoubleM& u, const arofdoubleM& w, const ararofdoubleM& v,
                       arofdoubleM& x, const arofdoubleM& b);

// Least-squares solution of a * x = b: decomposes a copy of `a` (a itself is not changed), sets
// every singular value that is not >= kSvdRelativeCutoff times the largest to zero (this also
// drops NaN), and back-substitutes. The inversions pass the square, symmetric damped normal
// matrix; any m x n matrix with b of m elements works, x gets n elements. A matrix of zeros
// gives x = 0. Returns false, with x untouched, for a ragged matrix, a b of the wrong length or a
// decomposition given up at a stop.
bool SolveSvd(const ararofdoubleM& a, const arofdoubleM& b, arofdoubleM& x,
              const StopFlag* stop = nullptr);

} // namespace kv
