#include "inversion/damping.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "numerics/parallel.h"
#include "numerics/spline.h"
#include "numerics/svd.h"
#include "numerics/symeigen.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One copy per instruction set (the loader picks the best the processor runs), each multiplying
// and adding apart, never fused, so that every copy gives the same bits.
#define KV_ROW_PRODUCT_CLONES                                                                      \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"),                   \
                   optimize("fp-contract=off")))
#else
#define KV_ROW_PRODUCT_CLONES
#endif

namespace kv {

namespace {

// For c = 0 .. width - 1 in order, with t = panel + c*stride: s_i[r] += a_i[c] * t[r] for r in
// [begin, end), i = 0 .. 3: four rows of sums side by side, in vector registers.
KV_ROW_PRODUCT_CLONES void AddRowProducts(double* __restrict s0, double* __restrict s1,
                                          double* __restrict s2, double* __restrict s3,
                                          const double* a0, const double* a1, const double* a2,
                                          const double* a3, const double* __restrict panel,
                                          std::size_t stride, std::size_t width, std::size_t begin,
                                          std::size_t end) {
    for (std::size_t c = 0; c < width; ++c) {
        const double* __restrict t = panel + c * stride;
        const double b0 = a0[c], b1 = a1[c], b2 = a2[c], b3 = a3[c];
        for (std::size_t r = begin; r < end; ++r) {
            const double tr = t[r];
            s0[r] += b0 * tr;
            s1[r] += b1 * tr;
            s2[r] += b2 * tr;
            s3[r] += b3 * tr;
        }
    }
}

} // namespace

void NormalMatrix(const ararofdoubleM& j, std::size_t columns, ararofdoubleM& n,
                  const StopFlag* stop) {
    const std::size_t u = j.size();
    // Row by row: thousands of unknowns make hundreds of megabytes, which a stop need not wait
    // for.
    n.resize(u);
    for (arofdoubleM& row : n) {
        if (StopRequested(stop)) return;
        row.assign(u, 0.0);
    }
    // Element (q, r) is the plain sum over the columns in order, 0 + j_q[0]*j_r[0] + ... . The
    // columns are taken in panels, each copied transposed (a panel row holds one column of every
    // row of j), and a block of four rows q sums its elements across r side by side: the inner
    // loop runs over r in vector registers, while every sum still adds its products in column
    // order, panel after panel.
    constexpr std::size_t kPanel = 128;
    constexpr std::size_t kRows = 4;
    const std::size_t blocks = (u + kRows - 1) / kRows;
    const double work =
        0.5 * static_cast<double>(u) * static_cast<double>(u) * static_cast<double>(columns);
    const std::size_t threads = ParallelThreadsFor(blocks, work, 1e6);
    // Thread t takes the blocks t, t + threads, ...: the upper triangle's rows shrink, and
    // interleaving gives every thread about the same share. Each element is one thread's. Every
    // thread goes through all panels with a copy of its own, so that the threads start once and
    // never wait for each other.
    ParallelRanges(threads, threads, [&](std::size_t first, std::size_t, std::size_t) {
        std::vector<double> panel(kPanel * u);
        for (std::size_t c0 = 0; c0 < columns; c0 += kPanel) {
            if (StopRequested(stop)) return;
            const std::size_t width = std::min(kPanel, columns - c0);
            // Eight rows at a time, so that every column of the panel is written a cache line
            // at a time rather than one element per line.
            std::size_t r0 = 0;
            for (; r0 + 8 <= u; r0 += 8) {
                const double* jr[8];
                for (std::size_t i = 0; i < 8; ++i) jr[i] = j[r0 + i].data() + c0;
                for (std::size_t c = 0; c < width; ++c) {
                    double* to = panel.data() + c * u + r0;
                    for (std::size_t i = 0; i < 8; ++i) to[i] = jr[i][c];
                }
            }
            for (std::size_t r = r0; r < u; ++r) {
                const double* jr = j[r].data() + c0;
                for (std::size_t c = 0; c < width; ++c) panel[c * u + r] = jr[c];
            }
            for (std::size_t b = first; b < blocks && !StopRequested(stop); b += threads) {
                const std::size_t q0 = b * kRows;
                const std::size_t rows = std::min(kRows, u - q0);
                double* sums[kRows];
                const double* jq[kRows];
                for (std::size_t i = 0; i < kRows; ++i) {
                    sums[i] = n[q0 + std::min(i, rows - 1)].data();
                    jq[i] = j[q0 + std::min(i, rows - 1)].data() + c0;
                }
                if (rows == kRows) {
                    // From the block's own 4 x 4 corner on, whole: the six sums below its
                    // diagonal are thrown away (the lower triangle is mirrored at the end), and
                    // the loop stays in vector registers.
                    AddRowProducts(sums[0], sums[1], sums[2], sums[3], jq[0], jq[1], jq[2], jq[3],
                                   panel.data(), u, width, q0, u);
                    continue;
                }
                for (std::size_t c = 0; c < width; ++c) {
                    const double* t = panel.data() + c * u;
                    for (std::size_t i = 0; i < rows; ++i) {
                        const double a = jq[i][c];
                        double* s = sums[i];
                        for (std::size_t r = q0 + i; r < u; ++r) s[r] += a * t[r];
                    }
                }
            }
        }
    });
    if (StopRequested(stop)) return;
    for (std::size_t q = 0; q < u; ++q)
        for (std::size_t r = q + 1; r < u; ++r) n[r][q] = n[q][r];
}

void NormalRightSide(const ararofdoubleM& j, const arofdoubleM& obs, const arofdoubleM& pred,
                     std::size_t columns, arofdoubleM& g) {
    g.assign(j.size(), 0.0);
    // Four rows side by side: four sums in flight instead of one waiting on the other, each
    // still adding its products in column order.
    std::size_t q = 0;
    for (; q + 4 <= j.size(); q += 4) {
        const double* r0 = j[q].data();
        const double* r1 = j[q + 1].data();
        const double* r2 = j[q + 2].data();
        const double* r3 = j[q + 3].data();
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t c = 0; c < columns; ++c) {
            const double residual = obs[c] - pred[c];
            s0 += residual * r0[c];
            s1 += residual * r1[c];
            s2 += residual * r2[c];
            s3 += residual * r3[c];
        }
        g[q] = s0;
        g[q + 1] = s1;
        g[q + 2] = s2;
        g[q + 3] = s3;
    }
    for (; q < j.size(); ++q) {
        const double* row = j[q].data();
        double sum = 0.0;
        for (std::size_t c = 0; c < columns; ++c) sum += (obs[c] - pred[c]) * row[c];
        g[q] = sum;
    }
}

