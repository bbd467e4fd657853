#include "model/editing.h"
#include "model/modelindex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/background.h"

namespace kv {

namespace {

bool Holds(const arofintM& ring, int n) {
    return std::find(ring.begin(), ring.end(), n) != ring.end();
}

bool BodyHolds(const SPolygon& body, int n) {
    return std::any_of(body.begin(), body.end(),
                       [n](const Polygon& ring) { return Holds(ring.nodes, n); });
}

// Calls f(u, v) for every walked edge of every ring of the body until f returns true; returns
// whether it did.
template <class F> bool AnyEdge(const AllSpolygon& bodies, int body, F&& f) {
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        const arofintM& ring = bodies[body][s].nodes;
        const int len = RingWalkLength(bodies, body, s);
        for (int k = 0; k < len; ++k)
            if (f(ring[k], ring[k + 1 < len ? k + 1 : 0])) return true;
    }
    return false;
}

// True when the ring has no width worth the name: twice its area is at most kFlatWidth times
// its perimeter (a triangle's height at most about 2 * kFlatWidth). Such a sliver's orientation
// is decided by rounding, so the next edit of it could find it turned over.
bool RingIsFlat(const arofintM& ring, const Tnodes& nodes) {
    constexpr double kFlatWidth = 1e-4; // m, the distance at which two points count as one
    const std::size_t n = ring.size();
    double twiceArea = 0.0;
    double perimeter = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint a = NodePoint(nodes[ring[i]]);
        const TPoint b = NodePoint(nodes[ring[(i + 1) % n]]);
        twiceArea += a.x * b.z - b.x * a.z;
        perimeter += PointDistance(a, b);
    }
    return std::abs(twiceArea) <= kFlatWidth * perimeter;
}

// True when a ring of the body (the background's own ring aside) is turned over or flat.
bool AnyRingClockwise(int body, const AllSpolygon& bodies, const Tnodes& nodes) {
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        if (IsBackgroundRing(body, s)) continue;
        const arofintM& ring = bodies[body][s].nodes;
        if (NodePolygonIsClockwise(ring, nodes) || RingIsFlat(ring, nodes)) return true;
    }
    return false;
}

// True when a ring of the body overlaps another ring, of another body or of its own.
// The box of a point set, widened by a rounding margin: every point the ring tests can find
// inside a ring (a node, the middle of an edge, the centroid of a corner) lies in the ring's box,
// so rings, and segments, whose boxes do not meet cannot reach into each other.
struct Bounds {
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minZ = HUGE_VAL, maxZ = -HUGE_VAL;
    void Add(TPoint p) {
        if (std::isnan(p.x) || std::isnan(p.z)) { // meets everything
            minX = minZ = -HUGE_VAL;
            maxX = maxZ = HUGE_VAL;
            nan = true;
        }
        if (nan) return;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    Bounds& Widen() {
        if (nan || !(minX <= maxX)) return *this;
        const double m = 1e-9 * (std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minZ),
                                            std::fabs(maxZ)}) +
                                 1.0);
        minX -= m;
        maxX += m;
        minZ -= m;
        maxZ += m;
        return *this;
    }
    bool Meets(const Bounds& o) const {
        return !(o.minX > maxX || o.maxX < minX || o.minZ > maxZ || o.maxZ < minZ);
    }
    bool nan = false;
};

