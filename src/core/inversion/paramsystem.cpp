#include "inversion/paramsystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/matrix.h"
#include "numerics/svd.h"

namespace kv {

ParameterSystem MakeParameterSystem(ararofdoubleM j, arofdoubleM obs, arofdoubleM m0,
                                    const StopFlag* stop) {
    ParameterSystem sys;
    sys.j = std::move(j);
    sys.obs = std::move(obs);
    sys.stop = stop;
    const std::size_t p = sys.j.size();
    NormalMatrix(sys.j, sys.obs.size(), sys.n, stop);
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
    NormalRightSide(sys.j, sys.obs, sys.pred, sys.obs.size(), sys.g);
}

double TryDamping(ParameterSystem& sys, double s) {
    // Only the diagonal moves: n keeps J*J^T + lambdaApplied*I without being rebuilt.
    ApplyDamping(sys.n, sys.lambdaApplied, std::exp(s));
    if (!SolveSvd(sys.n, sys.g, sys.dm, sys.stop)) sys.dm.assign(sys.m.size(), 0.0);
    sys.m = CopyDoubles(sys.mSaved);
    for (std::size_t q = 0; q < sys.m.size(); ++q) sys.m[q] += sys.dm[q];
    return PredictParameterSystem(sys);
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
            info.stage = InversionStage::Trial;
            return progress(info);
        };
    }
    const DampingScan scan = ScanDamping(sLo, sHi, trial, pause, {}, sys.stop);
    // TryDamping always gives a value: TrialFailed does not occur.

    DampingChoice choice;
    choice.end = scan.end;
    switch (scan.end) {
    case DampingEnd::Chosen:
        choice.sumOfSquares = TryDamping(sys, scan.tBest);
        choice.lambda = std::exp(scan.tBest);
        // The chosen step's own solve may have been given up at a stop.
        if (StopRequested(sys.stop)) choice.end = DampingEnd::Stopped;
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
    case DampingEnd::TrialFailed:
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
                                        const ProgressCallback& progress, InversionField field,
                                        const StopFlag* stop) {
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
    const auto stopped = [&] {
        result.end = ParameterRunEnd::Stopped;
        result.m = m0;
        return result;
    };
    ParameterSystem sys = MakeParameterSystem(j, obs, m0, stop);
    if (StopRequested(stop)) return stopped();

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
        case DampingEnd::TrialFailed: // TryDamping always gives a value
            return stopped();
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
