/*
 * Geometric and topological helpers for the polygon model, where each ring is a list of node
 * indices into the node array and body 0's ring 0 is the background ring. Its entries up to the
 * first repeat of entry 0 form its first ring; the ring-walking code (ForEachEdge, RingWalkLength)
 * stops there, while some tests read whole lists. On top of the even-odd point test and the
 * segment-crossing test sit the orientation, nesting, overlap and node-status checks used by the
 * editing operations. Nearest-node and nearest-edge picking work in scaled units, with x times sx
 * and z times sz. Border codes, clamping and ring copying round out the editing support.
 */
#include "model/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/modelindex.h"
#include "numerics/interpolate.h"

namespace kv {

namespace {

constexpr double kVertexTolerance = 1e-10; // m: a point this close to a vertex is outside
// Starting best distance for NearestEdgeImpl, so the first edge scanned always replaces it.
constexpr double kFar = 1e30;

// Even-odd test on any ring whose vertex i is get(i).
template <class Get> bool PointInRing(TPoint p, int n, Get get) {
    for (int i = 0; i < n; ++i) {
        const TPoint v = get(i);
        // The test is per coordinate, a small square around the vertex rather than a circle.
        if (std::fabs(p.x - v.x) < kVertexTolerance && std::fabs(p.z - v.z) < kVertexTolerance)
            return false;
    }
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const TPoint vi = get(i);
        const TPoint vj = get(j);
        // Half-open in z: an edge counts only when p.z lies in [lower z, upper z), so a ray
        // through a shared vertex is counted once and horizontal edges never count, which also
        // keeps the division below nonzero.
        if ((vi.z <= p.z && p.z < vj.z) || (vj.z <= p.z && p.z < vi.z)) {
            const double xc = vi.x + (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z);
            // Only crossings strictly to the right of p toggle. For the square
            // (0,0),(1,0),(1,1),(0,1) and p=(0.5,0.5), only the edge at x=1 gives xc=1 > 0.5, so p
            // is inside.
            if (xc > p.x) inside = !inside;
        }
    }
    return inside;
}

// Sums twice the signed area of each corner triangle whose centroid lies inside the ring, so
// reflex corners drop out. For the square (0,0),(1,0),(1,1),(0,1) each triangle gives +1, the sum
// is 4 and the result is false. A sum of zero, as for a flat ring, counts as clockwise.
template <class Get> bool RingIsClockwise(int n, Get get) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const TPoint a = get(i);
        const TPoint b = get((i + 1) % n);
        const TPoint c = get((i + 2) % n);
        const TPoint centroid{(a.x + b.x + c.x) / 3.0, (a.z + b.z + c.z) / 3.0};
        if (PointInRing(centroid, n, get))
            sum += a.x * (b.z - c.z) + b.x * (c.z - a.z) + c.x * (a.z - b.z);
    }
    return -0.5 * sum >= 0.0;
}

// Euclidean distance after scaling the differences in x by sx and in z by sz.
double ScaledDistance(TPoint a, TPoint b, double sx, double sz) {
    const double dx = sx * (a.x - b.x);
    const double dz = sz * (a.z - b.z);
    return std::sqrt(dx * dx + dz * dz);
}

// Calls f(u, v) for every walked edge of ring (body, sub).
template <class F> void ForEachEdge(const AllSpolygon& bodies, int body, int sub, F&& f) {
    const arofintM& ring = bodies[body][sub].nodes;
    const int len = RingWalkLength(bodies, body, sub);
    for (int k = 0; k < len; ++k) {
        const int u = ring[k];
        const int v = ring[k + 1 < len ? k + 1 : 0];
        f(u, v);
    }
}

