#include "model/editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "model/tryedit.h"

namespace kv {
namespace {

using test::AddBody;
using test::AddGridBody;
using test::AddRing;
using test::AppendNode;
using test::BoxModel;
using test::RefreshStatuses;
using test::WellFormed;

int CountOf(const arofintM& ring, int n) {
    return static_cast<int>(std::count(ring.begin(), ring.end(), n));
}

// A node at (x, z), searched in the node array; -1 when none.
int NodeAt(const ModelState& m, double x, double z) {
    for (int i = 0; i < static_cast<int>(m.nodes.size()); ++i)
        if (m.nodes[i].x == x && m.nodes[i].z == z) return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------

TEST(AddNode, GoesIntoEveryRingSharingTheEdge) {
    ModelState m = BoxModel();
    const int grid = AddGridBody(m, 400, 20, 30, 2, 1);
    RefreshStatuses(m);
    const int top = NodeAt(m, 430, 20), bottom = NodeAt(m, 430, 50);
    ASSERT_TRUE(AddNode(top, bottom, grid, 1, 1, {431, 35}, m.bodies, m.nodes));
    const int added = static_cast<int>(m.nodes.size()) - 1;
    EXPECT_EQ(m.nodes[added].x, 430); // projected onto the vertical edge
    EXPECT_EQ(m.nodes[added].z, 35);
    EXPECT_EQ(CountOf(m.bodies[grid][0].nodes, added), 1);
    EXPECT_EQ(CountOf(m.bodies[grid][1].nodes, added), 1);
    EXPECT_EQ(m.nodes[added].status, 2); // both of its edges are shared
    EXPECT_TRUE(WellFormed(m));
}

TEST(AddNode, OnTheBackgroundOnlyTheFirstRingChanges) {
    ModelState m = BoxModel();
    RefreshStatuses(m);
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {3, 40}, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 4, 1, 2, 3, 0, 3, 2, 1}));
    EXPECT_EQ(m.nodes[4].x, 0);
    // The closing edge of the first ring (3 -> 0) gets its node before the repeated 0.
    ASSERT_TRUE(AddNode(3, 0, 0, 1, 1, {500, 2}, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 4, 1, 2, 3, 5, 0, 3, 2, 1}));
    EXPECT_EQ(m.nodes[5].z, 0);
    EXPECT_TRUE(WellFormed(m));
}

