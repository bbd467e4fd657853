#include "inversion/geominversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "forward/calcmodel.h"
#include "inversion/damping.h"
#include "model/modelindex.h"
#include "model/wellformed.h"
#include "numerics/numbers.h"
#include "numerics/parallel.h"
#include "numerics/svd.h"

namespace kv {

namespace {

// Everything a run changes, to put back when the callback stops it.
struct RunState {
    ModelState view;
    tdata gravity, magnetic;
    ForwardState forward;

    static RunState Take(const Survey& survey, const ModelState& view,
                         const ForwardState& forward) {
        return {view, survey.gravity, survey.magnetic, forward};
    }
    void Restore(Survey& survey, ModelState& v, ForwardState& f) const {
        v = view;
        survey.gravity = gravity;
        survey.magnetic = magnetic;
        f = forward;
    }
};

// The records' calculated values, saved at the start of a step.
struct CalculatedValues {
    arofdoubleM gravity, magnetic;

    static CalculatedValues Take(const Survey& survey) {
        CalculatedValues c;
        for (const ObservationRecord& r : survey.gravity) c.gravity.push_back(r.calculated);
        for (const ObservationRecord& r : survey.magnetic) c.magnetic.push_back(r.calculated);
        return c;
    }
    void Restore(Survey& survey) const {
        for (std::size_t i = 0; i < survey.gravity.size() && i < gravity.size(); ++i)
            survey.gravity[i].calculated = gravity[i];
        for (std::size_t i = 0; i < survey.magnetic.size() && i < magnetic.size(); ++i)
            survey.magnetic[i].calculated = magnetic[i];
    }
};

InversionField ReportedField(const Survey& survey) {
    return survey.gravityPresent ? InversionField::Gravity : InversionField::Magnetic;
}

int PassNumber(GeometryMode mode) {
    return mode == GeometryMode::Vertical ? 0 : 1;
}

// Lets the caller's message loop run; false when it asks to stop.
bool Pause(const ProgressCallback& progress, const InversionProgress& p) {
    return !progress || progress(p);
}

void AppendObserved(const tdata& data, arofdoubleM& obs) {
    for (const ObservationRecord& r : data) obs.push_back(r.observed);
}

double& Moving(GeometryMode mode, Tnode& node) {
    return mode == GeometryMode::Vertical ? node.z : node.x;
}
double Moving(GeometryMode mode, const Tnode& node) {
    return mode == GeometryMode::Vertical ? node.z : node.x;
}

// The calculated values of the survey in the order of the inversion's points: gravity stations,
// then magnetic stations.
void CollectPrediction(const Survey& survey, arofdoubleM& pred) {
    pred.clear();
    if (survey.gravityPresent)
        for (const ObservationRecord& r : survey.gravity) pred.push_back(r.calculated);
    if (survey.magneticPresent)
        for (const ObservationRecord& r : survey.magnetic) pred.push_back(r.calculated);
}

} // namespace

ForwardReport ComputePrediction(Survey& survey, const AllSpolygon& bodies, const Tnodes& nodes,
                                arofdoubleM& pred, const StopFlag* stop) {
    const ForwardReport report = ComputeFields(survey, bodies, nodes, stop);
    CollectPrediction(survey, pred);
    return report;
}

void SplitStaticRings(GeometryPass& pass) {
    pass.staticSplit = false;
    pass.movingBodies.clear();
    pass.gravityStatic.clear();
    pass.magneticStatic.clear();
    const AllSpolygon& bodies = pass.forward.calcBodies;
    const Tnodes& nodes = pass.forward.calcNodes;
    AllSpolygon moving(2);
    AllSpolygon rest(bodies.size());
    if (!bodies.empty() && !bodies[0].empty()) moving[0].push_back(bodies[0][0]);
    bool anyRest = false;
    ForEachOrdinaryRing(bodies, [&](int b, int, const Polygon& ring) {
        const bool moves = std::any_of(ring.nodes.begin(), ring.nodes.end(), [&](int n) {
            return n >= 0 && static_cast<std::size_t>(n) < nodes.size() &&
                   nodes[static_cast<std::size_t>(n)].invindex >= 0;
        });
        if (moves) {
            moving[1].push_back(ring);
        } else {
            rest[static_cast<std::size_t>(b)].push_back(ring);
            anyRest = true;
        }
    });
    if (!anyRest || moving[1].empty()) return;
    Survey work = pass.survey;
    const ForwardReport report = ComputeFields(work, rest, nodes, pass.stop);
    if (!report.ok() || StopRequested(pass.stop)) return; // the whole model, as before
    if (work.gravityPresent)
        for (const ObservationRecord& r : work.gravity) pass.gravityStatic.push_back(r.calculated);
    if (work.magneticPresent)
        for (const ObservationRecord& r : work.magnetic)
            pass.magneticStatic.push_back(r.calculated);
    pass.movingBodies = std::move(moving);
    pass.staticSplit = true;
}

namespace {

// PassPrediction into the records of `survey` (the pass's or a copy of it) and into `pred`.
ForwardReport PredictionInto(const GeometryPass& pass, Survey& survey, const Tnodes& nodes,
                             arofdoubleM& pred) {
    if (!pass.staticSplit)
        return ComputePrediction(survey, pass.forward.calcBodies, nodes, pred, pass.stop);
    const ForwardReport report = ComputeFields(survey, pass.movingBodies, nodes, pass.stop);
    for (std::size_t i = 0; i < survey.gravity.size() && i < pass.gravityStatic.size(); ++i)
        survey.gravity[i].calculated += pass.gravityStatic[i];
    for (std::size_t i = 0; i < survey.magnetic.size() && i < pass.magneticStatic.size(); ++i)
        survey.magnetic[i].calculated += pass.magneticStatic[i];
    CollectPrediction(survey, pred);
    return report;
}

} // namespace

ForwardReport PassPrediction(GeometryPass& pass, const Tnodes& nodes) {
    return PredictionInto(pass, pass.survey, nodes, pass.pred);
}

double GeometrySumOfSquares(const arofdoubleM& pred, const arofdoubleM& obs) {
    double sum = 0.0;
    const std::size_t m = std::min(pred.size(), obs.size());
    for (std::size_t j = 0; j < m; ++j) sum += (pred[j] - obs[j]) * (pred[j] - obs[j]);
    return sum;
}

namespace {

// GeometrySumOfSquares(pass) of another prediction.
double SumOfSquaresOf(const GeometryPass& pass, const arofdoubleM& pred) {
    if (pass.weights.Unweighted()) return GeometrySumOfSquares(pred, pass.obs);
    const std::size_t m = std::min(pred.size(), pass.obs.size());
    const std::size_t mg = pass.survey.gravityPresent ? std::min(pass.gravityX.size(), m) : 0;
    double gravity = 0.0;
    double magnetic = 0.0;
    for (std::size_t j = 0; j < mg; ++j)
        gravity += (pred[j] - pass.obs[j]) * (pred[j] - pass.obs[j]);
    for (std::size_t j = mg; j < m; ++j)
        magnetic += (pred[j] - pass.obs[j]) * (pred[j] - pass.obs[j]);
    return pass.weights.gravity * gravity + pass.weights.magnetic * magnetic;
}

} // namespace

double GeometrySumOfSquares(const GeometryPass& pass) {
    return SumOfSquaresOf(pass, pass.pred);
}

std::string GeometryWeightsProblem(const GeometryWeights& weights, const Survey& survey) {
    double total = 0.0;
    for (const auto& [present, data, weight, name] :
         {std::tuple{survey.gravityPresent, &survey.gravity, weights.gravity, "gravity"},
          std::tuple{survey.magneticPresent, &survey.magnetic, weights.magnetic, "magnetic"}}) {
        if (!(weight > 0.0 && std::isfinite(weight)))
            return std::string("the ") + name + " weight " + MessageNumber(weight) +
                   " is not a positive finite number";
        if (!present) continue;
        double sum = 0.0;
        for (const ObservationRecord& r : *data) {
            const double a = std::fabs(r.observed) + std::fabs(r.calculated);
            sum += a * a;
        }
        const double weighted = weight * sum;
        total += weighted;
        if (!std::isfinite(weighted) || !std::isfinite(total))
            return std::string("the ") + name + " weight " + MessageNumber(weight) +
                   " is too large for these data: the weighted sum of squares would not be a "
                   "finite number";
    }
    return {};
}

GeometryWeights SpreadWeights(const Survey& survey) {
    const auto weight = [](bool present, const tdata& data) {
        if (!present || data.empty()) return 1.0;
        double mean = 0.0;
        for (const ObservationRecord& r : data) mean += r.observed;
        mean /= static_cast<double>(data.size());
        double squares = 0.0;
        for (const ObservationRecord& r : data)
            squares += (r.observed - mean) * (r.observed - mean);
        const double variance = squares / static_cast<double>(data.size());
        return variance > 0.0 && std::isfinite(variance) ? 1.0 / variance : 1.0;
    };
    GeometryWeights w;
    w.gravity = weight(survey.gravityPresent, survey.gravity);
    w.magnetic = weight(survey.magneticPresent, survey.magnetic);
    return w;
}

GeometryPass MakeGeometryPass(Survey& survey, const ModelState& view, ForwardState& forward,
                              GeometryMode mode) {
    GeometryPass pass(survey, forward, mode);
    pass.box = view.box;
    if (survey.gravityPresent) {
        ObservationArrays(survey.gravity, pass.gravityX, pass.gravityZ);
        AppendObserved(survey.gravity, pass.obs);
    }
    if (survey.magneticPresent) {
        ObservationArrays(survey.magnetic, pass.magneticX, pass.magneticZ);
        AppendObserved(survey.magnetic, pass.obs);
    }
    MakeCalculationModel(survey, view, kForwardExtensionFactor, forward.calcBodies,
                         forward.calcNodes);
    // With topography the calculation model holds only the ground-surface run of the
    // background ring, an open line; without, the whole ring as it is.
    pass.backgroundOpen = !view.bodies.empty() && !view.bodies[0].empty() &&
                          !forward.calcBodies.empty() && !forward.calcBodies[0].empty() &&
                          forward.calcBodies[0][0].nodes != view.bodies[0][0].nodes;
    pass.variables = NumberGeometryVariables(mode, view.box, forward.calcNodes);
    return pass;
}

void GeometryJacobian(GeometryPass& pass) {
    const std::size_t u = static_cast<std::size_t>(std::max(pass.variables, 0));
    const std::size_t mg = pass.survey.gravityPresent ? pass.gravityX.size() : 0;
    const std::size_t mm = pass.survey.magneticPresent ? pass.magneticX.size() : 0;
    const std::size_t m = mg + mm;
    const AllSpolygon& bodies = pass.forward.calcBodies;
    const Tnodes& nodes = pass.forward.calcNodes;
    const NormalField normal = SurveyNormalField(pass.survey);

    // Every row m long; each thread zeroes its own columns before it sums into them.
    pass.j.resize(u);
    for (arofdoubleM& row : pass.j) row.resize(m);
    // Gravity and magnetic stations at the same points (the usual profile): one evaluation of an
    // edge's geometry at a point serves both fields' columns.
    const bool samePoints =
        mg > 0 && mg == mm && pass.gravityX == pass.magneticX && pass.gravityZ == pass.magneticZ;
    const std::size_t items = samePoints ? mg : m;
    // The points (columns) are split across threads; every column sums its rings and positions
    // in the same order on any thread.
    const double work = 4.0 * static_cast<double>(u) * static_cast<double>(m);
    const auto range = [&](std::size_t begin, std::size_t end, std::size_t) {
        const std::size_t gBegin = samePoints ? begin : std::min(begin, mg);
        const std::size_t gEnd = samePoints ? end : std::min(end, mg);
        const std::size_t mBegin = samePoints ? begin : std::max(begin, mg) - mg;
        const std::size_t mEnd = samePoints ? end : std::max(end, mg) - mg;
        for (arofdoubleM& row : pass.j) {
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(gBegin),
                      row.begin() + static_cast<std::ptrdiff_t>(gEnd), 0.0);
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(mg + mBegin),
                      row.begin() + static_cast<std::ptrdiff_t>(mg + mEnd), 0.0);
        }
        std::vector<double*> rows;
        ForEachOrdinaryRing(bodies, [&](int, int, const Polygon& ring) {
            if (StopRequested(pass.stop)) return; // J is dropped
            const EdgeFieldSource gravity = RingFieldSource(InversionField::Gravity, ring, normal);
            const EdgeFieldSource magnetic =
                RingFieldSource(InversionField::Magnetic, ring, normal);
            // A ring of zero density (susceptibility) adds only zeros to its field's columns.
            const bool withGravity = gEnd > gBegin && gravity.gravityStrength != 0.0;
            // A ring of finite strike length is also magnetised along the strike (jy).
            const bool withMagnetic =
                mEnd > mBegin && (magnetic.jx != 0.0 || magnetic.jz != 0.0 || magnetic.jy != 0.0);
            if (!withGravity && !withMagnetic) return;
            // Row k's column of point 0 for every position whose node has a variable k; edges
            // between two nodes that do not move are not evaluated.
            bool anyMoving = false;
            rows.assign(ring.nodes.size(), nullptr);
            for (std::size_t pos = 0; pos < ring.nodes.size(); ++pos) {
                const int k = nodes.at(static_cast<std::size_t>(ring.nodes[pos])).invindex;
                if (k < 0 || static_cast<std::size_t>(k) >= u) continue;
                rows[pos] = pass.j[static_cast<std::size_t>(k)].data();
                anyMoving = true;
            }
            if (!anyMoving) return;
            if (samePoints && withGravity && withMagnetic) {
                const EdgeFieldSource both[] = {gravity, magnetic};
                const std::size_t offsets[] = {gBegin, mg + mBegin};
                AddRingNodeDerivatives(both, 2, pass.mode, ring, nodes,
                                       pass.gravityX.data() + gBegin, pass.gravityZ.data() + gBegin,
                                       gEnd - gBegin, rows.data(), offsets);
                return;
            }
            if (withGravity) {
                const std::size_t offset = gBegin;
                AddRingNodeDerivatives(&gravity, 1, pass.mode, ring, nodes,
                                       pass.gravityX.data() + gBegin, pass.gravityZ.data() + gBegin,
                                       gEnd - gBegin, rows.data(), &offset);
            }
            if (withMagnetic) {
                const std::size_t offset = mg + mBegin;
                AddRingNodeDerivatives(
                    &magnetic, 1, pass.mode, ring, nodes, pass.magneticX.data() + mBegin,
                    pass.magneticZ.data() + mBegin, mEnd - mBegin, rows.data(), &offset);
            }
        });
    };
    ParallelRanges(items, ParallelThreadsFor(items, work, 2e5), range);

    const std::size_t columns = std::min({m, pass.obs.size(), pass.pred.size()});
    if (pass.weights.Unweighted()) {
        NormalMatrix(pass.j, m, pass.n, pass.stop);
        NormalRightSide(pass.j, pass.obs, pass.pred, columns, pass.g);
    } else {
        // Weighted least squares as the plain one on scaled rows: sqrt(w) on every column of J
        // and on every residual gives J*W*J^T and J*W*(obs - pred).
        arofdoubleM root(m, std::sqrt(pass.weights.magnetic));
        std::fill(root.begin(), root.begin() + static_cast<std::ptrdiff_t>(mg),
                  std::sqrt(pass.weights.gravity));
        for (arofdoubleM& row : pass.j)
            for (std::size_t c = 0; c < m; ++c) row[c] *= root[c];
        arofdoubleM obs(columns), pred(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            obs[c] = root[c] * pass.obs[c];
            pred[c] = root[c] * pass.pred[c];
        }
        NormalMatrix(pass.j, m, pass.n, pass.stop);
        NormalRightSide(pass.j, obs, pred, columns, pass.g);
    }
    pass.lambdaApplied = 0.0;
    pass.normalSystem = {};
}

