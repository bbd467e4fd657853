// The geometry inversion's Jacobian split across threads, and its damped solves from one
// decomposition of the normal matrix per step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../model/fixtures.h"
#include "../parallelguard.h"
#include "geomscenario.h"
#include "inversion/damping.h"
#include "inversion/geominversion.h"
#include "numerics/parallel.h"
#include "numerics/svd.h"

namespace kv {
namespace {

using test::At;
using test::kOneThread;
using test::kSplitEverything;
using test::PolicyGuard;

// Two bodies sharing the edge 5-6 (nodes shared by two rings collect both rings' derivatives),
// with both fields; `lift` m moves the free nodes up for the start model.
ModelState TwoBodies(double lift) {
    ModelState m =
        test::BoxWithBodies(500.0,
                            {At(300, 100 - lift), At(500, 120 - lift), At(520, 260 - lift),
                             At(320, 240), At(700, 110 - lift), At(720, 250)},
                            {{4, 5, 6, 7}, {5, 8, 9, 6}});
    m.bodies[1][0].params[kSlotDensity] = 0.4;
    m.bodies[1][0].params[kSlotSuscept] = 900.0;
    m.bodies[2][0].params[kSlotDensity] = -0.2;
    m.bodies[2][0].params[kSlotSuscept] = 300.0;
    return m;
}

using Scenario = test::GeometryScenario;

Scenario MakeScenario() {
    return test::MakeGeometryScenario(TwoBodies(0.0), TwoBodies(25.0), true, true, {61, 17.0, 6.0});
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

TEST(GeometryJacobian, SplitByColumnsGivesTheSameBitsAsOneThread) {
    ararofdoubleM j[2], n[2];
    arofdoubleM g[2];
    const ParallelPolicy policies[2] = {kOneThread, kSplitEverything};
    for (int i = 0; i < 2; ++i) {
        PolicyGuard guard(policies[i]);
        Scenario s = MakeScenario();
        GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
        ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
        // The split one over what an earlier step left: every element is summed afresh.
        if (i == 1) pass.j.assign(6, arofdoubleM(122, 1e300));
        GeometryJacobian(pass);
        j[i] = pass.j;
        n[i] = pass.n;
        g[i] = pass.g;
    }
    ASSERT_EQ(j[0].size(), 6u);
    ASSERT_EQ(j[0][0].size(), 122u);
    for (std::size_t k = 0; k < j[0].size(); ++k) {
        for (std::size_t c = 0; c < j[0][k].size(); ++c)
            ASSERT_TRUE(SameBits(j[0][k][c], j[1][k][c])) << "row " << k << " column " << c;
        for (std::size_t c = 0; c < n[0][k].size(); ++c)
            ASSERT_TRUE(SameBits(n[0][k][c], n[1][k][c]));
        EXPECT_TRUE(SameBits(g[0][k], g[1][k]));
    }
    // Node 5 lies on both rings: its row is not the derivative of one ring alone.
    EXPECT_NE(j[0][1][30], 0.0);
}

TEST(InvertGeometry, SplitPassMovesTheNodesExactlyAsOneThread) {
    Scenario single = MakeScenario();
    Scenario split = MakeScenario();
    GeometryPassResult a, b;
    {
        PolicyGuard guard(kOneThread);
        a = InvertGeometry(3, GeometryMode::Vertical, single.survey, single.view, single.forward);
    }
    {
        PolicyGuard guard(kSplitEverything);
        b = InvertGeometry(3, GeometryMode::Vertical, split.survey, split.view, split.forward);
    }
    EXPECT_EQ(a.steps, 3);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_TRUE(SameBits(a.sumOfSquares, b.sumOfSquares));
    for (std::size_t i = 0; i < single.view.nodes.size(); ++i)
        EXPECT_TRUE(SameBits(single.view.nodes[i].z, split.view.nodes[i].z)) << "node " << i;
    // The start was 25 m too shallow: the pass gets most of the way back.
    EXPECT_GT(single.view.nodes[4].z, 90.0);
}

// A rows x columns matrix of values spread over six decades, both signs.
ararofdoubleM RandomMatrix(std::size_t rows, std::size_t columns, std::mt19937& gen) {
    std::uniform_real_distribution<double> dist(-3.0, 3.0);
    ararofdoubleM j(rows, arofdoubleM(columns));
    for (arofdoubleM& row : j)
        for (double& e : row) e = dist(gen) * std::pow(10.0, dist(gen));
    return j;
}

TEST(NormalMatrix, EveryElementIsThePlainSumInColumnOrderOnAnyThreads) {
    // Shapes around the row blocks (4) and column panels (128) of the product, against the sum
    // written out, 0 + j_q[0]*j_r[0] + j_q[1]*j_r[1] + ..., bit for bit, on one thread and split.
    struct Shape {
        std::size_t rows, columns, used; // used: the columns summed (the rest are ignored)
    };
    const Shape shapes[] = {{1, 5, 5},    {3, 7, 7},     {4, 128, 128}, {5, 129, 129},
                            {9, 300, 250}, {17, 257, 257}, {40, 1000, 999}, {6, 0, 0}};
    std::mt19937 gen(23);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.columns);
        const ararofdoubleM j = RandomMatrix(shape.rows, shape.columns, gen);
        for (const ParallelPolicy policy : {kOneThread, kSplitEverything}) {
            PolicyGuard guard(policy);
            ararofdoubleM n;
            NormalMatrix(j, shape.used, n);
            ASSERT_EQ(n.size(), shape.rows);
            for (std::size_t q = 0; q < shape.rows; ++q) {
                ASSERT_EQ(n[q].size(), shape.rows);
                for (std::size_t r = 0; r < shape.rows; ++r) {
                    double sum = 0.0;
                    for (std::size_t c = 0; c < shape.used; ++c) sum += j[q][c] * j[r][c];
                    EXPECT_TRUE(SameBits(n[q][r], sum)) << q << ", " << r;
                }
            }
        }
    }
}

TEST(NormalRightSide, EveryElementIsThePlainSumInColumnOrder) {
    // Row counts around the blocks of four rows, against 0 + (obs[0] - pred[0])*j_q[0] + ...
    // written out, bit for bit; columns past `used` are ignored.
    struct Shape {
        std::size_t rows, columns, used;
    };
    const Shape shapes[] = {{1, 5, 5}, {3, 40, 37}, {4, 9, 9}, {9, 300, 250}, {6, 0, 0}};
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> dist(-3.0, 3.0);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.columns);
        const ararofdoubleM j = RandomMatrix(shape.rows, shape.columns, gen);
        arofdoubleM obs(shape.columns), pred(shape.columns);
        for (std::size_t c = 0; c < shape.columns; ++c) {
            obs[c] = dist(gen) * std::pow(10.0, dist(gen));
            pred[c] = dist(gen);
        }
        arofdoubleM g;
        NormalRightSide(j, obs, pred, shape.used, g);
        ASSERT_EQ(g.size(), shape.rows);
        for (std::size_t q = 0; q < shape.rows; ++q) {
            double sum = 0.0;
            for (std::size_t c = 0; c < shape.used; ++c) sum += (obs[c] - pred[c]) * j[q][c];
            EXPECT_TRUE(SameBits(g[q], sum)) << q;
        }
    }
}

