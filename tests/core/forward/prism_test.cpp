// The field of rings of finite strike length: the prism formulas against the closed-form
// rectangular prism, their limits, symmetries and sums, and the model's fields through them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "field_test_support.h"
#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "forward/prism.h"
#include "forward/prismkernel.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::BackgroundModel;
using fieldtest::TestModel;

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- The rectangular prism written from its textbook closed forms (Nagy; Plouff) ----------------
// Corner terms of the box [x1, x2] x [y1, y2] x [z1, z2], coordinates relative to the station.

double LnPlus(double a, double r) { // ln(a + r) without cancellation for a < 0
    return a >= 0.0 ? std::log(a + r) : std::log((r * r - a * a) / (r - a));
}

template <class F> double BoxSum(F f, const std::array<double, 6>& b) {
    double sum = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
                const double x = b[static_cast<std::size_t>(i)];
                const double y = b[static_cast<std::size_t>(2 + j)];
                const double z = b[static_cast<std::size_t>(4 + k)];
                const double r = std::sqrt(x * x + y * y + z * z);
                const double sign = ((i + j + k) % 2 == 0) ? -1.0 : 1.0;
                sum += sign * f(x, y, z, r);
            }
    return sum;
}

// grad phi (z) and grad grad phi of phi = integral of dV / r over the box.
PrismPotential<double> BoxPotential(const std::array<double, 6>& b) {
    PrismPotential<double> p;
    p.gz = -BoxSum(
        [](double x, double y, double z, double r) {
            return x * LnPlus(y, r) + y * LnPlus(x, r) - z * std::atan(x * y / (z * r));
        },
        b);
    p.txx = BoxSum(
        [](double x, double y, double z, double r) { return -std::atan(y * z / (x * r)); }, b);
    p.tyy = BoxSum(
        [](double x, double y, double z, double r) { return -std::atan(x * z / (y * r)); }, b);
    p.tzz = BoxSum(
        [](double x, double y, double z, double r) { return -std::atan(x * y / (z * r)); }, b);
    p.txy = BoxSum([](double, double, double z, double r) { return LnPlus(z, r); }, b);
    p.txz = BoxSum([](double, double y, double, double r) { return LnPlus(y, r); }, b);
    p.tyz = BoxSum([](double x, double, double, double r) { return LnPlus(x, r); }, b);
    return p;
}

PrismPotential<double> Prism(const std::vector<double>& xs, const std::vector<double>& zs,
                             double y1, double y2, double x0, double z0) {
    return PrismPotentialAt(xs.data(), zs.data(), xs.size(), y1, y2, x0, z0);
}

// The same through the kernel for many stations, at one station.
PrismPotential<double> KernelPrism(const std::vector<double>& xs, const std::vector<double>& zs,
                                   double y1, double y2, double x0, double z0) {
    PrismPotential<double> p;
    const PrismPotentialArrays out{&p.gx,  &p.gy,  &p.gz,  &p.txx, &p.txy,
                                   &p.txz, &p.tyy, &p.tyz, &p.tzz};
    PrismScratch scratch;
    PrismPotentials(xs.data(), zs.data(), xs.size(), y1, y2, &x0, &z0, 1, out, scratch);
    return p;
}

std::array<double, 6> Tensor(const PrismPotential<double>& p) {
    return {p.txx, p.txy, p.txz, p.tyy, p.tyz, p.tzz};
}

// The field of magnetisation J: (grad grad phi) J.
std::array<double, 3> FieldOf(const PrismPotential<double>& p, const std::array<double, 3>& j) {
    return {p.txx * j[0] + p.txy * j[1] + p.txz * j[2], p.txy * j[0] + p.tyy * j[1] + p.tyz * j[2],
            p.txz * j[0] + p.tyz * j[1] + p.tzz * j[2]};
}

