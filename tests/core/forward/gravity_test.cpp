/*
 * Tests GravityField and GravitySensitivity against closed-form fields (a worked square, a
 * many-sided polygon as a horizontal cylinder, a wide layer as an infinite slab) and against the
 * reference sums from field_test_support. Both functions take the bodies, the shared node table
 * and the point coordinates, overwrite the caller's output, and report ok, a message and a 1-based
 * point number. Every ring except the background body's first one contributes, and each
 * contributing ring gets one sensitivity row. When a point lies on a node, both stop there and
 * keep whatever sums they had built so far.
 */
#include "forward/gravity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "field_test_support.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::BackgroundModel;
using fieldtest::TestModel;

TEST(GravityField, SquareBodyGivesTheWorkedValueAndFlipsWhenReversed) {
    struct Case {
        bool reversed;
        double expected;
    };
    for (const Case c : {Case{false, 0.8869}, Case{true, -0.8869}}) {
        SCOPED_TRACE(c.reversed);
        TestModel m = BackgroundModel();
        const auto square = fieldtest::Square();
        AddRing(m, 1, c.reversed ? fieldtest::Reversed(square) : square, 1.0, 0.0);
        // The output starts with a stale value, so the check on size 1 shows that the result
        // replaces the array rather than appending to it.
        arofdoubleM g{123.0};
        const FieldResult r = GravityField(m.bodies, m.nodes, {0.0}, {0.0}, g);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.message.empty());
        ASSERT_EQ(g.size(), 1u);
        EXPECT_NEAR(g[0], c.expected, 5e-5);
    }
}

TEST(GravityField, ManySidedPolygonMatchesTheHorizontalCylinder) {
    const double radius = 50.0, depth = 200.0, rho = 0.3;
    const int sides = 720;
    // The polygon with the circle's area: its field outside equals the cylinder's up to terms
    // of order `sides` in the multipole expansion.
    const double equalArea = radius * std::sqrt(2.0 * std::numbers::pi /
                                                (sides * std::sin(2.0 * std::numbers::pi / sides)));
    TestModel m = BackgroundModel();
    // With the axis at x = 100 and depth 200, and a profile at z = -10 (z points down, so the
    // profile is above the ground), the vertical distance to the axis is always 210.
    AddRing(m, 1, fieldtest::RegularPolygon(100.0, depth, equalArea, sides), rho, 0.0);
    arofdoubleM x, z;
    for (int i = 0; i <= 40; ++i) {
        x.push_back(-900.0 + 50.0 * i);
        z.push_back(-10.0);
    }
    arofdoubleM g;
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, x, z, g).ok);
    // The cylinder value directly above the axis (dx = 0, dz = 210) is the largest along the
    // profile, so a tolerance of 1e-9 of it is relative to the whole curve.
    const double peak =
        2.0 * std::numbers::pi * kGravityConstant * rho * radius * radius / (depth + 10.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double dx = x[i] - 100.0, dz = depth - z[i];
        const double cylinder = 2.0 * std::numbers::pi * kGravityConstant * rho * radius * radius *
                                dz / (dx * dx + dz * dz);
        EXPECT_NEAR(g[i], cylinder, 1e-9 * peak) << "x = " << x[i];
    }
}

TEST(GravityField, WideThinLayerMatchesTheInfiniteSlab) {
    const double halfWidth = 1e7, top = 100.0, thickness = 10.0, rho = 2.0;
    TestModel m = BackgroundModel();
    AddRing(m, 1,
            {{-halfWidth, top},
             {halfWidth, top},
             {halfWidth, top + thickness},
             {-halfWidth, top + thickness}},
            rho, 0.0);
    const arofdoubleM x{-5000.0, 0.0, 1234.5, 5000.0};
    const arofdoubleM z{0.0, -50.0, 0.0, 20.0};
    arofdoubleM g;
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, x, z, g).ok);
    // Near the deepest point (z = -50, about 155 m to the layer's middle) and with a width of 2e7,
    // the open angle 4*155/(pi*2e7) is about 1e-5, which is why the tolerance is that loose.
    const double slab = 2.0 * std::numbers::pi * kGravityConstant * rho * thickness;
    // The layer misses the slab by the angle its far ends leave open, about 4*depth/(pi*width).
    for (double v : g) EXPECT_NEAR(v, slab, 1e-5 * slab);
}

// Several rings: an extra ring of the background body, two rings of one body with different
// densities (one as text), a ring of density 0 and a reversed ring.
TestModel MixedModel() {
    TestModel m = BackgroundModel();
    // An extra ring of body 0 contributes even though the background ring before it does not: it
    // becomes row 0, with density 0.4.
    AddRing(m, 0, fieldtest::RegularPolygon(-300, 150, 60, 7), 0.4, 150.0);
    AddRing(m, 1, fieldtest::Square(), 1.0, 1000.0);
    const std::size_t s = AddRing(m, 1, {{60, 120}, {200, 110}, {210, 300}, {80, 260}}, 0.0, 0.0);
    // The density is given as text with a decimal comma; the densities array in the sensitivity
    // test expects it to be read as -0.25.
    m.bodies[1][s].params[kSlotDensity] = std::string("-0,25");
    m.bodies[1][s].params[kSlotSuscept] = std::string("500");
    AddRing(m, 2, fieldtest::RegularPolygon(400, 500, 120, 11), 0.0, 0.0);
    AddRing(m, 3, fieldtest::Reversed(fieldtest::RegularPolygon(-50, 600, 80, 9)), 0.7, -300.0);
    return m;
}

