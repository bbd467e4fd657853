#include "io/paramline.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

#include "numerics/numbers.h"

namespace kv {
namespace {

std::string Item(const ParamSlots& slots, int k) {
    return SplitWords(ParameterLine(slots), 0).at(static_cast<std::size_t>(k));
}

TEST(ParameterLine, DefaultsAreTwentyItemsEachFollowedByABlank) {
    const std::string line = ParameterLine(DefaultParamSlots());
    EXPECT_EQ(line, "-1 16777215#1 8421504&0&0&1&0&4&1 50$0$0$65535$16711680$0$255$0 12632256 "
                    "* * \xA6 0 * 0 0 1 0 * * * * * * ");
}

TEST(ParameterLine, RealsUseTwoDigitsOfTheNumberFormatter) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{2.5, "2.500"},
                 {2.0, "2"},
                 {0.05, "0.0500"},
                 {-0.5, "-0.500"},
                 {kMissing, "*"},
                 {1234.5678, "1234.568"},
                 {0.0, "0"},
                 // Rounding to a whole number gives the integer, as the value read back does.
                 {2.9999999, "3"},
                 {-1192246.9999999, "-1192247"},
                 {0.000999999, "0.00100"}};
    for (const auto& c : cases) {
        ParamSlots p = DefaultParamSlots();
        p[kSlotDensity] = c.v;
        EXPECT_EQ(Item(p, kSlotDensity), c.text) << c.v;
    }
}

TEST(ParameterLine, EveryKindOfSlot) {
    ParamSlots p{}; // all empty
    p[0] = std::int32_t{-17};
    p[1] = std::string("");
    p[7] = std::string("a\tb c");
    p[19] = std::string("x y");
    EXPECT_EQ(ParameterLine(p), "-17 * * * * * * a\xA6"
                                "b\xA6"
                                "c * * * * * * * * * * * x\xA6y ");
}

TEST(ParameterLine, ThreeWordLabelIsOneItemAndReadsBackWithItsBlanks) {
    ParamSlots p = DefaultParamSlots();
    p[kSlotLabelText] = std::string("Upper sand layer");
    const std::string line = ParameterLine(p);
    EXPECT_EQ(SplitWords(line, 0).size(), 20u);
    EXPECT_EQ(Item(p, kSlotLabelText), "Upper\xA6sand\xA6layer");

    ParamSlots back{};
    ASSERT_TRUE(ReadParameterLine(line, back));
    EXPECT_EQ(std::get<SlotText>(back[kSlotLabelText]), "Upper sand layer");
}

TEST(ParameterLine, LabelEncodings) {
    const struct {
        const char* item;
        const char* label;
    } cases[] = {
        {"a\xA6"
         "b",
         "a b"}, // Windows Western broken bar
        {"a\xC2\xA6"
         "b",
         "a b"},                                     // its UTF-8 form
        {"Kv\xC3\xA6g\xA6sand", "Kv\xC3\xA6g sand"}, // UTF-8 ae: its 0xA6 byte is kept
        {"x\xE2\x80\xA6\xA6y", "x\xE2\x80\xA6 y"},   // UTF-8 ellipsis kept
        {"Gr\xE8s\xA6rouge", "Gr\xE8s rouge"},       // Windows Western e-grave
        {"\xA6", " "},
        {"\xA6\xA6", "  "},
        {"\xC3", "\xC3"}, // a cut UTF-8 character stays as it is
        // Files of earlier versions: a lead byte written before a blank's 166.
        {"FLU\xDF\xA6SAND", "FLU\xDF SAND"},                      // Windows Western sharp s, blank
        {"CAF\xC9\xA6NOIR", "CAF\xC9 NOIR"},                      // E acute, blank
        {"\xD0\xA6\xD0\xB5\xD0\xBC", "\xD0\xA6\xD0\xB5\xD0\xBC"}, // UTF-8 Tse with more UTF-8
        {"\xC9\xA6\xD0\xB5", "\xC9\xA6\xD0\xB5"},                 // a rare pair in a UTF-8 item
        {"\xC3\xA6\xA6\xE9", "\xC3  \xE9"},                       // Windows Western item: blanks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeTextItem(c.item), c.label) << c.item;
        // Written again and read, the label is the same.
        EXPECT_EQ(DecodeTextItem(EncodeTextItem(c.label)), c.label) << c.item;
    }
    EXPECT_EQ(EncodeTextItem(""), "*");
}

