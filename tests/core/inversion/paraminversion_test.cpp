// The parameter inversion on a section model: recovery of known densities and
// susceptibilities, the "Inversion parameters" sequence, stopping, and points on nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "forward/gravity.h"
#include "inversion/paraminversion.h"
#include "paraminv_support.h"

namespace kv {
namespace {

using test::Rings;

struct Truth {
    std::vector<double> density, suscept;
};

Truth ReadTruth(ModelState& m) {
    Truth t;
    for (Polygon* p : Rings(m)) {
        t.density.push_back(ParamAsNumber(p->params[kSlotDensity]));
        t.suscept.push_back(ParamAsNumber(p->params[kSlotSuscept]));
    }
    return t;
}

// Moves every parameter away from the truth, some of them into other kinds of slot value.
void Disturb(ModelState& m) {
    std::vector<Polygon*> rings = Rings(m);
    for (std::size_t i = 0; i < rings.size(); ++i) {
        ParamSlots& p = rings[i]->params;
        p[kSlotDensity] = ParamAsNumber(p[kSlotDensity]) * 0.5 + 0.1;
        p[kSlotSuscept] = ParamAsNumber(p[kSlotSuscept]) * 1.5 - 100.0;
    }
    rings[1]->params[kSlotDensity] = std::int32_t{0};
    rings[2]->params[kSlotSuscept] = std::string("12,5");
}

struct Fixture {
    ModelState model = test::SectionModel();
    ForwardState state;
    Survey survey;
    Truth truth;

