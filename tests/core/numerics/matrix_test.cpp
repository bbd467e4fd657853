/*
 * Checks the double-array helpers. FillDoubles and FillMatrix overwrite values in place and never
 * resize, so rows of uneven length keep their lengths. CopyDoubles returns storage that writes to
 * the copy do not reach.
 */
#include "numerics/matrix.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(FillDoubles, SetsEveryElementAndLeavesAnEmptyVectorEmpty) {
    arofdoubleM v{1.0, -2.0, 3.5};
    FillDoubles(v, 0.0);
    EXPECT_EQ(v, (arofdoubleM{0.0, 0.0, 0.0}));
    FillDoubles(v, 7.25);
    EXPECT_EQ(v, (arofdoubleM{7.25, 7.25, 7.25}));

    arofdoubleM empty;
    FillDoubles(empty, 1.0);
    EXPECT_TRUE(empty.empty());
}

TEST(FillMatrix, FillsEveryRowKeepingItsLength) {
    // The empty middle row must stay empty, and the rows around it keep their own lengths.
    ararofdoubleM m{{1.0, 2.0}, {}, {3.0, 4.0, 5.0}};
    FillMatrix(m, 0.0);
    EXPECT_EQ(m, (ararofdoubleM{{0.0, 0.0}, {}, {0.0, 0.0, 0.0}}));

    ararofdoubleM empty;
    FillMatrix(empty, 1.0);
    EXPECT_TRUE(empty.empty());
}

TEST(CopyDoubles, GivesAnIndependentCopy) {
    const arofdoubleM original{1.0, 2.0, 3.0};
    arofdoubleM copy = CopyDoubles(original);
    EXPECT_EQ(copy, original);
    copy[1] = 99.0;
    EXPECT_EQ(original[1], 2.0);
    EXPECT_TRUE(CopyDoubles(arofdoubleM{}).empty());
}

} // namespace
} // namespace kv