bool DecomposeNormalMatrix(const ararofdoubleM& n, double applied, DampedNormalSystem& system,
                           const StopFlag* stop) {
    system = {};
    const std::size_t size = n.size();
    for (const arofdoubleM& row : n)
        if (row.size() != size) return false;
    // The symmetric eigendecomposition N + applied*I = V*diag(e + applied)*V^T: the SVD's factors
    // up to rounding (the signed eigenvalues are its singular values), in a fraction of its time.
    // The matrix is read row by row, which for a symmetric matrix is column by column.
    std::vector<double> flat;
    flat.reserve(size * size);
    for (const arofdoubleM& row : n) flat.insert(flat.end(), row.begin(), row.end());
    SymmetricEigen eigen = DecomposeSymmetric(std::move(flat), size, stop);
    if (!eigen.ok) return false;
    system.e.resize(size);
    for (std::size_t i = 0; i < size; ++i) system.e[i] = eigen.values[i] - applied;
    system.v = std::move(eigen.vectors);
    system.ok = true;
    return true;
}

bool SolveDampedNormal(const DampedNormalSystem& system, double lambda, const arofdoubleM& b,
                       arofdoubleM& x) {
    const std::size_t size = system.e.size();
    if (!system.ok || b.size() != size) return false;
    double wMax = 0.0;
    for (double e : system.e) wMax = std::max(wMax, std::fabs(e + lambda));
    const double threshold = wMax * kSvdRelativeCutoff;
    // t = diag(1/(e + lambda)) * V^T * b over the kept values, then x = V * t.
    arofdoubleM t(size, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        const double value = system.e[i] + lambda;
        if (!(std::fabs(value) >= threshold) || value == 0.0) continue;
        const double* vi = system.v.data() + i * size;
        double sum = 0.0;
        for (std::size_t k = 0; k < size; ++k) sum += vi[k] * b[k];
        t[i] = sum / value;
    }
    // x[k] is the sum over i in order of v_i[k] * t[i]: the columns added one after the other.
    arofdoubleM result(size, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        const double* vi = system.v.data() + i * size;
        const double ti = t[i];
        for (std::size_t k = 0; k < size; ++k) result[k] += vi[k] * ti;
    }
    x = std::move(result);
    return true;
}

