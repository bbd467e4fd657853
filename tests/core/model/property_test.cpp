// Random sequences of editing operations on random valid models. Every operation that reports
// success must leave a well-formed model; every refusal is undone by TryEdit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "model/editing.h"
#include "model/tryedit.h"

namespace kv {
namespace {

using test::AddGridBody;
using test::AddRing;
using test::AppendNode;
using test::Random;

// A star-shaped ring (simple, possibly concave) around (cx, cz).
void AddStarBody(ModelState& m, Random& r, double cx, double cz, double rx, double rz) {
    // Three to eight points; three is the fewest that still enclose an area.
    const int count = r.Int(3, 8);
    // Spread so that no gap reaches half a turn: the centre stays inside, the ring simple.
    const double spacing = 2 * std::numbers::pi / count;
    std::vector<double> angles;
    // Each angle strays by at most 0.2 spacings from its slot, so neighbours lie 0.6 to 1.4
    // spacings apart. With three points the widest gap is 1.4 × 2π/3 ≈ 0.93π, which is still under
    // half a turn.
    for (int i = 0; i < count; ++i) angles.push_back(spacing * (i + r.Uniform(-0.2, 0.2)));
    arofintM ring;
    for (const double a : angles) {
        // Each point sits at 40 to 100 percent of the radius along its own ray. The ring is
        // therefore star-shaped about the centre, though it may be concave.
        const double k = r.Uniform(0.4, 1.0);
        // The index that AppendNode returns goes straight into the ring, so the ring names the new
        // nodes in angle order.
        ring.push_back(AppendNode(m, cx + k * rx * std::cos(a), cz + k * rz * std::sin(a)));
    }
    // The empty body is created first so that AddRing can fill it by its index, the last one.
    m.bodies.emplace_back();
    AddRing(m, static_cast<int>(m.bodies.size()) - 1, ring);
}

// Builds a random model in a box 1000 wide and 300 deep. It sometimes has topography and sometimes
// a background layer, then gets up to eight bodies in fixed slots, and node statuses are refreshed
// at the end.
ModelState RandomModel(Random& r) {
    ModelState m;
    if (r.Coin()) {
        // The topography runs past both sides of the box, from x -50 to 1050, with heights between
        // 0 and 25.
        const arofcomplexM topo{{-50, r.Uniform(0, 20)},
                                {200, r.Uniform(0, 25)},
                                {450, r.Uniform(0, 25)},
                                {700, r.Uniform(0, 25)},
                                {1050, r.Uniform(0, 20)}};
        NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
    } else {
        NewModel(m, {}, false, ModelBox{0, 1000, 0, 300});
    }

    // A layer of the background under the ground surface, from the left side to the right side.
    if (r.Coin()) {
        // This is read before the layer adds any nodes, so it still marks the last node NewModel
        // built.
        const int top = LastBackgroundBuiltNode(m.bodies);
        // Inserts the layer's left end at (0, 45) on the edge between nodes 0 and 1. The new node
        // is the last one in m.nodes.
        AddNode(0, 1, 0, 1, 1, {0, 45}, m.bodies, m.nodes);
        const int left = static_cast<int>(m.nodes.size()) - 1;
        AddNode(2, 3, 0, 1, 1, {1000, 45}, m.bodies, m.nodes);
        const int right = static_cast<int>(m.nodes.size()) - 1;
        // Both ends lie on the box's sides, so each takes its border code from its position once
        // both exist.
        m.nodes[left].border = BorderCode(left, m.bodies, m.nodes, m.box);
        m.nodes[right].border = BorderCode(right, m.bodies, m.nodes, m.box);
        arofintM ring{left};
        // Four inner nodes sit near x 200, 400, 600 and 800, jittered by up to 30 across and 5 in
        // depth. That keeps the lower edge between 40 and 50, past every topography height, which
        // is 25 at most.
        for (double x = 200; x < 1000; x += 200)
            ring.push_back(AppendNode(m, x + r.Uniform(-30, 30), 45 + r.Uniform(-5, 5)));
        ring.push_back(right);
        // After the right end the ring goes to node 3, back along the topography and on to node 0,
        // closing at the left end.
        ring.push_back(3);
        for (int n = 4; n <= top; ++n) ring.push_back(n); // topography, right to left
        ring.push_back(0);
        // The layer becomes another ring of body 0, the background.
        AddRing(m, 0, ring);
    }

    // Bodies in a 4 x 2 array of slots below the layer.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Slots start at x 50, 300, 550, 800 and z 70, 180, and each is 200 by 90. A star
            // centred at (x0 + 100, z0 + 45) with rx ≤ 100 and rz ≤ 45 stays inside its slot.
            const double x0 = 50 + 250 * i, z0 = 70 + 110 * j;
            // Each slot stays empty with chance 1/4, gets a star with chance 1/2 and gets a grid
            // with chance 1/4.
            switch (r.Int(0, 3)) {
            case 0:
                break;
            case 1:
            case 2:
                AddStarBody(m, r, x0 + 100, z0 + 45, r.Uniform(40, 100), r.Uniform(20, 45));
                break;
            default: {
                const int nx = r.Int(1, 3), nz = r.Int(1, 2);
                // The cell size keeps the grid inside 200 by 90. For example nx = 3, nz = 2 gives
                // min(66.7, 45) = 45, which the scaling brings to between 22.5 and 42.75.
                const double cell = std::min(200.0 / nx, 90.0 / nz) * r.Uniform(0.5, 0.95);
                AddGridBody(m, x0, z0, cell, nx, nz);
            }
            }
        }
    }
    // Statuses are refreshed only after every body is in place.
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b)
        UpdateNodeStatuses(b, m.bodies, m.nodes);
    return m;
}

