#pragma once
// The geometry inversion: moves nodes of the section's model so that the calculated gravity and
// magnetic curves fit the observed ones, densities and susceptibilities held fixed.
//
// Each pass works on the calculation model of the forward run (bodies touching the box sides or
// bottom extended, ForwardState::calcBodies/calcNodes) and takes damped Gauss-Newton steps:
// the Jacobian is analytic (edgederivative.h), per-node bounds keep every node between its
// neighbouring edges (geomvariables.h), and the damping of each step is chosen by a scan of the
// misfit on a logarithmic grid. Gravity (mGal) and magnetic (nT) data, when both are present,
// enter one least-squares system, unweighted unless the caller weighs them (GeometryWeights).
// A chosen step is kept only when it leaves the model well-formed and does not raise the misfit;
// otherwise it is halved a few times, and when no shortened step will do the pass ends with the
// model as it was. After every kept step the moved coordinate is written back into the
// section's model. Nodes marked fixed never move.
//
// Units: metres (x along the profile, z depth growing downward), mGal, nT. Unweighted sums of
// squares are in mGal^2 + nT^2 as they come.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "inversion/damping.h"
#include "inversion/edgederivative.h"
#include "inversion/geomvariables.h"
#include "inversion/progress.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// Steps of one pass from the "Inversion geometry" button.
inline constexpr int kGeometryInversionSteps = 5;
// Nodes of the coarse damping grid and points of the fine search between the same ends
// (ScanDamping, inversion/damping.h, evaluating every node).
inline constexpr int kGeometryDampingGridNodes = 18;
inline constexpr int kGeometryDampingFinePoints = 26;
// How often a chosen step that would break the model or raise the misfit is halved before the
// pass gives up (the last try moves 1/64 of the step).
inline constexpr int kGeometryStepHalvings = 6;

// How the gravity (mGal) and magnetic (nT) residuals weigh in the joint sum of squares:
// S = gravity * sum (pred - obs)^2 over the gravity records + magnetic * the same over the
// magnetic records. Both 1 is the plain sum (the default), so mGal^2 and nT^2 add as they come
// and the set with the larger numbers decides the fit.
struct GeometryWeights {
    double gravity = 1.0;  // per mGal^2
    double magnetic = 1.0; // per nT^2
    bool Unweighted() const { return gravity == 1.0 && magnetic == 1.0; }
};

// Balanced weights: each present data set weighed by 1 / spread^2, the spread being the root of
// the mean squared deviation of its observed values from their mean, so that both sets count
// alike whatever their units. A set that is absent, empty or without spread keeps weight 1.
GeometryWeights SpreadWeights(const Survey& survey);

// Why a run with these weights could only find its misfit nowhere finite; empty when it can run.
// A weight must be a positive finite number, and the weighted sums of the run must stay finite:
// for each present set, weight * sum (|observed| + |calculated|)^2, which bounds the weighted
// sum of squares from the start down to a prediction of zero, and the two together. Checked
// before a run by the command line and the window alike.
std::string GeometryWeightsProblem(const GeometryWeights& weights, const Survey& survey);

// What the program and the command line hand to a run besides the data.
struct GeometryInversionHooks {
    // The message loop: called before every damping trial, after every step and between the
    // passes of "XY-inversion". Returning false stops the run; a stopped run leaves the
    // section's model (and the records' calculated values and the curves) as they were before
    // the run started.
    ProgressCallback progress;
    // Called after every step has written the moved coordinates into the section's model and
    // the curves have been updated: the section view rebuilds its shapes (RebuildShapes) and the
    // charts redraw.
    std::function<void()> modelWritten;
    // Takes an undo snapshot of the section's model (PushUndo); used by RunGeometryInversion.
    std::function<void()> pushUndo;
    // The weighing of the two data sets in the joint system; the plain sum by default.
    GeometryWeights weights;
    // Asked from another thread or a signal handler: stops the run as the progress callback
    // does, but at once, inside a long step too (the Jacobian, the normal matrix, its
    // decomposition, between damping trials and halvings). May be null.
    const StopFlag* stop = nullptr;
};

// Working data of one pass. The calculation model it moves is forward.calcBodies/calcNodes.
struct GeometryPass {
    GeometryPass(Survey& s, ForwardState& f, GeometryMode m) : survey(s), forward(f), mode(m) {}

