/*
 * Checks the analytic derivatives of polygon field contributions against finite differences, first
 * for one edge and then for a whole node of a ring. EdgeContribution restates the edge term in
 * long double. CentralDifference moves one of the edge's four coordinates, chosen by a Case, and
 * its result is compared with EdgeDerivative in three settings: random edges, edges on their own
 * line through the origin, and degenerate edges. RandomRing builds a box background plus a
 * star-shaped ring. NodeFieldDerivative is then matched against differences of GravityField and
 * MagneticField taken after shifting one ring node up and down.
 */
#include "inversion/edgederivative.h"

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "forward/gravity.h"
#include "forward/magnetic.h"

namespace kv {
namespace {

// The edge contribution written out plainly in long double: the reference that the analytic
// derivative is checked against by central differences.
long double EdgeContribution(const EdgeFieldSource& src, long double x1, long double z1,
                             long double x2, long double z2) {
    const long double dz = z2 - z1;
    const long double dx = x1 - x2;
    const long double d = std::sqrt(dz * dz + dx * dx);
    const long double nx = dz / d;
    const long double nz = dx / d;
    // (nx, nz) is the unit normal of the edge and u is the signed distance from the origin to its
    // line. For the edge (100,50)-(200,100), nx≈0.447, nz≈−0.894 and u=0, so that edge lies on its
    // own line through the origin.
    const long double u = nx * x1 + nz * z1;
    const long double s = u > 0 ? 1.0L : -1.0L;
    const long double r1 = std::sqrt(x1 * x1 + z1 * z1);
    const long double r2 = std::sqrt(x2 * x2 + z2 * z2);
    // k is the cosine of the angle that the edge subtends at the origin.
    long double k = (x1 / r1) * (x2 / r2) + (z1 / r1) * (z2 / r2);
    // Rounding can push a dot product of unit vectors just past ±1, and acos would then return
    // NaN.
    k = std::max(-1.0L, std::min(1.0L, k));
    // The subtended angle, signed by the side of the line the origin is on.
    const long double a = std::acos(k) * (-2.0L * s);
    const long double l = 2.0L * std::log(r2 / r1);
    // In gravity the angle is multiplied by u, so the term stays continuous where the angle jumps.
    if (src.field == InversionField::Gravity) return -src.gravityStrength * u * (nz * a - nx * l);
    const long double jn = nx * src.jx + nz * src.jz;
    return (nx * a + nz * l) * jn * src.ch + (nz * a - nx * l) * jn * src.sv;
}

// One of eight derivatives: the field, the axis the node moves along, and which end of the edge
// moves.
struct Case {
    InversionField field;
    GeometryMode mode;
    EdgeEnd end;
};

// For example, {Magnetic, Horizontal, Second} gives "magnetic/x2", which is used to label
// failures.
std::string Name(const Case& c) {
    return std::string(c.field == InversionField::Gravity ? "gravity" : "magnetic") + "/" +
           (c.mode == GeometryMode::Vertical ? "z" : "x") + (c.end == EdgeEnd::First ? "1" : "2");
}

const Case kCases[] = {
    {InversionField::Gravity, GeometryMode::Vertical, EdgeEnd::First},
    {InversionField::Gravity, GeometryMode::Vertical, EdgeEnd::Second},
    {InversionField::Gravity, GeometryMode::Horizontal, EdgeEnd::First},
    {InversionField::Gravity, GeometryMode::Horizontal, EdgeEnd::Second},
    {InversionField::Magnetic, GeometryMode::Vertical, EdgeEnd::First},
    {InversionField::Magnetic, GeometryMode::Vertical, EdgeEnd::Second},
    {InversionField::Magnetic, GeometryMode::Horizontal, EdgeEnd::First},
    {InversionField::Magnetic, GeometryMode::Horizontal, EdgeEnd::Second},
};

EdgeFieldSource Source(InversionField field) {
    EdgeFieldSource src;
    src.field = field;
    src.gravityStrength = kGravityConstant * 0.37;
    // Inclination 62 degrees, profile 25 degrees off the declination, 52000 nT, kappa 800.
    src.ch = std::cos(62.0 * M_PI / 180.0) * std::cos(25.0 * M_PI / 180.0);
    src.sv = std::sin(62.0 * M_PI / 180.0);
    // The magnetization components point along ch and sv, scaled by susceptibility and field
    // magnitude.
    src.jx = 800.0 * 52000.0 * src.ch * 1e-4;
    src.jz = 800.0 * 52000.0 * src.sv * 1e-4;
    return src;
}

// Central difference of the contribution with respect to the moving coordinate.
// Central difference of the contribution with respect to the moving coordinate; with
// `fourthOrder` the five-point stencil.
double CentralDifference(const Case& c, const EdgeFieldSource& src, double x1, double z1, double x2,
                         double z2, long double h, bool fourthOrder = false) {
    const long double p[4] = {x1, z1, x2, z2};
    // Selects which coordinate to perturb: 0 is x1, 1 is z1, 2 is x2, 3 is z2. Vertical with
    // Second gives 2+1=3, which is z2.
    const int index = (c.end == EdgeEnd::First ? 0 : 2) + (c.mode == GeometryMode::Vertical);
    const auto at = [&](long double offset) {
        long double q[4] = {p[0], p[1], p[2], p[3]};
        q[index] += offset;
        return EdgeContribution(src, q[0], q[1], q[2], q[3]);
    };
    if (!fourthOrder) return static_cast<double>((at(h) - at(-h)) / (2.0L * h));
    // The five-point stencil has O(h^4) error, tight enough for the 1e-6 relative tolerance below.
    return static_cast<double>((-at(2 * h) + 8 * at(h) - 8 * at(-h) + at(-2 * h)) / (12.0L * h));
}

TEST(EdgeDerivative, AllEightCasesMatchCentralDifferencesOnRandomEdges) {
    // The seed is fixed, so a failing edge reappears on every run and is printed by the assertion.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coord(-800.0, 800.0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c));
        const EdgeFieldSource src = Source(c.field);
        int checked = 0;
        while (checked < 400) {
            const double x1 = coord(rng), z1 = coord(rng), x2 = coord(rng), z2 = coord(rng);
            const double d = std::hypot(x2 - x1, z2 - z1);
            const double r1 = std::hypot(x1, z1), r2 = std::hypot(x2, z2);
            // Twice the triangle area divided by the length, so this matches |u| in
            // EdgeContribution.
            const double u = (x1 * z2 - x2 * z1) / d;
            // Keep away from the line through the edge, where the angle has a kink.
            if (std::min({d, r1, r2}) < 20.0 || std::fabs(u) < 1.0) continue;
            // The step is scaled to the smallest length so the ±2h samples stay clear of every
            // singularity. For d=500, r1=300, r2=700 and |u|=40, h=0.04.
            const double h = 1e-3 * std::min({d, r1, r2, std::fabs(u)});
            const double fd = CentralDifference(c, src, x1, z1, x2, z2, h, true);
            const double an = EdgeDerivative(src, c.mode, c.end, x1, z1, x2, z2);
            // The absolute floor of 1e-12 only matters where the derivative itself is near zero.
            ASSERT_NEAR(an, fd, 1e-6 * std::fabs(fd) + 1e-12)
                << x1 << " " << z1 << " " << x2 << " " << z2;
            ++checked;
        }
    }
}

TEST(EdgeDerivative, OnTheLineThroughTheEdge) {
    // The point (origin) lies on the line through the edge: beyond its end (angle 0), where the
    // signed angle is smooth, and on the edge (angle pi), where it jumps by 2 pi. Gravity
    // carries the angle with the factor u and stays differentiable in both; its central
    // difference, which sees |u| times the angle symmetric about the line, has no angle term on
    // the edge.
    const double beyond[][4] = {{100, 50, 200, 100}, {0, 80, 0, 300}, {-30, 0, -400, 0}};
    // Each edge here passes through the origin between its nodes; (-100,-50)-(200,100) crosses it
    // a third of the way along.
    const double across[][4] = {{-100, -50, 200, 100}, {0, -80, 0, 300}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(Name(c));
        const EdgeFieldSource src = Source(c.field);
        for (const auto& e : beyond) {
            const double fd = CentralDifference(c, src, e[0], e[1], e[2], e[3], 1e-3, true);
            const double an = EdgeDerivative(src, c.mode, c.end, e[0], e[1], e[2], e[3]);
            EXPECT_NEAR(an, fd, 1e-6 * std::fabs(fd) + 1e-9) << e[0] << " " << e[2];
        }
        // Magnetic terms carry the angle without the factor u, so they jump on the edge and are
        // only checked beyond it.
        if (c.field != InversionField::Gravity) continue;
        for (const auto& e : across) {
            // Two-point difference with a very small step, so both samples stay right next to the
            // line.
            const double fd = CentralDifference(c, src, e[0], e[1], e[2], e[3], 1e-7);
            const double an = EdgeDerivative(src, c.mode, c.end, e[0], e[1], e[2], e[3]);
            EXPECT_NEAR(an, fd, 1e-6 * std::fabs(fd) + 1e-9) << e[0] << " " << e[2];
        }
    }
}

// Each call must return exactly zero rather than NaN or infinity from the zero divisors.
TEST(EdgeDerivative, DegenerateEdgesGiveZero) {
    const EdgeFieldSource src = Source(InversionField::Gravity);
    // Zero length, and the point on either node.
    EXPECT_EQ(EdgeDerivative(src, GeometryMode::Vertical, EdgeEnd::First, 10, 20, 10, 20), 0.0);
    EXPECT_EQ(EdgeDerivative(src, GeometryMode::Horizontal, EdgeEnd::Second, 0, 0, 10, 20), 0.0);
    EXPECT_EQ(EdgeDerivative(src, GeometryMode::Vertical, EdgeEnd::First, 10, 20, 0, 0), 0.0);
}

// A model of one random star-shaped ring (counter-clockwise in the x-z frame) besides the
// background ring.
struct RingModel {
    // Body 0 is the background box and body 1 is the ring.
    AllSpolygon bodies;
    Tnodes nodes;
};

RingModel RandomRing(std::mt19937& rng, int corners) {
    RingModel m;
    // The background ring uses nodes 0 to 3, which end at (0,0), (0,1000), (1000,1000) and
    // (1000,0).
    m.bodies.push_back({Polygon{{0, 1, 2, 3}, DefaultParamSlots()}});
    for (int i = 0; i < 4; ++i) m.nodes.push_back(Tnode{});
    m.nodes[1].z = m.nodes[2].z = 1000;
    m.nodes[2].x = m.nodes[3].x = 1000;
    std::uniform_real_distribution<double> radius(60.0, 140.0);
    Polygon ring{{}, DefaultParamSlots()};
    ring.params[kSlotDensity] = 0.45;
    ring.params[kSlotSuscept] = 1200.0;
    // Corners sit at equal angular steps around (500,250) with radius 60 to 140, so the ring is
    // star-shaped and stays inside the box. Seven corners give steps of about 51.4°.
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * M_PI * i / corners; // from +x toward +z
        Tnode n;
        const double r = radius(rng);
        n.x = 500.0 + r * std::cos(angle);
        n.z = 250.0 + r * std::sin(angle);
        // The index is taken before the push, so it names the node appended next.
        ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size()));
        m.nodes.push_back(n);
    }
    m.bodies.push_back({ring});
    return m;
}

