// The damping scan with its coarse trials evaluated two at a time against one at a time: the same
// values, the same end, the same pauses, and the caller's state left by the same trial.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../model/fixtures.h"
#include "../parallelguard.h"
#include "geomscenario.h"
#include "inversion/damping.h"
#include "inversion/geominversion.h"

namespace kv {
namespace {

struct PairCase {
    std::string name;
    int failAt = -1;      // coarse index whose trial cannot be evaluated
    int zeroAt = -1;      // coarse index whose trial fits exactly
    int stopAtPause = -1; // pause index that asks to stop
};

const PairCase kPairCases[] = {
    {"allEvaluated"},
    {"failsFirstOfAPair", 15}, // pairs are (17, 16), (15, 14), ...
    {"failsSecondOfAPair", 12},
    {"perfectFitFirstOfAPair", -1, 9},
    {"perfectFitSecondOfAPair", -1, 4},
    {"stopBeforeASecondTrial", -1, -1, 5},
    {"stopBeforeAPair", -1, -1, 6},
};

// The misfit of a damping: a valley with a kink, evaluated at s; `state` is the caller's state,
// the s of the trial made last.
struct Scan {
    DampingScan scan;
    double state = NAN;
    std::vector<int> pauses;
};

Scan ScanWith(const PairCase& c, bool pairs) {
    Scan out;
    const auto index = [&](double s) {
        for (int k = 0; k < 18; ++k)
            if (s == -2.0 + 6.0 * static_cast<double>(k) / 17.0) return k;
        return -1;
    };
    const auto value = [&](double s) -> std::optional<double> {
        const int k = index(s);
        if (k == c.failAt) return std::nullopt;
        if (k == c.zeroAt) return 0.0;
        return 3.0 + std::sin(1.3 * s) + 0.2 * std::fabs(s - 1.1);
    };
    const DampingTrial trial = [&](double s) {
        out.state = s;
        return value(s);
    };
    const DampingPause pause = [&](int k) {
        out.pauses.push_back(k);
        return k != c.stopAtPause;
    };
    DampingTrialPair pair;
    if (pairs)
        pair = [&](double s1, double s2) {
            out.state = s2;
            return std::pair{value(s1), value(s2)};
        };
    const DampingGrid grid18{18, 26, false};
    out.scan = ScanDamping(-2.0, 4.0, trial, pause, grid18, nullptr, pair);
    return out;
}

class DampingScanPairs : public ::testing::TestWithParam<PairCase> {};

// The pauses of a pair come both before it: a pair whose first trial ends the scan has had one
// pause more, and a stop asked at the pause of a pair's second trial comes before its first.
TEST_P(DampingScanPairs, SameScanAsOneTrialAtATime) {
    const Scan single = ScanWith(GetParam(), false);
    const Scan paired = ScanWith(GetParam(), true);
    EXPECT_EQ(paired.scan.end, single.scan.end);
    ASSERT_GE(paired.pauses.size(), single.pauses.size());
    EXPECT_LE(paired.pauses.size(), single.pauses.size() + 1);
    for (std::size_t i = 0; i < single.pauses.size(); ++i)
        EXPECT_EQ(paired.pauses[i], single.pauses[i]);
    if (single.scan.end == DampingEnd::Stopped) {
        // Stopped before the pair that holds the stopping pause.
        EXPECT_EQ(paired.scan.trials, single.scan.trials / 2 * 2);
        for (int k = 0; k < paired.scan.trials; ++k)
            EXPECT_EQ(paired.scan.v[17 - k], single.scan.v[17 - k]);
        return;
    }
    EXPECT_EQ(paired.scan.trials, single.scan.trials);
    EXPECT_EQ(paired.scan.v, single.scan.v);
    EXPECT_EQ(paired.scan.w, single.scan.w);
    EXPECT_EQ(paired.scan.tBest, single.scan.tBest);
    EXPECT_EQ(paired.state, single.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, DampingScanPairs, ::testing::ValuesIn(kPairCases),
                         [](const auto& param) { return param.param.name; });

// Two trials of a geometry step side by side give the bits of the two one after the other, and
// leave the pass as the second leaves it.
TEST(TryGeometryStepPair, SameBitsAsTwoTrialsInTurn) {
    ModelState truth = test::BoxWithBodies(
        500.0, {test::At(300, 100), test::At(500, 120), test::At(520, 260), test::At(320, 240)},
        {{4, 5, 6, 7}});
    truth.bodies[1][0].params[kSlotDensity] = 0.4;
    truth.bodies[1][0].params[kSlotSuscept] = 900.0;
    ModelState start = truth;
    for (std::size_t n = 4; n < 8; ++n) start.nodes[n].z -= 15.0;
    const auto prepare = [&](test::GeometryScenario& s) {
        GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
        ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
        pass.bounds = GeometryBounds(pass.mode, pass.box, s.forward.calcBodies, s.forward.calcNodes,
                                     pass.variables, pass.backgroundOpen);
        GeometryJacobian(pass);
        pass.snapshot = s.forward.calcNodes;
        return pass;
    };
    test::PolicyGuard policy(test::kSplitEverything);
    test::GeometryScenario a = test::MakeGeometryScenario(truth, start);
    test::GeometryScenario b = test::MakeGeometryScenario(truth, start);
    GeometryPass inTurn = prepare(a);
    GeometryPass paired = prepare(b);
    for (const auto& [s1, s2] : {std::pair{1.0, 0.5}, std::pair{-3.0, -4.0}, std::pair{2.0, 2.0}}) {
        const GeometryTrial t1 = TryGeometryStep(inTurn, s1);
        const GeometryTrial t2 = TryGeometryStep(inTurn, s2);
        const auto [p1, p2] = TryGeometryStepPair(paired, s1, s2);
        EXPECT_EQ(p1.sumOfSquares, t1.sumOfSquares);
        EXPECT_EQ(p2.sumOfSquares, t2.sumOfSquares);
        EXPECT_TRUE(p1.report.ok() && p2.report.ok());
        EXPECT_EQ(paired.pred, inTurn.pred);
        EXPECT_EQ(paired.dm, inTurn.dm);
        EXPECT_EQ(paired.lambdaApplied, inTurn.lambdaApplied);
        for (std::size_t n = 0; n < a.forward.calcNodes.size(); ++n)
            EXPECT_EQ(b.forward.calcNodes[n].z, a.forward.calcNodes[n].z);
        for (std::size_t r = 0; r < a.survey.gravity.size(); ++r)
            EXPECT_EQ(b.survey.gravity[r].calculated, a.survey.gravity[r].calculated);
    }
}

} // namespace
} // namespace kv
