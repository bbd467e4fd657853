// Both inversions on small well-formed models built from the input: a few convex bodies in a
// grid of cells, optionally a layer from side to side below them, gravity and/or magnetic
// stations over them, observed values from a disturbed copy of the model plus noise, then the
// parameter inversion or the geometry inversion ("Y-", "X-" or "XY-inversion", plain, balanced
// or given weights) with 1 to 3 steps, sometimes stopped part way.
//
// What every run must keep:
// - no crash, no sanitizer report;
// - every node coordinate, density and susceptibility stays a finite number, and every
//   calculated value is finite unless the run ended with a message (an observation point on a
//   node);
// - the model after the run is well-formed (the geometry's guard), and a parameter run leaves
//   the geometry alone;
// - a run that reports success fits no worse than the model it started from;
// - a stopped run leaves the model, the records and the curves exactly as they were.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forward/forwardrun.h"
#include "fuzzcheck.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "model/editing.h"
#include "model/modelindex.h"
#include "model/wellformed.h"
#include "numerics/stopflag.h"

namespace {

using namespace kv;
using kv::fuzz::Check;

using kv::fuzz::Bytes;

std::int32_t AddNode(ModelState& m, double x, double z, std::int32_t border = kBorderFree) {
    Tnode n;
    n.x = n.savedx = x;
    n.z = n.savedz = z;
    n.border = border;
    m.nodes.push_back(n);
    return static_cast<std::int32_t>(m.nodes.size() - 1);
}

Polygon Ring(arofintM nodes, double density, double suscept) {
    Polygon p;
    p.params = DefaultParamSlots();
    p.params[kSlotDensity] = density;
    p.params[kSlotSuscept] = suscept;
    p.nodes = std::move(nodes);
    return p;
}

// A density or susceptibility: sometimes 0, sometimes an integer (as files may hold them).
ParamValue Contrast(Bytes& in, double scale) {
    switch (in.Pick(6)) {
    case 0:
        return 0.0;
    case 1:
        return static_cast<std::int32_t>(std::lround(in.Signed() * scale));
    default:
        return in.Signed() * scale;
    }
}

// The model: box left 0, right 400 .. 2000, bottom 150 .. 800; 1 to 4 convex bodies of 3 to 6
// nodes, each in its own cell of the upper part, counter-clockwise in (x, z) as the editor
// stores rings; with the flag, a layer of 4 + 4 nodes from the left side to the right side in
// the lower part.
ModelState MakeModel(Bytes& in) {
    ModelState m;
    const double right = 400.0 + 1600.0 * in.Unit();
    const double bottom = 150.0 + 650.0 * in.Unit();
    NewModel(m, {}, false, ModelBox{0.0, right, 0.0, bottom});
    const bool layer = in.Flag();
    const int bodies = 1 + in.Pick(4);
    const double zone = (layer ? 0.55 : 0.9) * bottom;
    const double cell = right / bodies;
    for (int b = 0; b < bodies; ++b) {
        const double cx = cell * (b + 0.5);
        const double cz = 0.05 * bottom + zone * (0.3 + 0.4 * in.Unit());
        const double radius = std::min(0.4 * cell, 0.2 * zone) * (0.3 + 0.7 * in.Unit());
        const int corners = 3 + in.Pick(4);
        arofintM ring;
        // Angles increasing within their own sectors keep the polygon convex; increasing angle
        // in the (x, z) frame is counter-clockwise there.
        for (int k = 0; k < corners; ++k) {
            const double a = 2.0 * std::numbers::pi * (k + 0.2 + 0.6 * in.Unit()) / corners;
            ring.push_back(AddNode(m, cx + radius * std::cos(a), cz + radius * std::sin(a)));
        }
        Polygon p = Ring(ring, 0.0, 0.0);
        p.params[kSlotDensity] = Contrast(in, 1.0);
        p.params[kSlotSuscept] = Contrast(in, 3000.0);
        m.bodies.push_back({p});
    }
    if (layer) {
        const double top = 0.65 * bottom + 0.1 * bottom * in.Unit();
        const double thick = (0.05 + 0.15 * in.Unit()) * bottom;
        arofintM ring;
        ring.push_back(AddNode(m, 0.0, top, kBorderLeft));
        for (int k = 1; k <= 2; ++k)
            ring.push_back(AddNode(m, right * k / 3, top + 0.2 * thick * in.Signed()));
        ring.push_back(AddNode(m, right, top, kBorderRight));
        ring.push_back(AddNode(m, right, top + thick, kBorderRight));
        for (int k = 2; k >= 1; --k)
            ring.push_back(AddNode(m, right * k / 3, top + thick + 0.2 * thick * in.Signed()));
        ring.push_back(AddNode(m, 0.0, top + thick, kBorderLeft));
        Polygon p = Ring(ring, 0.0, 0.0);
        p.params[kSlotDensity] = Contrast(in, 0.5);
        p.params[kSlotSuscept] = Contrast(in, 500.0);
        m.bodies.push_back({p});
    }
    m.present = true;
    RecomputeNodeStatuses(m.bodies, m.nodes);
    return m;
}

// Stations of the present data sets, 3 to 40 each, over and beyond the box at 1 m above depth
// 0; observed values from the model with every free node and parameter disturbed, plus noise.
Survey MakeSurvey(Bytes& in, const ModelState& model) {
    Survey s;
    const int sets = 1 + in.Pick(3); // 1 gravity, 2 magnetic, 3 both
    s.gravityPresent = (sets & 1) != 0;
    s.magneticPresent = (sets & 2) != 0;
    s.observedLoaded = true;
    s.magnitude = 30000.0 + 40000.0 * in.Unit();
    s.inclination = in.Pick(181) - 90;
    s.declination = in.Pick(361) - 180;
    s.profileAzimuth = in.Pick(361);
    const double right = model.box.right;
    for (auto [data, elevations] : {std::pair{&s.gravity, &s.gravityElevations},
                                    std::pair{&s.magnetic, &s.magneticElevations}}) {
        const int points = 3 + in.Pick(38);
        const double from = -0.2 * right * in.Unit(), to = right * (1.0 + 0.2 * in.Unit());
        for (int i = 0; i < points; ++i) {
            ObservationRecord r;
            r.x = from + (to - from) * i / (points - 1);
            r.z = -1.0;
            data->push_back(r);
            elevations->push_back(1.0);
        }
    }
    if (!s.gravityPresent) {
        s.gravity.clear();
        s.gravityElevations.clear();
    }
    if (!s.magneticPresent) {
        s.magnetic.clear();
        s.magneticElevations.clear();
    }

    ModelState truth = model;
    for (std::size_t n = 4; n < truth.nodes.size(); ++n) {
        if (truth.nodes[n].border != kBorderFree) continue;
        truth.nodes[n].x += 3.0 * in.Signed();
        truth.nodes[n].z += 3.0 * in.Signed();
    }
    ForEachOrdinaryRing(truth.bodies, [&](int, int, Polygon& ring) {
        ring.params[kSlotDensity] = ParamAsNumber(ring.params[kSlotDensity]) + 0.1 * in.Signed();
        ring.params[kSlotSuscept] = ParamAsNumber(ring.params[kSlotSuscept]) + 100 * in.Signed();
    });
    if (!CheckModelWellFormed(truth).ok) truth = model;
    ForwardState f;
    RunForward(s, truth, f);
    const double noise = in.Unit();
    for (tdata* data : {&s.gravity, &s.magnetic})
        for (ObservationRecord& r : *data) {
            const double value = std::isfinite(r.calculated) ? r.calculated : 0.0;
            r.observed = value + noise * in.Signed() * (data == &s.gravity ? 0.5 : 20.0);
        }
    return s;
}

bool AllFinite(const ModelState& m) {
    for (const Tnode& n : m.nodes)
        if (!std::isfinite(n.x) || !std::isfinite(n.z)) return false;
    bool finite = true;
    ForEachOrdinaryRing(m.bodies, [&](int, int, const Polygon& ring) {
        finite = finite && std::isfinite(ParamAsNumber(ring.params[kSlotDensity])) &&
                 std::isfinite(ParamAsNumber(ring.params[kSlotSuscept]));
    });
    return finite;
}

bool CalculatedFinite(const Survey& s) {
    for (const tdata* data : {&s.gravity, &s.magnetic})
        for (const ObservationRecord& r : *data)
            if (!std::isfinite(r.calculated)) return false;
    return true;
}

double SumOfSquares(const tdata& data, double weight = 1.0) {
    double sum = 0.0;
    for (const ObservationRecord& r : data)
        sum += (r.calculated - r.observed) * (r.calculated - r.observed);
    return weight * sum;
}

// Whether `after` is no worse than `before`, up to the rounding of sums of this size.
bool NoWorse(double after, double before, double scale) {
    return after <= before + 1e-9 * (before + scale) + 1e-300;
}

double ObservedScale(const tdata& data, double weight = 1.0) {
    double sum = 0.0;
    for (const ObservationRecord& r : data) sum += r.observed * r.observed;
    return weight * sum;
}

bool SameNodes(const Tnodes& a, const Tnodes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].status != b[i].status ||
            a[i].border != b[i].border || a[i].fixed != b[i].fixed)
            return false;
    return true;
}

