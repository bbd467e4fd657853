#pragma once
// The linear least-squares problem of the parameter inversion on plain arrays, and the damped
// Gauss-Newton (Levenberg-Marquardt) steps that solve it.
//
// The anomaly is linear in the parameters: pred[j] = sum_q J[q][j] * m[q], with J one row per
// sub-polygon (its anomaly at unit density, g/cm3, or unit susceptibility, 1e-5 CGS) and one
// column per observation point. Each step solves (J*J^T + lambda*I) * dm = J*(obs - pred) for a
// damping lambda chosen by ScanDamping (inversion/damping.h) on its grid of 15 nodes. Nothing is
// held fixed, no bounds apply.
//
// Units: J in field units (mGal or nT) per unit parameter, obs in field units, the residual sum
// of squares in field units squared. Dampings are in the units of J*J^T.

#include <cstddef>
#include <functional>

#include "inversion/damping.h"
#include "inversion/progress.h"
#include "numerics/arrays.h"

namespace kv {

// Steps of one run from the "Inversion parameters" button.
inline constexpr int kParameterInversionSteps = 10;

// Working data of one run. Build it with MakeParameterSystem; TryDamping and ChooseDamping
// work on it.
struct ParameterSystem {
    ararofdoubleM j;            // P x M sensitivity
    arofdoubleM obs;            // M observed values
    ararofdoubleM n;            // P x P: J*J^T + lambdaApplied * I
    arofdoubleM m;              // P current parameters
    arofdoubleM mSaved;         // P parameters at the start of the current step
    arofdoubleM pred;           // M: J^T * m
    arofdoubleM g;              // P: J * (obs - pred) at mSaved
    arofdoubleM dm;             // P: the last step tried
    double lambdaApplied = 0.0; // the damping now on the diagonal of n
    // Looked at by the long loops (the normal matrix, the decomposition, the damping scan); a
    // stop asked through it leaves the step's numbers unfinished, to be dropped. May be null.
    const StopFlag* stop = nullptr;
};

// Sets up the system: n := J*J^T (upper triangle computed, lower mirrored), m and mSaved := m0,
// pred := J^T*m0, g := J*(obs - pred), lambdaApplied := 0, stop := `stop` (n is unfinished when
// a stop was asked while it was formed).
// Preconditions: every row of j has obs.size() elements, m0 has j.size() elements.
ParameterSystem MakeParameterSystem(ararofdoubleM j, arofdoubleM obs, arofdoubleM m0,
                                    const StopFlag* stop = nullptr);

// pred := J^T * m. Returns the residual sum of squares sum_j (pred[j] - obs[j])^2.
double PredictParameterSystem(ParameterSystem& sys);

// g := J * (obs - pred), from the current pred.
void UpdateGradient(ParameterSystem& sys);

// One trial step with damping e^s: shifts the diagonal of n by (e^s - lambdaApplied) and sets
// lambdaApplied := e^s, solves n * dm = g (SolveSvd, relative cut-off 1e-4), sets
// m := mSaved + dm and pred := J^T * m. Returns the residual sum of squares at that m.
double TryDamping(ParameterSystem& sys, double s);

struct DampingChoice {
    DampingEnd end = DampingEnd::Chosen;
    double lambda = 0.0;       // the chosen damping e^(t_best) (Chosen only)
    double sumOfSquares = 0.0; // residual sum of squares at the resulting m
};

// What the damping search tells the progress callback besides the trial number and misfit.
struct DampingProgressContext {
    InversionField field = InversionField::Gravity;
    int step = 0;
    int steps = 0;
    double sumOfSquares = 0.0; // the misfit at mSaved, reported before the first trial
};

// ScanDamping (the parameter grid: 15 nodes, the coarse scan stopping when the misfit rises)
// with TryDamping on the system as the trial and the progress callback (when set) as the pause,
// followed by TryDamping(t_best) once more, so that n, lambdaApplied and m belong to the choice.
// PerfectFit leaves m at the trial that fitted exactly; NotFinite sets m := mSaved; Stopped leaves
// m at the last trial (the caller discards it).
DampingChoice ChooseDamping(ParameterSystem& sys, double sLo, double sHi,
                            const ProgressCallback& progress = {},
                            const DampingProgressContext& context = {});

// The first damping interval from the diagonal of J*J^T: [max(0.1*d_min, 1e-4*d_max),
// 20*d_max]. False, with the outputs untouched, when no diagonal element is positive.
bool InitialDampingInterval(const ararofdoubleM& n, double& lambdaLo, double& lambdaHi);

// How a run on a parameter system ended.
enum class ParameterRunEnd {
    Completed,     // all steps taken
    PerfectFit,    // a trial fitted exactly; the run ended with its parameters
    NotFinite,     // the misfit stopped being finite; the run ended with the last good parameters
    NoUnknowns,    // P = 0: nothing to adjust
    NoSensitivity, // no positive diagonal element of J*J^T: the data do not see the parameters
    Stopped,       // the progress callback asked to stop
    Refused,       // m0 or a row of J does not fit the sizes of J and obs
};

struct ParameterRunResult {
    ParameterRunEnd end = ParameterRunEnd::Completed;
    arofdoubleM m;             // the parameters reached; m0 unchanged for NoUnknowns,
                               // NoSensitivity, Stopped and Refused
    int steps = 0;             // steps completed
    double sumOfSquares = 0.0; // residual sum of squares at m
    double lambda = 0.0;       // the last damping chosen (0 before the first)
};

// Runs `iterations` damped Gauss-Newton steps from m0. J does not change from step to step, so
// one symmetric eigendecomposition serves every damping of every step: of J*J^T with no more
// unknowns than points, else of the smaller J^T*J, the step then mapped back through J (nothing
// of size P x P is formed; memory grows with P x M). Each trial equals TryDamping's solve up to
// rounding. The first damping interval is
// [max(0.1*d_min, 1e-4*d_max), 20*d_max] with d_min, d_max the smallest and largest diagonal
// elements of J*J^T; after each step it becomes one decade either side of the damping chosen.
// J must have obs.size() columns and m0 one element per row (Refused otherwise). The callback
// is called before every coarse damping trial; false stops the run. iterations <= 0 completes
// at once with m = m0. A stop asked through `stop` (from another thread, a signal handler) ends
// the run Stopped within milliseconds, wherever it is: forming J*J^T, in a decomposition, between
// damping trials.
ParameterRunResult SolveParameterSystem(const ararofdoubleM& j, const arofdoubleM& obs,
                                        const arofdoubleM& m0, int iterations,
                                        const ProgressCallback& progress = {},
                                        InversionField field = InversionField::Gravity,
                                        const StopFlag* stop = nullptr);

} // namespace kv