    Survey& survey;
    ForwardState& forward;
    GeometryMode mode;
    ModelBox box;                      // of the section's model
    bool backgroundOpen = false;       // the background ring was cut to its ground-surface run
    arofdoubleM gravityX, gravityZ;    // points of the gravity records (when present)
    arofdoubleM magneticX, magneticZ;  // points of the magnetic records (when present)
    arofdoubleM obs;                   // observed: gravity records, then magnetic records
    arofdoubleM pred;                  // calculated for the current calculation geometry
    int variables = 0;                 // U
    std::vector<GeometryBound> bounds; // U
    ararofdoubleM j;                   // U x M: d pred[j] / d coordinate of variable k
    ararofdoubleM n;                   // U x U: J*J^T + lambdaApplied on the diagonal
    arofdoubleM g;                     // U: J*(obs - pred)
    arofdoubleM dm;                    // U: the last step tried
    Tnodes snapshot;                   // calculation nodes at the start of the step
    double lambdaApplied = 0.0;        // damping now on the diagonal of n
    GeometryWeights weights;           // of the sum of squares; J and g carry their roots
    // n's decomposition, made at the first trial of a step and used by every damped solve of
    // that step (GeometryJacobian clears it).
    DampedNormalSystem normalSystem;
    // Looked at by the long loops; a stop leaves the step's numbers unfinished, to be dropped.
    const StopFlag* stop = nullptr;
    // When some rings of the calculation model hold no node with a variable and others do
    // (SplitStaticRings): the rings that move (the background ring in its place), and the field
    // of all the others at the gravity and the magnetic records, computed once for the pass.
    bool staticSplit = false;
    AllSpolygon movingBodies;
    arofdoubleM gravityStatic, magneticStatic;
};

// Evaluates GravityField and MagneticField on the calculation model (bodies, nodes) for the data
// sets present, stores the results in the records' `calculated` and returns them concatenated
// in pred, gravity first. An observation point on a node stops that field's sum; the report
// then carries the message and pred is incomplete. So does a stop asked through `stop`.
ForwardReport ComputePrediction(Survey& survey, const AllSpolygon& bodies, const Tnodes& nodes,
                                arofdoubleM& pred, const StopFlag* stop = nullptr);

// Prepares the pass's trial predictions (PassPrediction) when some rings of the calculation
// model hold no node with a variable (nodes of the other mode, fixed ones) and others do: the
// fields of the rings that do not move, at the records of the present data sets, computed once.
// Without such rings, or without rings that move, leaves staticSplit false.
void SplitStaticRings(GeometryPass& pass);

// ComputePrediction on the pass's calculation nodes `nodes`: with staticSplit, the rings that
// move computed anew and the field of the others added at every record (equal to the whole sum
// up to rounding, within 1e-12 of the largest value); else the whole model, as ComputePrediction.
ForwardReport PassPrediction(GeometryPass& pass, const Tnodes& nodes);

// Sum over j of (pred[j] - obs[j])^2, unweighted.
double GeometrySumOfSquares(const arofdoubleM& pred, const arofdoubleM& obs);

// The pass's sum of squares of pred against obs: GeometrySumOfSquares when unweighted, else the
// gravity part (the first gravity-point-count entries) and the magnetic part each times its
// weight.
double GeometrySumOfSquares(const GeometryPass& pass);

// Sets up a pass: point arrays and obs from the records of the present data sets, the
// calculation model built as the forward run builds it (MakeCalculationModel, factor 5), the
// variables numbered. Leaves pred empty.
GeometryPass MakeGeometryPass(Survey& survey, const ModelState& view, ForwardState& forward,
                              GeometryMode mode);

// j := the Jacobian at the current calculation geometry: for every ring but the background ring
// and every position whose node has a variable k, NodeFieldDerivative of the gravity points into
// row k's first columns and of the magnetic points into the columns that follow; a node shared
// by several rings collects the derivatives of all (2-D rings through AddRingNodeDerivatives:
// within 1e-12 of the largest value of those sums). With weights, each column of J is scaled by
// the root of its set's weight. Then n := J*J^T, g := J*(obs - pred) (the residuals scaled
// alike) and lambdaApplied := 0.
void GeometryJacobian(GeometryPass& pass);

