// The geometry pass's trial predictions with the rings that hold no moving node computed once:
// equal to the whole model's fields within 1e-12 of the largest value, and the whole model's
// fields themselves when every ring moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "../model/fixtures.h"
#include "geomscenario.h"
#include "inversion/geominversion.h"

namespace kv {
namespace {

using test::At;

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Two bodies sharing the edge 5-6 and a triangle (nodes 10-12) beside them; `fixTriangle` fixes
// the triangle's nodes, so that its ring holds no node with a variable in either mode.
ModelState Bodies(double lift, bool fixTriangle) {
    ModelState m = test::BoxWithBodies(500.0,
                                       {At(300, 100 - lift), At(500, 120 - lift),
                                        At(520, 260 - lift), At(320, 240), At(700, 110 - lift),
                                        At(720, 250), At(820, 300), At(900, 310), At(860, 420)},
                                       {{4, 5, 6, 7}, {5, 8, 9, 6}, {10, 11, 12}});
    m.bodies[1][0].params[kSlotDensity] = 0.4;
    m.bodies[1][0].params[kSlotSuscept] = 900.0;
    m.bodies[2][0].params[kSlotDensity] = -0.2;
    m.bodies[2][0].params[kSlotSuscept] = 300.0;
    m.bodies[3][0].params[kSlotDensity] = 0.5;
    m.bodies[3][0].params[kSlotSuscept] = 1500.0;
    for (int n : {10, 11, 12}) m.nodes[static_cast<std::size_t>(n)].fixed = fixTriangle;
    return m;
}

double LargestMagnitude(const arofdoubleM& v) {
    double largest = 0.0;
    for (const double e : v) largest = std::max(largest, std::fabs(e));
    return largest;
}

struct StaticCase {
    std::string name;
    GeometryMode mode;
    bool gravity, magnetic;
    bool fixTriangle;
};

const StaticCase kStaticCases[] = {
    {"verticalBoth", GeometryMode::Vertical, true, true, true},
    {"horizontalBoth", GeometryMode::Horizontal, true, true, true},
    {"gravityOnly", GeometryMode::Vertical, true, false, true},
    {"magneticOnly", GeometryMode::Horizontal, false, true, true},
    {"everyRingMoves", GeometryMode::Vertical, true, true, false},
};

class PassPredictionStatic : public ::testing::TestWithParam<StaticCase> {};

// The variable nodes moved by a few metres, the trial prediction against ComputePrediction of
// the whole model on the same nodes.
TEST_P(PassPredictionStatic, AsTheWholeModelAtMovedNodes) {
    const StaticCase& c = GetParam();
    test::GeometryScenario s = test::MakeGeometryScenario(
        Bodies(0.0, c.fixTriangle), Bodies(20.0, c.fixTriangle), c.gravity, c.magnetic);
    GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, c.mode);
    ASSERT_GT(pass.variables, 0);
    SplitStaticRings(pass);
    EXPECT_EQ(pass.staticSplit, c.fixTriangle);
    // The records of a data set that is not present keep what they hold.
    const tdata gravityBefore = s.survey.gravity;
    const tdata magneticBefore = s.survey.magnetic;

    Tnodes moved = s.forward.calcNodes;
    for (Tnode& n : moved) {
        if (n.invindex < 0) continue;
        (c.mode == GeometryMode::Vertical ? n.z : n.x) += 3.0 + 0.5 * n.invindex;
    }
    ASSERT_TRUE(PassPrediction(pass, moved).ok());
    const arofdoubleM trial = pass.pred;
    Survey whole = s.survey;
    arofdoubleM expected;
    ASSERT_TRUE(ComputePrediction(whole, s.forward.calcBodies, moved, expected).ok());

    ASSERT_EQ(trial.size(), expected.size());
    ASSERT_FALSE(expected.empty());
    const double tolerance = 1e-12 * LargestMagnitude(expected);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (c.fixTriangle)
            EXPECT_NEAR(trial[i], expected[i], tolerance) << "value " << i;
        else
            EXPECT_TRUE(SameBits(trial[i], expected[i])) << "value " << i;
    }
    // The records carry the prediction.
    std::size_t i = 0;
    if (c.gravity)
        for (const ObservationRecord& r : s.survey.gravity) EXPECT_EQ(r.calculated, trial[i++]);
    else
        for (std::size_t k = 0; k < gravityBefore.size(); ++k)
            EXPECT_EQ(s.survey.gravity[k].calculated, gravityBefore[k].calculated);
    if (c.magnetic)
        for (const ObservationRecord& r : s.survey.magnetic) EXPECT_EQ(r.calculated, trial[i++]);
    else
        for (std::size_t k = 0; k < magneticBefore.size(); ++k)
            EXPECT_EQ(s.survey.magnetic[k].calculated, magneticBefore[k].calculated);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassPredictionStatic, ::testing::ValuesIn(kStaticCases),
                         [](const auto& param) { return param.param.name; });

// A whole pass beside a ring that never moves: its nodes stay where they are, the pass descends,
// and its last sum of squares and the records are those of the whole model at the end.
TEST(InvertGeometry, StaticRingKeepsItsFieldThroughThePass) {
    for (const GeometryMode mode : {GeometryMode::Vertical, GeometryMode::Horizontal}) {
        SCOPED_TRACE(mode == GeometryMode::Vertical ? "vertical" : "horizontal");
        test::GeometryScenario s =
            test::MakeGeometryScenario(Bodies(0.0, true), Bodies(20.0, true), true, true);
        const ModelState start = s.view;
        arofdoubleM startPred;
        {
            Survey copy = s.survey;
            ComputePrediction(copy, s.forward.calcBodies, s.forward.calcNodes, startPred);
        }
        const GeometryPassResult r = InvertGeometry(5, mode, s.survey, s.view, s.forward);
        ASSERT_GT(r.steps, 0);
        for (int n : {10, 11, 12}) {
            EXPECT_EQ(s.view.nodes[static_cast<std::size_t>(n)].x,
                      start.nodes[static_cast<std::size_t>(n)].x);
            EXPECT_EQ(s.view.nodes[static_cast<std::size_t>(n)].z,
                      start.nodes[static_cast<std::size_t>(n)].z);
        }
        Survey fresh = s.survey;
        ForwardState f;
        RunForward(fresh, s.view, f);
        arofdoubleM pred, obs, kept;
        for (const tdata* data : {&fresh.gravity, &fresh.magnetic})
            for (const ObservationRecord& rec : *data) {
                pred.push_back(rec.calculated);
                obs.push_back(rec.observed);
            }
        for (const tdata* data : {&s.survey.gravity, &s.survey.magnetic})
            for (const ObservationRecord& rec : *data) kept.push_back(rec.calculated);
        ASSERT_EQ(kept.size(), pred.size());
        const double tolerance = 1e-12 * LargestMagnitude(pred);
        for (std::size_t k = 0; k < pred.size(); ++k)
            EXPECT_NEAR(kept[k], pred[k], tolerance) << "value " << k;
        const double whole = GeometrySumOfSquares(pred, obs);
        EXPECT_NEAR(r.sumOfSquares, whole, 1e-9 * whole);
        EXPECT_LT(whole, 0.5 * GeometrySumOfSquares(startPred, obs));
    }
}

} // namespace
} // namespace kv
