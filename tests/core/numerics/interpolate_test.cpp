#include "numerics/interpolate.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LinearInterpolate, LineThroughTwoPointsWithoutClamping) {
    EXPECT_EQ(LinearInterpolate(5, 0, 10, 100, 200), 150.0);
    EXPECT_EQ(LinearInterpolate(-10, 0, 10, 100, 200), 0.0);  // below: extrapolated
    EXPECT_EQ(LinearInterpolate(20, 0, 10, 100, 200), 300.0); // above: extrapolated
    EXPECT_EQ(LinearInterpolate(20, 10, 0, 200, 100), 300.0); // order of the ends is free
    EXPECT_EQ(LinearInterpolate(7, 3, 3, 1, 2), 1.0);         // equal abscissae: y1
}

struct TableCase {
    double x;
    double expected;
};

TEST(InterpolateTable, EndsAreKeptConstantAndRepeatedAbscissaTakesTheFirst) {
    const arofdoubleM X{0, 10, 10, 20};
    const arofdoubleM Y{0, 100, 200, 0};
    const TableCase cases[] = {
        {-5, 0},    // below the first abscissa: first ordinate
        {0, 0},     // on the first abscissa
        {5, 50},    // inside
        {10, 100},  // repeated abscissa: the ordinate of the first of the two
        {15, 100},  // between 10 (second entry, 200) and 20
        {20, 0},    // on the last abscissa
        {1e9, 0},   // above the last: last ordinate
        {10.5, 190} // just past the jump
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(InterpolateTable(X, Y, c.x), c.expected);
    }
}

TEST(InterpolateTable, SingleEntryAndEmptyTables) {
    EXPECT_EQ(InterpolateTable({3}, {7}, -1), 7.0);
    EXPECT_EQ(InterpolateTable({3}, {7}, 5), 7.0);
    EXPECT_EQ(InterpolateTable({}, {}, 5), 0.0);
}

TEST(InterpolatePoints, UsesXAsAbscissaAndZAsOrdinate) {
    const arofcomplexM pts{{0, 10}, {100, 30}, {100, 50}, {200, 10}};
    const TableCase cases[] = {{-1, 10}, {50, 20}, {100, 30}, {150, 30}, {300, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(InterpolatePoints(pts, c.x), c.expected);
    }
    EXPECT_EQ(InterpolatePoints({}, 5), 0.0);
    EXPECT_EQ(InterpolatePoints({{4, 9}}, 5), 9.0);
}

} // namespace
} // namespace kv
