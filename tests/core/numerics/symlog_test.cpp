/*
 * Checks SymLog and SymLogInverse at exact points, through round trips at three scales, and for
 * oddness and strict increase over ±1e4.
 */
#include "numerics/symlog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

TEST(SymLog, KnownValues) {
    // The expected values fit sign(v)·log10(1 + |v|/c): 99 with c 1 gives 2, and the inverse of 2
    // with c 0.5 gives 0.5·(100 − 1) = 49.5.
    EXPECT_EQ(SymLog(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(SymLog(9, 1), 1.0);
    EXPECT_DOUBLE_EQ(SymLog(-99, 1), -2.0);
    EXPECT_DOUBLE_EQ(SymLog(990, 10), 2.0);
    EXPECT_DOUBLE_EQ(SymLogInverse(2, 0.5), 49.5);
    EXPECT_DOUBLE_EQ(SymLogInverse(-1, 3), -27.0);
    EXPECT_EQ(SymLogInverse(0, 3), 0.0);
}

TEST(SymLog, InverseRoundTrip) {
    const double scales[] = {1.0, 0.01, 250.0};
    const double values[] = {-1e5, -3.7, -0.001, -1e-12, 0.0, 1e-12, 0.5, 42.0, 1e6};
    for (double c : scales) {
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "v " << v << " c " << c);
            // The tolerance is relative to v, so v = 0 must come back exactly.
            EXPECT_NEAR(SymLogInverse(SymLog(v, c), c), v, std::fabs(v) * 1e-13);
        }
    }
}

TEST(SymLog, IsOddAndIncreasing) {
    double previous = SymLog(-1e4, 5);
    for (double v = -1e4 + 37; v <= 1e4; v += 37) {
        const double y = SymLog(v, 5);
        EXPECT_GT(y, previous);
        // The oddness check is exact, not approximate.
        EXPECT_EQ(SymLog(-v, 5), -y);
        previous = y;
    }
}

} // namespace
} // namespace kv
