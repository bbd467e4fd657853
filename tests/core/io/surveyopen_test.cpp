#include "io/surveyopen.h"

#include <gtest/gtest.h>

#include <string>

#include "../parallelguard.h"
#include "filestest.h"
#include "io/curvetable.h"
#include "io/foreigndata.h"
#include "io/modelblock.h"
#include "io/surveyfile.h"

namespace kv {
namespace {

using test::Record;
using test::SampleSurvey;
using test::SmallModel;
using test::WriteBytes;

class OpenSurveyTest : public test::ScratchDir {};

TEST_F(OpenSurveyTest, FileWithModel) {
    const auto path = Path("with.kvx");
    ASSERT_TRUE(
        SaveSurvey(path, SurveyFileVariant::ObservedWithModel, SampleSurvey(), SmallModel()));
    Survey s;
    const OpenSurveyResult r = OpenSurvey(path, s);
    ASSERT_TRUE(r.opened) << r.message;
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.modelLoaded);
    EXPECT_FALSE(r.needsModelSetup);
    EXPECT_TRUE(r.model.present);
    EXPECT_EQ(r.model.nodes.size(), SmallModel().nodes.size());
    EXPECT_EQ(r.box.left, 0.0);
    EXPECT_EQ(r.box.right, 200.0);
    EXPECT_EQ(r.box.bottom, 100.0);
    EXPECT_FALSE(r.needsObservationSetup); // the configuration was in the file
    EXPECT_FALSE(r.applyObservationHeight);
    EXPECT_EQ(r.depthLabelOffset, -120.0); // minus the highest ground elevation
    EXPECT_TRUE(s.observedLoaded);
    EXPECT_EQ(SurveyCaptionSuffix(path), " [with.kvx]");

    Survey t;
    const OpenSurveyResult m = OpenSurvey(path, t, {false, true, {}});
    ASSERT_TRUE(m.opened);
    EXPECT_FALSE(t.observedLoaded); // modelling mode
    EXPECT_EQ(m.depthLabelOffset, 0.0);
}

TEST_F(OpenSurveyTest, FileWithoutModelOrConfiguration) {
    const auto path = Path("bare.igm");
    WriteBytes(path, "start_d_mag\r\n300 5 0\r\n-100 7 0\r\n100 6 0\r\nend_d_mag\r\n"
                     "start_topo\r\n0 50\r\nend_topo\r\n");
    Survey s;
    const OpenSurveyResult r = OpenSurvey(path, s);
    ASSERT_TRUE(r.opened) << r.message;
    EXPECT_FALSE(r.modelLoaded);
    EXPECT_TRUE(r.needsModelSetup);
    EXPECT_TRUE(r.needsObservationSetup);
    EXPECT_TRUE(r.boxDerived);
    EXPECT_EQ(r.box.left, -100.0);
    EXPECT_EQ(r.box.right, 300.0);
    EXPECT_EQ(r.box.bottom, 100.0);
    EXPECT_EQ(r.box.top, 0.0);               // the only topography point lies at depth 0
    EXPECT_EQ(r.depthLabelOffset, 0.0);      // one point is not enough when opening
    EXPECT_EQ(s.magnetic.front().x, -100.0); // sorted while deriving the box
    EXPECT_EQ(s.magnetic.back().x, 300.0);

    OpenSurveyResult finish = r;
    const ModelState model = FinishOpenSurvey(finish, s, r.box);
    EXPECT_TRUE(model.present);
    EXPECT_EQ(model.box, (ModelBox{-100.0, 300.0, 0.0, 100.0}));
}

TEST_F(OpenSurveyTest, DataWithoutWidthKeepTheCurrentBox) {
    const auto path = Path("one.igm");
    WriteBytes(path, "start_d_grav\r\n300 5 0\r\n300 6 0\r\nend_d_grav\r\n");
    Survey s;
    OpenSurveyOptions options;
    options.currentBox = {-1.0, 2.0, 9.0, 3.0};
    OpenSurveyResult r = OpenSurvey(path, s, options);
    ASSERT_TRUE(r.opened) << r.message;
    EXPECT_TRUE(r.needsModelSetup);
    EXPECT_FALSE(r.boxDerived);
    EXPECT_EQ(r.box, (ModelBox{-1.0, 2.0, 0.0, 3.0})); // the new top all the same

    // The box Model setup leaves is the new model's.
    const ModelBox edited{-5.0, 5.0, 0.0, 4.0};
    const ModelState model = FinishOpenSurvey(r, s, edited);
    EXPECT_EQ(model.box, edited);
    EXPECT_EQ(model.topoPresent, 0);
}

TEST_F(OpenSurveyTest, FinishingPutsTheFileModelOnItsBoxUnderTheSurveyTopography) {
    ModelState m = SmallModel();
    m.nodes[0].x = 0.25; // a left-side node slightly off the side
    m.topoPresent = 0;   // the block says no topography, the survey has a ground line
    const auto path = Path("model.kvx");
    ASSERT_TRUE(SaveSurvey(path, SurveyFileVariant::ObservedWithModel, SampleSurvey(), m));
    Survey s;
    OpenSurveyResult r = OpenSurvey(path, s);
    ASSERT_TRUE(r.opened) << r.message;
    ASSERT_TRUE(s.topographyPresent);
    const ModelState model = FinishOpenSurvey(r, s, {}); // the box argument is not used
    EXPECT_EQ(model.box, r.box);
    EXPECT_EQ(model.nodes[0].x, r.box.left);
    EXPECT_EQ(model.topoPresent, 1);
}

TEST_F(OpenSurveyTest, DamagedModelBlockRefusesTheFile) {
    std::string text = SurveyDataText(SampleSurvey(), false);
    std::string block = WriteModelBlock(SmallModel());
    // Cut the block inside its node lines.
    block.resize(block.find("\r\n", block.find("\r\n", block.find("\r\n") + 2) + 2) + 2);
    block += "4\r\n";
    text += block;
    const auto path = Path("cut.kvx");
    WriteBytes(path, text);
    Survey s = SampleSurvey();
    s.gravity.pop_back();
    const Survey before = s;
    const OpenSurveyResult r = OpenSurvey(path, s);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.showMessage);
    EXPECT_NE(r.message.find(path.string() + ", line "), std::string::npos) << r.message;
    EXPECT_EQ(s.gravity, before.gravity);
    EXPECT_FALSE(s.observedLoaded);
}