TEST(PrismTest, RectangularSectionEqualsTheClosedFormBox) {
    // Box x in [xa, xb], z in [za, zb] (counter-clockwise in (x, z)), strike [y1, y2]; station
    // (x0, 0, z0). Stations inside the strike range, off its ends, exactly above an end, on the
    // prolongation of an edge, beside the box and far away.
    struct Case {
        double xa, xb, za, zb, y1, y2, x0, z0;
    };
    const Case cases[] = {
        {-50, 50, 100, 200, -300, 300, 17, 0},         // 2.5-D, station above
        {-50, 50, 100, 200, -100, 700, -230, -5},      // 2.75-D
        {-50, 50, 100, 200, 40, 500, 10, 0},           // off the ends (both ends on one side)
        {-50, 50, 100, 200, -800, -60, 75, -20},       // off the ends on the other side
        {-50, 50, 100, 200, 0, 400, 30, 0},            // exactly above the end y1
        {-50, 50, 100, 200, -250, 0, -90, 10},         // exactly above the end y2
        {0, 120, 10, 90, 25, 260, 200, 50},            // on the prolongation of the top edge
        {0, 120, 10, 90, -60, 80, 60, 140},            // below the box
        {1000, 1100, 3000, 3500, -2000, 1500, -40, 0}, // deep and far aside
    };
    const std::array<double, 3> magnetisations[] = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -0.5, 0.81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "box x " << c.xa << ".." << c.xb << " z " << c.za << ".." << c.zb << " y "
                     << c.y1 << ".." << c.y2 << " at " << c.x0 << ", " << c.z0);
        const PrismPotential<double> want =
            BoxPotential({c.xa - c.x0, c.xb - c.x0, c.y1, c.y2, c.za - c.z0, c.zb - c.z0});
        // The formulas for one station, then the kernel for many.
        for (const bool kernel : {false, true}) {
            SCOPED_TRACE(kernel ? "kernel" : "one station");
            const std::vector<double> xs{c.xa, c.xb, c.xb, c.xa}, zs{c.za, c.za, c.zb, c.zb};
            const PrismPotential<double> got = kernel ? KernelPrism(xs, zs, c.y1, c.y2, c.x0, c.z0)
                                                      : Prism(xs, zs, c.y1, c.y2, c.x0, c.z0);
            EXPECT_NEAR(got.gz, want.gz, 1e-10 * std::fabs(want.gz));
            const auto tg = Tensor(got);
            const auto tw = Tensor(want);
            double largest = 0.0;
            for (double v : tw) largest = std::max(largest, std::fabs(v));
            for (std::size_t i = 0; i < tg.size(); ++i)
                EXPECT_NEAR(tg[i], tw[i], 1e-10 * largest) << "tensor entry " << i;
            for (const auto& j : magnetisations) {
                const auto bg = FieldOf(got, j);
                const auto bw = FieldOf(want, j);
                double big = 0.0;
                for (double v : bw) big = std::max(big, std::fabs(v));
                for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(bg[i], bw[i], 1e-10 * big);
            }
            // Outside the body the potential is harmonic: the trace vanishes.
            EXPECT_NEAR(got.txx + got.tyy + got.tzz, 0.0, 1e-12 * largest);
        }
    }
}

TEST(PrismTest, TheReferenceBoxIsAPointSourceFromAfar) {
    // The reference itself: a 1 m cube 200 m away is a point mass / dipole (to 1e-7).
    const double x0 = -120.0, z0 = -160.0;
    const auto p = BoxPotential({-0.5 - x0, 0.5 - x0, -0.5, 0.5, -0.5 - z0, 0.5 - z0});
    const double rx = -x0, rz = -z0;
    const double r = std::hypot(rx, rz);
    EXPECT_NEAR(p.gz, rz / (r * r * r), 1e-7 * rz / (r * r * r));
    const double r5 = r * r * r * r * r;
    EXPECT_NEAR(p.txx, (3 * rx * rx - r * r) / r5, 1e-5 / (r * r * r));
    EXPECT_NEAR(p.tzz, (3 * rz * rz - r * r) / r5, 1e-5 / (r * r * r));
    EXPECT_NEAR(p.txz, 3 * rx * rz / r5, 1e-5 / (r * r * r));
    EXPECT_NEAR(p.tyy, -1.0 / (r * r * r), 1e-5 / (r * r * r));
}

