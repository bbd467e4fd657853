#include "model/drawn.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "model/editing.h"
#include "model/geometry.h"
#include "model/modelindex.h"

namespace kv {

namespace {

int AppendFreeNode(TPoint p, Tnodes& nodes) {
    Tnode n;
    n.x = p.x;
    n.z = p.z;
    nodes.push_back(n);
    return static_cast<int>(nodes.size()) - 1;
}

// Counter-clockwise turn in the (x, z) frame read with z upward, in degrees (0, 360], from the
// direction `back` to the direction `out`. Going straight back (no turn) counts as a full turn,
// the last choice.
double TurnFromBack(TPoint back, TPoint out) {
    const double cross = back.x * out.z - back.z * out.x;
    double turn = std::atan2(cross, DotProduct(back, out)) * 180.0 / std::numbers::pi;
    if (turn <= 0.0) turn += 360.0;
    return turn;
}

Polygon NewRing(arofintM indices) {
    Polygon ring;
    ring.nodes = std::move(indices);
    ring.params = Defpolparams();
    return ring;
}

// A segment between two points on the outline of a body (two of its nodes) crosses none of its
// edges and still runs through its inside: its midpoint lies in a ring.
bool SegmentPassesThroughBody(TPoint a, TPoint b, const AllSpolygon& bodies, const Tnodes& nodes) {
    const TPoint mid{(a.x + b.x) / 2.0, (a.z + b.z) / 2.0};
    return PointInAnyPolygon(mid, -1, bodies, nodes);
}

// True when two segments of the ring that are not neighbours cross, or a point repeats.
bool RingCrossesItself(const arofcomplexM& ring) {
    const int n = static_cast<int>(ring.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (ring[i] == ring[j]) return true;
            if (j == i + 1 || (i == 0 && j == n - 1)) continue;
            if (SegmentsCross(ring[i], ring[i + 1], ring[j], ring[(j + 1) % n])) return true;
        }
    return false;
}

} // namespace

bool CheckPolygonPoint(const arofcomplexM& pts, const AllSpolygon& bodies, const Tnodes& nodes,
                       bool closing) {
    if (pts.empty()) return false;
    const int last = static_cast<int>(pts.size()) - 1;
    const TPoint p = pts[last];

    for (int i = 0; i < last; ++i)
        if (pts[i] == p) return false;
    if (PointInAnyPolygon(p, -1, bodies, nodes)) return false;
    if (last >= 1 && SegmentPassesThroughBody(pts[last - 1], p, bodies, nodes)) return false;
    if (last == 1 && SegmentCrossesOtherBodies(pts[0], pts[1], -1, bodies, nodes)) return false;
    if (last <= 1) return true;
    if (SegmentCrossesOtherBodies(pts[last - 1], p, -1, bodies, nodes)) return false;
    if (NewSegmentCrossesPolyline(p, pts)) return false;
    // The closing segment is tested against the bodies only, not against the polyline itself.
    if (closing && (SegmentCrossesOtherBodies(pts[0], p, -1, bodies, nodes) ||
                    SegmentPassesThroughBody(pts[0], p, bodies, nodes)))
        return false;
    return true;
}

bool NewPolygonOverlaps(const arofcomplexM& ring, const AllSpolygon& bodies, const Tnodes& nodes) {
    if (ring.empty()) return false;
    return ForEachOrdinaryRing(bodies, [&](int, int, const Polygon& polygon) {
        const arofintM& other = polygon.nodes;
        return PointInNodePolygon(ring[0], other, nodes) ||
               (!other.empty() && PointInPolygon(NodePoint(nodes[other[0]]), ring));
    });
    return false;
}

bool AddPolygon(arofcomplexM ring, AllSpolygon& bodies, Tnodes& nodes) {
    if (ring.size() < 3) return false;
    for (const TPoint& p : ring)
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
    MakeCounterClockwise(ring);
    // A ring without area (every point on one line) is still "clockwise" when turned.
    if (IsClockwise(ring)) return false;
    // The editor closes a ring with a click on its first point without testing the closing
    // segment; every segment is tested here against the ring itself and the outer edges of
    // every body.
    if (RingCrossesItself(ring)) return false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const TPoint a = ring[i];
        const TPoint b = ring[(i + 1) % ring.size()];
        if (SegmentCrossesOtherBodies(a, b, -1, bodies, nodes) ||
            SegmentPassesThroughBody(a, b, bodies, nodes))
            return false;
    }
    if (NewPolygonOverlaps(ring, bodies, nodes)) return false;

    arofintM indices;
    indices.reserve(ring.size());
    for (const TPoint& p : ring) indices.push_back(AppendFreeNode(p, nodes));
    bodies.push_back(SPolygon{NewRing(std::move(indices))});
    // A ring drawn from a node of a body around it finds neither first node inside the other.
    if (RingOverlapsAnother(static_cast<int>(bodies.size()) - 1, 0, bodies, nodes)) return false;
    // Every node of the new body occurs once in a ring of its own: status 0, as they start.
    return true;
}

