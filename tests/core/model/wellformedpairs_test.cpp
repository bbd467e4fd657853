// The model check against a plain pairwise version of it (every edge against every later one,
// every ring against every other, all statuses by NodeStatus one node at a time) on random
// models: the same verdict and the same message, and the same shape faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/wellformed.h"

namespace kv {
namespace {

WellFormedResult Fail(std::string message) {
    return WellFormedResult{false, std::move(message)};
}

std::string RingName(std::size_t b, std::size_t s) {
    return "ring (" + std::to_string(b) + ", " + std::to_string(s) + ")";
}

std::string NodeName(int n) {
    return "node " + std::to_string(n);
}

// -1, 0 or 1: the side of c against the line a-b; 0 within a rounding margin relative to the
// lengths involved, so that a node placed onto an edge counts as on it.
int Side(TPoint a, TPoint b, TPoint c) {
    const double cross = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
    const double scale = PointDistance(a, b) * PointDistance(a, c);
    if (std::fabs(cross) <= 1e-9 * scale) return 0;
    return cross > 0 ? 1 : -1;
}

// Crossing in the interior of both segments; touching and overlapping do not count.
bool CrossInside(TPoint a, TPoint b, TPoint c, TPoint d) {
    return Side(a, b, c) * Side(a, b, d) < 0 && Side(c, d, a) * Side(c, d, b) < 0;
}

struct Edge {
    int b, s, u, v;
    double minX, maxX, minZ, maxZ;
};

// Calls found(e, f) for every pair of edges that cross in the interior of both (edges sorted by
// their left end, each pair once).
template <typename Found>
void ForEachCrossing(std::vector<Edge>& edges, const Tnodes& nodes, Found&& found) {
    std::sort(edges.begin(), edges.end(),
              [](const Edge& l, const Edge& r) { return l.minX < r.minX; });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        for (std::size_t j = i + 1; j < edges.size() && edges[j].minX <= e.maxX; ++j) {
            const Edge& f = edges[j];
            if (f.minZ > e.maxZ || f.maxZ < e.minZ) continue;
            if (e.u == f.u || e.u == f.v || e.v == f.u || e.v == f.v) continue;
            if (CrossInside(NodePoint(nodes[e.u]), NodePoint(nodes[e.v]), NodePoint(nodes[f.u]),
                            NodePoint(nodes[f.v])) &&
                !found(e, f))
                return;
        }
    }
}

WellFormedResult PairwiseCheck(const AllSpolygon& bodies, const Tnodes& nodes, bool withStatus) {
    if (bodies.empty() || bodies[0].empty()) return Fail("no background ring");
    const arofintM& background = bodies[0][0].nodes;
    if (background.empty() ||
        BackgroundFirstRingEnd(background) == static_cast<int>(background.size()))
        return Fail("the background ring does not repeat its start node");
    if (nodes.size() < 4) return Fail("fewer than four nodes");
    const std::int32_t cornerCodes[4] = {kBorderLeft, kBorderBottomLeft, kBorderBottomRight,
                                         kBorderRight};
    for (int i = 0; i < 4; ++i)
        if (nodes[i].border != cornerCodes[i]) return Fail(NodeName(i) + " is not a box corner");
    const double left = nodes[1].x;
    const double right = nodes[2].x;
    const double bottom = nodes[1].z;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) ||
        nodes[0].x != left || nodes[3].x != right || nodes[2].z != bottom || !(left < right))
        return Fail("the corner nodes do not span a box");

    const auto nodeCount = static_cast<std::int32_t>(nodes.size());
    std::vector<int> owner(nodes.size(), -1);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        if (bodies[b].empty()) return Fail("body " + std::to_string(b) + " is empty");
        for (std::size_t s = 0; s < bodies[b].size(); ++s) {
            const arofintM& ring = bodies[b][s].nodes;
            for (const std::int32_t n : ring) {
                if (n < 0 || n >= nodeCount)
                    return Fail(RingName(b, s) + " holds invalid node " + std::to_string(n));
                if (owner[n] >= 0 && owner[n] != static_cast<int>(b))
                    return Fail(NodeName(n) + " is in bodies " + std::to_string(owner[n]) +
                                " and " + std::to_string(b));
                owner[n] = static_cast<int>(b);
            }
            if (b == 0 && s == 0) continue;
            if (ring.size() < 3) return Fail(RingName(b, s) + " has fewer than 3 nodes");
            for (std::size_t k = 0; k < ring.size(); ++k)
                if (ring[k] == ring[(k + 2) % ring.size()])
                    return Fail(RingName(b, s) + " runs along an edge and straight back at " +
                                NodeName(ring[(k + 1) % ring.size()]));
            if (NodePolygonIsClockwise(ring, nodes)) return Fail(RingName(b, s) + " is clockwise");
        }
    }
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        if (owner[n] < 0) return Fail(NodeName(static_cast<int>(n)) + " is in no ring");
        if (withStatus) {
            const std::int32_t fresh = NodeStatus(static_cast<int>(n), owner[n], bodies, nodes);
            if (nodes[n].status != fresh)
                return Fail(NodeName(static_cast<int>(n)) + " has status " +
                            std::to_string(nodes[n].status) + ", expected " +
                            std::to_string(fresh));
        }
        const Tnode& p = nodes[n];
        if (!std::isfinite(p.x) || !std::isfinite(p.z))
            return Fail(NodeName(static_cast<int>(n)) + " has no finite coordinates");
        if (p.x < left || p.x > right || p.z > bottom)
            return Fail(NodeName(static_cast<int>(n)) + " lies outside the box");
    }

    if (OutlineFolds(bodies, nodes))
        return Fail("the outline of the modelling area turns straight back");

    std::vector<Edge> edges;
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        for (std::size_t s = 0; s < bodies[b].size(); ++s) {
            const arofintM& ring = bodies[b][s].nodes;
            const int len = RingWalkLength(bodies, static_cast<int>(b), static_cast<int>(s));
            for (int k = 0; k < len; ++k) {
                const int u = ring[k];
                const int v = ring[k + 1 < len ? k + 1 : 0];
                const Tnode& pu = nodes[u];
                const Tnode& pv = nodes[v];
                if (u == v || (pu.x == pv.x && pu.z == pv.z))
                    return Fail(RingName(b, s) + " has an edge of length zero at " + NodeName(u) +
                                " and " + NodeName(v));
                edges.push_back({static_cast<int>(b), static_cast<int>(s), u, v,
                                 std::min(pu.x, pv.x), std::max(pu.x, pv.x), std::min(pu.z, pv.z),
                                 std::max(pu.z, pv.z)});
            }
        }
    }
    std::string crossing;
    ForEachCrossing(edges, nodes, [&](const Edge& e, const Edge& f) {
        crossing = "edge " + std::to_string(e.u) + "-" + std::to_string(e.v) + " of " +
                   RingName(e.b, e.s) + " crosses edge " + std::to_string(f.u) + "-" +
                   std::to_string(f.v) + " of " + RingName(f.b, f.s);
        return false; // the first one is reported
    });
    if (!crossing.empty()) return Fail(crossing);

    // Without crossing edges, two rings may still lie one inside the other, touching at nodes
    // (the forward run would count the common area twice). The background list encloses nothing.
    struct RingBox {
        int b, s;
        double minX, maxX, minZ, maxZ;
    };
    std::vector<RingBox> rings;
    for (std::size_t b = 0; b < bodies.size(); ++b)
        for (std::size_t s = 0; s < bodies[b].size(); ++s) {
            if (b == 0 && s == 0) continue;
            RingBox r{
                static_cast<int>(b), static_cast<int>(s), HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            for (const std::int32_t n : bodies[b][s].nodes) {
                r.minX = std::min(r.minX, nodes[n].x);
                r.maxX = std::max(r.maxX, nodes[n].x);
                r.minZ = std::min(r.minZ, nodes[n].z);
                r.maxZ = std::max(r.maxZ, nodes[n].z);
            }
            rings.push_back(r);
        }
    // Every ring lies in the modelling area: the outline runs through none of them (a ring that
    // keeps its corner nodes where a box change with the ground surface moved the outline's).
    const arofintM outline(background.begin(), background.begin() + RingWalkLength(bodies, 0, 0));
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const TPoint p = NodePoint(nodes[outline[k]]);
        const TPoint q = NodePoint(nodes[outline[(k + 1) % outline.size()]]);
        for (const RingBox& r : rings) {
            const arofintM& ring = bodies[r.b][r.s].nodes;
            if (std::max(p.x, q.x) < r.minX || std::min(p.x, q.x) > r.maxX ||
                std::max(p.z, q.z) < r.minZ || std::min(p.z, q.z) > r.maxZ)
                continue;
            if (SegmentRunsInsideRing(p, q, ring, nodes))
                return Fail("the outline of the modelling area runs through " + RingName(r.b, r.s));
        }
    }
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (std::size_t j = i + 1; j < rings.size(); ++j) {
            const RingBox& p = rings[i];
            const RingBox& q = rings[j];
            if (p.minX > q.maxX || q.minX > p.maxX || p.minZ > q.maxZ || q.minZ > p.maxZ) continue;
            const arofintM& a = bodies[p.b][p.s].nodes;
            const arofintM& c = bodies[q.b][q.s].nodes;
            if (RingReachesInto(a, c, nodes) || RingReachesInto(c, a, nodes))
                return Fail(RingName(p.b, p.s) + " and " + RingName(q.b, q.s) + " overlap");
        }
    return WellFormedResult{};
}

