#include "forward/forwardrun.h"

#include "forward/gravity.h"
#include "forward/magnetic.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "../model/fixtures.h"

namespace kv {
namespace {

tdata Records(std::initializer_list<std::pair<double, double>> obsCal) {
    tdata d;
    double x = 0;
    for (const auto& [obs, cal] : obsCal) {
        ObservationRecord r;
        r.x = x;
        x += 10;
        r.observed = obs;
        r.calculated = cal;
        d.push_back(r);
    }
    return d;
}

TEST(CalcEps, StatusTextFollowsTheDataPresent) {
    Survey s;
    s.observedLoaded = true;
    s.gravity = Records({{1.0, 1.1}, {2.0, 2.0}}); // 100/2 * (0.1/1.1) = 4.545...
    s.magnetic = Records({{10.0, 5.0}});           // 50
    struct Case {
        bool gravity, magnetic, loaded;
        const char* text;
    } cases[] = {
        {true, false, true, "4.5 "}, // gravity: one blank after
        {false, true, true, "50"},   // magnetic: no blank
        {true, true, true, "50"},    // both: the magnetic one is left
        {true, true, false, ""},     // not observed data: nothing
        {false, false, true, ""},
    };
    for (const Case& c : cases) {
        s.gravityPresent = c.gravity;
        s.magneticPresent = c.magnetic;
        s.observedLoaded = c.loaded;
        EXPECT_EQ(CalcEps(s).text, c.text) << c.gravity << c.magnetic << c.loaded;
    }
}

TEST(CalcEps, ZeroRecordsAndEmptySets) {
    // A record with observed and calculated both 0 adds 0 (the denominator is 1e-10).
    EXPECT_DOUBLE_EQ(*DataMisfit(Records({{0.0, 0.0}, {2.0, 1.0}})), 25.0);
    // A present set without records has no misfit; the panel stays empty for it.
    EXPECT_FALSE(DataMisfit({}).has_value());
    Survey s;
    s.observedLoaded = true;
    s.gravityPresent = true;
    s.gravity = Records({{1.0, 2.0}});
    s.magneticPresent = true;
    EXPECT_EQ(CalcEps(s).text, "50 ");
}

// A model with the box 0..1000 x 0..100 and one layer from side to side, z1..z2, density rho.
ModelState LayerModel(double z1, double z2, double rho) {
    using test::At;
    ModelState m = test::BoxWithBodies(100.0,
                                       {At(0, z1, kBorderLeft), At(1000, z1, kBorderRight),
                                        At(1000, z2, kBorderRight), At(0, z2, kBorderLeft)},
                                       {{4, 5, 6, 7}});
    ParamSlots& p = m.bodies.back()[0].params;
    p[kSlotDensity] = rho;
    p[kSlotSuscept] = 100.0;
    return m;
}

TEST(RunForward, WideLayerAgainstTheInfiniteSlab) {
    const double z1 = 20, z2 = 40, rho = 0.5, t = z2 - z1;
    ModelState m = LayerModel(z1, z2, rho);
    Survey s;
    s.gravityPresent = true;
    s.gravity = Records({{0, 0}});
    s.gravity[0].x = 500;
    s.gravity[0].z = 0;
    ForwardState state;
    const ForwardReport report = RunForward(s, m, state);
    ASSERT_TRUE(report.ok());
    const double g = s.gravity[0].calculated;

    // The calculation model reaches 5 box diagonals beyond each side: the layer is a strip of
    // half width w centred under the point, whose anomaly is 2 G rho * integral of the angle
    // 2 atan(w / z) over its depth. Simpson's rule on that smooth integrand is exact to far
    // below the tolerance.
    const double G = 0.0066732;
    const double w = 500 + 5 * std::sqrt(1000.0 * 1000.0 + 100.0 * 100.0);
    const int n = 2000;
    double integral = 0;
    for (int i = 0; i <= n; ++i) {
        const double z = z1 + t * i / n;
        const double f = 2 * std::atan(w / z);
        integral += f * ((i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2));
    }
    integral *= t / n / 3;
    EXPECT_NEAR(g, 2 * G * rho * integral, 1e-12 * std::fabs(g));

    // The infinite slab 2 pi G rho t, short by what lies beyond the extension: to first order
    // in z / w, 2 G rho (z2^2 - z1^2) / w (about 0.35 % here).
    const double slab = 2 * std::numbers::pi * G * rho * t;
    const double deficit = 2 * G * rho * (z2 * z2 - z1 * z1) / w;
    EXPECT_NEAR(slab - g, deficit, 1e-3 * deficit);
}

TEST(RunForward, SecondRunShowsTheFirstAsPreviousAndLeavesTheModelAlone) {
    ModelState m = LayerModel(20, 40, 0.5);
    const ModelState before = m;
    Survey s;
    s.gravityPresent = true;
    s.magneticPresent = true;
    s.inclination = 60;
    s.gravity = Records({{0, 0}, {0, 0}});
    s.magnetic = Records({{0, 0}, {0, 0}, {0, 0}});
    for (auto* d : {&s.gravity, &s.magnetic})
        for (auto& r : *d) r.z = -1, r.x += 100;
    ForwardState state;

    ASSERT_TRUE(RunForward(s, m, state).ok());
    EXPECT_TRUE(s.calculatedValid);
    ASSERT_EQ(state.gravityCurve.size(), 2u);
    ASSERT_EQ(state.magneticCurve.size(), 3u);
    EXPECT_TRUE(state.gravityPreviousCurve.empty());
    const arofcomplexM first = state.gravityCurve;
    EXPECT_EQ(first[1].x, 110.0);
    EXPECT_EQ(first[1].z, s.gravity[1].calculated);
    EXPECT_GT(first[1].z, 0.0);

    ASSERT_TRUE(RunForward(s, m, state).ok());
    EXPECT_EQ(state.gravityPreviousCurve, first);
    EXPECT_EQ(state.gravityCurve, first);

    ASSERT_EQ(m.nodes.size(), before.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        EXPECT_EQ(m.nodes[i].x, before.nodes[i].x);
        EXPECT_EQ(m.nodes[i].z, before.nodes[i].z);
    }
    EXPECT_EQ(m.bodies[0][0].nodes, before.bodies[0][0].nodes);
    EXPECT_EQ(m.bodies[1][0].nodes, before.bodies[1][0].nodes);
}

// The window's run: the same values and curves as RunForward, no calculation model kept (one
// of the run before dropped), and MakeCalculationModel builds the model RunForward keeps.
TEST(RunForwardCurves, SameValuesAndCurvesWithoutTheCalculationModel) {
    const ModelState m = LayerModel(20, 40, 0.5);
    Survey s;
    s.gravityPresent = true;
    s.magneticPresent = true;
    s.inclination = 60;
    s.gravity = Records({{0, 0}, {0, 0}, {0, 0}});
    s.magnetic = Records({{0, 0}, {0, 0}});
    for (auto* d : {&s.gravity, &s.magnetic})
        for (auto& r : *d) r.z = -1, r.x += 100;
    Survey kept = s;
    ForwardState withModel, curvesOnly;
    ASSERT_TRUE(RunForward(kept, m, withModel).ok());
    curvesOnly.calcNodes = withModel.calcNodes; // of a run before
    curvesOnly.calcBodies = withModel.calcBodies;
    ASSERT_TRUE(RunForwardCurves(s, m, curvesOnly).ok());
    EXPECT_TRUE(s.calculatedValid);
    EXPECT_EQ(s.gravity, kept.gravity);
    EXPECT_EQ(s.magnetic, kept.magnetic);
    EXPECT_EQ(curvesOnly.gravityCurve, withModel.gravityCurve);
    EXPECT_EQ(curvesOnly.magneticCurve, withModel.magneticCurve);
    EXPECT_TRUE(curvesOnly.calcBodies.empty());
    EXPECT_TRUE(curvesOnly.calcNodes.empty());

    AllSpolygon bodies;
    Tnodes nodes;
    MakeCalculationModel(s, m, kForwardExtensionFactor, bodies, nodes);
    ASSERT_EQ(nodes.size(), withModel.calcNodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].x, withModel.calcNodes[i].x);
        EXPECT_EQ(nodes[i].z, withModel.calcNodes[i].z);
    }
    ASSERT_EQ(bodies.size(), withModel.calcBodies.size());
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        ASSERT_EQ(bodies[b].size(), withModel.calcBodies[b].size());
        for (std::size_t r = 0; r < bodies[b].size(); ++r)
            EXPECT_EQ(bodies[b][r].nodes, withModel.calcBodies[b][r].nodes);
    }
}