// x from one decomposition against SolveSvd on the damped matrix, over a damping grid as the
// search spans it.
void ExpectSameSolvesOverTheGrid(const ararofdoubleM& n, const arofdoubleM& b) {
    DampedNormalSystem system;
    ASSERT_TRUE(DecomposeNormalMatrix(n, 0.0, system));
    double dMax = 0.0, dMin = INFINITY;
    for (std::size_t i = 0; i < n.size(); ++i) {
        dMax = std::max(dMax, n[i][i]);
        if (n[i][i] > 0.0) dMin = std::min(dMin, n[i][i]);
    }
    ASSERT_GT(dMax, 0.0);
    const double sLo = std::log(dMin / 5.0), sHi = std::log(10.0 * dMax);
    for (int k = 0; k < 18; ++k) {
        const double lambda = std::exp(sLo + (sHi - sLo) * k / 17.0);
        ararofdoubleM damped = n;
        for (std::size_t i = 0; i < n.size(); ++i) damped[i][i] += lambda;
        arofdoubleM expected, x;
        ASSERT_TRUE(SolveSvd(damped, b, expected));
        ASSERT_TRUE(SolveDampedNormal(system, lambda, b, x));
        double scale = 0.0;
        for (double e : expected) scale = std::max(scale, std::fabs(e));
        ASSERT_EQ(x.size(), expected.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], expected[i], 1e-10 * scale) << "lambda " << lambda << " i " << i;
        // And bit for bit the sums written out over the decomposition, each in index order:
        // t_i = (v_i . b) / (e_i + lambda) over the kept values, x[k] = sum over i of v_i[k]*t_i.
        const std::size_t size = n.size();
        double wMax = 0.0;
        for (double e : system.e) wMax = std::max(wMax, std::fabs(e + lambda));
        arofdoubleM t(size, 0.0);
        for (std::size_t i = 0; i < size; ++i) {
            const double value = system.e[i] + lambda;
            if (!(std::fabs(value) >= wMax * kSvdRelativeCutoff) || value == 0.0) continue;
            double sum = 0.0;
            for (std::size_t r = 0; r < size; ++r) sum += system.v[i * size + r] * b[r];
            t[i] = sum / value;
        }
        for (std::size_t r = 0; r < size; ++r) {
            double sum = 0.0;
            for (std::size_t i = 0; i < size; ++i) sum += system.v[i * size + r] * t[i];
            EXPECT_TRUE(SameBits(x[r], sum)) << "lambda " << lambda << " row " << r;
        }
    }
}