// The damping interval of a step: [d_min/5, 10*d_max], d_min the smallest positive and d_max
// the largest diagonal element of n. False, outputs untouched, when none is positive.
bool GeometryDampingInterval(const ararofdoubleM& n, double& lambdaLo, double& lambdaHi);

// One trial step, s = ln(lambda): the diagonal of n is shifted to lambda, dm := SolveSvd(n, g)
// (computed from the step's one decomposition of n, SolveDampedNormal, equal up to rounding),
// the calculation nodes := the snapshot with each variable's coordinate moved by dm[k] and
// clamped to [bounds[k].lo, bounds[k].hi], pred := ComputePrediction (refreshing the records'
// calculated values).
struct GeometryTrial {
    double sumOfSquares = 0.0; // at the trial geometry (meaningful when report.ok())
    ForwardReport report;
};
GeometryTrial TryGeometryStep(GeometryPass& pass, double s);
// TryGeometryStep(s1) and TryGeometryStep(s2) with the two forward runs side by side, each on a
// core of its own: the same two trials, bit for bit; the pass is left as TryGeometryStep(s2)
// leaves it.
std::pair<GeometryTrial, GeometryTrial> TryGeometryStepPair(GeometryPass& pass, double s1,
                                                            double s2);

// How a damping search or a pass ended.
enum class GeometryEnd {
    Completed,         // a damping was chosen / all steps taken
    PerfectFit,        // a sum of squares of exactly 0: the fit cannot improve (and its
                       // logarithm is undefined); the pass ends with that geometry
    NotFinite,         // the misfit was nowhere finite; the step is dropped
    NoVariables,       // U = 0: nothing moves
    NoDamping,         // no positive diagonal element of J*J^T: the data do not see the nodes
    ObservationOnNode, // an observation point lies on a node; nothing of that step is kept
    EdgesCross,        // the step, halved kGeometryStepHalvings times, would still have broken
                       // the model (edges crossing, a ring reversed, an edge of length zero);
                       // it is dropped and the pass ends with the model as it was
    NoDescent,         // the step, however halved, would have raised the misfit; dropped
    Stopped,           // the progress callback asked to stop
};

struct GeometryDampingChoice {
    GeometryEnd end = GeometryEnd::Completed;
    double lambda = 0.0;       // e^(t_best) (Completed only)
    double sumOfSquares = 0.0; // at the resulting geometry (Completed, PerfectFit)
    ForwardReport report;      // ObservationOnNode: the messages
};

// What a damping search tells the progress callback besides the trial and the misfit.
struct GeometryProgressContext {
    int step = 0;
    int steps = 0;
    double sumOfSquares = 0.0; // at the start of the step
};

// The damping search between s_lo < s_hi (logarithms of the damping), on n = J*J^T +
// lambdaApplied as GeometryJacobian leaves it (lambdaApplied 0) and TryGeometryStep keeps it:
// ScanDamping with TryGeometryStep as the trial and the progress callback as the pause. 18
// grid nodes s_k = s_lo + (s_hi - s_lo)*k/17, for k = 17 down to 0: the progress callback, then
// v_k := ln TryGeometryStep(s_k), all 18 evaluated; smoothing w_0 = (2v_0 + v_1)/3,
// w_i = (2v_i + v_(i-1) + v_(i+1))/4, w_17 = (2v_17 + v_16)/3; fine search of the spline through
// (s_k, w_k) at t_j = s_lo + (s_hi - s_lo)*j/25, j = 0 .. 25, keeping the smallest value (only a
// strictly smaller one replaces the best, which starts at 1e19); then TryGeometryStep(t_best),
// so that the calculation nodes, pred and the records hold the chosen step.
// A trial with a sum of squares of 0 ends the search there (PerfectFit). ObservationOnNode,
// NotFinite and Stopped leave the calculation nodes at the last trial; the caller restores them.
GeometryDampingChoice ChooseGeometryDamping(GeometryPass& pass, double sLo, double sHi,
                                            const ProgressCallback& progress = {},
                                            const GeometryProgressContext& context = {});

