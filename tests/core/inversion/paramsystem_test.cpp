// The damped least-squares steps of the parameter inversion on plain arrays: the damping trial,
// the damping search (scan, smoothing, spline search) and whole runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "inversion/paramsystem.h"
#include "numerics/spline.h"

namespace kv {
namespace {

// J (P x M) with rows that look like smooth anomalies of separate bodies: well conditioned.
ararofdoubleM SmoothRows(std::size_t p, std::size_t m) {
    ararofdoubleM j(p, arofdoubleM(m));
    for (std::size_t q = 0; q < p; ++q) {
        const double centre = (static_cast<double>(q) + 0.5) / static_cast<double>(p);
        for (std::size_t k = 0; k < m; ++k) {
            const double x = static_cast<double>(k) / static_cast<double>(m - 1) - centre;
            j[q][k] = 3.0 / (1.0 + 40.0 * x * x);
        }
    }
    return j;
}

arofdoubleM Predict(const ararofdoubleM& j, const arofdoubleM& m) {
    arofdoubleM pred(j.empty() ? 0 : j[0].size(), 0.0);
    for (std::size_t q = 0; q < j.size(); ++q)
        for (std::size_t k = 0; k < pred.size(); ++k) pred[k] += j[q][k] * m[q];
    return pred;
}

TEST(ParameterSystem, NormalMatrixIsSymmetricProductAndGradientIsResidualProjection) {
    const ararofdoubleM j = {{1.0, 2.0, 0.0}, {0.5, -1.0, 3.0}};
    const arofdoubleM obs = {1.0, 0.0, 2.0};
    const ParameterSystem sys = MakeParameterSystem(j, obs, {2.0, -1.0});
    ASSERT_EQ(sys.n.size(), 2u);
    EXPECT_DOUBLE_EQ(sys.n[0][0], 5.0);
    EXPECT_DOUBLE_EQ(sys.n[1][1], 10.25);
    EXPECT_DOUBLE_EQ(sys.n[0][1], -1.5);
    EXPECT_DOUBLE_EQ(sys.n[1][0], -1.5);
    // pred = J^T m = (1.5, 5, -3); obs - pred = (-0.5, -5, 5)
    EXPECT_EQ(sys.pred, (arofdoubleM{1.5, 5.0, -3.0}));
    EXPECT_DOUBLE_EQ(sys.g[0], -0.5 - 10.0);
    EXPECT_DOUBLE_EQ(sys.g[1], -0.25 + 5.0 + 15.0);
    EXPECT_EQ(sys.lambdaApplied, 0.0);
}

TEST(ParameterSystem, SingleUnknownTrialIsClosedForm) {
    // P = 1: every trial step is g / (sum J^2 + lambda), whatever trials came before.
    const ararofdoubleM j = {{1.0, 2.0, -2.0}};
    const arofdoubleM obs = {3.0, 1.0, -4.0};
    ParameterSystem sys = MakeParameterSystem(j, obs, {0.5});
    const double d = 9.0;
    const double g = sys.g[0];
    EXPECT_DOUBLE_EQ(g, (3.0 - 0.5) + 2.0 * (1.0 - 1.0) - 2.0 * (-4.0 + 1.0));
    for (double s : {std::log(20.0 * d), std::log(0.1 * d), 0.0, std::log(3.0)}) {
        const double rss = TryDamping(sys, s);
        const double lambda = std::exp(s);
        EXPECT_DOUBLE_EQ(sys.lambdaApplied, lambda);
        EXPECT_NEAR(sys.n[0][0], d + lambda, 1e-12 * (d + lambda));
        EXPECT_NEAR(sys.dm[0], g / (d + lambda), 1e-12);
        EXPECT_NEAR(sys.m[0], 0.5 + g / (d + lambda), 1e-12);
        double expected = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double r = j[0][k] * sys.m[0] - obs[k];
            expected += r * r;
        }
        EXPECT_NEAR(rss, expected, 1e-12);
    }
    // The start of the step is untouched by the trials.
    EXPECT_EQ(sys.mSaved, arofdoubleM{0.5});
}

TEST(ParameterSystem, InitialDampingInterval) {
    struct Case {
        std::vector<double> diagonal;
        bool ok;
        double lo, hi;
    };
    const Case cases[] = {
        {{9.0}, true, 0.9, 180.0},         // P = 1: [0.1 d, 20 d]
        {{1.0, 100.0}, true, 0.1, 2000.0}, // a tenth of the weakest
        {{1e-6, 1.0}, true, 1e-4, 20.0},   // but not below 1e-4 of the strongest
        {{0.0, 5.0}, true, 5e-4, 100.0},   // a zero row does not pull it to 0
        {{0.0, 0.0}, false, -1.0, -1.0},   // no positive diagonal: no interval
        {{}, false, -1.0, -1.0},           // P = 0
    };
    for (const Case& c : cases) {
        ararofdoubleM n(c.diagonal.size(), arofdoubleM(c.diagonal.size(), 0.0));
        for (std::size_t q = 0; q < n.size(); ++q) n[q][q] = c.diagonal[q];
        double lo = -1.0;
        double hi = -1.0;
        EXPECT_EQ(InitialDampingInterval(n, lo, hi), c.ok);
        EXPECT_DOUBLE_EQ(lo, c.lo);
        EXPECT_DOUBLE_EQ(hi, c.hi);
    }
}

// The spline search over the smoothed misfit, done the slow way.
double ExpectedBest(const DampingScan& scan, double sLo, double sHi) {
    double best = 1e19;
    double tBest = std::numeric_limits<double>::quiet_NaN();
    for (int j = 0; j <= 25; ++j) {
        const double t = sLo + (sHi - sLo) * j / 25.0;
        const double value = SplineInterpolate(scan.s, scan.w, t);
        if (value < best) {
            best = value;
            tBest = t;
        }
    }
    return tBest;
}

TEST(DampingScan, FallingMisfitScansAllNodesAndSmooths) {
    const double sLo = -3.0;
    const double sHi = 4.0;
    std::vector<double> tried;
    const DampingScan scan = ScanDamping(sLo, sHi, [&](double s) {
        tried.push_back(s);
        return std::exp(s) + 1.0;
    });
    ASSERT_EQ(scan.end, DampingEnd::Chosen);
    EXPECT_EQ(scan.trials, 15);
    ASSERT_EQ(tried.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_DOUBLE_EQ(scan.s[k], sLo + (sHi - sLo) * k / 14.0);
        EXPECT_EQ(tried[14 - k], scan.s[k]); // from strong damping to weak
        EXPECT_DOUBLE_EQ(scan.v[k], std::log(std::exp(scan.s[k]) + 1.0));
    }
    const arofdoubleM& v = scan.v;
    EXPECT_DOUBLE_EQ(scan.w[0], (2 * v[0] + v[1]) / 3);
    EXPECT_DOUBLE_EQ(scan.w[7], (2 * v[7] + v[6] + v[8]) / 4);
    EXPECT_DOUBLE_EQ(scan.w[14], (2 * v[14] + v[13]) / 3);
    // The misfit keeps falling toward weak damping: the weakest end wins.
    EXPECT_EQ(scan.tBest, sLo);
    EXPECT_EQ(scan.tBest, ExpectedBest(scan, sLo, sHi));
}

TEST(DampingScan, RisingMisfitStopsScanAndRanksWeakerDampingsAbove) {
    // ln misfit = (s - 1.2)^2, nodes every 0.5 from -4 to 3: coming from s = 3 the misfit falls
    // down to the node s = 1.0 (k = 10) and rises at s = 0.5 (k = 9), where the scan stops.
    const double sLo = -4.0;
    const double sHi = 3.0;
    const DampingScan scan =
        ScanDamping(sLo, sHi, [](double s) { return std::exp((s - 1.2) * (s - 1.2)); });
    ASSERT_EQ(scan.end, DampingEnd::Chosen);
    EXPECT_EQ(scan.trials, 6);
    const double vStop = (0.5 - 1.2) * (0.5 - 1.2);
    EXPECT_NEAR(scan.v[9], vStop, 1e-12);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(scan.v[i], vStop + 1.0, 1e-12);
    for (int i = 10; i < 15; ++i)
        EXPECT_NEAR(scan.v[i], (scan.s[i] - 1.2) * (scan.s[i] - 1.2), 1e-12);
    EXPECT_EQ(scan.tBest, ExpectedBest(scan, sLo, sHi));
    EXPECT_NEAR(scan.tBest, 1.2, 0.3); // the fine-grid point next to the minimum
}

TEST(DampingScan, OverflowAtStrongDampingEndsScan) {
    const DampingScan scan = ScanDamping(0.0, 14.0, [](double) { return 1e19; });
    ASSERT_EQ(scan.end, DampingEnd::Chosen);
    EXPECT_EQ(scan.trials, 1);
    const double v14 = std::log(1e19);
    EXPECT_DOUBLE_EQ(scan.v[14], v14);
    for (int i = 0; i < 14; ++i) EXPECT_DOUBLE_EQ(scan.v[i], v14 + 1.0);
    EXPECT_EQ(scan.tBest, ExpectedBest(scan, 0.0, 14.0));
    EXPECT_GT(scan.tBest, 12.0); // near the only misfit that was computed
}

TEST(DampingScan, EqualMisfitsChooseWeakestDamping) {
    const DampingScan scan = ScanDamping(-2.0, 5.0, [](double) { return 7.0; });
    ASSERT_EQ(scan.end, DampingEnd::Chosen);
    EXPECT_EQ(scan.trials, 15); // equal is not rising
    EXPECT_EQ(scan.tBest, -2.0);
}

TEST(DampingScan, PerfectFitStopAndBadInput) {
    int calls = 0;
    DampingScan scan = ScanDamping(0.0, 1.0, [&](double) { return ++calls == 3 ? 0.0 : 5.0; });
    EXPECT_EQ(scan.end, DampingEnd::PerfectFit);
    EXPECT_EQ(scan.trials, 3);
    EXPECT_EQ(scan.tBest, scan.s[12]);

    int pauses = 0;
    scan = ScanDamping(
        0.0, 1.0, [](double) { return 5.0; },
        [&](int trial) {
            EXPECT_EQ(trial, pauses);
            return ++pauses < 5;
        });
    EXPECT_EQ(scan.end, DampingEnd::Stopped);
    EXPECT_EQ(scan.trials, 4);
    EXPECT_EQ(pauses, 5);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ScanDamping(0.0, 1.0, [&](double) { return nan; }).end, DampingEnd::NotFinite);
    EXPECT_EQ(ScanDamping(0.0, 1.0, [&](double) { return inf; }).end, DampingEnd::NotFinite);
    for (auto [lo, hi] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {-inf, 1.0}, {0.0, nan}}) {
        calls = 0;
        scan = ScanDamping(lo, hi, [&](double) { return ++calls, 1.0; });
        EXPECT_EQ(scan.end, DampingEnd::NotFinite);
        EXPECT_EQ(calls, 0);
    }
}

