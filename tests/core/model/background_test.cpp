#include "model/background.h"

#include <gtest/gtest.h>

#include <vector>

#include "drawnhelpers.h"
#include "model/drawn.h"
#include "model/editing.h"
#include "model/modelbox.h"
#include "model/tryedit.h"

namespace kv {
namespace {

using test::AddBody;
using test::InsertIntoOutline;
using test::RefreshStatuses;
using test::RingPoints;
using test::RotatedTo;
using test::Surface;
using test::SurfaceZ;
using test::TopChain;
using test::WellFormed;

std::vector<arofintM> AllRings(const AllSpolygon& bodies) {
    std::vector<arofintM> out;
    for (const SPolygon& body : bodies)
        for (const Polygon& ring : body) out.push_back(ring.nodes);
    return out;
}

arofcomplexM NodePoints(const Tnodes& nodes) {
    arofcomplexM out;
    for (const Tnode& n : nodes) out.push_back(NodePoint(n));
    return out;
}

// ---------------------------------------------------------------------------------------------
// RebuildBackground

// The ground surface at x = -200, -100, ..., 1400 with heights 10 and 14 m in turn, and the box
// 0..1000 by 0..300. Built nodes: the corners 0..3 and the surface points x = 900 .. 100 as
// nodes 4..12. Then, as editing leaves them:
// - later nodes on the left side, the bottom and the right side, and a later surface node T at
//   x = 450;
// - a free body (a square of four nodes);
// - a pocket of the background hanging from the built surface nodes at x = 300 and 200;
// - a layer from the left side to the right side taking the area above it, whose outline runs
//   along the surface and round the pocket.
struct LayeredModel {
    arofcomplexM topo = Surface(-200, 100, 17);
    ModelState m;
    int left = -1, bottom = -1, right = -1, t = -1, v = -1, w = -1;
    LayeredModel() {
        NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
        left = InsertIntoOutline(m, 0, 0, 150, kBorderLeft);                   // 13
        bottom = InsertIntoOutline(m, 1, 500, 300, kBorderBottom);             // 14
        right = InsertIntoOutline(m, 2, 1000, 150, kBorderRight);              // 15
        t = InsertIntoOutline(m, 8, 450, SurfaceZ(topo, 450), kBorderSurface); // 16, after x 500
        RefreshStatuses(m);
        AddBody(m, {{300, 200}, {400, 200}, {400, 250}, {300, 250}}); // 17..20
        const arofcomplexM pocket{
            {300, SurfaceZ(topo, 300)}, {250, 40}, {200, SurfaceZ(topo, 200)}};
        EXPECT_TRUE(AddSubPolygonWithBorders(10, 11, 0, false, pocket, m.bodies, m.nodes, m.box));
        v = 21;
        const arofcomplexM layer{{0, 150}, {500, 100}, {1000, 150}};
        EXPECT_TRUE(
            AddSubPolygonWithBorders(left, right, 0, true, layer, m.bodies, m.nodes, m.box));
        w = 22;
    }
};

TEST(RebuildBackground, TheLayeredModelIsWhatTheTestsAssume) {
    LayeredModel f;
    const ModelState& m = f.m;
    ASSERT_EQ(m.nodes.size(), 23u);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0,  13, 1, 14, 2,  15, 3, 4, 5, 6, 7, 8, 16, 9, 10,
                                              11, 12, 0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,  2, 1}));
    EXPECT_EQ(RotatedTo(m.bodies[0][1].nodes, 10), (arofintM{10, f.v, 11}));
    EXPECT_EQ(m.bodies[0][2].nodes,
              (arofintM{15, 22, 13, 0, 12, 11, 21, 10, 9, 16, 8, 7, 6, 5, 4, 3}));
    EXPECT_TRUE(WellFormed(m));
}