// Returns n evenly spaced values from `from` to `to`, both ends included, so n must be at least 2.
// For example, Line(-1000, 1000, 9) steps by 250. When z is given, it is filled with the same
// depth, by default 1 m above the ground.
arofdoubleM Line(double from, double to, int n, arofdoubleM* z = nullptr, double depth = -1.0) {
    arofdoubleM x;
    for (int i = 0; i < n; ++i) x.push_back(from + (to - from) * i / (n - 1));
    if (z) z->assign(x.size(), depth);
    return x;
}

TEST(GravitySensitivity, RowsWeightedByDensitiesEqualTheField) {
    const TestModel m = MixedModel();
    arofdoubleM z;
    const arofdoubleM x = Line(-1000, 1000, 81, &z);
    arofdoubleM g;
    // Prefilled so that the size check shows the rows are rebuilt, not added to.
    ararofdoubleM rows{{1.0, 2.0}};
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, x, z, g).ok);
    ASSERT_TRUE(GravitySensitivity(m.bodies, m.nodes, x, z, rows).ok);
    // One density per contributing ring, in the order MixedModel adds them; because the field is
    // linear in density, the weighted sum of the rows must reproduce g.
    const double densities[] = {0.4, 1.0, -0.25, 0.0, 0.7};
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t p = 0; p < x.size(); ++p) {
        double sum = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) sum += densities[k] * rows[k][p];
        EXPECT_NEAR(sum, g[p], 1e-12 * fieldtest::MaxAbs(g));
    }
    // The ring of density 0 has a row of its own, and a field.
    EXPECT_GT(fieldtest::MaxAbs(rows[3]), 1e-3);
    // The reversed ring's row is negative.
    EXPECT_LT(rows[4][40], 0.0);
}

TEST(GravityField, BackgroundAloneGivesZerosAndNoRows) {
    const TestModel m = BackgroundModel();
    arofdoubleM z;
    // Points on nodes of the background ring: it does not contribute, so no message either.
    arofdoubleM x{-10000.0, 0.0, 10000.0};
    // Every point here lies on a node of the background ring, but that ring is skipped, so neither
    // function stops.
    z = {0.0, -1.0, 10000.0};
    arofdoubleM g{5.0};
    ararofdoubleM rows{{1.0}};
    EXPECT_TRUE(GravityField(m.bodies, m.nodes, x, z, g).ok);
    EXPECT_EQ(g, (arofdoubleM{0.0, 0.0, 0.0}));
    EXPECT_TRUE(GravitySensitivity(m.bodies, m.nodes, x, z, rows).ok);
    // With no contributing ring, there is no row at all.
    EXPECT_TRUE(rows.empty());
}

TEST(GravityField, NoPointsGivesAnEmptyResult) {
    const TestModel m = MixedModel();
    arofdoubleM g{1.0};
    ararofdoubleM rows;
    EXPECT_TRUE(GravityField(m.bodies, m.nodes, {}, {}, g).ok);
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(GravitySensitivity(m.bodies, m.nodes, {}, {}, rows).ok);
    // Even with no points, each of the five contributing rings still gets its own row, and that
    // row is empty.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].empty());
}

TEST(GravityField, PointOnAnEdgeButNotOnANodeIsFinite) {
    TestModel m = BackgroundModel();
    // The square runs from x = -50 to 50 and from z = 100 to 200, so (0, 100) lies on its top
    // edge.
    AddRing(m, 1, fieldtest::Square(), 1.0, 0.0);
    arofdoubleM g;
    // Middle of the top edge, a point along the top edge's line, and one inside the body.
    const FieldResult r =
        GravityField(m.bodies, m.nodes, {0.0, 120.0, 10.0}, {100.0, 100.0, 150.0}, g);
    EXPECT_TRUE(r.ok);
    for (double v : g) EXPECT_TRUE(std::isfinite(v));
    // Continuous across the edge.
    arofdoubleM above, below;
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, {0.0}, {100.0 - 1e-7}, above).ok);
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, {0.0}, {100.0 + 1e-7}, below).ok);
    // Gravity is continuous across a boundary, so values 1e-7 above and below the edge must match
    // the value on it.
    EXPECT_NEAR(g[0], above[0], 1e-6);
    EXPECT_NEAR(g[0], below[0], 1e-6);
}