TEST(DampingScan, AGridThatDoesNotStopEvaluatesEveryNodeAndAFailedTrialEndsIt) {
    // The geometry inversion's grid: 18 nodes, all tried although the misfit rises after s = 8.
    const DampingGrid every{18, 26, false};
    int calls = 0;
    const auto bowl = [&](double s) -> std::optional<double> {
        ++calls;
        return std::exp((s - 8.0) * (s - 8.0) / 10.0);
    };
    DampingScan scan = ScanDamping(0.0, 17.0, bowl, {}, every);
    EXPECT_EQ(scan.end, DampingEnd::Chosen);
    EXPECT_EQ(calls, 18);
    EXPECT_EQ(scan.trials, 18);
    EXPECT_DOUBLE_EQ(scan.v[0], 6.4); // ln of the misfit at s = 0, tried although it rose
    EXPECT_NEAR(scan.tBest, 8.0, 17.0 / 25.0);
    // The parameter grid stops where the misfit starts to grow.
    calls = 0;
    EXPECT_EQ(ScanDamping(0.0, 14.0, bowl).end, DampingEnd::Chosen);
    EXPECT_LT(calls, 15);

    calls = 0;
    scan = ScanDamping(
        0.0, 17.0,
        [&](double) -> std::optional<double> {
            if (++calls == 3) return std::nullopt;
            return 5.0;
        },
        {}, every);
    EXPECT_EQ(scan.end, DampingEnd::TrialFailed);
    EXPECT_EQ(scan.trials, 3);
    EXPECT_EQ(calls, 3);
}

