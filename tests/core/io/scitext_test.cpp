#include "io/scitext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/numbers.h"

namespace kv {
namespace {

TEST(SciText, FixedWidthForm) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {1000.0, " 1.00000000000000E+0003"},
        {-0.5, "-5.00000000000000E-0001"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {123.456, " 1.23456000000000E+0002"},
        {1e-300, " 1.00000000000000E-0300"},
        {-1.7976931348623157e308, "-1.79769313486231E+0308"}, // not beyond the largest double
        {0.1, " 1.00000000000000E-0001"},
        {99999.999999999999, " 1.00000000000000E+0005"}, // rounds up into the next decade
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SciText(c.v), c.text) << c.v;
        EXPECT_EQ(SciText(c.v).size(), 23u);
    }
    EXPECT_EQ(SciText(std::numeric_limits<double>::quiet_NaN()), std::string(22, ' ') + "*");
}

TEST(SciText, RereadingGivesTheSameText) {
    // Fifteen significant digits survive a trip through a double.
    for (double v : {1.0 / 3.0, -2.0 / 7.0, 6.02214076e23, 1.602176634e-19, 12345.678901234567,
                     4.9e-324, 2.2250738585072014e-308}) {
        const std::string once = SciText(v);
        const double back = ParseFloat(once);
        EXPECT_EQ(SciText(back), once) << once;
    }
    // The largest doubles would round up beyond the largest double: written as the largest
    // 15-digit value that reads back.
    const double max = std::numeric_limits<double>::max();
    for (double v : {max, -max, 1.797693134862315e308, 1.79769313486231e308}) {
        const std::string once = SciText(v);
        EXPECT_EQ(once, (v < 0 ? "-" : " ") + std::string("1.79769313486231E+0308"));
        EXPECT_EQ(SciText(ParseFloat(once)), once);
    }
    EXPECT_EQ(SciText(1.79769313486230e308), " 1.79769313486230E+0308");
}

} // namespace
} // namespace kv
