/*
 * Runs the forward calculation. The section's model is turned into calculation rings: copies only
 * of the rings the extension changes, and pointers to the rest. The anomalies are then computed at
 * each data set's stations and written into the records' calculated values, and the curves and
 * misfits are read back from those records. ComputeFields makes one joint pass over the edges when
 * both data sets observe at bit-identical stations, and a pass per field otherwise. Either way a
 * large survey is split into station blocks, with one whole pass instead when a block meets a
 * point on a node. RunForward, RunForwardValues and RunForwardCurves differ only in what they keep
 * in ForwardState afterwards.
 */
#include "forward/forwardrun.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "forward/gravity.h"
#include "model/modelindex.h"
#include "numerics/numbers.h"

namespace kv {

NormalField SurveyNormalField(const Survey& survey) {
    NormalField f;
    f.magnitude = survey.magnitude;
    f.inclination = survey.inclination;
    f.declination = survey.declination;
    f.azimuth = survey.profileAzimuth;
    return f;
}

void MakeCalculationModel(const Survey& survey, const ModelState& view, double factor,
                          AllSpolygon& bodies, Tnodes& nodes) {
    bodies = CopyModel(view.bodies);
    nodes = CopyNodes(view.nodes);
    BuildCalculationModel(view, survey.topographyPresent, factor, bodies, nodes);
}

void MakeCalculationRings(const Survey& survey, const ModelState& view, double factor,
                          CalculationRings& calc) {
    calc.nodes = CopyNodes(view.nodes);
    calc.changed.clear();
    calc.rings.clear();
    // Each entry names a ring by (body, sub-polygon) and holds its extended node list; the copy
    // takes these nodes and the view ring's params, so only changed rings are copied.
    for (auto& [at, entries] :
         ExtendCalculationNodes(view, survey.topographyPresent, factor, calc.nodes)) {
        const auto b = static_cast<std::size_t>(at.first);
        const auto s = static_cast<std::size_t>(at.second);
        // An entry naming a ring the view does not have is dropped, so every key of changed
        // indexes a real ring of the view; RunForward relies on this when it writes the nodes
        // back.
        if (b >= view.bodies.size() || s >= view.bodies[b].size()) continue;
        Polygon ring;
        ring.nodes = std::move(entries);
        ring.params = view.bodies[b][s].params;
        calc.changed.emplace(at, std::move(ring));
    }
    // Two passes over the same rings: the first counts them so the pointer vector is reserved
    // once, the second fills it in the same order. The pointers into changed stay valid because a
    // std::map keeps its elements in place and nothing is inserted after this point.
    std::size_t count = 0;
    ForEachOrdinaryRing(view.bodies, [&](int, int, const Polygon&) { ++count; });
    calc.rings.reserve(count);
    ForEachOrdinaryRing(view.bodies, [&](int b, int s, const Polygon& ring) {
        const auto found = calc.changed.find({b, s});
        calc.rings.push_back(found != calc.changed.end() ? &found->second : &ring);
    });
}

void ObservationArrays(const tdata& data, arofdoubleM& x, arofdoubleM& z) {
    x.resize(data.size());
    z.resize(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        x[i] = data[i].x;
        z[i] = data[i].z;
    }
}

namespace {

// Writes as many values as both ranges allow; records beyond a shorter values array keep their old
// calculated value.
void StoreCalculated(tdata& data, const arofdoubleM& values, std::size_t first = 0) {
    for (std::size_t i = 0; first + i < data.size() && i < values.size(); ++i)
        data[first + i].calculated = values[i];
}

// x and z of the records [first, first + count).
void BlockArrays(const tdata& data, std::size_t first, std::size_t count, arofdoubleM& x,
                 arofdoubleM& z) {
    x.resize(count);
    z.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = data[first + i].x;
        z[i] = data[first + i].z;
    }
}

// A survey of more than kForwardStationBlock stations is computed a block of stations at a time
// (compute(x, z, values) on each): every station's value is formed on its own, so the blocks
// change no bit. True when every block was computed without a point on a node; false when one
// was met (the caller computes all stations at once then, so that the sums stop where they stop
// for the whole survey), a stop was asked, or the survey is small.
template <class Compute>
bool ComputeInBlocks(std::size_t stations, const tdata& data, Compute compute) {
    // A survey of at most one block goes straight to the caller's whole pass. Example with 200000
    // stations: blocks start at 0, 65536, 131072 and 196608, the last holding 3392 stations.
    if (stations <= kForwardStationBlock) return false;
    arofdoubleM x, z;
    for (std::size_t first = 0; first < stations; first += kForwardStationBlock) {
        const std::size_t count = std::min(kForwardStationBlock, stations - first);
        BlockArrays(data, first, count, x, z);
        if (!compute(first, x, z)) return false;
    }
    return true;
}

template <class Compute>
std::optional<FieldResult> ComputeInto(tdata& data, Compute compute, const StopFlag* stop) {
    arofdoubleM x, z, values;
    const bool blocked = ComputeInBlocks(
        data.size(), data, [&](std::size_t first, const arofdoubleM& bx, const arofdoubleM& bz) {
            const FieldResult r = compute(bx, bz, values);
            if (StopRequested(stop)) return false; // unfinished values, for the caller to drop
            // A point on a node: this block's values are not stored, and the whole pass below
            // recomputes every station so the sums stop as in an unblocked run.
            if (!r.ok) return false;
            StoreCalculated(data, values, first);
            return true;
        });
    if (blocked) return std::nullopt;
    // A stop met in a block returns here without the whole pass; values stored by earlier blocks
    // stay in the records.
    if (StopRequested(stop)) return std::nullopt;
    ObservationArrays(data, x, z);
    const FieldResult r = compute(x, z, values);
    // Stored even when the pass stopped on a node, since the partial sums are kept.
    StoreCalculated(data, values);
    if (r.ok) return std::nullopt;
    return r;
}

arofcomplexM CalculatedCurve(const tdata& data) {
    arofcomplexM curve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) curve[i] = {data[i].x, data[i].calculated};
    return curve;
}

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN matches only a NaN of the same bits.
bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Whether the two data sets observe at the same points, record for record, to the bit (so
// that each field gets exactly the values of its own points, down to the sign of a zero).
bool SameStations(const tdata& a, const tdata& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i].x, b[i].x) || !SameBits(a[i].z, b[i].z)) return false;
    return true;
}

} // namespace