// The order must match kOpNames, which is indexed by Op. kOpCount also sizes the test's tally of
// successes.
enum Op {
    kAdd,
    kDelete,
    kMoveNode,
    kMoveBody,
    kMoveRing,
    kCouple,
    kUncouple,
    kDivide,
    kDeleteRing,
    kUncoupleRing,
    kOpCount
};
const char* const kOpNames[kOpCount] = {
    "AddNode",     "DeleteNode",   "move node",     "move body",        "move sub-polygon",
    "CoupleNodes", "UncoupleNode", "DividePolygon", "DeleteSubPolygon", "UncoupleSubPolygon"};

// A random ring other than the background ring; false when there is none.
bool PickRing(const ModelState& m, Random& r, int& body, int& sub) {
    // Every (body, ring) pair except (0, 0), the background ring.
    std::vector<std::pair<int, int>> rings;
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b)
        for (int s = 0; s < static_cast<int>(m.bodies[b].size()); ++s)
            if (b != 0 || s != 0) rings.emplace_back(b, s);
    if (rings.empty()) return false;
    std::tie(body, sub) = rings[r.Int(0, static_cast<int>(rings.size()) - 1)];
    return true;
}

// Picks a random node not built with the background, or -1 when there is none. With freeOnly set,
// it picks only nodes that have no border code and are not fixed.
int PickNode(const ModelState& m, Random& r, bool freeOnly) {
    std::vector<int> candidates;
    // Starting past LastBackgroundBuiltNode keeps the nodes NewModel built out of reach, and the
    // test requires those never to move.
    for (int n = LastBackgroundBuiltNode(m.bodies) + 1; n < static_cast<int>(m.nodes.size()); ++n)
        if (!freeOnly || (m.nodes[n].border == 0 && m.nodes[n].fixed == 0)) candidates.push_back(n);
    if (candidates.empty()) return -1;
    return candidates[r.Int(0, static_cast<int>(candidates.size()) - 1)];
}

// Moves the listed nodes only and checks nothing; the caller's Place or Check call judges the
// result.
void Shift(ModelState& m, const arofintM& moved, double dx, double dz) {
    for (const std::int32_t n : moved) {
        m.nodes[n].x += dx;
        m.nodes[n].z += dz;
    }
}