bool SameParameters(const AllSpolygon& a, const AllSpolygon& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t s = 0; s < a[i].size(); ++s)
            if (a[i][s].nodes != b[i][s].nodes || a[i][s].params != b[i][s].params) return false;
    }
    return true;
}

bool SameRecords(const Survey& a, const Survey& b) {
    const auto same = [](const tdata& x, const tdata& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!(x[i].calculated == y[i].calculated ||
                  (std::isnan(x[i].calculated) && std::isnan(y[i].calculated))))
                return false;
        return true;
    };
    return same(a.gravity, b.gravity) && same(a.magnetic, b.magnetic);
}

void CheckStopped(const ModelState& model, const ModelState& start, const Survey& survey,
                  const Survey& surveyStart, const ForwardState& forward,
                  const ForwardState& forwardStart) {
    Check(SameNodes(model.nodes, start.nodes), "a stopped run moved nodes");
    Check(SameParameters(model.bodies, start.bodies), "a stopped run changed the bodies");
    Check(SameRecords(survey, surveyStart), "a stopped run changed the calculated values");
    Check(forward.gravityCurve == forwardStart.gravityCurve &&
              forward.magneticCurve == forwardStart.magneticCurve &&
              forward.gravityPreviousCurve == forwardStart.gravityPreviousCurve &&
              forward.magneticPreviousCurve == forwardStart.magneticPreviousCurve,
          "a stopped run changed the curves");
}

