// What is written must read back, and what is read must not change columns: a number too large
// for a double refuses its line in every record reader (never dropped so that the next value
// moves into its column), a save that the reader would refuse (too large, a coordinate beyond
// the range) is refused before anything is written, and the messages show the values that
// were refused with enough digits to see why.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filestest.h"
#include "io/carotage.h"
#include "io/filelimits.h"
#include "io/foreigndata.h"
#include "io/modelblock.h"
#include "io/sectionimport.h"
#include "io/surveyfile.h"
#include "io/textfile.h"

namespace kv {
namespace {

using test::ReadBytes;
using test::SampleSurvey;
using test::SmallModel;
using test::WriteBytes;

// The message a reader gave for a text, empty when it took the text.
using Reader = std::function<std::string(const std::string&)>;

std::string SurveyMessage(const std::string& text, SurveyFormat format) {
    Survey s = SampleSurvey();
    const SurveyReadResult r = ReadSurveyText(text, "f", format, s);
    return r.status == SurveyReadStatus::Error ? r.message : std::string();
}

// Each reader with a text whose line `line` holds "1e309" between two numbers it needs; the same
// text with a readable number there must be taken, so the refusal is the large number's.
struct OverflowCase {
    const char* name;
    Reader read;
    std::string text; // "@" stands for the number
    int line;
};

std::string With(const std::string& text, const std::string& number) {
    std::string t = text;
    t.replace(t.find('@'), 1, number);
    return t;
}

const std::string kBlock = [] {
    std::string b = WriteModelBlock(SmallModel());
    // The model box line (line 3 of the block) gets the number in front of its four bounds.
    std::size_t at = 0;
    for (int i = 0; i < 2; ++i) at = b.find('\n', at) + 1;
    b.insert(at, "@ ");
    return b;
}();

std::vector<OverflowCase> OverflowCases() {
    const auto survey = [](SurveyFormat format) {
        return [format](const std::string& t) { return SurveyMessage(t, format); };
    };
    return {
        {"data section", survey(SurveyFormat::SurveyFile),
         "start_d_grav\n0 1 2\n50 @ 0.2 7\n100 3 4\nend_d_grav\n", 3},
        {"magnetic data section", survey(SurveyFormat::SurveyFile),
         "start_d_mag\n0 1 2\n100 3 4\n@ 50 0.2 7\nend_d_mag\n", 4},
        {"topography", survey(SurveyFormat::SurveyFile),
         "start_d_grav\n0 1 2\n100 3 4\nend_d_grav\nstart_topo\n0 @ 10 5\nend_topo\n", 6},
        {"configuration", survey(SurveyFormat::SurveyFile),
         "start_d_grav\n0 1 2\n100 3 4\nend_d_grav\nstart_config\n60 @ 0 30 50000\n"
         "end_config\n",
         6},
        {"column table", survey(SurveyFormat::ColumnTable),
         "dist grav mag\n0 1 2\n50 @ 0.2 7\n100 3 4\n", 3},
        {"profile layout, observation height", survey(SurveyFormat::ProfileLayout),
         "config 1\n@ 1.5\nx_pos grav\n0 1\n100 2\n", 2},
        {"profile layout, mode", survey(SurveyFormat::ProfileLayout),
         "config @ 1\n1.5\nx_pos grav\n0 1\n100 2\n", 1},
        {"model block",
         [](const std::string& t) {
             const ModelBlockResult r = ReadModelBlock(t, "f");
             return r.status == ModelBlockStatus::Error ? r.message : std::string();
         },
         kBlock, 3},
        {"borehole list",
         [](const std::string& t) {
             const CarotageListResult r = ReadCarotageListText(t, "f");
             return r.ok ? std::string() : r.message;
         },
         "b1.log\nB-1\n2300 @ 4 0 0 1 16711680 0\n", 3},
        {"borehole log",
         [](const std::string& t) {
             carotagedata log;
             const CarotageLogResult r = ReadCarotageLogText(t, "f", log);
             return r.ok ? std::string() : r.message;
         },
         "10 2.5\n20 @ 3.5\n30 4\n", 2},
        {"picture descriptor",
         [](const std::string& t) {
             const SectionPictureResult r = ReadSectionPictureText(t, "f");
             return r.ok ? std::string() : r.message;
         },
         "p.png\n0 @ 0 1000 500\n", 2},
        {"data curve",
         [](const std::string& t) {
             const ImportCurveResult r = ReadImportCurveText(t, "f");
             return r.ok ? std::string() : r.message;
         },
         "0 1\n50 @ 2\n100 3\n", 2},
    };
}

TEST(NumberTooLarge, RefusesItsLineInEveryRecordReader) {
    for (const OverflowCase& c : OverflowCases()) {
        SCOPED_TRACE(c.name);
        // Without the large number (the item dropped) the text is read.
        std::string readable = c.text;
        readable.erase(readable.find('@'), 2);
        EXPECT_EQ(c.read(readable), "");
        for (const std::string& number :
             std::vector<std::string>{"1e309", "-1e309", "1,5e400", "1" + std::string(400, '0')}) {
            SCOPED_TRACE(number);
            const std::string m = c.read(With(c.text, number));
            EXPECT_EQ(m.rfind("f, line " + std::to_string(c.line) + ": the number ", 0), 0u) << m;
            EXPECT_NE(m.find("is too large to be read"), std::string::npos) << m;
        }
        // A number too small for a double is 0, and a word is skipped as ever: neither is refused
        // as too large.
        for (const char* other : {"1e-400", "n/a"})
            EXPECT_EQ(c.read(With(c.text, other)).find("too large"), std::string::npos) << other;
    }
}

TEST(NumberTooLarge, NeverMovesTheNextValueIntoItsColumn) {
    // The record of the brief: "50 1e309 0.2 7" gave (50, 0.2, 7).
    Survey s = SampleSurvey();
    const Survey before = s;
    const SurveyReadResult r =
        ReadSurveyText("start_d_grav\n0 1 2\n50 1e309 0.2 7\n100 3 4\nend_d_grav\n", "t.kvx",
                       SurveyFormat::SurveyFile, s);
    EXPECT_EQ(r.status, SurveyReadStatus::Error);
    EXPECT_EQ(r.message, "t.kvx, line 3: the number 1e309 is too large to be read (beyond "
                         "1.7976931348623157e+308)");
    ASSERT_EQ(s.gravity.size(), before.gravity.size());
    for (std::size_t i = 0; i < s.gravity.size(); ++i)
        EXPECT_EQ(s.gravity[i].x, before.gravity[i].x);

    // Of two damaged sets, the line met first in the file is named.
    const SurveyReadResult both = ReadSurveyText(
        "start_d_mag\n0 1 2\n1 1e999 2\nend_d_mag\nstart_d_grav\n0 1e309 1\nend_d_grav\n", "t.kvx",
        SurveyFormat::SurveyFile, s);
    EXPECT_EQ(both.message.rfind("t.kvx, line 3:", 0), 0u) << both.message;

    // An absurdly long number is named, not copied whole.
    const std::string longNumber = "9" + std::string(5000, '9');
    const SurveyReadResult cut =
        ReadSurveyText("start_d_grav\n0 " + longNumber + " 1\n1 2 3\nend_d_grav\n", "t.kvx",
                       SurveyFormat::SurveyFile, s);
    EXPECT_LT(cut.message.size(), 200u) << cut.message;
    EXPECT_NE(cut.message.find("9999..."), std::string::npos) << cut.message;
}

TEST(CoordinateMessages, ShowTheValueWithTheDigitsThatPutItOutside) {
    struct Case {
        double v;
        const char* shown;
    };
    for (const Case c : {Case{1.0000000001e9, "1000000000.1"}, Case{-1000000000.5, "-1000000000.5"},
                         Case{1e308, "1e+308"}, Case{-2.5e12, "-2.5e+12"}, Case{2e9, "2e+09"},
                         Case{1.7976931348623157e308, "1.7976931348623157e+308"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(CoordinateMessage("gravity point's x", c.v),
                  std::string("the gravity point's x ") + c.shown +
                      " m lies outside the coordinate range of -1e9 .. 1e9 m");
    }
    EXPECT_EQ(RangeText(kMaxCoordinate), "-1e9 .. 1e9");
    EXPECT_EQ(RangeText(1e15), "-1e15 .. 1e15");
    EXPECT_EQ(LimitText(2000.0), "2000");
    EXPECT_EQ(LimitText(-1e9), "-1e9");
    EXPECT_EQ(LimitText(2.5e9), "2.5e+09");

    // As the readers give them.
    Survey s = SampleSurvey();
    const SurveyReadResult r =
        ReadSurveyText("start_d_grav\n0 1 2\n1.0000000001e9 3 4\nend_d_grav\n", "t.kvx",
                       SurveyFormat::SurveyFile, s);
    EXPECT_EQ(r.message, "t.kvx: the gravity point's x 1000000000.1 m lies outside the coordinate "
                         "range of -1e9 .. 1e9 m");
}

TEST(ReaderMessages, WriteLargeAndSmallValuesInScientificForm) {
    struct Case {
        const char* name;
        std::string message;
        const char* expected;
    };
    carotagedata log;
    carotagedata logarithmic;
    logarithmic.logarithmic = 1;
    const std::vector<Case> cases = {
        {"borehole value", ReadCarotageLogText("10 1e308\n", "b.log", log).message,
         "b.log, line 1: the value 1e+308 lies outside the range of -1e15 .. 1e15"},
        {"logarithmic value", ReadCarotageLogText("10 -1e-300\n", "b.log", logarithmic).message,
         "b.log, line 1: a logarithmic log needs positive values, found -1e-300"},
        {"curve value", ReadImportCurveText("0 1\n5 -3e200\n", "c.dat").message,
         "c.dat, line 2: the value -3e+200 lies outside the range of -1e9 .. 1e9"},
        {"model integer",
         [] {
             std::string b = WriteModelBlock(SmallModel());
             // The node count (line 6) written as a huge number.
             std::size_t at = 0;
             for (int i = 0; i < 5; ++i) at = b.find('\n', at) + 1;
             const std::size_t end = b.find('\n', at);
             b.replace(at, end - at, "1e300");
             return ReadModelBlock(b, "m.kvx").message;
         }(),
         "m.kvx, line 6: the integer 1e+300 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, c.expected);
        EXPECT_LT(c.message.size(), 120u);
    }
}

class SaveReadsBack : public test::ScratchDir {};

TEST_F(SaveReadsBack, ASurveyLargerThanTheReadLimitIsRefusedBeforeWriting) {
    // 73 bytes per record: just over the limit with one set.
    Survey s;
    s.gravityPresent = true;
    const std::size_t records = kMaxTextFileBytes / 73 + 100;
    s.gravity.resize(records, test::Record(1.5, 2.5, 0.0, -1.0));
    const ModelState model = SmallModel();
    const auto target = Path("big.kvx");
    WriteBytes(target, "old");
    const IoResult io = SaveSurvey(target, SurveyFileVariant::Observed, s, model);
    EXPECT_FALSE(io.ok);
    const std::size_t bytes = SurveyFileText(s, SurveyFileVariant::Observed, model).size();
    EXPECT_EQ(io.message.rfind("Cannot save \"" + target.string() + "\": the file would be " +
                                   std::to_string(bytes) + " bytes (64.",
                               0),
              0u)
        << io.message;
    EXPECT_NE(io.message.find(" MB), larger than the 64 MB a file may have to be opened"),
              std::string::npos)
        << io.message;
    EXPECT_TRUE(ReadBytes(target) == "old"); // (a mismatch is not printed: it is 64 MB)
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);

    // A little smaller, it is written and reads back.
    s.gravity.resize(kMaxTextFileBytes / 73 - 100);
    ASSERT_TRUE(SaveSurvey(target, SurveyFileVariant::Observed, s, model).ok);
    Survey back;
    EXPECT_TRUE(ReadSurveyData(target, back).read());
    EXPECT_EQ(back.gravity.size(), s.gravity.size());
}

TEST_F(SaveReadsBack, CoordinatesTheReaderRefusesAreRefusedBeforeWriting) {
    struct Case {
        const char* name;
        std::function<void(Survey&, ModelState&)> change;
        SurveyFileVariant variant;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"record elevation", [](Survey& s, ModelState&) { s.gravityElevations[1] = -1e10; },
         SurveyFileVariant::Observed,
         "the gravity point's elevation -1e+10 m lies outside the coordinate range of "
         "-1e9 .. 1e9 m"},
        {"record x", [](Survey& s, ModelState&) { s.magnetic[0].x = 1.0000000001e9; },
         SurveyFileVariant::Observed,
         "the magnetic point's x 1000000000.1 m lies outside the coordinate range of -1e9 .. "
         "1e9 m"},
        {"model box", [](Survey&, ModelState& m) { m.box.right = 1e308; },
         SurveyFileVariant::ObservedWithModel,
         "the model box's bound 1e+308 m lies outside the coordinate range of -1e9 .. 1e9 m"},
        {"node", [](Survey&, ModelState& m) { m.nodes.back().z = 2e9; },
         SurveyFileVariant::CalculatedWithModel,
         "the node's z 2e+09 m lies outside the coordinate range of -1e9 .. 1e9 m"},
    };
    const auto target = Path("t.kvx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = SampleSurvey();
        ModelState m = SmallModel();
        ASSERT_TRUE(SaveSurvey(target, c.variant, s, m).ok);
        const std::string before = ReadBytes(target);
        c.change(s, m);
        const IoResult io = SaveSurvey(target, c.variant, s, m);
        EXPECT_EQ(io.message, "Cannot save \"" + target.string() + "\": " + c.why);
        EXPECT_EQ(ReadBytes(target), before);
    }
    // A model out of range is no matter for a variant without it.
    ModelState m = SmallModel();
    m.box.right = 1e308;
    EXPECT_TRUE(SaveSurvey(target, SurveyFileVariant::Observed, SampleSurvey(), m).ok);
}

} // namespace
} // namespace kv