bool GeometryDampingInterval(const ararofdoubleM& n, double& lambdaLo, double& lambdaHi) {
    double dMin = 0.0;
    double dMax = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < n.size() && i < n[i].size(); ++i) {
        const double d = n[i][i];
        if (!(d > 0.0)) continue;
        dMin = any ? std::min(dMin, d) : d;
        dMax = any ? std::max(dMax, d) : d;
        any = true;
    }
    if (!any) return false;
    lambdaLo = dMin / 5.0;
    lambdaHi = 10.0 * dMax;
    return true;
}

namespace {

// The calculation nodes of the step with damping e^s: the snapshot moved by the damped solve,
// each coordinate clamped to its bounds. n's diagonal carries e^s afterwards.
void StepNodes(GeometryPass& pass, double s, Tnodes& nodes) {
    // One decomposition of n per step serves every damping: the search changes only the
    // filter factors of its singular values.
    if (!pass.normalSystem.ok)
        DecomposeNormalMatrix(pass.n, pass.lambdaApplied, pass.normalSystem, pass.stop);
    const double lambda = std::exp(s);
    ApplyDamping(pass.n, pass.lambdaApplied, lambda);

    pass.dm.assign(pass.n.size(), 0.0);
    if (!SolveDampedNormal(pass.normalSystem, lambda, pass.g, pass.dm) && !StopRequested(pass.stop))
        SolveSvd(pass.n, pass.g, pass.dm, pass.stop);

    nodes = CopyNodes(pass.snapshot);
    for (Tnode& node : nodes) {
        const int k = node.invindex;
        if (k < 0 || static_cast<std::size_t>(k) >= pass.dm.size() ||
            static_cast<std::size_t>(k) >= pass.bounds.size())
            continue;
        const GeometryBound& bound = pass.bounds[static_cast<std::size_t>(k)];
        double& c = Moving(pass.mode, node);
        c += pass.dm[static_cast<std::size_t>(k)];
        c = std::max(c, bound.lo);
        c = std::min(c, bound.hi);
    }
}

// A forward run of the pass's model costs about points x corners evaluations of the edge terms;
// from this many on, two trials side by side, each on a core of its own, pay for the thread.
constexpr double kMinTermsPerTrial = 1e5;

bool TrialsInPairs(const GeometryPass& pass) {
    double corners = 0.0;
    ForEachOrdinaryRing(
        pass.staticSplit ? pass.movingBodies : pass.forward.calcBodies,
        [&](int, int, const Polygon& ring) { corners += static_cast<double>(ring.nodes.size()); });
    const double points = static_cast<double>(pass.gravityX.size() + pass.magneticX.size());
    return ParallelThreadsFor(2, points * corners, kMinTermsPerTrial) >= 2;
}

} // namespace