ShapeFaults PairwiseShapeFaults(const AllSpolygon& bodies, const Tnodes& nodes) {
    ShapeFaults faults;
    const auto valid = [&](const arofintM& ring) {
        return std::all_of(ring.begin(), ring.end(), [&](std::int32_t n) {
            return n >= 0 && static_cast<std::size_t>(n) < nodes.size();
        });
    };
    std::vector<Edge> edges;
    for (std::size_t b = 0; b < bodies.size(); ++b)
        for (std::size_t s = 0; s < bodies[b].size(); ++s) {
            const arofintM& ring = bodies[b][s].nodes;
            if (!valid(ring)) continue;
            if (!(b == 0 && s == 0) && ring.size() >= 3 && NodePolygonIsClockwise(ring, nodes))
                faults.clockwise.emplace_back(static_cast<int>(b), static_cast<int>(s));
            const int len = RingWalkLength(bodies, static_cast<int>(b), static_cast<int>(s));
            for (int k = 0; k < len; ++k) {
                const int u = ring[k];
                const int v = ring[k + 1 < len ? k + 1 : 0];
                const Tnode& pu = nodes[u];
                const Tnode& pv = nodes[v];
                if (u == v || (pu.x == pv.x && pu.z == pv.z)) {
                    faults.zeroEdges.emplace_back(std::min(u, v), std::max(u, v));
                    continue;
                }
                edges.push_back({static_cast<int>(b), static_cast<int>(s), u, v,
                                 std::min(pu.x, pv.x), std::max(pu.x, pv.x), std::min(pu.z, pv.z),
                                 std::max(pu.z, pv.z)});
            }
        }
    ForEachCrossing(edges, nodes, [&](const Edge& e, const Edge& f) {
        std::array<int, 2> a{std::min(e.u, e.v), std::max(e.u, e.v)};
        std::array<int, 2> c{std::min(f.u, f.v), std::max(f.u, f.v)};
        if (c < a) std::swap(a, c);
        faults.crossings.push_back({a[0], a[1], c[0], c[1]});
        return true;
    });
    for (auto* list : {&faults.clockwise, &faults.zeroEdges}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::sort(faults.crossings.begin(), faults.crossings.end());
    faults.crossings.erase(std::unique(faults.crossings.begin(), faults.crossings.end()),
                           faults.crossings.end());
    return faults;
}


// Random models of a few rectangles and triangles in the default box: placed in columns and rows
// of slots, so that most are sound, then disturbed: a node moved (crossings, nesting, leaving the
// box), a rectangle grown into its neighbours, a small one put inside a large one, a ring turned
// over, a status left stale. Thin layers across the whole width (many edges overlapping along x)
// and tall columns (along z) come in as well.
ModelState RandomModel(test::Random& rnd) {
    ModelState m = test::BoxModel();
    const int layout = rnd.Int(0, 2);
    const int count = rnd.Int(1, 14);
    for (int i = 0; i < count; ++i) {
        double x0, x1, z0, z1;
        if (layout == 0) { // layers
            z0 = 2.0 + i * 6.5;
            z1 = z0 + rnd.Uniform(1.0, 6.0);
            x0 = rnd.Uniform(1.0, 60.0);
            x1 = rnd.Uniform(940.0, 999.0);
        } else if (layout == 1) { // columns
            x0 = 5.0 + i * 70.0;
            x1 = x0 + rnd.Uniform(10.0, 65.0);
            z0 = rnd.Uniform(1.0, 10.0);
            z1 = rnd.Uniform(80.0, 99.0);
        } else { // scattered
            x0 = rnd.Uniform(1.0, 900.0);
            x1 = x0 + rnd.Uniform(5.0, 98.0);
            z0 = rnd.Uniform(1.0, 80.0);
            z1 = z0 + rnd.Uniform(2.0, 19.0);
        }
        if (rnd.Int(0, 4) == 0)
            test::AddBody(m, {{x0, z0}, {x1, z0}, {(x0 + x1) / 2, z1}});
        else
            test::AddBody(m, {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}});
        if (rnd.Int(0, 5) == 0) { // a second ring of the body over two of its nodes
            const int a = m.bodies.back()[0].nodes[0];
            const int b = m.bodies.back()[0].nodes[1];
            const int c = test::AppendNode(m, (m.nodes[a].x + m.nodes[b].x) / 2,
                                           m.nodes[a].z - rnd.Uniform(0.2, 1.5));
            test::AddRing(m, static_cast<int>(m.bodies.size()) - 1, {a, b, c});
        }
    }
    test::RefreshStatuses(m);
    const int disturbances = rnd.Int(0, 3);
    for (int d = 0; d < disturbances && m.nodes.size() > 4; ++d) {
        const int n = rnd.Int(4, static_cast<int>(m.nodes.size()) - 1);
        switch (rnd.Int(0, 4)) {
        case 0: // a node moved a little or a lot
            m.nodes[n].x += rnd.Uniform(-80.0, 80.0);
            m.nodes[n].z += rnd.Uniform(-8.0, 8.0);
            break;
        case 1: // a small body inside the box of another
            test::AddBody(m, {{m.nodes[n].x + 0.5, m.nodes[n].z + 0.3},
                              {m.nodes[n].x + 2.0, m.nodes[n].z + 0.3},
                              {m.nodes[n].x + 2.0, m.nodes[n].z + 0.6}});
            test::RefreshStatuses(m);
            break;
        case 2: { // a ring turned over
            arofintM& ring = m.bodies[static_cast<std::size_t>(
                                          rnd.Int(1, static_cast<int>(m.bodies.size()) - 1))][0]
                                 .nodes;
            std::reverse(ring.begin(), ring.end());
            break;
        }
        case 3: // a stale status
            m.nodes[n].status = (m.nodes[n].status + 1) % 3;
            break;
        default: // a node onto another one's place
            m.nodes[n].x = m.nodes[4].x;
            m.nodes[n].z = m.nodes[4].z;
            break;
        }
    }
    return m;
}