// True when a ring of the body overlaps another ring, of another body or of its own
// (RingOverlapsAnother for each of its rings), with the ring tests run only where the boxes meet.
bool RingsOverlap(int body, const AllSpolygon& bodies, const Tnodes& nodes) {
    std::vector<std::vector<Bounds>> bounds(bodies.size());
    for (std::size_t b = 0; b < bodies.size(); ++b)
        for (const Polygon& ring : bodies[b]) {
            Bounds box;
            for (const std::int32_t n : ring.nodes) box.Add(NodePoint(nodes[n]));
            bounds[b].push_back(box.Widen());
        }
    const int outlineLength = RingWalkLength(bodies, 0, 0);
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        if (IsBackgroundRing(body, s)) continue;
        const arofintM& ring = bodies[body][s].nodes;
        const Bounds& own = bounds[body][s];
        // The outline of the modelling area runs through no ring.
        for (int k = 0; k < outlineLength; ++k) {
            const TPoint a = NodePoint(nodes[bodies[0][0].nodes[k]]);
            const TPoint b = NodePoint(nodes[bodies[0][0].nodes[(k + 1) % outlineLength]]);
            Bounds edge;
            edge.Add(a);
            edge.Add(b);
            if (own.Meets(edge) && SegmentRunsInsideRing(a, b, ring, nodes)) return true;
        }
        for (int e = 0; e < static_cast<int>(bodies.size()); ++e)
            for (int t = 0; t < static_cast<int>(bodies[e].size()); ++t) {
                if (IsBackgroundRing(e, t) || (e == body && t == s)) continue;
                if (!own.Meets(bounds[e][t])) continue;
                const arofintM& other = bodies[e][t].nodes;
                if (RingReachesInto(other, ring, nodes) || RingReachesInto(ring, other, nodes))
                    return true;
            }
    }
    return false;
}

bool NestedWithAny(int body, const AllSpolygon& bodies, const Tnodes& nodes) {
    for (int e = 0; e < static_cast<int>(bodies.size()); ++e)
        if (BodiesNested(body, e, bodies, nodes)) return true;
    return false;
}

bool AnyRingShort(int body, const AllSpolygon& bodies) {
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s)
        if (!IsBackgroundRing(body, s) && bodies[body][s].nodes.size() < 3) return true;
    return false;
}

// Moved nodes stay in the box the corner nodes span (between the sides, not below the bottom),
// the outline does not fold back (a side node dragged past its neighbour), and a moved
// ground-surface node stays strictly between the sides and on no other node of the
// outline: one dragged onto a corner or a neighbour would give the outline an edge of length
// zero. The reason when they do not, kNone when they do.
MoveRefusal MovedNodesPlaced(const arofintM& moved, const AllSpolygon& bodies,
                             const Tnodes& nodes) {
    if (nodes.size() < 4) return MoveRefusal::kNone;
    const double left = nodes[1].x;
    const double right = nodes[2].x;
    const double bottom = nodes[1].z;
    if (!moved.empty() && OutlineFolds(bodies, nodes)) return MoveRefusal::kOutlineFolds;
    for (const std::int32_t m : moved) {
        if (!ValidNode(nodes, m)) continue;
        const Tnode& p = nodes[m];
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) return MoveRefusal::kOutsideArea;
        if (p.x < left || p.x > right || p.z > bottom) return MoveRefusal::kOutsideArea;
        if (p.border != kBorderSurface) continue;
        if (!(p.x > left && p.x < right)) return MoveRefusal::kOutsideArea;
        const int len = RingWalkLength(bodies, 0, 0);
        for (int k = 0; k < len; ++k) {
            const int other = bodies[0][0].nodes[k];
            if (other != m && nodes[other].x == p.x && nodes[other].z == p.z)
                return MoveRefusal::kNodesMeet;
        }
    }
    return MoveRefusal::kNone;
}

// True when an edge of a ring of the body joins two distinct nodes at the same point: a node
// merged next to a copy of the node it merged into (uncoupling leaves copies in place).
bool AnyEdgeOfLengthZero(int body, const AllSpolygon& bodies, const Tnodes& nodes) {
    return AnyEdge(bodies, body, [&](int u, int v) {
        return u != v && nodes[u].x == nodes[v].x && nodes[u].z == nodes[v].z;
    });
}

// True when a ring of the body (other than the background ring) holds a node twice in a row
// or turns straight back along an edge (entries k and k + 2 equal): merging or deleting a node of
// a ring that passes through one node twice can leave such a fold.
bool AnyRingFolded(int body, const AllSpolygon& bodies) {
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        if (IsBackgroundRing(body, s)) continue;
        const arofintM& ring = bodies[body][s].nodes;
        const int len = static_cast<int>(ring.size());
        for (int k = 0; k < len; ++k)
            if ((len > 1 && ring[k] == ring[(k + 1) % len]) ||
                (len > 2 && ring[k] == ring[(k + 2) % len]))
                return true;
    }
    return false;
}

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void DeleteNodeAndRenumber(int n, AllSpolygon& bodies, Tnodes& nodes) {
    nodes.erase(nodes.begin() + n);
    for (SPolygon& body : bodies)
        for (Polygon& ring : body)
            for (std::int32_t& e : ring.nodes)
                if (e > n) --e;
}

