// The vectorised edge kernel against the plain scalar edge formula.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "field_test_support.h"
#include "forward/edgekernel.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::TestModel;

// 100 irregular 20-sided rings in a 10 x 10 grid, densities and susceptibilities of both signs.
TestModel GridModel() {
    TestModel m = fieldtest::BackgroundModel();
    for (int i = 0; i < 100; ++i) {
        const double cx = -900.0 + 200.0 * (i % 10), cz = 60.0 + 110.0 * (i / 10);
        std::vector<TPoint> ring;
        for (int k = 0; k < 20; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 20;
            const double r = 45.0 * (1.0 + 0.3 * std::sin(3.0 * a + i));
            ring.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
        }
        AddRing(m, 1 + i / 7, ring, 0.05 * (i % 9) - 0.2, 40.0 * (i % 13) - 200.0);
    }
    return m;
}

// Layers across a wide box whose rings share the nodes of their common boundaries.
TestModel LayerModel() {
    TestModel m = fieldtest::BackgroundModel();
    const int columns = 31, layers = 6;
    auto node = [&](int layer, int column) {
        return static_cast<std::int32_t>(m.nodes.size() - (layers + 1) * columns + layer * columns +
                                         column);
    };
    for (int l = 0; l <= layers; ++l) {
        for (int c = 0; c < columns; ++c) {
            Tnode n;
            n.x = -3000.0 + 200.0 * c;
            n.z = 20.0 + 150.0 * l + 40.0 * std::sin(0.7 * c + l);
            m.nodes.push_back(n);
        }
    }
    for (int l = 0; l < layers; ++l) {
        Polygon ring;
        ring.params = DefaultParamSlots();
        ring.params[kSlotDensity] = 0.1 * (l - 2);
        ring.params[kSlotSuscept] = 100.0 * (3 - l);
        for (int c = 0; c < columns; ++c) ring.nodes.push_back(node(l, c));
        for (int c = columns - 1; c >= 0; --c) ring.nodes.push_back(node(l + 1, c));
        m.bodies.push_back({ring});
    }
    return m;
}

void Points(arofdoubleM& x, arofdoubleM& z) {
    x.clear();
    z.clear();
    for (int i = 0; i < 397; ++i) {
        x.push_back(-1500.0 + 3000.0 * i / 396.0);
        // Mostly above the ground, some among the bodies.
        z.push_back(i % 5 == 0 ? 37.0 + 3.1 * (i % 211) : -1.0 - (i % 7));
    }
}

void ExpectCurvesClose(const arofdoubleM& fast, const arofdoubleM& plain) {
    ASSERT_EQ(fast.size(), plain.size());
    const double scale = fieldtest::MaxAbs(plain);
    ASSERT_GT(scale, 0.0);
    EXPECT_LE(fieldtest::MaxAbsDiff(fast, plain), 1e-12 * scale);
}

class KernelAgainstPlainFormula : public ::testing::TestWithParam<bool> {};

TEST_P(KernelAgainstPlainFormula, FieldsAndSensitivitiesAgree) {
    const TestModel m = GetParam() ? LayerModel() : GridModel();
    arofdoubleM x, z;
    Points(x, z);
    fieldtest::ReferenceJob job;
    job.normal.magnitude = 51000.0;
    job.normal.inclination = 64;
    job.normal.declination = 8;
    job.normal.azimuth = 75;
    arofdoubleM fast, plain;
    ararofdoubleM fastRows, plainRows;

    for (bool magnetic : {false, true}) {
        SCOPED_TRACE(magnetic ? "magnetic" : "gravity");
        job.magnetic = magnetic;
        job.sensitivity = false;
        ASSERT_EQ(fieldtest::ReferenceField(m, x, z, job, plain, plainRows), 0);
        ASSERT_TRUE((magnetic ? MagneticField(m.bodies, m.nodes, job.normal, x, z, fast)
                              : GravityField(m.bodies, m.nodes, x, z, fast))
                        .ok);
        ExpectCurvesClose(fast, plain);

        job.sensitivity = true;
        ASSERT_EQ(fieldtest::ReferenceField(m, x, z, job, plain, plainRows), 0);
        ASSERT_TRUE((magnetic ? MagneticSensitivity(m.bodies, m.nodes, job.normal, x, z, fastRows)
                              : GravitySensitivity(m.bodies, m.nodes, x, z, fastRows))
                        .ok);
        ASSERT_EQ(fastRows.size(), plainRows.size());
        for (std::size_t k = 0; k < fastRows.size(); ++k)
            ExpectCurvesClose(fastRows[k], plainRows[k]);
    }
}

std::string ModelName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "Layers" : "Grid";
}

INSTANTIATE_TEST_SUITE_P(Models, KernelAgainstPlainFormula, ::testing::Bool(), ModelName);

// The angle A and the logarithm L of one edge seen from the origin, read back through the
// kernel with unit weights.
struct EdgeValues {
    double angle, logRatio;
};

