#include "io/surveyopen.h"

#include <gtest/gtest.h>

#include <string>

#include "filestest.h"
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
    EXPECT_EQ(s.left, 0.0);
    EXPECT_EQ(s.right, 200.0);
    EXPECT_EQ(s.bottom, 100.0);
    EXPECT_FALSE(r.needsObservationSetup); // the configuration was in the file
    EXPECT_FALSE(r.applyObservationHeight);
    EXPECT_EQ(r.depthLabelOffset, -120.0); // minus the highest ground elevation
    EXPECT_TRUE(s.observedLoaded);
    EXPECT_EQ(SurveyCaptionSuffix(path), " [with.kvx]");

    Survey t;
    const OpenSurveyResult m = OpenSurvey(path, t, {false, true});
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
    EXPECT_TRUE(r.derivedBox.derived);
    EXPECT_EQ(r.derivedBox.box.left, -100.0);
    EXPECT_EQ(r.derivedBox.box.right, 300.0);
    EXPECT_EQ(r.derivedBox.box.bottom, 100.0);
    EXPECT_EQ(r.derivedBox.box.top, 50.0);   // the only topography point
    EXPECT_EQ(r.depthLabelOffset, 0.0);      // one point is not enough when opening
    EXPECT_EQ(s.magnetic.front().x, -100.0); // sorted while deriving the box
    EXPECT_EQ(s.magnetic.back().x, 300.0);

    ModelState model;
    NewModelForSurvey(model, s, r.derivedBox.box.top);
    EXPECT_TRUE(model.present);
    EXPECT_EQ(model.box, (ModelBox{-100.0, 300.0, 50.0, 100.0}));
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
    ApplyObservationHeight(s);
    EXPECT_EQ(s.gravity[1].z, -2.5);
    EXPECT_EQ(s.magnetic[0].z, -2.5);
}

} // namespace
} // namespace kv