ForwardReport ComputeFields(Survey& survey, const AllSpolygon& bodies, const Tnodes& nodes,
                            const StopFlag* stop) {
    return ComputeFields(survey, detail::ContributingRings(bodies), nodes, stop);
}

ForwardReport ComputeFields(Survey& survey, const std::vector<const Polygon*>& rings,
                            const Tnodes& nodes, const StopFlag* stop) {
    ForwardReport report;
    if (survey.gravityPresent && survey.magneticPresent &&
        SameStations(survey.gravity, survey.magnetic)) {
        // The usual profile: both fields from one pass over the edges.
        arofdoubleM x, z, g, t;
        const NormalField normal = SurveyNormalField(survey);
        const bool blocked = ComputeInBlocks(
            survey.gravity.size(), survey.gravity,
            [&](std::size_t first, const arofdoubleM& bx, const arofdoubleM& bz) {
                const FieldPair r =
                    GravityAndMagneticField(rings, nodes, normal, bx, bz, g, t, stop);
                if (StopRequested(stop)) return false;
                // Either field meeting a point on a node sends both to one whole pass, so both
                // fields' sums stop as they would without blocks.
                if (!r.gravity.ok || !r.magnetic.ok) return false;
                StoreCalculated(survey.gravity, g, first);
                StoreCalculated(survey.magnetic, t, first);
                return true;
            });
        // blocked means both fields are stored; after a stop the report is left empty.
        if (blocked || StopRequested(stop)) return report;
        ObservationArrays(survey.gravity, x, z);
        const FieldPair r =
            GravityAndMagneticField(rings, nodes, SurveyNormalField(survey), x, z, g, t, stop);
        StoreCalculated(survey.gravity, g);
        StoreCalculated(survey.magnetic, t);
        // Each field's problem is reported on its own; a field that finished leaves its entry
        // empty.
        if (!r.gravity.ok) report.gravityProblem = r.gravity;
        if (!r.magnetic.ok) report.magneticProblem = r.magnetic;
        return report;
    }
    // Otherwise each present field is computed on its own stations, gravity first; only the
    // magnetic pass needs the normal field.
    if (survey.gravityPresent)
        report.gravityProblem = ComputeInto(
            survey.gravity, [&](const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& g) {
                return GravityField(rings, nodes, x, z, g, stop);
            },
            stop);
    if (survey.magneticPresent) {
        const NormalField normal = SurveyNormalField(survey);
        report.magneticProblem = ComputeInto(
            survey.magnetic, [&](const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& t) {
                return MagneticField(rings, nodes, normal, x, z, t, stop);
            },
            stop);
    }
    return report;
}