// stopAfter: 0 runs to the end; otherwise the run is stopped at that progress report, through
// the callback (even values) or the stop flag (odd values).
void RunParameters(Survey& survey, ModelState& model, ForwardState& forward, int iterations,
                   int stopAfter) {
    const ModelState start = model;
    const Survey surveyStart = survey;
    const ForwardState forwardStart = forward;
    const double gravityStart = SumOfSquares(survey.gravity);
    const double magneticStart = SumOfSquares(survey.magnetic);

    int calls = 0;
    StopFlag stop;
    ParameterInversionHooks hooks;
    hooks.stop = &stop;
    const ProgressCallback progress = [&](const InversionProgress&) {
        if (stopAfter == 0 || ++calls < stopAfter) return true;
        if (stopAfter % 2 == 0) return false;
        stop.Request();
        return true;
    };
    const ParameterSequenceOutcome out =
        RunParameterInversion(survey, model, forward, hooks, progress, iterations);
    Check(out.ran, "the parameter inversion did not run with observed data loaded");
    Check(SameNodes(model.nodes, start.nodes), "the parameter inversion moved nodes");
    Check(AllFinite(model), "the parameter inversion left a number that is not finite");
    if (out.stopped) {
        CheckStopped(model, start, survey, surveyStart, forward, forwardStart);
        return;
    }
    for (const auto* run : {&out.magnetic, &out.gravity}) {
        if (!*run) continue;
        const ParameterInversionOutcome& o = **run;
        if (o.problem) Check(!o.problem->message.empty(), "a refused run gives no message");
        const bool magnetic = o.field == InversionField::Magnetic;
        if (o.end == ParameterRunEnd::Completed || o.end == ParameterRunEnd::PerfectFit) {
            Check(std::isfinite(o.sumOfSquares), "a successful run's misfit is not finite");
            const double startSum = magnetic ? magneticStart : gravityStart;
            const double scale = ObservedScale(magnetic ? survey.magnetic : survey.gravity);
            Check(NoWorse(o.sumOfSquares, startSum, scale),
                  "a successful parameter run fits worse than its start",
                  std::to_string(o.sumOfSquares) + " > " + std::to_string(startSum));
        }
    }
    if (out.magnetic && out.magnetic->problem) return;
    if (out.gravity && out.gravity->problem) return;
    Check(CalculatedFinite(survey), "calculated values not finite without a message");
}

