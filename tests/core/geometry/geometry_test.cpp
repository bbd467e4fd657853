/*
 * Exercises the model geometry helpers on small hand-built models. They cover segment crossing and
 * point-in-polygon rules, ring orientation, hit-testing of rings, edges and nodes in scaled screen
 * units, border codes and clamping of dragged nodes, node status and body nesting, movable nodes
 * and shape triples, ring navigation, deep copies, and the checker other tests use for well-formed
 * models. Models come from the fixtures: BoxModel gives the background box, whose first ring
 * starts with nodes 0 to 3, and AddBody, AddGridBody, AddRing and AppendNode add bodies, rings and
 * nodes. The TwoBodies fixture, a 2 x 2 grid plus a square, is shared by several tests.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

namespace kv {
namespace {

using test::AddBody;
using test::AddGridBody;
using test::AddRing;
using test::AppendNode;
using test::BoxModel;
using test::RefreshStatuses;

TEST(SegmentsCross, Table) {
    struct Case {
        const char* name;
        TPoint a, b, c, d;
        bool expected;
    };
    // Per the table, an end of c-d lying inside a-b counts as a crossing only when the other end
    // lies on the negative-z side. Shared ends and collinear overlaps never count.
    const Case cases[] = {
        {"X crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"shared end, overlapping on one line", {0, 0}, {10, 0}, {0, 0}, {5, 0}, false},
        {"shared end at an angle", {0, 0}, {10, 0}, {10, 0}, {10, 10}, false},
        {"end on the interior, other end on the less side", {0, 0}, {10, 0}, {5, 0}, {5, -5}, true},
        {"end on the interior, other end on the other side",
         {0, 0},
         {10, 0},
         {5, 0},
         {5, 5},
         false},
        {"collinear and overlapping, no shared end", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"apart along x", {0, 0}, {10, 10}, {20, 0}, {30, 10}, false},
        {"lines cross outside the second segment", {0, 0}, {10, 10}, {0, 10}, {4, 6.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.expected);
    }
}

TEST(PointInPolygon, HalfOpenRuleAndVertices) {
    const arofcomplexM square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        TPoint p;
        bool inside;
    };
    // Half-open rule: the left side and the bottom edge (smallest z) are inside, while the right
    // side and the top edge are outside. A point within 1e-11 of corner (0, 0) is treated as on
    // the vertex and is outside.
    const Case cases[] = {
        {{5, 5}, true},    {{15, 5}, false}, {{1e-11, -1e-11}, false}, // on a vertex
        {{10, 10}, false}, {{5, 0}, true}, // horizontal edge at the smallest z
        {{5, 10}, false},                  // horizontal edge at the largest z
        {{0, 5}, true},                    // left side counts
        {{10, 5}, false},                  // right side does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.z);
        EXPECT_EQ(PointInPolygon(c.p, square), c.inside);
    }
}

TEST(Orientation, TrianglesConcaveAndDegenerateRings) {
    // Counter-clockwise in x-right, z-up axes.
    const arofcomplexM triangle{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_FALSE(IsClockwise(triangle));
    arofcomplexM reversed(triangle.rbegin(), triangle.rend());
    EXPECT_TRUE(IsClockwise(reversed));
    MakeCounterClockwise(reversed);
    EXPECT_EQ(reversed, triangle);
    arofcomplexM same = triangle;
    MakeCounterClockwise(same);
    EXPECT_EQ(same, triangle);

    // An L-shaped (concave) ring counter-clockwise.
    const arofcomplexM ell{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    EXPECT_FALSE(IsClockwise(ell));
    EXPECT_TRUE(IsClockwise(arofcomplexM(ell.rbegin(), ell.rend())));

    // No area at all counts as clockwise.
    EXPECT_TRUE(IsClockwise({{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_TRUE(IsClockwise({}));

    ModelState m = BoxModel();
    const int b = AddBody(m, {{100, 10}, {100, 50}, {200, 50}, {200, 10}});
    // The ring as AddBody stores it does not read as clockwise.
    EXPECT_FALSE(NodePolygonIsClockwise(m.bodies[b][0].nodes, m.nodes));
}

TEST(FindPolygonAt, SkipsTheBackgroundAndFindsTheFirstRing) {
    ModelState m = BoxModel();
    // The background ring is skipped, so a point inside the box alone finds no ring, and the
    // background's own ring does not contain it either.
    EXPECT_EQ(FindPolygonAt({500, 50}, m.bodies, m.nodes), RingRef{});
    EXPECT_FALSE(PointInAnyPolygon({500, 50}, -1, m.bodies, m.nodes));
    EXPECT_FALSE(PointInNodePolygon({500, 50}, m.bodies[0][0].nodes, m.nodes));

    const int b = AddGridBody(m, 400, 20, 30, 2, 1);
    // Judging by these hits, ring 0 covers x 400..430 and ring 1 covers 430..460, so the grid
    // cells are 30 m wide.
    EXPECT_EQ(FindPolygonAt({410, 30}, m.bodies, m.nodes), (RingRef{b, 0}));
    EXPECT_EQ(FindPolygonAt({450, 30}, m.bodies, m.nodes), (RingRef{b, 1}));
    EXPECT_EQ(FindPolygonAt({300, 30}, m.bodies, m.nodes), RingRef{});
    EXPECT_TRUE(PointInAnyPolygon({450, 30}, -1, m.bodies, m.nodes));
    // Passing the grid's own body as the one to skip makes the point count as outside every other
    // polygon.
    EXPECT_FALSE(PointInAnyPolygon({450, 30}, b, m.bodies, m.nodes));
}

TEST(NewSegmentCrossesPolyline, Table) {
    EXPECT_FALSE(NewSegmentCrossesPolyline({5, -5}, {{0, 0}, {10, 0}, {5, -5}}));
    EXPECT_TRUE(NewSegmentCrossesPolyline({5, -5}, {{0, 0}, {10, 0}, {10, 10}, {5, -5}}));
    EXPECT_FALSE(NewSegmentCrossesPolyline({5, 5}, {{0, 0}, {10, 0}, {10, 10}, {5, 5}}));
    EXPECT_FALSE(NewSegmentCrossesPolyline({1, 1}, {{0, 0}, {1, 1}}));
}

// Two bodies: a 2 x 2 grid (the centre node is interior) and a single square.
struct TwoBodies : ::testing::Test {
    ModelState m = BoxModel();
    int grid = -1, square = -1;
    int first = 0; // node (0, 0) of the grid
    // Node (i, k) is column i, row k of the 3 x 3 grid nodes, counted from first, which is taken
    // before the grid is added.
    int node(int i, int k) const { return first + k * 3 + i; }
    void SetUp() override {
        first = static_cast<int>(m.nodes.size());
        grid = AddGridBody(m, 400, 20, 30, 2, 2);
        square = AddBody(m, {{200, 20}, {300, 20}, {300, 80}, {200, 80}});
        // Statuses are refreshed after both bodies exist; the well-formedness check treats a stale
        // status as a fault.
        RefreshStatuses(m);
    }
};

TEST_F(TwoBodies, NodeStatusTable) {
    struct Case {
        int n, body, status;
    };
    const Case cases[] = {
        {node(1, 1), grid, 2}, // centre: every edge shared
        {node(1, 0), grid, 1}, // on the outline, in two rings
        {node(0, 0), grid, 0}, // grid corner, in one ring
        {node(2, 2), grid, 0},
        {0, 0, 0}, // box corners: the background's first ring alone is walked
        {1, 0, 0},
        {node(1, 1), square, 2}, // no edge in that body
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NodeStatus(c.n, c.body, m.bodies, m.nodes), c.status);
    }
}

TEST_F(TwoBodies, CrossingsRespectOuterEdgesAndTheSkippedBody) {
    // Crosses only the inner edge from the centre up to the top middle.
    const TPoint a{425, 35}, b{435, 35};
    EXPECT_FALSE(SegmentCrossesBody(a, b, grid, m.bodies, m.nodes));
    EXPECT_FALSE(SegmentCrossesOtherBodies(a, b, -1, m.bodies, m.nodes));
    // Leaves the grid through its left side.
    const TPoint c{390, 35}, d{410, 35};
    EXPECT_TRUE(SegmentCrossesBody(c, d, grid, m.bodies, m.nodes));
    // Skipping the square still leaves the grid to cross, while skipping the grid leaves nothing
    // crossed.
    EXPECT_TRUE(SegmentCrossesOtherBodies(c, d, square, m.bodies, m.nodes));
    EXPECT_FALSE(SegmentCrossesOtherBodies(c, d, grid, m.bodies, m.nodes));

    // Node segments: the inner edges count; edges that meet an end node do not.
    const int left = node(0, 1), right = node(2, 1), top = node(1, 0);
    const int bottom = node(1, 2);
    // The first segment cuts through the grid's interior across inner edges. The diagonal from a
    // corner to the centre meets edges only at its end node, so it does not count.
    EXPECT_TRUE(NodeSegmentCrossesBody(node(0, 0), node(2, 1), grid, m.bodies, m.nodes));
    EXPECT_FALSE(NodeSegmentCrossesBody(node(0, 0), node(1, 1), grid, m.bodies, m.nodes));
    // These two segments run along inner edges instead of across them and are reported as not
    // crossing rings 3 and 0.
    EXPECT_FALSE(NodeSegmentCrossesSubPolygon(left, right, grid, 3, m.bodies, m.nodes));
    EXPECT_FALSE(NodeSegmentCrossesSubPolygon(top, bottom, grid, 0, m.bodies, m.nodes));
}

TEST_F(TwoBodies, NestingAndSharedNodes) {
    // The grid and the square lie side by side, and a body is not nested in itself.
    EXPECT_FALSE(BodiesNested(grid, square, m.bodies, m.nodes));
    EXPECT_FALSE(BodiesNested(grid, grid, m.bodies, m.nodes));
    const int inner = AddBody(m, {{220, 30}, {240, 30}, {240, 40}});
    // The triangle lies inside the square, and nesting is reported whichever body comes first.
    EXPECT_TRUE(BodiesNested(inner, square, m.bodies, m.nodes));
    EXPECT_TRUE(BodiesNested(square, inner, m.bodies, m.nodes));

    // Rings 0 and 3 meet only at the centre node, and a ring shares nodes with itself.
    EXPECT_TRUE(SubPolygonsShareNode(0, 3, grid, m.bodies)); // the centre
    EXPECT_TRUE(SubPolygonsShareNode(2, 2, grid, m.bodies));
    // A ring made of fresh nodes in the grid body shares no node with ring 0.
    const int lone =
        AddRing(m, grid, {AppendNode(m, 600, 20), AppendNode(m, 620, 20), AppendNode(m, 620, 40)});
    EXPECT_FALSE(SubPolygonsShareNode(0, lone, grid, m.bodies));
}

TEST(NearestNode, ScaledDistanceAndTies) {
    Tnodes nodes(3);
    nodes[0].x = 3;
    nodes[1].z = 5;
    nodes[2].x = -3;
    NearestNodeResult r = NearestNode({0, 0}, nodes, 1, 1);
    EXPECT_EQ(r.index, 0); // tie with node 2: the lower index
    EXPECT_DOUBLE_EQ(r.distance, 3);
    // With x scaled by 2, node 0 is 6 away and node 1 is 5 away, so node 1 wins; both distances
    // come out 5.
    r = NearestNode({0, 0}, nodes, 2, 1); // x counts double on the screen
    EXPECT_EQ(r.index, 1);
    EXPECT_DOUBLE_EQ(r.distance, 5);
    EXPECT_DOUBLE_EQ(r.scaledDistance, 5);
    EXPECT_EQ(NearestNode({0, 0}, {}, 1, 1).index, -1);
}

TEST(SegmentDistance, Table) {
    struct Case {
        TPoint p;
        double sx, sz, expected;
    };
    const TPoint a{0, 0}, b{10, 0};
    // Distances are measured after scaling x by sx and z by sz. (5, 3) with sz 2 is 6 away; (-4,
    // 3) is nearest end a at 5; (-1, 0) with sx 3 is 3 away.
    const Case cases[] = {
        {{5, 3}, 1, 1, 3}, {{-4, 3}, 1, 1, 5}, {{13, 4}, 1, 1, 5},
        {{5, 3}, 1, 2, 6}, {{-1, 0}, 3, 1, 3}, {{5, 0}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.z << " sx " << c.sx);
        EXPECT_NEAR(SegmentDistance(c.p, a, b, c.sx, c.sz), c.expected, 1e-12);
    }
    EXPECT_DOUBLE_EQ(SegmentDistance({3, 4}, a, a, 1, 1), 5); // a point-like edge
}

TEST_F(TwoBodies, NearestEdgeTable) {
    // Square ring entries in ring order; its top edge is 100 m long.
    const arofintM& ring = m.bodies[square][0].nodes;
    int tl = -1, tr = -1;
    for (const std::int32_t n : ring) {
        if (m.nodes[n].x == 200 && m.nodes[n].z == 20) tl = n;
        if (m.nodes[n].x == 300 && m.nodes[n].z == 20) tr = n;
    }
    struct Case {
        const char* name;
        TPoint p;
        double sx;
        bool outer;
        int node;
        double distance;
        bool nearEnd;
    };
    // Snapping to an end follows the on-screen gap. NearestEdge snaps at 1 px but not at 5;
    // NearestOuterEdge snaps at 5 but not at 8. With sx 3, the 1 m gap becomes 3 px and no longer
    // snaps, and 0.5 px at the far end snaps to tr.
    const Case cases[] = {
        {"1 px from an end of a 100 px edge", {201, 20}, 1, false, tl, 0, true},
        {"5 px from the end", {205, 20}, 1, false, -1, 0, false},
        {"outer: 5 px from the end snaps", {205, 20}, 1, true, tl, 5, true},
        {"outer: 8 px from the end", {208, 20}, 1, true, -1, 0, false},
        {"mid edge", {250, 23}, 1, false, -1, 3, false},
        {"1 m is 3 px with sx 3", {201, 20}, 3, false, -1, 0, false},
        {"near the other end", {299.5, 20}, 1, false, tr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EdgeHit h = c.outer ? NearestOuterEdge(c.p, m.bodies, m.nodes, c.sx, 1)
                                  : NearestEdge(c.p, m.bodies, m.nodes, c.sx, 1);
        EXPECT_EQ(h.body, square);
        EXPECT_TRUE((h.p == tl && h.q == tr) || (h.p == tr && h.q == tl));
        EXPECT_EQ(h.node, c.node);
        EXPECT_NEAR(h.distance, c.distance, 1e-9);
        EXPECT_EQ(h.nearEnd, c.nearEnd);
    }
}

TEST_F(TwoBodies, NearestOuterEdgeSkipsInnerEdges) {
    // 2 m from the inner edge centre -> top middle, 20 m below the top side.
    const EdgeHit any = NearestEdge({432, 40}, m.bodies, m.nodes, 1, 1);
    EXPECT_EQ(any.body, grid);
    EXPECT_NEAR(any.distance, 2, 1e-12);
    EXPECT_TRUE((any.p == node(1, 1) && any.q == node(1, 0)) ||
                (any.p == node(1, 0) && any.q == node(1, 1)));
    const EdgeHit outer = NearestOuterEdge({432, 40}, m.bodies, m.nodes, 1, 1);
    EXPECT_EQ(outer.body, grid);
    EXPECT_NEAR(outer.distance, 20, 1e-12);
    // The outer hit is 20 m from the grid's top side, far from either end, so no node is chosen.
    EXPECT_EQ(outer.node, -1);
    EXPECT_FALSE(outer.nearEnd);
}

TEST(NearestEdge, ZeroLengthEdgeAndBackgroundAndEmptyModel) {
    ModelState m = BoxModel();
    const EdgeHit top = NearestEdge({500, 1}, m.bodies, m.nodes, 1, 1);
    // The box top is reported as the edge from node 3 back to node 0, the closing edge of the
    // background ring.
    EXPECT_EQ(top.body, 0);
    EXPECT_EQ(top.p, 3);
    EXPECT_EQ(top.q, 0);

    const int a = AppendNode(m, 500, 50);
    const int a2 = AppendNode(m, 500, 50);
    const int b = AppendNode(m, 550, 80);
    const int c = AppendNode(m, 450, 80);
    m.bodies.push_back(SPolygon{test::MakeRing({a, a2, b, c})});
    // a and a2 share a position, making a zero-length edge. The point 1 m above it hits that edge
    // and snaps to a.
    const EdgeHit h = NearestEdge({500, 49}, m.bodies, m.nodes, 1, 1);
    EXPECT_EQ(h.p, a);
    EXPECT_EQ(h.q, a2);
    EXPECT_EQ(h.node, a);
    EXPECT_TRUE(h.nearEnd); // length zero

    // An empty model gives body -1, and an empty outer search gives node -1 with nearEnd cleared.
    EXPECT_EQ(NearestEdge({0, 0}, {}, {}, 1, 1).body, -1);
    const EdgeHit none = NearestOuterEdge({0, 0}, {}, {}, 1, 1);
    EXPECT_EQ(none.node, -1);
    EXPECT_FALSE(none.nearEnd);
}

TEST(ProjectOntoEdge, Table) {
    struct Case {
        const char* name;
        TPoint p, e1, e2;
        double sx, sz;
        TPoint expected;
    };
    // Only one coordinate moves, chosen by the edge's slope on screen: a flat edge moves z and a
    // steep one moves x. With sx 2 the 45-degree edge looks flat, so z becomes 3. A point-like
    // edge sets x to 1 and keeps z.
    const Case cases[] = {
        {"45 degrees on screen: x moves", {3, 5}, {0, 0}, {10, 10}, 1, 1, {5, 5}},
        {"45 degrees in metres, flat on screen", {3, 5}, {0, 0}, {10, 10}, 2, 1, {3, 3}},
        {"flat edge: z moves", {5, 7}, {0, 0}, {10, 2}, 1, 1, {5, 1}},
        {"steep edge: x moves", {7, 5}, {0, 0}, {2, 10}, 1, 1, {1, 5}},
        {"vertical edge", {7, 3}, {5, 0}, {5, 10}, 1, 1, {5, 3}},
        {"point-like edge", {7, 3}, {1, 1}, {1, 1}, 1, 1, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPoint p = c.p;
        ProjectOntoEdge(p, c.e1, c.e2, c.sx, c.sz);
        EXPECT_DOUBLE_EQ(p.x, c.expected.x);
        EXPECT_DOUBLE_EQ(p.z, c.expected.z);
    }
}

TEST(VectorAngle, Table) {
    struct Case {
        TPoint u, v;
        double degrees;
    };
    // Results are in degrees from 0 to 180. A zero vector and nearly parallel vectors give 0, not
    // NaN.
    const Case cases[] = {
        {{1, 0}, {0, 1}, 90},    {{1, 0}, {-1, 0}, 180}, {{2, 2}, {1, 1}, 0},
        {{1, 0}, {1, 1}, 45},    {{0, 0}, {1, 1}, 0},    {{1, 1e-9}, {3, 3e-9}, 0},
        {{1, 0}, {-1, -1}, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.u.x << "," << c.u.z << " / " << c.v.x << "," << c.v.z);
        const double a = VectorAngle(c.u, c.v);
        EXPECT_FALSE(std::isnan(a));
        EXPECT_NEAR(a, c.degrees, 1e-5); // arccos loses digits near 0 and 180
    }
}

TEST(BorderCode, Table) {
    ModelState m;
    // Topography runs from x = 100 to 900 in a 0..1000 by 0..100 box; node 5 is the topography
    // node at x = 500.
    NewModel(m, {{100, 20}, {500, 10}, {900, 30}}, true, ModelBox{0, 1000, 0, 100});
    ASSERT_EQ(m.nodes[5].x, 500); // a topography node
    struct Case {
        const char* name;
        TPoint p;
        std::int32_t code;
    };
    // Per the cases, 1e-6 m from the bottom-left corner still reads as the corner while 2e-5 m
    // reads as the left side. The top-left corner is coded as left, 5e-6 m from a topography node
    // still reads as surface, and 1e-3 m reads as free.
    const Case cases[] = {
        {"bottom-left corner", {0, 100}, kBorderBottomLeft},
        {"1e-6 m above it", {0, 100 - 1e-6}, kBorderBottomLeft},
        {"2e-5 m above it", {0, 100 - 2e-5}, kBorderLeft},
        {"1e-3 m above it", {0, 100 - 1e-3}, kBorderLeft},
        {"top-left corner", {0, 0}, kBorderLeft},
        {"bottom-right corner", {1000, 100}, kBorderBottomRight},
        {"right side", {1000 + 5e-6, 50}, kBorderRight},
        {"bottom", {400, 100 + 5e-6}, kBorderBottom},
        {"on a topography node", {500 + 5e-6, 10}, kBorderSurface},
        {"near a topography node", {500, 10.001}, kBorderFree},
        {"inside", {500, 50}, kBorderFree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = AppendNode(m, c.p.x, c.p.z);
        EXPECT_EQ(BorderCode(n, m.bodies, m.nodes, m.box), c.code);
    }
}

TEST(ClampBorderNode, Table) {
    const arofcomplexM topo{{100, 20}, {500, 10}, {900, 30}};
    ModelState withTopo;
    NewModel(withTopo, topo, true, ModelBox{0, 1000, 0, 100});
    ModelState flat = BoxModel();

    struct Case {
        const char* name;
        bool topography;
        int builtNode; // -1: drag a new node with `border` below
        std::int32_t border;
        TPoint drag;
        bool result;
        TPoint expected;
    };
    // Nodes built with the model keep the dragged place and are refused. Side codes clamp to their
    // side of the box. A surface node at x = 300, between heights 20 at 100 and 10 at 500, goes to
    // 20 - 5 = 15. Free and corner codes are clamped into the box but refused.
    const Case cases[] = {
        {"box corner built with the model", false, 1, 0, {50, 150}, false, {50, 150}},
        {"topography node built with the model", true, 5, 0, {450, 5}, false, {450, 5}},
        {"bottom node dragged below the bottom",
         false,
         -1,
         kBorderBottom,
         {600, 130},
         true,
         {600, 100}},
        {"left-side node dragged out", false, -1, kBorderLeft, {-50, 40}, true, {0, 40}},
        {"left-side node below the bottom", false, -1, kBorderLeft, {-5, 150}, true, {0, 100}},
        {"right-side node", false, -1, kBorderRight, {1200, 20}, true, {1000, 20}},
        {"surface node follows the topography",
         true,
         -1,
         kBorderSurface,
         {300, 99},
         true,
         {300, 15}},
        {"surface node without topography sits at the top",
         false,
         -1,
         kBorderSurface,
         {300, 99},
         true,
         {300, 0}},
        {"free node: clamped, refused", false, -1, kBorderFree, {1200, 150}, false, {1000, 100}},
        {"corner code: clamped, refused",
         false,
         -1,
         kBorderBottomLeft,
         {-10, -10},
         false,
         {0, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is copied for each case, so every case starts from the unchanged model.
        ModelState m = c.topography ? withTopo : flat;
        // A new node starts at (500, 50) with the case's border code.
        const int n = c.builtNode >= 0 ? c.builtNode : AppendNode(m, 500, 50, c.border);
        double x = c.drag.x, z = c.drag.z;
        EXPECT_EQ(ClampBorderNode(n, m.topo, m.topoPresent != 0, m.bodies, m.nodes, x, z, m.box),
                  c.result);
        EXPECT_DOUBLE_EQ(x, c.expected.x);
        EXPECT_DOUBLE_EQ(z, c.expected.z);
    }
}

TEST(BoxNodes, InteriorExtentAndMoveBorderNodes) {
    Tnodes nodes(7);
    const std::int32_t codes[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 7; ++i) {
        nodes[i].border = codes[i];
        nodes[i].x = 10.0 * i + 1;
        nodes[i].z = 5.0 * i + 1;
    }
    // Only the code-0 node at (1, 1) counts. An empty list gives the 1e30 and -1e30 sentinels.
    const InteriorExtents e = InteriorExtent(nodes);
    EXPECT_EQ(e.minX, 1);
    EXPECT_EQ(e.maxX, 1);
    EXPECT_EQ(e.maxZ, 1);
    const InteriorExtents none = InteriorExtent({});
    EXPECT_EQ(none.minX, 1e30);
    EXPECT_EQ(none.maxX, -1e30);
    EXPECT_EQ(none.maxZ, -1e30);

    // Per the expected points, codes 1 and 5 take the box's left and right x, code 3 takes the
    // bottom z of 300, codes 2 and 4 take both, and codes 0 and 6 stay where they were.
    MoveBorderNodes(nodes, ModelBox{-100, 900, -50, 300});
    const TPoint expected[7] = {{1, 1},     {-100, 6}, {-100, 300}, {31, 300},
                                {900, 300}, {900, 26}, {61, 31}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].x, expected[i].x);
        EXPECT_EQ(nodes[i].z, expected[i].z);
    }
}

TEST_F(TwoBodies, TripleListsAndBodyOfNode) {
    // All grid rings carry shapeid -1: one triple for them.
    TripleList t = CollectPolygonsOfNodes({node(1, 1)}, grid, m.bodies);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.shapeIds[0], -1);
    EXPECT_EQ(t.bodies[0], grid);
    EXPECT_EQ(t.subs[0], 0);

    // Distinct shape ids (10 to 13) split the triples per ring.
    for (int s = 0; s < 4; ++s) m.bodies[grid][s].params[kSlotShapeId] = std::int32_t{10 + s};
    // node(1, 0) lies in rings 0 and 1 and node(2, 2) in ring 3, so each of those rings appears
    // once. The background node 0 gives nothing for the grid body.
    t = CollectPolygonsOfNodes({node(1, 0), node(2, 2)}, grid, m.bodies);
    EXPECT_EQ(t.shapeIds, (arofintM{10, 11, 13}));
    EXPECT_EQ(t.subs, (arofintM{0, 1, 3}));
    EXPECT_EQ(CollectPolygonsOfNodes({0}, grid, m.bodies).size(), 0u);
    EXPECT_EQ(CollectPolygonsOfBody(grid, m.bodies).subs, (arofintM{0, 1, 2, 3}));
    t = CollectPolygon(grid, 2, m.bodies);
    EXPECT_EQ(t.shapeIds, arofintM{12});
    EXPECT_EQ(t.subs, arofintM{2});

    // body starts at -2, so each successful lookup visibly writes it, and a node in no ring
    // returns false.
    int body = -2;
    EXPECT_TRUE(FindBodyOfNode(0, m.bodies, body));
    EXPECT_EQ(body, 0);
    EXPECT_TRUE(FindBodyOfNode(node(2, 2), m.bodies, body));
    EXPECT_EQ(body, grid);
    const int orphan = AppendNode(m, 1, 1);
    EXPECT_FALSE(FindBodyOfNode(orphan, m.bodies, body));
}

TEST_F(TwoBodies, MovableNodes) {
    MovableNodes all = MovableNodesOfBody(false, grid, m.bodies, m.nodes);
    EXPECT_EQ(all.nodes.size(), 9u);
    EXPECT_TRUE(all.allFree);

    // Fixing one node and giving another a bottom border code clears allFree; counting free nodes
    // only drops both, leaving 7 of 9.
    m.nodes[node(0, 0)].fixed = 1;
    m.nodes[node(2, 2)].border = kBorderBottom;
    all = MovableNodesOfBody(false, grid, m.bodies, m.nodes);
    EXPECT_EQ(all.nodes.size(), 9u);
    EXPECT_FALSE(all.allFree);
    const MovableNodes free = MovableNodesOfBody(true, grid, m.bodies, m.nodes);
    EXPECT_EQ(free.nodes.size(), 7u);
    EXPECT_FALSE(free.allFree);

    const MovableNodes ring0 = MovableNodesOfSubPolygon(true, grid, 0, m.bodies, m.nodes);
    EXPECT_EQ(ring0.nodes.size(), 3u); // node (0, 0) is fixed
    EXPECT_FALSE(ring0.allFree);
    const MovableNodes ring1 = MovableNodesOfSubPolygon(true, grid, 1, m.bodies, m.nodes);
    EXPECT_EQ(ring1.nodes.size(), 4u);
    EXPECT_TRUE(ring1.allFree);

    EXPECT_FALSE(MovableNodesOfBody(true, 0, m.bodies, m.nodes).allFree);
}

TEST(RingNavigation, NextPrevAndIndex) {
    const arofintM list{7, 8, 9};
    std::int32_t v = 0;
    // Indices wrap at both ends and the value at the new index is written through the optional
    // pointer; an empty list gives -1.
    EXPECT_EQ(RingNext(0, list, &v), 1);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(RingNext(2, list, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(RingPrev(0, list, &v), 2);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(RingPrev(1, list), 0);
    int pos = 0;
    EXPECT_TRUE(IndexOfValue(9, list, pos));
    EXPECT_EQ(pos, 2);
    EXPECT_FALSE(IndexOfValue(4, list, pos));
    EXPECT_EQ(RingNext(0, {}, &v), -1);

    ModelState m = BoxModel();
    EXPECT_EQ(BackgroundFirstRingEnd(m.bodies[0][0].nodes), 4);
    EXPECT_EQ(RingWalkLength(m.bodies, 0, 0), 4);
    EXPECT_EQ(LastBackgroundBuiltNode(m.bodies), 3);
    EXPECT_EQ(RingWalkLength(m.bodies, 3, 0), 0);
}

TEST(Copies, ShareNoStorageAndDropScratch) {
    ModelState m = BoxModel();
    AddBody(m, {{100, 10}, {100, 50}, {200, 50}});
    m.bodies[1][0].params[kSlotDensity] = 2.5;
    m.bodies[1][0].params[kSlotLabelText] = std::string("granite");
    m.nodes[4].savedx = 7;
    m.nodes[4].invindex = 3;

    // The copy is deep: changing its parameters and node indices leaves the original model as it
    // was.
    AllSpolygon copy = CopyModel(m.bodies);
    copy[1][0].params[kSlotDensity] = 0.1;
    copy[1][0].nodes[0] = 0;
    EXPECT_EQ(std::get<double>(m.bodies[1][0].params[kSlotDensity]), 2.5);
    EXPECT_NE(m.bodies[1][0].nodes[0], 0);

    const Polygon p = CopyPolygon(m.bodies[1][0]);
    EXPECT_EQ(p.nodes, m.bodies[1][0].nodes);
    EXPECT_EQ(p.params, m.bodies[1][0].params);
    const SPolygon s = CopySPolygon(m.bodies[0]);
    EXPECT_EQ(s[0].nodes, m.bodies[0][0].nodes);

    const Tnodes nodes = CopyNodes(m.nodes);
    // Copying nodes resets savedx to 0 but keeps invindex.
    EXPECT_EQ(nodes[4].savedx, 0);
    EXPECT_EQ(nodes[4].invindex, 3);
}

TEST_F(TwoBodies, TheFixtureIsWellFormedAndTheCheckerCatchesFaults) {
    EXPECT_TRUE(test::WellFormed(m));
    struct Fault {
        const char* name;
        void (*apply)(ModelState&);
    };
    const Fault faults[] = {
        {"stale status", [](ModelState& s) { s.nodes.back().status = 2; }},
        {"clockwise ring",
         [](ModelState& s) {
             auto& r = s.bodies.back()[0].nodes;
             std::reverse(r.begin(), r.end());
         }},
        {"two-node ring", [](ModelState& s) { s.bodies.back()[0].nodes.resize(2); }},
        {"index past the nodes", [](ModelState& s) { s.bodies.back()[0].nodes[0] = 999; }},
        {"empty body", [](ModelState& s) { s.bodies.emplace_back(); }},
        {"node in two bodies",
         [](ModelState& s) { s.bodies.push_back(SPolygon{test::MakeRing(s.bodies[1][0].nodes)}); }},
        {"background without its return",
         [](ModelState& s) {
             s.bodies[0][0].nodes = {0, 1, 2, 3};
         }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ModelState broken = m;
        // Each fault is applied to a fresh copy of the fixture, so every entry tests one fault on
        // its own. Setting the background ring to the four corners alone counts as a fault too.
        f.apply(broken);
        EXPECT_FALSE(test::WellFormed(broken));
    }
}

} // namespace
} // namespace kv
