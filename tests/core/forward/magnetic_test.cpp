#include "forward/magnetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "field_test_support.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::BackgroundModel;
using fieldtest::TestModel;

NormalField Normal(double magnitude, int inclination, int declination, int azimuth) {
    NormalField n;
    n.magnitude = magnitude;
    n.inclination = inclination;
    n.declination = declination;
    n.azimuth = azimuth;
    return n;
}

TestModel SquareModel(double suscept = 1.0, bool reversed = false) {
    TestModel m = BackgroundModel();
    const auto square = fieldtest::Square();
    AddRing(m, 1, reversed ? fieldtest::Reversed(square) : square, 0.0, suscept);
    return m;
}

TEST(MagneticField, SquareBodyGivesTheWorkedValues) {
    struct Case {
        int inclination;
        double x;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {90, 0.0, 4.3734, 5e-5},   {90, -200.0, -0.4506, 5e-5}, {90, 200.0, -0.4506, 5e-5},
        {45, -100.0, 2.849, 5e-4}, {45, 0.0, 0.0, 1e-12},       {45, 100.0, -2.849, 5e-4},
    };
    const TestModel m = SquareModel();
    const TestModel reversed = SquareModel(1.0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inclination) + " " + ::testing::PrintToString(c.x));
        const NormalField normal = Normal(50000.0, c.inclination, 0, 0);
        arofdoubleM t, back;
        const FieldResult r = MagneticField(m.bodies, m.nodes, normal, {c.x}, {0.0}, t);
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(t[0], c.expected, c.tolerance);
        ASSERT_TRUE(MagneticField(reversed.bodies, reversed.nodes, normal, {c.x}, {0.0}, back).ok);
        EXPECT_NEAR(back[0], -t[0], 1e-12);
    }
}

// A uniformly magnetised infinite horizontal circular cylinder of radius R, magnetised by the
// normal field: J = k*T0*(ch, sv) in the (x, z) plane with k = 1e-4 * kappa (the strike component
// of the field magnetises along the strike and gives no field outside). Outside, its field is
// that of a line dipole on the axis with the moment m = pi*R^2*J per unit length (CGS):
// H = 2*(2*(m.e)*e - m)/r^2, with r the distance from the axis and e the unit vector from the
// axis toward the point, z downward. Projected onto t = (ch, sv), as the total field is:
//   dT = 2*pi*R^2*k*T0 * (2*(t.e)^2 - t.t) / r^2.
// Directly above the axis (e = (0, -1)) in a vertical field this is +2*pi*R^2*k*T0/r^2.
double CylinderAnomaly(double radius, double kappa, const NormalField& normal, double dx,
                       double dz) {
    const double degree = std::numbers::pi / 180.0;
    const double ch = std::cos(normal.inclination * degree) *
                      std::cos((normal.azimuth - normal.declination) * degree);
    const double sv = std::sin(normal.inclination * degree);
    const double r2 = dx * dx + dz * dz;
    const double te = (ch * dx + sv * dz) / std::sqrt(r2);
    return 2.0 * std::numbers::pi * radius * radius * kappa * 1e-4 * normal.magnitude *
           (2.0 * te * te - (ch * ch + sv * sv)) / r2;
}

TEST(MagneticField, ManySidedPolygonMatchesTheMagnetisedCylinder) {
    // The polygon with the circle's area has the cylinder's dipole moment; its other multipole
    // terms are of order 720 and vanish below rounding at r > 1.5 R, so the two agree to
    // rounding. The tolerance, 1e-9 of the largest anomaly possible at the point, is far below
    // what a wrong sign (2x), a wrong factor or an angle off by one degree (about 3 %) would
    // change.
    const double radius = 50.0, cx = 100.0, cz = 200.0, kappa = 800.0;
    const int sides = 720;
    TestModel m = BackgroundModel();
    AddRing(m, 1,
            fieldtest::RegularPolygon(cx, cz, fieldtest::EqualAreaRadius(radius, sides), sides),
            0.0, kappa);
    // A profile above the ground and one just above the cylinder (80 m from its axis).
    arofdoubleM x, z;
    for (double level : {-10.0, 120.0}) {
        for (int i = 0; i <= 40; ++i) {
            x.push_back(-900.0 + 50.0 * i);
            z.push_back(level);
        }
    }
    struct Angles {
        int declination;
        int azimuth;
    };
    // Azimuth minus declination: 0, 30, 90 (field across the profile), 180, 245.
    const Angles profiles[] = {{0, 0}, {10, 40}, {-20, 70}, {15, 195}, {5, 250}};
    for (int inclination : {90, 60, 45, 20, 0, -35}) {
        for (const Angles& a : profiles) {
            SCOPED_TRACE(::testing::Message()
                         << "I " << inclination << " D " << a.declination << " A " << a.azimuth);
            const NormalField normal = Normal(50000.0, inclination, a.declination, a.azimuth);
            arofdoubleM t;
            ASSERT_TRUE(MagneticField(m.bodies, m.nodes, normal, x, z, t).ok);
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double dx = x[i] - cx, dz = z[i] - cz;
                const double bound = 2.0 * std::numbers::pi * radius * radius * kappa * 1e-4 *
                                     normal.magnitude / (dx * dx + dz * dz);
                EXPECT_NEAR(t[i], CylinderAnomaly(radius, kappa, normal, dx, dz), 1e-9 * bound)
                    << "x " << x[i] << " z " << z[i];
            }
        }
    }
}