// Scans every walked edge of every body for the smallest scaled distance to p. With outerOnly,
// edges with an end of status 2 or more are skipped. When no edge is scanned, the hit is returned
// as first built.
EdgeHit NearestEdgeImpl(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes, double sx,
                        double sz, bool outerOnly) {
    EdgeHit hit;
    double best = kFar;
    for (int b = 0; b < static_cast<int>(bodies.size()); ++b) {
        for (int s = 0; s < static_cast<int>(bodies[b].size()); ++s) {
            ForEachEdge(bodies, b, s, [&](int u, int v) {
                if (outerOnly && (nodes[u].status >= 2 || nodes[v].status >= 2)) return;
                const double d =
                    SegmentDistance(p, NodePoint(nodes[u]), NodePoint(nodes[v]), sx, sz);
                if (d < best) {
                    best = d;
                    hit.body = b;
                    hit.p = u;
                    hit.q = v;
                }
            });
        }
    }
    if (hit.body < 0) return hit;
    hit.distance = best;

    const TPoint pp = NodePoint(nodes[hit.p]);
    const TPoint pq = NodePoint(nodes[hit.q]);
    const double g = ScaledDistance(pp, pq, sx, sz);
    const double o = ScaledDistance(p, pp, sx, sz);
    const double w = ScaledDistance(p, pq, sx, sz);
    // The outer-only pick snaps to an end within 7 scaled units; the other pick snaps within 2.
    const double radius = outerOnly ? 7.0 : 2.0;
    // The nearer end is the candidate, and on a tie it is hit.p.
    if (w >= o)
        hit.node = o < radius ? hit.p : -1;
    else
        hit.node = w < radius ? hit.q : -1;

    const double m = std::min(o, w);
    if (outerOnly) {
        // Near an end means within 7 and under a tenth of the edge's length. For an edge 100 long
        // and p 5 from an end: 5 < 7 and 0.05 < 0.1, so distance becomes 5. The g > 0.0 check
        // keeps m / g from dividing by zero.
        if (m < 7.0 && g > 0.0 && m / g < 0.1) {
            hit.distance = m;
            hit.nearEnd = true;
        }
    } else {
        // A zero-length edge always counts as near an end, and the || stops before m / g divides
        // by zero.
        hit.nearEnd = g == 0.0 || (m < 2.0 && m / g < 0.1);
    }
    return hit;
}

