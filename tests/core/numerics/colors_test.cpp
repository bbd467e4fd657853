#include "numerics/colors.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr std::int32_t kRed = 255;
constexpr std::int32_t kLime = 65280;
constexpr std::int32_t kBlue = 16711680;
constexpr std::int32_t kWhite = 16777215;

constexpr std::int32_t Rgb(int r, int g, int b) {
    return r + 256 * g + 65536 * b;
}

struct RampCase {
    int n;
    arofintM keys;
    int k;
    arofintM expected;
};

TEST(InterpolateColors, Ramps) {
    const RampCase cases[] = {
        // n <= k: the keys themselves.
        {2, {kRed, kLime, kBlue}, 2, {kRed, kLime, kBlue}},
        {1, {kRed, kLime, kBlue}, 2, {kRed, kLime}},
        // Red to blue in five: channels at quarters, 127.5 and 63.75 rounded (halves to even).
        {4, {kRed, kBlue}, 1, {kRed, Rgb(191, 0, 64), Rgb(128, 0, 128), Rgb(64, 0, 191), kBlue}},
        // Three keys, the middle one shared by both segments.
        {4, {kRed, kLime, kBlue}, 2, {kRed, Rgb(128, 128, 0), kLime, Rgb(0, 128, 128), kBlue}},
        // Uneven segments: keys at entries 0, 2 and 5.
        {5,
         {0, kWhite, 0},
         2,
         {0, Rgb(128, 128, 128), kWhite, Rgb(170, 170, 170), Rgb(85, 85, 85), 0}},
        // k below the number of keys: later keys are ignored.
        {2, {kRed, kBlue, kLime}, 1, {kRed, Rgb(128, 0, 128), kBlue}},
        // Degenerate input still gives n+1 colours.
        {3, {kRed, kBlue}, 5, {kRed, Rgb(170, 0, 85), Rgb(85, 0, 170), kBlue}},
        {2, {kLime}, 0, {kLime, kLime, kLime}},
        {2, {}, 3, {0, 0, 0}},
        {-1, {kRed}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "n " << c.n << " keys " << testing::PrintToString(c.keys));
        EXPECT_EQ(InterpolateColors(c.n, c.keys, c.k), c.expected);
    }
}

TEST(InterpolateColors, PaletteTableOf251PutsEachKeyOnItsEntry) {
    const arofintM keys{kBlue, kLime, Rgb(255, 255, 0), kRed};
    const arofintM table = InterpolateColors(250, keys, 3);
    ASSERT_EQ(table.size(), 251u);
    EXPECT_EQ(table[0], keys[0]);
    EXPECT_EQ(table[83], keys[1]);
    EXPECT_EQ(table[166], keys[2]);
    EXPECT_EQ(table[250], keys[3]);
    for (std::int32_t c : table) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, kWhite);
    }
}

TEST(InterpolateColors, ResolvesSystemColoursBeforeMixing) {
    constexpr std::int32_t kSystemWindow = static_cast<std::int32_t>(0xFF000005u);
    const auto toRgb = [](std::int32_t c) { return c == kSystemWindow ? kWhite : c; };
    EXPECT_EQ(InterpolateColors(2, {0, kSystemWindow}, 1, toRgb),
              (arofintM{0, Rgb(128, 128, 128), kWhite}));
    // Without a resolver the high byte is ignored.
    EXPECT_EQ(InterpolateColors(2, {0, kSystemWindow}, 1), (arofintM{0, Rgb(2, 0, 0), 5}));
}

} // namespace
} // namespace kv