TEST(NodeFieldDerivative, MatchesCentralDifferencesOfTheFields) {
    std::mt19937 rng(7);
    RingModel m = RandomRing(rng, 7);
    NormalField normal;
    normal.magnitude = 50000.0;
    normal.inclination = 55;
    normal.declination = 10;
    normal.azimuth = 70;
    arofdoubleM x, z;
    // 41 stations from x=3 to 1003 in steps of 25, all at z=−2, so none falls on a node.
    for (int i = 0; i <= 40; ++i) {
        x.push_back(25.0 * i + 3.0);
        z.push_back(-2.0);
    }
    const Polygon& ring = m.bodies[1][0];
    const double h = 1e-3;
    for (const InversionField field : {InversionField::Gravity, InversionField::Magnetic}) {
        for (const GeometryMode mode : {GeometryMode::Vertical, GeometryMode::Horizontal}) {
            for (std::size_t pos = 0; pos < ring.nodes.size(); ++pos) {
                const arofdoubleM an =
                    NodeFieldDerivative(field, mode, ring, pos, m.nodes, normal, x, z);
                ASSERT_EQ(an.size(), x.size());
                Tnode& node = m.nodes[static_cast<std::size_t>(ring.nodes[pos])];
                // A reference into the node, so the field calls below see the shifted coordinate.
                double& coord = mode == GeometryMode::Vertical ? node.z : node.x;
                const double saved = coord;
                arofdoubleM plus, minus;
                coord = saved + h;
                if (field == InversionField::Gravity)
                    GravityField(m.bodies, m.nodes, x, z, plus);
                else
                    MagneticField(m.bodies, m.nodes, normal, x, z, plus);
                coord = saved - h;
                if (field == InversionField::Gravity)
                    GravityField(m.bodies, m.nodes, x, z, minus);
                else
                    MagneticField(m.bodies, m.nodes, normal, x, z, minus);
                // Restored so the next position and mode start from the unmoved ring.
                coord = saved;
                // The tolerance includes 1e-7 of the largest analytic value, so stations where the
                // derivative nearly cancels do not fail on rounding.
                double scale = 0.0;
                for (std::size_t p = 0; p < x.size(); ++p)
                    scale = std::max(scale, std::fabs(an[p]));
                for (std::size_t p = 0; p < x.size(); ++p) {
                    const double fd = (plus[p] - minus[p]) / (2.0 * h);
                    EXPECT_NEAR(an[p], fd, 1e-6 * std::fabs(fd) + 1e-7 * scale)
                        << "position " << pos << " point " << p;
                }
            }
        }
    }
}

// With zero density and susceptibility, every station must be exactly zero for both fields, not
// merely small.
TEST(NodeFieldDerivative, ZeroDensityOrSusceptibilityGivesZeros) {
    std::mt19937 rng(3);
    RingModel m = RandomRing(rng, 5);
    m.bodies[1][0].params[kSlotDensity] = 0.0;
    m.bodies[1][0].params[kSlotSuscept] = 0.0;
    const arofdoubleM x{100, 500, 900}, z{-1, -1, -1};
    NormalField normal;
    normal.inclination = 70;
    for (const InversionField field : {InversionField::Gravity, InversionField::Magnetic})
        for (const double v : NodeFieldDerivative(field, GeometryMode::Vertical, m.bodies[1][0], 2,
                                                  m.nodes, normal, x, z))
            EXPECT_EQ(v, 0.0);
}

} // namespace
} // namespace kv
