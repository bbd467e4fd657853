#include "inversion/damping.h"

#include <cmath>

#include "numerics/spline.h"

namespace kv {

void NormalMatrix(const ararofdoubleM& j, std::size_t columns, ararofdoubleM& n) {
    const std::size_t u = j.size();
    n.assign(u, arofdoubleM(u, 0.0));
    for (std::size_t q = 0; q < u; ++q) {
        const double* jq = j[q].data();
        for (std::size_t r = q; r < u; ++r) {
            const double* jr = j[r].data();
            double sum = 0.0;
            for (std::size_t c = 0; c < columns; ++c) sum += jq[c] * jr[c];
            n[q][r] = sum;
            n[r][q] = sum;
        }
    }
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

void ApplyDamping(ararofdoubleM& n, double& applied, double lambda) {
    const double shift = lambda - applied;
    for (std::size_t q = 0; q < n.size(); ++q) n[q][q] += shift;
    applied = lambda;
}

DampingScan ScanDamping(double sLo, double sHi, const DampingTrial& trial,
                        const DampingPause& pause, const DampingGrid& grid) {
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
        if (pause && !pause(scan.trials)) {
            scan.end = DampingEnd::Stopped;
            return scan;
        }
        const std::optional<double> sumOfSquares = trial(scan.s[k]);
        ++scan.trials;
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