void UpdateNodeStatuses(int body, const AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return;
    std::vector<char> done(nodes.size(), 0); // a node shared by rings is classified once
    for (const Polygon& ring : bodies[body])
        for (const std::int32_t n : ring.nodes) {
            if (done[n]) continue;
            done[n] = 1;
            nodes[n].status = NodeStatus(n, body, bodies, nodes);
        }
}

namespace {

// NodeStatus of every node the bodies' rings hold, body by body in order: set(n, status) for each
// ring entry n (a node held by two bodies is set by the later one last).
template <typename Set>
void ForEachNodeStatus(const AllSpolygon& bodies, std::size_t nodeCount, Set&& set) {
    // NodeStatus of n: 2 when every edge meeting n (told apart by its other end) occurs at least
    // twice in the body's ring walks; otherwise 1 when n occurs more than once in them, else 0.
    const auto valid = [&](std::int32_t n) {
        return n >= 0 && static_cast<std::size_t>(n) < nodeCount;
    };
    const auto key = [](std::int32_t n, std::int32_t other) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) << 32) |
               static_cast<std::uint32_t>(other);
    };
    std::vector<int> occurrences(nodeCount, 0);
    std::vector<char> unshared(nodeCount, 0);
    std::unordered_map<std::uint64_t, int> edges;
    for (int b = 0; b < static_cast<int>(bodies.size()); ++b) {
        edges.clear();
        for (int s = 0; s < static_cast<int>(bodies[b].size()); ++s) {
            const arofintM& ring = bodies[b][s].nodes;
            const int len = RingWalkLength(bodies, b, s);
            for (int k = 0; k < len; ++k) {
                const std::int32_t u = ring[k];
                const std::int32_t v = ring[k + 1 < len ? k + 1 : 0];
                if (!valid(u) || !valid(v)) continue;
                ++occurrences[u];
                ++edges[key(u, v)];
                if (u != v) ++edges[key(v, u)];
            }
        }
        for (const auto& [edge, count] : edges)
            if (count < 2) unshared[edge >> 32] = 1;
        for (const Polygon& ring : bodies[b])
            for (const std::int32_t n : ring.nodes)
                if (valid(n)) set(n, !unshared[n] ? 2 : occurrences[n] > 1 ? 1 : 0);
        for (const Polygon& ring : bodies[b])
            for (const std::int32_t n : ring.nodes)
                if (valid(n)) occurrences[n] = unshared[n] = 0;
    }
}

} // namespace

void RecomputeNodeStatuses(const AllSpolygon& bodies, Tnodes& nodes) {
    ForEachNodeStatus(bodies, nodes.size(),
                      [&](std::int32_t n, std::int32_t status) { nodes[n].status = status; });
}

std::vector<std::int8_t> NodeStatuses(const AllSpolygon& bodies, std::size_t nodeCount) {
    std::vector<std::int8_t> statuses(nodeCount, 0);
    ForEachNodeStatus(bodies, nodeCount, [&](std::int32_t n, std::int32_t status) {
        statuses[n] = static_cast<std::int8_t>(status);
    });
    return statuses;
}