arofdoubleM SymmetricLine(arofdoubleM& z) {
    arofdoubleM x;
    for (int i = -20; i <= 20; ++i) x.push_back(37.5 * i);
    z.assign(x.size(), -2.0);
    return x;
}

TEST(MagneticField, VerticalFieldGivesASymmetricAnomalyWithNegativeFlanks) {
    const TestModel m = SquareModel(250.0);
    arofdoubleM z, t;
    const arofdoubleM x = SymmetricLine(z);
    ASSERT_TRUE(MagneticField(m.bodies, m.nodes, Normal(50000, 90, 17, 40), x, z, t).ok);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(t[i], t[n - 1 - i], 1e-10 * t[n / 2]);
    EXPECT_GT(t[n / 2], 0.0);
    EXPECT_LT(t[0], 0.0);
}

TEST(MagneticField, InclinationFortyFiveAlongTheDeclinationIsAntisymmetric) {
    const TestModel m = SquareModel(250.0);
    arofdoubleM z, t;
    const arofdoubleM x = SymmetricLine(z);
    ASSERT_TRUE(MagneticField(m.bodies, m.nodes, Normal(50000, 45, 30, 30), x, z, t).ok);
    const std::size_t n = x.size();
    const double peak = fieldtest::MaxAbs(t);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(t[i], -t[n - 1 - i], 1e-10 * peak);
    EXPECT_NEAR(t[n / 2], 0.0, 1e-10 * peak);
    EXPECT_GT(t[n / 2 - 3], 0.0);
}

TEST(MagneticField, TurningTheProfileMirrorsTheAnomaly) {
    // Azimuth + 180 reverses x: the anomaly over the mirrored body, read at -x.
    const std::vector<TPoint> body{{-30, 80}, {120, 140}, {90, 260}, {-60, 200}};
    std::vector<TPoint> mirrored;
    for (const TPoint& p : body) mirrored.push_back({-p.x, p.z});
    TestModel m = BackgroundModel();
    AddRing(m, 1, body, 0.0, 300.0);
    TestModel mm = BackgroundModel();
    AddRing(mm, 1, fieldtest::Reversed(mirrored), 0.0, 300.0);
    arofdoubleM z;
    const arofdoubleM x = SymmetricLine(z);
    for (int azimuth : {10, 100, -75}) {
        SCOPED_TRACE(azimuth);
        arofdoubleM t, turned;
        ASSERT_TRUE(MagneticField(m.bodies, m.nodes, Normal(48000, 60, 25, azimuth), x, z, t).ok);
        ASSERT_TRUE(
            MagneticField(mm.bodies, mm.nodes, Normal(48000, 60, 25, azimuth + 180), x, z, turned)
                .ok);
        const std::size_t n = x.size();
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(turned[i], t[n - 1 - i], 1e-10 * fieldtest::MaxAbs(t));
    }
}

