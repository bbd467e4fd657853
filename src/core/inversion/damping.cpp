#include "inversion/damping.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/parallel.h"
#include "numerics/spline.h"
#include "numerics/svd.h"

namespace kv {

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
    // Element (q, r) is the plain sum over the columns in order. Four elements of a row are
    // summed side by side, which keeps each sum's order and lets the processor overlap them.
    auto row = [&](std::size_t q) {
        const double* jq = j[q].data();
        std::size_t r = q;
        for (; r + 4 <= u; r += 4) {
            const double* j0 = j[r].data();
            const double* j1 = j[r + 1].data();
            const double* j2 = j[r + 2].data();
            const double* j3 = j[r + 3].data();
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (std::size_t c = 0; c < columns; ++c) {
                const double a = jq[c];
                s0 += a * j0[c];
                s1 += a * j1[c];
                s2 += a * j2[c];
                s3 += a * j3[c];
            }
            const double sums[4] = {s0, s1, s2, s3};
            for (std::size_t i = 0; i < 4; ++i) {
                n[q][r + i] = sums[i];
                n[r + i][q] = sums[i];
            }
        }
        for (; r < u; ++r) {
            const double* jr = j[r].data();
            double sum = 0.0;
            for (std::size_t c = 0; c < columns; ++c) sum += jq[c] * jr[c];
            n[q][r] = sum;
            n[r][q] = sum;
        }
    };
    // Thread t takes the rows q = t, t + threads, ...: the upper triangle's rows shrink, and
    // interleaving gives every thread about the same share. Each element is one thread's.
    const double work =
        0.5 * static_cast<double>(u) * static_cast<double>(u) * static_cast<double>(columns);
    const std::size_t threads = ParallelThreadsFor(u, work, 1e6);
    ParallelRanges(threads, threads, [&](std::size_t first, std::size_t, std::size_t) {
        for (std::size_t q = first; q < u && !StopRequested(stop); q += threads) row(q);
    });
}

void NormalRightSide(const ararofdoubleM& j, const arofdoubleM& obs, const arofdoubleM& pred,
                     std::size_t columns, arofdoubleM& g) {
    g.assign(j.size(), 0.0);
    for (std::size_t q = 0; q < j.size(); ++q) {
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
    ararofdoubleM u = n;
    arofdoubleM w;
    if (!SvdDecompose(u, w, system.v, stop).ok) return false;
    // N + applied*I = U*diag(w)*V^T; for a symmetric matrix U's column i is V's column i or its
    // negative, which marks a negative eigenvalue.
    system.e.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        double dot = 0.0;
        for (std::size_t k = 0; k < size; ++k) dot += u[k][i] * system.v[k][i];
        system.e[i] = (dot < 0.0 ? -w[i] : w[i]) - applied;
    }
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
        double sum = 0.0;
        for (std::size_t k = 0; k < size; ++k) sum += system.v[k][i] * b[k];
        t[i] = sum / value;
    }
    arofdoubleM result(size, 0.0);
    for (std::size_t k = 0; k < size; ++k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < size; ++i) sum += system.v[k][i] * t[i];
        result[k] = sum;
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
                        const DampingPause& pause, const DampingGrid& grid, const StopFlag* stop) {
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
    for (int k = last; k >= 0; --k) {
        if (StopRequested(stop) || (pause && !pause(scan.trials))) {
            scan.end = DampingEnd::Stopped;
            return scan;
        }
        const std::optional<double> sumOfSquares = trial(scan.s[k]);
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
