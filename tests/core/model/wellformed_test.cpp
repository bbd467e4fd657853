/*
 * Tests CheckModelWellFormed and CheckModelShape on small hand-built models in a box from
 * BoxModel. The first table builds each model and expects either a pass or a message containing a
 * given fragment. The second table breaks one node field or ring order at a time. It compares both
 * checks with the counts from FindShapeFaults, then tests Within against the faults themselves and
 * against a sound model's.
 */
#include "model/wellformed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures.h"
#include "model/editing.h"

namespace kv {
namespace {

using test::AddBody;
using test::AddRing;
using test::AppendNode;
using test::BoxModel;
using test::RefreshStatuses;

// A square body at x 100..200, z 10..60 (nodes 4..7) in the box 0..1000 by 0..100.
ModelState WithSquare() {
    ModelState m = BoxModel();
    AddBody(m, {{100, 10}, {200, 10}, {200, 60}, {100, 60}});
    RefreshStatuses(m);
    return m;
}

TEST(CheckModelWellFormed, Table) {
    struct Case {
        const char* name;
        ModelState (*build)();
        const char* broken; // a part of the message; nullptr when the model is well formed
    };
    const Case cases[] = {
        {"a square body", WithSquare, nullptr},
        {"an orphan node",
         [] {
             ModelState m = WithSquare();
             // Node 8, placed at (500, 50), joins no ring.
             AppendNode(m, 500, 50);
             return m;
         },
         "node 8 is in no ring"},
        {"a node outside the box",
         [] {
             ModelState m = BoxModel();
             // The first point lies at x -10, left of the box.
             AddBody(m, {{-10, 10}, {50, 10}, {50, 60}});
             RefreshStatuses(m);
             return m;
         },
         "outside the box"},
        {"a node below the bottom",
         [] {
             ModelState m = BoxModel();
             // The last point lies at depth 160, below the box's bottom at 100.
             AddBody(m, {{10, 10}, {50, 10}, {50, 160}});
             RefreshStatuses(m);
             return m;
         },
         "outside the box"},
        {"two neighbours of a ring at one point",
         [] {
             ModelState m = BoxModel();
             // The second and third points coincide, so the edge between them has length zero.
             AddBody(m, {{100, 10}, {200, 10}, {200, 10}, {100, 60}});
             RefreshStatuses(m);
             return m;
         },
         "length zero"},
        {"two bodies whose edges cross",
         [] {
             ModelState m = WithSquare();
             // The body spans 150..250 by 30..80, so its edges cut the square's right and bottom
             // sides.
             AddBody(m, {{150, 30}, {250, 30}, {250, 80}, {150, 80}});
             RefreshStatuses(m);
             return m;
         },
         "crosses"},
        {"a ring crossing the outline",
         [] {
             ModelState m = BoxModel();
             // The third point at z -20 lies past the top of the box.
             AddBody(m, {{50, 10}, {150, 10}, {100, -20}});
             RefreshStatuses(m);
             return m;
         },
         "crosses"},
        {"a ring crossing itself",
         [] {
             ModelState m = BoxModel();
             const int a = AppendNode(m, 100, 10), b = AppendNode(m, 200, 10);
             const int c = AppendNode(m, 100, 60), d = AppendNode(m, 200, 60);
             const int e = AppendNode(m, 150, 80);
             // Edge b-c, running from (200, 10) to (100, 60), crosses edge e-a, which runs from
             // (150, 80) to (100, 10).
             m.bodies.push_back({test::MakeRing({a, b, c, d, e})});
             RefreshStatuses(m);
             return m;
         },
         "crosses"},
        // Uncoupling leaves copies at the same point in other rings; bodies touching at a node
        // or along an edge do not cross.
        {"a body beside the square sharing its points through copies",
         [] {
             ModelState m = WithSquare();
             // The new body shares the square's side at x 200, and its nodes there coincide with
             // nodes 5 and 6.
             AddBody(m, {{200, 10}, {300, 10}, {300, 60}, {200, 60}});
             RefreshStatuses(m);
             return m;
         },
         nullptr},
        {"a body touching the square's edge with a corner",
         [] {
             ModelState m = WithSquare();
             // The corner (200, 30) lies on the square's right edge.
             AddBody(m, {{200, 30}, {300, 20}, {300, 40}});
             RefreshStatuses(m);
             return m;
         },
         nullptr},
        {"a body filling a notch of another through copies of its nodes",
         [] {
             ModelState m = BoxModel();
             // The first body's outline dips through (150, 60), and the second body fills that
             // notch exactly.
             AddBody(m, {{100, 20}, {150, 60}, {200, 20}, {200, 80}, {100, 80}});
             AddBody(m, {{100, 20}, {200, 20}, {150, 60}});
             RefreshStatuses(m);
             return m;
         },
         nullptr},
        {"a body inside another touching its outline at two corners",
         [] {
             ModelState m = BoxModel();
             AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
             // The triangle shares two of the square's corners, but its third point (150, 60) lies
             // inside the square.
             AddBody(m, {{100, 20}, {200, 20}, {150, 60}});
             RefreshStatuses(m);
             return m;
         },
         "overlap"},
        {"a body inside another with every node on its outline",
         [] {
             ModelState m = BoxModel();
             AddBody(m, {{100, 20}, {200, 20}, {200, 80}, {100, 80}});
             // The point (200, 50) lies on the square's right side, so every node is on the
             // outline while the area lies inside.
             AddBody(m, {{100, 20}, {200, 50}, {100, 80}});
             RefreshStatuses(m);
             return m;
         },
         "overlap"},
        {"two rings of one body, one over the other",
         [] {
             ModelState m = BoxModel();
             const int a = AppendNode(m, 100, 20), b = AppendNode(m, 200, 20);
             const int c = AppendNode(m, 200, 80), d = AppendNode(m, 100, 80);
             const int e = AppendNode(m, 150, 50);
             m.bodies.emplace_back();
             AddRing(m, 1, {a, b, c, d});
             // The second ring lies inside the first ring of the same body.
             AddRing(m, 1, {a, b, e});
             RefreshStatuses(m);
             return m;
         },
         "overlap"},
        {"a ring running along an edge and straight back",
         [] {
             ModelState m = BoxModel();
             const int a = AppendNode(m, 100, 10), b = AppendNode(m, 200, 10);
             const int c = AppendNode(m, 150, 60), d = AppendNode(m, 250, 40);
             // The ring goes from b to d and straight back from d to b.
             m.bodies.push_back({test::MakeRing({a, b, d, b, c})});
             RefreshStatuses(m);
             return m;
         },
         "straight back"},
        {"the outline running back along a side",
         [] {
             ModelState m = BoxModel();
             const int upper = AppendNode(m, 0, 80, kBorderLeft);
             const int lower = AppendNode(m, 0, 50, kBorderLeft);
             // The second half, 0, 3, 2, 1, retraces the first half's corners in reverse.
             m.bodies[0][0].nodes = {0, upper, lower, 1, 2, 3, 0, 3, 2, 1};
             RefreshStatuses(m);
             return m;
         },
         "turns straight back"},
        {"a box that disagrees with its corners",
         [] {
             ModelState m = WithSquare();
             // The corners still stand at x 1000 while the box says 900.
             m.box.right = 900;
             return m;
         },
         "model box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WellFormedResult r = CheckModelWellFormed(c.build());
        if (c.broken == nullptr) {
            EXPECT_TRUE(r.ok) << r.message;
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.message.find(c.broken), std::string::npos) << r.message;
        }
    }
}

TEST(CheckModelShape, JudgesTheGeometryAloneAndNamesItsFaults) {
    struct Case {
        const char* name;
        ModelState (*build)();
        bool wellFormed;
        bool shape;
        std::size_t crossings, clockwise, zeroEdges;
    };
    const Case cases[] = {
        {"a square body", WithSquare, true, true, 0, 0, 0},
        {"a stale status",
         [] {
             ModelState m = WithSquare();
             // A wrong status fails well-formedness but not the shape check, which ignores
             // statuses.
             m.nodes[5].status = 2;
             return m;
         },
         false, true, 0, 0, 0},
        {"a clockwise ring",
         [] {
             ModelState m = WithSquare();
             arofintM& ring = m.bodies[1][0].nodes;
             // Reversing the square's ring makes it clockwise, which counts as one clockwise fault
             // and no crossings.
             std::reverse(ring.begin(), ring.end());
             return m;
         },
         false, false, 0, 1, 0},
        {"a node moved above the ring's top edge and the box's",
         [] {
             ModelState m = WithSquare();
             // (200, 60) to (200, -5): edge 6-7 crosses the top edge 4-5 and the top of the
             // box, edge 5-6 the top of the box.
             m.nodes[6].z = -5;
             return m;
         },
         false, false, 3, 0, 0},
        {"two nodes of a ring at one point",
         [] {
             ModelState m = WithSquare();
             m.nodes[6].x = 200;
             // Moving node 6 onto node 5's point gives one zero-length edge.
             m.nodes[6].z = 10;
             return m;
         },
         false, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelState m = c.build();
        EXPECT_EQ(CheckModelWellFormed(m).ok, c.wellFormed) << CheckModelWellFormed(m).message;
        EXPECT_EQ(CheckModelShape(m.bodies, m.nodes).ok, c.shape)
            << CheckModelShape(m.bodies, m.nodes).message;
        const ShapeFaults faults = FindShapeFaults(m.bodies, m.nodes);
        EXPECT_EQ(faults.crossings.size(), c.crossings);
        EXPECT_EQ(faults.clockwise.size(), c.clockwise);
        EXPECT_EQ(faults.zeroEdges.size(), c.zeroEdges);
        // Its own faults are within themselves, and none are within a sound model's.
        EXPECT_TRUE(faults.Within(faults));
        EXPECT_EQ(faults.Within(FindShapeFaults(WithSquare().bodies, WithSquare().nodes)),
                  faults.Empty());
    }
}

} // namespace
} // namespace kv
