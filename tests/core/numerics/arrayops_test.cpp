/*
 * Checks the fill, copy and swap helpers for flag, integer, point and text-item arrays. Fills
 * overwrite every element and leave an empty array empty. A copy has its own storage, so a later
 * write to it leaves the source as it was. Swaps exchange whole values, both fields of a point or
 * item.
 */
#include "numerics/arrayops.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ArrayOps, FillCopyAndSwap) {
    arofboolM flags(3, false);
    FillBools(flags, true);
    EXPECT_EQ(flags, (arofboolM{true, true, true}));
    arofintM ints{1, 2, 3};
    FillInts(ints, -7);
    EXPECT_EQ(ints, (arofintM{-7, -7, -7}));
    arofintM empty;
    FillInts(empty, 1);
    EXPECT_TRUE(empty.empty());

    arofintM copy = CopyInts(ints);
    copy[0] = 9;
    EXPECT_EQ(ints[0], -7); // independent
    arofcomplexM pts{MakePoint(1, 2), MakePoint(3, 4)};
    arofcomplexM ptsCopy = CopyPoints(pts);
    ptsCopy[1].z = 0;
    EXPECT_EQ(pts[1], MakePoint(3, 4));

    std::int32_t a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // SwapPoints is applied to two elements of the same array, so the array itself must show the
    // exchange.
    SwapPoints(pts[0], pts[1]);
    EXPECT_EQ(pts, (arofcomplexM{{3, 4}, {1, 2}}));
    TextItem x{"well A", 3}, y{"well B", 8};
    SwapItems(x, y);
    EXPECT_EQ(x, (TextItem{"well B", 8}));
    EXPECT_EQ(y, (TextItem{"well A", 3}));
}

} // namespace
} // namespace kv