void ApplyDamping(ararofdoubleM& n, double& applied, double lambda) {
    const double shift = lambda - applied;
    for (std::size_t q = 0; q < n.size(); ++q) n[q][q] += shift;
    applied = lambda;
}

DampingScan ScanDamping(double sLo, double sHi, const DampingTrial& trial,
                        const DampingPause& pause, const DampingGrid& grid, const StopFlag* stop,
                        const DampingTrialPair& pair) {
    DampingScan scan;
    if (!(std::isfinite(sLo) && std::isfinite(sHi) && sLo < sHi) || grid.nodes < 2 ||
        grid.finePoints < 2) {
        scan.end = DampingEnd::NotFinite;
        return scan;
    }

    const int nodes = grid.nodes;
    const int last = nodes - 1;
    scan.s.resize(static_cast<std::size_t>(nodes));
    for (int k = 0; k < nodes; ++k)
        scan.s[k] = sLo + (sHi - sLo) * static_cast<double>(k) / static_cast<double>(last);

    // Coarse scan from strong damping to weak.
    arofdoubleM& v = scan.v;
    v.assign(static_cast<std::size_t>(nodes), 0.0);
    const double overflow = std::log(kDampingOverflowSumOfSquares);
    double prev = kDampingNoBest;
    // The second trial of a pair evaluated with the first, for the next turn of the loop.
    std::optional<std::optional<double>> ahead;
    for (int k = last; k >= 0; --k) {
        std::optional<double> sumOfSquares;
        if (ahead) {
            sumOfSquares = *ahead;
            ahead.reset();
        } else if (pair && !grid.stopWhenRising && k >= 1) {
            if (StopRequested(stop) || (pause && !pause(scan.trials)) ||
                (pause && !pause(scan.trials + 1))) {
                scan.end = DampingEnd::Stopped;
                return scan;
            }
            auto [first, second] = pair(scan.s[k], scan.s[k - 1]);
            // A first trial that ends the scan is made again alone, to leave its state.
            const bool ends = !first || *first == 0.0;
            sumOfSquares = ends && !StopRequested(stop) ? trial(scan.s[k]) : first;
            if (!ends) ahead = second;
        } else {
            if (StopRequested(stop) || (pause && !pause(scan.trials))) {
                scan.end = DampingEnd::Stopped;
                return scan;
            }
            sumOfSquares = trial(scan.s[k]);
        }
        ++scan.trials;
        if (StopRequested(stop)) {
            scan.end = DampingEnd::Stopped;
            return scan;
        }
        if (!sumOfSquares) {
            scan.end = DampingEnd::TrialFailed;
            return scan;
        }
        if (*sumOfSquares == 0.0) {
            scan.end = DampingEnd::PerfectFit;
            scan.tBest = scan.s[k];
            return scan;
        }
        v[k] = std::log(*sumOfSquares);
        if (!grid.stopWhenRising || (v[k] <= overflow && v[k] <= prev)) {
            prev = v[k];
            continue;
        }
        // The misfit has started to grow, or it overflows: the weaker dampings are not tried
        // and rank just above this one.
        for (int i = 0; i < k; ++i) v[i] = v[k] + 1.0;
        break;
    }

    arofdoubleM& w = scan.w;
    w.resize(static_cast<std::size_t>(nodes));
    w[0] = (2.0 * v[0] + v[1]) / 3.0;
    for (int i = 1; i < last; ++i) w[i] = (2.0 * v[i] + v[i - 1] + v[i + 1]) / 4.0;
    w[last] = (2.0 * v[last] + v[last - 1]) / 3.0;

    // Fine search on the spline through the smoothed misfit, from weak damping to strong.
    arofdoubleM b, c, d;
    bool found = false;
    if (SplineCoefficients(scan.s, w, b, c, d)) {
        SplineEvaluator evaluator;
        double best = kDampingNoBest;
        const int fineLast = grid.finePoints - 1;
        for (int j = 0; j < grid.finePoints; ++j) {
            const double t =
                sLo + (sHi - sLo) * static_cast<double>(j) / static_cast<double>(fineLast);
            const double value = evaluator.Value(scan.s, w, b, c, d, t);
            if (value < best) {
                best = value;
                scan.tBest = t;
                found = true;
            }
        }
    }
    scan.end = found ? DampingEnd::Chosen : DampingEnd::NotFinite;
    return scan;
}

} // namespace kv