TEST(AddNode, RefusalsTable) {
    struct Case {
        const char* name;
        int a, b;
        TPoint p;
        double sx, sz;
        bool accepted;
        TPoint stored; // where an accepted node lies
    };
    // Body 1: nodes 4..7 at (100,10) (200,10) (200,60) (100,60). Body 2: nodes 8..11 at
    // (215,5) (260,5) (260,60) (215,60), 15 m right of body 1. Body 3: a nearly flat edge
    // 12-13 from (300,70) to (600,72).
    const Case cases[] = {
        {"5e-5 m from an end", 4, 5, {100 + 5e-5, 10}, 1, 1, false, {}},
        {"5e-5 m from the other end", 4, 5, {200, 10 + 5e-5}, 1, 1, false, {}},
        {"2e-4 m from an end", 4, 5, {100 + 2e-4, 10}, 1, 1, true, {100 + 2e-4, 10}},
        {"not an edge of the body", 4, 6, {150, 30}, 1, 1, false, {}},
        // Projected onto the edge's line, 15 m past its end, inside the neighbouring body.
        {"15 m past the edge's end", 4, 5, {215, 10.5}, 1, 1, false, {}},
        // On the screen the flat edge is steep: the point keeps z and moves along x, at z 69.9
        // to x 285, beyond the edge.
        {"1000:1 vertical scale above the edge's end", 12, 13, {310, 69.9}, 1, 1000, false, {}},
        {"1000:1 vertical scale within the edge", 12, 13, {480, 71}, 1, 1000, true, {450, 71}},
        {"projected within 1e-4 m of an end", 12, 13, {305, 70 + 1e-7}, 1, 1000, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
        AddBody(m, {{215, 5}, {260, 5}, {260, 60}, {215, 60}});
        AddBody(m, {{300, 70}, {600, 72}, {600, 90}, {300, 90}});
        RefreshStatuses(m);
        const std::size_t before = m.nodes.size();
        EXPECT_EQ(TryEdit(m.bodies, m.nodes,
                          [&](AllSpolygon& b, Tnodes& n) {
                              const int body = c.a < 8 ? 1 : 3;
                              return AddNode(c.a, c.b, body, c.sx, c.sz, c.p, b, n);
                          }),
                  c.accepted);
        EXPECT_EQ(m.nodes.size(), before + (c.accepted ? 1 : 0));
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(m.nodes.back().x, c.stored.x);
            EXPECT_DOUBLE_EQ(m.nodes.back().z, c.stored.z);
            EXPECT_TRUE(WellFormed(m));
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(DeleteNode, RefusalsTable) {
    // Each builder returns the node to delete and sets the body to pass (-1: the node's own).
    struct Case {
        const char* name;
        int (*build)(ModelState&, int& body);
    };
    const Case cases[] = {
        {"corner of a triangle",
         [](ModelState& m, int&) {
             AddBody(m, {{100, 10}, {200, 10}, {150, 60}});
             return 4;
         }},
        {"removal lets the new edge cross another body",
         [](ModelState& m, int&) {
             AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {150, 50}, {100, 80}});
             AddBody(m, {{140, 85}, {160, 85}, {150, 65}});
             return NodeAt(m, 150, 50);
         }},
        {"removal encloses another body",
         [](ModelState& m, int&) {
             AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {150, 50}, {100, 80}});
             AddBody(m, {{140, 75}, {160, 75}, {150, 65}});
             return NodeAt(m, 150, 50);
         }},
        // A triangle filling the notch of a ring, its nodes copies of the ring's: without the
        // notch's deepest node the ring's top edge closes over the triangle, whose first node lies
        // on the ring's corner and whose edges touch the new edge only at its ends.
        {"removal closes over a body filling the notch",
         [](ModelState& m, int& body) {
             body = AddBody(m, {{100, 20}, {150, 60}, {200, 20}, {200, 80}, {100, 80}});
             AddBody(m, {{100, 20}, {200, 20}, {150, 60}});
             return NodeAt(m, 150, 60);
         }},
        // Two layers of the background meeting along 5-6-4, all of whose nodes are interior;
        // without the right-side node 7 the upper layer's new edge 3-4 cuts 5-6 and 6-4.
        {"removal lets the new edge cut an edge between interior nodes",
         [](ModelState& m, int& body) {
             const int n4 = AppendNode(m, 950, 100, kBorderBottom);
             const int n5 = AppendNode(m, 0, 40, kBorderLeft);
             const int n6 = AppendNode(m, 999, 56);
             const int n7 = AppendNode(m, 1000, 90, kBorderRight);
             m.bodies[0][0].nodes = {0, n5, 1, n4, 2, n7, 3, 0, 3, 2, 1};
             AddRing(m, 0, {n5, n6, n4, 1});
             AddRing(m, 0, {n7, n4, n6, n5, 0, 3});
             body = 0;
             return n7;
         }},
        // The ring runs down the right edge to X, back up to N and down again to Y at X's
        // place, as dragging a node onto a corner leaves it.
        {"removal joins two nodes at one place",
         [](ModelState& m, int& body) {
             const int a = AppendNode(m, 100, 20), b = AppendNode(m, 200, 20);
             const int x = AppendNode(m, 200, 80), n = AppendNode(m, 200, 60);
             const int y = AppendNode(m, 200, 80), c = AppendNode(m, 100, 80);
             m.bodies.emplace_back();
             body = static_cast<int>(m.bodies.size()) - 1;
             AddRing(m, body, {a, b, x, n, y, c});
             return n;
         }},
        {"removal turns a dart over",
         [](ModelState& m, int&) {
             AddBody(m, {{100, 80}, {150, 20}, {200, 80}, {150, 60}});
             return NodeAt(m, 150, 20);
         }},
        // The second node lies on the line from the first to the third (to rounding): the
        // triangle left has no area, and its orientation would be a matter of rounding.
        {"removal leaves a flat ring",
         [](ModelState& m, int&) {
             m = BoxModel(0, 1000, 0, 300);
             AddBody(m,
                     {{300, 200}, {335.61176470588231, 197.62588235294118}, {450, 190}, {420, 270}});
             return NodeAt(m, 420, 270);
         }},
        {"a box corner", [](ModelState&, int&) { return 2; }},
        // A ring through one node twice, two triangles meeting at (150, 50): without a corner
        // of one triangle it would run along an edge and straight back.
        {"a corner of a loop of a ring through one node twice",
         [](ModelState& m, int&) {
             const int c = AppendNode(m, 150, 50);
             const int l1 = AppendNode(m, 100, 20), l2 = AppendNode(m, 100, 80);
             const int r1 = AppendNode(m, 200, 80), r2 = AppendNode(m, 200, 20);
             m.bodies.emplace_back();
             AddRing(m, static_cast<int>(m.bodies.size()) - 1, {c, l1, l2, c, r1, r2});
             return l1;
         }},
        {"a node of another body",
         [](ModelState& m, int& body) {
             body = AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
             AddBody(m, {{300, 10}, {400, 10}, {400, 60}, {300, 60}});
             return 9;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        int body = -1;
        const int n = c.build(m, body);
        RefreshStatuses(m);
        ASSERT_TRUE(WellFormed(m));
        if (body < 0) {
            ASSERT_TRUE(FindBodyOfNode(n, m.bodies, body));
        }
        const ModelState before = m;
        EXPECT_FALSE(TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& nd) {
            return DeleteNode(n, body, b, nd);
        }));
        EXPECT_EQ(m.nodes.size(), before.nodes.size());
        EXPECT_EQ(m.bodies.size(), before.bodies.size());
        EXPECT_EQ(m.bodies.back()[0].nodes, before.bodies.back()[0].nodes);
    }
}

TEST(RecomputeNodeStatuses, GivesWhatUpdateNodeStatusesGivesBodyByBody) {
    // Interior grid nodes (2), nodes used twice (1), single ones (0), a layer along the
    // background outline, a ring that repeats a node, and two bodies sharing a node (the later
    // body's status stands).
    std::vector<std::pair<std::string, ModelState>> models;
    {
        ModelState m = BoxModel();
        AddGridBody(m, 400, 20, 30, 3, 2);
        AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
        models.emplace_back("grid and block", m);
    }
    {
        ModelState m = BoxModel();
        const int a = AppendNode(m, 100, 20), b = AppendNode(m, 200, 20),
                  c = AppendNode(m, 150, 60), d = AppendNode(m, 250, 60);
        AddRing(m, 0, {a, c, b});
        m.bodies.push_back({});
        AddRing(m, 1, {b, c, d});
        AddRing(m, 1, {b, d, AppendNode(m, 300, 20), d});
        models.emplace_back("shared and repeated nodes", m);
    }
    for (auto& [name, m] : models) {
        SCOPED_TRACE(name);
        ModelState expected = m;
        for (int b = 0; b < static_cast<int>(expected.bodies.size()); ++b)
            UpdateNodeStatuses(b, expected.bodies, expected.nodes);
        for (Tnode& n : m.nodes) n.status = 7; // stale
        RecomputeNodeStatuses(m.bodies, m.nodes);
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            EXPECT_EQ(m.nodes[i].status, expected.nodes[i].status) << "node " << i;
    }
}

