/*
 * Checks reading and writing numbers as text against tables of cases, and several tests chain the
 * two directions: ParseFloat reads what NumToText and MessageNumber write and must get the value
 * back. The token splitters build on the same reading, and the tests fix how each one treats
 * words, overflowing tokens and the count of tokens to skip. The locale tests switch the process
 * locale and restore it before asserting.
 */
#include "numerics/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kv {
namespace {

struct ParseCase {
    const char* text;
    bool inclusive;
    double lo;
    double hi;
    double expected;
};

// Every kind of failure gives kMissing: bad syntax, overflow, or a value outside the bounds.
// Underflow is not a failure and gives zero.
TEST(ParseFloat, AcceptsExactlyTheDecimalGrammar) {
    const ParseCase cases[] = {
        {"1,5", true, 0, 0, 1.5},
        {"1,234,5", true, 0, 0, kMissing}, // only the first comma is a decimal point
        {"1,5e2", true, 0, 0, 150.0},
        {" 12", true, 0, 0, 12.0},
        {"   -7.25", true, 0, 0, -7.25},
        {"12 ", true, 0, 0, kMissing}, // trailing blanks are a failure
        {"12\t", true, 0, 0, kMissing},
        {"\t12", true, 0, 0, kMissing}, // only spaces may lead
        {"", true, 0, 0, kMissing},
        {"    ", true, 0, 0, kMissing},
        {"+4", true, 0, 0, 4.0},
        {"-.5", true, 0, 0, -0.5},
        {"5.", true, 0, 0, 5.0},
        {".", true, 0, 0, kMissing},
        {"-", true, 0, 0, kMissing},
        {"+-1", true, 0, 0, kMissing},
        {"- 1", true, 0, 0, kMissing},
        {"1e3", true, 0, 0, 1000.0},
        {"1E+3", true, 0, 0, 1000.0},
        {"2.5e-1", true, 0, 0, 0.25},
        {".5E1", true, 0, 0, 5.0},
        {"1e", true, 0, 0, kMissing},
        {"1e+", true, 0, 0, kMissing},
        {"e5", true, 0, 0, kMissing},
        {"1.5.2", true, 0, 0, kMissing},
        {"12abc", true, 0, 0, kMissing},
        {"1 2", true, 0, 0, kMissing},
        {"inf", true, 0, 0, kMissing},
        {"-infinity", true, 0, 0, kMissing},
        {"nan", true, 0, 0, kMissing},
        {"0x10", true, 0, 0, kMissing},
        {"1e400", true, 0, 0, kMissing}, // beyond the largest double
        {"-1e99999999999999999999", true, 0, 0, kMissing},
        {"1e-400", true, 0, 0, 0.0}, // below the smallest double
        {"0e99999", true, 0, 0, 0.0},
        {"100000e304", true, 0, 0, kMissing},
        {"0.001e311", true, 0, 0, 1e308},
        {"-10e-330", true, 0, 0, -0.0},
        {"0.000000000000000000000000000001e30", true, 0, 0, 1.0},
        {"123456789", true, 0, 0, kMissing}, // the marker itself reads as missing
        // Range tests; a bound of exactly zero is not tested.
        {"5", false, 0, 10, 5.0},
        {"10", false, 0, 10, kMissing},
        {"10", true, 0, 10, 10.0},
        {"-3", true, 0, 10, -3.0},
        {"20", true, 0, 10, kMissing},
        {"5", true, -10, 0, 5.0},
        {"-20", true, -10, 0, kMissing},
        {"1", true, 1, 10, 1.0},
        {"1", false, 1, 10, kMissing},
        {"0.5", true, 1, 10, kMissing},
        {"99", true, 5, 5, 99.0}, // lo == hi: no range test at all
        {"x", true, 1, 10, kMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const double v = ParseFloat(c.text, c.inclusive, c.lo, c.hi);
        // Doubles are compared exactly, so each expected value must be the nearest double to its
        // text. For example "1,5" must give 1.5.
        EXPECT_EQ(v, c.expected);
    }
}

// Equality cannot tell -0.0 from 0.0, so the table's -10e-330 row passes either way; signbit
// checks that the sign survives underflow.
TEST(ParseFloat, UnderflowKeepsTheSign) {
    EXPECT_TRUE(std::signbit(ParseFloat("-1e-400")));
    EXPECT_FALSE(std::signbit(ParseFloat("1e-400")));
}

TEST(ParseFloat, ConvertsToTheNearestDouble) {
    EXPECT_EQ(ParseFloat("0.1"), 0.1);
    EXPECT_EQ(ParseFloat("0,3"), 0.3);
    EXPECT_EQ(ParseFloat("1.7976931348623157e308"), std::numeric_limits<double>::max());
    EXPECT_EQ(ParseFloat("4.9406564584124654e-324"), std::numeric_limits<double>::denorm_min());
}

TEST(ParseFloat, DefaultsMeanNoRangeTest) {
    EXPECT_EQ(ParseFloat("-1e6"), -1e6);
    EXPECT_EQ(ParseFloat("1e6"), 1e6);
}

struct TextCase {
    int digits;
    int mode;
    double value;
    const char* expected;
};

// Whole values are written with no point, whatever the digits or mode. Missing, NaN and infinite
// values become "*". Mode 0 writes max(digits, 0) decimals, rounding the stored binary value. Mode
// 1 adds to digits the place of the first significant decimal: 0.00123 with 2 gives 3 + 2 = 5
// decimals, and 1.5 gives 1 + 2, "1.500".
TEST(NumToText, WritesIntegersPlainAndOthersWithComputedDecimals) {
    const TextCase cases[] = {
        {2, 0, kMissing, "*"},
        {2, 0, 2.0, "2"},
        {2, 1, 2.0, "2"},
        {2, 0, -40.0, "-40"},
        {2, 0, -0.0, "0"},
        {2, 0, 1e20, "100000000000000000000"},
        {2, 0, 2.5, "2.50"},
        {3, 0, -1.25, "-1.250"},
        {0, 0, 2.4, "2"},
        {-3, 0, 2.4, "2"},
        {1, 0, 0.25, "0.2"},   // a tie in decimal rounds to even
        {2, 0, 2.675, "2.67"}, // the double is just below 2.675
        {2, 0, 0.125, "0.12"},
        {2, 1, 0.00123, "0.00123"}, // 3 + 2 decimals
        {2, 1, 12.345, "12.345"},   // 1 + 2 decimals
        {2, 1, 1.5, "1.500"},
        {1, 1, 0.5, "0.50"},
        {2, 1, -0.05, "-0.0500"},
        {2, 1, 0.1, "0.100"},
        {2, 7, 2.5, "2.50"}, // an unknown mode acts as mode 0
        {2, 0, std::numeric_limits<double>::quiet_NaN(), "*"},
        {2, 0, std::numeric_limits<double>::infinity(), "*"},
        {2, 0, -std::numeric_limits<double>::infinity(), "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "digits " << c.digits << " mode " << c.mode << " value " << c.value);
        EXPECT_EQ(NumToText(c.digits, c.mode, c.value), c.expected);
    }
}

// The largest double has 309 integer digits, and the smallest subnormal in mode 1 takes "0." plus
// 326 decimals. Reading that text back must give the subnormal again.
TEST(NumToText, ExtremeMagnitudesDoNotOverflowTheBuffer) {
    const std::string big = NumToText(2, 0, std::numeric_limits<double>::max());
    EXPECT_EQ(big.size(), 309u);
    EXPECT_EQ(big.substr(0, 6), "179769");
    const std::string tiny = NumToText(2, 1, std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(tiny.size(), 2u + 326u);
    EXPECT_EQ(tiny.substr(tiny.size() - 3), "494");
    EXPECT_EQ(ParseFloat(tiny), std::numeric_limits<double>::denorm_min());
}

// The tolerance is relative, fabs(v) * 1e-3, so it shrinks with small values such as 1e-7.
TEST(NumToText, ReadsBackThroughParseFloat) {
    const double values[] = {0.1, -2.75, 1234.5678, 1e-7, -3.3e-5, 98765.4321};
    for (double v : values) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(ParseFloat(NumToText(3, 1, v)), v, std::fabs(v) * 1e-3);
    }
}

// The system's locale may use "," as its decimal point; neither reading nor writing may follow it.
TEST(Numbers, IgnoreTheSystemLocale) {
    // These are locales whose decimal point is a comma; the first one setlocale accepts is used.
    // The current name is copied first, because the next setlocale call may overwrite the string
    // it returns.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"};
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const double parsed = ParseFloat("1.5");
    const std::string written = NumToText(2, 0, 2.5);
    const arofdoubleM split = SplitFloats("1.25 3,5");
    // The old locale is restored before any assertion, so a failing check cannot leave later tests
    // running in the comma locale.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(parsed, 1.5);
    EXPECT_EQ(written, "2.50");
    EXPECT_EQ(split, (arofdoubleM{1.25, 3.5}));
}

// The second argument is how many tokens to skip, and words count as tokens. A token that does not
// convert leaves no entry rather than a gap: in "1.5 abc 2,5", skip 2 passes "1.5" and "abc" and
// yields only 2.5. A negative skip acts as zero.
TEST(SplitFloats, NumbersTokensIncludingThoseThatDoNotConvert) {
    const std::string line = "  1.5\tabc 2,5  ";
    EXPECT_EQ(SplitFloats(line, 0), (arofdoubleM{1.5, 2.5}));
    EXPECT_EQ(SplitFloats(line, 1), (arofdoubleM{2.5}));
    EXPECT_EQ(SplitFloats(line, 2), (arofdoubleM{2.5})); // the word is token 1
    EXPECT_EQ(SplitFloats(line, 3), arofdoubleM{});
    EXPECT_EQ(SplitFloats(line, -1), (arofdoubleM{1.5, 2.5}));
}

// Tabs and runs of blanks both separate tokens. A token that fails to convert, such as one with a
// second comma, leaves no entry.
TEST(SplitFloats, EdgeLines) {
    EXPECT_TRUE(SplitFloats("").empty());
    EXPECT_TRUE(SplitFloats(" \t \t").empty());
    EXPECT_EQ(SplitFloats("7"), (arofdoubleM{7.0}));
    EXPECT_EQ(SplitFloats("1,5,5 -2e1 +.5 * 123456789"), (arofdoubleM{-20.0, 0.5, kMissing}));
    EXPECT_EQ(SplitFloats("1\t\t\t2      3"), (arofdoubleM{1.0, 2.0, 3.0}));
}

// Each token is read as a float and then rounded half to even, so 2.5 gives 2 and 3.5 gives 4. A
// value outside the 32-bit range is left out rather than clamped.
TEST(SplitInts, RoundsHalvesToEven) {
    EXPECT_EQ(SplitInts("2.5 3.5"), (arofintM{2, 4}));
    EXPECT_EQ(SplitInts("-2.5 -3.5 0.49 -0.5 7"), (arofintM{-2, -4, 0, 0, 7}));
    EXPECT_EQ(SplitInts("id 1 2,6 x 4", 1), (arofintM{1, 3, 4}));
    // Values outside the 32-bit range are left out like words.
    EXPECT_EQ(SplitInts("1e10 5 -3e9 2147483647 -2147483648"),
              (arofintM{5, 2147483647, -2147483647 - 1}));
    EXPECT_TRUE(SplitInts("").empty());
}

TEST(SplitWords, KeepsTokensVerbatim) {
    EXPECT_EQ(SplitWords("  a\tb,c  d "), (arofstrM{"a", "b,c", "d"}));
    EXPECT_EQ(SplitWords("  a\tb,c  d ", 1), (arofstrM{"b,c", "d"}));
    EXPECT_EQ(SplitWords("  a\tb,c  d ", 5), arofstrM{});
    EXPECT_TRUE(SplitWords("").empty());
    EXPECT_TRUE(SplitWords("\t ").empty());
}

// Exact ties go to the even neighbour, -0.5 to -0.0. Values a hair off a tie round normally.
TEST(RoundHalfEven, Table) {
    const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4999999, 2.5000001, 7.0, 1e300};
    const double out[] = {0.0, 2.0, 2.0, -0.0, -2.0, -2.0, 2.0, 3.0, 7.0, 1e300};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(in[i]);
        EXPECT_EQ(RoundHalfEven(in[i]), out[i]);
    }
}

// ReadNumber tells text that fits the grammar but overflows (TooLarge) from text that is no number
// at all. Trailing letters make "1e309x" NotNumber. The value v is checked only for a Number
// result.
TEST(ReadNumber, TellsAWordFromANumberTooLargeForADouble) {
    struct Case {
        const char* text;
        NumberForm form;
        double value;
    };
    for (const Case c :
         {Case{"2,5", NumberForm::Number, 2.5},
          Case{"1.7976931348623157e308", NumberForm::Number, 1.7976931348623157e308},
          Case{"1e-400", NumberForm::Number, 0.0}, Case{"1e309", NumberForm::TooLarge, 0.0},
          Case{"-1,8e308", NumberForm::TooLarge, 0.0},
          Case{"1e+999999999999999999999", NumberForm::TooLarge, 0.0},
          Case{"abc", NumberForm::NotNumber, 0.0}, Case{"inf", NumberForm::NotNumber, 0.0},
          Case{"1e309x", NumberForm::NotNumber, 0.0}, Case{"", NumberForm::NotNumber, 0.0}}) {
        SCOPED_TRACE(c.text);
        double v = -7.0;
        EXPECT_EQ(ReadNumber(c.text, v), c.form);
        if (c.form == NumberForm::Number) {
            EXPECT_EQ(v, c.value);
        }
        // ParseFloat keeps refusing both kinds of failure alike.
        EXPECT_EQ(ParseFloat(c.text) == kMissing, c.form != NumberForm::Number);
    }
}

// The whole line is refused when a token it reads overflows, rather than that token being dropped
// and later fields shifting left. Words are still dropped. Tokens before skip are never read, so
// an overflow among them does not count.
TEST(SplitRecordFloats, RefusesALineWithANumberTooLargeInsteadOfShiftingIt) {
    struct Case {
        const char* line;
        int skip;
        bool ok;
        std::vector<double> values; // when ok
        const char* tooLarge;       // when not
    };
    for (const Case& c :
         {Case{"50 1e309 0.2 7", 0, false, {}, "1e309"},
          Case{"50 n/a 0.2 7", 0, true, {50, 0.2, 7}, ""},
          Case{"  1,5\tabc 2,5 ", 0, true, {1.5, 2.5}, ""},
          Case{"1e309 50 0.2", 1, true, {50, 0.2}, ""}, // tokens before skip are not read
          Case{"1 -2e400 3e500", 0, false, {}, "-2e400"}, Case{"", 0, true, {}, ""}}) {
        SCOPED_TRACE(c.line);
        // Both outputs start with stale content. On success v must hold only this line's values
        // and tooLarge must be empty. On failure tooLarge names the first overflowing token,
        // -2e400 ahead of 3e500.
        arofdoubleM v{9.0};
        std::string_view tooLarge = "x";
        EXPECT_EQ(SplitRecordFloatsInto(c.line, v, tooLarge, c.skip), c.ok);
        EXPECT_EQ(tooLarge, c.tooLarge);
        if (c.ok) {
            EXPECT_EQ(std::vector<double>(v.begin(), v.end()), c.values);
        }
    }
    // SplitFloats, for lines that are no records, leaves such a token out as it always did.
    EXPECT_EQ(SplitFloats("50 1e309 0.2 7"), (arofdoubleM{50, 0.2, 7}));
    EXPECT_EQ(TooLargeNumberReason("1e309"),
              "the number 1e309 is too large to be read (beyond 1.7976931348623157e+308)");
}

// MessageNumber gives the shortest text that reads back to the same double. It uses exponent form
// when that is shorter, so 1e9 becomes "1e+09" while 1000000000.1 is written in full. Infinity
// gives "inf" and is not read back.
TEST(MessageNumber, ShortestTextThatReadsBack) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case c :
         {Case{1.0000000001e9, "1000000000.1"}, Case{1e9, "1e+09"}, Case{2.5, "2.5"},
          Case{-0.001, "-0.001"}, Case{-0.0, "0"}, Case{123456, "123456"}, Case{1e308, "1e+308"},
          Case{-1.5e-300, "-1.5e-300"}, Case{0.1 + 0.2, "0.30000000000000004"},
          Case{std::numeric_limits<double>::infinity(), "inf"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MessageNumber(c.v), c.text);
        if (std::isfinite(c.v)) {
            EXPECT_EQ(ParseFloat(MessageNumber(c.v)), c.v);
        }
    }
    // Whatever the system's locale says about the decimal point.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may return null, so "C" is kept in that case. The German check runs only where
    // that locale exists.
    const std::string saved = before ? before : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(MessageNumber(2.5), "2.5");
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

} // namespace
} // namespace kv