TEST(ParameterRun, SingleUnknownFirstStepIsClosedForm) {
    const ararofdoubleM j = {{1.0, 2.0, -2.0, 0.5}};
    const double d = 1.0 + 4.0 + 4.0 + 0.25;
    const arofdoubleM obs = Predict(j, {3.0});
    const ParameterRunResult r = SolveParameterSystem(j, obs, {1.0}, 1);
    ASSERT_EQ(r.end, ParameterRunEnd::Completed);
    EXPECT_EQ(r.steps, 1);
    // The misfit falls toward weak damping, so the first step takes the weak end of
    // [0.1 d, 20 d]: m = 1 + g/(d + 0.1 d) with g = d * (3 - 1).
    EXPECT_NEAR(r.lambda, 0.1 * d, 1e-12 * d);
    EXPECT_NEAR(r.m[0], 1.0 + 2.0 * d / (1.1 * d), 1e-12);
}

TEST(ParameterRun, RecoversParametersFromExactData) {
    const ararofdoubleM j = SmoothRows(6, 80);
    const arofdoubleM truth = {0.3, -0.2, 0.45, 0.1, -0.05, 0.25};
    const arofdoubleM obs = Predict(j, truth);
    const arofdoubleM start = {0.0, 0.1, 0.2, -0.3, 0.4, 0.0};
    const ParameterRunResult r = SolveParameterSystem(j, obs, start, kParameterInversionSteps);
    ASSERT_TRUE(r.end == ParameterRunEnd::Completed || r.end == ParameterRunEnd::PerfectFit);
    for (std::size_t q = 0; q < truth.size(); ++q)
        EXPECT_NEAR(r.m[q], truth[q], 1e-6 * std::fabs(truth[q])) << q;
}

