#include "model/drawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawnhelpers.h"

namespace kv {
namespace {

using test::AddBody;
using test::BoxModel;
using test::InsertIntoOutline;
using test::RefreshStatuses;
using test::RingPoints;
using test::RotatedTo;
using test::WellFormed;

// Restores the process-wide default parameter set when a test changed it.
struct DefaultsGuard {
    ParamSlots saved = Defpolparams();
    ~DefaultsGuard() { Defpolparams() = saved; }
};

// ---------------------------------------------------------------------------------------------
// AddPolygon

TEST(AddPolygon, StoresTheRingCounterClockwiseOnNewNodes) {
    struct Case {
        const char* name;
        arofcomplexM drawn;
        arofcomplexM stored;
    };
    // In the (x, z) frame read with z upward, (100,20) -> (200,20) -> (200,60) turns
    // counter-clockwise.
    const arofcomplexM ccw{{100, 20}, {200, 20}, {200, 60}, {100, 60}};
    const arofcomplexM cw{{100, 20}, {100, 60}, {200, 60}, {200, 20}};
    const Case cases[] = {
        {"drawn counter-clockwise, kept", ccw, ccw},
        {"drawn clockwise, stored reversed", cw, {{200, 20}, {200, 60}, {100, 60}, {100, 20}}},
    };
    DefaultsGuard guard;
    Defpolparams()[kSlotDensity] = 2.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        ASSERT_TRUE(AddPolygon(c.drawn, m.bodies, m.nodes));
        ASSERT_EQ(m.bodies.size(), 2u);
        ASSERT_EQ(m.bodies[1].size(), 1u);
        const Polygon& ring = m.bodies[1][0];
        EXPECT_EQ(ring.nodes, (arofintM{4, 5, 6, 7})); // new nodes, in ring order
        EXPECT_EQ(RingPoints(m, ring.nodes), c.stored);
        EXPECT_FALSE(NodePolygonIsClockwise(ring.nodes, m.nodes));
        for (int n = 4; n < 8; ++n) {
            EXPECT_EQ(m.nodes[n].status, 0);
            EXPECT_EQ(m.nodes[n].border, kBorderFree);
            EXPECT_EQ(m.nodes[n].fixed, 0);
        }
        EXPECT_EQ(ring.params[kSlotDensity], ParamValue{2.5}); // a copy of the defaults
        EXPECT_TRUE(WellFormed(m));
    }
}

TEST(AddPolygon, RefusesShortRingsAndOverlaps) {
    struct Case {
        const char* name;
        arofcomplexM drawn;
        bool accepted;
    };
    const Case cases[] = {
        {"two points", {{10, 10}, {50, 10}}, false},
        {"drawn around the body", {{350, 20}, {550, 20}, {550, 80}, {350, 80}}, false},
        {"starting inside the body", {{450, 40}, {600, 40}, {600, 80}}, false},
        {"beside the body", {{600, 20}, {700, 20}, {700, 60}}, true},
        {"three points in one row", {{600, 40}, {650, 40}, {700, 40}}, false},
        {"a repeated point", {{600, 20}, {700, 20}, {600, 20}, {700, 60}}, false},
        // Closed by a click on the first point: the closing segment was never tested.
        {"closing segment crosses the polyline",
         {{600, 20}, {700, 20}, {600, 60}, {700, 60}},
         false},
        {"closing segment runs through the body",
         {{450, 10}, {600, 10}, {600, 70}, {450, 70}},
         false},
        // A ring around the modelling area's top-left corner (node 0) does not overlap the
        // background ring (which is never an existing ring), but its segments cross the outline.
        {"around the background's first node", {{-10, -10}, {50, -10}, {50, 50}, {-10, 50}}, false},
        // Neither first node lies inside the other ring: the drawn one starts on the body's node.
        {"drawn around the body from its first node",
         {{400, 30}, {600, 20}, {600, 90}, {380, 90}},
         false},
    };
    {
        const ModelState m = BoxModel();
        EXPECT_FALSE(NewPolygonOverlaps(cases[4].drawn, m.bodies, m.nodes));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        AddBody(m, {{400, 30}, {500, 30}, {500, 50}, {400, 50}});
        EXPECT_EQ(AddPolygon(c.drawn, m.bodies, m.nodes), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(m.bodies.size(), 3u);
            EXPECT_TRUE(WellFormed(m));
        }
    }
}

TEST(AddPolygon, TheGroundSurfaceOverALayerIsAnOuterEdge) {
    // The surface at x = 0, 100, ..., 1000 (z 10 and 14 in turn) and a layer of the background
    // taking the area between it and a line from the left side to the right side: the surface
    // nodes are interior to body 0, its edges still bound the modelling area.
    const arofcomplexM topo = test::Surface(0, 100, 11);
    ModelState m;
    NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
    const int left = InsertIntoOutline(m, 0, 0, 150, kBorderLeft);
    const int right = InsertIntoOutline(m, 2, 1000, 150, kBorderRight);
    RefreshStatuses(m);
    const arofcomplexM layer{{0, 150}, {500, 100}, {1000, 150}};
    ASSERT_TRUE(AddSubPolygonWithBorders(left, right, 0, true, layer, m.bodies, m.nodes, m.box));
    ASSERT_EQ(m.nodes[6].status, 2);
    struct Case {
        const char* name;
        arofcomplexM drawn;
        bool accepted;
    };
    // z 11 lies in the air at x 50 and 250 and under the surface around x 200.
    const Case cases[] = {
        {"in the air, a segment dipping under the surface", {{50, 11}, {150, 2}, {250, 11}}, false},
        {"in the air", {{50, 5}, {150, 2}, {250, 5}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState t = m;
        EXPECT_EQ(CheckPolygonPoint({c.drawn[2], c.drawn[0]}, t.bodies, t.nodes, false),
                  c.accepted);
        EXPECT_EQ(AddPolygon(c.drawn, t.bodies, t.nodes), c.accepted);
        EXPECT_TRUE(WellFormed(t));
    }
}

// ---------------------------------------------------------------------------------------------
// CheckPolygonPoint

TEST(CheckPolygonPoint, Table) {
    struct Case {
        const char* name;
        arofcomplexM pts;
        bool closing;
        bool accepted;
    };
    // A body occupies x 200..300, z 20..60 in the box 0..1000 by 0..100.
    const Case cases[] = {
        {"no point", {}, false, false},
        {"a first point", {{10, 10}}, false, true},
        {"a point on an earlier point", {{10, 10}, {50, 10}, {10, 10}}, false, false},
        {"a point inside a body", {{10, 10}, {250, 40}}, false, false},
        {"first segment crosses a body's outer edge", {{150, 40}, {350, 40}}, false, false},
        {"first segment leaves the modelling area", {{50, 10}, {-50, 10}}, false, false},
        {"newest segment crosses a body's outer edge",
         {{100, 10}, {150, 40}, {350, 40}},
         false,
         false},
        {"newest segment crosses the first segment",
         {{10, 10}, {100, 10}, {100, 50}, {50, 5}},
         false,
         false},
        {"newest segment clear of the polyline",
         {{10, 10}, {100, 10}, {100, 50}, {150, 30}},
         false,
         true},
        {"closing segment crosses only the polyline",
         {{10, 50}, {100, 20}, {100, 80}, {150, 50}},
         true,
         true},
        {"closing segment crosses a body",
         {{150, 30}, {150, 80}, {350, 80}, {350, 30}},
         true,
         false},
        {"the same polyline left open", {{150, 30}, {150, 80}, {350, 80}, {350, 30}}, false, true},
        // Between two nodes of the body: no edge is crossed, the segment runs through it.
        {"a chord through the body's inside", {{200, 20}, {300, 60}}, false, false},
        {"a closing chord through the body's inside",
         {{300, 60}, {350, 90}, {250, 95}, {200, 20}},
         true,
         false},
        {"a segment from a node of the body outwards", {{300, 60}, {350, 90}}, false, true},
    };
    ModelState m = BoxModel();
    AddBody(m, {{200, 20}, {300, 20}, {300, 60}, {200, 60}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckPolygonPoint(c.pts, m.bodies, m.nodes, c.closing), c.accepted);
    }
}

// ---------------------------------------------------------------------------------------------
// AddSubPolygonToOther and AddSubPolygonWithBorders

// The box 0..1000 by 0..100 with one node on the left side and one on the right side, both at
// z 50, threaded into the outline as inserting them into its edges does.
struct SideToSide {
    ModelState m = BoxModel();
    int left = InsertIntoOutline(m, 0, 0, 50, kBorderLeft);
    int right = InsertIntoOutline(m, 2, 1000, 50, kBorderRight);
    SideToSide() { RefreshStatuses(m); }
};

TEST(AddSubPolygonWithBorders, SideToSideGivesTheAreasBelowAndAbove) {
    const arofcomplexM leftToRight{{0, 50}, {300, 40}, {700, 45}, {1000, 50}};
    const arofcomplexM rightToLeft(leftToRight.rbegin(), leftToRight.rend());
    // Rings as points, starting at the new ring's first node.
    const arofcomplexM below{{0, 50}, {300, 40}, {700, 45}, {1000, 50}, {1000, 100}, {0, 100}};
    const arofcomplexM above{{1000, 50}, {700, 45}, {300, 40}, {0, 50}, {0, 0}, {1000, 0}};
    struct Case {
        const char* name;
        const arofcomplexM* drawn;
        bool fromLeft;
        bool direction;
        const arofcomplexM* expected;
    };
    const Case cases[] = {
        {"drawn from the left, direction 0", &leftToRight, true, false, &below},
        {"drawn from the left, direction 1", &leftToRight, true, true, &above},
        {"drawn from the right, direction 0", &rightToLeft, false, false, &below},
        {"drawn from the right, direction 1", &rightToLeft, false, true, &above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideToSide f;
        ModelState& m = f.m;
        const int a = c.fromLeft ? f.left : f.right;
        const int b = c.fromLeft ? f.right : f.left;
        ASSERT_TRUE(
            AddSubPolygonWithBorders(a, b, 0, c.direction, *c.drawn, m.bodies, m.nodes, m.box));
        ASSERT_EQ(m.bodies.size(), 1u);
        ASSERT_EQ(m.bodies[0].size(), 2u);
        const arofintM& ring = m.bodies[0][1].nodes;
        EXPECT_EQ(RingPoints(m, ring), *c.expected);
        EXPECT_EQ(m.nodes.size(), 8u); // two new nodes
        for (int n = 6; n < 8; ++n) EXPECT_EQ(m.nodes[n].border, kBorderFree);
        EXPECT_EQ(m.nodes[f.left].border, kBorderLeft);
        EXPECT_EQ(m.nodes[f.right].border, kBorderRight);
        EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 4, 1, 2, 5, 3, 0, 3, 2, 1}));
        EXPECT_TRUE(WellFormed(m));
    }
}

TEST(AddSubPolygonWithBorders, GivesBorderCodesToTheNewRingsNodes) {
    // A polyline from the left side down to the bottom: the new node on the bottom is placed by
    // the view on an outline edge, the drawn node above it stays free.
    ModelState m = BoxModel();
    const int left = InsertIntoOutline(m, 0, 0, 50, 0);
    const int bottom = InsertIntoOutline(m, 1, 400, 100, 0);
    RefreshStatuses(m);
    const arofcomplexM drawn{{0, 50}, {300, 60}, {400, 100}};
    ASSERT_TRUE(AddSubPolygonWithBorders(left, bottom, 0, false, drawn, m.bodies, m.nodes, m.box));
    const arofintM& ring = m.bodies[0].back().nodes;
    EXPECT_EQ(RotatedTo(ring, left), (arofintM{left, 6, bottom, 1}));
    EXPECT_EQ(m.nodes[left].border, kBorderLeft);
    EXPECT_EQ(m.nodes[bottom].border, kBorderBottom);
    EXPECT_EQ(m.nodes[1].border, kBorderBottomLeft);
    EXPECT_EQ(m.nodes[6].border, kBorderFree);
    EXPECT_TRUE(WellFormed(m));
}

TEST(AddSubPolygonWithBorders, ALayerUnderALayerFollowsTheUpperLayer) {
    // Two layers from side to side; the area between them is bounded by the upper layer's ring,
    // whose corner nodes 0 and 3 are interior to the background and so are never walked.
    ModelState m = BoxModel();
    const int l1 = InsertIntoOutline(m, 0, 0, 30, kBorderLeft);
    const int l2 = InsertIntoOutline(m, l1, 0, 60, kBorderLeft);
    const int r2 = InsertIntoOutline(m, 2, 1000, 60, kBorderRight);
    const int r1 = InsertIntoOutline(m, r2, 1000, 30, kBorderRight);
    RefreshStatuses(m);
    ASSERT_EQ(m.bodies[0][0].nodes, (arofintM{0, l1, l2, 1, 2, r2, r1, 3, 0, 3, 2, 1}));

    const arofcomplexM upper{{0, 30}, {500, 20}, {1000, 30}};
    ASSERT_TRUE(AddSubPolygonWithBorders(l1, r1, 0, true, upper, m.bodies, m.nodes, m.box));
    const int u = 8; // the upper layer's node at (500, 20)
    EXPECT_EQ(RotatedTo(m.bodies[0][1].nodes, r1), (arofintM{r1, u, l1, 0, 3}));
    ASSERT_TRUE(WellFormed(m));

    struct Case {
        const char* name;
        bool direction;
        arofcomplexM expected;
    };
    const Case cases[] = {
        {"between the layers",
         false,
         {{1000, 60}, {500, 70}, {0, 60}, {0, 30}, {500, 20}, {1000, 30}}},
        {"below the lower layer", true, {{0, 60}, {500, 70}, {1000, 60}, {1000, 100}, {0, 100}}},
    };
    const arofcomplexM lower{{0, 60}, {500, 70}, {1000, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState copy = m;
        ASSERT_TRUE(AddSubPolygonWithBorders(l2, r2, 0, c.direction, lower, copy.bodies, copy.nodes,
                                             copy.box));
        EXPECT_EQ(RingPoints(copy, copy.bodies[0][2].nodes), c.expected);
        EXPECT_TRUE(WellFormed(copy));
    }
}

TEST(AddSubPolygonWithBorders, TheWalkTurnsTowardsTheNewAreaAroundAPocket) {
    // A pocket of the background hangs from two nodes t1, t2 of the top edge. A layer drawn from
    // side to side below it takes the area above: its outline walk comes along the top edge to
    // t1, goes round the pocket's bottom through v to t2 and must then go on along the top edge
    // to node 0. At t2 the way back (to v) lies nearer the pocket's edge t2-t1 than the top edge
    // t2-0, so the unsigned angle would turn back into the pocket; the counter-clockwise turn
    // from the way back finds the top edge.
    ModelState m = BoxModel();
    const int left = InsertIntoOutline(m, 0, 0, 50, kBorderLeft);
    const int right = InsertIntoOutline(m, 2, 1000, 50, kBorderRight);
    const int t1 = InsertIntoOutline(m, 3, 300, 0, kBorderSurface);
    const int t2 = InsertIntoOutline(m, t1, 200, 0, kBorderSurface);
    RefreshStatuses(m);
    const arofcomplexM pocket{{300, 0}, {250, 40}, {200, 0}};
    ASSERT_TRUE(AddSubPolygonWithBorders(t1, t2, 0, false, pocket, m.bodies, m.nodes, m.box));
    const int v = 8;
    ASSERT_EQ(RotatedTo(m.bodies[0][1].nodes, t1), (arofintM{t1, v, t2}));

    const arofcomplexM layer{{0, 50}, {500, 60}, {1000, 50}};
    ASSERT_TRUE(AddSubPolygonWithBorders(left, right, 0, false, layer, m.bodies, m.nodes, m.box));
    const int w = 9;
    EXPECT_EQ(RotatedTo(m.bodies[0][2].nodes, right), (arofintM{right, w, left, 0, t2, v, t1, 3}));
    EXPECT_TRUE(WellFormed(m));
}

TEST(AddSubPolygonToOther, AddsTheAreaBesideABody) {
    ModelState m = BoxModel();
    const int body = AddBody(m, {{200, 20}, {300, 20}, {300, 60}, {200, 60}});
    const int topRight = 5;
    const int bottomRight = 6;
    const arofcomplexM drawn{{300, 20}, {350, 40}, {300, 60}};
    ASSERT_TRUE(AddSubPolygonToOther(topRight, bottomRight, body, false, drawn, m.bodies, m.nodes));
    ASSERT_EQ(m.bodies[body].size(), 2u);
    EXPECT_EQ(m.bodies[body][1].nodes, (arofintM{topRight, 8, bottomRight}));
    EXPECT_EQ(m.nodes[8].x, 350.0);
    EXPECT_EQ(m.nodes[8].z, 40.0);
    // The two rings share the edge topRight-bottomRight: both ends sit on the body's outline in
    // two rings.
    EXPECT_EQ(m.nodes[topRight].status, 1);
    EXPECT_EQ(m.nodes[bottomRight].status, 1);
    EXPECT_EQ(m.nodes[8].status, 0);
    EXPECT_TRUE(WellFormed(m));
}

TEST(AddSubPolygonWithBorders, AWalkBackThroughANodeIsRefused) {
    // The ground surface 0, 7, 6, 5, 4, 3; a pocket 16-8-6 and a layer under it whose outline
    // runs round the pocket through 17, where uncoupling left two copies of the surface node at
    // x 650. A chord from 6 to 4 walks back through 6 for one of the two areas.
    ModelState m = test::BoxModel(0, 1000, 0, 300);
    const double xz[18][2] = {{0, 11.6},   {0, 300},   {1000, 300}, {1000, 11}, {900, 12},
                              {650, 16},   {400, 8},   {150, 14},   {520, 60},  {0, 150},
                              {1000, 170}, {700, 140}, {300, 130},  {300, 200}, {450, 190},
                              {420, 270},  {650, 16},  {650, 16}};
    const std::int32_t borders[18] = {kBorderLeft,    kBorderBottomLeft, kBorderBottomRight,
                                      kBorderRight,   kBorderSurface,    kBorderSurface,
                                      kBorderSurface, kBorderSurface,    0,
                                      kBorderLeft,    kBorderRight};
    m.nodes.clear();
    for (int n = 0; n < 18; ++n) test::AppendNode(m, xz[n][0], xz[n][1], borders[n]);
    m.bodies = {{test::MakeRing({0, 9, 1, 2, 10, 3, 4, 5, 6, 7, 0, 7, 6, 5, 4, 3, 2, 1}),
                 test::MakeRing({16, 8, 6}), test::MakeRing({10, 11, 12, 9, 0, 7, 6, 8, 17, 4, 3})},
                {test::MakeRing({13, 14, 15})}};
    m.bodies[0][0].params[kSlotShapeId] = -1;
    RefreshStatuses(m);
    ASSERT_TRUE(WellFormed(m));
    for (const bool direction : {false, true}) {
        SCOPED_TRACE(direction);
        ModelState t = m;
        if (AddSubPolygonWithBorders(6, 4, 0, direction, {{400, 8}, {900, 12}}, t.bodies, t.nodes,
                                     t.box)) {
            EXPECT_TRUE(WellFormed(t));
        }
    }
}

TEST(AddSubPolygonToOther, Refusals) {
    ModelState base = BoxModel();
    ASSERT_EQ(AddBody(base, {{200, 20}, {300, 20}, {300, 60}, {200, 60}}), 1); // nodes 4..7
    AddBody(base, {{320, 35}, {330, 35}, {330, 45}, {320, 45}});               // nodes 8..11
    AddBody(base, {{600, 20}, {700, 20}, {700, 60}, {600, 60}});               // nodes 12..15
    // A ring with a notch (nodes 16..20) and a triangle filling the notch through copies of its
    // nodes (21..23), as uncoupling the triangle from the ring leaves them.
    AddBody(base, {{800, 20}, {850, 60}, {900, 30}, {900, 80}, {800, 80}});
    AddBody(base, {{800, 20}, {900, 30}, {850, 60}});
    struct Case {
        const char* name;
        int a, b;
        arofcomplexM drawn;
        int on = 1; // the body
    };
    const Case cases[] = {
        {"start and end on the same node", 5, 5, {{300, 20}, {350, 40}, {300, 20}}},
        {"a single point", 5, 6, {{300, 20}}},
        {"start node not on the body", 12, 6, {{600, 20}, {450, 40}, {300, 60}}},
        {"end node not on the body: the walk never arrives",
         5,
         12,
         {{300, 20}, {450, 10}, {600, 20}}},
        {"the new ring encloses another body", 5, 6, {{300, 20}, {400, 40}, {300, 60}}},
        {"just the two end nodes of an edge", 5, 6, {{300, 20}, {300, 60}}},
        {"a chord through the body's own inside", 4, 6, {{200, 20}, {300, 60}}},
        {"the same chord the other way", 6, 4, {{300, 60}, {200, 20}}},
        {"closing the notch over the triangle that fills it", 16, 18, {{800, 20}, {900, 30}}, 4},
        // Ending on a node of the outline, the last segment was never tested while drawing.
        {"the last segment crosses the first",
         13,
         14,
         {{700, 20}, {780, 58}, {780, 12}, {700, 60}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool direction : {false, true}) {
            ModelState m = base;
            EXPECT_FALSE(
                AddSubPolygonToOther(c.a, c.b, c.on, direction, c.drawn, m.bodies, m.nodes));
        }
    }
}

} // namespace
} // namespace kv
