#pragma once
// Test models and a plain scalar evaluation of the polygon edge formula, written the obvious
// way: loops over ring, point and edge, every quantity computed afresh for every edge.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "model/model.h"

namespace kv::fieldtest {

struct TestModel {
    AllSpolygon bodies;
    Tnodes nodes;
};

// A model with only the background body for the box [-10000, 10000] x [0, 10000].
inline TestModel BackgroundModel() {
    ModelState state;
    NewModel(state, {}, false, ModelBox{-10000.0, 10000.0, 0.0, 10000.0});
    return {state.bodies, state.nodes};
}

// Adds a ring with its own nodes to body `body` (created as needed) and returns its index there.
inline std::size_t AddRing(TestModel& m, std::size_t body, const std::vector<TPoint>& points,
                           double density, double suscept) {
    if (m.bodies.size() <= body) m.bodies.resize(body + 1);
    Polygon ring;
    ring.params = DefaultParamSlots();
    ring.params[kSlotDensity] = density;
    ring.params[kSlotSuscept] = suscept;
    for (const TPoint& p : points) {
        Tnode n;
        n.x = p.x;
        n.z = p.z;
        m.nodes.push_back(n);
        ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size() - 1));
    }
    m.bodies[body].push_back(ring);
    return m.bodies[body].size() - 1;
}

// The body of the worked examples: 100 m wide, from 100 to 200 m deep, counter-clockwise in
// the (x, z) frame.
inline std::vector<TPoint> Square() {
    return {{-50, 100}, {50, 100}, {50, 200}, {-50, 200}};
}

// A regular polygon with `sides` corners on a circle, counter-clockwise in the (x, z) frame.
inline std::vector<TPoint> RegularPolygon(double cx, double cz, double radius, int sides,
                                          double phase = 0.0) {
    std::vector<TPoint> points;
    for (int i = 0; i < sides; ++i) {
        const double a = phase + 2.0 * std::numbers::pi * i / sides;
        points.push_back({cx + radius * std::cos(a), cz + radius * std::sin(a)});
    }
    return points;
}

inline std::vector<TPoint> Reversed(std::vector<TPoint> points) {
    return {points.rbegin(), points.rend()};
}

// The plain edge formula, in the loop order ring, point, edge, stopping at a point on a node.
// Fills out (kind field) or rows (sensitivity) and returns the 1-based number of the point on a
// node, or 0.
struct ReferenceJob {
    bool magnetic = false;
    bool sensitivity = false;
    NormalField normal;
};

inline int ReferenceField(const TestModel& m, const arofdoubleM& x, const arofdoubleM& z,
                          const ReferenceJob& job, arofdoubleM& out, ararofdoubleM& rows) {
    const std::size_t count = std::min(x.size(), z.size());
    out.assign(count, 0.0);
    rows.clear();
    const double degree = std::numbers::pi / 180.0;
    const double ch = std::cos(job.normal.inclination * degree) *
                      std::cos((job.normal.azimuth - job.normal.declination) * degree);
    const double sv = std::sin(job.normal.inclination * degree);
    for (std::size_t b = 0; b < m.bodies.size(); ++b) {
        for (std::size_t s = 0; s < m.bodies[b].size(); ++s) {
            if (b == 0 && s == 0) continue;
            const Polygon& ring = m.bodies[b][s];
            const double rho = job.sensitivity ? 1.0 : ParamAsNumber(ring.params[kSlotDensity]);
            const double kappa = job.sensitivity ? 1.0 : ParamAsNumber(ring.params[kSlotSuscept]);
            const double jx = kappa * job.normal.magnitude * ch * 1e-4;
            const double jz = kappa * job.normal.magnitude * sv * 1e-4;
            if (job.sensitivity) rows.emplace_back(count, 0.0);
            arofdoubleM& target = job.sensitivity ? rows.back() : out;
            const std::size_t n = ring.nodes.size();
            for (std::size_t p = 0; p < count; ++p) {
                for (std::size_t i = 0; i < n; ++i) {
                    const Tnode& a = m.nodes[ring.nodes[i]];
                    const Tnode& c = m.nodes[ring.nodes[(i + 1) % n]];
                    const double x1 = a.x - x[p], z1 = a.z - z[p];
                    const double x2 = c.x - x[p], z2 = c.z - z[p];
                    const double r1 = std::sqrt(x1 * x1 + z1 * z1);
                    const double r2 = std::sqrt(x2 * x2 + z2 * z2);
                    if (r1 == 0.0 || r2 == 0.0) return static_cast<int>(p) + 1;
                    const double dz = z2 - z1, dx = x1 - x2;
                    const double d = std::sqrt(dz * dz + dx * dx);
                    if (d == 0.0) continue;
                    const double nx = dz / d, nz = dx / d;
                    const double u = nx * x1 + nz * z1;
                    const double sign = u > 0.0 ? 1.0 : -1.0; // 0 counts as negative
                    const double theta =
                        std::atan2(std::fabs(x1 * z2 - x2 * z1), x1 * x2 + z1 * z2);
                    const double angle = theta * (-2.0 * sign);
                    const double logRatio = 2.0 * std::log(r2 / r1);
                    if (job.magnetic) {
                        const double jn = nx * jx + nz * jz;
                        target[p] += ((nx * angle + nz * logRatio) * jn) * ch +
                                     ((nz * angle - nx * logRatio) * jn) * sv;
                    } else {
                        target[p] -= ((kGravityConstant * rho) * u) * (nz * angle - nx * logRatio);
                    }
                }
            }
        }
    }
    return 0;
}

inline double MaxAbs(const arofdoubleM& v) {
    double m = 0.0;
    for (double e : v) m = std::max(m, std::fabs(e));
    return m;
}

inline double MaxAbsDiff(const arofdoubleM& a, const arofdoubleM& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return a.size() == b.size() ? m : INFINITY;
}

} // namespace kv::fieldtest