TEST(DeleteNode, RenumbersEveryRingAndUpdatesStatuses) {
    ModelState m = BoxModel();
    const int grid = AddGridBody(m, 400, 20, 30, 2, 1);
    const int later = AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
    RefreshStatuses(m);
    const arofintM laterBefore = m.bodies[later][0].nodes;
    ASSERT_TRUE(
        AddNode(NodeAt(m, 400, 20), NodeAt(m, 430, 20), grid, 1, 1, {415, 20}, m.bodies, m.nodes));
    const int added = static_cast<int>(m.nodes.size()) - 1;
    // Delete a node with a lower index than the later body's nodes.
    const int victim = NodeAt(m, 400, 50);
    ASSERT_TRUE(DeleteNode(victim, grid, m.bodies, m.nodes));
    for (std::size_t k = 0; k < laterBefore.size(); ++k)
        EXPECT_EQ(m.bodies[later][0].nodes[k], laterBefore[k] - 1);
    EXPECT_EQ(NodeAt(m, 415, 20), added - 1);
    EXPECT_EQ(m.bodies[grid][0].nodes.size(), 4u); // gained one node, lost one
    EXPECT_TRUE(WellFormed(m));
}

TEST(DeleteNode, InteriorNodeOfAGrid) {
    ModelState m = BoxModel();
    const int grid = AddGridBody(m, 400, 20, 30, 2, 2);
    RefreshStatuses(m);
    const int centre = NodeAt(m, 430, 50);
    ASSERT_EQ(m.nodes[centre].status, 2);
    ASSERT_TRUE(DeleteNode(centre, grid, m.bodies, m.nodes));
    EXPECT_EQ(m.nodes.size(), 4u + 8u);
    EXPECT_TRUE(WellFormed(m));
}

TEST(DeleteNode, ANodeHoldingTwoHalvesTogetherSplitsTheBody) {
    ModelState m = BoxModel();
    const int n = AppendNode(m, 160, 50);
    const int body = static_cast<int>(m.bodies.size());
    m.bodies.emplace_back();
    AddRing(m, body,
            {AppendNode(m, 100, 20), AppendNode(m, 150, 20), n, AppendNode(m, 150, 80),
             AppendNode(m, 100, 80)});
    AddRing(m, body,
            {n, AppendNode(m, 170, 20), AppendNode(m, 220, 20), AppendNode(m, 220, 80),
             AppendNode(m, 170, 80)});
    const int after = AddBody(m, {{600, 20}, {700, 20}, {650, 60}});
    RefreshStatuses(m);
    ASSERT_EQ(m.nodes[n].status, 1);
    ASSERT_TRUE(DeleteNode(n, body, m.bodies, m.nodes));
    ASSERT_EQ(m.bodies.size(), 4u);
    EXPECT_EQ(m.bodies[body].size(), 1u);
    EXPECT_EQ(m.bodies[after].size(), 1u); // unchanged place
    EXPECT_EQ(m.bodies[3].size(), 1u);     // the second half, appended
    EXPECT_EQ(m.nodes[m.bodies[3][0].nodes[0]].x >= 170, true);
    EXPECT_TRUE(WellFormed(m));
}

// ---------------------------------------------------------------------------------------------

TEST(CoupleNodes, AcrossBodiesMergesAndRenumbers) {
    ModelState m = BoxModel();
    const int b1 = AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
    const int b2 = AddBody(m, {{250, 20}, {350, 20}, {350, 80}, {250, 80}});
    const int b3 = AddBody(m, {{600, 20}, {700, 20}, {650, 60}});
    RefreshStatuses(m);
    const int a = NodeAt(m, 250, 20), b = NodeAt(m, 200, 20);
    const int thirdFirst = m.bodies[b3][0].nodes[0];
    m.nodes[a].x = 200; // the caller moves a onto b first
    ASSERT_TRUE(CheckMovedNodes({a}, b2, kMovedCheckFull, m.bodies, m.nodes));
    ASSERT_TRUE(CoupleNodes(a, b, b2, b1, m.bodies, m.nodes));
    ASSERT_EQ(m.bodies.size(), 3u);
    EXPECT_EQ(m.bodies[b1].size(), 2u);
    EXPECT_EQ(m.bodies[2][0].nodes[0], thirdFirst - 1); // body 3 moved down, renumbered
    EXPECT_EQ(m.nodes.size(), 4u + 11u - 1u);
    EXPECT_EQ(m.nodes[b].status, 1);
    EXPECT_TRUE(WellFormed(m));
}

TEST(CoupleNodes, OntoTheBackgroundKeepsBodyZero) {
    for (const bool backgroundFirst : {false, true}) {
        SCOPED_TRACE(backgroundFirst);
        ModelState m = BoxModel();
        ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, m.bodies, m.nodes)); // node 4, left side
        m.nodes[4].border = kBorderLeft;
        const int body = AddBody(m, {{30, 40}, {100, 20}, {100, 60}});
        RefreshStatuses(m);
        const int near = NodeAt(m, 30, 40);
        m.nodes[near].x = 0;
        const bool ok = backgroundFirst ? CoupleNodes(4, near, 0, body, m.bodies, m.nodes)
                                        : CoupleNodes(near, 4, body, 0, m.bodies, m.nodes);
        ASSERT_TRUE(ok);
        ASSERT_EQ(m.bodies.size(), 1u);
        EXPECT_EQ(m.bodies[0].size(), 2u);
        EXPECT_EQ(m.bodies[0][0].nodes.size(), 9u);
        EXPECT_TRUE(WellFormed(m));
    }
}