// Copies the moved coordinate (z vertical, x horizontal) of every node from index 4 up to the
// last node of the section's model whose calculation copy has a variable into the section's
// node, and into its scratch copy (savedz, savedx). Duplicated nodes exist only in the
// calculation model and are not written.
void WriteBackGeometry(GeometryMode mode, const Tnodes& calcNodes, Tnodes& viewNodes);

struct GeometryPassResult {
    GeometryEnd end = GeometryEnd::Completed;
    GeometryMode mode = GeometryMode::Vertical;
    int variables = 0;         // U
    int steps = 0;             // steps written back into the section's model
    double sumOfSquares = 0.0; // at the final calculation geometry (before the pass for
                               // NoVariables, ObservationOnNode at the start, and Stopped)
    ForwardReport report;      // ObservationOnNode: the messages, once for the whole pass
};

// One pass of `iterations` steps (InvertGeometry(5, vertical) is the "Y-Inversion"):
// builds the pass (MakeGeometryPass), pred := ComputePrediction, then for every step the bounds,
// the Jacobian, the damping interval, the snapshot of the calculation nodes and
// ChooseGeometryDamping; the chosen step is tested (the section's model with it must pass
// CheckModelShape, and its sum of squares must not exceed the one at the start of the step)
// and halved toward the start of the step until it passes, at most kGeometryStepHalvings times;
// the kept step is written into the section's model (WriteBackGeometry), UpdateCurves refreshes
// the curves, hooks.modelWritten runs and then hooks.progress. The sums of squares are weighed
// with hooks.weights. The shape test is the geometry's alone, never the nodes' cached statuses;
// when the shape is already broken at the start of the pass, a step passes it when it brings no
// fault of the shape that the start did not have (FindShapeFaults), so every pass is guarded.
// Ends early, keeping the steps already written:
// - U = 0 or no positive diagonal: at once, without change of the geometry;
// - a sum of squares of 0: with the geometry that reached it;
// - an observation point on a node: that step writes nothing; the calculation nodes and the
//   records' calculated values go back to the start of the step;
// - a misfit nowhere finite: that step is dropped likewise;
// - no halving of the step is valid (EdgesCross) or lowers the misfit (NoDescent): likewise.
// Stopped by the callback: `view`, the records of `survey` and `forward` are restored to their
// state at the call.
GeometryPassResult InvertGeometry(int iterations, GeometryMode mode, Survey& survey,
                                  ModelState& view, ForwardState& forward,
                                  const GeometryInversionHooks& hooks = {});

// The three items of the "Inversion geometry" button's mode menu.
enum class GeometryInversionKind {
    Y,  // "Y-Inversion": one vertical pass
    X,  // "X-inversion": one horizontal pass
    XY, // "XY-inversion": vertical, horizontal, vertical, horizontal
};

struct GeometryRunResult {
    bool ran = false;     // observed data were loaded, so passes were run
    bool stopped = false; // the callback stopped the run; everything is as before it
    std::vector<GeometryPassResult> passes;
    ForwardReport report; // an observation point on a node: the messages, once; the run ended
    Misfit misfitBefore;  // CalcEps at the start (the records of the last forward run)
    Misfit misfit;        // CalcEps at the end

    // Steps written into the section's model, over all passes.
    int StepsKept() const;
    // Steps dropped because, however shortened, they would have broken the model (a pass ends
    // at such a step: EdgesCross).
    int StepsDroppedAsBreaking() const;
};

// The button's action on the core's side. The caller disables the main window before and
// enables it after. Sequence: hooks.pushUndo; if observed data are loaded: hooks.pushUndo, the
// progress callback once, then the passes of `kind` (`iterations` steps each; the button makes
// 5, the command line may ask for another count), with the progress callback
// after each pass of "XY-inversion"; then hooks.pushUndo and CalcEps. A pass ended by an
// observation point on a node ends the run (its message is reported once); the other early
// ends of a pass go on with the next pass. A stop restores the state before the run.
// Every report of the run carries the pass's place in it (passIndex of passes). The previous
// curves stay those from before the run, through every step: the run is compared with the model
// it started from, not with its own last step.
GeometryRunResult RunGeometryInversion(GeometryInversionKind kind, Survey& survey, ModelState& view,
                                       ForwardState& forward,
                                       const GeometryInversionHooks& hooks = {},
                                       int iterations = kGeometryInversionSteps);

} // namespace kv