// Collects each distinct node of rings subFirst..subLast in first-seen order, reading whole ring
// lists. allFree is cleared by any visited node that is fixed or has a border code, even one
// skipped as a repeat or by onlyFree.
MovableNodes MovableImpl(bool onlyFree, int body, int subFirst, int subLast,
                         const AllSpolygon& bodies, const Tnodes& nodes) {
    MovableNodes out;
    std::vector<char> seen(nodes.size(), 0);
    for (int s = subFirst; s <= subLast; ++s) {
        for (const std::int32_t n : bodies[body][s].nodes) {
            const Tnode& node = nodes[n];
            const bool free = node.fixed == 0 && node.border == 0;
            if (!free) out.allFree = false;
            if (seen[n] || (onlyFree && !free)) continue;
            seen[n] = 1;
            out.nodes.push_back(n);
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

double DotProduct(TPoint u, TPoint v) {
    return u.x * v.x + u.z * v.z;
}

double VectorLength(TPoint v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

double PointDistance(TPoint a, TPoint b) {
    return VectorLength(TPoint{a.x - b.x, a.z - b.z});
}

// ---------------------------------------------------------------------------------------------

int BackgroundFirstRingEnd(const arofintM& ring) {
    const int n = static_cast<int>(ring.size());
    for (int k = 1; k < n; ++k)
        if (ring[k] == ring[0]) return k;
    return n;
}

// 0 for an invalid ring. Only the background ring is cut short; every other ring walks its whole
// list.
int RingWalkLength(const AllSpolygon& bodies, int body, int sub) {
    if (!ValidRing(bodies, body, sub)) return 0;
    const arofintM& ring = bodies[body][sub].nodes;
    if (body == 0 && sub == 0) return BackgroundFirstRingEnd(ring);
    return static_cast<int>(ring.size());
}

// Largest index among entries from the repeat of entry 0 onward, with the repeat itself included.
// For example {3,4,5,3,1,2} gives 3. Returns -1 when the ring is invalid or has no repeat.
int LastBackgroundBuiltNode(const AllSpolygon& bodies) {
    if (!ValidRing(bodies, 0, 0)) return -1;
    const arofintM& ring = bodies[0][0].nodes;
    const int r = BackgroundFirstRingEnd(ring);
    int last = -1;
    for (int k = r; k < static_cast<int>(ring.size()); ++k) last = std::max(last, ring[k]);
    return last;
}

// Cyclic successor of position k: the last position wraps to 0. For an empty list it returns -1
// and stores -1; value may be null.
int RingNext(int k, const arofintM& list, std::int32_t* value) {
    if (list.empty()) {
        if (value) *value = -1;
        return -1;
    }
    const int next = k + 1 >= static_cast<int>(list.size()) ? 0 : k + 1;
    if (value) *value = list[next];
    return next;
}

// Cyclic predecessor: k of 0 or less wraps to the last position. An empty list gives -1, as in
// RingNext.
int RingPrev(int k, const arofintM& list, std::int32_t* value) {
    if (list.empty()) {
        if (value) *value = -1;
        return -1;
    }
    const int prev = k <= 0 ? static_cast<int>(list.size()) - 1 : k - 1;
    if (value) *value = list[prev];
    return prev;
}

bool IndexOfValue(std::int32_t value, const arofintM& list, int& position) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) {
        position = -1;
        return false;
    }
    position = static_cast<int>(it - list.begin());
    return true;
}

// ---------------------------------------------------------------------------------------------

bool SegmentsCross(TPoint a, TPoint b, TPoint c, TPoint d) {
    // Segments that share an end point, compared exactly, never cross, so edges meeting at a node
    // are not reported.
    if (a == c || a == d || b == c || b == d) return false;

    const double maxX = std::max(a.x, b.x);
    const double minX = std::min(a.x, b.x);
    const double maxZ = std::max(a.z, b.z);
    const double minZ = std::min(a.z, b.z);
    // Quick rejection when c and d both lie beyond the same side of a-b's bounding box.
    if ((c.x > maxX && d.x > maxX) || (c.x < minX && d.x < minX) || (c.z > maxZ && d.z > maxZ) ||
        (c.z < minZ && d.z < minZ))
        return false;

    const double ux = b.x - a.x;
    const double uz = b.z - a.z;
    const double k1 = ux * a.z - uz * a.x;
    const double sc = ux * c.z - uz * c.x;
    const double sd = ux * d.z - uz * d.x;
    // c and d must fall on different sides of line a-b. A point exactly on the line groups with
    // the not-less side, so collinear overlapping segments never count as crossing.
    if ((sc < k1) == (sd < k1)) return false;

    const double wx = d.x - c.x;
    const double wz = d.z - c.z;
    const double k2 = wx * c.z - wz * c.x;
    const double ta = wx * a.z - wz * a.x;
    const double tb = wx * b.z - wz * b.x;
    // The same test with the roles swapped. For a=(0,0), b=(2,0), c=(1,-1), d=(1,1): sc=-2 and
    // sd=2 differ, then ta=0 and tb=-4 against k2=-2 differ, so the result is true.
    return (ta < k2) != (tb < k2);
}

bool NodeSegmentsCross(int a, int b, int c, int d, const Tnodes& nodes) {
    return SegmentsCross(NodePoint(nodes[a]), NodePoint(nodes[b]), NodePoint(nodes[c]),
                         NodePoint(nodes[d]));
}

bool PointInPolygon(TPoint p, const arofcomplexM& ring) {
    return PointInRing(p, static_cast<int>(ring.size()), [&](int i) { return ring[i]; });
}

bool PointInNodePolygon(TPoint p, const arofintM& ring, const Tnodes& nodes) {
    return PointInRing(p, static_cast<int>(ring.size()),
                       [&](int i) { return NodePoint(nodes[ring[i]]); });
}

bool IsClockwise(const arofcomplexM& ring) {
    return RingIsClockwise(static_cast<int>(ring.size()), [&](int i) { return ring[i]; });
}

bool NodePolygonIsClockwise(const arofintM& ring, const Tnodes& nodes) {
    return RingIsClockwise(static_cast<int>(ring.size()),
                           [&](int i) { return NodePoint(nodes[ring[i]]); });
}

void MakeCounterClockwise(arofcomplexM& ring) {
    // Because IsClockwise reports a flat ring as clockwise, a flat ring is reversed too.
    if (IsClockwise(ring)) std::reverse(ring.begin(), ring.end());
}

RingRef FindPolygonAt(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes) {
    RingRef found;
    // The callback records the ring and returns true on a hit. When no ordinary ring contains p,
    // the default RingRef is returned.
    ForEachOrdinaryRing(bodies, [&](int b, int s, const Polygon& ring) {
        if (!PointInNodePolygon(p, ring.nodes, nodes)) return false;
        found = RingRef{b, s};
        return true;
    });
    return found;
}

// Tests the segment from pts[last-1] to p against every segment pts[i]-pts[i+1] up to pts[last-1];
// the last of these shares pts[last-1] and so never counts. With last=3, the segment from pts[2]
// to p is tested against pts[0]-pts[1] and pts[1]-pts[2]. Fewer than three points give false.
bool NewSegmentCrossesPolyline(TPoint p, const arofcomplexM& pts) {
    const int last = static_cast<int>(pts.size()) - 1;
    if (last < 2) return false;
    for (int i = 0; i <= last - 2; ++i)
        if (SegmentsCross(pts[last - 1], p, pts[i], pts[i + 1])) return true;
    return false;
}

bool SegmentCrossesBody(TPoint a, TPoint b, int body, const AllSpolygon& bodies,
                        const Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return false;
    bool crosses = false;
    for (int s = 0; s < static_cast<int>(bodies[body].size()) && !crosses; ++s) {
        // The outline of the modelling area always bounds it, also where a layer of the
        // background runs along it and makes its nodes interior to body 0.
        const bool outline = body == 0 && s == 0;
        ForEachEdge(bodies, body, s, [&](int u, int v) {
            // Edges with an interior end (status 2 or more) are skipped outside the outline, and
            // scanning stops after the first crossing.
            if (crosses || (!outline && (nodes[u].status >= 2 || nodes[v].status >= 2))) return;
            crosses = SegmentsCross(a, b, NodePoint(nodes[u]), NodePoint(nodes[v]));
        });
    }
    return crosses;
}

bool SegmentCrossesOtherBodies(TPoint a, TPoint b, int skipBody, const AllSpolygon& bodies,
                               const Tnodes& nodes) {
    for (int e = 0; e < static_cast<int>(bodies.size()); ++e)
        if (e != skipBody && SegmentCrossesBody(a, b, e, bodies, nodes)) return true;
    return false;
}

// Reads each ring's whole list, so for body 0 the background ring's entries past its first ring
// take part in the test.
bool PointInAnyPolygon(TPoint p, int skipBody, const AllSpolygon& bodies, const Tnodes& nodes) {
    for (int e = 0; e < static_cast<int>(bodies.size()); ++e) {
        if (e == skipBody) continue;
        for (const Polygon& ring : bodies[e])
            if (PointInNodePolygon(p, ring.nodes, nodes)) return true;
    }
    return false;
}

bool OutlineFolds(const AllSpolygon& bodies, const Tnodes& nodes) {
    if (!ValidBody(bodies, 0) || bodies[0].empty()) return false;
    const arofintM& ring = bodies[0][0].nodes;
    const int len = RingWalkLength(bodies, 0, 0);
    // The len >= 3 condition keeps the modulo arithmetic on a real ring; shorter outlines never
    // fold.
    for (int k = 0; k < len && len >= 3; ++k) {
        const TPoint u = NodePoint(nodes[ring[(k + len - 1) % len]]);
        const TPoint v = NodePoint(nodes[ring[k]]);
        const TPoint w = NodePoint(nodes[ring[(k + 1) % len]]);
        const TPoint in{v.x - u.x, v.z - u.z};
        const TPoint out{w.x - v.x, w.z - v.z};
        // A fold is an exact zero cross product with a negative dot product. For u=(0,0), v=(1,0),
        // w=(0.5,0): in=(1,0), out=(-0.5,0), cross 0, dot -0.5, so it folds.
        if (in.x * out.z - in.z * out.x == 0.0 && DotProduct(in, out) < 0.0) return true;
    }
    return false;
}

// Tests only the first node of each body's ring 0 against every ring of the other body. A first
// node that sits on a vertex of the other body counts as outside.
bool BodiesNested(int b1, int b2, const AllSpolygon& bodies, const Tnodes& nodes) {
    if (b1 == b2 || !ValidBody(bodies, b1) || !ValidBody(bodies, b2)) return false;
    auto firstInside = [&](int inner, int outer) {
        if (bodies[inner].empty() || bodies[inner][0].nodes.empty()) return false;
        const TPoint p = NodePoint(nodes[bodies[inner][0].nodes[0]]);
        for (const Polygon& ring : bodies[outer])
            if (PointInNodePolygon(p, ring.nodes, nodes)) return true;
        return false;
    };
    return firstInside(b1, b2) || firstInside(b2, b1);
}

namespace {

// p on an edge of the ring (an end point included), within a rounding margin relative to the
// lengths involved.
bool OnRingOutline(TPoint p, const arofintM& ring, const Tnodes& nodes) {
    const std::size_t len = ring.size();
    for (std::size_t k = 0; k < len; ++k) {
        const TPoint a = NodePoint(nodes[ring[k]]);
        const TPoint b = NodePoint(nodes[ring[(k + 1) % len]]);
        if ((p.x == a.x && p.z == a.z) || (p.x == b.x && p.z == b.z)) return true;
        const TPoint ab{b.x - a.x, b.z - a.z};
        const TPoint ap{p.x - a.x, p.z - a.z};
        const double cross = ab.x * ap.z - ab.z * ap.x;
        if (std::fabs(cross) > 1e-9 * VectorLength(ab) * VectorLength(ap)) continue;
        const double t = DotProduct(ap, ab);
        if (t >= 0.0 && t <= DotProduct(ab, ab)) return true;
    }
    return false;
}

bool StrictlyInsideRing(TPoint p, const arofintM& ring, const Tnodes& nodes) {
    return PointInNodePolygon(p, ring, nodes) && !OnRingOutline(p, ring, nodes);
}

} // namespace

// True when inner reaches into outer's interior. Any edge midpoint strictly inside outer, or any
// node of inner inside outer but off its outline, decides at once. A node outside outer rules out
// the fallback.
bool RingReachesInto(const arofintM& inner, const arofintM& outer, const Tnodes& nodes) {
    const std::size_t len = inner.size();
    if (len < 3 || outer.size() < 3) return false;
    bool allOnOutline = true;
    for (std::size_t k = 0; k < len; ++k) {
        const TPoint p = NodePoint(nodes[inner[k]]);
        // An edge between two nodes on outer's outline can still run through its inside.
        const TPoint q = NodePoint(nodes[inner[(k + 1) % len]]);
        if (StrictlyInsideRing({(p.x + q.x) / 2.0, (p.z + q.z) / 2.0}, outer, nodes)) return true;
        if (OnRingOutline(p, outer, nodes)) continue;
        if (PointInNodePolygon(p, outer, nodes)) return true;
        allOnOutline = false;
    }
    // Reached only when every node of inner lies on outer's outline; two copies of one ring reach
    // this point and return true.
    if (!allOnOutline) return false;
    // Every node on outer's outline: a point inside inner decides (the centroid of the first
    // corner triangle that lies inside inner).
    for (std::size_t k = 0; k < len; ++k) {
        const TPoint a = NodePoint(nodes[inner[k]]);
        const TPoint b = NodePoint(nodes[inner[(k + 1) % len]]);
        const TPoint c = NodePoint(nodes[inner[(k + 2) % len]]);
        const TPoint centroid{(a.x + b.x + c.x) / 3.0, (a.z + b.z + c.z) / 3.0};
        // Corner triangles whose centroid is not strictly inside inner, such as reflex corners,
        // are skipped. A flat inner ring finds none and returns false.
        if (!StrictlyInsideRing(centroid, inner, nodes)) continue;
        return StrictlyInsideRing(centroid, outer, nodes);
    }
    return false;
}

// Tests three points only: both ends and the midpoint, each strictly inside.
bool SegmentRunsInsideRing(TPoint a, TPoint b, const arofintM& ring, const Tnodes& nodes) {
    return StrictlyInsideRing(a, ring, nodes) || StrictlyInsideRing(b, ring, nodes) ||
           StrictlyInsideRing({(a.x + b.x) / 2.0, (a.z + b.z) / 2.0}, ring, nodes);
}

bool RingOverlapsAnother(int body, int sub, const AllSpolygon& bodies, const Tnodes& nodes) {
    // The background ring and invalid indices give false.
    if (!ValidRing(bodies, body, sub) || (body == 0 && sub == 0)) return false;
    const arofintM& ring = bodies[body][sub].nodes;
    // The outline of the modelling area runs through no ring.
    const int outlineLength = RingWalkLength(bodies, 0, 0);
    // With an empty outline the loop does not run, and the reference is bound to ring only so that
    // it has something to refer to.
    const arofintM& outline = outlineLength > 0 ? bodies[0][0].nodes : ring;
    for (int k = 0; k < outlineLength; ++k)
        if (SegmentRunsInsideRing(NodePoint(nodes[outline[k]]),
                                  NodePoint(nodes[outline[(k + 1) % outlineLength]]), ring, nodes))
            return true;
    // Every ring except the background ring and this one is tested in both directions, in other
    // bodies as well as this body.
    for (int e = 0; e < static_cast<int>(bodies.size()); ++e)
        for (int t = 0; t < static_cast<int>(bodies[e].size()); ++t) {
            if ((e == 0 && t == 0) || (e == body && t == sub)) continue;
            const arofintM& other = bodies[e][t].nodes;
            if (RingReachesInto(other, ring, nodes) || RingReachesInto(ring, other, nodes))
                return true;
        }
    return false;
}

bool NodeSegmentCrossesSubPolygon(int a, int b, int body, int sub, const AllSpolygon& bodies,
                                  const Tnodes& nodes) {
    if (!ValidRing(bodies, body, sub)) return false;
    const TPoint pa = NodePoint(nodes[a]);
    const TPoint pb = NodePoint(nodes[b]);
    bool crosses = false;
    ForEachEdge(bodies, body, sub, [&](int u, int v) {
        // Edges touching a or b by index are skipped, on top of the shared-end-point rule inside
        // SegmentsCross.
        if (crosses || u == a || u == b || v == a || v == b) return;
        crosses = SegmentsCross(pa, pb, NodePoint(nodes[u]), NodePoint(nodes[v]));
    });
    return crosses;
}

bool NodeSegmentCrossesBody(int a, int b, int body, const AllSpolygon& bodies,
                            const Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return false;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s)
        if (NodeSegmentCrossesSubPolygon(a, b, body, s, bodies, nodes)) return true;
    return false;
}

bool SubPolygonsShareNode(int s1, int s2, int body, const AllSpolygon& bodies) {
    // A ring shares nodes with itself, even before the indices are checked. Only walked entries
    // are compared.
    if (s1 == s2) return true;
    if (!ValidRing(bodies, body, s1) || !ValidRing(bodies, body, s2)) return false;
    const arofintM& r1 = bodies[body][s1].nodes;
    const arofintM& r2 = bodies[body][s2].nodes;
    const int n1 = RingWalkLength(bodies, body, s1);
    const int n2 = RingWalkLength(bodies, body, s2);
    for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j)
            if (r1[i] == r2[j]) return true;
    return false;
}