// A large file reads its data sections and its model block on two threads, and formats its
// curve table in two halves: the results are those of one thread, message for message.
TEST_F(OpenSurveyTest, ReadingOnTwoThreadsGivesWhatOneThreadGives) {
    std::string damaged = SurveyDataText(SampleSurvey(), false);
    std::string block = WriteModelBlock(SmallModel());
    block.resize(block.find("\r\n", block.find("\r\n") + 2) + 2);
    WriteBytes(Path("damaged.kvx"), damaged + block + "4\r\n");
    const std::vector<std::filesystem::path> files = {
        Path("damaged.kvx"), std::filesystem::path(KV_EXAMPLES_DIR) / "layers.kvx",
        std::filesystem::path(KV_EXAMPLES_DIR) / "dyke.kvx",
        std::filesystem::path(KV_EXAMPLES_DIR) / "basin.kvx"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        struct Outcome {
            OpenSurveyResult result;
            std::string text, table;
        };
        auto open = [&](ParallelPolicy policy) {
            test::PolicyGuard guard(policy);
            Outcome o;
            Survey s;
            o.result = OpenSurvey(file, s);
            if (o.result.opened) {
                const ModelState model = FinishOpenSurvey(o.result, s, o.result.box);
                for (auto* set : {&s.gravity, &s.magnetic})
                    for (ObservationRecord& r : *set) r.calculated = 0.5 * r.x - r.observed;
                o.text = SurveyFileText(s, SurveyFileVariant::ObservedWithModel, model);
                o.table = CurveTableText(s);
            }
            return o;
        };
        const Outcome one = open(test::kOneThread);
        const Outcome split = open(test::kSplitEverything);
        EXPECT_EQ(split.result.opened, one.result.opened);
        EXPECT_EQ(split.result.message, one.result.message);
        EXPECT_EQ(split.result.reports, one.result.reports);
        EXPECT_EQ(split.text, one.text);
        EXPECT_EQ(split.table, one.table);
    }
    {
        test::PolicyGuard guard(test::kSplitEverything); // the runs above did split
        EXPECT_TRUE(SplitLargeText(1));
    }
    EXPECT_FALSE(SplitLargeText(1000)); // a small file stays on the calling thread
}

