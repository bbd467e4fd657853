#pragma once
// A small section model with several bodies and a survey over it, for the parameter inversion
// tests and benchmark.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "model/model.h"

namespace kv::test {

// Appends a node and returns its index.
inline std::int32_t AddNode(ModelState& m, double x, double z, std::int32_t border = kBorderFree) {
    Tnode n;
    n.x = x;
    n.z = z;
    n.border = border;
    m.nodes.push_back(n);
    return static_cast<std::int32_t>(m.nodes.size() - 1);
}

// A rectangular ring x1..x2, z1..z2 (z downward), counter-clockwise in the (x, z) frame.
inline Polygon Rectangle(ModelState& m, double x1, double x2, double z1, double z2, double rho,
                         double kappa) {
    Polygon p;
    p.params = DefaultParamSlots();
    p.params[kSlotDensity] = rho;
    p.params[kSlotSuscept] = kappa;
    p.nodes = {AddNode(m, x1, z1), AddNode(m, x2, z1), AddNode(m, x2, z2), AddNode(m, x1, z2)};
    return p;
}

// Box 0..1000 x 0..300. Body 0 carries, besides the background ring, an ordinary ring; body 1
// two sub-polygons; body 2 a layer against the left side (extended in the calculation model);
// body 3 one block. Five parameters per field.
inline ModelState SectionModel() {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 1000.0, 0.0, 300.0});
    m.bodies[0].push_back(Rectangle(m, 700, 820, 40, 110, 0.2, 300.0));
    m.bodies.push_back({Rectangle(m, 120, 260, 30, 90, 0.3, 500.0),
                        Rectangle(m, 380, 470, 60, 150, -0.25, -200.0)});
    Polygon layer;
    layer.params = DefaultParamSlots();
    layer.params[kSlotDensity] = 0.15;
    layer.params[kSlotSuscept] = 150.0;
    layer.nodes = {AddNode(m, 0, 180, kBorderLeft), AddNode(m, 300, 180), AddNode(m, 300, 260),
                   AddNode(m, 0, 260, kBorderLeft)};
    m.bodies.push_back({layer});
    m.bodies.push_back({Rectangle(m, 560, 640, 20, 70, 0.4, 800.0)});
    m.present = true;
    return m;
}

// count points from x = -200 to 1200 at depth z (negative: above the ground).
inline tdata Points(int count, double z) {
    tdata d(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        d[static_cast<std::size_t>(i)].x = -200.0 + 1400.0 * i / (count - 1);
        d[static_cast<std::size_t>(i)].z = z;
    }
    return d;
}

// A survey of both fields over `model` whose observed values are the model's own calculated
// ones (noise-free), with `state` left by that forward run.
inline Survey ExactSurvey(ModelState& model, ForwardState& state, int count = 71) {
    Survey s;
    s.gravity = Points(count, -1.0);
    s.magnetic = Points(count, -1.0);
    s.gravityPresent = true;
    s.magneticPresent = true;
    s.observedLoaded = true;
    s.inclination = 60;
    s.declination = 10;
    s.profileAzimuth = 80;
    RunForward(s, model, state);
    for (ObservationRecord& r : s.gravity) r.observed = r.calculated;
    for (ObservationRecord& r : s.magnetic) r.observed = r.calculated;
    return s;
}

// Every ring but the background ring, in body and sub-polygon order.
inline std::vector<Polygon*> Rings(ModelState& m) {
    std::vector<Polygon*> rings;
    for (std::size_t b = 0; b < m.bodies.size(); ++b)
        for (std::size_t s = 0; s < m.bodies[b].size(); ++s)
            if (b != 0 || s != 0) rings.push_back(&m.bodies[b][s]);
    return rings;
}

inline bool SameBodies(const AllSpolygon& a, const AllSpolygon& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t s = 0; s < a[i].size(); ++s)
            if (a[i][s].nodes != b[i][s].nodes || a[i][s].params != b[i][s].params) return false;
    }
    return true;
}

inline bool SameNodes(const Tnodes& a, const Tnodes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].border != b[i].border) return false;
    return true;
}

inline bool SameState(const ForwardState& a, const ForwardState& b) {
    return SameBodies(a.calcBodies, b.calcBodies) && SameNodes(a.calcNodes, b.calcNodes) &&
           a.gravityCurve == b.gravityCurve && a.magneticCurve == b.magneticCurve &&
           a.gravityPreviousCurve == b.gravityPreviousCurve &&
           a.magneticPreviousCurve == b.magneticPreviousCurve;
}

} // namespace kv::test