    Fixture() {
        survey = test::ExactSurvey(model, state);
        truth = ReadTruth(model);
        Disturb(model);
        RunForward(survey, model, state); // the calculation model of the disturbed section
    }
};

void ExpectRecovered(ModelState& m, const std::vector<double>& truth, int slot) {
    std::vector<Polygon*> rings = Rings(m);
    ASSERT_EQ(rings.size(), truth.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const ParamValue& v = rings[i]->params[static_cast<std::size_t>(slot)];
        ASSERT_TRUE(std::holds_alternative<double>(v)) << "ring " << i; // written as a double
        EXPECT_NEAR(std::get<double>(v), truth[i], 1e-6 * std::fabs(truth[i])) << "ring " << i;
    }
}

TEST(InvertParameters, RecoversDensitiesAndSusceptibilitiesFromExactData) {
    Fixture f;
    const ParamSlots backgroundBefore = f.model.bodies[0][0].params;

    const ParameterInversionOutcome mag = InvertParameters(
        InversionField::Magnetic, kParameterInversionSteps, f.survey, f.model, f.state);
    ASSERT_TRUE(mag.written);
    EXPECT_FALSE(mag.problem.has_value());
    ExpectRecovered(f.model, f.truth.suscept, kSlotSuscept);
    // The densities are not touched by the magnetic run, not even in kind.
    EXPECT_EQ(Rings(f.model)[1]->params[kSlotDensity], ParamValue(std::int32_t{0}));

    const ParameterInversionOutcome grav = InvertParameters(
        InversionField::Gravity, kParameterInversionSteps, f.survey, f.model, f.state);
    ASSERT_TRUE(grav.written);
    ExpectRecovered(f.model, f.truth.density, kSlotDensity);
    ExpectRecovered(f.model, f.truth.suscept, kSlotSuscept);
    EXPECT_EQ(f.model.bodies[0][0].params, backgroundBefore);

    // The closing forward run left the calculated curves on the observed ones.
    for (const ObservationRecord& r : f.survey.gravity)
        EXPECT_NEAR(r.calculated, r.observed, 1e-6 * (std::fabs(r.observed) + 1e-3));
    EXPECT_LT(*CalcEps(f.survey).gravity, 1e-4);
    EXPECT_LT(*CalcEps(f.survey).magnetic, 1e-4);
}

TEST(InvertParameters, ReadsTheCalculationModelOfTheLastForwardRun) {
    // The run starts from the parameters of the calculation model; the section's own values
    // are only overwritten at the end.
    Fixture f;
    const ParameterInversionOutcome out =
        InvertParameters(InversionField::Gravity, 1, f.survey, f.model, f.state);
    ASSERT_TRUE(out.written);
    EXPECT_EQ(out.steps, 1);

    // A section changed after the last forward run (a ring more) is not written into.
    Fixture g;
    g.model.bodies.push_back({test::Rectangle(g.model, 900, 950, 10, 20, 1.0, 1.0)});
    const AllSpolygon before = g.model.bodies;
    const ParameterInversionOutcome refused =
        InvertParameters(InversionField::Gravity, 10, g.survey, g.model, g.state);
    EXPECT_EQ(refused.end, ParameterRunEnd::Refused);
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.problem.has_value());
    EXPECT_TRUE(test::SameBodies(g.model.bodies, before));
}

TEST(InvertParameters, SubPolygonTheDataDoNotSeeKeepsItsParameter) {
    // A ring of zero area has a sensitivity row of zeros.
    Fixture f;
    ModelState& m = f.model;
    Polygon flat;
    flat.params = DefaultParamSlots();
    flat.params[kSlotDensity] = 2.5;
    flat.nodes = {test::AddNode(m, 850, 50), test::AddNode(m, 900, 50)};
    m.bodies.push_back({flat});
    RunForward(f.survey, m, f.state);

    const ParameterInversionOutcome out =
        InvertParameters(InversionField::Gravity, 10, f.survey, m, f.state);
    ASSERT_TRUE(out.written);
    EXPECT_NEAR(std::get<double>(m.bodies.back()[0].params[kSlotDensity]), 2.5, 1e-12);
    std::vector<Polygon*> rings = Rings(m);
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        EXPECT_NEAR(ParamAsNumber(rings[i]->params[kSlotDensity]), f.truth.density[i],
                    1e-6 * std::fabs(f.truth.density[i]));
}

TEST(InvertParameters, NothingToAdjustWritesNothing) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 1000.0, 0.0, 300.0}); // the background ring alone: P = 0
    ForwardState state;
    Survey s;
    s.gravity = test::Points(11, -1.0);
    s.gravityPresent = true;
    s.observedLoaded = true;
    for (ObservationRecord& r : s.gravity) r.observed = 1.0;
    RunForward(s, m, state);
    const tdata before = s.gravity;
    ParameterInversionOutcome out = InvertParameters(InversionField::Gravity, 10, s, m, state);
    EXPECT_EQ(out.end, ParameterRunEnd::NoUnknowns);
    EXPECT_FALSE(out.written);
    EXPECT_EQ(s.gravity, before);

    // Sub-polygons but no observation points: no positive diagonal.
    Fixture f;
    f.survey.gravity.clear();
    const AllSpolygon bodies = f.model.bodies;
    out = InvertParameters(InversionField::Gravity, 10, f.survey, f.model, f.state);
    EXPECT_EQ(out.end, ParameterRunEnd::NoSensitivity);
    EXPECT_FALSE(out.written);
    EXPECT_TRUE(test::SameBodies(f.model.bodies, bodies));
}