// Collects the distinct neighbours of n along the body's walked edges; a neighbour met a second
// time marks that edge as shared. The result is 2 when every edge is shared, 1 when n appears more
// than once, otherwise 0. A node in two rings with one shared edge n-a and unshared edges n-c and
// n-d gives 1.
std::int32_t NodeStatus(int n, int body, const AllSpolygon& bodies, const Tnodes& nodes) {
    (void)nodes; // the status is topological: it depends on the rings alone
    if (!ValidBody(bodies, body)) return 0;
    // Edges meeting n, identified by their other end.
    struct Edge {
        int other;
        bool shared;
    };
    std::vector<Edge> edges;
    int occurrences = 0;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        const arofintM& ring = bodies[body][s].nodes;
        const int len = RingWalkLength(bodies, body, s);
        for (int k = 0; k < len; ++k) {
            if (ring[k] == n) ++occurrences;
            const int u = ring[k];
            const int v = ring[k + 1 < len ? k + 1 : 0];
            if (u != n && v != n) continue;
            const int other = u == n ? v : u;
            auto it = std::find_if(edges.begin(), edges.end(),
                                   [&](const Edge& e) { return e.other == other; });
            if (it == edges.end())
                edges.push_back(Edge{other, false});
            else
                it->shared = true;
        }
    }
    const bool allShared =
        std::all_of(edges.begin(), edges.end(), [](const Edge& e) { return e.shared; });
    // With no edges at n, as for a node the body does not hold, all_of is true on the empty list
    // and 2 is returned.
    if (allShared) return 2;
    return occurrences > 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