TEST(ParameterLine, LabelsSurviveTheRoundTrip) {
    // A blank after a byte above 127 is written as C2 A6, so that the 166 cannot complete a
    // UTF-8 character with the byte before it; a CR is kept as it is.
    const struct {
        const char* label;
        const char* item;
    } cases[] = {
        {"FLU\xDF SAND", "FLU\xDF\xC2\xA6SAND"},     // Windows Western "FLUß SAND"
        {"\xC2 x", "\xC2\xC2\xA6x"},                 // the lead byte stays
        {"\xE2\x82 x", "\xE2\x82\xC2\xA6x"},         // a cut three-byte character
        {"\xF0 x", "\xF0\xC2\xA6x"},                 // four-byte lead
        {"Kv\xC3\xA6g sand", "Kv\xC3\xA6g\xA6sand"}, // UTF-8 ae, blank after ASCII
        {"\xE9  x", "\xE9\xC2\xA6\xA6x"},            // a second blank needs no C2
        {"a\rb", "a\rb"},                            // CR kept
        {"a\nb\tc", "a\xA6"
                    "b\xA6"
                    "c"}, // line feed and tab become blanks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeTextItem(c.label), c.item) << c.label;
        const std::string back = DecodeTextItem(EncodeTextItem(c.label));
        if (std::string_view(c.label).find_first_of("\t\n") == std::string_view::npos) {
            EXPECT_EQ(back, c.label) << c.label;
        }
    }
    // A CR inside a brush, pen or gradient text and inside a label survives a parameter line.
    ParamSlots p{};
    p[kSlotBrush] = std::string("1#0\r5");
    p[kSlotPen] = std::string("\r");
    p[kSlotGradient] = std::string("1$\r$2");
    p[kSlotLabelText] = std::string("two\rlines");
    ParamSlots back{};
    ASSERT_TRUE(ReadParameterLine(ParameterLine(p), back));
    for (int k : {kSlotBrush, kSlotPen, kSlotGradient, kSlotLabelText}) EXPECT_EQ(back[k], p[k]);
}

TEST(ReadParameterLine, FillsOnlyTheReadSlots) {
    ParamSlots p{};
    ASSERT_TRUE(ReadParameterLine("7 255#0 p g 65280 slot5 slot6 two\xA6words 4 slot9 2,5 0.0500 "
                                  "abc 1e3 -4 s15 s16 s17 s18 s19",
                                  p));
    EXPECT_EQ(std::get<std::int32_t>(p[0]), 7);
    EXPECT_EQ(std::get<SlotText>(p[1]), "255#0");
    EXPECT_EQ(std::get<SlotText>(p[2]), "p");
    EXPECT_EQ(std::get<SlotText>(p[3]), "g");
    EXPECT_EQ(std::get<std::int32_t>(p[4]), 65280);
    EXPECT_EQ(std::get<SlotText>(p[7]), "two words");
    EXPECT_EQ(std::get<std::int32_t>(p[8]), 4);
    EXPECT_DOUBLE_EQ(std::get<double>(p[10]), 2.5); // decimal comma
    EXPECT_DOUBLE_EQ(std::get<double>(p[11]), 0.05);
    EXPECT_EQ(std::get<double>(p[12]), kMissing); // not a number
    EXPECT_EQ(std::get<double>(p[13]), 1000.0);
    EXPECT_EQ(std::get<double>(p[14]), -4.0);
    for (int k : {5, 6, 9, 15, 16, 17, 18, 19}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(p[static_cast<std::size_t>(k)])) << k;
    }
    // Slot 5 held text; written again it is "*".
    EXPECT_EQ(Item(p, 5), "*");
}