TEST(CoupleNodes, RefusalsTable) {
    ModelState base = BoxModel();
    const int grid = AddGridBody(base, 400, 20, 30, 2, 2);
    const int other = AddBody(base, {{500, 50}, {560, 20}, {560, 80}});
    RefreshStatuses(base);
    const int centre = NodeAt(base, 430, 50);
    const int tip = NodeAt(base, 500, 50);
    struct Case {
        const char* name;
        int a, b, bodyA, bodyB;
    };
    const Case cases[] = {
        {"a equals b", tip, tip, other, other},
        {"through an interior node", tip, centre, other, grid},
        {"a in the wrong body", tip, centre, grid, grid},
        {"a box corner", 3, tip, 0, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = base;
        EXPECT_FALSE(CoupleNodes(c.a, c.b, c.bodyA, c.bodyB, m.bodies, m.nodes));
        EXPECT_EQ(m.nodes.size(), base.nodes.size()); // refused before any change
        EXPECT_EQ(m.bodies.size(), base.bodies.size());
    }
}

TEST(CoupleNodes, RefusesAFoldedRingAndAnEdgeOfLengthZero) {
    struct Case {
        const char* name;
        int (*build)(ModelState&, int& a, int& b); // returns the body of a
    };
    const Case cases[] = {
        // a two places along the ring from b: the ring would run to its neighbour and back.
        {"two places along its own ring",
         [](ModelState& m, int& a, int& b) {
             const int body = AddBody(m, {{100, 10}, {200, 10}, {250, 40}, {200, 60}, {100, 60}});
             const arofintM& ring = m.bodies[body][0].nodes;
             b = ring[0];
             a = ring[2];
             return body;
         }},
        // Body 2 holds a copy of the square's corner (200, 10), as uncoupling leaves it; a, its
        // neighbour, merged into the corner would give an edge of length zero.
        {"next to a copy of b",
         [](ModelState& m, int& a, int& b) {
             AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
             const int body = AddBody(m, {{200, 10}, {300, 10}, {250, 50}});
             b = NodeAt(m, 200, 10);
             a = NodeAt(m, 300, 10);
             return body;
         }},
        // A triangle fills the ring's notch through copies of its nodes; the notch's deepest
        // node merged into a corner would close the ring's outline over the triangle.
        {"a notch closed over the body filling it",
         [](ModelState& m, int& a, int& b) {
             const int body = AddBody(m, {{100, 20}, {150, 40}, {200, 20}, {200, 80}, {100, 80}});
             AddBody(m, {{100, 20}, {200, 20}, {150, 40}});
             a = NodeAt(m, 150, 40);
             b = NodeAt(m, 100, 20);
             return body;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        int a = -1, b = -1;
        const int bodyA = c.build(m, a, b);
        RefreshStatuses(m);
        ASSERT_TRUE(WellFormed(m));
        int bodyB = -1;
        ASSERT_TRUE(FindBodyOfNode(b, m.bodies, bodyB));
        const ModelState before = m;
        EXPECT_FALSE(TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
            nodes[a].x = nodes[b].x;
            nodes[a].z = nodes[b].z;
            return CheckMovedNodes({a}, bodyA, kMovedCheckFull, bodies, nodes) &&
                   CoupleNodes(a, b, bodyA, bodyB, bodies, nodes);
        }));
        EXPECT_EQ(m.nodes.size(), before.nodes.size());
        EXPECT_EQ(m.bodies.size(), before.bodies.size());
    }
}

TEST(CoupleNodes, NeighboursInOneRingLoseTheirEdge) {
    ModelState m = BoxModel();
    const int body = AddBody(m, {{100, 50}, {100, 20}, {200, 20}, {200, 80}, {100, 80}});
    RefreshStatuses(m);
    const int a = NodeAt(m, 100, 50), b = NodeAt(m, 100, 80);
    ASSERT_LT(a, b);
    m.nodes[a].z = 80;
    ASSERT_TRUE(CoupleNodes(a, b, body, body, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[body][0].nodes.size(), 4u);
    EXPECT_EQ(CountOf(m.bodies[body][0].nodes, b - 1), 1); // the kept node is b - 1
    EXPECT_EQ(m.nodes[b - 1].x, 100);
    EXPECT_EQ(m.nodes[b - 1].z, 80);
    EXPECT_TRUE(WellFormed(m));

    // A triangle would fall to two nodes.
    ModelState t = BoxModel();
    const int tb = AddBody(t, {{100, 20}, {200, 20}, {150, 80}});
    RefreshStatuses(t);
    EXPECT_FALSE(CoupleNodes(4, 5, tb, tb, t.bodies, t.nodes));
}

// ---------------------------------------------------------------------------------------------

TEST(UncoupleNode, ANodeOfThreeRingsGetsTwoCopies) {
    // Three triangles around one node; the node's removal from two of them leaves three bodies.
    ModelState m = BoxModel();
    const int n = AppendNode(m, 300, 50);
    const int body = static_cast<int>(m.bodies.size());
    m.bodies.emplace_back();
    AddRing(m, body, {n, AppendNode(m, 250, 20), AppendNode(m, 350, 20)});
    AddRing(m, body, {n, AppendNode(m, 350, 70), AppendNode(m, 380, 50)});
    AddRing(m, body, {n, AppendNode(m, 220, 50), AppendNode(m, 250, 80)});
    m.nodes[n].border = kBorderBottom; // copies drop it
    RefreshStatuses(m);
    ASSERT_EQ(m.nodes[n].status, 1);
    const std::size_t before = m.nodes.size();
    ASSERT_TRUE(UncoupleNode(n, body, m.bodies, m.nodes));
    EXPECT_EQ(m.nodes.size(), before + 2);
    for (std::size_t i = before; i < m.nodes.size(); ++i) {
        EXPECT_EQ(m.nodes[i].x, 300);
        EXPECT_EQ(m.nodes[i].z, 50);
        EXPECT_EQ(m.nodes[i].border, kBorderFree);
    }
    EXPECT_EQ(m.bodies.size(), 4u);
    EXPECT_TRUE(WellFormed(m));

    EXPECT_FALSE(UncoupleNode(static_cast<int>(before), body, m.bodies, m.nodes)); // status 0
}

TEST(UncoupleNode, TheBackgroundKeepsItsNodeAndIsPruned) {
    ModelState m = BoxModel();
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, m.bodies, m.nodes));    // L = 4
    ASSERT_TRUE(AddNode(2, 3, 0, 1, 1, {1000, 40}, m.bodies, m.nodes)); // R = 5
    m.nodes[4].border = kBorderLeft;
    m.nodes[5].border = kBorderRight;
    const int d = AppendNode(m, 500, 45);
    AddRing(m, 0, {0, 4, d, 5, 3});
    RefreshStatuses(m);
    ASSERT_TRUE(WellFormed(m));
    // Uncoupling L: the layer gets a copy; L itself is left on the background's first ring only
    // and is pruned.
    ASSERT_TRUE(UncoupleNode(4, 0, m.bodies, m.nodes));
    EXPECT_TRUE(WellFormed(m));
    EXPECT_EQ(NodeAt(m, 0, 40), static_cast<int>(m.nodes.size()) - 1); // the copy only
    EXPECT_EQ(m.nodes.back().border, kBorderFree);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 4, 3, 0, 3, 2, 1}));
}