TEST(ParameterRun, ZeroRowKeepsItsParameter) {
    ararofdoubleM j = SmoothRows(4, 40);
    for (double& e : j[2]) e = 0.0;
    const arofdoubleM obs = Predict(j, {1.0, 2.0, 99.0, -1.0});
    const ParameterRunResult r = SolveParameterSystem(j, obs, {0.0, 0.0, 7.5, 0.0}, 10);
    ASSERT_TRUE(r.end == ParameterRunEnd::Completed || r.end == ParameterRunEnd::PerfectFit);
    EXPECT_NEAR(r.m[2], 7.5, 1e-12);
    EXPECT_NEAR(r.m[0], 1.0, 1e-6);
    EXPECT_NEAR(r.m[3], -1.0, 1e-6);
}

TEST(ParameterRun, ProgressReportsEveryCoarseTrialAndStopKeepsStart) {
    const ararofdoubleM j = SmoothRows(3, 30);
    const arofdoubleM obs = Predict(j, {1.0, 2.0, 3.0});
    const arofdoubleM start = {0.0, 0.0, 0.0};

    std::vector<InversionProgress> seen;
    ParameterRunResult r = SolveParameterSystem(
        j, obs, start, 2,
        [&](const InversionProgress& p) {
            seen.push_back(p);
            return true;
        },
        InversionField::Magnetic);
    ASSERT_EQ(r.end, ParameterRunEnd::Completed);
    ASSERT_EQ(seen.size(), 30u); // 15 coarse trials per step on a falling misfit
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].field, InversionField::Magnetic);
        EXPECT_EQ(seen[i].step, static_cast<int>(i / 15));
        EXPECT_EQ(seen[i].steps, 2);
        EXPECT_EQ(seen[i].trial, static_cast<int>(i % 15));
        EXPECT_EQ(seen[i].stage, InversionStage::Trial);
    }
    double sumAtStart = 0.0;
    for (double o : obs) sumAtStart += o * o;
    EXPECT_DOUBLE_EQ(seen[0].sumOfSquares, sumAtStart);
    EXPECT_LT(seen[15].sumOfSquares, sumAtStart);

    int calls = 0;
    r = SolveParameterSystem(j, obs, start, 10, [&](const InversionProgress&) {
        return ++calls < 20; // stops in the second step
    });
    EXPECT_EQ(r.end, ParameterRunEnd::Stopped);
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(r.m, start);
}

