#pragma once
// Models shared by the model block tests.

#include <cstdint>
#include <string>

#include "model/editing.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv::test {

// Topography, two bodies besides the background, rings that share nodes within a body and
// across bodies, a node of each flag, and slots of every kind (empty, integer, double, text,
// the missing marker, a three-word label).
inline ModelState SampleModel() {
    ModelState m;
    const arofcomplexM topo = {{0.0, 10.0}, {300.0, 0.0}, {700.0, 5.0}, {1000.0, 20.0}};
    NewModel(m, topo, true, ModelBox{0.0, 1000.0, 0.0, 500.0}); // nodes 0..5
    m.spare = {1.5, -2.25};
    const TPoint extra[] = {{200.0, 100.0}, {400.0, 100.0}, {400.0, 200.0},  {200.0, 200.0},
                            {600.0, 100.0}, {600.0, 200.0}, {500.0, 300.125}};
    for (const TPoint& p : extra) {
        Tnode n;
        n.x = p.x;
        n.z = p.z;
        m.nodes.push_back(n); // 6..12
    }
    m.nodes[7].fixed = 1;

    Polygon a;
    a.nodes = {6, 9, 8, 7};
    a.params = DefaultParamSlots();
    a.params[kSlotShapeId] = std::int32_t{3};
    a.params[kSlotBrush] = std::string("255#0");
    a.params[kSlotColor] = std::int32_t{255};
    a.params[kSlotLabelText] = std::string("Upper sand layer");
    a.params[kSlotLabelMode] = std::int32_t{4};
    a.params[kSlotDensity] = 2.5;
    a.params[kSlotSuscept] = 0.05;
    a.params[12] = -0.5;
    a.params[13] = 1234.568;

    Polygon b;
    b.nodes = {7, 8, 11, 10}; // shares the edge 7-8 with ring a
    b.params = DefaultParamSlots();
    b.params[kSlotShapeId] = std::int32_t{4};
    b.params[kSlotDensity] = 2.0;
    b.params[kSlotSuscept] = -0.5;
    b.params[12] = kMissing;
    b.params[14] = ParamValue{}; // empty

    Polygon c;
    c.nodes = {8, 12, 11}; // couples with body 1
    c.params = DefaultParamSlots();
    c.params[kSlotShapeId] = std::int32_t{5};
    c.params[kSlotDensity] = std::int32_t{3}; // an integer where a double usually stands
    c.params[kSlotSuscept] = 1500.0;
    c.params[kSlotLabelMode] = std::int32_t{1};

    m.bodies.push_back(SPolygon{a, b});
    m.bodies.push_back(SPolygon{c});
    // The statuses the rings give, as a reader computes them.
    RecomputeNodeStatuses(m.bodies, m.nodes);
    return m;
}

// True when every ring index lies in the node array, every ring but the background ring has at
// least 3 nodes, and the corner nodes and the background ring exist.
inline bool ModelIsSound(const ModelState& m) {
    if (m.nodes.size() < 4 || m.bodies.empty() || m.bodies[0].empty()) return false;
    for (std::size_t b = 0; b < m.bodies.size(); ++b) {
        for (std::size_t r = 0; r < m.bodies[b].size(); ++r) {
            const Polygon& ring = m.bodies[b][r];
            if (!(b == 0 && r == 0) && ring.nodes.size() < 3) return false;
            for (std::int32_t i : ring.nodes) {
                if (i < 0 || static_cast<std::size_t>(i) >= m.nodes.size()) return false;
            }
        }
    }
    return true;
}

} // namespace kv::test