TEST(RebuildBackground, WideningOverMoreTopographyPointsAddsSurfaceNodes) {
    LayeredModel f;
    ModelState& m = f.m;
    const ModelState before = m;
    const ModelBox wider{-150, 1250, 0, 300};
    RebuildBackground(f.topo, true, m.bodies, m.nodes, m.box, wider);

    // Surface points -100 .. 1200 lie inside the new box: 14 built surface nodes instead of 9.
    const int d = 5;
    ASSERT_EQ(m.nodes.size(), before.nodes.size() + d);
    for (int n = 4; n < 18; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(m.nodes[n].x, 1200.0 - 100.0 * (n - 4));
        EXPECT_EQ(m.nodes[n].border, kBorderSurface);
    }
    EXPECT_EQ(m.nodes[0].x, -150.0);
    EXPECT_EQ(m.nodes[0].z, 12.0); // halfway between the points at -200 (10 m) and -100 (14 m)
    EXPECT_EQ(m.nodes[3].x, 1250.0);

    // Every node that is not a built node keeps its coordinates and moves up by d (the view
    // then moves the side nodes onto the new box).
    for (int j = 13; j < static_cast<int>(before.nodes.size()); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(m.nodes[j + d].x, before.nodes[j].x);
        EXPECT_EQ(m.nodes[j + d].z, before.nodes[j].z);
        EXPECT_EQ(m.nodes[j + d].border, before.nodes[j].border);
    }
    EXPECT_EQ(m.bodies[1][0].nodes, (arofintM{22, 23, 24, 25}));

    // The background list: the later side and bottom nodes where they were, T between the
    // surface nodes at 500 and 400.
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0,  18, 1,  19, 2,  20, 3,  4,  5, 6,  7,  8,  9,  10,
                                              11, 21, 12, 13, 14, 15, 16, 17, 0, 17, 16, 15, 14, 13,
                                              12, 11, 10, 9,  8,  7,  6,  5,  4, 3,  2,  1}));

    // The pocket still hangs from the surface points at x = 300 and 200, now nodes 13 and 14.
    EXPECT_EQ(RotatedTo(m.bodies[0][1].nodes, 13), (arofintM{13, 26, 14}));
    EXPECT_EQ(RingPoints(m, m.bodies[0][1].nodes), RingPoints(before, before.bodies[0][1].nodes));

    // The layer's surface runs take the new surface nodes, in ascending x, up to the corners.
    EXPECT_EQ(m.bodies[0][2].nodes, (arofintM{20, 27, 18, 0, 17, 16, 15, 14, 26, 13, 12,
                                              21, 11, 10, 9, 8,  7,  6,  5,  4,  3}));
    m.box = wider;
    MoveBorderNodes(m.nodes, m.box);
    EXPECT_FALSE(NodePolygonIsClockwise(m.bodies[0][2].nodes, m.nodes));
    EXPECT_TRUE(WellFormed(m));
}

TEST(RebuildBackground, ServesAsTheRebuildOfAModelBoxChange) {
    LayeredModel f;
    ModelState& m = f.m;
    ASSERT_TRUE(ChangeModelBox(m, false, ModelBox{-150, 1250, 0, 300}));
    EXPECT_EQ(m.box, (ModelBox{-150, 1250, 0, 300}));
    EXPECT_EQ(m.nodes.size(), 28u);
    EXPECT_EQ(m.nodes[18].x, -150.0); // the later left-side node, moved onto the new side
    EXPECT_EQ(m.bodies[0][2].nodes, (arofintM{20, 27, 18, 0, 17, 16, 15, 14, 26, 13, 12,
                                              21, 11, 10, 9, 8,  7,  6,  5,  4,  3}));
    EXPECT_TRUE(WellFormed(m));
}