GeometryTrial TryGeometryStep(GeometryPass& pass, double s) {
    Tnodes& nodes = pass.forward.calcNodes;
    StepNodes(pass, s, nodes);
    GeometryTrial trial;
    trial.report = PassPrediction(pass, nodes);
    trial.sumOfSquares = GeometrySumOfSquares(pass);
    return trial;
}

std::pair<GeometryTrial, GeometryTrial> TryGeometryStepPair(GeometryPass& pass, double s1,
                                                            double s2) {
    // The damped solves one after the other (n's diagonal ends at e^s2, as after the two trials
    // in turn), then the two forward runs side by side, each on one core: the first into a copy
    // of the records, the second into the pass's own.
    Tnodes first;
    StepNodes(pass, s1, first);
    Tnodes& second = pass.forward.calcNodes;
    StepNodes(pass, s2, second);
    Survey copy = pass.survey;
    arofdoubleM firstPred;
    std::pair<GeometryTrial, GeometryTrial> trials;
    ParallelPair(
        true,
        [&] {
            const SerialScope serial;
            trials.first.report = PredictionInto(pass, copy, first, firstPred);
        },
        [&] {
            const SerialScope serial;
            trials.second.report = PassPrediction(pass, second);
        });
    trials.first.sumOfSquares = SumOfSquaresOf(pass, firstPred);
    trials.second.sumOfSquares = GeometrySumOfSquares(pass);
    return trials;
}