EdgeValues KernelEdge(double x1, double z1, double x2, double z2) {
    EdgeSet set;
    set.ex = {x1, x2};
    set.ez = {z1, z2};
    set.nx = set.nz = {0.0};
    set.qA = set.qL = {0.0};
    set.segmentEnd = {1};
    const double origin = 0.0;
    EdgeScratch scratch;
    EdgeValues v{0.0, 0.0};
    double* angleOut = &v.angle;
    set.pA = {1.0};
    set.pL = {0.0};
    AccumulateEdgeTerms(set, &origin, &origin, 1, &angleOut, scratch);
    double* logOut = &v.logRatio;
    set.pA = {0.0};
    set.pL = {1.0};
    AccumulateEdgeTerms(set, &origin, &origin, 1, &logOut, scratch);
    return v;
}

// The library's correctly rounded (to within an ulp) functions on the same, exactly formed
// cross and dot products: the node coordinates are integers below 2^26, so every product and
// sum of the edge formula is exact.
EdgeValues ReferenceEdge(double x1, double z1, double x2, double z2) {
    const double cross = x1 * z2 - x2 * z1;
    const double dot = x1 * x2 + z1 * z2;
    const double theta = std::atan2(std::fabs(cross), dot);
    return {cross > 0.0 ? -2.0 * theta : 2.0 * theta,
            std::log((x2 * x2 + z2 * z2) / (x1 * x1 + z1 * z1))};
}

void ExpectUlpClose(double fast, double exact, double ulps, const char* what) {
    const double eps = std::numeric_limits<double>::epsilon();
    EXPECT_LE(std::fabs(fast - exact), ulps * eps * std::fabs(exact) + 1e-300)
        << what << ": " << fast << " against " << exact;
}

TEST(EdgeKernelFunctions, AngleAndLogarithmWithinTwoUlpsEverywhere) {
    struct Edge {
        double x1, z1, x2, z2;
    };
    std::vector<Edge> edges = {
        {3, 4, 4, 3},            // a small angle, equal distances (L = 0)
        {-5, 1, 5, 1},           // the angle seen across: near pi
        {-5, 0, 5, 0},           // the point on the edge: 2 pi
        {5, 0, 10, 0},           // the point on the edge's line beyond it: 0
        {0, 7, 7, 0},            // a right angle
        {1, 0, 0, 1},            // a right angle, the other way round
        {-3, 4, 4, -3},          // obtuse
        {1, 1, 60000000, 1},     // distances 1.4 and 6e7: a large logarithm
        {60000000, 2, 1, 3},     // and its reverse
        {1, 0, 1, 1},            // ratios at the reduction's boundaries
        {16, 7, 16, 8},  {16, 11, 16, 12}, {1, 2, 2, 1},
    };
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes from 1 to 2^25 m, any quadrant.
        auto coordinate = [&] {
            const int bits = static_cast<int>(random() % 26);
            const auto magnitude = static_cast<double>(random() % (std::uint64_t{1} << bits));
            return random() % 2 ? -magnitude : magnitude;
        };
        Edge e{coordinate(), coordinate(), coordinate(), coordinate()};
        if ((e.x1 == 0 && e.z1 == 0) || (e.x2 == 0 && e.z2 == 0)) continue; // on a node
        edges.push_back(e);
    }
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << "edge (" << e.x1 << ", " << e.z1 << ") to (" << e.x2
                                        << ", " << e.z2 << ")");
        const EdgeValues fast = KernelEdge(e.x1, e.z1, e.x2, e.z2);
        const EdgeValues exact = ReferenceEdge(e.x1, e.z1, e.x2, e.z2);
        ExpectUlpClose(fast.angle, exact.angle, 2.0, "angle");
        // ln of the rounded quotient is itself half an ulp of the quotient off: the bound is on
        // the logarithm's absolute error where it is near 0.
        EXPECT_LE(std::fabs(fast.logRatio - exact.logRatio),
                  2.0 * std::numeric_limits<double>::epsilon() *
                      std::max(1.0, std::fabs(exact.logRatio)))
            << fast.logRatio << " against " << exact.logRatio;
    }
}

TEST(EdgeKernelFunctions, DistancesFarBelowAMillimetreAndAPointOnANode) {
    // Subnormal squared distances keep their exact ratio.
    const EdgeValues tiny = KernelEdge(0x1p-530, 0.0, 0.0, 3 * 0x1p-530);
    EXPECT_NEAR(tiny.logRatio, std::log(9.0), 1e-15);
    EXPECT_NEAR(tiny.angle, -std::numbers::pi, 1e-15);
    // A point on a node: the sums are not finite, and the kernel says so.
    EdgeSet set;
    set.ex = {0.0, 5.0};
    set.ez = {0.0, 5.0};
    set.nx = set.nz = set.pA = set.qA = {0.0};
    set.pL = {1.0};
    set.qL = {0.0};
    set.segmentEnd = {1};
    const double origin = 0.0;
    double sum = 0.0;
    double* out = &sum;
    EdgeScratch scratch;
    EXPECT_TRUE(AccumulateEdgeTerms(set, &origin, &origin, 1, &out, scratch));
    EXPECT_FALSE(std::isfinite(sum));
}

} // namespace
} // namespace kv