TEST(GravityField, ZeroLengthEdgeContributesNothing) {
    TestModel plain = BackgroundModel();
    AddRing(plain, 1, fieldtest::Square(), 1.0, 0.0);
    TestModel doubled = BackgroundModel();
    // The node (50, 100) is repeated, and the ring closes on its first node explicitly, which
    // gives two zero-length edges; the square itself is unchanged.
    AddRing(doubled, 1, {{-50, 100}, {50, 100}, {50, 100}, {50, 200}, {-50, 200}, {-50, 100}}, 1.0,
            0.0);
    arofdoubleM z;
    const arofdoubleM x = Line(-300, 300, 13, &z);
    arofdoubleM a, b;
    ASSERT_TRUE(GravityField(plain.bodies, plain.nodes, x, z, a).ok);
    ASSERT_TRUE(GravityField(doubled.bodies, doubled.nodes, x, z, b).ok);
    EXPECT_LT(fieldtest::MaxAbsDiff(a, b), 1e-14);
    ararofdoubleM rows;
    ASSERT_TRUE(GravitySensitivity(doubled.bodies, doubled.nodes, x, z, rows).ok);
    // Both zero-length edges belong to the one ring, so there is still a single row, and at
    // density 1.0 it equals the field.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LT(fieldtest::MaxAbsDiff(rows[0], a), 1e-14);
}

TEST(GravityField, PointOnANodeStopsWithTheMessageAndKeepsThePartialSums) {
    const TestModel m = MixedModel();
    arofdoubleM z;
    // The step is 250, and entries 2 and 5 are about to be moved onto nodes. The reported point
    // numbers are 1-based, so index 5 is point 6.
    arofdoubleM x = Line(-1000, 1000, 9, &z);
    // The third point sits on entry 2 of the fourth contributing ring, the sixth on entry 0 of
    // the second: the fourth ring comes later, so the sixth point is reported.
    const Tnode& n3 = m.nodes[m.bodies[2][0].nodes[2]];
    const Tnode& n2 = m.nodes[m.bodies[1][0].nodes[0]];
    x[2] = n3.x, z[2] = n3.z;
    x[5] = n2.x, z[5] = n2.z;

    for (bool sensitivity : {false, true}) {
        SCOPED_TRACE(sensitivity);
        arofdoubleM g, expected;
        ararofdoubleM rows, expectedRows;
        const FieldResult r = sensitivity ? GravitySensitivity(m.bodies, m.nodes, x, z, rows)
                                          : GravityField(m.bodies, m.nodes, x, z, g);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.point, 6);
        EXPECT_EQ(r.message,
                  "Gravimeter in the Earth? You must elevate observation level, point 6");
        fieldtest::ReferenceJob job;
        job.sensitivity = sensitivity;
        // The reference job has to stop at the same point and leave the same partial sums.
        ASSERT_EQ(fieldtest::ReferenceField(m, x, z, job, expected, expectedRows), 6);
        if (sensitivity) {
            // Rings are summed one after another over all points, so when the second ring stops,
            // only two rows exist.
            ASSERT_EQ(rows.size(), 2u);
            ASSERT_EQ(expectedRows.size(), 2u);
            for (std::size_t k = 0; k < rows.size(); ++k)
                EXPECT_LT(fieldtest::MaxAbsDiff(rows[k], expectedRows[k]), 1e-13);
            // The second ring stopped at index 5: index 6 of its row was never reached and stays
            // 0, while index 4 was already summed.
            EXPECT_EQ(rows[1][6], 0.0);
            EXPECT_NE(rows[1][4], 0.0);
        } else {
            EXPECT_LT(fieldtest::MaxAbsDiff(g, expected), 1e-13);
        }
    }
}

TEST(GravityField, PartialSumAtTheStoppingPointCoversTheEdgesBeforeTheNode) {
    TestModel m = BackgroundModel();
    AddRing(m, 1, fieldtest::RegularPolygon(0, 300, 100, 6), 1.0, 0.0);
    for (std::size_t entry = 0; entry < 6; ++entry) {
        SCOPED_TRACE(entry);
        const Tnode& n = m.nodes[m.bodies[1][0].nodes[entry]];
        // The middle point sits on node `entry` of the hexagon, so for each of the six entries the
        // run stops at point 2 (index 1).
        const arofdoubleM x{-500.0, n.x, 500.0}, z{0.0, n.z, 0.0};
        arofdoubleM g, expected;
        ararofdoubleM unused;
        const FieldResult r = GravityField(m.bodies, m.nodes, x, z, g);
        EXPECT_EQ(r.point, 2);
        ASSERT_EQ(fieldtest::ReferenceField(m, x, z, {}, expected, unused), 2);
        EXPECT_LT(fieldtest::MaxAbsDiff(g, expected), 1e-13);
        EXPECT_NE(g[0], 0.0);
        // The point after the stop is never summed and stays 0, while the point before it has
        // already been summed in full.
        EXPECT_EQ(g[2], 0.0);
    }
}

TEST(GravityField, MismatchedPointArraysUseTheShorterOne) {
    const TestModel m = MixedModel();
    arofdoubleM g;
    // There are three x values but only two z values, so only two points are computed.
    ASSERT_TRUE(GravityField(m.bodies, m.nodes, {0.0, 10.0, 20.0}, {-1.0, -1.0}, g).ok);
    EXPECT_EQ(g.size(), 2u);
}

} // namespace
} // namespace kv
