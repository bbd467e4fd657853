#pragma once
// What both inversions share of their damped Gauss-Newton steps: the normal equations
// (J*J^T, J*(obs - pred)), the damping on their diagonal, and the search of the damping.
//
// The search scans the misfit on a logarithmic grid of the damping, smooths it and takes the
// minimum of a spline through it. The parameter inversion stops its coarse scan when the misfit
// starts to grow; the geometry inversion evaluates every node of a finer grid.
//
// Units: J in field units per unit of the unknown, sums of squares in field units squared,
// dampings in the units of J*J^T; the search works on their natural logarithms.

#include <functional>
#include <optional>
#include <utility>

#include "numerics/arrays.h"
#include "numerics/stopflag.h"

namespace kv {

// The grid of the parameter inversion: coarse nodes and points of the fine search between the
// same ends.
inline constexpr int kDampingGridNodes = 15;
inline constexpr int kDampingFinePoints = 26;
// A residual sum of squares above this counts as an overflow in a coarse scan that stops.
inline constexpr double kDampingOverflowSumOfSquares = 1e18;
// The start of "the best so far" in the scans: any usable misfit is below it.
inline constexpr double kDampingNoBest = 1e19;

// n := J*J^T over the first `columns` columns of every row of j (upper triangle computed, lower
// mirrored); a large product is split by rows across threads, with the same sums. Precondition:
// every row has at least `columns` elements. Every row looks at `stop` first: a stop asked while
// it works leaves n incomplete (the caller looks at the flag and drops it).
void NormalMatrix(const ararofdoubleM& j, std::size_t columns, ararofdoubleM& n,
                  const StopFlag* stop = nullptr);

// g := J*(obs - pred) over the first `columns` columns. Precondition: every row of j, obs and
// pred have at least `columns` elements.
void NormalRightSide(const ararofdoubleM& j, const arofdoubleM& obs, const arofdoubleM& pred,
                     std::size_t columns, arofdoubleM& g);

// One decomposition of a symmetric normal matrix N serves the damped solves of every damping of
// a step: N = V*diag(e)*V^T, and N + lambda*I has the same singular vectors with the singular
// values |e_i + lambda|. So SolveSvd(N + lambda*I, b), where the damping changes only the
// filter factors 1/(e_i + lambda) and what the relative cut-off keeps, is
//   x = sum over kept i of v_i * (v_i . b) / (e_i + lambda),
// kept: |e_i + lambda| >= kSvdRelativeCutoff * max_j |e_j + lambda|.
// The e_i are the eigenvalues of N (negative only at the level of rounding for N = J*J^T), whose
// magnitudes are its singular values; V comes from a symmetric eigendecomposition
// (numerics/symeigen.h).
struct DampedNormalSystem {
    bool ok = false; // decomposed, for the matrix of the current step
    arofdoubleM e;   // n signed eigenvalues of N, in the units of N
    arofdoubleM v;   // n x n, column by column: the n values from i*n the eigenvector of e[i]
};

// Decomposes n - applied*I (n square and symmetric, `applied` the damping now on its diagonal)
// into `system`. False, with system.ok false, for a matrix that is not square or a stop asked
// through `stop` during the decomposition.
bool DecomposeNormalMatrix(const ararofdoubleM& n, double applied, DampedNormalSystem& system,
                           const StopFlag* stop = nullptr);

// x := the solution of (N + lambda*I) x = b with the cut-off of SolveSvd, from the decomposition
// (equal to SolveSvd on the damped matrix up to rounding). False, x untouched, when the system
// is not decomposed or b has the wrong length.
bool SolveDampedNormal(const DampedNormalSystem& system, double lambda, const arofdoubleM& b,
                       arofdoubleM& x);

// Moves the damping on the diagonal of n from `applied` to `lambda` (n is not rebuilt) and sets
// applied := lambda.
void ApplyDamping(ararofdoubleM& n, double& applied, double lambda);

// How a damping search ended.
enum class DampingEnd {
    Chosen,      // a damping was chosen
    PerfectFit,  // a trial fitted exactly (sum of squares 0): its logarithm is undefined and the
                 // fit cannot improve; tBest is that trial's
    NotFinite,   // the misfit was nowhere finite (or the interval had no finite logarithm)
    Stopped,     // the pause asked to stop
    TrialFailed, // a trial could not be evaluated (an observation point on a node)
};

// The search's grid and its coarse scan.
struct DampingGrid {
    int nodes = kDampingGridNodes;       // coarse nodes, at least 2
    int finePoints = kDampingFinePoints; // fine-search points, at least 2
    // Stop the coarse scan at the first misfit above 1e18 or above the one before (the weaker
    // dampings then rank just above it); otherwise every node is evaluated.
    bool stopWhenRising = true;
};

// trial(s) makes one step with damping e^s and returns its residual sum of squares, or nothing
// when the step cannot be evaluated; pause(k) is called before the k-th coarse trial (0-based)
// and returns false to stop.
using DampingTrial = std::function<std::optional<double>(double s)>;
using DampingPause = std::function<bool(int trial)>;
// Two trials at once, trial(s1) and trial(s2), each giving what trial would give; the caller's
// state is left as trial(s2) leaves it.
using DampingTrialPair =
    std::function<std::pair<std::optional<double>, std::optional<double>>(double s1, double s2)>;

struct DampingScan {
    DampingEnd end = DampingEnd::Chosen;
    arofdoubleM s;    // the grid nodes, ascending
    arofdoubleM v;    // ln of the misfit at each node, after the coarse scan's fill
    arofdoubleM w;    // v smoothed
    int trials = 0;   // coarse trials made
    double tBest = 0; // the chosen logarithm of the damping (Chosen, PerfectFit)
};

// The search between the logarithms sLo < sHi of the interval's ends, N = grid.nodes:
// 1. coarse scan of the grid s_k = sLo + (sHi - sLo)*k/(N-1) from k = N-1 (strong damping) down
//    to 0, each v_k = ln trial(s_k); with grid.stopWhenRising it stops at the first v_k above
//    ln 1e18, or above the previous one, and every v_i with i < k becomes v_k + 1;
// 2. smoothing: w_0 = (2v_0 + v_1)/3, w_i = (2v_i + v_(i-1) + v_(i+1))/4,
//    w_(N-1) = (2v_(N-1) + v_(N-2))/3;
// 3. fine search of the spline through (s_k, w_k) at t_j = sLo + (sHi - sLo)*j/(F-1), j = 0 ..
//    F-1 (F = grid.finePoints) from weak to strong damping, keeping the smallest value (only a
//    strictly smaller value replaces the best, which starts at 1e19, so among equal values the
//    weakest damping wins).
// A trial with a sum of squares of exactly 0 ends the scan with PerfectFit, a trial that
// returns nothing with TrialFailed. sLo, sHi not finite with sLo < sHi, or no fine-search value
// below 1e19, end it NotFinite. The caller makes the chosen step (trial(tBest)) itself.
// A stop asked through `stop` ends the scan Stopped: before a trial, and after one (whose value
// may then come from a calculation given up half way).
// With `pair` and without grid.stopWhenRising, the coarse nodes are evaluated two at a time
// (pause(k) and pause(k + 1) both called before the pair): the same values and the same end; when
// the first of a pair ends the scan, trial() evaluates it again alone, so that the caller's state
// is that of the trial that ended it.
DampingScan ScanDamping(double sLo, double sHi, const DampingTrial& trial,
                        const DampingPause& pause = {}, const DampingGrid& grid = {},
                        const StopFlag* stop = nullptr, const DampingTrialPair& pair = {});

} // namespace kv