// What the input asks of the run, read before the model so that short inputs vary it too.
struct RunChoice {
    bool geometry = false;
    int iterations = 1; // 1 .. 3
    int stopAfter = 0;  // 0: to the end; else stopped at that progress report
    GeometryInversionKind kind = GeometryInversionKind::Y;
    int weighing = 0; // 0 plain, 1 balanced (SpreadWeights), 2 the two given below
    double gravityWeight = 1.0, magneticWeight = 1.0;
};

RunChoice ReadRunChoice(Bytes& in) {
    static constexpr GeometryInversionKind kKinds[] = {
        GeometryInversionKind::Y, GeometryInversionKind::X, GeometryInversionKind::XY};
    RunChoice c;
    c.geometry = in.Flag();
    c.iterations = 1 + in.Pick(3);
    c.stopAfter = in.Pick(4) == 0 ? 1 + in.Pick(30) : 0;
    c.kind = kKinds[in.Pick(3)];
    c.weighing = in.Pick(3);
    c.gravityWeight = std::pow(10.0, 4.0 * in.Signed());
    c.magneticWeight = std::pow(10.0, 4.0 * in.Signed());
    return c;
}

void RunGeometry(const RunChoice& c, Survey& survey, ModelState& model, ForwardState& forward) {
    const ModelState start = model;
    const Survey surveyStart = survey;
    const ForwardState forwardStart = forward;
    const int stopAfter = c.stopAfter;

    GeometryInversionHooks hooks;
    if (c.weighing == 1) {
        hooks.weights = SpreadWeights(survey);
    } else if (c.weighing == 2) {
        hooks.weights.gravity = c.gravityWeight;
        hooks.weights.magnetic = c.magneticWeight;
    }
    const double g = survey.gravityPresent ? hooks.weights.gravity : 0.0;
    const double mg = survey.magneticPresent ? hooks.weights.magnetic : 0.0;
    const double startSum = SumOfSquares(survey.gravity, g) + SumOfSquares(survey.magnetic, mg);
    const double scale = ObservedScale(survey.gravity, g) + ObservedScale(survey.magnetic, mg);

    int calls = 0;
    StopFlag stop;
    hooks.stop = &stop;
    hooks.progress = [&](const InversionProgress&) {
        if (stopAfter != 0 && ++calls >= stopAfter) stop.Request();
        return true;
    };
    const GeometryRunResult out =
        RunGeometryInversion(c.kind, survey, model, forward, hooks, c.iterations);
    Check(out.ran, "the geometry inversion did not run with observed data loaded");
    Check(SameParameters(model.bodies, start.bodies),
          "the geometry inversion changed rings or parameters");
    Check(AllFinite(model), "the geometry inversion left a coordinate that is not finite");
    if (out.stopped) {
        CheckStopped(model, start, survey, surveyStart, forward, forwardStart);
        return;
    }
    const WellFormedResult wf = CheckModelWellFormed(model);
    Check(wf.ok, "the geometry inversion left a model that is not well-formed", wf.message);
    if (!out.report.ok()) {
        const bool messages =
            (!out.report.gravityProblem || !out.report.gravityProblem->message.empty()) &&
            (!out.report.magneticProblem || !out.report.magneticProblem->message.empty());
        Check(messages, "a geometry run ended by a problem gives no message");
        return;
    }
    Check(CalculatedFinite(survey), "calculated values not finite without a message");
    const double endSum = SumOfSquares(survey.gravity, g) + SumOfSquares(survey.magnetic, mg);
    Check(NoWorse(endSum, startSum, scale), "a geometry run fits worse than its start",
          std::to_string(endSum) + " > " + std::to_string(startSum));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const RunChoice choice = ReadRunChoice(in);
    ModelState model = MakeModel(in);
    if (!CheckModelWellFormed(model).ok) return 0; // a start the editor could not make
    Survey survey = MakeSurvey(in, model);
    ForwardState forward;
    const ForwardReport report = RunForward(survey, model, forward);
    if (!report.ok() || !CalculatedFinite(survey)) return 0; // the window would stop here

    if (choice.geometry)
        RunGeometry(choice, survey, model, forward);
    else
        RunParameters(survey, model, forward, choice.iterations, choice.stopAfter);
    return 0;
}