// ---------------------------------------------------------------------------------------------

TEST(DividePolygon, SquareAlongItsDiagonal) {
    ModelState m = BoxModel();
    const int body = AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
    m.bodies[body][0].params[kSlotShapeId] = std::int32_t{17};
    m.bodies[body][0].params[kSlotDensity] = 2.3;
    RefreshStatuses(m);
    const int a = NodeAt(m, 100, 20), b = NodeAt(m, 200, 80);
    std::int32_t shape = 0;
    ASSERT_TRUE(DividePolygon(a, b, body, shape, m.bodies, m.nodes));
    EXPECT_EQ(shape, 17);
    ASSERT_EQ(m.bodies[body].size(), 2u);
    for (const Polygon& ring : m.bodies[body]) {
        EXPECT_EQ(ring.nodes.size(), 3u);
        EXPECT_EQ(CountOf(ring.nodes, a), 1);
        EXPECT_EQ(CountOf(ring.nodes, b), 1);
        EXPECT_EQ(ShapeIdOf(ring), -1);
        EXPECT_EQ(std::get<double>(ring.params[kSlotDensity]), 2.3);
    }
    EXPECT_EQ(m.nodes[a].status, 1);
    EXPECT_TRUE(WellFormed(m));
}

TEST(DividePolygon, RefusalsTable) {
    // A U-shaped ring: the chord between the tips of its arms runs outside.
    ModelState base = BoxModel();
    const int body = AddBody(
        base,
        {{100, 20}, {130, 20}, {130, 60}, {170, 60}, {170, 20}, {200, 20}, {200, 80}, {100, 80}});
    RefreshStatuses(base);
    const int armL = NodeAt(base, 130, 20), armR = NodeAt(base, 170, 20);
    const int farL = NodeAt(base, 100, 20), bottomR = NodeAt(base, 200, 80);
    const int innerL = NodeAt(base, 130, 60);
    struct Case {
        const char* name;
        int a, b;
    };
    const Case cases[] = {
        {"neighbours", farL, armL},
        {"closing edge neighbours", NodeAt(base, 100, 80), NodeAt(base, 100, 20)},
        {"midpoint outside", armL, armR},
        {"chord crosses the ring", farL, bottomR},
        {"one node", innerL, innerL},
        {"no ring holds both", innerL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = base;
        std::int32_t shape = 99;
        EXPECT_FALSE(TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& n) {
            return DividePolygon(c.a, c.b, body, shape, b, n);
        }));
        EXPECT_EQ(m.bodies[body].size(), 1u);
    }
    // Across the floor of the U is fine.
    ModelState m = base;
    std::int32_t shape = 0;
    EXPECT_TRUE(DividePolygon(innerL, NodeAt(base, 100, 80), body, shape, m.bodies, m.nodes));
    EXPECT_TRUE(WellFormed(m));
}

TEST(DividePolygon, AChordEndTheRingHoldsTwiceIsRefused) {
    // Two diamonds meeting at c (150, 50) in one ring, as coupling two of its nodes leaves it.
    // Cut at the first occurrence of c, the chord across the left diamond would drop the right.
    ModelState m = BoxModel();
    const int c = AppendNode(m, 150, 50);
    const int l1 = AppendNode(m, 100, 20), l2 = AppendNode(m, 50, 50), l3 = AppendNode(m, 100, 80);
    const int r1 = AppendNode(m, 200, 80), r2 = AppendNode(m, 250, 50), r3 = AppendNode(m, 200, 20);
    m.bodies.emplace_back();
    AddRing(m, 1, {c, l1, l2, l3, c, r1, r2, r3});
    RefreshStatuses(m);
    ASSERT_TRUE(WellFormed(m));
    const ModelState before = m;
    std::int32_t shape = 0;
    EXPECT_FALSE(TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& n) {
        return DividePolygon(c, l2, 1, shape, b, n);
    }));
    EXPECT_EQ(m.bodies[1][0].nodes, before.bodies[1][0].nodes);
}

TEST(DividePolygon, AChordAlongTheOutlineIsRefused) {
    // After a node is inserted into the top edge, its two ends are no longer neighbours; the
    // chord between them runs along the outline and would cut off a ring without area.
    ModelState m = BoxModel();
    const int body = AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
    RefreshStatuses(m);
    const int a = NodeAt(m, 100, 20), b = NodeAt(m, 200, 20);
    ASSERT_TRUE(AddNode(a, b, body, 1, 1, {130, 20}, m.bodies, m.nodes));
    std::int32_t shape = 0;
    EXPECT_FALSE(TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bs, Tnodes& ns) {
        return DividePolygon(a, b, body, shape, bs, ns);
    }));
    EXPECT_EQ(m.bodies[body].size(), 1u);
}