bool AddSubPolygonToOther(int a, int b, int body, bool direction, const arofcomplexM& points,
                          AllSpolygon& bodies, Tnodes& nodes) {
    if (body < 0 || body >= static_cast<int>(bodies.size())) return false;
    if (!ValidNode(nodes, a) || !ValidNode(nodes, b) || a == b) return false;
    if (points.size() < 2) return false;
    // The editor tests each drawn point as it comes, but not the last segment when the polyline
    // ends on a node of the outline: the whole polyline is tested here as it was drawn.
    for (std::size_t k = 2; k <= points.size(); ++k)
        if (!CheckPolygonPoint(arofcomplexM(points.begin(), points.begin() + k), bodies, nodes,
                               false))
            return false;

    // Orient the polyline so that, closed by a chord, it turns counter-clockwise; the direction
    // flag turns it back and so closes the other area.
    arofcomplexM pts = points;
    if (IsClockwise(pts)) {
        std::swap(a, b);
        std::reverse(pts.begin(), pts.end());
    }
    if (direction) {
        std::swap(a, b);
        std::reverse(pts.begin(), pts.end());
    }

    // Walk the body's outline forward from a to b. Forward along the body's rings the free side
    // of the outline lies to the right of the walk (in the (x, z) frame read with z upward), and
    // so does the new area. At each node the walk therefore takes the outgoing outline edge met
    // first when turning counter-clockwise from the way back (at a: from the first drawn
    // segment): the edge that keeps the new area on its right without enclosing another edge.
    // The unsigned angle between the two directions cannot tell a left from a right turn and
    // loses the outline where rings of the body meet at a node from both sides.
    struct Candidate {
        int node;
        double turn; // degrees, counter-clockwise from the way back
    };
    arofintM path;
    arofintM visited;
    std::vector<Candidate> candidates;
    int c = a;
    TPoint reference = pts[1];
    const int maxSteps = static_cast<int>(nodes.size());
    for (int step = 0;; ++step) {
        if (step >= maxSteps) return false; // the walk cycles without reaching b
        candidates.clear();
        const TPoint pc = NodePoint(nodes[c]);
        const TPoint back{reference.x - pc.x, reference.z - pc.z};
        for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
            const arofintM& ring = bodies[body][s].nodes;
            const int len = RingWalkLength(bodies, body, s);
            for (int k = 0; k < len; ++k) {
                if (ring[k] != c) continue;
                const int next = ring[k + 1 < len ? k + 1 : 0];
                if (nodes[next].status >= 2) continue;
                if (std::find(visited.begin(), visited.end(), next) != visited.end()) continue;
                const TPoint pn = NodePoint(nodes[next]);
                candidates.push_back(
                    Candidate{next, TurnFromBack(back, TPoint{pn.x - pc.x, pn.z - pc.z})});
            }
        }
        if (candidates.empty()) return false; // a dead end of the outline
        reference = pc;
        const Candidate* best = &candidates[0];
        for (const Candidate& cand : candidates)
            if (cand.turn < best->turn) best = &cand;
        c = best->node;
        if (candidates.size() >= 2) visited.push_back(c);
        if (c == b) break;
        path.push_back(c);
    }

    arofintM ring;
    ring.reserve(pts.size() + path.size());
    ring.push_back(a);
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) ring.push_back(AppendFreeNode(pts[i], nodes));
    ring.push_back(b);
    ring.insert(ring.end(), path.rbegin(), path.rend());
    // A polyline of just a and b along an edge gives a ring of two nodes; a chord through the
    // body's own inside closes a ring that turns clockwise over the body.
    if (ring.size() < 3 || NodePolygonIsClockwise(ring, nodes)) return false;
    // A walk that comes back through a node can run along an edge and straight back.
    for (std::size_t k = 0; k < ring.size(); ++k)
        if (ring[k] == ring[(k + 2) % ring.size()]) return false;
    bodies[body].push_back(NewRing(std::move(ring)));

    for (int e = 0; e < static_cast<int>(bodies.size()); ++e)
        if (BodiesNested(body, e, bodies, nodes)) return false;
    // The new ring can also close over a body that touches the outline only at nodes of the same
    // place (a ring uncoupled from the area the polyline closes again).
    if (RingOverlapsAnother(body, static_cast<int>(bodies[body].size()) - 1, bodies, nodes))
        return false;

    UpdateNodeStatuses(body, bodies, nodes);
    return true;
}

bool AddSubPolygonWithBorders(int a, int b, int body, bool direction, const arofcomplexM& points,
                              AllSpolygon& bodies, Tnodes& nodes, const ModelBox& box) {
    if (!AddSubPolygonToOther(a, b, body, direction, points, bodies, nodes)) return false;
    for (const std::int32_t n : bodies[body].back().nodes)
        nodes[n].border = BorderCode(n, bodies, nodes, box);
    return true;
}

} // namespace kv