TEST_F(OpenSurveyTest, FilesThatAreNotOpened) {
    Survey s;
    const auto empty = Path("empty.kvx");
    WriteBytes(empty, "nothing here\r\n");
    OpenSurveyResult r = OpenSurvey(empty, s);
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.showMessage); // no data set: the Open command shows nothing
    EXPECT_FALSE(s.gravityPresent || s.magneticPresent);

    r = OpenSurvey(Path("absent.kvx"), s);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.showMessage);
    EXPECT_NE(r.message.find("absent.kvx"), std::string::npos);
}

TEST_F(OpenSurveyTest, ElevationsStayWithTheirStationsWhenTheDataAreSorted) {
    // Out of x order, each elevation distinct and tied to its x (elevation = x / 10 + 1); the
    // gravity set out of order too, with repeated x keeping their order.
    const auto path = Path("unsorted.kvx");
    WriteBytes(path, "start_d_grav\r\n50 1 6\r\n-20 2 -1\r\n50 3 6.5\r\n0 4 1\r\nend_d_grav\r\n"
                     "start_d_mag\r\n300 5 31\r\n-100 7 -9\r\n100 6 11\r\nend_d_mag\r\n"
                     "start_config\r\n60 0 0 50000\r\nend_config\r\n");
    Survey s;
    const OpenSurveyResult r = OpenSurvey(path, s);
    ASSERT_TRUE(r.opened) << r.message;
    ASSERT_TRUE(r.boxDerived);
    EXPECT_EQ(s.magneticElevations, (arofdoubleM{-9, 11, 31}));
    EXPECT_EQ(s.gravityElevations, (arofdoubleM{-1, 1, 6, 6.5}));

    // Written back, every line keeps its x, value and elevation together.
    const std::string text = SurveyDataText(s, false);
    const auto has = [&](const char* line) { return text.find(line) != std::string::npos; };
    EXPECT_TRUE(has("-1.00000000000000E+0002  7.00000000000000E+0000 -9.00000000000000E+0000"));
    EXPECT_TRUE(has(" 3.00000000000000E+0002  5.00000000000000E+0000  3.10000000000000E+0001"));
    EXPECT_TRUE(has(" 5.00000000000000E+0001  1.00000000000000E+0000  6.00000000000000E+0000\r\n"
                    " 5.00000000000000E+0001  3.00000000000000E+0000  6.50000000000000E+0000"));
    Survey again;
    ASSERT_TRUE(ReadSurveyText(text, "again.kvx", SurveyFormat::SurveyFile, again).read());
    EXPECT_EQ(again.gravity, s.gravity);
    EXPECT_EQ(again.magnetic, s.magnetic);
    EXPECT_EQ(again.gravityElevations, s.gravityElevations);
    EXPECT_EQ(again.magneticElevations, s.magneticElevations);
}

TEST_F(OpenSurveyTest, ColumnTableComesWithoutElevations) {
    const auto path = Path("table.dat");
    WriteBytes(path, "dist grav mag\r\n0 10.5 -3\r\n10 11 -4\r\n");
    Survey s;
    s.observationHeight = 2.5;
    const OpenSurveyResult r = OpenSurvey(path, s);
    ASSERT_TRUE(r.opened) << r.message;
    EXPECT_TRUE(r.needsObservationSetup);
    EXPECT_TRUE(r.applyObservationHeight);
    EXPECT_TRUE(s.withoutElevations);
    OpenSurveyResult finish = r;
    FinishOpenSurvey(finish, s, r.box);
    EXPECT_EQ(s.gravity[1].z, -2.5);
    EXPECT_EQ(s.magnetic[0].z, -2.5);
}

