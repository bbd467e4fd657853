/*
 * Tests the readers that turn entered text into body values, each with its own allowed range, and
 * the writer of exact number text. Each reading carries either a value or a problem message, never
 * both. An empty entry reads as the field's default only when emptiness is allowed.
 */
#include "model/bodyvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

// An empty allowed entry and every spelling of inf read back as this value in ReadStrikeExtent.
constexpr double kInf = std::numeric_limits<double>::infinity();

using Reader = EntryReading (*)(std::string_view, bool);

TEST(BodyValueEntries, EachFieldTakesItsRangeAndRefusesTheRestWithItsReason) {
    struct Case {
        Reader read;
        const char* text;
        bool emptyAllowed;
        // This is the expected reading, and when it is refused the problem text must also be
        // non-empty.
        std::optional<double> value; // nullopt: refused
    };
    // Comma decimals and surrounding spaces are accepted, so " 0,25 " gives 0.25. Trailing units,
    // nan and the overflowing 1e400 are refused.
    const Case cases[] = {
        {ReadStrikeExtent, "1500", true, 1500},
        {ReadStrikeExtent, " 0,25 ", true, 0.25},
        {ReadStrikeExtent, "", true, kInf},
        {ReadStrikeExtent, "", false, std::nullopt},
        {ReadStrikeExtent, "inf", false, kInf},
        {ReadStrikeExtent, "+Infinity", false, kInf},
        {ReadStrikeExtent, "\xE2\x88\x9E", false, kInf},
        {ReadStrikeExtent, "0", true, std::nullopt},
        {ReadStrikeExtent, "-5", true, std::nullopt},
        {ReadStrikeExtent, "-inf", true, std::nullopt},
        {ReadStrikeExtent, "1e400", true, std::nullopt},
        {ReadStrikeExtent, "12 m", true, std::nullopt},
        {ReadKoenigsbergerRatio, "0.5", true, 0.5},
        {ReadKoenigsbergerRatio, "0", true, 0},
        {ReadKoenigsbergerRatio, "", true, 0},
        {ReadKoenigsbergerRatio, "", false, std::nullopt},
        {ReadKoenigsbergerRatio, "-0.1", true, std::nullopt},
        {ReadKoenigsbergerRatio, "inf", true, std::nullopt},
        {ReadRemanentInclination, "-90", true, -90},
        {ReadRemanentInclination, "90", true, 90},
        {ReadRemanentInclination, "62,5", true, 62.5},
        {ReadRemanentInclination, "90.001", true, std::nullopt},
        {ReadRemanentInclination, "nan", true, std::nullopt},
        {ReadRemanentDeclination, "-400", true, -400},
        {ReadRemanentDeclination, "", true, 0},
        {ReadRemanentDeclination, "inf", true, std::nullopt},
        {ReadRemanentDeclination, "east", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.emptyAllowed ? " (empty allowed)" : ""));
        const EntryReading r = c.read(c.text, c.emptyAllowed);
        EXPECT_EQ(r.value, c.value);
        // Exactly one of value and problem is set, and the streamed problem shows why a case
        // failed.
        EXPECT_EQ(r.problem.empty(), c.value.has_value()) << r.problem;
    }
    EXPECT_EQ(ReadStrikeExtent("0", true).problem,
              "is not a strike extent (a number of m > 0, or inf)");
    EXPECT_EQ(ReadRemanentInclination("91", true).problem,
              "is not an inclination (a number of degrees from -90 to 90)");
}

TEST(BodyValueEntries, ExactTextReadsBackAsTheSameNumber) {
    // Each value's text, parsed back with stod, must give the same double, including 1/3 and 1e-7.
    for (const double v : {1500.0, 0.1, 1.0 / 3.0, -62.5, 1e-7, 123456.789012345}) {
        const std::string t = ExactNumberText(v);
        EXPECT_EQ(std::stod(t), v) << t;
    }
    EXPECT_EQ(ExactNumberText(1500), "1500");
    EXPECT_EQ(ExactNumberText(kInf), "inf");
    EXPECT_EQ(ExactNumberText(kInf, "\xE2\x88\x9E"), "\xE2\x88\x9E");
    // Negative zero is written without its sign.
    EXPECT_EQ(ExactNumberText(-0.0), "0");
}

} // namespace
} // namespace kv