TEST(CheckModelWellFormed, SameVerdictAndMessageAsThePairwiseCheck) {
    test::Random rnd(30);
    int sound = 0;
    int crossing = 0;
    int overlap = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        SCOPED_TRACE(trial);
        const ModelState m = RandomModel(rnd);
        const WellFormedResult expected = PairwiseCheck(m.bodies, m.nodes, true);
        const WellFormedResult got = CheckModelWellFormed(m.bodies, m.nodes);
        ASSERT_EQ(got.ok, expected.ok) << expected.message;
        ASSERT_EQ(got.message, expected.message);
        const WellFormedResult shape = CheckModelShape(m.bodies, m.nodes);
        const WellFormedResult expectedShape = PairwiseCheck(m.bodies, m.nodes, false);
        ASSERT_EQ(shape.message, expectedShape.message);
        const ShapeFaults faults = FindShapeFaults(m.bodies, m.nodes);
        const ShapeFaults expectedFaults = PairwiseShapeFaults(m.bodies, m.nodes);
        ASSERT_EQ(faults.crossings, expectedFaults.crossings);
        ASSERT_EQ(faults.clockwise, expectedFaults.clockwise);
        ASSERT_EQ(faults.zeroEdges, expectedFaults.zeroEdges);
        sound += expected.ok;
        crossing += expected.message.find("crosses") != std::string::npos;
        overlap += expected.message.find("overlap") != std::string::npos;
    }
    // The cases reach every verdict that the pair search decides.
    EXPECT_GT(sound, 100);
    EXPECT_GT(crossing, 100);
    EXPECT_GT(overlap, 20);
}

