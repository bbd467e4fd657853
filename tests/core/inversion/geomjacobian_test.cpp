// The geometry inversion's Jacobian formed edge by edge (both ends of an edge, and both fields at
// shared stations, from one evaluation of its geometry, by the vectorised kernel) against the
// plain sum of the exact node derivatives position by position: equal within 1e-12 of the
// largest value of each field's columns, and the same bits on one thread and split.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../model/fixtures.h"
#include "../parallelguard.h"
#include "geomscenario.h"
#include "inversion/edgederivative.h"
#include "inversion/geominversion.h"
#include "model/modelindex.h"

namespace kv {
namespace {

using test::At;

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The Jacobian as it was formed before edges were shared: every ring, every position whose node
// has a variable, AddNodeFieldDerivative of the gravity points into the row's first columns and
// of the magnetic points into the columns that follow.
ararofdoubleM PositionByPositionJacobian(const GeometryPass& pass) {
    const std::size_t u = static_cast<std::size_t>(std::max(pass.variables, 0));
    const std::size_t mg = pass.survey.gravityPresent ? pass.gravityX.size() : 0;
    const std::size_t mm = pass.survey.magneticPresent ? pass.magneticX.size() : 0;
    const Tnodes& nodes = pass.forward.calcNodes;
    const NormalField normal = SurveyNormalField(pass.survey);
    ararofdoubleM j(u, arofdoubleM(mg + mm, 0.0));
    ForEachOrdinaryRing(pass.forward.calcBodies, [&](int, int, const Polygon& ring) {
        const EdgeFieldSource gravity = RingFieldSource(InversionField::Gravity, ring, normal);
        const EdgeFieldSource magnetic = RingFieldSource(InversionField::Magnetic, ring, normal);
        const bool withGravity = mg > 0 && gravity.gravityStrength != 0.0;
        const bool withMagnetic =
            mm > 0 && (magnetic.jx != 0.0 || magnetic.jz != 0.0 || magnetic.jy != 0.0);
        for (std::size_t pos = 0; pos < ring.nodes.size(); ++pos) {
            const int k = nodes.at(static_cast<std::size_t>(ring.nodes[pos])).invindex;
            if (k < 0 || static_cast<std::size_t>(k) >= u) continue;
            double* row = j[static_cast<std::size_t>(k)].data();
            if (withGravity)
                AddNodeFieldDerivative(gravity, pass.mode, ring, pos, nodes, pass.gravityX.data(),
                                       pass.gravityZ.data(), mg, row);
            if (withMagnetic)
                AddNodeFieldDerivative(magnetic, pass.mode, ring, pos, nodes, pass.magneticX.data(),
                                       pass.magneticZ.data(), mm, row + mg);
        }
    });
    return j;
}

// Two bodies sharing the edge 5-6 (nodes 5 and 6 collect the derivatives of both), and a
// triangle of zero density beside them (no gravity derivatives at all).
ModelState ThreeBodies(double lift) {
    ModelState m = test::BoxWithBodies(
        500.0,
        {At(300, 100 - lift), At(500, 120 - lift), At(520, 260 - lift), At(320, 240),
         At(700, 110 - lift), At(720, 250), At(820, 300 + lift), At(900, 310), At(860, 420)},
        {{4, 5, 6, 7}, {5, 8, 9, 6}, {10, 11, 12}});
    m.bodies[1][0].params[kSlotDensity] = 0.4;
    m.bodies[1][0].params[kSlotSuscept] = 900.0;
    m.bodies[2][0].params[kSlotDensity] = -0.2;
    m.bodies[2][0].params[kSlotSuscept] = 300.0;
    m.bodies[3][0].params[kSlotDensity] = 0.0; // no gravity columns
    m.bodies[3][0].params[kSlotSuscept] = 500.0;
    return m;
}

struct JacobianCase {
    std::string name;
    GeometryMode mode;
    bool gravity, magnetic;
    double stationOffset; // magnetic stations beyond the gravity ones (0: the same points)
    int finiteBody;       // a body given a finite strike (0: none)
    int points = 150;     // more than one block of points, and not a multiple of one
    bool split = false;   // the points split across threads
};

const JacobianCase kJacobianCases[] = {
    {"samePointsVertical", GeometryMode::Vertical, true, true, 0.0, 0},
    {"samePointsHorizontal", GeometryMode::Horizontal, true, true, 0.0, 0},
    {"otherPointsVertical", GeometryMode::Vertical, true, true, 6.5, 0},
    {"otherPointsHorizontal", GeometryMode::Horizontal, true, true, 6.5, 0},
    {"gravityOnly", GeometryMode::Vertical, true, false, 0.0, 0},
    {"magneticOnly", GeometryMode::Horizontal, false, true, 0.0, 0},
    {"fewPoints", GeometryMode::Vertical, true, true, 0.0, 0, 3},
    // A prism beside a 2-D body, sharing the edge 5-6: the prism's derivatives stay its own.
    {"finiteNextTo2D", GeometryMode::Vertical, true, true, 0.0, 2},
    {"finiteNextTo2DHorizontal", GeometryMode::Horizontal, true, true, 6.5, 1},
};

class GeometryJacobianEdges : public ::testing::TestWithParam<JacobianCase> {};

// The largest magnitude of each field's columns of j: gravity's [0, mg), magnetic's after.
std::vector<double> FieldScales(const ararofdoubleM& j, std::size_t mg) {
    std::vector<double> scale(2, 0.0);
    for (const arofdoubleM& row : j)
        for (std::size_t col = 0; col < row.size(); ++col)
            scale[col < mg ? 0 : 1] = std::max(scale[col < mg ? 0 : 1], std::fabs(row[col]));
    return scale;
}

TEST_P(GeometryJacobianEdges, WithinRoundingOfPositionByPositionOnAnyThreads) {
    const JacobianCase& c = GetParam();
    ModelState truth = ThreeBodies(0.0);
    ModelState start = ThreeBodies(20.0);
    if (c.finiteBody > 0) {
        for (ModelState* m : {&truth, &start})
            SetStrike(m->bodies[static_cast<std::size_t>(c.finiteBody)][0].params,
                      Strike{400.0, 900.0});
    }
    ararofdoubleM j[2];
    ararofdoubleM expected;
    std::size_t mg = 0;
    const ParallelPolicy policies[2] = {test::kOneThread, test::kSplitEverything};
    for (int run = 0; run < 2; ++run) {
        test::PolicyGuard policy(policies[run]);
        test::GeometryScenario s =
            test::MakeGeometryScenario(truth, start, c.gravity, c.magnetic,
                                       {c.points, 1000.0 / (c.points - 1), c.stationOffset});
        GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, c.mode);
        ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
        GeometryJacobian(pass);
        j[run] = pass.j;
        if (run == 0) {
            expected = PositionByPositionJacobian(pass);
            mg = c.gravity ? pass.gravityX.size() : 0;
        }
    }