TEST(MagneticField, ZeroSusceptibilityMagnitudeOrProjectionGiveZero) {
    struct Case {
        const char* what;
        double suscept;
        NormalField normal;
    };
    const Case cases[] = {
        {"kappa 0", 0.0, Normal(50000, 60, 10, 20)},
        {"T0 0", 500.0, Normal(0, 60, 10, 20)},
        {"horizontal field across the profile", 500.0, Normal(50000, 0, 10, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestModel m = SquareModel(c.suscept);
        arofdoubleM z, t;
        const arofdoubleM x = SymmetricLine(z);
        ASSERT_TRUE(MagneticField(m.bodies, m.nodes, c.normal, x, z, t).ok);
        EXPECT_LT(fieldtest::MaxAbs(t), 1e-9);
    }
}

TEST(MagneticSensitivity, RowsWeightedBySusceptibilitiesEqualTheField) {
    TestModel m = BackgroundModel();
    AddRing(m, 0, fieldtest::RegularPolygon(-300, 150, 60, 7), 0.0, 150.0);
    AddRing(m, 1, fieldtest::Square(), 0.0, 1000.0);
    const std::size_t s = AddRing(m, 1, {{60, 120}, {200, 110}, {210, 300}, {80, 260}}, 0.0, 0.0);
    m.bodies[1][s].params[kSlotSuscept] = std::string("500");
    AddRing(m, 2, fieldtest::RegularPolygon(400, 500, 120, 11), 0.0, 0.0);
    AddRing(m, 3, fieldtest::Reversed(fieldtest::RegularPolygon(-50, 600, 80, 9)), 0.0, -300.0);
    const double suscepts[] = {150.0, 1000.0, 500.0, 0.0, -300.0};

    arofdoubleM z, t;
    const arofdoubleM x = SymmetricLine(z);
    const NormalField normal = Normal(52000, 63, -7, 35);
    ararofdoubleM rows;
    ASSERT_TRUE(MagneticField(m.bodies, m.nodes, normal, x, z, t).ok);
    ASSERT_TRUE(MagneticSensitivity(m.bodies, m.nodes, normal, x, z, rows).ok);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t p = 0; p < x.size(); ++p) {
        double sum = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) sum += suscepts[k] * rows[k][p];
        EXPECT_NEAR(sum, t[p], 1e-12 * fieldtest::MaxAbs(t));
    }
    EXPECT_GT(fieldtest::MaxAbs(rows[3]), 1e-6);
}

TEST(MagneticField, PointOnAnEdgeTakesTheValueFromOutsideTheBody) {
    // The field of the edge's charge sheet jumps across the edge; a point on it counts as
    // outside (the sign of a zero distance is negative).
    const TestModel m = SquareModel(100.0);
    const NormalField normal = Normal(50000, 70, 0, 0);
    arofdoubleM on, outside, inside;
    ASSERT_TRUE(MagneticField(m.bodies, m.nodes, normal, {10.0, 50.0}, {100.0, 150.0}, on).ok);
    ASSERT_TRUE(MagneticField(m.bodies, m.nodes, normal, {10.0, 50.0 + 1e-9}, {100.0 - 1e-9, 150.0},
                              outside)
                    .ok);
    ASSERT_TRUE(
        MagneticField(m.bodies, m.nodes, normal, {10.0, 50.0 - 1e-9}, {100.0 + 1e-9, 150.0}, inside)
            .ok);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(on[i], outside[i], 1e-6);
        EXPECT_GT(std::fabs(on[i] - inside[i]), 1.0);
    }
}

TEST(MagneticField, PointOnANodeStopsWithTheMessage) {
    const TestModel m = SquareModel(100.0);
    const arofdoubleM x{-200.0, 0.0, 50.0, 300.0}, z{0.0, 0.0, 200.0, 0.0};
    const NormalField normal = Normal(50000, 70, 0, 0);
    arofdoubleM t, expected;
    ararofdoubleM rows, expectedRows;
    FieldResult r = MagneticField(m.bodies, m.nodes, normal, x, z, t);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.point, 3);
    EXPECT_EQ(r.message, "Magnetometer in the Earth? You must elevate observation level, point 3");
    fieldtest::ReferenceJob job;
    job.magnetic = true;
    job.normal = normal;
    ASSERT_EQ(fieldtest::ReferenceField(m, x, z, job, expected, expectedRows), 3);
    EXPECT_LT(fieldtest::MaxAbsDiff(t, expected), 1e-12);
    EXPECT_NE(t[2], 0.0); // edges 0 and 1 come before the node (entry 2)
    EXPECT_EQ(t[3], 0.0);

    r = MagneticSensitivity(m.bodies, m.nodes, normal, x, z, rows);
    EXPECT_EQ(r.point, 3);
    ASSERT_EQ(rows.size(), 1u);
    job.sensitivity = true;
    ASSERT_EQ(fieldtest::ReferenceField(m, x, z, job, expected, expectedRows), 3);
    EXPECT_LT(fieldtest::MaxAbsDiff(rows[0], expectedRows[0]), 1e-14);
}

} // namespace
} // namespace kv