GeometryDampingChoice ChooseGeometryDamping(GeometryPass& pass, double sLo, double sHi,
                                            const ProgressCallback& progress,
                                            const GeometryProgressContext& context) {
    GeometryDampingChoice choice;
    InversionProgress report;
    report.field = ReportedField(pass.survey);
    report.pass = PassNumber(pass.mode);
    report.step = context.step;
    report.steps = context.steps;
    report.sumOfSquares = context.sumOfSquares;
    report.stage = InversionStage::Trial;

    const DampingTrial trial = [&](double s) -> std::optional<double> {
        const GeometryTrial t = TryGeometryStep(pass, s);
        if (!t.report.ok()) {
            choice.report = t.report;
            return std::nullopt;
        }
        report.sumOfSquares = t.sumOfSquares;
        return t.sumOfSquares;
    };
    const DampingPause pause = [&](int trialIndex) {
        report.trial = trialIndex;
        return Pause(progress, report);
    };
    DampingTrialPair pair;
    if (TrialsInPairs(pass))
        pair = [&](double s1, double s2) {
            const auto [first, second] = TryGeometryStepPair(pass, s1, s2);
            std::pair<std::optional<double>, std::optional<double>> sums;
            if (first.report.ok()) sums.first = first.sumOfSquares;
            if (second.report.ok()) {
                sums.second = second.sumOfSquares;
            } else {
                choice.report = second.report;
            }
            report.sumOfSquares = second.report.ok() ? second.sumOfSquares : report.sumOfSquares;
            return sums;
        };
    constexpr DampingGrid kGrid{kGeometryDampingGridNodes, kGeometryDampingFinePoints, false};
    const DampingScan scan = ScanDamping(sLo, sHi, trial, pause, kGrid, pass.stop, pair);
    switch (scan.end) {
    case DampingEnd::Chosen:
        break;
    case DampingEnd::PerfectFit:
        choice.end = GeometryEnd::PerfectFit;
        choice.lambda = std::exp(scan.tBest);
        return choice;
    case DampingEnd::NotFinite:
        choice.end = GeometryEnd::NotFinite;
        return choice;
    case DampingEnd::Stopped:
        choice.end = GeometryEnd::Stopped;
        return choice;
    case DampingEnd::TrialFailed:
        choice.end = GeometryEnd::ObservationOnNode;
        return choice;
    }

    const GeometryTrial final = TryGeometryStep(pass, scan.tBest);
    if (StopRequested(pass.stop)) {
        choice.end = GeometryEnd::Stopped;
        return choice;
    }
    if (!final.report.ok()) {
        choice.end = GeometryEnd::ObservationOnNode;
        choice.report = final.report;
        return choice;
    }
    choice.end = final.sumOfSquares == 0.0 ? GeometryEnd::PerfectFit : GeometryEnd::Completed;
    choice.lambda = std::exp(scan.tBest);
    choice.sumOfSquares = final.sumOfSquares;
    return choice;
}