NearestNodeResult NearestNode(TPoint p, const Tnodes& nodes, double sx, double sz) {
    NearestNodeResult best;
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
        const double d = ScaledDistance(NodePoint(nodes[i]), p, sx, sz);
        // The best.index < 0 check makes the first node always win. Ties keep the lower index, and
        // an empty array returns the result unchanged.
        if (best.index < 0 || d < best.scaledDistance) {
            best.index = i;
            best.scaledDistance = d;
        }
    }
    // The winner is chosen by scaled distance, but its unscaled distance is reported as well.
    if (best.index >= 0) best.distance = PointDistance(NodePoint(nodes[best.index]), p);
    return best;
}

// Clamps the projection of p to the segment in scaled space. For a=(0,0), b=(10,0), p=(4,3) and
// scales of 1: t=40 and q=100, so nearest is (4,0) and the result is 3. A zero-length segment
// gives t=0 and the distance to a.
double SegmentDistance(TPoint p, TPoint a, TPoint b, double sx, double sz) {
    const TPoint sp{p.x * sx, p.z * sz};
    const TPoint sa{a.x * sx, a.z * sz};
    const TPoint sb{b.x * sx, b.z * sz};
    const TPoint v{sb.x - sa.x, sb.z - sa.z};
    const TPoint w{sp.x - sa.x, sp.z - sa.z};
    const double t = DotProduct(w, v);
    TPoint nearest = sa;
    if (t > 0.0) {
        const double q = DotProduct(v, v);
        if (q <= t)
            nearest = sb;
        else
            nearest = TPoint{sa.x + t / q * v.x, sa.z + t / q * v.z};
    }
    return PointDistance(sp, nearest);
}