TEST(DividePolygon, ALayerOfTheBackgroundBetweenTwoOutlineNodes) {
    ModelState m = BoxModel();
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, m.bodies, m.nodes));    // L = 4
    ASSERT_TRUE(AddNode(2, 3, 0, 1, 1, {1000, 40}, m.bodies, m.nodes)); // R = 5
    ASSERT_TRUE(AddNode(3, 0, 0, 1, 1, {500, 0}, m.bodies, m.nodes));   // T = 6
    const int d = AppendNode(m, 500, 45);
    const int layer = AddRing(m, 0, {0, 4, d, 5, 3, 6});
    RefreshStatuses(m);
    ASSERT_TRUE(WellFormed(m));
    // 6 and the node below it: only the layer holds both.
    std::int32_t shape = 0;
    ASSERT_TRUE(DividePolygon(6, d, 0, shape, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[0].size(), 3u);
    EXPECT_EQ(layer, 1);
    EXPECT_TRUE(WellFormed(m));
    // 0 and 3 are in the background ring too; the layer is still the ring divided.
    ModelState n = BoxModel();
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, n.bodies, n.nodes));
    ASSERT_TRUE(AddNode(2, 3, 0, 1, 1, {1000, 40}, n.bodies, n.nodes));
    AddRing(n, 0, {0, 4, AppendNode(n, 500, 45), 5, 3});
    RefreshStatuses(n);
    EXPECT_TRUE(DividePolygon(0, 5, 0, shape, n.bodies, n.nodes));
    EXPECT_TRUE(WellFormed(n));
}

// ---------------------------------------------------------------------------------------------

TEST(DeleteSubPolygon, TheOnlyRingRemovesItsBody) {
    ModelState m = BoxModel();
    AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
    const int later = AddBody(m, {{600, 20}, {700, 20}, {650, 60}});
    const arofintM laterRing = m.bodies[later][0].nodes;
    RefreshStatuses(m);
    ASSERT_TRUE(DeleteSubPolygon(0, 1, m.bodies, m.nodes));
    ASSERT_EQ(m.bodies.size(), 2u);
    EXPECT_EQ(m.nodes.size(), 7u);
    for (std::size_t k = 0; k < laterRing.size(); ++k)
        EXPECT_EQ(m.bodies[1][0].nodes[k], laterRing[k] - 4);
    EXPECT_TRUE(WellFormed(m));
}

TEST(DeleteSubPolygon, SharedNodesStay) {
    ModelState m = BoxModel();
    const int grid = AddGridBody(m, 400, 20, 30, 2, 1);
    RefreshStatuses(m);
    ASSERT_TRUE(DeleteSubPolygon(0, grid, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[grid].size(), 1u);
    EXPECT_EQ(m.nodes.size(), 4u + 4u);
    EXPECT_NE(NodeAt(m, 430, 20), -1);
    EXPECT_EQ(NodeAt(m, 400, 20), -1);
    EXPECT_TRUE(WellFormed(m));
}

TEST(DeleteSubPolygon, ALayerOfTheBackgroundIsPruned) {
    ModelState m = BoxModel();
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, m.bodies, m.nodes));
    ASSERT_TRUE(AddNode(2, 3, 0, 1, 1, {1000, 40}, m.bodies, m.nodes));
    const int layer = AddRing(m, 0, {0, 4, AppendNode(m, 500, 45), 5, 3});
    RefreshStatuses(m);
    ASSERT_TRUE(DeleteSubPolygon(layer, 0, m.bodies, m.nodes));
    EXPECT_EQ(m.nodes.size(), 4u);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 0, 3, 2, 1}));
    EXPECT_TRUE(WellFormed(m));

    EXPECT_FALSE(DeleteSubPolygon(0, 0, m.bodies, m.nodes));
    EXPECT_FALSE(DeleteSubPolygon(0, 5, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[0][0].nodes.size(), 8u);
}

TEST(UncoupleSubPolygon, TwoRingsSharingAnEdgeBecomeTwoBodies) {
    ModelState m = BoxModel();
    const int grid = AddGridBody(m, 400, 20, 30, 2, 1);
    RefreshStatuses(m);
    ASSERT_TRUE(UncoupleSubPolygon(1, grid, m.bodies, m.nodes));
    ASSERT_EQ(m.bodies.size(), 3u);
    EXPECT_EQ(m.nodes.size(), 4u + 6u + 2u);
    // The detached ring (now body 2) holds copies at the shared coordinates.
    const arofintM& detached = m.bodies[2][0].nodes;
    int copies = 0;
    for (const std::int32_t n : detached)
        if (n >= 10) {
            ++copies;
            EXPECT_EQ(m.nodes[n].x, 430);
        }
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(WellFormed(m));
    EXPECT_FALSE(UncoupleSubPolygon(0, 0, m.bodies, m.nodes));
}

// ---------------------------------------------------------------------------------------------

