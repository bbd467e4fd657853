#include "model/wellformed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/editing.h"
#include "model/geometry.h"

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

struct Box {
    double minX, maxX, minZ, maxZ;
};

bool Finite(const Box& b) {
    return !std::isnan(b.minX) && !std::isnan(b.maxX) && !std::isnan(b.minZ) &&
           !std::isnan(b.maxZ);
}

// How many pairs of the intervals [lo, hi] overlap (closed), in O(n log n).
std::size_t OverlapCount(std::vector<std::pair<double, double>>& intervals) {
    std::sort(intervals.begin(), intervals.end());
    std::size_t count = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const auto end = std::upper_bound(
            intervals.begin() + static_cast<std::ptrdiff_t>(i) + 1, intervals.end(),
            intervals[i].second,
            [](double v, const std::pair<double, double>& r) { return v < r.first; });
        count += static_cast<std::size_t>(end - intervals.begin()) - i - 1;
    }
    return count;
}

// Every pair (i, j), i < j, of boxes that overlap (touching counts), in ascending order. A sweep
// along the axis on which fewer boxes overlap: stacked layers overlap along x but hardly along
// z, a row of columns the other way round; the cost is n log n and the pairs that overlap along
// the sweep axis. A box with a coordinate that is not a number overlaps nothing.
std::vector<std::pair<int, int>> OverlappingPairs(const std::vector<Box>& boxes) {
    std::vector<int> order;
    order.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (Finite(boxes[i])) order.push_back(static_cast<int>(i));
    // One list of intervals at a time: the counts alone are wanted.
    std::vector<std::pair<double, double>> along;
    along.reserve(order.size());
    for (const int i : order) along.emplace_back(boxes[i].minX, boxes[i].maxX);
    const std::size_t overlapX = OverlapCount(along);
    along.clear();
    for (const int i : order) along.emplace_back(boxes[i].minZ, boxes[i].maxZ);
    const std::size_t overlapZ = OverlapCount(along);
    along = {};
    const bool sweepX = overlapX <= overlapZ;
    const auto lo = [&](int i) { return sweepX ? boxes[i].minX : boxes[i].minZ; };
    const auto hi = [&](int i) { return sweepX ? boxes[i].maxX : boxes[i].maxZ; };
    const auto crossLo = [&](int i) { return sweepX ? boxes[i].minZ : boxes[i].minX; };
    const auto crossHi = [&](int i) { return sweepX ? boxes[i].maxZ : boxes[i].maxX; };
    std::sort(order.begin(), order.end(), [&](int l, int r) { return lo(l) < lo(r); });
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t a = 0; a < order.size(); ++a) {
        const int i = order[a];
        for (std::size_t c = a + 1; c < order.size() && lo(order[c]) <= hi(i); ++c) {
            const int j = order[c];
            if (crossLo(j) > crossHi(i) || crossHi(j) < crossLo(i)) continue;
            pairs.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// An edge of ring (b, s) from node u to node v; its box comes from the nodes when needed (a
// large model has millions of edges).
struct Edge {
    int b, s, u, v;
};

double EdgeMinX(const Edge& e, const Tnodes& nodes) {
    return std::min(nodes[e.u].x, nodes[e.v].x);
}

// Calls found(e, f) for every pair of edges that cross in the interior of both, each pair once,
// until it returns false. The pairs come in the order of a walk over the edges sorted by their
// left end, each edge against the later ones, so the first crossing reported is always the
// same one.
template <typename Found>
void ForEachCrossing(std::vector<Edge>& edges, const Tnodes& nodes, Found&& found) {
    std::sort(edges.begin(), edges.end(), [&](const Edge& l, const Edge& r) {
        return EdgeMinX(l, nodes) < EdgeMinX(r, nodes);
    });
    std::vector<Box> boxes;
    boxes.reserve(edges.size());
    for (const Edge& e : edges) {
        const Tnode& pu = nodes[e.u];
        const Tnode& pv = nodes[e.v];
        boxes.push_back({std::min(pu.x, pv.x), std::max(pu.x, pv.x), std::min(pu.z, pv.z),
                         std::max(pu.z, pv.z)});
    }
    for (const auto& [i, j] : OverlappingPairs(boxes)) {
        const Edge& e = edges[static_cast<std::size_t>(i)];
        const Edge& f = edges[static_cast<std::size_t>(j)];
        if (e.u == f.u || e.u == f.v || e.v == f.u || e.v == f.v) continue;
        if (CrossInside(NodePoint(nodes[e.u]), NodePoint(nodes[e.v]), NodePoint(nodes[f.u]),
                        NodePoint(nodes[f.v])) &&
            !found(e, f))
            return;
    }
}

WellFormedResult Check(const AllSpolygon& bodies, const Tnodes& nodes, bool withStatus);

} // namespace

WellFormedResult CheckModelWellFormed(const AllSpolygon& bodies, const Tnodes& nodes) {
    return Check(bodies, nodes, true);
}

WellFormedResult CheckModelShape(const AllSpolygon& bodies, const Tnodes& nodes) {
    return Check(bodies, nodes, false);
}

bool ShapeFaults::Within(const ShapeFaults& allowed) const {
    const auto within = [](const auto& some, const auto& all) {
        return std::all_of(some.begin(), some.end(), [&](const auto& fault) {
            return std::binary_search(all.begin(), all.end(), fault);
        });
    };
    return within(crossings, allowed.crossings) && within(clockwise, allowed.clockwise) &&
           within(zeroEdges, allowed.zeroEdges);
}

ShapeFaults FindShapeFaults(const AllSpolygon& bodies, const Tnodes& nodes) {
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
                edges.push_back({static_cast<int>(b), static_cast<int>(s), u, v});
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

namespace {

WellFormedResult Check(const AllSpolygon& bodies, const Tnodes& nodes, bool withStatus) {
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
    // The statuses NodeStatus gives, all bodies at once (every node is in one body here).
    std::vector<std::int8_t> fresh;
    if (withStatus) fresh = NodeStatuses(bodies, nodes.size());
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        if (owner[n] < 0) return Fail(NodeName(static_cast<int>(n)) + " is in no ring");
        if (withStatus) {
            if (nodes[n].status != fresh[n])
                return Fail(NodeName(static_cast<int>(n)) + " has status " +
                            std::to_string(nodes[n].status) + ", expected " +
                            std::to_string(fresh[n]));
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
    std::size_t edgeCount = 0;
    for (std::size_t b = 0; b < bodies.size(); ++b)
        for (std::size_t s = 0; s < bodies[b].size(); ++s)
            edgeCount += static_cast<std::size_t>(
                RingWalkLength(bodies, static_cast<int>(b), static_cast<int>(s)));
    edges.reserve(edgeCount);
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
                edges.push_back({static_cast<int>(b), static_cast<int>(s), u, v});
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
    // Judged for the outline's edges in order, each against the rings in order, and only where
    // the boxes meet: the outline's edges take the first places of the box list.
    const arofintM outline(background.begin(), background.begin() + RingWalkLength(bodies, 0, 0));
    std::vector<Box> boxes;
    boxes.reserve(outline.size() + rings.size());
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const TPoint p = NodePoint(nodes[outline[k]]);
        const TPoint q = NodePoint(nodes[outline[(k + 1) % outline.size()]]);
        boxes.push_back({std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.z, q.z),
                         std::max(p.z, q.z)});
    }
    for (const RingBox& r : rings) boxes.push_back({r.minX, r.maxX, r.minZ, r.maxZ});
    const int outlineEdges = static_cast<int>(outline.size());
    for (const auto& [k, j] : OverlappingPairs(boxes)) {
        if (k >= outlineEdges || j < outlineEdges) continue;
        const RingBox& r = rings[static_cast<std::size_t>(j - outlineEdges)];
        const TPoint p = NodePoint(nodes[outline[k]]);
        const TPoint q = NodePoint(nodes[outline[(k + 1) % outline.size()]]);
        if (SegmentRunsInsideRing(p, q, bodies[r.b][r.s].nodes, nodes))
            return Fail("the outline of the modelling area runs through " + RingName(r.b, r.s));
    }
    // Rings in order, each against the later ones whose box meets its own.
    boxes.erase(boxes.begin(), boxes.begin() + outlineEdges);
    for (const auto& [i, j] : OverlappingPairs(boxes)) {
        const RingBox& p = rings[static_cast<std::size_t>(i)];
        const RingBox& q = rings[static_cast<std::size_t>(j)];
        const arofintM& a = bodies[p.b][p.s].nodes;
        const arofintM& c = bodies[q.b][q.s].nodes;
        if (RingReachesInto(a, c, nodes) || RingReachesInto(c, a, nodes))
            return Fail(RingName(p.b, p.s) + " and " + RingName(q.b, q.s) + " overlap");
    }
    return WellFormedResult{};
}

} // namespace

WellFormedResult CheckModelWellFormed(const ModelState& model) {
    WellFormedResult r = CheckModelWellFormed(model.bodies, model.nodes);
    if (!r.ok) return r;
    const ModelBox& box = model.box;
    if (box.left != model.nodes[1].x || box.right != model.nodes[2].x ||
        box.bottom != model.nodes[1].z)
        return Fail("the model box does not agree with the corner nodes");
    return r;
}

} // namespace kv
