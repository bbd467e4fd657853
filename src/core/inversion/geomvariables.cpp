#include "inversion/geomvariables.h"

#include <algorithm>
#include <cstddef>

namespace kv {

namespace {

// Nodes 0..3 are the box corners; side and bottom nodes are numbered from here on.
constexpr std::size_t kFirstBorderNode = 4;

// Gives every node from index 4 on with border `code` the next number, shared with the
// duplicated nodes that `sameBoundaryPoint` accepts for it.
template <class Match>
void NumberBoundaryNodes(Tnodes& nodes, std::int32_t code, int& next, Match sameBoundaryPoint) {
    for (std::size_t i = kFirstBorderNode; i < nodes.size(); ++i) {
        if (nodes[i].border != code || nodes[i].fixed) continue;
        const int number = next++;
        nodes[i].invindex = number;
        for (std::size_t j = kFirstBorderNode; j < nodes.size(); ++j) {
            Tnode& dup = nodes[j];
            if (dup.border != kBorderDuplicate || !sameBoundaryPoint(nodes[i], dup)) continue;
            dup.invindex = number;
            dup.border = kBorderSharedDuplicate;
        }
    }
}

} // namespace

int NumberGeometryVariables(GeometryMode mode, const ModelBox& box, Tnodes& nodes) {
    for (Tnode& n : nodes) n.invindex = -1;
    int next = 0;
    for (Tnode& n : nodes)
        if (n.border == kBorderFree && !n.fixed) n.invindex = next++;
    const double e = kGeometryBorderTolerance;
    if (mode == GeometryMode::Vertical) {
        NumberBoundaryNodes(nodes, kBorderLeft, next, [&](const Tnode& side, const Tnode& dup) {
            return dup.x - e <= box.left && dup.z == side.z;
        });
        NumberBoundaryNodes(nodes, kBorderRight, next, [&](const Tnode& side, const Tnode& dup) {
            return dup.x + e >= box.right && dup.z == side.z;
        });
    } else {
        NumberBoundaryNodes(nodes, kBorderBottom, next, [&](const Tnode& bottom, const Tnode& dup) {
            return dup.z + e >= box.bottom && dup.x == bottom.x;
        });
    }
    return next;
}

std::vector<GeometryBound> GeometryBounds(GeometryMode mode, const ModelBox& box,
                                          const AllSpolygon& bodies, const Tnodes& nodes,
                                          int variables, bool backgroundOpen) {
    std::vector<GeometryBound> bounds(static_cast<std::size_t>(std::max(variables, 0)));
    const bool vertical = mode == GeometryMode::Vertical;
    // In vertical mode the position along an edge is x and the bounded coordinate z; in
    // horizontal mode the other way round.
    const auto along = [&](const Tnode& n) { return vertical ? n.x : n.z; };
    const auto across = [&](const Tnode& n) { return vertical ? n.z : n.x; };

    for (const Tnode& p : nodes) {
        const int k = p.invindex;
        if (k < 0 || k >= variables) continue;
        const double c = across(p);
        const double at = along(p);
        double lo = vertical ? 0.0 : box.left + kGeometryBoundMargin;
        double hi = vertical ? box.bottom - kGeometryBoundMargin : box.right - kGeometryBoundMargin;

        for (std::size_t b = 0; b < bodies.size(); ++b) {
            for (std::size_t r = 0; r < bodies[b].size(); ++r) {
                const arofintM& ring = bodies[b][r].nodes;
                const std::size_t len = ring.size();
                if (len < 2) continue;
                const bool open = backgroundOpen && b == 0 && r == 0;
                const std::size_t edges = open ? len - 1 : len;
                for (std::size_t i = 0; i < edges; ++i) {
                    const Tnode& o = nodes.at(static_cast<std::size_t>(ring[i]));
                    const Tnode& t = nodes.at(static_cast<std::size_t>(ring[(i + 1) % len]));
                    // An edge ending at P, or at a node that moves with it, moves along.
                    if (o.invindex == k || t.invindex == k) continue;
                    const double a0 = along(o);
                    const double a1 = along(t);
                    if (at < std::min(a0, a1) || at > std::max(a0, a1)) continue;
                    const double value =
                        a0 == a1 ? across(o)
                                 : across(o) + (across(t) - across(o)) * (at - a0) / (a1 - a0);
                    if (c >= value) lo = std::max(lo, value);
                    if (c <= value) hi = std::min(hi, value);
                }
            }
        }

        if (vertical) {
            hi = std::min(box.bottom, hi);
            if (hi < c) hi = box.bottom;
            if (lo > c) lo = 0.0;
        } else {
            hi = std::min(box.right, hi);
            lo = std::max(box.left, lo);
            if (hi < c) hi = box.right;
            if (lo > c) lo = box.left;
        }
        // A node outside the start interval (above depth 0, below the bottom) keeps its place
        // rather than being pulled into the interval by the bounds alone.
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        bounds[static_cast<std::size_t>(k)] = {(c + lo) / 2.0, (c + hi) / 2.0};
    }
    return bounds;
}

} // namespace kv
