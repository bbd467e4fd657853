#include "numerics/stats.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(CountValid, SkipsTheMarker) {
    EXPECT_EQ(CountValid({}), 0u);
    EXPECT_EQ(CountValid({kMissing, kMissing}), 0u);
    EXPECT_EQ(CountValid({kMissing, 1, kMissing, 0}), 2u);
}

struct MeanCase {
    arofdoubleM values;
    double expected;
};

TEST(RobustMean, ShedsOutliersUntilTheStopRule) {
    const MeanCase cases[] = {
        {{}, kMissing},
        {{kMissing, kMissing}, kMissing},
        {{5}, 5.0},
        {{7, kMissing}, 7.0},
        {{kMissing, 4, 4, 4}, 4.0}, // no entry off the mean
        // 100 (index 3) goes, then index 0 is farthest (first of equal distances): stop with
        // the mean of 1, 2, 3.
        {{1, 2, 3, 100}, 2.0},
        // The outlier at index 0 is the first dropped, which ends the search at once.
        {{10, 0, 1, 2, 3}, 3.2},
        // 100 (index 2), then -50 (index 5), then index 0: the mean of 1, 2, 3, 4.
        {{1, 2, 100, 3, 4, -50}, 2.5},
        {{kMissing, 2, 100, 3, kMissing, 4}, 3.0},
        {{1, 3}, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        EXPECT_DOUBLE_EQ(RobustMean(c.values), c.expected);
    }
}

TEST(RobustMean, EqualValuesWithRoundingStayTheirValue) {
    EXPECT_DOUBLE_EQ(RobustMean({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}), 0.1);
}

} // namespace
} // namespace kv