    const std::vector<double> scale = FieldScales(expected, mg);
    ASSERT_EQ(j[0].size(), expected.size());
    ASSERT_GT(expected.size(), 0u);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(j[0][k].size(), expected[k].size());
        ASSERT_EQ(j[1][k].size(), expected[k].size());
        for (std::size_t col = 0; col < expected[k].size(); ++col) {
            const double tolerance = 1e-12 * scale[col < mg ? 0 : 1];
            ASSERT_NEAR(j[0][k][col], expected[k][col], tolerance)
                << "row " << k << " column " << col;
            ASSERT_TRUE(SameBits(j[0][k][col], j[1][k][col])) << "row " << k << " column " << col;
        }
    }
    EXPECT_EQ(scale[0] > 0.0, c.gravity);
    EXPECT_EQ(scale[1] > 0.0, c.magnetic);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryJacobianEdges, ::testing::ValuesIn(kJacobianCases),
                         [](const auto& param) { return param.param.name; });

// One ring, the derivatives of chosen positions, for each source and both sources together,
// at points that include one on the line through an edge (beyond its end), one on an edge and
// one on a node: within 1e-12 of the largest value of AddNodeFieldDerivative's, rows left alone
// where their node does not move.
TEST(AddRingNodeDerivatives, EveryPositionAndSourceAsAddNodeFieldDerivative) {
    Tnodes nodes{At(100, 100), At(300, 120), At(280, 300), At(150, 260), At(90, 200)};
    Polygon ring{{0, 1, 2, 3, 4}, DefaultParamSlots()};
    ring.params[kSlotDensity] = 0.3;
    ring.params[kSlotSuscept] = 700.0;
    NormalField normal;
    normal.magnitude = 48000.0;
    normal.inclination = 58;
    normal.declination = 4;
    normal.azimuth = 75;
    arofdoubleM x, z;
    for (int i = 0; i < 70; ++i) {
        x.push_back(-50.0 + 7.0 * i);
        z.push_back(-3.0);
    }
    x.push_back(500.0); // on the line through the edge 0-1, beyond node 1
    z.push_back(140.0);
    x.push_back(200.0); // on the edge 0-1
    z.push_back(110.0);
    x.push_back(280.0); // on node 2
    z.push_back(300.0);
    const std::size_t count = x.size();
    const EdgeFieldSource gravity = RingFieldSource(InversionField::Gravity, ring, normal);
    const EdgeFieldSource magnetic = RingFieldSource(InversionField::Magnetic, ring, normal);
    const std::vector<std::vector<bool>> movingSets{{true, true, true, true, true},
                                                    {false, true, false, false, true},
                                                    {false, false, true, false, false}};
    for (const GeometryMode mode : {GeometryMode::Vertical, GeometryMode::Horizontal}) {
        for (const std::vector<bool>& moving : movingSets) {
            for (const std::vector<EdgeFieldSource>& sources :
                 {std::vector{gravity}, std::vector{magnetic}, std::vector{gravity, magnetic}}) {
                // Row per position: the sources' columns side by side, each of `count` points.
                const std::size_t width = sources.size() * count;
                std::vector<arofdoubleM> got(5, arofdoubleM(width, 0.25));
                std::vector<arofdoubleM> want = got;
                std::vector<double*> rows(5, nullptr);
                std::vector<std::size_t> offsets;
                for (std::size_t k = 0; k < sources.size(); ++k) offsets.push_back(k * count);
                for (std::size_t pos = 0; pos < 5; ++pos) {
                    if (!moving[pos]) continue;
                    rows[pos] = got[pos].data();
                    for (std::size_t k = 0; k < sources.size(); ++k)
                        AddNodeFieldDerivative(sources[k], mode, ring, pos, nodes, x.data(),
                                               z.data(), count, want[pos].data() + k * count);
                }
                AddRingNodeDerivatives(sources.data(), sources.size(), mode, ring, nodes, x.data(),
                                       z.data(), count, rows.data(), offsets.data());
                double scale = 0.0;
                for (const arofdoubleM& row : want)
                    for (const double v : row) scale = std::max(scale, std::fabs(v - 0.25));
                ASSERT_GT(scale, 0.0);
                for (std::size_t pos = 0; pos < 5; ++pos)
                    for (std::size_t col = 0; col < width; ++col) {
                        if (!moving[pos])
                            ASSERT_EQ(got[pos][col], 0.25);
                        else
                            ASSERT_NEAR(got[pos][col], want[pos][col], 1e-12 * scale)
                                << "position " << pos << " column " << col;
                    }
            }
        }
    }
}

} // namespace
} // namespace kv
