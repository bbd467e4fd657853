/*
 * Checks that CopyDoubles returns an equal array that can change apart from its source, and an
 * empty array for empty input.
 */
#include "numerics/matrix.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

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
