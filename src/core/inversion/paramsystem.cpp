#include "inversion/paramsystem.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <utility>

#include "numerics/matrix.h"
#include "numerics/svd.h"
#include "numerics/symeigen.h"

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

namespace {

// ChooseDamping on any trial: trial(s) makes the step with damping e^s in sys (m, lambdaApplied)
// and returns its misfit; predict() recomputes the misfit of sys.m.
template <typename Trial, typename PredictFn>
DampingChoice ChooseDampingWith(ParameterSystem& sys, const Trial& tryDamping,
                                const PredictFn& predict, double sLo, double sHi,
                                const ProgressCallback& progress,
                                const DampingProgressContext& context) {
    double current = context.sumOfSquares;
    const DampingTrial trial = [&](double s) -> std::optional<double> {
        current = *tryDamping(s);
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
        choice.sumOfSquares = *tryDamping(scan.tBest);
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
        choice.sumOfSquares = predict();
        break;
    case DampingEnd::Stopped:
    case DampingEnd::TrialFailed:
        break;
    }
    return choice;
}

} // namespace

DampingChoice ChooseDamping(ParameterSystem& sys, double sLo, double sHi,
                            const ProgressCallback& progress,
                            const DampingProgressContext& context) {
    return ChooseDampingWith(
        sys, [&](double s) -> std::optional<double> { return TryDamping(sys, s); },
        [&] { return PredictParameterSystem(sys); }, sLo, sHi, progress, context);
}

namespace {

// The first damping interval from the diagonal d of J*J^T.
bool DampingIntervalFromDiagonal(const arofdoubleM& d, double& lambdaLo, double& lambdaHi) {
    if (d.empty()) return false;
    double dMin = d[0];
    double dMax = d[0];
    for (std::size_t q = 1; q < d.size(); ++q) {
        dMin = std::min(dMin, d[q]);
        dMax = std::max(dMax, d[q]);
    }
    if (!(dMax > 0.0)) return false;
    lambdaLo = std::max(0.1 * dMin, 1e-4 * dMax);
    lambdaHi = 20.0 * dMax;
    return true;
}

} // namespace

bool InitialDampingInterval(const ararofdoubleM& n, double& lambdaLo, double& lambdaHi) {
    arofdoubleM d(n.size());
    for (std::size_t q = 0; q < n.size(); ++q) d[q] = n[q][q];
    return DampingIntervalFromDiagonal(d, lambdaLo, lambdaHi);
}