EdgeHit NearestEdge(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes, double sx,
                    double sz) {
    return NearestEdgeImpl(p, bodies, nodes, sx, sz, false);
}

EdgeHit NearestOuterEdge(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes, double sx,
                         double sz) {
    return NearestEdgeImpl(p, bodies, nodes, sx, sz, true);
}

void ProjectOntoEdge(TPoint& p, TPoint e1, TPoint e2, double sx, double sz) {
    // Keeps the coordinate along which the edge spans more in scaled units and derives the other
    // from the edge's line, so a near-vertical edge never solves for z from x.
    if (std::fabs(e1.x - e2.x) * sx > std::fabs(e1.z - e2.z) * sz)
        p.z = LinearInterpolate(p.x, e1.x, e2.x, e1.z, e2.z);
    else
        p.x = LinearInterpolate(p.z, e1.z, e2.z, e1.x, e2.x);
}

double VectorAngle(TPoint u, TPoint v) {
    const double lengths = VectorLength(u) * VectorLength(v);
    if (lengths == 0.0) return 0.0;
    // Clamping guards acos against a rounded ratio just outside [-1, 1]. The result lies in [0,
    // 180] degrees, and a zero vector gives 0.
    const double k = std::clamp(DotProduct(u, v) / lengths, -1.0, 1.0);
    return std::fabs(std::acos(k)) * 180.0 / std::numbers::pi;
}