TEST(SolveDampedNormal, EqualsSolveSvdOfTheDampedMatrixForEveryDamping) {
    {
        SCOPED_TRACE("normal matrix of a geometry step");
        Scenario s = MakeScenario();
        GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
        ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
        GeometryJacobian(pass);
        ExpectSameSolvesOverTheGrid(pass.n, pass.g);
    }
    {
        // J*J^T of a 12 x 30 J of rank 8 (four rows repeat others), widely scaled: exact zero
        // eigenvalues and values far under the cut-off at weak damping.
        SCOPED_TRACE("rank-deficient");
        std::mt19937 gen(5);
        std::normal_distribution<double> normal;
        ararofdoubleM j(12, arofdoubleM(30));
        for (std::size_t r = 0; r < 8; ++r)
            for (double& e : j[r]) e = normal(gen) * std::pow(10.0, -static_cast<double>(r) / 2);
        for (std::size_t r = 8; r < 12; ++r) j[r] = j[r - 8];
        ararofdoubleM n;
        NormalMatrix(j, 30, n);
        arofdoubleM b(12);
        for (double& e : b) e = normal(gen);
        ExpectSameSolvesOverTheGrid(n, b);
    }
}

TEST(SolveDampedNormal, DampingAlreadyOnTheDiagonalIsTakenOff) {
    const ararofdoubleM n = {{4.0, 1.0}, {1.0, 3.0}};
    ararofdoubleM damped = n;
    damped[0][0] += 2.0;
    damped[1][1] += 2.0;
    DampedNormalSystem fromDamped, fromPlain;
    ASSERT_TRUE(DecomposeNormalMatrix(damped, 2.0, fromDamped));
    ASSERT_TRUE(DecomposeNormalMatrix(n, 0.0, fromPlain));
    arofdoubleM x, y, expected;
    ASSERT_TRUE(SolveDampedNormal(fromDamped, 0.5, {1.0, 2.0}, x));
    ASSERT_TRUE(SolveDampedNormal(fromPlain, 0.5, {1.0, 2.0}, y));
    // (N + 0.5 I) x = b by hand: [[4.5, 1], [1, 3.5]]^-1 (1, 2) = (1.5, 8) / 14.75.
    EXPECT_NEAR(x[0], 1.5 / 14.75, 1e-15);
    EXPECT_NEAR(x[1], 8.0 / 14.75, 1e-15);
    EXPECT_NEAR(y[0], x[0], 1e-15);
    EXPECT_NEAR(y[1], x[1], 1e-15);
}

TEST(SolveDampedNormal, ZeroMatrixAndBadInput) {
    DampedNormalSystem system;
    arofdoubleM x{7.0};
    EXPECT_FALSE(SolveDampedNormal(system, 1.0, {1.0}, x)); // not decomposed
    EXPECT_EQ(x, arofdoubleM{7.0});
    EXPECT_FALSE(DecomposeNormalMatrix({{1.0, 2.0}}, 0.0, system)); // not square
    EXPECT_FALSE(system.ok);
    ASSERT_TRUE(DecomposeNormalMatrix({{0.0, 0.0}, {0.0, 0.0}}, 0.0, system));
    EXPECT_FALSE(SolveDampedNormal(system, 1.0, {1.0}, x)); // b of the wrong length
    ASSERT_TRUE(SolveDampedNormal(system, 0.0, {1.0, 2.0}, x));
    EXPECT_EQ(x, (arofdoubleM{0.0, 0.0}));
}

} // namespace
} // namespace kv