ForwardReport RunForward(Survey& survey, const ModelState& view, ForwardState& state) {
    state.calcBodies = AllSpolygon{};
    state.calcNodes = Tnodes{};
    ForwardReport report;
    {
        CalculationRings calc;
        MakeCalculationRings(survey, view, kForwardExtensionFactor, calc);
        // No stop flag is passed, so every station gets its value.
        report = ComputeFields(survey, calc.rings, calc.nodes);
        // The ring pointers are dropped before the changed rings' nodes are moved out below, so
        // none is left pointing at an emptied node list.
        calc.rings = {};
        state.calcNodes = std::move(calc.nodes);
        // The state's bodies are the view's rings with the extended node lists of the changed
        // rings written over theirs; each key of changed was checked against the view when it was
        // made.
        state.calcBodies = CopyModel(view.bodies);
        for (auto& [at, ring] : calc.changed)
            state.calcBodies[static_cast<std::size_t>(at.first)]
                            [static_cast<std::size_t>(at.second)]
                                .nodes = std::move(ring.nodes);
    }
    // Set before UpdateCurves, which does nothing while it is false.
    survey.calculatedValid = true;
    UpdateCurves(survey, state);
    return report;
}

ForwardReport RunForwardValues(Survey& survey, const ModelState& view) {
    CalculationRings calc;
    MakeCalculationRings(survey, view, kForwardExtensionFactor, calc);
    const ForwardReport report = ComputeFields(survey, calc.rings, calc.nodes);
    survey.calculatedValid = true;
    return report;
}

ForwardReport RunForwardCurves(Survey& survey, const ModelState& view, ForwardState& state) {
    // Cleared so the state holds no calculation model of an earlier run that would not match the
    // new values.
    state.calcBodies = AllSpolygon{};
    state.calcNodes = Tnodes{};
    const ForwardReport report = RunForwardValues(survey, view);
    UpdateCurves(survey, state);
    return report;
}

void UpdateCurves(const Survey& survey, ForwardState& state) {
    if (!survey.calculatedValid) return;
    if (survey.gravityPresent) {
        // The current curve moves to previous before it is replaced, so each call shifts the
        // history by one run.
        state.gravityPreviousCurve = state.gravityCurve;
        state.gravityCurve = CalculatedCurve(survey.gravity);
    }
    if (survey.magneticPresent) {
        state.magneticPreviousCurve = state.magneticCurve;
        state.magneticCurve = CalculatedCurve(survey.magnetic);
    }
}

std::optional<double> DataMisfit(const tdata& data) {
    if (data.empty()) return std::nullopt;
    double sum = 0.0;
    for (const ObservationRecord& r : data) {
        // Each record's error is relative to the larger of the two magnitudes, floored at 1e-10 so
        // two zeros give 0 rather than 0/0. Example: observed 2, calculated 1.5 gives 0.5 / 2 =
        // 0.25, and a single such record yields 25 percent.
        const double scale =
            std::max(1e-10, std::max(std::fabs(r.observed), std::fabs(r.calculated)));
        sum += std::fabs(r.calculated - r.observed) / scale;
    }
    return 100.0 * (1.0 / static_cast<double>(data.size())) * sum;
}

Misfit CalcEps(const Survey& survey) {
    Misfit m;
    // Without observed data both misfits and the text stay empty.
    if (!survey.observedLoaded) return m;
    if (survey.gravityPresent) {
        m.gravity = DataMisfit(survey.gravity);
        if (m.gravity) m.text = NumToText(0, 1, *m.gravity) + " ";
    }
    if (survey.magneticPresent) {
        m.magnetic = DataMisfit(survey.magnetic);
        // Assignment, not append: the magnetic misfit replaces the gravity text.
        if (m.magnetic) m.text = NumToText(0, 1, *m.magnetic);
    }
    return m;
}

} // namespace kv