void WriteBackGeometry(GeometryMode mode, const Tnodes& calcNodes, Tnodes& viewNodes) {
    const std::size_t end = std::min(viewNodes.size(), calcNodes.size());
    for (std::size_t i = 4; i < end; ++i) {
        if (calcNodes[i].invindex < 0) continue;
        if (mode == GeometryMode::Vertical) {
            viewNodes[i].z = calcNodes[i].z;
            viewNodes[i].savedz = calcNodes[i].z;
        } else {
            viewNodes[i].x = calcNodes[i].x;
            viewNodes[i].savedx = calcNodes[i].x;
        }
    }
}

namespace {

// What a kept step must leave of the section's model, judged on its geometry alone (the nodes'
// cached statuses play no part: moving nodes never changes them). A start that passes
// CheckModelShape must keep passing it; a start whose shape is already broken somewhere must not
// get any fault of its shape that it did not have (edges crossing, a ring turned clockwise, an
// edge of length zero).
class ShapeGuard {
public:
    explicit ShapeGuard(const ModelState& start)
        : whole_(CheckModelShape(start.bodies, start.nodes).ok) {
        if (!whole_) startFaults_ = FindShapeFaults(start.bodies, start.nodes);
    }
    bool Accepts(const AllSpolygon& bodies, const Tnodes& nodes) const {
        return whole_ ? CheckModelShape(bodies, nodes).ok
                      : FindShapeFaults(bodies, nodes).Within(startFaults_);
    }

private:
    bool whole_;
    ShapeFaults startFaults_;
};

struct StepTest {
    GeometryEnd end = GeometryEnd::Completed; // or EdgesCross, NoDescent, ObservationOnNode,
                                              // Stopped
    double sumOfSquares = 0.0;                // of the kept step
    ForwardReport report;                     // ObservationOnNode: the messages
};

// Tests the step the damping search left in the calculation nodes (sum of squares `chosen`)
// against the snapshot (sum of squares `start`): the section's model with the step written must
// pass the guard and the sum must not exceed `start`. Otherwise
// the step is halved toward the snapshot, up to kGeometryStepHalvings times, each shortened step
// evaluated anew. Completed leaves the calculation nodes, pred and the records at the kept step;
// any other end leaves them at the last try, for the caller to restore.
StepTest TestGeometryStep(GeometryPass& pass, const ModelState& view, const ShapeGuard& guard,
                          double start, double chosen) {
    StepTest test;
    Tnodes& nodes = pass.forward.calcNodes;
    const Tnodes full = nodes; // the whole step
    Tnodes written = view.nodes;
    double factor = 1.0;
    double sum = chosen;
    for (int halving = 0;; ++halving) {
        if (StopRequested(pass.stop)) {
            test.end = GeometryEnd::Stopped;
            return test;
        }
        WriteBackGeometry(pass.mode, nodes, written);
        const bool valid = guard.Accepts(view.bodies, written);
        if (valid && sum <= start) {
            test.sumOfSquares = sum;
            return test;
        }
        if (halving == kGeometryStepHalvings) {
            test.end = valid ? GeometryEnd::NoDescent : GeometryEnd::EdgesCross;
            return test;
        }
        // Each coordinate back toward the snapshot: within the bounds still, since they hold the
        // snapshot's coordinate and the full step's. A node and its duplicates move alike.
        factor *= 0.5;
        for (std::size_t i = 0; i < nodes.size() && i < pass.snapshot.size(); ++i) {
            if (nodes[i].invindex < 0) continue;
            const double from = Moving(pass.mode, pass.snapshot[i]);
            Moving(pass.mode, nodes[i]) = from + factor * (Moving(pass.mode, full[i]) - from);
        }
        const ForwardReport report = PassPrediction(pass, nodes);
        if (StopRequested(pass.stop)) {
            test.end = GeometryEnd::Stopped;
            return test;
        }
        if (!report.ok()) {
            test.end = GeometryEnd::ObservationOnNode;
            test.report = report;
            return test;
        }
        sum = GeometrySumOfSquares(pass);
        if (!std::isfinite(sum)) sum = HUGE_VAL;
    }
}

} // namespace