TEST(RebuildBackground, LeavesTheModelAsItIs) {
    struct Case {
        const char* name;
        bool topoPresent;
        ModelBox newBox;
    };
    const Case cases[] = {
        {"without topography", false, {-150, 1250, 0, 300}},
        {"for the same box", true, {0, 1000, 0, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayeredModel f;
        ModelState& m = f.m;
        const ModelState before = m;
        RebuildBackground(f.topo, c.topoPresent, m.bodies, m.nodes, m.box, c.newBox);
        EXPECT_EQ(AllRings(m.bodies), AllRings(before.bodies));
        EXPECT_EQ(NodePoints(m.nodes), NodePoints(before.nodes));
        EXPECT_TRUE(WellFormed(m));
    }
}

TEST(RebuildBackground, NarrowingKeepsNodesThatRingsStillHold) {
    // Box 0..1000 with the surface points 0 .. 1000: built surface nodes x = 900 .. 100 are
    // nodes 4..12. A later surface node T at x = 150 and a pocket hanging from the built nodes
    // at x = 300 (node 10) and 200 (node 11).
    const arofcomplexM topo = Surface(0, 100, 11);
    ModelState m;
    NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
    const int t = InsertIntoOutline(m, 11, 150, SurfaceZ(topo, 150), kBorderSurface); // 13
    RefreshStatuses(m);
    const arofcomplexM pocket{{300, SurfaceZ(topo, 300)}, {250, 40}, {200, SurfaceZ(topo, 200)}};
    ASSERT_TRUE(AddSubPolygonWithBorders(10, 11, 0, false, pocket, m.bodies, m.nodes, m.box));
    const ModelState before = m;

    const ModelBox narrower{250, 1000, 0, 300};
    RebuildBackground(topo, true, m.bodies, m.nodes, m.box, narrower);

    // Built surface nodes are now x = 900 .. 300 (nodes 4..10), d = -2: T is node 11, the
    // pocket's drawn node 12, and the surface node at x = 200, outside the new box but held by
    // the pocket, is kept as node 13. The one at x = 100 is gone.
    ASSERT_EQ(m.nodes.size(), 14u);
    EXPECT_EQ(m.nodes[11].x, before.nodes[t].x);
    EXPECT_EQ(m.nodes[13].x, 200.0);
    EXPECT_EQ(m.nodes[13].border, kBorderSurface);
    EXPECT_EQ(RotatedTo(m.bodies[0][1].nodes, 10), (arofintM{10, 12, 13}));
    EXPECT_EQ(RingPoints(m, m.bodies[0][1].nodes), RingPoints(before, before.bodies[0][1].nodes));
    // T has no bracket on the new top chain (it lies left of node 0) and is left out.
    EXPECT_EQ(m.bodies[0][0].nodes,
              (arofintM{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    // As a change of the model box this would leave the pocket reaching out of the box: the
    // change is refused and the model stays as it was.
    ModelState boxed = before;
    ASSERT_TRUE(WellFormed(boxed));
    EXPECT_FALSE(ChangeModelBox(boxed, false, narrower));
    EXPECT_EQ(boxed.box, before.box);
    EXPECT_EQ(NodePoints(boxed.nodes), NodePoints(before.nodes));
    EXPECT_EQ(AllRings(boxed.bodies), AllRings(before.bodies));
}

// ---------------------------------------------------------------------------------------------
// RethreadTopography

// The surface at x = 0, 100, ..., 1000 (heights 10 and 14 m in turn), the box 0..1000 by
// 0..300: built surface nodes x = 900 .. 100 are nodes 4..12. A later surface node n at x = 450
// (node 15) carries a pocket that reaches along the surface to the node at x = 600 (node 7);
// a layer from the left side (13) to the right side (14) takes the area above it and goes
// round the pocket.
struct PocketModel {
    arofcomplexM topo = Surface(0, 100, 11);
    ModelState m;
    int left = -1, right = -1, n = -1, vp = -1, w = -1;
    PocketModel() {
        NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
        left = InsertIntoOutline(m, 0, 0, 150, kBorderLeft);
        right = InsertIntoOutline(m, 2, 1000, 150, kBorderRight);
        n = InsertIntoOutline(m, 8, 450, SurfaceZ(topo, 450), kBorderSurface);
        RefreshStatuses(m);
        const arofcomplexM pocket{
            {450, SurfaceZ(topo, 450)}, {520, 40}, {600, SurfaceZ(topo, 600)}};
        EXPECT_TRUE(AddSubPolygonWithBorders(n, 7, 0, false, pocket, m.bodies, m.nodes, m.box));
        vp = 16;
        const arofcomplexM layer{{0, 150}, {500, 100}, {1000, 150}};
        EXPECT_TRUE(
            AddSubPolygonWithBorders(left, right, 0, true, layer, m.bodies, m.nodes, m.box));
        w = 17;
    }
};

TEST(RethreadTopography, DraggedSurfaceNodeRethreadsBothSides) {
    struct Case {
        const char* name;
        double x;
        arofintM chain; // the background's top chain afterwards
        arofintM pocket;
        arofintM layer;
    };
    const Case cases[] = {
        {"within its interval",
         470,
         {3, 4, 5, 6, 7, 8, 15, 9, 10, 11, 12},
         {15, 8, 7, 16},
         {14, 17, 13, 0, 12, 11, 10, 9, 15, 16, 7, 6, 5, 4, 3}},
        {"past its right neighbour",
         550,
         {3, 4, 5, 6, 7, 15, 8, 9, 10, 11, 12},
         {15, 7, 16},
         {14, 17, 13, 0, 12, 11, 10, 9, 8, 15, 16, 7, 6, 5, 4, 3}},
        {"past its left neighbour",
         320,
         {3, 4, 5, 6, 7, 8, 9, 15, 10, 11, 12},
         {15, 9, 8, 7, 16},
         {14, 17, 13, 0, 12, 11, 10, 15, 16, 7, 6, 5, 4, 3}},
    };
    {
        PocketModel f;
        ASSERT_EQ(RotatedTo(f.m.bodies[0][1].nodes, f.n), (arofintM{15, 8, 7, 16}));
        ASSERT_EQ(f.m.bodies[0][2].nodes,
                  (arofintM{14, 17, 13, 0, 12, 11, 10, 9, 15, 16, 7, 6, 5, 4, 3}));
        ASSERT_TRUE(WellFormed(f.m));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PocketModel f;
        ModelState& m = f.m;
        m.nodes[f.n].x = c.x;
        m.nodes[f.n].z = SurfaceZ(f.topo, c.x);
        RethreadTopography(f.n, true, m.bodies, m.nodes);
        EXPECT_EQ(TopChain(m), c.chain);
        EXPECT_EQ(RotatedTo(m.bodies[0][1].nodes, f.n), c.pocket);
        EXPECT_EQ(RotatedTo(m.bodies[0][2].nodes, f.right), c.layer);
        EXPECT_TRUE(WellFormed(m));
    }
}

TEST(RethreadTopography, DoesNothingOffTheSurfaceOrWithoutTopography) {
    struct Case {
        const char* name;
        bool node; // true: the dragged surface node, false: the left-side node
        bool present;
    };
    const Case cases[] = {
        {"topography absent", true, false},
        {"node not on the surface", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PocketModel f;
        ModelState& m = f.m;
        m.nodes[f.n].x = 550; // past its right neighbour: a re-threading would change the rings
        const ModelState before = m;
        RethreadTopography(c.node ? f.n : f.left, c.present, m.bodies, m.nodes);
        EXPECT_EQ(AllRings(m.bodies), AllRings(before.bodies));
    }
}

// The "Move node" gesture on a ground-surface node: clamped onto the surface while dragged,
// re-threaded and checked when placed.
bool DragSurfaceNode(ModelState& m, int n, double x, double z) {
    return TryEdit(m, [&](ModelState& s) {
        if (!ClampBorderNode(n, s.topo, s.topoPresent != 0, s.bodies, s.nodes, x, z, s.box))
            return false;
        s.nodes[n].x = x;
        s.nodes[n].z = z;
        return PlaceMovedNodes({n}, 0, kMovedCheckFull, s.topoPresent != 0, s.bodies, s.nodes);
    });
}

TEST(RethreadTopography, ADragPastASideOrOntoANeighbourIsRefused) {
    struct Case {
        const char* name;
        double x;
        bool accepted;
        bool insideRun = false; // drag a node inserted into the pocket's run instead of n
    };
    const Case cases[] = {
        {"within its interval", 470, true},
        {"past the left side: clamped onto corner node 0", -50, false},
        {"past the right side: clamped onto corner node 3", 1200, false},
        {"onto its neighbour at x 500", 500, false},
        // A node inserted into the pocket's surface run at x 475, dragged past the run's end at
        // x 450 (n): the re-threaded run would go out to x 50 and back.
        {"a node inside a run past the run's end", 50, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PocketModel f;
        ModelState& m = f.m;
        int dragged = f.n;
        if (c.insideRun) {
            ASSERT_TRUE(AddNode(f.n, 8, 0, 1, 1, {475, 12}, m.bodies, m.nodes));
            dragged = static_cast<int>(m.nodes.size()) - 1;
            m.nodes[dragged].border = BorderCode(dragged, m.bodies, m.nodes, m.box);
            ASSERT_EQ(m.nodes[dragged].border, kBorderSurface);
            ASSERT_TRUE(WellFormed(m));
        }
        const ModelState before = m;
        EXPECT_EQ(DragSurfaceNode(m, dragged, c.x, 30), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(m.nodes[dragged].x, c.x);
        } else {
            EXPECT_EQ(NodePoints(m.nodes), NodePoints(before.nodes));
            EXPECT_EQ(AllRings(m.bodies), AllRings(before.bodies));
        }
        EXPECT_TRUE(WellFormed(m));
    }
}

// ---------------------------------------------------------------------------------------------
// The change of the model box with the background rebuild

// A ring of body 0 through corner node 0 (a node coupled onto the corner) and two free nodes at
// (40, 80) and (30, 5) in the box 0..1000 by 0..100: the line through the free nodes meets the
// top at x 29.33.
ModelState RingThroughCornerZero() {
    ModelState m = test::BoxModel();
    const int b = test::AppendNode(m, 40, 80);
    const int c = test::AppendNode(m, 30, 5);
    test::AddRing(m, 0, {0, b, c});
    RefreshStatuses(m);
    return m;
}

TEST(ChangeModelBox, RingsMovedWithTheBorderNodesAreCheckedAgain) {
    struct Case {
        const char* name;
        ModelState (*build)();
        ModelBox request;
        bool accepted;
        std::size_t nodes; // node count afterwards, when accepted
    };
    const Case cases[] = {
        // The corner moving to x 30 passes the line through the other two nodes.
        {"a ring through a corner turned over",
         RingThroughCornerZero,
         {30, 1000, 0, 100},
         false,
         6},
        {"the same ring, the corner moving less far",
         RingThroughCornerZero,
         {20, 1000, 0, 100},
         true,
         6},
        // A later surface node at x 150 that only the outline holds: left out by the rebuild of
        // a box from x 250, then removed.
        {"a later surface node outside the new box",
         [] {
             const arofcomplexM topo = Surface(0, 100, 11);
             ModelState m;
             NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
             InsertIntoOutline(m, 11, 150, SurfaceZ(topo, 150), kBorderSurface);
             RefreshStatuses(m);
             return m;
         },
         {250, 1000, 0, 300},
         true,
         11},
        // The layer uncoupled from the background keeps copies of the surface corners; the new
        // left corner takes the surface height at x 50 (12 m) while the copy keeps 10 m, and the
        // layer would reach above the ground.
        {"a layer uncoupled from the background, the box narrowed",
         [] {
             ModelState m = LayeredModel().m;
             EXPECT_TRUE(UncoupleSubPolygon(2, 0, m.bodies, m.nodes));
             return m;
         },
         {50, 1000, 0, 300},
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = c.build();
        ASSERT_TRUE(WellFormed(m));
        const ModelState before = m;
        const ModelBox& r = c.request;
        EXPECT_EQ(ChangeModelBox(m, false, r), c.accepted);
        EXPECT_EQ(m.nodes.size(), c.accepted ? c.nodes : before.nodes.size());
        EXPECT_TRUE(WellFormed(m));
        if (!c.accepted) {
            EXPECT_EQ(m.box, before.box);
            EXPECT_EQ(NodePoints(m.nodes), NodePoints(before.nodes));
        }
    }
}

} // namespace
} // namespace kv