TEST(ParameterRun, DegenerateSystemsEndQuietly) {
    const arofdoubleM obs = {1.0, 2.0};
    ParameterRunResult r = SolveParameterSystem({}, obs, {}, 10);
    EXPECT_EQ(r.end, ParameterRunEnd::NoUnknowns);

    r = SolveParameterSystem({{0.0, 0.0}, {0.0, 0.0}}, obs, {1.0, 2.0}, 10);
    EXPECT_EQ(r.end, ParameterRunEnd::NoSensitivity);
    EXPECT_EQ(r.m, (arofdoubleM{1.0, 2.0}));

    r = SolveParameterSystem({{}, {}}, {}, {1.0, 2.0}, 10); // no observation points
    EXPECT_EQ(r.end, ParameterRunEnd::NoSensitivity);

    r = SolveParameterSystem({{1.0, 2.0}}, obs, {1.0, 2.0}, 10);
    EXPECT_EQ(r.end, ParameterRunEnd::Refused);
    r = SolveParameterSystem({{1.0}}, obs, {1.0}, 10);
    EXPECT_EQ(r.end, ParameterRunEnd::Refused);

    r = SolveParameterSystem({{1.0, 2.0}}, obs, {0.5}, 0);
    EXPECT_EQ(r.end, ParameterRunEnd::Completed);
    EXPECT_EQ(r.m, arofdoubleM{0.5});
}