TEST(ParameterLine, StrikeAndRemanenceKeepEveryDigitAndRefuseWhatTheyCannotHold) {
    ParamSlots p = DefaultParamSlots();
    const std::string defaults = ParameterLine(p);
    SetStrike(p, Strike{1234.56789012345, std::numeric_limits<double>::infinity()});
    SetRemanence(p, Remanence{0.1 + 0.2, -63.123456789, 350.5});
    const std::string line = ParameterLine(p);
    EXPECT_EQ(Item(p, 15), "1234.56789012345");
    EXPECT_EQ(Item(p, 16), "*"); // the default stays "*": the line reads as before
    EXPECT_EQ(Item(p, 17), "0.30000000000000004");
    ParamSlots back = DefaultParamSlots();
    ASSERT_TRUE(ReadParameterLine(line, back));
    EXPECT_EQ(StrikeOf(back), StrikeOf(p));
    EXPECT_EQ(RemanenceOf(back), RemanenceOf(p));
    EXPECT_EQ(ParameterLine(back), line);
    // Infinity written out reads back; defaults write exactly as before the slots had a meaning.
    SetStrike(back, Strike{std::numeric_limits<double>::infinity(), 10.0});
    back[kSlotStrikePlus] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Item(back, 15), "inf");
    ParamSlots again = DefaultParamSlots();
    ASSERT_TRUE(ReadParameterLine(ParameterLine(back), again));
    EXPECT_EQ(StrikeOf(again), (Strike{std::numeric_limits<double>::infinity(), 10.0}));
    EXPECT_EQ(ParameterLine(DefaultParamSlots()), defaults);

    const std::string head = "-1 * * * 0 * * * 0 * 2.5 0 1 0 * ";
    const struct {
        const char* tail; // items 15 to 19
        const char* why;  // "" when the line is taken
    } cases[] = {
        {"500 2,5e3 0 0 0", ""},
        {"0 * * * *", "item 15 (\"0\") is not a strike extent (a number > 0, or inf)"},
        {"* -inf * * *", "item 16 (\"-inf\") is not a strike extent (a number > 0, or inf)"},
        {"* * -0.5 * *", "item 17 (\"-0.5\") is not a Koenigsberger ratio (a number >= 0)"},
        {"* * inf * *", "item 17 (\"inf\") is not a Koenigsberger ratio (a number >= 0)"},
        {"* * * 90.5 *", "item 18 (\"90.5\") is not an inclination (a number from -90 to 90)"},
        {"* * * * inf", "item 19 (\"inf\") is not a declination (a finite number)"},
        {"abc nan 1x * *", ""}, // no numbers: the slots stay as they were
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        ParamSlots slots = DefaultParamSlots();
        const ParamLineResult r = ReadParameterLine(head + c.tail, slots);
        EXPECT_EQ(r.ok, std::string(c.why).empty());
        EXPECT_EQ(r.message, c.why);
        if (!r.ok) {
            EXPECT_EQ(slots, DefaultParamSlots());
        }
    }
    ParamSlots taken = DefaultParamSlots();
    ASSERT_TRUE(ReadParameterLine(head + "500 2,5e3 0 0 0", taken));
    EXPECT_EQ(StrikeOf(taken), (Strike{500.0, 2500.0}));
}

TEST(ReadParameterLine, StarLeavesTheSlotAndRunsOfBlanksSeparate) {
    ParamSlots p = DefaultParamSlots();
    p[kSlotDensity] = 2.7;
    ASSERT_TRUE(ReadParameterLine("  *\t\t*  * *   42 * * * * * *  ", p));
    EXPECT_EQ(std::get<std::int32_t>(p[kSlotShapeId]), -1);
    EXPECT_EQ(std::get<std::int32_t>(p[kSlotColor]), 42);
    EXPECT_EQ(std::get<double>(p[kSlotDensity]), 2.7);
    EXPECT_EQ(std::get<SlotText>(p[kSlotBrush]), kDefaultBrushText);
}