GeometryPassResult InvertGeometry(int iterations, GeometryMode mode, Survey& survey,
                                  ModelState& view, ForwardState& forward,
                                  const GeometryInversionHooks& hooks) {
    const RunState before = RunState::Take(survey, view, forward);
    GeometryPassResult result;
    result.mode = mode;

    GeometryPass pass = MakeGeometryPass(survey, view, forward, mode);
    pass.weights = hooks.weights;
    pass.stop = hooks.stop;
    const auto stopped = [&] {
        before.Restore(survey, view, forward);
        result.end = GeometryEnd::Stopped;
        return result;
    };
    result.variables = pass.variables;
    if (pass.variables == 0) {
        result.end = GeometryEnd::NoVariables;
        return result;
    }

    const CalculatedValues atStart = CalculatedValues::Take(survey);
    const ForwardReport first =
        ComputePrediction(survey, forward.calcBodies, forward.calcNodes, pass.pred, pass.stop);
    if (StopRequested(pass.stop)) return stopped();
    if (!first.ok()) {
        atStart.Restore(survey);
        result.end = GeometryEnd::ObservationOnNode;
        result.report = first;
        return result;
    }
    double sumOfSquares = GeometrySumOfSquares(pass);
    result.sumOfSquares = sumOfSquares;
    // The rings that hold no moving node keep their field through the pass.
    SplitStaticRings(pass);
    if (StopRequested(pass.stop)) return stopped();
    // Every step is judged against the shape the pass starts from.
    const ShapeGuard guard(view);

    for (int step = 0; step < iterations; ++step) {
        if (sumOfSquares == 0.0) {
            result.end = GeometryEnd::PerfectFit;
            break;
        }
        pass.bounds = GeometryBounds(mode, pass.box, forward.calcBodies, forward.calcNodes,
                                     pass.variables, pass.backgroundOpen);
        GeometryJacobian(pass);
        if (StopRequested(pass.stop)) return stopped();
        double lambdaLo = 0.0;
        double lambdaHi = 0.0;
        if (!GeometryDampingInterval(pass.n, lambdaLo, lambdaHi)) {
            result.end = GeometryEnd::NoDamping;
            break;
        }
        pass.snapshot = CopyNodes(forward.calcNodes);
        const arofdoubleM predAtStep = pass.pred;
        const CalculatedValues calculatedAtStep = CalculatedValues::Take(survey);

        const GeometryDampingChoice choice =
            ChooseGeometryDamping(pass, std::log(lambdaLo), std::log(lambdaHi), hooks.progress,
                                  {step, iterations, sumOfSquares});
        if (choice.end == GeometryEnd::Stopped) return stopped();
        if (choice.end == GeometryEnd::ObservationOnNode || choice.end == GeometryEnd::NotFinite) {
            forward.calcNodes = pass.snapshot;
            pass.pred = predAtStep;
            calculatedAtStep.Restore(survey);
            result.end = choice.end;
            result.report = choice.report;
            break;
        }

        // The bounds keep each node from passing the edges above and below it (left and right of
        // it) where they stand, but those edges' own nodes move in the same step, and a node's
        // own edges can sweep across other nodes: the chosen step is tested on the section's
        // model and halved until it keeps the model well-formed and does not raise the misfit.
        const StepTest test =
            TestGeometryStep(pass, view, guard, sumOfSquares, choice.sumOfSquares);
        if (test.end == GeometryEnd::Stopped) return stopped();
        if (test.end != GeometryEnd::Completed) {
            forward.calcNodes = pass.snapshot;
            pass.pred = predAtStep;
            calculatedAtStep.Restore(survey);
            result.end = test.end;
            result.report = test.report;
            break;
        }

        sumOfSquares = test.sumOfSquares;
        result.sumOfSquares = sumOfSquares;
        WriteBackGeometry(mode, forward.calcNodes, view.nodes);
        UpdateCurves(survey, forward);
        if (hooks.modelWritten) hooks.modelWritten();
        ++result.steps;

        InversionProgress report;
        report.field = ReportedField(survey);
        report.pass = PassNumber(mode);
        report.step = step;
        report.steps = iterations;
        report.trial = kGeometryDampingGridNodes;
        report.sumOfSquares = sumOfSquares;
        report.stage = InversionStage::StepWritten;
        if (StopRequested(pass.stop) || !Pause(hooks.progress, report)) return stopped();
        if (sumOfSquares == 0.0) {
            result.end = GeometryEnd::PerfectFit;
            break;
        }
    }
    return result;
}