// ---------------------------------------------------------------------------------------------

std::int32_t BorderCode(int n, const AllSpolygon& bodies, const Tnodes& nodes,
                        const ModelBox& box) {
    const Tnode& node = nodes[n];
    // Corners are tested before sides, and left before right, so a node matching both sides takes
    // the left code. The top of the box is not tested here.
    const bool atLeft = std::fabs(node.x - box.left) <= kBorderTolerance;
    const bool atRight = std::fabs(node.x - box.right) <= kBorderTolerance;
    const bool atBottom = std::fabs(node.z - box.bottom) <= kBorderTolerance;
    if (atLeft && atBottom) return kBorderBottomLeft;
    if (atLeft) return kBorderLeft;
    if (atRight && atBottom) return kBorderBottomRight;
    if (atRight) return kBorderRight;
    if (atBottom) return kBorderBottom;
    if (ValidRing(bodies, 0, 0)) {
        const TPoint p = NodePoint(node);
        // Reads the background ring's whole list, so any of its nodes within kBorderTolerance
        // makes n a surface node.
        for (const std::int32_t m : bodies[0][0].nodes)
            if (PointDistance(p, NodePoint(nodes[m])) <= kBorderTolerance) return kBorderSurface;
    }
    return kBorderFree;
}

bool ClampBorderNode(int n, const arofcomplexM& topo, bool topoPresent, const AllSpolygon& bodies,
                     const Tnodes& nodes, double& x, double& z, const ModelBox& box) {
    // Nodes built with the background are never clamped and leave x and z untouched.
    if (n <= LastBackgroundBuiltNode(bodies)) return false;
    // x is kept within the box and z no further than box.bottom. This happens even for codes that
    // then return false, such as the corner codes and free nodes.
    x = std::clamp(x, box.left, box.right);
    z = std::min(z, box.bottom);
    switch (nodes[n].border) {
    case kBorderLeft:
        x = box.left;
        return true;
    case kBorderBottom:
        z = box.bottom;
        return true;
    case kBorderRight:
        x = box.right;
        return true;
    case kBorderSurface:
        // A surface node takes the topography's height at x, or box.top when there is none.
        z = topoPresent ? InterpolatePoints(topo, x) : box.top;
        return true;
    default:
        return false;
    }
}

InteriorExtents InteriorExtent(const Tnodes& nodes) {
    InteriorExtents e;
    for (const Tnode& n : nodes) {
        // Only nodes with no border code count.
        if (n.border != kBorderFree) continue;
        e.minX = std::min(e.minX, n.x);
        e.maxX = std::max(e.maxX, n.x);
        e.maxZ = std::max(e.maxZ, n.z);
    }
    return e;
}