TEST(PrismTest, FromAfarAPrismIsAPointSource) {
    // Far away (where the box formula's corner terms cancel to a few digits) the prism is a point
    // mass and a dipole, up to terms of the order (size / distance)^2. The face terms cancel as
    // (distance / size)^2 too: at 1e4 sizes some 1e-8 of them is left, so 1e-6 of the largest
    // value is what rounding allows.
    const std::vector<double> xs = {-5, 5, 5, -5};
    const std::vector<double> zs = {1, 1, 2, 2};
    const double volume = 10 * 1 * 7;
    struct Station {
        double x0, z0;
    };
    for (const Station s : {Station{50000, -100}, Station{-30000, -40000}, Station{100, -60000}}) {
        const auto p = Prism(xs, zs, -3, 4, s.x0, s.z0);
        const double rx = -s.x0, ry = 0.5, rz = 1.5 - s.z0;
        const double r = std::sqrt(rx * rx + ry * ry + rz * rz);
        const double r3 = r * r * r;
        const double r5 = r3 * r * r;
        EXPECT_NEAR(p.gz, volume * rz / r3, 1e-6 * volume / (r * r));
        const double scale = volume / r3;
        EXPECT_NEAR(p.txx, volume * (3 * rx * rx - r * r) / r5, 1e-6 * scale);
        EXPECT_NEAR(p.tzz, volume * (3 * rz * rz - r * r) / r5, 1e-6 * scale);
        EXPECT_NEAR(p.tyy, volume * (3 * ry * ry - r * r) / r5, 1e-6 * scale);
        EXPECT_NEAR(p.txz, volume * 3 * rx * rz / r5, 1e-6 * scale);
        EXPECT_NEAR(p.txy, volume * 3 * rx * ry / r5, 1e-6 * scale);
        EXPECT_NEAR(p.tyz, volume * 3 * ry * rz / r5, 1e-6 * scale);
    }
}

TEST(PrismTest, MirroredStrikeFlipsTheSignOfTheYTerms) {
    // Swapping the two extents mirrors the body in y: gy, txy and tyz change sign, the rest not;
    // equal extents make them vanish.
    const std::vector<double> xs = {-40, 70, 90, 10, -60};
    const std::vector<double> zs = {30, 20, 110, 160, 90};
    const double ends[][2] = {{120, 480}, {35, 2000}, {300, 300}, {5, kInf}};
    for (const auto& e : ends) {
        for (const double x0 : {-150.0, 0.0, 33.0}) {
            const auto a = Prism(xs, zs, -e[1], e[0], x0, -3.0);
            const auto b = Prism(xs, zs, -e[0], e[1], x0, -3.0);
            const double scale = std::fabs(a.txx) + std::fabs(a.tzz);
            EXPECT_NEAR(a.gz, b.gz, 1e-13 * std::fabs(a.gz));
            EXPECT_NEAR(a.gy, -b.gy, 1e-12 * std::fabs(a.gz));
            for (const auto& [u, v] : {std::pair{a.txx, b.txx},
                                       {a.tzz, b.tzz},
                                       {a.txz, b.txz},
                                       {a.tyy, b.tyy},
                                       {a.txy, -b.txy},
                                       {a.tyz, -b.tyz}})
                EXPECT_NEAR(u, v, 1e-12 * scale);
            if (e[0] == e[1]) {
                EXPECT_NEAR(a.gy, 0.0, 1e-12 * std::fabs(a.gz));
                EXPECT_NEAR(a.txy, 0.0, 1e-12 * scale);
                EXPECT_NEAR(a.tyz, 0.0, 1e-12 * scale);
            }
        }
    }
}

TEST(PrismTest, PrismsSplitAlongTheStrikeSumToTheWhole) {
    const std::vector<double> xs = {-40, 70, 90, 10, -60};
    const std::vector<double> zs = {30, 20, 110, 160, 90};
    // (y1, cut, y2): the cut inside, at the station's plane, and with infinite ends.
    const double splits[][3] = {{-500, 130, 900},  {-500, 0, 900},    {50, 200, 400},
                                {-kInf, -80, 300}, {-300, 250, kInf}, {-kInf, 0, kInf}};
    for (const auto& s : splits) {
        for (const double x0 : {-250.0, 15.0, 120.0}) {
            const auto whole = Prism(xs, zs, s[0], s[2], x0, -10.0);
            const auto lo = Prism(xs, zs, s[0], s[1], x0, -10.0);
            const auto hi = Prism(xs, zs, s[1], s[2], x0, -10.0);
            const double scale = std::fabs(whole.txx) + std::fabs(whole.tzz);
            EXPECT_NEAR(lo.gz + hi.gz, whole.gz, 1e-12 * std::fabs(whole.gz));
            EXPECT_NEAR(lo.gx + hi.gx, whole.gx, 1e-12 * std::fabs(whole.gz));
            EXPECT_NEAR(lo.gy + hi.gy, whole.gy, 1e-12 * std::fabs(whole.gz));
            const auto tw = Tensor(whole);
            const auto tl = Tensor(lo);
            const auto th = Tensor(hi);
            for (std::size_t i = 0; i < tw.size(); ++i)
                EXPECT_NEAR(tl[i] + th[i], tw[i], 1e-12 * scale) << "entry " << i;
        }
    }
}

