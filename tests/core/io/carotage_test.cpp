/*
 * Pins the behaviour of the borehole-log code in io/carotage.h. ReadCarotageListText reads a list
 * in groups of three lines (a path, a name and seven numbers), and ReadCarotageLogText fills one
 * carotagedata with samples, two code arrays and a value range. LoadCarotage chains both reads
 * from files and then levels the logs. LevelCarotage, CarotageValueScale, CarotageStrip,
 * CarotageStripX and CarotageRowAt then work on the logs by group and by window. Refusals are
 * checked by the start of their message, which names the file and the line.
 */
#include "io/carotage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filestest.h"
#include "numerics/numbers.h"

namespace kv {
namespace {

using test::WriteBytes;

// List

TEST(CarotageList, GroupsOfThreeLines) {
    // Mixed CRLF and LF ends, a blank line between groups, tabs and decimal commas: "1200,5" must
    // read as 1200.5 and "2,5" as 2.5.
    const std::string text = "logs/a.txt\r\nWell A\r\n1200,5 3 0 1 2 255 0\r\n"
                             "\r\n"
                             "/abs/b.txt\nWell B\n1800\t2,5  1 2 2 16711680 1\n";
    const CarotageListResult r = ReadCarotageListText(text, "wells.crt");
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.entries.size(), 2u);
    const carotagedata& a = r.entries[0].log;
    EXPECT_EQ(r.entries[0].path, "logs/a.txt");
    EXPECT_EQ(a.name, "Well A");
    EXPECT_EQ(a.x, 1200.5);
    EXPECT_EQ(a.widthPercent, 3.0);
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.scaleMode, 1);
    EXPECT_EQ(a.group, 2);
    EXPECT_EQ(a.color, 255);
    EXPECT_EQ(a.logarithmic, 0);
    const carotagedata& b = r.entries[1].log;
    EXPECT_EQ(r.entries[1].line, 5u);
    EXPECT_EQ(b.widthPercent, 2.5);
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(b.color, 16711680);
    EXPECT_EQ(b.logarithmic, 1);
}

TEST(CarotageList, IntegersRoundHalfToEven) {
    // The seven numbers are x, width, kind, scale mode, group, colour and logarithmic; the last
    // five round to integers, so 2.5 gives 2, 0.5 gives 0, 3.5 gives 4, -2.5 gives -2 and 1.4
    // gives 1.
    const CarotageListResult r = ReadCarotageListText("p\nn\n0 1 2.5 0.5 3.5 -2.5 1.4\n", "l.crt");
    ASSERT_TRUE(r.ok);
    const carotagedata& a = r.entries[0].log;
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.scaleMode, 0);
    EXPECT_EQ(a.group, 4);
    EXPECT_EQ(a.color, -2);
    EXPECT_EQ(a.logarithmic, 1);
}

TEST(CarotageList, DamagedListsAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a.txt\n", "l.crt, line 1: "},
        {"a.txt\nname\n", "l.crt, line 2: "},
        {"a.txt\nname\n1 2 3 4 5 6\n", "l.crt, line 3: seven numbers"},
        {"a.txt\nname\n1 2 x 4 5 6 7\n", "l.crt, line 3: seven numbers"},
        {"a.txt\nname\n1e12 2 0 0 0 0 0\n", "l.crt, line 3: the borehole x"},
        {"a\nn\n0 1 0 0 0 0 0\nb\nn\n0 1 0 0 0 3e9 0\n", "l.crt, line 6: number 6"},
    };
    for (const auto& c : cases) {
        const CarotageListResult r = ReadCarotageListText(c.text, "l.crt");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.entries.empty());
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    }
    // Text of blank or space-only lines is a valid empty list, not an error.
    const CarotageListResult empty = ReadCarotageListText("\n  \n", "l.crt");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.entries.empty());
}

// Log

TEST(CarotageLog, SamplesCodesAndRange) {
    carotagedata log;
    const std::string text = "depth value\r\n"
                             "10 2,5\r\n"
                             "20 -1 7\r\n"
                             "30 4 8 3 99\r\n"
                             "only 1\r\n"
                             "40 abc 3\r\n";
    // The header line and "only 1" leave fewer than two numbers and are skipped, and "30 4 8 3 99"
    // drops the 99.
    const CarotageLogResult r = ReadCarotageLogText(text, "a.txt", log);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(log.samples.size(), 4u);
    EXPECT_EQ(log.samples[0], MakePoint(10, 2.5));
    EXPECT_EQ(log.samples[3], MakePoint(40, 3)); // "abc" dropped: later numbers move up
    // A line without codes repeats the previous line's codes, which start at -1, so "40 abc 3"
    // takes 8 and 3. The range covers the values 2.5, -1, 4 and 3.
    EXPECT_EQ(log.firstCodes, (arofintM{-1, 7, 8, 8}));
    EXPECT_EQ(log.secondCodes, (arofintM{-1, -1, 3, 3}));
    EXPECT_EQ(log.valueMinimum, -1.0);
    EXPECT_EQ(log.valueMaximum, 4.0);
}

