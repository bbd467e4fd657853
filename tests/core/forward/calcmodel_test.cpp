#include "forward/calcmodel.h"

#include "forward/forwardrun.h"
#include "model/modelindex.h"

#include <cmath>

#include <gtest/gtest.h>

#include "../model/fixtures.h"
#include "calcfixture.h"

namespace kv {
namespace {

using test::At;
using test::Calc;

// A model with the box 0..1000 x 0..100 and the given extra rings over the given extra nodes
// (appended after the four corner nodes).
ModelState MakeModel(const std::vector<Tnode>& extra, const std::vector<arofintM>& rings,
                     const arofcomplexM& topo = {}) {
    return test::BoxWithBodies(100.0, extra, rings, topo);
}

Calc Build(const ModelState& m, double factor = kForwardExtensionFactor) {
    return test::BuildCalc(m, factor);
}

const double kDiag = std::sqrt(1000.0 * 1000.0 + 100.0 * 100.0);

TEST(BuildCalculationModel, BodyInsideTheBoxIsUnchanged) {
    const ModelState m = MakeModel({At(100, 10, 0), At(200, 10, 0), At(150, 50, 0)}, {{4, 5, 6}});
    const Calc c = Build(m);
    ASSERT_EQ(c.nodes.size(), m.nodes.size());
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{4, 5, 6}));
    for (std::size_t i = 4; i < c.nodes.size(); ++i) {
        EXPECT_EQ(c.nodes[i].x, m.nodes[i].x);
        EXPECT_EQ(c.nodes[i].z, m.nodes[i].z);
    }
}

TEST(BuildCalculationModel, LayerFromSideToSideKeepsItsShapeAndReachesFiveDiagonals) {
    // Layer A(0,20) D(1000,20) C(1000,40) B(0,40), nodes 4..7.
    const ModelState m = MakeModel({At(0, 20, kBorderLeft), At(1000, 20, kBorderRight),
                                    At(1000, 40, kBorderRight), At(0, 40, kBorderLeft)},
                                   {{4, 5, 6, 7}});
    const ModelState before = m;
    const Calc c = Build(m);

    // Top edge 4-5 gets duplicates of 4 and 5, bottom edge 6-7 of 6 and 7; the edges along the
    // sides are not split.
    ASSERT_EQ(c.nodes.size(), 12u);
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{4, 8, 9, 5, 6, 10, 11, 7}));
    const double expected[][2] = {{0, 20}, {1000, 20}, {1000, 40}, {0, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.nodes[8 + i].border, kBorderDuplicate);
        EXPECT_EQ(c.nodes[8 + i].x, expected[i][0]);
        EXPECT_EQ(c.nodes[8 + i].z, expected[i][1]);
    }
    EXPECT_DOUBLE_EQ(c.nodes[4].x, -5.0 * kDiag);
    EXPECT_DOUBLE_EQ(c.nodes[7].x, -5.0 * kDiag);
    EXPECT_DOUBLE_EQ(c.nodes[5].x, 1000.0 + 5.0 * kDiag);
    EXPECT_DOUBLE_EQ(c.nodes[6].x, 1000.0 + 5.0 * kDiag);
    EXPECT_EQ(c.nodes[4].z, 20.0);
    EXPECT_EQ(c.nodes[4].savedx, 0.0);
    EXPECT_EQ(c.nodes[4].savedz, 20.0);

    // The live model is identical before and after.
    ASSERT_EQ(m.nodes.size(), before.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        EXPECT_EQ(m.nodes[i].x, before.nodes[i].x);
        EXPECT_EQ(m.nodes[i].z, before.nodes[i].z);
    }
    EXPECT_EQ(m.bodies[0][0].nodes, before.bodies[0][0].nodes);
    EXPECT_EQ(m.bodies[1][0].nodes, before.bodies[1][0].nodes);
}

TEST(BuildCalculationModel, BodyOnTheBottomContinuesDeeper) {
    // P(400,100) Q(600,100) on the bottom, R(500,50) free.
    const ModelState m = MakeModel(
        {At(400, 100, kBorderBottom), At(600, 100, kBorderBottom), At(500, 50, 0)}, {{4, 5, 6}});
    const Calc c = Build(m);
    ASSERT_EQ(c.nodes.size(), 9u);
    // 5-6 duplicates 5 (bottom), 6-4 duplicates 4 (closing edge, appended at the end).
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{4, 5, 7, 6, 8}));
    EXPECT_EQ(c.nodes[7].x, 600.0);
    EXPECT_EQ(c.nodes[7].z, 100.0);
    EXPECT_EQ(c.nodes[8].x, 400.0);
    EXPECT_DOUBLE_EQ(c.nodes[4].z, 100.0 + 5.0 * 100.0);
    EXPECT_DOUBLE_EQ(c.nodes[5].z, 600.0);
    EXPECT_EQ(c.nodes[4].x, 400.0);
    EXPECT_EQ(c.nodes[6].z, 50.0);
}