// Runs one random operation the way the editor would; returns whether it succeeded.
bool RandomStep(ModelState& m, Random& r, Op op) {
    // Each case chooses its targets from m before the edit and makes the change on s inside
    // TryEdit. A case that returns false before reaching TryEdit leaves m untouched.
    switch (op) {
    case kAdd: {
        const int body = r.Int(0, static_cast<int>(m.bodies.size()) - 1);
        const int sub = r.Int(0, static_cast<int>(m.bodies[body].size()) - 1);
        const int len = RingWalkLength(m.bodies, body, sub);
        const int k = r.Int(0, len - 1);
        const arofintM& ring = m.bodies[body][sub].nodes;
        // Edge k runs from ring[k] to the next node, and the last edge wraps back to ring[0].
        const int a = ring[k], b = ring[(k + 1) % len];
        const double t = r.Uniform(0.2, 0.8);
        // The new point lies 20 to 80 percent of the way along the edge, nudged by up to 0.3 off
        // the line.
        const TPoint p{m.nodes[a].x + t * (m.nodes[b].x - m.nodes[a].x) + r.Uniform(-0.3, 0.3),
                       m.nodes[a].z + t * (m.nodes[b].z - m.nodes[a].z) + r.Uniform(-0.3, 0.3)};
        const double sx = r.Coin() ? 1.0 : 3.0;
        return TryEdit(m, [&](ModelState& s) {
            if (!AddNode(a, b, body, sx, 1.0, p, s.bodies, s.nodes)) return false;
            const int added = static_cast<int>(s.nodes.size()) - 1;
            // The added node is last in s.nodes, and its border code is set from where it lies.
            s.nodes[added].border = BorderCode(added, s.bodies, s.nodes, s.box);
            return true;
        });
    }
    case kDelete: {
        const int n = PickNode(m, r, false);
        int body = -1;
        // A node whose body cannot be found counts as a refusal without calling TryEdit.
        if (n < 0 || !FindBodyOfNode(n, m.bodies, body)) return false;
        return TryEdit(m, [&](ModelState& s) { return DeleteNode(n, body, s.bodies, s.nodes); });
    }
    case kMoveNode: {
        const int n = PickNode(m, r, true);
        int body = -1;
        if (n < 0 || !FindBodyOfNode(n, m.bodies, body)) return false;
        const double dx = r.Uniform(-15, 15), dz = r.Uniform(-15, 15);
        return TryEdit(m, [&](ModelState& s) {
            Shift(s, {n}, dx, dz);
            return PlaceMovedNodes({n}, body, kMovedCheckFull, s.topoPresent != 0, s.bodies,
                                   s.nodes);
        });
    }
    case kMoveBody:
    case kMoveRing: {
        int body = -1, sub = -1;
        if (!PickRing(m, r, body, sub)) return false;
        const MovableNodes moved =
            op == kMoveBody ? MovableNodesOfBody(true, body, m.bodies, m.nodes)
                            : MovableNodesOfSubPolygon(true, body, sub, m.bodies, m.nodes);
        // The outer check is used only when a whole body moves and every node of it is free. Ring
        // moves always get the full check.
        const int mode = op == kMoveBody && moved.allFree ? kMovedCheckOuter : kMovedCheckFull;
        const double dx = r.Uniform(-15, 15), dz = r.Uniform(-15, 15);
        return TryEdit(m, [&](ModelState& s) {
            Shift(s, moved.nodes, dx, dz);
            return PlaceMovedNodes(moved.nodes, body, mode, s.topoPresent != 0, s.bodies, s.nodes);
        });
    }
    case kCouple: {
        const int a = PickNode(m, r, true);
        int bodyA = -1;
        if (a < 0 || !FindBodyOfNode(a, m.bodies, bodyA)) return false;
        int b = -1;
        if (r.Coin()) { // a neighbour in one of its rings
            for (const Polygon& ring : m.bodies[bodyA]) {
                int pos = -1;
                if (IndexOfValue(a, ring.nodes, pos)) {
                    // Takes the next or previous node in the first ring of bodyA that holds a. If
                    // no ring holds a, b stays -1 and the step is refused below.
                    b = ring.nodes[r.Coin() ? RingNext(pos, ring.nodes)
                                            : RingPrev(pos, ring.nodes)];
                    break;
                }
            }
        } else { // the nearest node of another body
            // Finds the nearest node that belongs to another body; nodes found in no body are
            // skipped.
            double best = 1e30;
            for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n) {
                int bn = -1;
                if (n == a || !FindBodyOfNode(n, m.bodies, bn) || bn == bodyA) continue;
                const double d = PointDistance(NodePoint(m.nodes[a]), NodePoint(m.nodes[n]));
                if (d < best) {
                    best = d;
                    b = n;
                }
            }
        }
        int bodyB = -1;
        if (b < 0 || !FindBodyOfNode(b, m.bodies, bodyB)) return false;
        return TryEdit(m, [&](ModelState& s) {
            // The node a is moved onto b's point and checked there before coupling. A position
            // that breaks the geometry therefore refuses the step.
            s.nodes[a].x = s.nodes[b].x;
            s.nodes[a].z = s.nodes[b].z;
            if (!CheckMovedNodes({a}, bodyA, kMovedCheckFull, s.bodies, s.nodes)) return false;
            if (!CoupleNodes(a, b, bodyA, bodyB, s.bodies, s.nodes)) return false;
            // The kept node's index allows for a leaving the node list, since nodes after a shift
            // down by one. For example a = 3, b = 7 gives 6, while a = 9, b = 4 stays 4.
            const int kept = a < b ? b - 1 : b;
            s.nodes[kept].border = BorderCode(kept, s.bodies, s.nodes, s.box);
            return true;
        });
    }
    case kUncouple: {
        std::vector<int> shared;
        // The candidates are the nodes with a nonzero status.
        for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n)
            if (m.nodes[n].status != 0) shared.push_back(n);
        if (shared.empty()) return false;
        const int n = shared[r.Int(0, static_cast<int>(shared.size()) - 1)];
        int body = -1;
        if (!FindBodyOfNode(n, m.bodies, body)) return false;
        return TryEdit(m, [&](ModelState& s) { return UncoupleNode(n, body, s.bodies, s.nodes); });
    }
    case kDivide: {
        int body = -1, sub = -1;
        if (!PickRing(m, r, body, sub)) return false;
        const arofintM& ring = m.bodies[body][sub].nodes;
        const int last = static_cast<int>(ring.size()) - 1;
        // The two nodes are drawn independently from the ring, so they may coincide or be
        // neighbours.
        const int a = ring[r.Int(0, last)], b = ring[r.Int(0, last)];
        return TryEdit(m, [&](ModelState& s) {
            std::int32_t shape = 0;
            if (!DividePolygon(a, b, body, shape, s.bodies, s.nodes)) return false;
            // Both ends of the dividing edge get their border codes recomputed after the split.
            s.nodes[a].border = BorderCode(a, s.bodies, s.nodes, s.box);
            s.nodes[b].border = BorderCode(b, s.bodies, s.nodes, s.box);
            return true;
        });
    }
    case kDeleteRing:
    case kUncoupleRing: {
        int body = -1, sub = -1;
        if (!PickRing(m, r, body, sub)) return false;
        return TryEdit(m, [&](ModelState& s) {
            return op == kDeleteRing ? DeleteSubPolygon(sub, body, s.bodies, s.nodes)
                                     : UncoupleSubPolygon(sub, body, s.bodies, s.nodes);
        });
    }
    default:
        return false;
    }
}