// ---- The model's fields -------------------------------------------------------------------------

struct Pair {
    arofdoubleM g, t;
};

Pair Fields(const TestModel& m, const NormalField& normal, const arofdoubleM& x,
            const arofdoubleM& z) {
    Pair out;
    EXPECT_TRUE(GravityField(m.bodies, m.nodes, x, z, out.g).ok);
    EXPECT_TRUE(MagneticField(m.bodies, m.nodes, normal, x, z, out.t).ok);
    return out;
}

double Largest(const arofdoubleM& v) {
    double m = 0.0;
    for (double e : v) m = std::max(m, std::fabs(e));
    return m;
}

TEST(PrismFieldTest, LongStrikeConvergesToTheTwoDimensionalField) {
    // A body 1e6 times its size long agrees with the infinitely long body to 1e-6 (relative to
    // the largest value), for any field direction and remanence, one end or both.
    const std::vector<TPoint> body = {{-60, 80}, {70, 100}, {50, 220}, {-30, 190}};
    const double size = 140.0;
    const NormalField normals[] = {{50000, 60, 10, 80}, {48000, -30, -20, 0}, {52000, 90, 0, 45}};
    const Remanence remanences[] = {{0, 0, 0}, {1.7, -45, 160}};
    arofdoubleM x, z;
    for (int i = 0; i <= 40; ++i) {
        x.push_back(-1000 + 50.0 * i);
        z.push_back(-1.0);
    }
    const Strike strikes[] = {{1e6 * size, 1e6 * size}, {1e6 * size, kInf}, {kInf, 2e6 * size}};
    for (const NormalField& normal : normals) {
        for (const Remanence& rem : remanences) {
            TestModel twoD = BackgroundModel();
            AddRing(twoD, 1, body, 0.3, 1500);
            SetRemanence(twoD.bodies[1][0].params, rem);
            const Pair ref = Fields(twoD, normal, x, z);
            for (const Strike& strike : strikes) {
                TestModel finite = twoD;
                SetStrike(finite.bodies[1][0].params, strike);
                const Pair got = Fields(finite, normal, x, z);
                for (std::size_t p = 0; p < x.size(); ++p) {
                    EXPECT_NEAR(got.g[p], ref.g[p], 1e-6 * Largest(ref.g)) << p;
                    EXPECT_NEAR(got.t[p], ref.t[p], 1e-6 * Largest(ref.t)) << p;
                }
            }
        }
    }
}

TEST(PrismFieldTest, RemanenceAlongTheNormalFieldActsAsMoreSusceptibility) {
    const std::vector<TPoint> body = {{-60, 80}, {70, 100}, {50, 220}, {-30, 190}};
    const NormalField normal{50000, 65, 12, 70};
    arofdoubleM x, z;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(-500 + 50.0 * i);
        z.push_back(-1.0);
    }
    const Strike strikes[] = {{}, {300, 300}, {150, 900}};
    for (const Strike& strike : strikes) {
        for (const double q : {0.5, 3.0}) {
            TestModel rem = BackgroundModel();
            AddRing(rem, 1, body, 0.0, 1000);
            SetStrike(rem.bodies[1][0].params, strike);
            SetRemanence(rem.bodies[1][0].params, {q, 65, 12});
            TestModel induced = BackgroundModel();
            AddRing(induced, 1, body, 0.0, 1000 * (1 + q));
            SetStrike(induced.bodies[1][0].params, strike);
            const Pair a = Fields(rem, normal, x, z);
            const Pair b = Fields(induced, normal, x, z);
            for (std::size_t p = 0; p < x.size(); ++p)
                EXPECT_NEAR(a.t[p], b.t[p], 1e-12 * Largest(b.t)) << p;
        }
    }
}

