// The geometry inversion's derivatives for rings of finite strike length against central
// differences of the fields themselves.

#include "inversion/prismderivative.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "forward/gravity.h"
#include "forward/magnetic.h"

namespace kv {
namespace {

// Checks the analytic node derivatives of the gravity and magnetic fields of a ring with finite
// strike against central differences of the forward fields, and checks the source a ring hands to
// the edge routines. FiniteRing builds a background body plus one random star-shaped ring whose
// corners are indices into a shared node list. The derivative test moves one ring node at a time
// by ±h in z or x through a reference into that list, recomputes the whole field both times, and
// puts the coordinate back before the next node. Each case sets a different strike and remanence
// on the ring's parameter slots.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The bodies refer to corners by index into nodes, so changing an entry of nodes moves every body
// that uses it.
struct RingModel {
    AllSpolygon bodies;
    Tnodes nodes;
};

// A background body and one star-shaped ring of `corners` corners around (500, 250),
// counter-clockwise in (x, z), with the given strike and remanence.
RingModel FiniteRing(std::mt19937& rng, int corners, const Strike& strike,
                     const Remanence& remanence) {
    RingModel m;
    Polygon background;
    background.params = DefaultParamSlots();
    m.bodies.push_back({background});
    std::uniform_real_distribution<double> radius(80.0, 200.0);
    Polygon ring;
    ring.params = DefaultParamSlots();
    ring.params[kSlotDensity] = 0.35;
    ring.params[kSlotSuscept] = 1200.0;
    SetStrike(ring.params, strike);
    SetRemanence(ring.params, remanence);
    // Angles rise evenly and every radius lies in [80, 200), so the corners go round the centre
    // once without the edges crossing.
    for (int i = 0; i < corners; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / corners;
        Tnode n;
        const double r = radius(rng);
        n.x = 500.0 + r * std::cos(angle);
        n.z = 250.0 + r * std::sin(angle);
        // The index is taken before push_back, so it names the node added on the next line.
        ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size()));
        m.nodes.push_back(n);
    }
    m.bodies.push_back({ring});
    return m;
}

TEST(PrismNodeDerivative, MatchesCentralDifferencesOfTheFields) {
    struct Case {
        Strike strike;
        Remanence remanence;
    };
    const Case cases[] = {
        {{300, 300}, {}},                 // 2.5-D, induced
        {{150, 900}, {2.0, -40, 200}},    // 2.75-D with remanence
        {{kInf, 120}, {0.8, 70, 15}},     // one end infinite
        {{1e5, 1e5}, {}},                 // long
    };
    NormalField normal;
    normal.magnitude = 50000.0;
    normal.inclination = 55;
    normal.declination = 10;
    normal.azimuth = 70;
    arofdoubleM x, z;
    // 41 stations every 25 from x = 3 to x = 1003, all at z = -2, spanning the ring's x range of
    // about 300 to 700.
    for (int i = 0; i <= 40; ++i) {
        x.push_back(25.0 * i + 3.0);
        z.push_back(-2.0);
    }
    // A fixed seed gives the same rings on every run, and the one generator carries on across
    // cases, so each case gets a different ring.
    std::mt19937 rng(11);
    const double h = 1e-3;
    for (const Case& c : cases) {
        RingModel m = FiniteRing(rng, 7, c.strike, c.remanence);
        const Polygon& ring = m.bodies[1][0];
        for (const InversionField field : {InversionField::Gravity, InversionField::Magnetic}) {
            for (const GeometryMode mode : {GeometryMode::Vertical, GeometryMode::Horizontal}) {
                for (std::size_t pos = 0; pos < ring.nodes.size(); ++pos) {
                    const arofdoubleM an =
                        NodeFieldDerivative(field, mode, ring, pos, m.nodes, normal, x, z);
                    ASSERT_EQ(an.size(), x.size());
                    Tnode& node = m.nodes[static_cast<std::size_t>(ring.nodes[pos])];
                    double& coord = mode == GeometryMode::Vertical ? node.z : node.x;
                    const double saved = coord;
                    arofdoubleM plus, minus;
                    auto fieldAt = [&](double value, arofdoubleM& out) {
                        coord = value;
                        if (field == InversionField::Gravity)
                            GravityField(m.bodies, m.nodes, x, z, out);
                        else
                            MagneticField(m.bodies, m.nodes, normal, x, z, out);
                    };
                    fieldAt(saved + h, plus);
                    fieldAt(saved - h, minus);
                    // Restored so that later positions, fields and modes see the unmoved ring,
                    // since coord refers into m.nodes itself.
                    coord = saved;
                    double scale = 0.0;
                    for (std::size_t p = 0; p < x.size(); ++p)
                        scale = std::max(scale, std::fabs(an[p]));
                    // A zero derivative everywhere would leave the tolerance below with no
                    // absolute part and would say nothing about the derivative.
                    ASSERT_GT(scale, 0.0);
                    for (std::size_t p = 0; p < x.size(); ++p) {
                        const double fd = (plus[p] - minus[p]) / (2.0 * h);
                        // The absolute part, 1e-7 of the largest derivative, covers points where
                        // the derivative is near zero and a purely relative bound would fail on
                        // rounding.
                        EXPECT_NEAR(an[p], fd, 1e-6 * std::fabs(fd) + 1e-7 * scale)
                            << "strike " << c.strike.plus << "/" << c.strike.minus
                            << " position " << pos << " point " << p;
                    }
                }
            }
        }
    }
}

TEST(PrismNodeDerivative, RingSourceCarriesStrikeAndRemanence) {
    // The source of a default ring stays two-dimensional with today's magnetisation; strike and
    // remanence enter as the field routines weigh them.
    Polygon ring;
    ring.params = DefaultParamSlots();
    ring.params[kSlotSuscept] = 1000.0;
    NormalField normal{50000, 60, 20, 30};
    const EdgeFieldSource plain = RingFieldSource(InversionField::Magnetic, ring, normal);
    EXPECT_FALSE(plain.Finite());
    EXPECT_EQ(plain.jy, 0.0);
    SetRemanence(ring.params, {1.0, 60, 20});
    SetStrike(ring.params, {100, 200});
    const EdgeFieldSource both = RingFieldSource(InversionField::Magnetic, ring, normal);
    EXPECT_TRUE(both.Finite());
    EXPECT_EQ(both.y1, -200.0);
    EXPECT_EQ(both.y2, 100.0);
    // Q = 1 along the normal field doubles the magnetisation.
    EXPECT_NEAR(both.jx, 2 * plain.jx, 1e-12 * std::fabs(plain.jx));
    EXPECT_NEAR(both.jz, 2 * plain.jz, 1e-12 * std::fabs(plain.jz));
    // The doubled induced magnetisation along strike: 2 × 1000 × 1e-4 × 50000 = 10000, times cy.
    // The plain ring had jy = 0.
    EXPECT_NEAR(both.jy, 2 * 1000 * 1e-4 * 50000 * both.cy, 1e-9);
}

} // namespace
} // namespace kv