::testing::AssertionResult EveryNodeInARing(const ModelState& m) {
    // Marks every node index that any ring names, then reports the first index left unmarked.
    std::vector<char> used(m.nodes.size(), 0);
    for (const SPolygon& body : m.bodies)
        for (const Polygon& ring : body)
            for (const std::int32_t n : ring.nodes) used[n] = 1;
    for (std::size_t n = 0; n < used.size(); ++n)
        if (!used[n]) return ::testing::AssertionFailure() << "node " << n << " is in no ring";
    return ::testing::AssertionSuccess();
}

// Compares node coordinates, status and border, and each ring's nodes and params. Other node
// fields are not compared.
bool SameModel(const ModelState& a, const ModelState& b) {
    if (a.nodes.size() != b.nodes.size() || a.bodies.size() != b.bodies.size()) return false;
    for (std::size_t n = 0; n < a.nodes.size(); ++n) {
        const Tnode& p = a.nodes[n];
        const Tnode& q = b.nodes[n];
        if (p.x != q.x || p.z != q.z || p.status != q.status || p.border != q.border) return false;
    }
    for (std::size_t i = 0; i < a.bodies.size(); ++i) {
        if (a.bodies[i].size() != b.bodies[i].size()) return false;
        for (std::size_t s = 0; s < a.bodies[i].size(); ++s)
            if (a.bodies[i][s].nodes != b.bodies[i][s].nodes ||
                a.bodies[i][s].params != b.bodies[i][s].params)
                return false;
    }
    return true;
}

TEST(EditingProperties, RandomSequencesKeepTheModelWellFormed) {
    std::array<int, kOpCount> successes{};
    // 80 fixed seeds with 150 random steps each, so a failure can be repeated from the seed and
    // step in the trace.
    for (unsigned seed = 1; seed <= 80; ++seed) {
        Random r(seed);
        ModelState m = RandomModel(r);
        ASSERT_TRUE(test::WellFormed(m)) << "seed " << seed; // crossing edges included
        const int built = LastBackgroundBuiltNode(m.bodies);
        // A copy of nodes 0 to built, used to check after every success that none of them moved.
        const Tnodes corners(m.nodes.begin(), m.nodes.begin() + built + 1);
        for (int step = 0; step < 150; ++step) {
            const auto op = static_cast<Op>(r.Int(0, kOpCount - 1));
            // Copied before the step so a refusal can be compared with the model as it was.
            const ModelState before = m;
            if (!RandomStep(m, r, op)) {
                ASSERT_TRUE(SameModel(m, before)) << "a refusal was not undone";
                continue;
            }
            ++successes[op];
            // The trace is attached only to successful steps, where the model checks follow.
            SCOPED_TRACE(::testing::Message()
                         << "seed " << seed << ", step " << step << ", " << kOpNames[op]);
            ASSERT_TRUE(test::WellFormed(m));
            ASSERT_TRUE(EveryNodeInARing(m));
            // Edits must never change how many nodes count as built with the background.
            ASSERT_EQ(LastBackgroundBuiltNode(m.bodies), built);
            for (int n = 0; n <= built; ++n) {
                ASSERT_EQ(m.nodes[n].x, corners[n].x);
                ASSERT_EQ(m.nodes[n].z, corners[n].z);
            }
        }
    }
    for (int op = 0; op < kOpCount; ++op) {
        SCOPED_TRACE(kOpNames[op]);
        // Each operation must succeed at least once across all seeds.
        EXPECT_GT(successes[op], 0); // the sequences exercise every operation
    }
}

} // namespace
} // namespace kv