// Many stacked layers across the whole width: the check passes them, and a crossing or an
// overlap put in among them is reported as the pairwise check reports it.
TEST(CheckModelWellFormed, StackedLayers) {
    struct Case {
        const char* name;
        void (*disturb)(ModelState&);
        const char* message;
    };
    const Case cases[] = {
        {"sound", [](ModelState&) {}, ""},
        {"a corner pulled down through the next layer",
         [](ModelState& m) { m.nodes[4 + 4 * 100 + 2].z += 1.5; },
         "edge 412-413 of ring (103, 0) crosses edge 406-407 of ring (101, 0)"},
        {"a small body inside a layer",
         [](ModelState& m) {
             test::AddBody(m, {{500.0, 30.25}, {501.0, 30.25}, {501.0, 30.5}});
             test::RefreshStatuses(m);
         },
         "ring (30, 0) and ring (401, 0) overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = test::BoxModel(0, 1000, 0, 410);
        for (int i = 0; i < 400; ++i) {
            const double z0 = 1.0 + i;
            test::AddBody(m, {{10.0, z0}, {990.0, z0}, {990.0, z0 + 0.8}, {10.0, z0 + 0.8}});
        }
        test::RefreshStatuses(m);
        c.disturb(m);
        const WellFormedResult expected = PairwiseCheck(m.bodies, m.nodes, true);
        EXPECT_EQ(expected.message, c.message);
        EXPECT_EQ(CheckModelWellFormed(m.bodies, m.nodes).message, expected.message);
    }
}

// The moved-node check tests rings against each other only where their boxes meet: on the same
// random models its verdict "polygons would overlap" comes exactly when RingOverlapsAnother,
// which tests every pair, finds a ring of the body overlapping.
TEST(MovedNodesRefusal, RingsOverlapAsEveryPairOfRingsSays) {
    test::Random rnd(31);
    int overlaps = 0;
    int accepted = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        SCOPED_TRACE(trial);
        const ModelState m = RandomModel(rnd);
        for (int b = 1; b < static_cast<int>(m.bodies.size()); ++b) {
            arofintM moved;
            for (const Polygon& ring : m.bodies[b])
                for (const std::int32_t n : ring.nodes) moved.push_back(n);
            const MoveRefusal r = MovedNodesRefusal(moved, b, kMovedCheckFull, m.bodies, m.nodes);
            if (r != MoveRefusal::kNone && r != MoveRefusal::kRingsOverlap) continue;
            bool any = false;
            for (int s = 0; s < static_cast<int>(m.bodies[b].size()); ++s)
                any = any || RingOverlapsAnother(b, s, m.bodies, m.nodes);
            ASSERT_EQ(r == MoveRefusal::kRingsOverlap, any) << "body " << b;
            overlaps += any;
            accepted += !any;
        }
    }
    EXPECT_GT(overlaps, 0); // rare: crossings and nesting are found first
    EXPECT_GT(accepted, 1000);
}

} // namespace
} // namespace kv