TEST(ParameterRun, ExactFitEndsWithCurrentParameters) {
    const ararofdoubleM j = SmoothRows(3, 20);
    const arofdoubleM m = {0.5, -1.0, 2.0};
    const ParameterRunResult r = SolveParameterSystem(j, Predict(j, m), m, 10);
    EXPECT_EQ(r.end, ParameterRunEnd::PerfectFit);
    EXPECT_EQ(r.steps, 1);
    EXPECT_EQ(r.m, m);
    EXPECT_EQ(r.sumOfSquares, 0.0);
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// The run as it was made before the decomposition was shared: J*J^T formed, and every damping
// trial solved by SolveSvd on the damped matrix (TryDamping through ChooseDamping).
ParameterRunResult RunWithSvdPerTrial(const ararofdoubleM& j, const arofdoubleM& obs,
                                      const arofdoubleM& m0, int iterations) {
    ParameterRunResult result;
    ParameterSystem sys = MakeParameterSystem(j, obs, m0);
    double lambdaLo = 0.0, lambdaHi = 0.0;
    if (!InitialDampingInterval(sys.n, lambdaLo, lambdaHi)) {
        result.end = ParameterRunEnd::NoSensitivity;
        return result;
    }
    for (int step = 0; step < iterations; ++step) {
        DampingProgressContext context;
        context.sumOfSquares = PredictParameterSystem(sys);
        UpdateGradient(sys);
        sys.mSaved = sys.m;
        const DampingChoice choice =
            ChooseDamping(sys, std::log(lambdaLo), std::log(lambdaHi), {}, context);
        result.m = sys.m;
        result.sumOfSquares = choice.sumOfSquares;
        if (choice.end != DampingEnd::Chosen) {
            result.end = choice.end == DampingEnd::PerfectFit ? ParameterRunEnd::PerfectFit
                                                               : ParameterRunEnd::NotFinite;
            return result;
        }
        result.steps = step + 1;
        result.lambda = choice.lambda;
        lambdaLo = 0.1 * choice.lambda;
        lambdaHi = 10.0 * choice.lambda;
    }
    return result;
}

// J of P bodies seen at M points: smooth, overlapping anomalies with a pseudo-random amplitude,
// plus `duplicates` repeated rows (a rank-deficient J*J^T).
ararofdoubleM OverlappingRows(std::size_t p, std::size_t m, std::size_t duplicates,
                              unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> amp(0.5, 2.0), width(5.0, 60.0);
    ararofdoubleM j(p, arofdoubleM(m));
    for (std::size_t q = 0; q < p; ++q) {
        const double centre = (static_cast<double>(q) + 0.5) / static_cast<double>(p);
        const double a = amp(gen), w = width(gen);
        for (std::size_t k = 0; k < m; ++k) {
            const double x = static_cast<double>(k) / static_cast<double>(m - 1) - centre;
            j[q][k] = a / (1.0 + w * x * x);
        }
    }
    for (std::size_t d = 0; d < duplicates && d + 1 < p; ++d) j[p - 1 - d] = j[d];
    return j;
}

TEST(ParameterRun, SharedDecompositionGivesTheStepsOfOneSolvePerDamping) {
    // Fewer, as many and more unknowns than points (the last two decompose J^T*J), a
    // rank-deficient J and several steps: the same dampings, and parameters and misfits equal
    // to those of the solve per damping up to rounding.
    struct Case {
        const char* what;
        std::size_t p, m, duplicates;
        int iterations;
        double noise;
    };
    const Case cases[] = {
        {"fewer unknowns than points", 12, 90, 0, 3, 0.01},
        {"as many unknowns as points", 30, 30, 0, 2, 0.05},
        {"more unknowns than points", 70, 25, 0, 3, 0.02},
        {"repeated rows", 16, 50, 3, 2, 0.01},
        {"repeated rows, more unknowns", 60, 20, 5, 2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ararofdoubleM j = OverlappingRows(c.p, c.m, c.duplicates, 7);
        arofdoubleM truth(c.p);
        for (std::size_t q = 0; q < c.p; ++q) truth[q] = std::sin(1.3 * static_cast<double>(q));
        arofdoubleM obs = Predict(j, truth);
        for (std::size_t k = 0; k < c.m; ++k) obs[k] += c.noise * std::cos(2.1 * k);
        const arofdoubleM start(c.p, 0.1);

        const ParameterRunResult before = RunWithSvdPerTrial(j, obs, start, c.iterations);
        const ParameterRunResult after = SolveParameterSystem(j, obs, start, c.iterations);
        ASSERT_EQ(after.end, before.end);
        EXPECT_EQ(after.steps, before.steps);
        EXPECT_EQ(after.lambda, before.lambda);
        double largest = 0.0, worst = 0.0;
        for (std::size_t q = 0; q < c.p; ++q) {
            largest = std::max(largest, std::fabs(before.m[q]));
            worst = std::max(worst, std::fabs(after.m[q] - before.m[q]));
        }
        std::printf("[ diff ] %s: largest |m| %.3g, largest difference %.3g\n", c.what, largest,
                    worst);
        EXPECT_LE(worst, 1e-12 * largest);
        EXPECT_NEAR(after.sumOfSquares, before.sumOfSquares, 1e-12 * before.sumOfSquares);
    }
}

} // namespace
} // namespace kv
