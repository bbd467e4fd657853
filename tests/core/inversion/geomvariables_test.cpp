#include "inversion/geomvariables.h"

#include <gtest/gtest.h>

#include "../forward/calcfixture.h"
#include "../model/fixtures.h"
#include "forward/calcmodel.h"

namespace kv {
namespace {

using test::At;
using test::Calc;

// Box 0..1000 x 0..500; extra nodes from index 4 on, one body per ring.
ModelState MakeModel(const std::vector<Tnode>& extra, const std::vector<arofintM>& rings,
                     const arofcomplexM& topo = {}) {
    return test::BoxWithBodies(500.0, extra, rings, topo);
}

Calc Build(const ModelState& m) {
    return test::BuildCalc(m);
}

// Two layers from side to side over a body resting on the bottom:
//   upper boundary L1(0,100) F(500,120) R1(1000,100), lower boundary L2(0,300) R2(1000,300),
//   a body B1(400,500) B2(600,500) T(500,400) on the bottom; a fixed free node F.
ModelState LayeredModel() {
    Tnode f = At(500, 120);
    f.fixed = 1;
    return MakeModel({At(0, 100, kBorderLeft), f, At(1000, 100, kBorderRight),
                      At(0, 300, kBorderLeft), At(1000, 300, kBorderRight),
                      At(400, 500, kBorderBottom), At(600, 500, kBorderBottom), At(500, 400)},
                     {{4, 5, 6, 8, 7}, {9, 11, 10}});
}

TEST(NumberGeometryVariables, VerticalModeNumbersFreeThenSideNodesWithTheirDuplicates) {
    const ModelState m = LayeredModel();
    Calc c = Build(m);
    ASSERT_GT(c.nodes.size(), m.nodes.size());
    const int u = NumberGeometryVariables(GeometryMode::Vertical, m.box, c.nodes);
    // Free node 11 (5 is fixed and stays), then left side 4, 7, then right side 6, 8.
    EXPECT_EQ(u, 5);
    const int expected[] = {-1, -1, -1, -1, 1, -1, 3, 2, 4, -1, -1, 0};
    for (std::size_t i = 0; i < m.nodes.size(); ++i) EXPECT_EQ(c.nodes[i].invindex, expected[i]);
    // Every duplicate on a side shares its side node's number; those on the bottom stay out.
    for (std::size_t i = m.nodes.size(); i < c.nodes.size(); ++i) {
        const Tnode& d = c.nodes[i];
        const bool onSide = d.x <= 1e-5 || d.x >= 1000 - 1e-5;
        if (onSide) {
            EXPECT_EQ(d.border, kBorderSharedDuplicate);
            const int side = d.z == 100 ? (d.x < 1 ? 1 : 3) : (d.x < 1 ? 2 : 4);
            EXPECT_EQ(d.invindex, side) << d.x << " " << d.z;
        } else {
            EXPECT_EQ(d.border, kBorderDuplicate);
            EXPECT_EQ(d.invindex, -1);
        }
    }
}

TEST(NumberGeometryVariables, FixedSideAndBottomNodesStayWithTheirDuplicates) {
    ModelState m = LayeredModel();
    m.nodes[4].fixed = 1; // left side at 100
    m.nodes[9].fixed = 1; // bottom at 400
    for (const GeometryMode mode : {GeometryMode::Vertical, GeometryMode::Horizontal}) {
        Calc c = Build(m);
        const int u = NumberGeometryVariables(mode, m.box, c.nodes);
        EXPECT_EQ(u, mode == GeometryMode::Vertical ? 4 : 2);
        EXPECT_EQ(c.nodes[4].invindex, -1);
        EXPECT_EQ(c.nodes[9].invindex, -1);
        for (std::size_t i = m.nodes.size(); i < c.nodes.size(); ++i) {
            const Tnode& d = c.nodes[i];
            const bool pinned = (d.x <= 1e-5 && d.z == 100) || (d.z >= 500 - 1e-5 && d.x == 400);
            if (pinned) {
                EXPECT_EQ(d.invindex, -1) << d.x << " " << d.z;
            }
        }
    }
}

TEST(NumberGeometryVariables, HorizontalModeNumbersFreeThenBottomNodesWithTheirDuplicates) {
    const ModelState m = LayeredModel();
    Calc c = Build(m);
    const int u = NumberGeometryVariables(GeometryMode::Horizontal, m.box, c.nodes);
    EXPECT_EQ(u, 3);
    const int expected[] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 0};
    for (std::size_t i = 0; i < m.nodes.size(); ++i) EXPECT_EQ(c.nodes[i].invindex, expected[i]);
    int shared = 0;
    for (std::size_t i = m.nodes.size(); i < c.nodes.size(); ++i) {
        const Tnode& d = c.nodes[i];
        if (d.z >= 500 - 1e-5) {
            EXPECT_EQ(d.border, kBorderSharedDuplicate);
            EXPECT_EQ(d.invindex, d.x == 400 ? 1 : 2);
            ++shared;
        } else {
            EXPECT_EQ(d.invindex, -1);
        }
    }
    EXPECT_EQ(shared, 2);
}

TEST(NumberGeometryVariables, BorderAndTopographyOnlyModels) {
    // Corners, topography and a layer from side to side: no variable in horizontal mode, the
    // side nodes in vertical mode.
    const ModelState m = MakeModel({At(0, 200, kBorderLeft), At(1000, 200, kBorderRight)},
                                   {{6, 7, 2, 1}}, {{-100, 10}, {300, 0}, {600, 5}, {1100, 20}});
    ASSERT_EQ(m.nodes.size(), 8u);
    ASSERT_EQ(m.nodes[5].border, kBorderSurface);
    for (const GeometryMode mode : {GeometryMode::Horizontal, GeometryMode::Vertical}) {
        Calc c = Build(m);
        const int u = NumberGeometryVariables(mode, m.box, c.nodes);
        EXPECT_EQ(u, mode == GeometryMode::Vertical ? 2 : 0);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(c.nodes[i].invindex, -1);
    }
}

struct BoundCase {
    const char* name;
    GeometryMode mode;
    double lo, hi;
};

TEST(GeometryBounds, HalfWayToTheNearestEdges) {
    // A free node P at 150 between edges at 100 and 200 (vertical mode: horizontal edges above
    // and below; horizontal mode: vertical edges left and right), in its own small triangle.
    const ModelState vertical = MakeModel({At(150, 150), At(170, 140), At(170, 160), At(100, 100),
                                           At(200, 100), At(200, 50), At(100, 50), At(100, 200),
                                           At(200, 200), At(200, 250), At(100, 250)},
                                          {{4, 5, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}});
    const ModelState horizontal = MakeModel({At(150, 150), At(140, 170), At(160, 170), At(100, 100),
                                             At(100, 200), At(50, 200), At(50, 100), At(200, 100),
                                             At(200, 200), At(250, 200), At(250, 100)},
                                            {{4, 5, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}});
    for (const ModelState* m : {&vertical, &horizontal}) {
        const GeometryMode mode =
            m == &vertical ? GeometryMode::Vertical : GeometryMode::Horizontal;
        Tnodes nodes = CopyNodes(m->nodes);
        const int u = NumberGeometryVariables(mode, m->box, nodes);
        const auto bounds = GeometryBounds(mode, m->box, m->bodies, nodes, u, false);
        ASSERT_EQ(bounds.size(), static_cast<std::size_t>(u));
        EXPECT_DOUBLE_EQ(bounds[0].lo, 125.0);
        EXPECT_DOUBLE_EQ(bounds[0].hi, 175.0);
    }
}

TEST(GeometryBounds, StartIntervalsAndFallbacks) {
    // A lone free node with no edge above or below: [0, bottom - 0.001] (vertical), the sides
    // (horizontal), each halved toward the node.
    const ModelState m = MakeModel({At(300, 100), At(320, 110), At(310, 130)}, {{4, 5, 6}});
    Tnodes nodes = CopyNodes(m.nodes);
    int u = NumberGeometryVariables(GeometryMode::Vertical, m.box, nodes);
    auto b = GeometryBounds(GeometryMode::Vertical, m.box, m.bodies, nodes, u, false);
    EXPECT_DOUBLE_EQ(b[0].lo, 50.0);
    EXPECT_DOUBLE_EQ(b[0].hi, (100.0 + 499.999) / 2.0);
    u = NumberGeometryVariables(GeometryMode::Horizontal, m.box, nodes);
    b = GeometryBounds(GeometryMode::Horizontal, m.box, m.bodies, nodes, u, false);
    EXPECT_DOUBLE_EQ(b[0].lo, (300.0 + 0.001) / 2.0);
    EXPECT_DOUBLE_EQ(b[0].hi, (300.0 + 999.999) / 2.0);
}

TEST(GeometryBounds, NodesMovingTogetherDoNotBoundEachOther) {
    // The duplicate of a side node at the box side is bounded by the neighbouring boundaries
    // (the layer boundaries at 100 and 300 and their extensions), not by the extended edge it
    // shares with its side node.
    const ModelState m = LayeredModel();
    Calc c = Build(m);
    const int u = NumberGeometryVariables(GeometryMode::Vertical, m.box, c.nodes);
    const auto b = GeometryBounds(GeometryMode::Vertical, m.box, c.bodies, c.nodes, u, false);
    // Variable 1: left node at 100, with the surface (0) above and the boundary at 300 below.
    EXPECT_DOUBLE_EQ(b[1].lo, 50.0);
    EXPECT_DOUBLE_EQ(b[1].hi, 200.0);
    // Variable 2: left node at 300 between 100 and the bottom.
    EXPECT_DOUBLE_EQ(b[2].lo, 200.0);
    EXPECT_DOUBLE_EQ(b[2].hi, (300.0 + 499.999) / 2.0);
}

} // namespace
} // namespace kv