TEST(InvertParameters, PointOnNodeEndsTheFieldsRunWithoutWriting) {
    Fixture f;
    // A magnetic observation point exactly on a corner of the first sub-polygon (700, 40).
    f.survey.magnetic[10].x = 700.0;
    f.survey.magnetic[10].z = 40.0;
    RunForward(f.survey, f.model, f.state);
    const AllSpolygon before = f.model.bodies;
    const tdata magneticBefore = f.survey.magnetic;

    int progressCalls = 0;
    const ParameterInversionOutcome out = InvertParameters(
        InversionField::Magnetic, 10, f.survey, f.model, f.state, [&](const InversionProgress&) {
            ++progressCalls;
            return true;
        });
    EXPECT_EQ(out.end, ParameterRunEnd::Refused);
    EXPECT_FALSE(out.written);
    ASSERT_TRUE(out.problem.has_value());
    EXPECT_EQ(out.problem->point, 11);
    EXPECT_EQ(out.problem->message,
              "Magnetometer in the Earth? You must elevate observation level, point 11");
    EXPECT_EQ(progressCalls, 0);
    EXPECT_TRUE(test::SameBodies(f.model.bodies, before));
    EXPECT_EQ(f.survey.magnetic, magneticBefore);

    // The gravity points are elsewhere: the gravity run is not affected.
    const ParameterInversionOutcome grav =
        InvertParameters(InversionField::Gravity, 10, f.survey, f.model, f.state);
    EXPECT_TRUE(grav.written);
    EXPECT_FALSE(grav.problem.has_value());
    ExpectRecovered(f.model, f.truth.density, kSlotDensity);
}

// The command's events in the order they happen.
struct Recorder {
    std::vector<std::string> events;
    ParameterInversionHooks Hooks() {
        ParameterInversionHooks h;
        h.begin = [this] { events.push_back("begin"); };
        h.modelChanged = [this] { events.push_back("changed"); };
        h.end = [this](const ParameterSequenceOutcome& o) {
            events.push_back(o.stopped ? "end stopped" : "end");
        };
        return h;
    }
    // Records the first progress call of each field run as "magnetic" or "gravity".
    ProgressCallback Progress(int stopAfter = -1) {
        return [this, stopAfter](const InversionProgress& p) {
            const std::string name = p.field == InversionField::Magnetic ? "magnetic" : "gravity";
            if (events.empty() || events.back() != name) events.push_back(name);
            ++calls;
            return stopAfter < 0 || calls < stopAfter;
        };
    }
    int calls = 0;
};

TEST(RunParameterInversion, MagneticFirstThenGravityThenEnd) {
    Fixture f;
    f.state.gravityPreviousCurve = f.state.magneticPreviousCurve = {{1.0, 2.0}};
    const ForwardState before = f.state;
    const Misfit misfitBefore = CalcEps(f.survey);
    Recorder rec;
    const ParameterSequenceOutcome out =
        RunParameterInversion(f.survey, f.model, f.state, rec.Hooks(), rec.Progress());
    EXPECT_TRUE(out.ran);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"begin", "magnetic", "changed", "gravity",
                                                    "changed", "end"}));
    // The previous curves of both fields are those from before the command (the gravity run's
    // forward run would leave the magnetic result as its own previous curve).
    EXPECT_NE(f.state.magneticCurve, before.magneticCurve);
    EXPECT_EQ(f.state.magneticPreviousCurve, before.magneticCurve);
    EXPECT_EQ(f.state.gravityPreviousCurve, before.gravityCurve);
    ASSERT_TRUE(out.misfitBefore.magnetic && out.misfitBefore.gravity);
    EXPECT_EQ(*out.misfitBefore.magnetic, *misfitBefore.magnetic);
    EXPECT_EQ(*out.misfitBefore.gravity, *misfitBefore.gravity);
    ASSERT_TRUE(out.magnetic && out.gravity);
    EXPECT_TRUE(out.magnetic->written && out.gravity->written);
    ExpectRecovered(f.model, f.truth.suscept, kSlotSuscept);
    ExpectRecovered(f.model, f.truth.density, kSlotDensity);
    // The misfit of the end: both present, the magnetic one is shown.
    ASSERT_TRUE(out.misfit.magnetic.has_value());
    EXPECT_LT(*out.misfit.magnetic, 1e-4);
    EXPECT_EQ(out.misfit.text, CalcEps(f.survey).text);
}

TEST(RunParameterInversion, RunsOnlyThePresentFields) {
    Fixture f;
    f.survey.magneticPresent = false;
    Recorder rec;
    const ParameterSequenceOutcome out =
        RunParameterInversion(f.survey, f.model, f.state, rec.Hooks(), rec.Progress());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"begin", "gravity", "changed", "end"}));
    EXPECT_FALSE(out.magnetic.has_value());
    ASSERT_TRUE(out.gravity.has_value());
    // The susceptibilities keep their disturbed values, and their kind.
    EXPECT_EQ(Rings(f.model)[2]->params[kSlotSuscept], ParamValue(std::string("12,5")));
}