TEST_F(OpenSurveyTest, GroundAndStationsOfAFileWithoutModel) {
    // Stations at elevation 55 over 0 .. 400 m; the ground line at depth 0 where it is highest,
    // the stations 55 - ground above it, the box from depth 0 down.
    struct Case {
        const char* name;
        const char* topography;
        arofcomplexM ground; // the model's ground line
        double stationZ;     // z of the station at x 0
    } cases[] = {
        {"one point", "0 50\r\n", {{0, 0}}, -5},
        {"two points", "0 50\r\n400 40\r\n", {{0, 0}, {400, 10}}, -5},
        {"no topography", "", {}, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Path("ground.kvx");
        std::string text = "start_d_grav\r\n0 1 55\r\n400 2 55\r\nend_d_grav\r\n";
        if (*c.topography) text += std::string("start_topo\r\n") + c.topography + "end_topo\r\n";
        WriteBytes(path, text);
        Survey s;
        OpenSurveyResult r = OpenSurvey(path, s);
        ASSERT_TRUE(r.opened) << r.message;
        EXPECT_TRUE(r.boxDerived);
        EXPECT_EQ(r.box, (ModelBox{0, 400, 0, 100}));
        const ModelState model = FinishOpenSurvey(r, s, r.box);
        EXPECT_EQ(model.topo, c.ground);
        EXPECT_EQ(s.gravity.front().z, c.stationZ);
        EXPECT_LT(model.box.top, model.box.bottom);
    }
}

// A stop asked while the text is read ends the reading of the data sets, of a column table and
// of the model block, not only the read of the file: nothing is opened and the message says so.
// Without the stop the same texts open.
TEST(OpenSurveyText, AStopEndsTheParseOfEveryKind) {
    constexpr int kRecords = 20000;
    std::string data = "start_d_grav\r\n";
    for (int i = 0; i < kRecords; ++i) data += std::to_string(i) + " -0.5 10\r\n";
    data += "end_d_grav\r\n";
    std::string table = "Distance grav mag\r\n";
    for (int i = 0; i < kRecords; ++i) table += std::to_string(i) + " -0.5 50000\r\n";
    // Few stations, many bodies: only the model block is long.
    std::string model = "start_d_grav\r\n0 1 10\r\n100 2 10\r\nend_d_grav\r\n"
                        "TeskPolyModelDescription2.0\r\n0 0\r\n0 1000 0 100000\r\n0 0\r\n\r\n";
    model += std::to_string(4 + 3 * kRecords) + "\r\n0 0 0 0 1\r\n0 100000 0 0 2\r\n"
                                                "1000 100000 0 0 4\r\n1000 0 0 0 5\r\n";
    for (int i = 0; i < kRecords; ++i) {
        const std::string z = std::to_string(1 + 4 * i);
        model += "10 " + z + " 0 0 0\r\n20 " + z + " 0 0 0\r\n15 " + std::to_string(3 + 4 * i) +
                 " 0 0 0\r\n";
    }
    model += std::to_string(1 + kRecords) + "\r\n1\r\n-1 * * * * * * * * * * * * * * * * * * * "
                                            "\r\n0 1 2 3 0 3 2 1 \r\n";
    for (int i = 0; i < kRecords; ++i) {
        const int b = 4 + 3 * i;
        model += "1\r\n" + std::to_string(i + 1) +
                 " * * * 0 * * layer 1 * 0.250 0 1 0 * * * * * * "
                 "\r\n" +
                 std::to_string(b) + " " + std::to_string(b + 2) + " " + std::to_string(b + 1) +
                 " \r\n";
    }
    model += "EndPolyModelDescription2.0\r\n";
    struct Case {
        const char* name;
        const std::string& text;
        SurveyFormat format;
    };
    const Case cases[] = {
        {"data.kvx", data, SurveyFormat::SurveyFile},
        {"table.dat", table, SurveyFormat::ColumnTable},
        {"model.kvx", model, SurveyFormat::SurveyFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey open;
        const OpenSurveyResult r = OpenSurveyText(c.text, c.name, c.format, open);
        ASSERT_TRUE(r.opened) << r.message;

        StopFlag stop;
        stop.Request();
        OpenSurveyOptions options;
        options.stop = &stop;
        Survey survey;
        const OpenSurveyResult stopped = OpenSurveyText(c.text, c.name, c.format, survey, options);
        EXPECT_FALSE(stopped.opened);
        EXPECT_EQ(stopped.message, "Cannot read \"" + std::string(c.name) + "\": stopped");
        EXPECT_FALSE(stopped.modelLoaded);
        EXPECT_TRUE(survey.gravity.empty());
        // Each reader on its own.
        if (c.format == SurveyFormat::ColumnTable) {
            EXPECT_TRUE(ReadColumnTableText(c.text, "grav", nullptr, &stop).empty());
        }
        if (&c.text == &model) {
            const ModelBlockResult block = ReadModelBlock(c.text, c.name, &stop);
            EXPECT_EQ(block.status, ModelBlockStatus::Error);
            EXPECT_EQ(block.message, stopped.message);
        }
    }
}

} // namespace
} // namespace kv