void SplitBody(int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return;
    const int ringCount = static_cast<int>(bodies[body].size());

    // Rings sharing a node are joined; the group of the lowest ring gets the lowest label.
    std::vector<int> parent(ringCount);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<int> owner(nodes.size(), -1);
    for (int s = 0; s < ringCount; ++s) {
        const arofintM& ring = bodies[body][s].nodes;
        const int len = RingWalkLength(bodies, body, s);
        for (int k = 0; k < len; ++k) {
            const int n = ring[k];
            if (owner[n] < 0) {
                owner[n] = s;
                continue;
            }
            const int ra = FindRoot(parent, owner[n]);
            const int rb = FindRoot(parent, s);
            if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    std::vector<int> labelOfRoot(ringCount, -1);
    std::vector<int> label(ringCount);
    int labels = 0;
    for (int s = 0; s < ringCount; ++s) {
        const int root = FindRoot(parent, s);
        if (labelOfRoot[root] < 0) labelOfRoot[root] = labels++;
        label[s] = labelOfRoot[root];
    }

    const int firstNew = static_cast<int>(bodies.size());
    if (labels > 1) {
        std::vector<SPolygon> groups(labels);
        for (int s = 0; s < ringCount; ++s) groups[label[s]].push_back(std::move(bodies[body][s]));
        bodies[body] = std::move(groups[0]);
        for (int g = 1; g < labels; ++g) bodies.push_back(std::move(groups[g]));
    }
    UpdateNodeStatuses(body, bodies, nodes);
    for (int b = firstNew; b < static_cast<int>(bodies.size()); ++b)
        UpdateNodeStatuses(b, bodies, nodes);
}

namespace {

// True when entry j of the background's first ring (r entries) lies on the straight line between
// its neighbours there, within a rounding margin, so that leaving it out keeps the outline.
bool OnStraightOutline(int j, const arofintM& ring, int r, const Tnodes& nodes) {
    const TPoint a = NodePoint(nodes[ring[(j + r - 1) % r]]);
    const TPoint p = NodePoint(nodes[ring[j]]);
    const TPoint b = NodePoint(nodes[ring[(j + 1) % r]]);
    const TPoint ab{b.x - a.x, b.z - a.z};
    const TPoint ap{p.x - a.x, p.z - a.z};
    const double cross = ab.x * ap.z - ab.z * ap.x;
    if (std::fabs(cross) > 1e-9 * VectorLength(ab) * VectorLength(ap)) return false;
    const double t = DotProduct(ap, ab);
    return t >= 0.0 && t <= DotProduct(ab, ab);
}

} // namespace

void PruneBackgroundRing(AllSpolygon& bodies, Tnodes& nodes) {
    bool pruned = false;
    while (ValidRing(bodies, 0, 0)) {
        const arofintM& ring = bodies[0][0].nodes;
        const int size = static_cast<int>(ring.size());
        const int r = BackgroundFirstRingEnd(ring);
        if (r >= size) break; // no backward half: nothing is known to be spare
        int spare = -1;
        for (int j = 0; j < r && spare < 0; ++j) {
            const int n = ring[j];
            bool used = std::find(ring.begin() + r, ring.end(), n) != ring.end();
            for (int s = 1; s < static_cast<int>(bodies[0].size()) && !used; ++s)
                used = Holds(bodies[0][s].nodes, n);
            // A node where the outline bends (a ground-surface node the sides moved away from
            // without a rebuild) shapes the modelling area: without it the outline would cut
            // through a ring that still follows the bend, an uncoupled layer's.
            if (!used && OnStraightOutline(j, ring, r, nodes)) spare = n;
        }
        if (spare < 0) break;
        const std::size_t before = nodes.size();
        DeleteNode(spare, 0, bodies, nodes); // its verdict does not matter here
        pruned = true;
        if (nodes.size() == before) break; // could not be removed: stop rather than loop
    }
    if (pruned) UpdateNodeStatuses(0, bodies, nodes);
}

const char* MoveRefusalText(MoveRefusal reason) {
    switch (reason) {
    case MoveRefusal::kNone:
        return "";
    case MoveRefusal::kNodesMeet:
        return "node would lie on a node next to it";
    case MoveRefusal::kRingFolds:
        return "ring would fold back on itself";
    case MoveRefusal::kRingInsideOut:
        return "ring would turn inside out";
    case MoveRefusal::kOutlineFolds:
        return "outline of the model would fold back";
    case MoveRefusal::kOutsideArea:
        return "node would leave the model box";
    case MoveRefusal::kEdgesCross:
        return "edges would cross";
    case MoveRefusal::kRingsOverlap:
        return "polygons would overlap";
    case MoveRefusal::kBodyInsideAnother:
        return "body inside another";
    }
    return "";
}

bool CheckMovedNodes(const arofintM& moved, int body, int mode, const AllSpolygon& bodies,
                     const Tnodes& nodes) {
    return MovedNodesRefusal(moved, body, mode, bodies, nodes) == MoveRefusal::kNone;
}

MoveRefusal MovedNodesRefusal(const arofintM& moved, int body, int mode, const AllSpolygon& bodies,
                              const Tnodes& nodes) {
    // A body that does not exist: nothing of it can be placed.
    if (!ValidBody(bodies, body)) return MoveRefusal::kOutsideArea;
    if (const MoveRefusal placed = MovedNodesPlaced(moved, bodies, nodes);
        placed != MoveRefusal::kNone)
        return placed;

    if (mode == kMovedCheckFull || mode == kMovedCheckOuter) {
        std::vector<char> isMoved(nodes.size(), 0);
        for (const std::int32_t m : moved)
            if (ValidNode(nodes, m)) isMoved[m] = 1;
        const bool crossing = AnyEdge(bodies, body, [&](int u, int v) {
            if (!isMoved[u] && !isMoved[v]) return false;
            if (mode == kMovedCheckOuter && (nodes[u].status >= 2 || nodes[v].status >= 2))
                return false;
            if (mode == kMovedCheckFull && NodeSegmentCrossesBody(u, v, body, bodies, nodes))
                return true;
            return SegmentCrossesOtherBodies(NodePoint(nodes[u]), NodePoint(nodes[v]), body, bodies,
                                             nodes);
        });
        if (crossing) return MoveRefusal::kEdgesCross;
    }
    // After the crossings, so that a ring crossing itself is reported as that rather than by
    // the orientation its tangle happens to give.
    if (AnyRingClockwise(body, bodies, nodes)) return MoveRefusal::kRingInsideOut;
    if (NestedWithAny(body, bodies, nodes)) return MoveRefusal::kBodyInsideAnother;
    // The full check also finds a moved node pushed into a ring whose outline its edges meet
    // only at nodes of the same place (rings touching through copies of their nodes).
    if (mode == kMovedCheckFull && RingsOverlap(body, bodies, nodes))
        return MoveRefusal::kRingsOverlap;
    return MoveRefusal::kNone;
}

bool PlaceMovedNodes(const arofintM& moved, int body, int mode, bool topoPresent,
                     AllSpolygon& bodies, Tnodes& nodes) {
    return PlaceMovedNodesRefusal(moved, body, mode, topoPresent, bodies, nodes) ==
           MoveRefusal::kNone;
}

MoveRefusal PlaceMovedNodesRefusal(const arofintM& moved, int body, int mode, bool topoPresent,
                                   AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return MoveRefusal::kOutsideArea;
    if (moved.size() == 1 && ValidNode(nodes, moved[0]) && nodes[moved[0]].border == kBorderSurface)
        RethreadTopography(moved[0], topoPresent, bodies, nodes);
    std::vector<char> isMoved(nodes.size(), 0);
    for (const std::int32_t m : moved)
        if (ValidNode(nodes, m)) isMoved[m] = 1;
    for (int b = 0; b < static_cast<int>(bodies.size()); ++b) {
        const bool zeroEdge = AnyEdge(bodies, b, [&](int u, int v) {
            return (isMoved[u] || isMoved[v]) && u != v && nodes[u].x == nodes[v].x &&
                   nodes[u].z == nodes[v].z;
        });
        if (zeroEdge) return MoveRefusal::kNodesMeet;
    }
    // A surface node dragged past an end of its run comes back from the re-threading with the
    // run folded onto itself.
    if (AnyRingFolded(body, bodies)) return MoveRefusal::kRingFolds;
    return MovedNodesRefusal(moved, body, mode, bodies, nodes);
}

bool AddNode(int a, int b, int body, double sx, double sz, TPoint p, AllSpolygon& bodies,
             Tnodes& nodes) {
    if (!ValidBody(bodies, body) || !ValidNode(nodes, a) || !ValidNode(nodes, b)) return false;
    const TPoint pa = NodePoint(nodes[a]);
    const TPoint pb = NodePoint(nodes[b]);
    constexpr double kEndTolerance = 1e-4; // m
    if (PointDistance(p, pa) <= kEndTolerance || PointDistance(p, pb) <= kEndTolerance)
        return false;

    // Position k of the edge a-b in each ring, or -1.
    std::vector<int> at(bodies[body].size(), -1);
    bool any = false;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        const arofintM& ring = bodies[body][s].nodes;
        const int len = RingWalkLength(bodies, body, s);
        for (int k = 0; k < len; ++k) {
            const int u = ring[k];
            const int v = ring[k + 1 < len ? k + 1 : 0];
            if ((u == a && v == b) || (u == b && v == a)) {
                at[s] = k;
                any = true;
                break;
            }
        }
    }
    if (!any) return false; // a new node on no ring would float free

    // The projection runs along one axis onto the edge's line; a point beside the edge's ends
    // (or a steep screen scale) lands on the line beyond the edge, on no edge of the ring.
    ProjectOntoEdge(p, pa, pb, sx, sz);
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
    const TPoint along{pb.x - pa.x, pb.z - pa.z};
    const double t = DotProduct(TPoint{p.x - pa.x, p.z - pa.z}, along) / DotProduct(along, along);
    if (!(t > 0.0 && t < 1.0)) return false;
    if (PointDistance(p, pa) <= kEndTolerance || PointDistance(p, pb) <= kEndTolerance)
        return false;
    Tnode node;
    node.x = p.x;
    node.z = p.z;
    nodes.push_back(node);
    const auto index = static_cast<std::int32_t>(nodes.size()) - 1;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        if (at[s] < 0) continue;
        arofintM& ring = bodies[body][s].nodes;
        ring.insert(ring.begin() + at[s] + 1, index);
    }
    UpdateNodeStatuses(body, bodies, nodes);
    return true;
}

