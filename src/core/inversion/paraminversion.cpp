/*
 * Fits one field's sub-polygon parameters to its observed curve and runs the command that does so
 * for both fields. InvertParameters first checks that the calculation model still has the
 * section's rings. It then builds J on that model, reads the start parameters in ring order and
 * hands both to SolveParameterSystem. Only on a finishing end does it write the result into the
 * section's model and make a forward run. RunParameterInversion calls it for magnetics, then
 * gravity, and keeps copies of view, survey and state so that a stop can put them back.
 * ReadParameters and WriteParameters walk the rings in one order, so entry i always belongs to the
 * same sub-polygon in both models.
 */
#include "inversion/paraminversion.h"

#include <cstddef>
#include <utility>

#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "model/modelindex.h"
#include "numerics/arrays.h"

namespace kv {

namespace {

// Magnetics fit the susceptibility slot; every other field fits the density slot.
int ParameterSlot(InversionField field) {
    return field == InversionField::Magnetic ? kSlotSuscept : kSlotDensity;
}

// The calculation model has the section's bodies and sub-polygons (building it inserts nodes
// into rings but never adds or removes a ring).
bool SameRings(const AllSpolygon& a, const AllSpolygon& b) {
    // Compares only the number of bodies and of sub-polygons per body; node counts may differ.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size()) return false;
    return true;
}

// The field's parameter of every sub-polygon but the background ring, in body and sub-polygon
// order: the order of the sensitivity rows.
arofdoubleM ReadParameters(const AllSpolygon& bodies, int slot) {
    arofdoubleM m;
    ForEachOrdinaryRing(bodies, [&](int, int, const Polygon& ring) {
        m.push_back(ParamAsNumber(ring.params[static_cast<std::size_t>(slot)]));
    });
    return m;
}

// Uses the same ring order as ReadParameters, so m[i] returns to the ring it was read from; m
// needs one entry per ordinary ring.
void WriteParameters(AllSpolygon& bodies, int slot, const arofdoubleM& m) {
    std::size_t i = 0;
    ForEachOrdinaryRing(bodies, [&](int, int, Polygon& ring) {
        ring.params[static_cast<std::size_t>(slot)] = m[i++];
    });
}

} // namespace

ParameterInversionOutcome InvertParameters(InversionField field, int iterations, Survey& survey,
                                           ModelState& view, ForwardState& state,
                                           const ProgressCallback& progress, const StopFlag* stop) {
    ParameterInversionOutcome outcome;
    outcome.field = field;
    // Without this check, parameters read from state.calcBodies could be written onto the wrong
    // sub-polygons of view.bodies.
    if (!SameRings(state.calcBodies, view.bodies)) {
        outcome.end = ParameterRunEnd::Refused;
        return outcome;
    }

    const bool magnetic = field == InversionField::Magnetic;
    const tdata& data = magnetic ? survey.magnetic : survey.gravity;
    arofdoubleM x, z;
    ObservationArrays(data, x, z);
    arofdoubleM obs(data.size());
    // obs[i] belongs to record i, the same point as x[i], z[i] and column i of J.
    for (std::size_t i = 0; i < data.size(); ++i) obs[i] = data[i].observed;

    ararofdoubleM j;
    const FieldResult sensitivity =
        magnetic ? MagneticSensitivity(state.calcBodies, state.calcNodes, SurveyNormalField(survey),
                                       x, z, j, stop)
                 : GravitySensitivity(state.calcBodies, state.calcNodes, x, z, j, stop);
    // Checked before `ok`, so a sensitivity given up at a stop reports Stopped, not Refused.
    if (StopRequested(stop)) {
        outcome.end = ParameterRunEnd::Stopped;
        return outcome;
    }
    if (!sensitivity.ok) {
        // J lacks the rows from the ring at the point on: nothing to solve with.
        outcome.end = ParameterRunEnd::Refused;
        outcome.problem = sensitivity;
        return outcome;
    }

    const int slot = ParameterSlot(field);
    const arofdoubleM m0 = ReadParameters(state.calcBodies, slot);
    ParameterRunResult run = SolveParameterSystem(j, obs, m0, iterations, progress, field, stop);
    outcome.end = run.end;
    outcome.steps = run.steps;
    outcome.sumOfSquares = run.sumOfSquares;
    // Only these ends carry parameters worth writing; with NotFinite they are those from before
    // the failing step.
    if (run.end != ParameterRunEnd::Completed && run.end != ParameterRunEnd::PerfectFit &&
        run.end != ParameterRunEnd::NotFinite)
        return outcome;

    // The forward run rebuilds the calculation model from the written values, so a following
    // gravity run reads the updated model.
    WriteParameters(view.bodies, slot, run.m);
    outcome.written = true;
    outcome.forward = RunForward(survey, view, state);
    return outcome;
}

ParameterSequenceOutcome RunParameterInversion(Survey& survey, ModelState& view,
                                               ForwardState& state,
                                               const ParameterInversionHooks& hooks,
                                               const ProgressCallback& progress, int iterations) {
    ParameterSequenceOutcome outcome;
    // With no observed data, `ran` stays false and no hook is called.
    if (!survey.observedLoaded) return outcome;
    outcome.ran = true;
    outcome.misfitBefore = CalcEps(survey);
    if (hooks.begin) hooks.begin();

    // What a stopped command puts back: the runs write only the section's model, the records'
    // calculated values and the forward state.
    const ModelState viewBefore = view;
    const tdata gravityBefore = survey.gravity;
    const tdata magneticBefore = survey.magnetic;
    const bool calculatedValidBefore = survey.calculatedValid;
    const ForwardState stateBefore = state;
    bool written = false;

    if (survey.magneticPresent) {
        outcome.magnetic = InvertParameters(InversionField::Magnetic, iterations, survey, view,
                                            state, progress, hooks.stop);
        // A stop in the magnetic run keeps the gravity run from starting.
        outcome.stopped = outcome.magnetic->end == ParameterRunEnd::Stopped;
        if (outcome.magnetic->written) {
            written = true;
            if (hooks.modelChanged) hooks.modelChanged();
        }
    }
    if (survey.gravityPresent && !outcome.stopped) {
        outcome.gravity = InvertParameters(InversionField::Gravity, iterations, survey, view, state,
                                           progress, hooks.stop);
        outcome.stopped = outcome.gravity->end == ParameterRunEnd::Stopped;
        if (outcome.gravity->written) {
            written = true;
            if (hooks.modelChanged) hooks.modelChanged();
        }
    }
    // A restore is needed only after a write: a stopped run itself writes nothing, but a stopped
    // gravity run may follow a magnetic run that wrote.
    if (outcome.stopped && written) {
        view = viewBefore;
        survey.gravity = gravityBefore;
        survey.magnetic = magneticBefore;
        survey.calculatedValid = calculatedValidBefore;
        state = stateBefore;
        if (hooks.modelChanged) hooks.modelChanged();
    } else if (written) {
        // The curves from before the command are the previous ones, for both fields.
        state.gravityPreviousCurve = stateBefore.gravityCurve;
        state.magneticPreviousCurve = stateBefore.magneticCurve;
    }

    // Measured after any restore, so it describes the model the user is left with.
    outcome.misfit = CalcEps(survey);
    if (hooks.end) hooks.end(outcome);
    return outcome;
}

} // namespace kv