void MoveBorderNodes(Tnodes& nodes, const ModelBox& box) {
    for (Tnode& n : nodes) {
        // Moves every side and corner node onto the current box; surface and free nodes keep their
        // coordinates.
        switch (n.border) {
        case kBorderLeft:
            n.x = box.left;
            break;
        case kBorderBottomLeft:
            n.x = box.left;
            n.z = box.bottom;
            break;
        case kBorderBottom:
            n.z = box.bottom;
            break;
        case kBorderBottomRight:
            n.z = box.bottom;
            n.x = box.right;
            break;
        case kBorderRight:
            n.x = box.right;
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------

std::int32_t ShapeIdOf(const Polygon& ring) {
    const ParamValue& v = ring.params[kSlotShapeId];
    // The slot holds either an integer or a value read with ParamAsNumber, which static_cast
    // truncates toward zero.
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return static_cast<std::int32_t>(ParamAsNumber(v));
}

// Gives one entry per distinct shape id among the rings of the body that hold any listed node, the
// first such ring winning; rings sharing an id, -1 included, appear once. The three output arrays
// run in parallel.
TripleList CollectPolygonsOfNodes(const arofintM& nodeList, int body, const AllSpolygon& bodies) {
    TripleList out;
    if (!ValidBody(bodies, body)) return out;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        const Polygon& ring = bodies[body][s];
        const bool holds = std::any_of(ring.nodes.begin(), ring.nodes.end(), [&](std::int32_t e) {
            return std::find(nodeList.begin(), nodeList.end(), e) != nodeList.end();
        });
        if (!holds) continue;
        const std::int32_t id = ShapeIdOf(ring);
        if (std::find(out.shapeIds.begin(), out.shapeIds.end(), id) != out.shapeIds.end()) continue;
        out.shapeIds.push_back(id);
        out.bodies.push_back(body);
        out.subs.push_back(s);
    }
    return out;
}

TripleList CollectPolygonsOfBody(int body, const AllSpolygon& bodies) {
    TripleList out;
    if (!ValidBody(bodies, body)) return out;
    for (int s = 0; s < static_cast<int>(bodies[body].size()); ++s) {
        out.shapeIds.push_back(ShapeIdOf(bodies[body][s]));
        out.bodies.push_back(body);
        out.subs.push_back(s);
    }
    return out;
}

TripleList CollectPolygon(int body, int sub, const AllSpolygon& bodies) {
    TripleList out;
    if (!ValidRing(bodies, body, sub)) return out;
    out.shapeIds.push_back(ShapeIdOf(bodies[body][sub]));
    out.bodies.push_back(body);
    out.subs.push_back(sub);
    return out;
}

// Reports the first body, in order, whose whole ring lists hold n, and sets body to -1 when none
// does.
bool FindBodyOfNode(int n, const AllSpolygon& bodies, int& body) {
    for (int b = 0; b < static_cast<int>(bodies.size()); ++b) {
        for (const Polygon& ring : bodies[b]) {
            if (std::find(ring.nodes.begin(), ring.nodes.end(), n) != ring.nodes.end()) {
                body = b;
                return true;
            }
        }
    }
    body = -1;
    return false;
}

MovableNodes MovableNodesOfBody(bool onlyFree, int body, const AllSpolygon& bodies,
                                const Tnodes& nodes) {
    if (!ValidBody(bodies, body)) return MovableNodes{};
    return MovableImpl(onlyFree, body, 0, static_cast<int>(bodies[body].size()) - 1, bodies, nodes);
}

MovableNodes MovableNodesOfSubPolygon(bool onlyFree, int body, int sub, const AllSpolygon& bodies,
                                      const Tnodes& nodes) {
    if (!ValidRing(bodies, body, sub)) return MovableNodes{};
    return MovableImpl(onlyFree, body, sub, sub, bodies, nodes);
}

// ---------------------------------------------------------------------------------------------

Polygon CopyPolygon(const Polygon& p) {
    Polygon c;
    c.nodes = p.nodes;
    // Copies every parameter slot as well as the node list.
    for (int i = 0; i < kParamSlots; ++i) c.params[i] = p.params[i];
    return c;
}

SPolygon CopySPolygon(const SPolygon& s) {
    SPolygon c;
    c.reserve(s.size());
    for (const Polygon& p : s) c.push_back(CopyPolygon(p));
    return c;
}

} // namespace kv
