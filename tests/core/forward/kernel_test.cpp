// The vectorised edge kernel against the plain scalar edge formula.

#include <gtest/gtest.h>

#include <cmath>

#include "field_test_support.h"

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

} // namespace
} // namespace kv
