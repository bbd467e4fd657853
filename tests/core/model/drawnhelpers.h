#pragma once
// Model builders for the drawn-ring and background tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures.h"
#include "model/geometry.h"
#include "model/model.h"
#include "numerics/interpolate.h"

namespace kv::test {

// Appends a node and threads it into the forward walk of the background list right after the
// first occurrence of `after`, as inserting a node into an outline edge does. Returns its index.
inline int InsertIntoOutline(ModelState& m, int after, double x, double z, std::int32_t border) {
    const int n = AppendNode(m, x, z, border);
    arofintM& list = m.bodies[0][0].nodes;
    const auto it = std::find(list.begin(), list.end(), after);
    list.insert(it + 1, n);
    return n;
}

// The points of a node ring.
inline arofcomplexM RingPoints(const ModelState& m, const arofintM& ring) {
    arofcomplexM pts;
    for (const std::int32_t n : ring) pts.push_back(NodePoint(m.nodes[n]));
    return pts;
}

// Position of node n in a ring, -1 when it is not there.
inline int PositionOf(const arofintM& ring, int n) {
    const auto it = std::find(ring.begin(), ring.end(), n);
    return it == ring.end() ? -1 : static_cast<int>(it - ring.begin());
}

// The ring rotated so that it starts at its first occurrence of node n (empty when n is absent).
inline arofintM RotatedTo(const arofintM& ring, int n) {
    const int p = PositionOf(ring, n);
    if (p < 0) return {};
    arofintM out(ring.begin() + p, ring.end());
    out.insert(out.end(), ring.begin(), ring.begin() + p);
    return out;
}

// The top chain of the background list: node 3, then the nodes up to the repeated node 0.
inline arofintM TopChain(const ModelState& m) {
    const arofintM& list = m.bodies[0][0].nodes;
    const int r = BackgroundFirstRingEnd(list);
    const int top = PositionOf(list, 3);
    return arofintM(list.begin() + top, list.begin() + r);
}

// Ground surface with alternating heights: x from x0 in steps of dx, z 10 and 14 m.
inline arofcomplexM Surface(double x0, double dx, int count) {
    arofcomplexM topo;
    for (int i = 0; i < count; ++i) topo.push_back({x0 + i * dx, (i % 2) ? 14.0 : 10.0});
    return topo;
}

inline double SurfaceZ(const arofcomplexM& topo, double x) {
    return InterpolatePoints(topo, x);
}

} // namespace kv::test