bool DeleteNode(int n, int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidBody(bodies, body) || !ValidNode(nodes, n)) return false;
    // The box corners and the topography nodes carry the background; they stay.
    if (n <= LastBackgroundBuiltNode(bodies)) return false;
    if (!BodyHolds(bodies[body], n)) return false;

    const std::int32_t status = nodes[n].status;
    for (Polygon& ring : bodies[body]) {
        std::erase(ring.nodes, n);
        if (ring.nodes.size() < 3) return false;
    }
    if (AnyRingFolded(body, bodies)) return false;
    DeleteNodeAndRenumber(n, bodies, nodes);

    if (status == 2) {
        if (AnyEdge(bodies, body, [&](int u, int v) {
                return NodeSegmentCrossesBody(u, v, body, bodies, nodes);
            }))
            return false;
    } else {
        const bool crossing = AnyEdge(bodies, body, [&](int u, int v) {
            const TPoint pu = NodePoint(nodes[u]);
            const TPoint pv = NodePoint(nodes[v]);
            // The new edge can also cut an edge between two interior nodes of the body (a
            // background layer's edge from a side node across the area), which the outer-edge
            // test leaves out.
            return SegmentCrossesOtherBodies(pu, pv, body, bodies, nodes) ||
                   SegmentCrossesBody(pu, pv, body, bodies, nodes) ||
                   NodeSegmentCrossesBody(u, v, body, bodies, nodes);
        });
        if (crossing || NestedWithAny(body, bodies, nodes)) return false;
        // The new edge can close over a body that touched the removed corner's two edges at
        // their far ends only, without crossing either.
        if (RingsOverlap(body, bodies, nodes)) return false;
    }
    // Cutting a corner off a concave ring can leave the ring turned over without any crossing;
    // the removed node can have stood between two nodes at one place.
    if (AnyRingClockwise(body, bodies, nodes) || AnyEdgeOfLengthZero(body, bodies, nodes))
        return false;

    SplitBody(body, bodies, nodes);
    return true;
}