TEST(RunForward, PointOnANodeIsReportedPerFieldAndTheRunGoesOn) {
    ModelState m = LayerModel(20, 40, 0.5);
    Survey s;
    s.gravityPresent = true;
    s.magneticPresent = true;
    s.gravity = Records({{0, 0}, {0, 0}});
    s.gravity[1].x = 300;
    s.gravity[1].z = -1;
    s.gravity[0].x = 1000; // on the layer's right top node inside the box
    s.gravity[0].z = 20;
    s.magnetic = Records({{0, 0}});
    s.magnetic[0].x = 500;
    s.magnetic[0].z = -1;
    ForwardState state;
    const ForwardReport r = RunForward(s, m, state);
    ASSERT_TRUE(r.gravityProblem.has_value());
    EXPECT_EQ(r.gravityProblem->point, 1);
    EXPECT_EQ(r.gravityProblem->message,
              "Gravimeter in the Earth? You must elevate observation level, point 1");
    EXPECT_FALSE(r.magneticProblem.has_value());
    EXPECT_TRUE(s.calculatedValid);
}


// A survey of more stations than one block takes: every station gets the value of one call of the
// field routine over all stations, bit for bit, and a station on a node (in a later block) stops
// the sums where that one call stops them.
TEST(ComputeFields, LargeSurveysGiveTheValuesOfOneCallOverAllStations) {
    // A body after the layer: a point on the layer's node leaves it out of every station's sum.
    ModelState m = LayerModel(20, 40, 0.5);
    test::AddBody(m, {{200, 50}, {300, 50}, {300, 80}, {200, 80}});
    m.bodies.back()[0].params[kSlotDensity] = 0.3;
    m.bodies.back()[0].params[kSlotSuscept] = 50.0;
    struct Case {
        const char* name;
        bool gravity, magnetic, sameStations, onNode;
    };
    const Case cases[] = {
        {"both fields at the same stations", true, true, true, false},
        {"both fields at the same stations, one on a node", true, true, true, true},
        {"gravity alone", true, false, false, false},
        {"magnetic alone, one on a node", false, true, false, true},
        {"both at different stations", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.inclination = 60;
        s.gravityPresent = c.gravity;
        s.magneticPresent = c.magnetic;
        const std::size_t n = kForwardStationBlock + 300;
        for (std::size_t i = 0; i < n; ++i) {
            ObservationRecord r;
            r.x = -100.0 + 1200.0 * static_cast<double>(i) / static_cast<double>(n);
            r.z = -1.0 - static_cast<double>(i % 7);
            s.gravity.push_back(r);
            s.magnetic.push_back(r);
        }
        if (!c.sameStations) s.magnetic.back().x += 1.0;
        if (c.onNode) {
            for (tdata* d : {&s.gravity, &s.magnetic}) {
                (*d)[kForwardStationBlock + 10].x = 1000; // the layer's right top node
                (*d)[kForwardStationBlock + 10].z = 20;
            }
        }
        AllSpolygon bodies;
        Tnodes nodes;
        MakeCalculationModel(s, m, kForwardExtensionFactor, bodies, nodes);
        const ForwardReport report = ComputeFields(s, bodies, nodes);

        arofdoubleM x, z, g, t;
        ObservationArrays(s.gravity, x, z);
        const FieldResult gr = GravityField(bodies, nodes, x, z, g);
        ObservationArrays(s.magnetic, x, z);
        const FieldResult mr = MagneticField(bodies, nodes, SurveyNormalField(s), x, z, t);
        if (c.gravity) {
            EXPECT_EQ(report.gravityProblem.has_value(), !gr.ok);
            if (report.gravityProblem) {
                EXPECT_EQ(report.gravityProblem->point, gr.point);
            }
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(s.gravity[i].calculated, g[i]) << "station " << i;
        }
        if (c.magnetic) {
            EXPECT_EQ(report.magneticProblem.has_value(), !mr.ok);
            if (report.magneticProblem) {
                EXPECT_EQ(report.magneticProblem->point, mr.point);
            }
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(s.magnetic[i].calculated, t[i]) << "station " << i;
        }
    }
}

} // namespace
} // namespace kv
