/*
 * Checks that gravity and magnetic fields summed slice by slice over a model's rings match the
 * same sums taken in one call. ManyRings builds a model of forty rings. The test gathers its
 * contributing rings and gravity sources once, then compares SlicedField and SlicedFieldPair with
 * PolygonField and PolygonFieldPair for three slice sizes, with and without a station moved onto a
 * ring node. It then compares the public GravityAndMagneticField with GravityField and
 * MagneticField called for one ring at a time and summed. Each tolerance scales with the largest
 * value in the single-call result.
 */
#include "forward/ringslices.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "field_test_support.h"
#include "forward/gravity.h"
#include "forward/magnetic.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::BackgroundModel;
using fieldtest::RegularPolygon;
using fieldtest::TestModel;

// Forty rings of different shapes, strengths and strike lengths side by side.
TestModel ManyRings() {
    TestModel m = BackgroundModel();
    for (int i = 0; i < 40; ++i) {
        // Ring i goes into body 1 + i % 7, so bodies 1 to 5 get six rings each and bodies 6 and 7
        // get five. The other arguments vary with i, so the rings differ in place, corner count
        // and properties.
        const std::size_t ring = AddRing(m, 1 + static_cast<std::size_t>(i % 7),
                                         RegularPolygon(-2000.0 + 100.0 * i, 300.0 + 7.0 * i,
                                                        40.0, 3 + i % 5, 0.1 * i),
                                         0.1 + 0.01 * i, 100.0 - 3.0 * i);
        // The values of i with i % 9 == 4 below forty are 4, 13, 22 and 31, so four rings get
        // their own strike and remanence while the rest keep the defaults.
        if (i % 9 == 4) {
            Polygon& p = m.bodies[1 + static_cast<std::size_t>(i % 7)][ring];
            SetStrike(p.params, Strike{800.0 + i, 500.0});
            SetRemanence(p.params, Remanence{0.5, 30.0, 10.0});
        }
    }
    return m;
}

// Gives the largest absolute value, or 0 for an empty vector.
double Largest(const arofdoubleM& v) {
    double m = 0.0;
    for (const double x : v) m = std::max(m, std::fabs(x));
    return m;
}

void ExpectClose(const arofdoubleM& sliced, const arofdoubleM& whole) {
    ASSERT_EQ(sliced.size(), whole.size());
    // The bound is relative to the largest whole value, so entries near zero are held to the same
    // absolute limit; an all-zero result gives a tolerance of 0 and needs an exact match.
    const double tolerance = 1e-12 * Largest(whole);
    for (std::size_t p = 0; p < whole.size(); ++p) EXPECT_NEAR(sliced[p], whole[p], tolerance);
}

// A model cut into slices of a few rings gives the fields of one call to the last bits, and a
// point on a node of a ring in a later slice stops the sums where the one call stops them.
TEST(SlicedField, SlicesAgreeWithOneCall) {
    const TestModel m = ManyRings();
    NormalField normal;
    normal.magnitude = 50000;
    normal.inclination = 60;
    normal.declination = 10;
    normal.azimuth = 30;
    struct Case {
        const char* name;
        std::size_t nodePoint; // 0: none; else this point (1-based) lies on a node
    };
    for (const Case& c : {Case{"no point on a node", 0}, Case{"a point on a node", 7}}) {
        SCOPED_TRACE(c.name);
        arofdoubleM x, z;
        for (int p = 0; p < 12; ++p) {
            x.push_back(-2500.0 + 450.0 * p);
            z.push_back(-5.0 - p);
        }
        if (c.nodePoint != 0) {
            // Puts the 1-based station nodePoint exactly on the second node of the last ring of
            // body 3, so a later slice, not the first, meets the node.
            const Tnode& n = m.nodes[static_cast<std::size_t>(m.bodies[3].back().nodes[1])];
            x[c.nodePoint - 1] = n.x;
            z[c.nodePoint - 1] = n.z;
        }
        // Rings, sources and the job are built once and shared by every slice size and by both
        // routines, so any difference comes from the slicing alone.
        const std::vector<const Polygon*> rings = detail::ContributingRings(m.bodies);
        const auto gravity = detail::GravitySources(rings, false);
        const detail::FieldJob gravityJob = detail::GravityJob();
        // Sizes 9 and 20 split the rings into several slices, the last one partly filled; 64 is
        // more than the forty rings ManyRings adds.
        for (const std::size_t slice : {std::size_t{9}, std::size_t{20}, std::size_t{64}}) {
            SCOPED_TRACE(slice);
            arofdoubleM whole, sliced;
            const FieldResult w =
                detail::PolygonField(gravity, m.nodes, x, z, gravityJob, &whole, nullptr);
            const FieldResult s =
                detail::SlicedField(gravity, m.nodes, x, z, gravityJob, sliced, nullptr, slice);
            // Status, failing station and message must all match, so a node hit in a later slice
            // must stop the sums just as the single call does.
            EXPECT_EQ(s.ok, w.ok);
            EXPECT_EQ(s.point, w.point);
            EXPECT_EQ(s.message, w.message);
            ExpectClose(sliced, whole);

            arofdoubleM g1, g2, t1, t2;
            // Both halves of the pair are gravity, so each half is compared with its own
            // single-call result.
            const detail::FieldPairResult wp = detail::PolygonFieldPair(
                gravity, gravityJob, gravity, gravityJob, m.nodes, x, z, g1, t1);
            const detail::FieldPairResult sp = detail::SlicedFieldPair(
                gravity, gravityJob, gravity, gravityJob, m.nodes, x, z, g2, t2, nullptr, slice);
            EXPECT_EQ(sp.first.point, wp.first.point);
            EXPECT_EQ(sp.second.point, wp.second.point);
            ExpectClose(g2, g1);
            ExpectClose(t2, t1);
        }
        // The public routines against the sum of their rings taken one ring at a time.
        arofdoubleM g, t, gSum(x.size(), 0.0), tSum(x.size(), 0.0);
        const FieldPair both = GravityAndMagneticField(m.bodies, m.nodes, normal, x, z, g, t);
        // The failing point is reported 1-based and is 0 when no station lies on a node, the same
        // convention as nodePoint.
        EXPECT_EQ(both.gravity.point, static_cast<int>(c.nodePoint));
        // The per-ring comparison runs only when no station sits on a node, since every per-ring
        // call must succeed.
        if (c.nodePoint == 0) {
            for (const Polygon* ring : rings) {
                arofdoubleM g1, t1;
                ASSERT_TRUE(GravityField(std::vector<const Polygon*>{ring}, m.nodes, x, z, g1).ok);
                ASSERT_TRUE(
                    MagneticField(std::vector<const Polygon*>{ring}, m.nodes, normal, x, z, t1).ok);
                // Fields are linear in the sources, so the per-ring fields summed station by
                // station must equal the field of all rings together.
                for (std::size_t p = 0; p < x.size(); ++p) gSum[p] += g1[p], tSum[p] += t1[p];
            }
            ExpectClose(g, gSum);
            ExpectClose(t, tSum);
        }
    }
}

} // namespace
} // namespace kv