bool CoupleNodes(int a, int b, int bodyA, int bodyB, AllSpolygon& bodies, Tnodes& nodes) {
    if (a == b) return false;
    if (!ValidNode(nodes, a) || !ValidNode(nodes, b) || !ValidBody(bodies, bodyA) ||
        !ValidBody(bodies, bodyB))
        return false;
    if (!BodyHolds(bodies[bodyA], a) || !BodyHolds(bodies[bodyB], b)) return false;
    if (a <= LastBackgroundBuiltNode(bodies)) return false;

    if (bodyA != bodyB) {
        if (nodes[a].status >= 2 || nodes[b].status >= 2) return false;
        for (Polygon& ring : bodies[bodyA])
            std::replace(ring.nodes.begin(), ring.nodes.end(), a, b);
        DeleteNodeAndRenumber(a, bodies, nodes);
        int from = bodyA;
        int to = bodyB;
        if (from == 0) std::swap(from, to); // the background body always stays
        for (const Polygon& ring : bodies[from]) bodies[to].push_back(CopyPolygon(ring));
        bodies.erase(bodies.begin() + from);
        if (to > from) --to;
        if (AnyEdgeOfLengthZero(to, bodies, nodes) || RingsOverlap(to, bodies, nodes)) return false;
        UpdateNodeStatuses(to, bodies, nodes);
        return true;
    }

    // One body: a becomes b; an entry next to a b already is an edge a-b that collapses.
    SPolygon& rings = bodies[bodyA];
    for (;;) {
        bool found = false;
        for (Polygon& ring : rings) {
            arofintM& list = ring.nodes;
            const auto it = std::find(list.begin(), list.end(), a);
            if (it == list.end()) continue;
            found = true;
            *it = b;
            const int len = static_cast<int>(list.size());
            const int k = static_cast<int>(it - list.begin());
            if (len > 1 && (list[(k + len - 1) % len] == b || list[(k + 1) % len] == b))
                list.erase(list.begin() + k);
            break;
        }
        if (!found) break;
    }
    DeleteNodeAndRenumber(a, bodies, nodes);
    // A collapsed edge can also leave a ring reaching over a neighbour or out of the modelling
    // area, its nodes on their outlines.
    if (AnyRingShort(bodyA, bodies) || AnyRingFolded(bodyA, bodies) ||
        AnyEdgeOfLengthZero(bodyA, bodies, nodes) || RingsOverlap(bodyA, bodies, nodes))
        return false;
    UpdateNodeStatuses(bodyA, bodies, nodes);
    return true;
}