TEST(BuildCalculationModel, EdgeBetweenSideAndBottomDuplicatesBothEndsInRunningOrder) {
    // L(0,50) on the left side, M(200,100) on the bottom, N(100,30) free. Both rings hold the
    // edge between L and M, one running L to M, the other M to L; in either the duplicates run
    // like the edge (L's then M's), so the extended ring keeps the edge inside the box and
    // does not cross itself.
    const ModelState m =
        MakeModel({At(0, 50, kBorderLeft), At(200, 100, kBorderBottom), At(100, 30, 0)},
                  {{6, 5, 4}, {4, 5, 6}});
    const Calc c = Build(m);
    // Ring 1 (N, M, L): 6-5 duplicates M (7); 5-4 duplicates M then L (8, 9); 4-6 L (10).
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{6, 7, 5, 8, 9, 4, 10}));
    EXPECT_EQ(c.nodes[8].x, 200.0);
    EXPECT_EQ(c.nodes[8].z, 100.0);
    EXPECT_EQ(c.nodes[9].x, 0.0);
    EXPECT_EQ(c.nodes[9].z, 50.0);
    // Ring 2 (L, M, N) runs every shared edge the other way: the same duplicates, reversed.
    EXPECT_EQ(c.bodies[2][0].nodes, (arofintM{4, 9, 8, 5, 7, 6, 10}));
    EXPECT_EQ(c.nodes.size(), 11u);
}

TEST(BuildCalculationModel, EdgeEndingInABottomCornerIsNeverSplit) {
    // Ring over the bottom-left corner (node 1): 1, free node, left-side node.
    const ModelState m = MakeModel({At(300, 60, 0), At(0, 30, kBorderLeft)}, {{1, 4, 5}});
    const Calc c = Build(m);
    // Only the edge 4-5 (free to left side) is split; 1-4 and 5-1 touch the corner.
    ASSERT_EQ(c.nodes.size(), 7u);
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{1, 4, 6, 5}));
    EXPECT_DOUBLE_EQ(c.nodes[1].x, -5.0 * kDiag);
    EXPECT_DOUBLE_EQ(c.nodes[1].z, 600.0);
}

TEST(BuildCalculationModel, SharedEdgeIsHandledOnceForBothRings) {
    // Two rings share the edge 4-5 from the left side into the box.
    const ModelState m = MakeModel({At(0, 40, kBorderLeft), At(300, 40, 0), At(150, 10, 0),
                                    At(150, 80, 0), At(0, 90, kBorderLeft)},
                                   {{4, 5, 6}, {4, 8, 7, 5}});
    const Calc c = Build(m);
    // 4-5 duplicates 4 once (node 9), inserted in both rings; 8-4 is along the side; 7-5, 5-6
    // are free; 6-4 leaves the side (node 10); 8-7 leaves the side (node 11).
    EXPECT_EQ(c.bodies[1][0].nodes, (arofintM{4, 9, 5, 6, 10}));
    EXPECT_EQ(c.bodies[2][0].nodes, (arofintM{4, 8, 11, 7, 5, 9}));
    EXPECT_EQ(c.nodes.size(), 12u);
}

TEST(BuildCalculationModel, TopographyCutsTheBackgroundToTheGroundSurface) {
    const ModelState m = MakeModel({}, {}, {{-10, 5}, {500, 0}, {1100, 5}});
    ASSERT_EQ(m.nodes.size(), 5u);
    const Calc c = Build(m);
    // Surface run 3, 4, 0: both its edges leave a side, node 3 and node 0 are duplicated.
    EXPECT_EQ(c.bodies[0][0].nodes, (arofintM{3, 5, 4, 6, 0}));
    EXPECT_EQ(c.nodes[5].x, 1000.0);
    EXPECT_EQ(c.nodes[6].x, 0.0);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 4, 0, 4, 3, 2, 1}));

    // Without topography the background ring takes no part and stays whole.
    const ModelState flat = MakeModel({}, {});
    const Calc cf = Build(flat);
    EXPECT_EQ(cf.bodies[0][0].nodes, flat.bodies[0][0].nodes);
    EXPECT_EQ(cf.nodes.size(), 4u);
}

TEST(BuildCalculationModel, NonStandardBackgroundRingIsLeftOut) {
    ModelState m = MakeModel({}, {}, {{-10, 5}, {500, 0}, {1100, 5}});
    m.bodies[0][0].nodes = {0, 1, 2, 4}; // no node 3 after position 0, no repeat of node 0
    const Calc c = Build(m);
    EXPECT_EQ(c.bodies[0][0].nodes, (arofintM{0, 1, 2, 4}));
    EXPECT_EQ(c.nodes.size(), 5u);
}

