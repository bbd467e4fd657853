#include "numerics/ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// A font in which every text is `height` pixels high and each character `charWidth` wide; it
// records what it was asked to measure.
class FixedMetrics : public TextMetrics {
public:
    FixedMetrics(double height, double charWidth) : height_(height), charWidth_(charWidth) {}
    double TextHeight(std::string_view text) const override {
        measured.emplace_back(text);
        return height_;
    }
    double TextWidth(std::string_view text) const override {
        measured.emplace_back(text);
        return charWidth_ * static_cast<double>(text.size());
    }
    mutable std::vector<std::string> measured;

private:
    double height_;
    double charWidth_;
};

struct TickCase {
    const char* name;
    double height; // label height or character width, px
    double axis;   // axis length, px
    double lo;
    double hi;
    arofdoubleM expected;
};

TEST(NiceTicksVertical, Table) {
    const TickCase cases[] = {
        // Step 10 gives 11 ticks and a fill of 12·10/190 = 0.63, within 0.1 of 0.7.
        {"decades", 10, 190, 0, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        // 1, 0.5, 0.1 miss; 0.2 fills exactly 0.7. Ticks are the nearest doubles to the decimals.
        {"fifths", 10, 100, 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        // No try comes within 0.1: all seven are made and the first best (0.1) is kept.
        {"all seven tries", 10, 100, -0.35, 0.35, {-0.3, -0.2, -0.1, 0, 0.1, 0.2, 0.3}},
        // Half steps on a range off zero: step 1 fills 0.5, step 0.5 fills 0.83 (the best of
        // the seven tries).
        {"halves",
         10,
         120,
         1003,
         1007.2,
         {1003, 1003.5, 1004, 1004.5, 1005, 1005.5, 1006, 1006.5, 1007}},
        // Three text heights or less: the single middle tick.
        {"single at 3h", 10, 30, 0, 100, {50}},
        {"single below 3h", 10, 12, 0, 100, {50}},
        {"single, zero axis", 10, 0, -4, 2, {-1}},
        // hi must exceed lo.
        {"empty range", 10, 200, 5, 5, {}},
        {"reversed range", 10, 200, 100, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedMetrics metrics(c.height, 1);
        EXPECT_EQ(NiceTicksVertical(metrics, c.axis, c.lo, c.hi), c.expected);
    }
}

TEST(NiceTicksVertical, MeasuresTheDigitString) {
    const FixedMetrics metrics(10, 1);
    NiceTicksVertical(metrics, 100, 0, 1);
    ASSERT_FALSE(metrics.measured.empty());
    for (const auto& text : metrics.measured) EXPECT_EQ(text, "0123456789");
}

TEST(NiceTicksHorizontal, Table) {
    const TickCase cases[] = {
        // Template "000": 7·18/300 = 0.42, within 0.15 of 0.5 at the first try.
        {"hundreds", 6, 300, 0, 500, {0, 100, 200, 300, 400, 500}},
        // Step 1 ("0") fills 0.12; step 0.5 ("0.0") fills 0.54.
        {"halves", 6, 200, 0, 2, {0, 0.5, 1, 1.5, 2}},
        // Step 1 fills 0.33; halving widens the template to "0.0", three of which reach 99 px.
        {"single after widening", 11, 99, 0, 1, {0.5}},
        {"single at once", 11, 33, 0, 1, {0.5}},
        {"empty range", 6, 300, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedMetrics metrics(1, c.height);
        EXPECT_EQ(NiceTicksHorizontal(metrics, c.axis, c.lo, c.hi), c.expected);
    }
}

TEST(NiceTicksHorizontal, TemplateLabels) {
    {
        const FixedMetrics metrics(1, 6);
        NiceTicksHorizontal(metrics, 200, 0, 2);
        EXPECT_EQ(metrics.measured, (std::vector<std::string>{"0", "0.0"}));
    }
    {
        // Five integer digits for -12345; a step of 1000 needs no decimals.
        const FixedMetrics metrics(1, 1);
        NiceTicksHorizontal(metrics, 200, -12345, 3000);
        ASSERT_FALSE(metrics.measured.empty());
        EXPECT_EQ(metrics.measured[0], "00000");
    }
    {
        // A step of 0.1 is given two decimals (floor(1 + 1e-5) + 1); 0.5 counts one digit.
        const FixedMetrics metrics(1, 1);
        NiceTicksHorizontal(metrics, 1000, 0, 0.5);
        ASSERT_FALSE(metrics.measured.empty());
        EXPECT_EQ(metrics.measured[0], "0.00");
    }
}

} // namespace
} // namespace kv