bool UncoupleNode(int n, int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidBody(bodies, body) || !ValidNode(nodes, n)) return false;
    if (nodes[n].status == 0) return false;
    bool first = true;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        const int len = RingWalkLength(bodies, body, s);
        for (int k = 0; k < len; ++k) {
            if (bodies[body][s].nodes[k] != n) continue;
            if (first) {
                first = false;
                continue;
            }
            Tnode copy = CopyNode(nodes[n]);
            copy.border = kBorderFree;
            nodes.push_back(copy);
            bodies[body][s].nodes[k] = static_cast<std::int32_t>(nodes.size()) - 1;
        }
    }
    SplitBody(body, bodies, nodes);
    PruneBackgroundRing(bodies, nodes);
    return true;
}

bool DividePolygon(int a, int b, int body, std::int32_t& shapeId, AllSpolygon& bodies,
                   Tnodes& nodes) {
    shapeId = -1;
    if (!ValidBody(bodies, body) || !ValidNode(nodes, a) || !ValidNode(nodes, b)) return false;
    int s = -1;
    for (int i = 0; i < static_cast<int>(bodies[body].size()) && s < 0; ++i) {
        if (IsBackgroundRing(body, i)) continue; // encloses nothing: never divided
        const arofintM& ring = bodies[body][i].nodes;
        if (Holds(ring, a) && Holds(ring, b)) s = i;
    }
    if (s < 0) return false;
    const Polygon& source = bodies[body][s];
    shapeId = ShapeIdOf(source);
    if (a == b) return false;

    const arofintM& ring = source.nodes;
    const int len = static_cast<int>(ring.size());
    // A ring through a chord end twice (two nodes coupled into one) has no one way to divide;
    // cutting at one occurrence would drop the entries behind the other.
    if (std::count(ring.begin(), ring.end(), a) > 1 || std::count(ring.begin(), ring.end(), b) > 1)
        return false;
    for (int k = 0; k < len; ++k) {
        const int u = ring[k];
        const int v = ring[(k + 1) % len];
        if ((u == a && v == b) || (u == b && v == a)) return false;
    }
    if (NodeSegmentCrossesSubPolygon(a, b, body, s, bodies, nodes)) return false;
    const TPoint mid{(nodes[a].x + nodes[b].x) / 2.0, (nodes[a].z + nodes[b].z) / 2.0};
    if (!PointInNodePolygon(mid, ring, nodes)) return false;

    int posS = 0;
    while (ring[posS] != a && ring[posS] != b) ++posS;
    const int first = ring[posS];
    const int other = first == a ? b : a;
    Polygon x;
    Polygon y;
    int k = posS;
    for (int step = 0; step < len; ++step) {
        x.nodes.push_back(ring[k]);
        if (ring[k] == other) break;
        k = (k + 1) % len;
    }
    for (int step = 0; step < len; ++step) {
        y.nodes.push_back(ring[k]);
        if (ring[k] == first && step > 0) break;
        k = (k + 1) % len;
    }
    // A chord running along the ring's own outline (through nodes inserted on a former edge)
    // passes the tests above and would leave a ring without area.
    if (NodePolygonIsClockwise(x.nodes, nodes) || NodePolygonIsClockwise(y.nodes, nodes))
        return false;
    x.params = source.params;
    y.params = source.params;
    x.params[kSlotShapeId] = std::int32_t{-1};
    y.params[kSlotShapeId] = std::int32_t{-1};

    SPolygon& rings = bodies[body];
    rings.erase(rings.begin() + s);
    rings.push_back(std::move(x));
    rings.push_back(std::move(y));
    UpdateNodeStatuses(body, bodies, nodes);
    return true;
}