int GeometryRunResult::StepsKept() const {
    int steps = 0;
    for (const GeometryPassResult& pass : passes) steps += pass.steps;
    return steps;
}

int GeometryRunResult::StepsDroppedAsBreaking() const {
    return static_cast<int>(std::count_if(passes.begin(), passes.end(), [](const auto& pass) {
        return pass.end == GeometryEnd::EdgesCross;
    }));
}

GeometryRunResult RunGeometryInversion(GeometryInversionKind kind, Survey& survey, ModelState& view,
                                       ForwardState& forward, const GeometryInversionHooks& hooks,
                                       int iterations) {
    GeometryRunResult result;
    const auto pushUndo = [&] {
        if (hooks.pushUndo) hooks.pushUndo();
    };
    pushUndo();
    if (survey.observedLoaded) {
        result.ran = true;
        pushUndo();
        const RunState before = RunState::Take(survey, view, forward);

        std::vector<GeometryMode> modes;
        switch (kind) {
        case GeometryInversionKind::Y:
            modes = {GeometryMode::Vertical};
            break;
        case GeometryInversionKind::X:
            modes = {GeometryMode::Horizontal};
            break;
        case GeometryInversionKind::XY:
            modes = {GeometryMode::Vertical, GeometryMode::Horizontal, GeometryMode::Vertical,
                     GeometryMode::Horizontal};
            break;
        }

        result.misfitBefore = CalcEps(survey);
        const int passes = static_cast<int>(modes.size());
        InversionProgress report;
        report.field = ReportedField(survey);
        report.steps = iterations;
        report.passes = passes;
        report.stage = InversionStage::Start;
        bool stop = StopRequested(hooks.stop) || !Pause(hooks.progress, report);
        for (std::size_t i = 0; !stop && i < modes.size(); ++i) {
            // Each pass's reports say where in the run it is; after each written step the
            // previous curves go back to those of the run's start.
            GeometryInversionHooks passHooks = hooks;
            passHooks.progress = [&hooks, i, passes](const InversionProgress& p) {
                InversionProgress stamped = p;
                stamped.passIndex = static_cast<int>(i);
                stamped.passes = passes;
                return Pause(hooks.progress, stamped);
            };
            passHooks.modelWritten = [&hooks, &forward, &before] {
                forward.gravityPreviousCurve = before.forward.gravityCurve;
                forward.magneticPreviousCurve = before.forward.magneticCurve;
                if (hooks.modelWritten) hooks.modelWritten();
            };
            GeometryPassResult pass =
                InvertGeometry(iterations, modes[i], survey, view, forward, passHooks);
            const GeometryEnd end = pass.end;
            if (end == GeometryEnd::ObservationOnNode) result.report = pass.report;
            result.passes.push_back(std::move(pass));
            if (end == GeometryEnd::Stopped) {
                stop = true;
                break;
            }
            if (end == GeometryEnd::ObservationOnNode) break;
            if (kind == GeometryInversionKind::XY) {
                report.pass = PassNumber(modes[i]);
                report.passIndex = static_cast<int>(i);
                report.stage = InversionStage::PassDone;
                stop = StopRequested(hooks.stop) || !Pause(hooks.progress, report);
            }
        }
        if (stop) {
            before.Restore(survey, view, forward);
            result.stopped = true;
        }
    }
    pushUndo();
    result.misfit = CalcEps(survey);
    return result;
}

} // namespace kv