TEST(CarotageLog, LogarithmicValues) {
    carotagedata log;
    log.logarithmic = 1;
    ASSERT_TRUE(ReadCarotageLogText("0 1\n5 100\n", "a", log).ok);
    // A logarithmic log stores natural logarithms, so its range runs from ln 1 = 0 to ln 100.
    EXPECT_NEAR(log.samples[1].z, std::log(100.0), 1e-12);
    EXPECT_EQ(log.valueMinimum, 0.0);
    EXPECT_NEAR(log.valueMaximum, std::log(100.0), 1e-12);
    // A value that has no logarithm refuses the file and leaves no samples.
    const CarotageLogResult bad = ReadCarotageLogText("0 1\n5 0\n", "a", log);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message.rfind("a, line 2: ", 0), 0u) << bad.message;
    EXPECT_TRUE(log.samples.empty());
}

TEST(CarotageLog, EmptyAndDamaged) {
    carotagedata log;
    EXPECT_TRUE(ReadCarotageLogText("", "a", log).ok);
    EXPECT_TRUE(log.samples.empty());
    const CarotageLogResult far = ReadCarotageLogText("1 1\n2e9 1\n", "a", log);
    EXPECT_FALSE(far.ok);
    EXPECT_EQ(far.message.rfind("a, line 2: the depth", 0), 0u) << far.message;
    EXPECT_TRUE(log.samples.empty());
}

// Levelling and the value scale

carotagedata Log(std::int32_t group, std::int32_t mode, arofdoubleM values, double x = 100) {
    // Builds a test log at x with samples at depths 10, 20, 30 and so on, and every code -1. Its
    // range is folded in from the struct's starting minimum and maximum.
    carotagedata l;
    l.group = group;
    l.scaleMode = mode;
    l.x = x;
    l.widthPercent = 5;
    double depth = 0;
    for (const double v : values) {
        l.samples.push_back({depth += 10, v});
        l.firstCodes.push_back(-1);
        l.secondCodes.push_back(-1);
        l.valueMinimum = std::min(l.valueMinimum, v);
        l.valueMaximum = std::max(l.valueMaximum, v);
    }
    return l;
}

TEST(CarotageLevel, ModeOneIsLoweredToTheGroupMean) {
    // Levels 10 and 6 in group 1: mean 8, so the first log is lowered by 2, the second raised
    // by 2; the log of mode 0 keeps its values but counts in the mean; group 2 stands alone.
    std::vector<carotagedata> logs = {Log(1, 1, {9, 11}), Log(1, 2, {6}), Log(1, 0, {8}),
                                      Log(2, 1, {100, 200})};
    LevelCarotage(logs);
    // level holds the log's own mean, (9 + 11) / 2 = 10, while its samples and range move down by
    // 2.
    EXPECT_EQ(logs[0].level, 10.0);
    EXPECT_EQ(logs[0].samples[0].z, 7.0 + 0.0);
    EXPECT_EQ(logs[0].samples[1].z, 9.0);
    EXPECT_EQ(logs[0].valueMinimum, 7.0);
    EXPECT_EQ(logs[0].valueMaximum, 9.0);
    EXPECT_EQ(logs[1].samples[0].z, 8.0);
    EXPECT_EQ(logs[2].samples[0].z, 8.0);
    EXPECT_EQ(logs[3].samples[0].z, 100.0);
}

TEST(CarotageScale, GroupSharesOnlyVisibleLogs) {
    std::vector<carotagedata> logs = {Log(1, 0, {0, 10}, 100), Log(1, 0, {-5, 3}, 200),
                                      Log(1, 2, {50, 60}, 300), Log(1, 0, {-100, 100}, 900),
                                      Log(2, 0, {1000, 2000}, 150)};
    // The window 0..500 shows the logs at x 100, 200 and 300 but not the one at 900. Group 1 takes
    // -5 from the second log and 60 from the mode 2 log, which itself keeps its own 50..60.
    // Widening to 1000 brings in the log at 900.
    EXPECT_EQ(CarotageValueScale(logs, 0, 0, 500), std::make_pair(-5.0, 60.0));
    EXPECT_EQ(CarotageValueScale(logs, 1, 0, 500), std::make_pair(-5.0, 60.0));
    EXPECT_EQ(CarotageValueScale(logs, 2, 0, 500), std::make_pair(50.0, 60.0)); // own scale
    EXPECT_EQ(CarotageValueScale(logs, 0, 0, 1000), std::make_pair(-100.0, 100.0));
    // Two curves sharing a scale put their common extremes at the same places of their strips.
    const auto scale = CarotageValueScale(logs, 0, 0, 500);
    const auto strip0 = CarotageStrip(logs[0], 0, 500);
    const auto strip1 = CarotageStrip(logs[1], 0, 500);
    // The strip reaches widthPercent of the window on each side of x: 5% of 500 is 25, so x 100
    // gives 75..125.
    EXPECT_EQ(strip0, std::make_pair(75.0, 125.0));
    EXPECT_DOUBLE_EQ(CarotageStripX(-5, strip1, scale), strip1.first);
    EXPECT_DOUBLE_EQ(CarotageStripX(60, strip0, scale), strip0.second);
    // A flat scale puts every value in the strip's middle.
    EXPECT_EQ(CarotageStripX(3, strip0, {3, 3}), 100.0);
}

