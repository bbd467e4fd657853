#include "forward/calcmodel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>

namespace kv {

double ExtendedX(const Tnode& node, const ModelBox& box, double factor) {
    const double diag = std::sqrt((box.right - box.left) * (box.right - box.left) +
                                  (box.bottom - box.top) * (box.bottom - box.top));
    switch (node.border) {
    case kBorderLeft:
    case kBorderBottomLeft:
        return node.x - factor * diag;
    case kBorderBottomRight:
    case kBorderRight:
        return node.x + factor * diag;
    default:
        return node.x;
    }
}

double ExtendedZ(const Tnode& node, const ModelBox& box, double factor) {
    switch (node.border) {
    case kBorderBottomLeft:
    case kBorderBottom:
    case kBorderBottomRight:
        return node.z + factor * (box.bottom - box.top);
    default:
        return node.z;
    }
}

namespace {

// The ground-surface run of a standard background ring: from the first entry after position 0
// holding node 3 up to and including the last entry after position 0 holding the ring's first
// node. Empty when the ring is not of that shape.
arofintM SurfaceRun(const arofintM& ring) {
    if (ring.size() < 2) return {};
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < ring.size(); ++i)
        if (ring[i] == 3) {
            first = i;
            break;
        }
    for (std::size_t i = ring.size(); i-- > 1;)
        if (ring[i] == ring[0]) {
            last = i;
            break;
        }
    if (first == 0 || last == 0 || last < first) return {};
    return arofintM(ring.begin() + static_cast<std::ptrdiff_t>(first),
                    ring.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

// Inserts `added` between the entries of the first occurrence of the edge (k, n), in either
// direction, in the ring: in the given order when the ring runs from k to n, reversed when it
// runs from n to k. `closed` says whether the ring's closing edge counts.
void InsertIntoEdge(arofintM& ring, bool closed, std::int32_t k, std::int32_t n,
                    const arofintM& added) {
    const std::size_t len = ring.size();
    if (len < 2) return;
    const std::size_t edges = closed ? len : len - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const std::size_t j = (i + 1) % len;
        const bool forward = ring[i] == k && ring[j] == n;
        const bool backward = ring[i] == n && ring[j] == k;
        if (!forward && !backward) continue;
        arofintM ins = added;
        if (backward) std::reverse(ins.begin(), ins.end());
        // For the closing edge (last entry back to the first) this appends at the end.
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i + 1), ins.begin(), ins.end());
        return;
    }
}

// Whether InsertIntoEdge would find the edge (k, n) in the ring.
bool HoldsEdge(const arofintM& ring, bool closed, std::int32_t k, std::int32_t n) {
    const std::size_t len = ring.size();
    if (len < 2) return false;
    const std::size_t edges = closed ? len : len - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const std::size_t j = (i + 1) % len;
        if ((ring[i] == k && ring[j] == n) || (ring[i] == n && ring[j] == k)) return true;
    }
    return false;
}

bool IsBottomCorner(const Tnode& t) {
    return t.border == kBorderBottomLeft || t.border == kBorderBottomRight;
}

} // namespace

void BuildCalculationModel(const ModelState& view, double factor, AllSpolygon& bodies,
                           Tnodes& nodes) {
    BuildCalculationModel(view, view.topoPresent != 0, factor, bodies, nodes);
}

void BuildCalculationModel(const ModelState& view, bool topoPresent, double factor,
                           AllSpolygon& bodies, Tnodes& nodes) {
    for (auto& [at, entries] : ExtendCalculationNodes(view, topoPresent, factor, nodes)) {
        const auto b = static_cast<std::size_t>(at.first);
        const auto s = static_cast<std::size_t>(at.second);
        if (b < bodies.size() && s < bodies[b].size()) bodies[b][s].nodes = std::move(entries);
    }
}

