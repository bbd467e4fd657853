#include "inversion/paramsystem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "numerics/matrix.h"
#include "numerics/spline.h"
#include "numerics/svd.h"

namespace kv {

namespace {

const char* FieldName(InversionField field) {
    return field == InversionField::Magnetic ? "magnetic" : "gravity";
}

std::string StageText(const DampingProgressContext& context, int trial) {
    return std::string("Inversion parameters: ") + FieldName(context.field) + ", step " +
           std::to_string(context.step + 1) + " of " + std::to_string(context.steps) +
           ", damping trial " + std::to_string(trial + 1);
}

} // namespace

ParameterSystem MakeParameterSystem(ararofdoubleM j, arofdoubleM obs, arofdoubleM m0) {
    ParameterSystem sys;
    sys.j = std::move(j);
    sys.obs = std::move(obs);
    const std::size_t p = sys.j.size();
    const std::size_t mPoints = sys.obs.size();
    sys.n.assign(p, arofdoubleM(p, 0.0));
    for (std::size_t q = 0; q < p; ++q) {
        const arofdoubleM& rowQ = sys.j[q];
        for (std::size_t r = q; r < p; ++r) {
            const arofdoubleM& rowR = sys.j[r];
            double sum = 0.0;
            for (std::size_t k = 0; k < mPoints; ++k) sum += rowQ[k] * rowR[k];
            sys.n[q][r] = sum;
            sys.n[r][q] = sum;
        }
    }
    sys.m = std::move(m0);
    sys.mSaved = sys.m;
    sys.dm.assign(p, 0.0);
    sys.g.assign(p, 0.0);
    sys.lambdaApplied = 0.0;
    PredictParameterSystem(sys);
    UpdateGradient(sys);
    return sys;
}

double PredictParameterSystem(ParameterSystem& sys) {
    const std::size_t mPoints = sys.obs.size();
    sys.pred.assign(mPoints, 0.0);
    for (std::size_t q = 0; q < sys.j.size(); ++q) {
        const double mq = sys.m[q];
        const arofdoubleM& row = sys.j[q];
        for (std::size_t k = 0; k < mPoints; ++k) sys.pred[k] += row[k] * mq;
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < mPoints; ++k) {
        const double r = sys.pred[k] - sys.obs[k];
        sum += r * r;
    }
    return sum;
}

void UpdateGradient(ParameterSystem& sys) {
    const std::size_t mPoints = sys.obs.size();
    sys.g.assign(sys.j.size(), 0.0);
    for (std::size_t q = 0; q < sys.j.size(); ++q) {
        const arofdoubleM& row = sys.j[q];
        double sum = 0.0;
        for (std::size_t k = 0; k < mPoints; ++k) sum += (sys.obs[k] - sys.pred[k]) * row[k];
        sys.g[q] = sum;
    }
}

double TryDamping(ParameterSystem& sys, double s) {
    const double lambda = std::exp(s);
    // Only the diagonal moves: n keeps J*J^T + lambdaApplied*I without being rebuilt.
    const double shift = lambda - sys.lambdaApplied;
    for (std::size_t q = 0; q < sys.n.size(); ++q) sys.n[q][q] += shift;
    sys.lambdaApplied = lambda;
    if (!SolveSvd(sys.n, sys.g, sys.dm)) sys.dm.assign(sys.m.size(), 0.0);
    sys.m = CopyDoubles(sys.mSaved);
    for (std::size_t q = 0; q < sys.m.size(); ++q) sys.m[q] += sys.dm[q];
    return PredictParameterSystem(sys);
}

DampingScan ScanDamping(double sLo, double sHi, const DampingTrial& trial,
                        const DampingPause& pause) {
    DampingScan scan;
    if (!(std::isfinite(sLo) && std::isfinite(sHi) && sLo < sHi)) {
        scan.end = DampingEnd::NotFinite;
        return scan;
    }

    constexpr int last = kDampingGridNodes - 1;
    scan.s.resize(kDampingGridNodes);
    for (int k = 0; k < kDampingGridNodes; ++k)
        scan.s[k] = sLo + (sHi - sLo) * static_cast<double>(k) / static_cast<double>(last);

    // Coarse scan from strong damping to weak, while the misfit keeps falling.
    arofdoubleM& v = scan.v;
    v.assign(kDampingGridNodes, 0.0);
    const double overflow = std::log(kDampingOverflowSumOfSquares);
    double prev = kDampingNoBest;
    for (int k = last; k >= 0; --k) {
        if (pause && !pause(scan.trials)) {
            scan.end = DampingEnd::Stopped;
            return scan;
        }
        const double sumOfSquares = trial(scan.s[k]);
        ++scan.trials;
        if (sumOfSquares == 0.0) {
            scan.end = DampingEnd::PerfectFit;
            scan.tBest = scan.s[k];
            return scan;
        }
        v[k] = std::log(sumOfSquares);
        if (v[k] <= overflow && v[k] <= prev) {
            prev = v[k];
            continue;
        }
        // The misfit has started to grow, or it overflows: the weaker dampings are not tried
        // and rank just above this one.
        for (int i = 0; i < k; ++i) v[i] = v[k] + 1.0;
        break;
    }

    arofdoubleM& w = scan.w;
    w.resize(kDampingGridNodes);
    w[0] = (2.0 * v[0] + v[1]) / 3.0;
    for (int i = 1; i < last; ++i) w[i] = (2.0 * v[i] + v[i - 1] + v[i + 1]) / 4.0;
    w[last] = (2.0 * v[last] + v[last - 1]) / 3.0;

    // Fine search on the spline through the smoothed misfit, from weak damping to strong.
    arofdoubleM b, c, d;
    bool found = false;
    if (SplineCoefficients(scan.s, w, b, c, d)) {
        SplineEvaluator evaluator;
        double best = kDampingNoBest;
        constexpr int fineLast = kDampingFinePoints - 1;
        for (int j = 0; j < kDampingFinePoints; ++j) {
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

DampingChoice ChooseDamping(ParameterSystem& sys, double sLo, double sHi,
                            const ProgressCallback& progress,
                            const DampingProgressContext& context) {
    double current = context.sumOfSquares;
    const DampingTrial trial = [&](double s) {
        current = TryDamping(sys, s);
        return current;
    };
    DampingPause pause;
    if (progress) {
        pause = [&](int trialIndex) {
            InversionProgress info;
            info.field = context.field;
            info.step = context.step;
            info.steps = context.steps;
            info.trial = trialIndex;
            info.sumOfSquares = current;
            info.stage = StageText(context, trialIndex);
            return progress(info);
        };
    }
    const DampingScan scan = ScanDamping(sLo, sHi, trial, pause);

    DampingChoice choice;
    choice.end = scan.end;
    switch (scan.end) {
    case DampingEnd::Chosen:
        choice.sumOfSquares = TryDamping(sys, scan.tBest);
        choice.lambda = std::exp(scan.tBest);
        break;
    case DampingEnd::PerfectFit:
        choice.lambda = sys.lambdaApplied;
        choice.sumOfSquares = 0.0;
        break;
    case DampingEnd::NotFinite:
        sys.m = CopyDoubles(sys.mSaved);
        choice.sumOfSquares = PredictParameterSystem(sys);
        break;
    case DampingEnd::Stopped:
        break;
    }
    return choice;
}

bool InitialDampingInterval(const ararofdoubleM& n, double& lambdaLo, double& lambdaHi) {
    if (n.empty()) return false;
    double dMin = n[0][0];
    double dMax = n[0][0];
    for (std::size_t q = 1; q < n.size(); ++q) {
        dMin = std::min(dMin, n[q][q]);
        dMax = std::max(dMax, n[q][q]);
    }
    if (!(dMax > 0.0)) return false;
    lambdaLo = std::max(0.1 * dMin, 1e-4 * dMax);
    lambdaHi = 20.0 * dMax;
    return true;
}

ParameterRunResult SolveParameterSystem(const ararofdoubleM& j, const arofdoubleM& obs,
                                        const arofdoubleM& m0, int iterations,
                                        const ProgressCallback& progress, InversionField field) {
    ParameterRunResult result;
    result.m = m0;
    bool shapesFit = m0.size() == j.size();
    for (const arofdoubleM& row : j) shapesFit = shapesFit && row.size() == obs.size();
    if (!shapesFit) {
        result.end = ParameterRunEnd::Refused;
        return result;
    }
    if (j.empty()) {
        result.end = ParameterRunEnd::NoUnknowns;
        return result;
    }
    ParameterSystem sys = MakeParameterSystem(j, obs, m0);

    // Without a positive diagonal element the damping interval has no logarithm.
    double lambdaLo = 0.0;
    double lambdaHi = 0.0;
    if (!InitialDampingInterval(sys.n, lambdaLo, lambdaHi)) {
        result.end = ParameterRunEnd::NoSensitivity;
        return result;
    }

    double sumOfSquares = PredictParameterSystem(sys);
    for (int step = 0; step < iterations; ++step) {
        sumOfSquares = PredictParameterSystem(sys);
        UpdateGradient(sys);
        sys.mSaved = CopyDoubles(sys.m);
        DampingProgressContext context;
        context.field = field;
        context.step = step;
        context.steps = iterations;
        context.sumOfSquares = sumOfSquares;
        const DampingChoice choice =
            ChooseDamping(sys, std::log(lambdaLo), std::log(lambdaHi), progress, context);
        switch (choice.end) {
        case DampingEnd::Stopped:
            result.end = ParameterRunEnd::Stopped;
            result.m = m0;
            return result;
        case DampingEnd::PerfectFit:
            result.end = ParameterRunEnd::PerfectFit;
            result.m = sys.m;
            result.steps = step + 1;
            result.sumOfSquares = 0.0;
            result.lambda = choice.lambda;
            return result;
        case DampingEnd::NotFinite:
            result.end = ParameterRunEnd::NotFinite;
            result.m = sys.m;
            result.steps = step;
            result.sumOfSquares = choice.sumOfSquares;
            return result;
        case DampingEnd::Chosen:
            break;
        }
        result.steps = step + 1;
        result.lambda = choice.lambda;
        sumOfSquares = choice.sumOfSquares;
        lambdaLo = 0.1 * choice.lambda;
        lambdaHi = 10.0 * choice.lambda;
    }
    result.end = ParameterRunEnd::Completed;
    result.m = sys.m;
    result.sumOfSquares = sumOfSquares;
    return result;
}

} // namespace kv