TEST(ReadParameterLine, NonIntegerInAnIntegerSlotIsRefusedAndChangesNothing) {
    for (int slot : {0, 4, 8}) {
        for (const char* bad : {"1.5", "x", "2147483648", "1e3", "--1", "+"}) {
            ParamSlots p = DefaultParamSlots();
            std::string line;
            for (int k = 0; k < kParamSlots; ++k)
                line += (k == slot ? bad : "7") + std::string(" ");
            const ParamLineResult r = ReadParameterLine(line, p);
            EXPECT_FALSE(r.ok) << slot << " " << bad;
            EXPECT_NE(r.message.find("item " + std::to_string(slot)), std::string::npos)
                << r.message;
            EXPECT_EQ(ParameterLine(p), ParameterLine(DefaultParamSlots()));
        }
    }
    ParamSlots p{};
    EXPECT_TRUE(ReadParameterLine("+3 x x x -2147483648", p));
    EXPECT_EQ(std::get<std::int32_t>(p[0]), 3);
    EXPECT_EQ(std::get<std::int32_t>(p[4]), -2147483647 - 1);
}

TEST(ReadParameterLine, DefaultSetRoundTrips) {
    const std::string line = ParameterLine(DefaultParamSlots());
    ParamSlots p = DefaultParamSlots();
    ASSERT_TRUE(ReadParameterLine(line, p));
    EXPECT_EQ(ParameterLine(p), line);
    ParamSlots fresh{};
    ASSERT_TRUE(ReadParameterLine(line, fresh));
    EXPECT_EQ(ParameterLine(fresh), line);
    EXPECT_EQ(std::get<SlotText>(fresh[kSlotLabelText]), " ");
}

TEST(ReadParameterLine, ShortAndLongLines) {
    ParamSlots p = DefaultParamSlots();
    ASSERT_TRUE(ReadParameterLine("", p));
    EXPECT_EQ(ParameterLine(p), ParameterLine(DefaultParamSlots()));
    ASSERT_TRUE(ReadParameterLine("9", p));
    EXPECT_EQ(std::get<std::int32_t>(p[0]), 9);
    std::string longLine;
    for (int k = 0; k < 30; ++k) longLine += "1 ";
    ASSERT_TRUE(ReadParameterLine(longLine, p));
    EXPECT_EQ(std::get<double>(p[14]), 1.0);
}

TEST(ReadDefaultParameterLine, AMissingRealKeepsItsValueSoTheSetReadsBackAlike) {
    // The settings file's line of the default set, with reals that do not parse or are the
    // missing marker: those keep the set's values; the rest reads as ReadParameterLine reads.
    struct Case {
        const char* line;
        double density;    // slot 10 afterwards
        double suscept;    // slot 11
        bool blockMissing; // the model block's reader stores the marker in slot 10
    };
    const ParamSlots defaults = DefaultParamSlots();
    const double d0 = std::get<double>(defaults[kSlotDensity]);
    const double s0 = std::get<double>(defaults[kSlotSuscept]);
    for (const Case& c : {Case{"0 * * * 1 * * * 0 * 2.5 abc", 2.5, s0, false},
                          Case{"0 * * * 1 * * * 0 * 123456789 800", d0, 800.0, true},
                          Case{"0 * * * 1 * * * 0 * : 1e309", d0, s0, true},
                          Case{"0 * * * 1 * * * 0 * * -40", d0, -40.0, false}}) {
        SCOPED_TRACE(c.line);
        ParamSlots p = DefaultParamSlots();
        ASSERT_TRUE(ReadDefaultParameterLine(c.line, p));
        EXPECT_EQ(std::get<double>(p[kSlotDensity]), c.density);
        EXPECT_EQ(std::get<double>(p[kSlotSuscept]), c.suscept);
        // Written and read into a fresh default set, the same line comes back.
        const std::string once = ParameterLine(p);
        ParamSlots again = DefaultParamSlots();
        ASSERT_TRUE(ReadDefaultParameterLine(once, again));
        EXPECT_EQ(ParameterLine(again), once);
        // The model block's reader keeps the marker, as a damaged block shows it.
        ParamSlots block = DefaultParamSlots();
        ASSERT_TRUE(ReadParameterLine(c.line, block));
        EXPECT_EQ(std::get<double>(block[kSlotDensity]) == kMissing, c.blockMissing);
    }
    // A refused line changes nothing.
    ParamSlots p = DefaultParamSlots();
    EXPECT_FALSE(ReadDefaultParameterLine("x * * * 1 * * * 0 * 2.5", p));
    EXPECT_EQ(ParameterLine(p), ParameterLine(defaults));
}

} // namespace
} // namespace kv