namespace {

// The system of a whole run, decomposed once: J, and so J*J^T, stays the same from step to step;
// only the residual changes. With no more unknowns than points (P <= M) it holds J*J^T =
// V*diag(e)*V^T. With more unknowns it holds J^T*J = W*diag(e)*W^T (M x M) instead: J*J^T has
// the same nonzero eigenvalues, with eigenvectors J*w_i/sqrt(e_i), and the right side
// g = J*(obs - pred) has no part in its null space, so
//   (J*J^T + lambda*I)^-1 * J*r = J * (J^T*J + lambda*I)^-1 * r,
// and nothing of size P x P is formed. Either way the solve for a damping is a sum over the
// eigenvalues kept by the cut-off of SolveSvd on the damped matrix (the P - M zero eigenvalues
// of the dual form count in its largest value as lambda), equal to SolveSvd(N + lambda*I, g) up
// to rounding.
struct FactoredSystem {
    bool dual = false;        // decomposed J^T*J (P > M)
    std::size_t p = 0;        // unknowns
    std::size_t mPoints = 0;  // observation points
    arofdoubleM diagonal;     // P: the diagonal of J*J^T, as NormalMatrix sums it
    SymmetricEigen eigen;     // of J*J^T (primal) or J^T*J (dual)
    arofdoubleM coefficients; // per eigenvalue: v_i . g (primal) or w_i . r (dual), this step
};

// Forms the Gram matrix of the smaller side and decomposes it; false at a stop or a
// decomposition that could not be made.
bool FactorSystem(const ararofdoubleM& j, std::size_t mPoints, FactoredSystem& f,
                  const StopFlag* stop) {
    f.p = j.size();
    f.mPoints = mPoints;
    f.dual = f.p > mPoints;
    f.diagonal.assign(f.p, 0.0);
    for (std::size_t q = 0; q < f.p; ++q) {
        const double* row = j[q].data();
        double sum = 0.0;
        for (std::size_t c = 0; c < mPoints; ++c) sum += row[c] * row[c];
        f.diagonal[q] = sum;
    }
    ararofdoubleM gram;
    if (f.dual) {
        ararofdoubleM jt(mPoints, arofdoubleM(f.p));
        for (std::size_t q = 0; q < f.p; ++q)
            for (std::size_t c = 0; c < mPoints; ++c) jt[c][q] = j[q][c];
        if (StopRequested(stop)) return false;
        NormalMatrix(jt, f.p, gram, stop);
    } else {
        NormalMatrix(j, mPoints, gram, stop);
    }
    if (StopRequested(stop)) return false;
    const std::size_t size = gram.size();
    std::vector<double> flat(size * size);
    for (std::size_t r = 0; r < size; ++r)
        std::copy(gram[r].begin(), gram[r].end(),
                  flat.begin() + static_cast<std::ptrdiff_t>(r * size));
    ararofdoubleM().swap(gram);
    f.eigen = DecomposeSymmetric(std::move(flat), size, stop);
    return f.eigen.ok;
}

// coefficients := V^T*g (primal) or W^T*(obs - pred) (dual), for the step starting at pred.
void ProjectRightSide(const ararofdoubleM& j, const arofdoubleM& obs, const arofdoubleM& pred,
                      FactoredSystem& f) {
    arofdoubleM b;
    if (f.dual) {
        b.resize(f.mPoints);
        for (std::size_t c = 0; c < f.mPoints; ++c) b[c] = obs[c] - pred[c];
    } else {
        NormalRightSide(j, obs, pred, f.mPoints, b);
    }
    const std::size_t size = f.eigen.n;
    f.coefficients.assign(size, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        const double* vi = f.eigen.Vector(i);
        double sum = 0.0;
        for (std::size_t k = 0; k < size; ++k) sum += vi[k] * b[k];
        f.coefficients[i] = sum;
    }
}

// dm := the damped step for e^s.
void SolveFactored(const ararofdoubleM& j, const FactoredSystem& f, double lambda,
                   arofdoubleM& dm) {
    const std::size_t size = f.eigen.n;
    double wMax = f.dual ? std::fabs(lambda) : 0.0;
    for (double e : f.eigen.values) wMax = std::max(wMax, std::fabs(e + lambda));
    const double threshold = wMax * kSvdRelativeCutoff;
    arofdoubleM t(size, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        const double value = f.eigen.values[i] + lambda;
        if (!(std::fabs(value) >= threshold) || value == 0.0) continue;
        const double factor = f.coefficients[i] / value;
        const double* vi = f.eigen.Vector(i);
        for (std::size_t k = 0; k < size; ++k) t[k] += vi[k] * factor;
    }
    if (!f.dual) {
        dm = std::move(t);
        return;
    }
    dm.assign(f.p, 0.0);
    for (std::size_t q = 0; q < f.p; ++q) {
        const double* row = j[q].data();
        double sum = 0.0;
        for (std::size_t c = 0; c < f.mPoints; ++c) sum += row[c] * t[c];
        dm[q] = sum;
    }
}

// pred := J^T * m; returns the residual sum of squares.
double Predict(const ararofdoubleM& j, const arofdoubleM& obs, const arofdoubleM& m,
               arofdoubleM& pred) {
    const std::size_t mPoints = obs.size();
    pred.assign(mPoints, 0.0);
    for (std::size_t q = 0; q < j.size(); ++q) {
        const double mq = m[q];
        const double* row = j[q].data();
        for (std::size_t k = 0; k < mPoints; ++k) pred[k] += row[k] * mq;
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < mPoints; ++k) {
        const double r = pred[k] - obs[k];
        sum += r * r;
    }
    return sum;
}

} // namespace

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
    // One decomposition serves every damping of every step. It fails only at a stop.
    FactoredSystem factored;
    const bool decomposed = FactorSystem(j, obs.size(), factored, stop);
    if (StopRequested(stop) || !decomposed) return stopped();

    // Without a positive diagonal element the damping interval has no logarithm.
    double lambdaLo = 0.0;
    double lambdaHi = 0.0;
    if (!DampingIntervalFromDiagonal(factored.diagonal, lambdaLo, lambdaHi)) {
        result.end = ParameterRunEnd::NoSensitivity;
        return result;
    }

    ParameterSystem sys;
    sys.stop = stop;
    sys.m = m0;
    double sumOfSquares = Predict(j, obs, sys.m, sys.pred);
    for (int step = 0; step < iterations; ++step) {
        sumOfSquares = Predict(j, obs, sys.m, sys.pred);
        ProjectRightSide(j, obs, sys.pred, factored);
        sys.mSaved = CopyDoubles(sys.m);
        DampingProgressContext context;
        context.field = field;
        context.step = step;
        context.steps = iterations;
        context.sumOfSquares = sumOfSquares;
        const DampingTrial trial = [&](double s) -> std::optional<double> {
            sys.lambdaApplied = std::exp(s);
            SolveFactored(j, factored, sys.lambdaApplied, sys.dm);
            sys.m = CopyDoubles(sys.mSaved);
            for (std::size_t q = 0; q < sys.m.size(); ++q) sys.m[q] += sys.dm[q];
            return Predict(j, obs, sys.m, sys.pred);
        };
        const DampingChoice choice = ChooseDampingWith(
            sys, trial, [&] { return Predict(j, obs, sys.m, sys.pred); }, std::log(lambdaLo),
            std::log(lambdaHi), progress, context);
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