TEST(CheckMovedNodes, ModesTable) {
    // Two squares of one body touching at one corner; the lower one's last corner is pulled up
    // and left so that its edge crosses the upper square's bottom.
    ModelState touching = BoxModel(0, 1000, 0, 300);
    {
        const int s = AppendNode(touching, 150, 70);
        const int body = static_cast<int>(touching.bodies.size());
        touching.bodies.emplace_back();
        AddRing(touching, body,
                {AppendNode(touching, 100, 20), AppendNode(touching, 150, 20), s,
                 AppendNode(touching, 100, 70)});
        AddRing(touching, body,
                {s, AppendNode(touching, 200, 70), AppendNode(touching, 200, 120),
                 AppendNode(touching, 150, 120)});
        RefreshStatuses(touching);
    }
    const int pulled = NodeAt(touching, 150, 120);

    // A 2 x 2 grid whose centre moves 1 m; a thin body pokes into it from the right.
    ModelState poked = BoxModel(0, 1000, 0, 300);
    AddGridBody(poked, 400, 20, 30, 2, 2);
    AddBody(poked, {{500, 45}, {500, 55}, {445, 50}});
    RefreshStatuses(poked);
    const int centre = NodeAt(poked, 430, 50);

    // A triangle turned over by its moved tip, and a triangle moved into another body.
    ModelState single = BoxModel(0, 1000, 0, 300);
    AddBody(single, {{100, 20}, {200, 20}, {150, 80}});
    AddBody(single, {{300, 10}, {500, 10}, {500, 200}, {300, 200}});
    RefreshStatuses(single);
    const int tip = NodeAt(single, 150, 80);

    // A pentagon under a square, its top edge along the square's bottom through copies of the
    // square's corners; its middle top node is pushed up into the square, and the two edges at it
    // meet the square only at its corners (only the full check looks for that).
    ModelState beneath = BoxModel(0, 1000, 0, 300);
    AddBody(beneath, {{100, 20}, {200, 20}, {200, 60}, {100, 60}});
    AddBody(beneath, {{100, 60}, {150, 60}, {200, 60}, {200, 100}, {100, 100}});
    RefreshStatuses(beneath);
    const int middle = NodeAt(beneath, 150, 60);

    using R = MoveRefusal;
    struct Case {
        const char* name;
        const ModelState* model;
        arofintM moved;
        TPoint shift;
        bool mode0, mode1, mode2;
        MoveRefusal why0; // the reason the full check gives
    };
    const arofintM triangle = single.bodies[1][0].nodes;
    const Case cases[] = {
        {"edge crosses its own body",
         &touching,
         {pulled},
         {-30, -60},
         false,
         true,
         true,
         R::kEdgesCross},
        {"edge at an interior node crosses another body",
         &poked,
         {centre},
         {1, 1},
         false,
         true,
         true,
         R::kEdgesCross},
        {"edge crosses another body",
         &single,
         {tip},
         {250, 20},
         false,
         false,
         true,
         R::kEdgesCross},
        // Not up to the top of the box: a node on its edge would count as crossing it.
        {"ring turned over", &single, {tip}, {0, -75}, false, false, false, R::kRingInsideOut},
        {"body moved into another body",
         &single,
         triangle,
         {250, 50},
         false,
         false,
         false,
         R::kBodyInsideAnother},
        {"harmless move", &single, {tip}, {10, -10}, true, true, true, R::kNone},
        {"node pushed into a body it touched at two corners",
         &beneath,
         {middle},
         {0, -5},
         false,
         true,
         true,
         R::kRingsOverlap},
        // Wholly outside the box nothing is crossed.
        {"body moved out past the left side",
         &single,
         triangle,
         {-300, 0},
         false,
         false,
         false,
         R::kOutsideArea},
        {"body moved below the bottom",
         &single,
         triangle,
         {0, 400},
         false,
         false,
         false,
         R::kOutsideArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = *c.model;
        int body = -1;
        ASSERT_TRUE(FindBodyOfNode(c.moved[0], m.bodies, body));
        for (const std::int32_t n : c.moved) {
            m.nodes[n].x += c.shift.x;
            m.nodes[n].z += c.shift.z;
        }
        const bool expected[3] = {c.mode0, c.mode1, c.mode2};
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(CheckMovedNodes(c.moved, body, mode, m.bodies, m.nodes), expected[mode]);
            // The reason is given exactly for a refusal.
            EXPECT_EQ(MovedNodesRefusal(c.moved, body, mode, m.bodies, m.nodes) == R::kNone,
                      expected[mode]);
        }
        EXPECT_EQ(MovedNodesRefusal(c.moved, body, kMovedCheckFull, m.bodies, m.nodes), c.why0);
    }
    EXPECT_STREQ(MoveRefusalText(R::kEdgesCross), "edges would cross");
    EXPECT_STREQ(MoveRefusalText(R::kRingInsideOut), "ring would turn inside out");
    EXPECT_STREQ(MoveRefusalText(R::kBodyInsideAnother), "body inside another");
    EXPECT_STREQ(MoveRefusalText(R::kNone), "");
}