TEST(PrismFieldTest, InTwoDimensionsOnlyTheMagnetisationInTheSectionActs) {
    // Infinitely long: a remanence across the profile (declination = azimuth + 90, horizontal)
    // adds nothing; finite, it does. Any other remanence acts through its (x, z) components only:
    // a direction with the same (x, z) projection gives the same field.
    const std::vector<TPoint> body = {{-60, 80}, {70, 100}, {50, 220}, {-30, 190}};
    const NormalField normal{50000, 60, 20, 30};
    arofdoubleM x, z;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(-500 + 50.0 * i);
        z.push_back(-1.0);
    }
    auto field = [&](const Strike& strike, const Remanence& rem) {
        TestModel m = BackgroundModel();
        AddRing(m, 1, body, 0.0, 1000);
        SetStrike(m.bodies[1][0].params, strike);
        SetRemanence(m.bodies[1][0].params, rem);
        return Fields(m, normal, x, z).t;
    };
    const arofdoubleM none = field({}, {});
    const arofdoubleM across = field({}, {2.0, 0, 120});
    for (std::size_t p = 0; p < x.size(); ++p)
        EXPECT_NEAR(across[p], none[p], 1e-12 * Largest(none)) << p;
    const arofdoubleM finiteNone = field({200, 200}, {});
    const arofdoubleM finiteAcross = field({200, 200}, {2.0, 0, 120});
    EXPECT_GT(std::fabs(finiteAcross[5] - finiteNone[5]), 1e-3 * Largest(finiteNone));

    // Q u_R = (0.6, 0.8, 0.5) in (x, y, z) against Q' u_R' = (0.6, -0.3, 0.5): same (x, z).
    auto remanenceOf = [](double ux, double uy, double uz) {
        const double q = std::sqrt(ux * ux + uy * uy + uz * uz);
        const double inc = std::asin(uz / q) * 180 / std::numbers::pi;
        const double dec = 30 + std::atan2(uy, ux) * 180 / std::numbers::pi; // azimuth 30
        return Remanence{q, inc, dec};
    };
    const arofdoubleM a = field({}, remanenceOf(0.6, 0.8, 0.5));
    const arofdoubleM b = field({}, remanenceOf(0.6, -0.3, 0.5));
    for (std::size_t p = 0; p < x.size(); ++p) EXPECT_NEAR(a[p], b[p], 1e-10 * Largest(a)) << p;
}

TEST(PrismFieldTest, SensitivityRowsOfFiniteRingsAreTheirUnitFields) {
    // The parameter inversion's rows: density 1 / susceptibility 1 with the ring's strike and
    // remanence; the field is the sum of the rows weighted by the rings' values.
    TestModel m = BackgroundModel();
    AddRing(m, 1, {{-60, 80}, {70, 100}, {50, 220}, {-30, 190}}, 0.25, 800);
    AddRing(m, 1, {{200, 50}, {300, 50}, {300, 150}, {200, 150}}, -0.1, 2500);
    AddRing(m, 2, {{-300, 40}, {-200, 40}, {-200, 90}}, 0.4, 300);
    SetStrike(m.bodies[1][0].params, {250, 400});
    SetRemanence(m.bodies[1][0].params, {1.5, -20, 200});
    SetStrike(m.bodies[2][0].params, {kInf, 100});
    SetRemanence(m.bodies[1][1].params, {0.7, 10, 40});
    const NormalField normal{50000, 55, 5, 100};
    arofdoubleM x, z;
    for (int i = 0; i <= 30; ++i) {
        x.push_back(-700 + 50.0 * i);
        z.push_back(-2.0);
    }
    const Pair fields = Fields(m, normal, x, z);
    ararofdoubleM grows, trows;
    ASSERT_TRUE(GravitySensitivity(m.bodies, m.nodes, x, z, grows).ok);
    ASSERT_TRUE(MagneticSensitivity(m.bodies, m.nodes, normal, x, z, trows).ok);
    ASSERT_EQ(grows.size(), 3u);
    const double dens[] = {0.25, -0.1, 0.4};
    const double sus[] = {800, 2500, 300};
    for (std::size_t p = 0; p < x.size(); ++p) {
        double g = 0.0, t = 0.0;
        for (std::size_t r = 0; r < 3; ++r) {
            g += dens[r] * grows[r][p];
            t += sus[r] * trows[r][p];
        }
        EXPECT_NEAR(g, fields.g[p], 1e-12 * Largest(fields.g)) << p;
        EXPECT_NEAR(t, fields.t[p], 1e-12 * Largest(fields.t)) << p;
    }
    // Both at once give the same values as each on its own.
    arofdoubleM g2, t2;
    const FieldPair both = GravityAndMagneticField(m.bodies, m.nodes, normal, x, z, g2, t2);
    ASSERT_TRUE(both.gravity.ok && both.magnetic.ok);
    EXPECT_EQ(g2, fields.g);
    EXPECT_EQ(t2, fields.t);
}

} // namespace
} // namespace kv