bool DeleteSubPolygon(int sub, int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidRing(bodies, body, sub) || IsBackgroundRing(body, sub)) return false;

    // Distinct nodes of the ring with the number of rings of the body holding each.
    std::vector<std::pair<int, int>> counted;
    for (const std::int32_t n : bodies[body][sub].nodes) {
        if (std::any_of(counted.begin(), counted.end(),
                        [n](const std::pair<int, int>& c) { return c.first == n; }))
            continue;
        int count = 0;
        for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
            const arofintM& ring = bodies[body][s].nodes;
            const int len = RingWalkLength(bodies, body, s);
            if (std::find(ring.begin(), ring.begin() + len, n) != ring.begin() + len) ++count;
        }
        counted.emplace_back(n, count);
    }
    bodies[body].erase(bodies[body].begin() + sub);

    std::sort(counted.begin(), counted.end(),
              [](const auto& l, const auto& r) { return l.first > r.first; });
    for (const auto& [n, count] : counted)
        if (count == 1) DeleteNodeAndRenumber(n, bodies, nodes);

    std::erase_if(bodies, [](const SPolygon& s) { return s.empty(); });
    SplitBody(body, bodies, nodes);
    PruneBackgroundRing(bodies, nodes);
    return true;
}

bool UncoupleSubPolygon(int sub, int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidRing(bodies, body, sub) || IsBackgroundRing(body, sub)) return false;
    const arofintM entries = bodies[body][sub].nodes;
    for (const std::int32_t n : entries) DetachNodeFromSubPolygon(n, sub, body, bodies, nodes);
    SplitBody(body, bodies, nodes);
    PruneBackgroundRing(bodies, nodes);
    return true;
}

void DetachNodeFromSubPolygon(int n, int sub, int body, AllSpolygon& bodies, Tnodes& nodes) {
    if (!ValidRing(bodies, body, sub) || !ValidNode(nodes, n)) return;
    if (nodes[n].status == 0) return;
    arofintM& ring = bodies[body][sub].nodes;
    const auto it = std::find(ring.begin(), ring.end(), n);
    if (it == ring.end()) return;
    bool elsewhere = false;
    for (int s = 0; s < static_cast<int>(bodies[body].size()) && !elsewhere; ++s) {
        if (s == sub) continue;
        const arofintM& other = bodies[body][s].nodes;
        const int len = RingWalkLength(bodies, body, s);
        elsewhere = std::find(other.begin(), other.begin() + len, n) != other.begin() + len;
    }
    if (!elsewhere) return;
    nodes.push_back(CopyNode(nodes[n]));
    *it = static_cast<std::int32_t>(nodes.size()) - 1;
}

} // namespace kv