TEST(RunParameterInversion, DoesNothingWithoutObservedData) {
    Fixture f;
    f.survey.observedLoaded = false;
    const AllSpolygon bodies = f.model.bodies;
    const Survey before = f.survey;
    const ForwardState stateBefore = f.state;
    Recorder rec;
    const ParameterSequenceOutcome out =
        RunParameterInversion(f.survey, f.model, f.state, rec.Hooks(), rec.Progress());
    EXPECT_FALSE(out.ran);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(out.magnetic || out.gravity);
    EXPECT_TRUE(test::SameBodies(f.model.bodies, bodies));
    EXPECT_EQ(f.survey.gravity, before.gravity);
    EXPECT_EQ(f.survey.magnetic, before.magnetic);
    EXPECT_TRUE(test::SameState(f.state, stateBefore));
}

TEST(RunParameterInversion, StopLeavesEverythingAsBefore) {
    // Stopped in the magnetic run (call 20), or in the gravity run after the magnetic run has
    // written its susceptibilities (call 160: the magnetic run makes 150 on this model).
    for (const int stopAt : {20, 160}) {
        Fixture f;
        const AllSpolygon bodies = f.model.bodies;
        const tdata gravity = f.survey.gravity;
        const tdata magnetic = f.survey.magnetic;
        const ForwardState state = f.state;
        Recorder rec;
        const ParameterSequenceOutcome out =
            RunParameterInversion(f.survey, f.model, f.state, rec.Hooks(), rec.Progress(stopAt));
        EXPECT_TRUE(out.stopped) << stopAt;
        EXPECT_EQ(rec.calls, stopAt);
        EXPECT_TRUE(test::SameBodies(f.model.bodies, bodies)) << stopAt;
        EXPECT_EQ(f.survey.gravity, gravity) << stopAt;
        EXPECT_EQ(f.survey.magnetic, magnetic) << stopAt;
        EXPECT_TRUE(test::SameState(f.state, state)) << stopAt;
        ASSERT_TRUE(out.magnetic.has_value());
        if (stopAt == 20) {
            EXPECT_EQ(out.magnetic->end, ParameterRunEnd::Stopped);
            EXPECT_FALSE(out.gravity.has_value()); // not started after a stop
            EXPECT_EQ(rec.events, (std::vector<std::string>{"begin", "magnetic", "end stopped"}));
        } else {
            EXPECT_TRUE(out.magnetic->written);
            ASSERT_TRUE(out.gravity.has_value());
            EXPECT_EQ(out.gravity->end, ParameterRunEnd::Stopped);
            // Written, then put back: the section's shapes are rebuilt both times.
            EXPECT_EQ(rec.events, (std::vector<std::string>{"begin", "magnetic", "changed",
                                                            "gravity", "changed", "end stopped"}));
        }
    }
}

TEST(RunParameterInversion, PointOnNodeMessageGoesOnceAndOtherFieldRuns) {
    Fixture f;
    f.survey.magnetic[10].x = 700.0;
    f.survey.magnetic[10].z = 40.0;
    RunForward(f.survey, f.model, f.state);
    Recorder rec;
    const ParameterSequenceOutcome out =
        RunParameterInversion(f.survey, f.model, f.state, rec.Hooks(), rec.Progress());
    ASSERT_TRUE(out.magnetic && out.gravity);
    ASSERT_TRUE(out.magnetic->problem.has_value());
    EXPECT_FALSE(out.magnetic->written);
    EXPECT_FALSE(out.gravity->problem.has_value());
    EXPECT_TRUE(out.gravity->written);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"begin", "gravity", "changed", "end"}));
}

} // namespace
} // namespace kv