TEST(ExtendedCoordinates, FollowTheBorderCode) {
    const ModelBox box{0, 1000, 0, 100};
    struct Case {
        std::int32_t border;
        double dx, dz; // in units of factor*diag and factor*height
    } cases[] = {{0, 0, 0}, {1, -1, 0}, {2, -1, 1}, {3, 0, 1},
                 {4, 1, 1}, {5, 1, 0},  {6, 0, 0},  {-1, 0, 0}};
    for (const Case& cs : cases) {
        const Tnode n = At(500, 50, cs.border);
        EXPECT_DOUBLE_EQ(ExtendedX(n, box, 2.0), 500 + cs.dx * 2.0 * kDiag) << cs.border;
        EXPECT_DOUBLE_EQ(ExtendedZ(n, box, 2.0), 50 + cs.dz * 2.0 * 100.0) << cs.border;
    }
}


// The forward run computes on the calculation rings (only the changed rings copied) and keeps the
// whole calculation model for later: both must be the one BuildCalculationModel makes, ring for
// ring and node for node, on models whose rings the extension changes in every way.
TEST(MakeCalculationRings, AgreeWithTheWholeCalculationModel) {
    struct Case {
        const char* name;
        ModelState model;
    };
    const Case cases[] = {
        {"shared edge leaving a side",
         MakeModel({At(0, 40, kBorderLeft), At(300, 40, 0), At(150, 10, 0), At(150, 80, 0),
                    At(0, 90, kBorderLeft)},
                   {{4, 5, 6}, {4, 8, 7, 5}})},
        {"body on the bottom and an inner one",
         MakeModel({At(400, 100, kBorderBottom), At(600, 100, kBorderBottom), At(500, 50, 0),
                    At(200, 20, 0), At(300, 20, 0), At(250, 40, 0)},
                   {{4, 5, 6}, {7, 8, 9}})},
        {"topography", MakeModel({At(500, 30, 0), At(600, 30, 0), At(550, 60, 0)}, {{4, 5, 6}},
                                 {{-10, 5}, {500, 0}, {1100, 5}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardState state;
        Survey survey;
        survey.topographyPresent = c.model.topoPresent != 0;
        MakeCalculationModel(survey, c.model, kForwardExtensionFactor, state.calcBodies,
                             state.calcNodes);
        CalculationRings calc;
        MakeCalculationRings(survey, c.model, kForwardExtensionFactor, calc);
        EXPECT_FALSE(calc.changed.empty());

        std::vector<const Polygon*> whole;
        ForEachOrdinaryRing(state.calcBodies,
                            [&](int, int, const Polygon& ring) { whole.push_back(&ring); });
        ASSERT_EQ(calc.rings.size(), whole.size());
        for (std::size_t r = 0; r < whole.size(); ++r) {
            EXPECT_EQ(calc.rings[r]->nodes, whole[r]->nodes) << "ring " << r;
            EXPECT_EQ(calc.rings[r]->params, whole[r]->params) << "ring " << r;
        }
        ASSERT_EQ(calc.nodes.size(), state.calcNodes.size());
        for (std::size_t n = 0; n < calc.nodes.size(); ++n) {
            const Tnode& a = calc.nodes[n];
            const Tnode& b = state.calcNodes[n];
            EXPECT_TRUE(a.x == b.x && a.z == b.z && a.border == b.border &&
                        a.savedx == b.savedx && a.savedz == b.savedz && a.invindex == b.invindex)
                << "node " << n;
        }

        // The run keeps the same calculation model, and its fields are those of the whole one.
        survey.gravityPresent = survey.magneticPresent = true;
        for (const double x : {-20.0, 150.0, 500.0, 990.0}) {
            ObservationRecord rec;
            rec.x = x;
            rec.z = -1;
            survey.gravity.push_back(rec);
            survey.magnetic.push_back(rec);
        }
        survey.magnetic.back().x = 991.0; // different stations: each field on its own
        Survey reference = survey;
        ForwardState run;
        ASSERT_TRUE(RunForward(survey, c.model, run).ok());
        ASSERT_TRUE(ComputeFields(reference, state.calcBodies, state.calcNodes).ok());
        EXPECT_EQ(survey.gravity, reference.gravity);
        EXPECT_EQ(survey.magnetic, reference.magnetic);
        EXPECT_EQ(run.calcBodies.size(), state.calcBodies.size());
        for (std::size_t b = 0; b < run.calcBodies.size(); ++b)
            for (std::size_t s = 0; s < run.calcBodies[b].size(); ++s)
                EXPECT_EQ(run.calcBodies[b][s].nodes, state.calcBodies[b][s].nodes);
        EXPECT_EQ(run.calcNodes.size(), state.calcNodes.size());
    }
}

} // namespace
} // namespace kv