TEST(CarotageScale, Visibility) {
    const carotagedata l = Log(1, 0, {1}, 100);
    EXPECT_TRUE(CarotageVisible(l, 100, 200));
    EXPECT_TRUE(CarotageVisible(l, 200, 100));
    EXPECT_FALSE(CarotageVisible(l, 100.001, 200));
}

TEST(CarotageColumn, RowCodesInterpolated) {
    carotagedata l = Log(1, 0, {1, 2, 3});
    l.kind = kCarotageColumn2;
    l.firstCodes = {0, 10, 10};
    l.secondCodes = {2, 4, 9};
    // Samples lie at depths 10, 20 and 30. At depth 15, halfway between the first two, colour is 5
    // (between first codes 0 and 10) and pattern is 3 (between second codes 2 and 4).
    const CarotageRowCodes mid = CarotageRowAt(l, 15);
    EXPECT_EQ(mid.color, 5);
    EXPECT_EQ(mid.pattern, 3);
    EXPECT_EQ(CarotageRowAt(l, 27.5).pattern, 8); // 4 + 0.75 * 5 = 7.75
    EXPECT_EQ(CarotageRowAt(l, 99).pattern, 9);   // beyond the last sample: its codes
    l.kind = kCarotageColumn1;
    EXPECT_EQ(CarotageRowAt(l, 15).pattern, -1);
}

// Loading from files

class CarotageFiles : public test::ScratchDir {};

TEST_F(CarotageFiles, ThreeExistingOneMissing) {
    // a.txt and b.txt are named relative to the list and c.txt by its full path. The absent
    // missing.txt is skipped and counted, not refused.
    WriteBytes(Path("a.txt"), "0 1\n10 3\n");
    WriteBytes(Path("b.txt"), "0 5\n10 7\n");
    WriteBytes(Path("c.txt"), "0 1,5\n");
    const std::string list = "a.txt\nA\n100 5 0 0 1 255 0\n"
                             "missing.txt\nM\n200 5 0 0 1 255 0\n"
                             "b.txt\nB\n300 5 0 1 1 255 0\n" +
                             Path("c.txt").string() + "\nC\n400 5 1 0 2 0 0\n";
    WriteBytes(Path("wells.crt"), list);
    const CarotageLoadResult r = LoadCarotage(Path("wells.crt"));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.logs.size(), 3u);
    EXPECT_EQ(r.missing, 1u);
    EXPECT_EQ(r.logs[0].name, "A");
    EXPECT_EQ(r.logs[1].name, "B");
    EXPECT_EQ(r.logs[2].samples, (arofcomplexM{{0, 1.5}}));
    // B (mode 1, level 6) in a group whose levels average (2 + 6) / 2 = 4: lowered by 2.
    EXPECT_EQ(r.logs[1].samples[0].z, 3.0);
}

TEST_F(CarotageFiles, AnyDamagedFileRefusesTheWholeLoad) {
    WriteBytes(Path("a.txt"), "0 1\n");
    WriteBytes(Path("log.txt"), "0 1\n5 -1\n");
    WriteBytes(Path("bad.crt"), "a.txt\nA\n1 1 0 0 0 0 0\nlog.txt\nL\n1 1 0 0 0 0 1\n");
    const CarotageLoadResult r = LoadCarotage(Path("bad.crt"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.logs.empty());
    EXPECT_EQ(r.message.rfind("log.txt, line 2: ", 0), 0u) << r.message;
    // An unreadable list fails with "Cannot read", while a missing log is only counted.
    const CarotageLoadResult none = LoadCarotage(Path("none.crt"));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message.rfind("Cannot read \"", 0), 0u) << none.message;
    // A folder in the place of a log is unreadable, not missing.
    std::filesystem::create_directories(Path("dir.txt"));
    WriteBytes(Path("dir.crt"), "dir.txt\nD\n1 1 0 0 0 0 0\n");
    EXPECT_FALSE(LoadCarotage(Path("dir.crt")).ok);
}

} // namespace
} // namespace kv
