#pragma once
// Small model builders shared by the model, calculation-model and inversion tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "model/geometry.h"
#include "model/model.h"
#include "model/wellformed.h"

namespace kv::test {

// Seeded random numbers for the property tests: the same seed, the same cases.
class Random {
public:
    explicit Random(unsigned seed) : rng_(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng_); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng_); } // closed
    bool Coin() { return Int(0, 1) == 1; }

private:
    std::mt19937 rng_;
};

// The default box 0 .. 1000 m by 0 .. 100 m, without topography.
inline ModelState BoxModel(double left = 0, double right = 1000, double top = 0,
                           double bottom = 100) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{left, right, top, bottom});
    return m;
}

// A node at (x, z) with the given border flags, not yet in any model.
inline Tnode At(double x, double z, std::int32_t border = kBorderFree) {
    Tnode n;
    n.x = x;
    n.z = z;
    n.border = border;
    return n;
}

// The box 0 .. 1000 m by 0 .. bottom m (with the ground surface `topo` when it is not empty),
// then the extra nodes from index 4 on and one body per ring over them, with the default
// parameters. The rings are stored as given.
inline ModelState BoxWithBodies(double bottom, const std::vector<Tnode>& extra,
                                const std::vector<arofintM>& rings, const arofcomplexM& topo = {}) {
    ModelState m;
    NewModel(m, topo, !topo.empty(), ModelBox{0.0, 1000.0, 0.0, bottom});
    for (const Tnode& n : extra) m.nodes.push_back(n);
    for (const arofintM& r : rings) m.bodies.push_back({Polygon{r, DefaultParamSlots()}});
    return m;
}

inline int AppendNode(ModelState& m, double x, double z, std::int32_t border = 0) {
    Tnode n;
    n.x = x;
    n.z = z;
    n.border = border;
    m.nodes.push_back(n);
    return static_cast<int>(m.nodes.size()) - 1;
}

inline Polygon MakeRing(arofintM nodes) {
    Polygon p;
    p.nodes = std::move(nodes);
    p.params = Defpolparams();
    return p;
}

// Reverses a node ring that is clockwise, so it is stored the way the editor stores rings.
inline void Orient(arofintM& ring, const Tnodes& nodes) {
    if (NodePolygonIsClockwise(ring, nodes)) std::reverse(ring.begin(), ring.end());
}

// Appends a body with one ring of new nodes at the given points, oriented counter-clockwise.
// Returns the body index.
inline int AddBody(ModelState& m, std::initializer_list<TPoint> pts) {
    arofintM ring;
    for (const TPoint& p : pts) ring.push_back(AppendNode(m, p.x, p.z));
    Orient(ring, m.nodes);
    m.bodies.push_back(SPolygon{MakeRing(ring)});
    return static_cast<int>(m.bodies.size()) - 1;
}

// Appends a ring of existing nodes to a body, oriented counter-clockwise. Returns its index.
inline int AddRing(ModelState& m, int body, arofintM ring) {
    Orient(ring, m.nodes);
    m.bodies[body].push_back(MakeRing(std::move(ring)));
    return static_cast<int>(m.bodies[body].size()) - 1;
}

// Sets every node's status from its body's rings.
inline void RefreshStatuses(ModelState& m) {
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b)
        for (const Polygon& ring : m.bodies[b])
            for (const std::int32_t n : ring.nodes)
                m.nodes[n].status = NodeStatus(n, b, m.bodies, m.nodes);
}

// A body of nx by nz square cells of the given size with its top-left corner at (x0, z0); the
// cells share their edges. Returns the body index; node (i, k) of the grid is at
// first + k * (nx + 1) + i, where first is the node count before the call.
inline int AddGridBody(ModelState& m, double x0, double z0, double cell, int nx, int nz) {
    const int first = static_cast<int>(m.nodes.size());
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i) AppendNode(m, x0 + i * cell, z0 + k * cell);
    auto id = [&](int i, int k) { return first + k * (nx + 1) + i; };
    m.bodies.emplace_back();
    const int body = static_cast<int>(m.bodies.size()) - 1;
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
            AddRing(m, body, {id(i, k), id(i + 1, k), id(i + 1, k + 1), id(i, k + 1)});
    return body;
}

inline ::testing::AssertionResult WellFormed(const ModelState& m) {
    const WellFormedResult r = CheckModelWellFormed(m);
    if (r.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.message;
}

} // namespace kv::test