TEST(PlaceMovedNodes, ANodeDroppedOntoItsNeighbourIsRefused) {
    struct Case {
        const char* name;
        bool sideNode; // the later left-side node instead of the triangle's tip
        TPoint to;
        bool accepted;
        MoveRefusal why;
    };
    // A triangle (nodes 4..6) and nodes on the left side at z 50 and 70 (nodes 7, 8) in the box
    // 0..1000 by 0..100.
    const Case cases[] = {
        {"the tip moved a little", false, {150, 70}, true, MoveRefusal::kNone},
        {"the tip dropped onto the next corner", false, {100, 20}, false, MoveRefusal::kNodesMeet},
        {"the side node moved along the side", true, {0, 60}, true, MoveRefusal::kNone},
        {"the side node dropped onto corner 0", true, {0, 0}, false, MoveRefusal::kNodesMeet},
        // The outline would run down to z 80, back up to the node at z 70 and down again.
        {"the side node dragged past its neighbour on the side",
         true,
         {0, 80},
         false,
         MoveRefusal::kOutlineFolds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = BoxModel();
        AddBody(m, {{100, 20}, {200, 20}, {150, 80}});
        ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 50}, m.bodies, m.nodes));
        ASSERT_TRUE(AddNode(7, 1, 0, 1, 1, {0, 70}, m.bodies, m.nodes));
        m.nodes[7].border = kBorderLeft;
        m.nodes[8].border = kBorderLeft;
        RefreshStatuses(m);
        const int n = c.sideNode ? 7 : NodeAt(m, 150, 80);
        const int body = c.sideNode ? 0 : 1;
        const ModelState before = m;
        EXPECT_EQ(TryEdit(m,
                          [&](ModelState& s) {
                              s.nodes[n].x = c.to.x;
                              s.nodes[n].z = c.to.z;
                              return PlaceMovedNodes({n}, body, kMovedCheckFull, false, s.bodies,
                                                     s.nodes);
                          }),
                  c.accepted);
        EXPECT_EQ(m.nodes[n].z, c.accepted ? c.to.z : before.nodes[n].z);
        EXPECT_TRUE(WellFormed(m));
        ModelState moved = before;
        moved.nodes[n].x = c.to.x;
        moved.nodes[n].z = c.to.z;
        EXPECT_EQ(
            PlaceMovedNodesRefusal({n}, body, kMovedCheckFull, false, moved.bodies, moved.nodes),
            c.why);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(SplitBody, KeepsTheFirstGroupAndAppendsTheOthers) {
    ModelState m = BoxModel();
    const int body = static_cast<int>(m.bodies.size());
    m.bodies.emplace_back();
    const int shared = AppendNode(m, 150, 50);
    AddRing(m, body, {AppendNode(m, 100, 20), shared, AppendNode(m, 100, 80)}); // group 0
    AddRing(m, body, {AppendNode(m, 300, 20), AppendNode(m, 350, 20), AppendNode(m, 320, 60)});
    AddRing(m, body, {shared, AppendNode(m, 200, 20), AppendNode(m, 200, 80)}); // group 0
    AddRing(m, body, {AppendNode(m, 600, 20), AppendNode(m, 650, 20), AppendNode(m, 620, 60)});
    m.nodes[shared].status = 0; // stale on purpose
    SplitBody(body, m.bodies, m.nodes);
    ASSERT_EQ(m.bodies.size(), 4u);
    EXPECT_EQ(m.bodies[body].size(), 2u);
    EXPECT_EQ(m.nodes[m.bodies[2][0].nodes[0]].x, 300);
    EXPECT_EQ(m.nodes[m.bodies[3][0].nodes[0]].x, 600);
    EXPECT_EQ(m.nodes[shared].status, 1);
    EXPECT_TRUE(WellFormed(m));
    SplitBody(9, m.bodies, m.nodes); // past the last body: nothing
    EXPECT_EQ(m.bodies.size(), 4u);
}

TEST(PruneBackgroundRing, KeepsNodesOtherRingsUse) {
    ModelState m = BoxModel();
    ASSERT_TRUE(AddNode(0, 1, 0, 1, 1, {0, 40}, m.bodies, m.nodes));    // 4, used by the layer
    ASSERT_TRUE(AddNode(2, 3, 0, 1, 1, {1000, 40}, m.bodies, m.nodes)); // 5, used by the layer
    ASSERT_TRUE(AddNode(1, 2, 0, 1, 1, {500, 100}, m.bodies, m.nodes)); // 6, spare
    AddRing(m, 0, {0, 4, AppendNode(m, 500, 45), 5, 3});
    RefreshStatuses(m);
    PruneBackgroundRing(m.bodies, m.nodes);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 4, 1, 2, 5, 3, 0, 3, 2, 1}));
    EXPECT_EQ(m.nodes.size(), 7u);
    EXPECT_EQ(m.bodies[0][1].nodes.size(), 5u);
    EXPECT_TRUE(WellFormed(m));
}

TEST(PruneBackgroundRing, KeepsANodeWhereTheOutlineBends) {
    // A ground surface at 10 m with a later node at (500, 5) that no other ring of the background
    // holds, and a layer uncoupled from the background following the bend with copies: without
    // the node the outline would run through the layer.
    ModelState m = BoxModel();
    m.nodes[0].z = 10;
    m.nodes[3].z = 10;
    ASSERT_TRUE(AddNode(3, 0, 0, 1, 1, {500, 10}, m.bodies, m.nodes)); // 4
    m.nodes[4].z = 5;
    m.nodes[4].border = kBorderSurface;
    AddBody(m, {{0, 10}, {500, 5}, {1000, 10}, {1000, 40}, {0, 40}});
    RefreshStatuses(m);
    ASSERT_TRUE(WellFormed(m));
    PruneBackgroundRing(m.bodies, m.nodes);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 4, 0, 3, 2, 1}));
    EXPECT_EQ(m.nodes.size(), 10u);
    EXPECT_TRUE(WellFormed(m));
}

TEST(TryEdit, RestoresOnRefusalAndKeepsSuccess) {
    ModelState m = BoxModel();
    AddBody(m, {{100, 20}, {200, 20}, {150, 80}});
    RefreshStatuses(m);
    const ModelState before = m;
    EXPECT_FALSE(TryEdit(m, [](ModelState& s) {
        s.box.right = 5;
        return DeleteNode(4, 1, s.bodies, s.nodes); // a triangle's corner
    }));
    EXPECT_EQ(m.box, before.box);
    EXPECT_EQ(m.bodies[1][0].nodes, before.bodies[1][0].nodes);
    EXPECT_EQ(m.nodes.size(), before.nodes.size());
    EXPECT_TRUE(TryEdit(m.bodies, m.nodes, [](AllSpolygon& b, Tnodes& n) {
        return AddNode(4, 5, 1, 1, 1, {150, 20}, b, n);
    }));
    EXPECT_EQ(m.nodes.size(), before.nodes.size() + 1);
}

} // namespace
} // namespace kv