CalculationRingChanges ExtendCalculationNodes(const ModelState& view, bool topoPresent,
                                              double factor, Tnodes& nodes) {
    const double e = kCalcEdgeTolerance;
    const ModelBox& box = view.box;
    const Tnodes& vn = view.nodes;
    const auto valid = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < vn.size();
    };
    CalculationRingChanges changes;

    // The background ring: with topography only its ground-surface run, as an open line.
    arofintM surface;
    if (topoPresent && !view.bodies.empty() && !view.bodies[0].empty())
        surface = SurfaceRun(view.bodies[0][0].nodes);
    const bool backgroundScanned = !surface.empty();
    if (backgroundScanned) changes[{0, 0}] = surface;

    // A ring's entries as the extension has left them so far.
    const auto current = [&](std::size_t bi, std::size_t si) -> const arofintM& {
        const auto found = changes.find({static_cast<int>(bi), static_cast<int>(si)});
        return found != changes.end() ? found->second : view.bodies[bi][si].nodes;
    };

    std::set<std::pair<std::int32_t, std::int32_t>> handled;
    auto scanRing = [&](const arofintM& ring, bool closed) {
        const std::size_t len = ring.size();
        if (len < 2) return;
        const std::size_t edges = closed ? len : len - 1;
        for (std::size_t i = 0; i < edges; ++i) {
            const std::int32_t k = ring[i];
            const std::int32_t n = ring[(i + 1) % len];
            if (!valid(k) || !valid(n)) continue;
            const Tnode& a = vn[static_cast<std::size_t>(k)];
            const Tnode& b = vn[static_cast<std::size_t>(n)];
            // One end on a side or on the bottom (within e), the other strictly inside.
            const bool leaves = (a.x - e <= box.left && b.x > box.left) ||
                                (a.x + e >= box.right && b.x < box.right) ||
                                (b.x - e <= box.left && a.x > box.left) ||
                                (b.x + e >= box.right && a.x < box.right) ||
                                (b.z + e >= box.bottom && a.z < box.bottom) ||
                                (a.z + e >= box.bottom && b.z < box.bottom);
            if (!leaves || IsBottomCorner(a) || IsBottomCorner(b)) continue;
            if (!handled.insert(std::minmax(k, n)).second) continue;

            // The points to duplicate: those of k (on a side, on the bottom), then those of n,
            // so that the duplicates run from k to n like the edge. (Taking all side points
            // before all bottom points would, for an edge from a bottom node to a side node,
            // thread the ring back and forth across the edge.)
            const auto onSide = [&](const Tnode& t) {
                return t.x - e <= box.left || t.x + e >= box.right;
            };
            const auto onBottom = [&](const Tnode& t) { return t.z + e >= box.bottom; };
            std::vector<std::pair<double, double>> points;
            for (const Tnode* t : {&a, &b}) {
                if (onSide(*t)) points.emplace_back(t->x, t->z);
                if (onBottom(*t)) points.emplace_back(t->x, t->z);
            }

            arofintM added;
            for (const auto& [x, z] : points) {
                Tnode dup;
                dup.x = x;
                dup.z = z;
                dup.border = kBorderDuplicate;
                dup.invindex = 0;
                added.push_back(static_cast<std::int32_t>(nodes.size()));
                nodes.push_back(dup);
            }
            for (std::size_t bi = 0; bi < view.bodies.size(); ++bi)
                for (std::size_t si = 0; si < view.bodies[bi].size(); ++si) {
                    const bool isBackground = bi == 0 && si == 0;
                    if (isBackground && !backgroundScanned) continue;
                    if (!HoldsEdge(current(bi, si), !isBackground, k, n)) continue;
                    arofintM& entries = changes[{static_cast<int>(bi), static_cast<int>(si)}];
                    if (entries.empty()) entries = view.bodies[bi][si].nodes;
                    InsertIntoEdge(entries, !isBackground, k, n, added);
                }
        }
    };

    for (std::size_t bi = 0; bi < view.bodies.size(); ++bi)
        for (std::size_t si = 0; si < view.bodies[bi].size(); ++si) {
            if (bi == 0 && si == 0) {
                if (backgroundScanned) scanRing(surface, false);
                continue;
            }
            scanRing(view.bodies[bi][si].nodes, true);
        }

    for (Tnode& node : nodes) {
        node.savedx = node.x;
        node.savedz = node.z;
        const double x = ExtendedX(node, box, factor);
        const double z = ExtendedZ(node, box, factor);
        node.x = x;
        node.z = z;
    }
    return changes;
}

} // namespace kv
