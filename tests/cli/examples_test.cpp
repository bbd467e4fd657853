// The example surveys: made by the program's own code (tools/make_examples.cpp), so they come
// out of the generator byte for byte as they are stored; each holds what it is meant to show.

#include <algorithm>
#include <string>
#include <vector>

#include "cli_support.h"
#include "model/wellformed.h"

namespace kv::test {
namespace {

TEST_F(CliTest, TheGeneratorWritesTheStoredExamples) {
    const RunResult r = RunProgram(KV_MAKE_EXAMPLES_PATH, {dir_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string name :
         {"basin.kvx", "dyke.kvx", "layers.kvx", "basin-wells.crt", "basin-b1.log", "basin-b2.log",
          "basin-section.sec", "basin-section.bmp", "basin-aeromag.dat", "intrusion.kvx",
          "remanent-dyke.kvx"}) {
        SCOPED_TRACE(name);
        const std::string made = ReadBytes(dir_ / name);
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(made == ReadBytes(kExamples / name))
            << "examples/" << name << " differs from what tools/make_examples.cpp writes";
    }
}

TEST_F(CliTest, TheExamplesHoldWhatTheyShow) {
    // (a) gravity under topography over a light basin fill hanging from the ground surface.
    const Opened basin = OpenLikeTheWindow(kExamples / "basin.kvx");
    ASSERT_TRUE(basin.ok);
    EXPECT_TRUE(basin.survey.gravityPresent && !basin.survey.magneticPresent);
    EXPECT_TRUE(basin.survey.topographyPresent);
    ASSERT_EQ(basin.model.bodies.size(), 1u);
    ASSERT_EQ(basin.model.bodies[0].size(), 2u);
    EXPECT_LT(ParamAsNumber(basin.model.bodies[0][1].params[kSlotDensity]), 0.0);
    int onSurface = 0;
    for (const std::int32_t n : basin.model.bodies[0][1].nodes)
        onSurface += basin.model.nodes[n].border == kBorderSurface ? 1 : 0;
    EXPECT_GE(onSurface, 2);
    double lowest = 0.0;
    for (const ObservationRecord& r : basin.survey.gravity) lowest = std::min(lowest, r.observed);
    EXPECT_LT(lowest, -5.0); // mGal over the basin

    // (b) magnetic data under an inclined field over one dipping body.
    const Opened dyke = OpenLikeTheWindow(kExamples / "dyke.kvx");
    ASSERT_TRUE(dyke.ok);
    EXPECT_TRUE(dyke.survey.magneticPresent && !dyke.survey.gravityPresent);
    EXPECT_TRUE(dyke.survey.inclination > 0 && dyke.survey.inclination < 90);
    EXPECT_NEAR(dyke.survey.magnitude, 50000.0, 2000.0);
    ASSERT_EQ(dyke.model.bodies.size(), 2u);

    // (c) both fields, background layers from side to side, sub-polygons sharing nodes.
    const Opened layers = OpenLikeTheWindow(kExamples / "layers.kvx");
    ASSERT_TRUE(layers.ok);
    EXPECT_TRUE(layers.survey.gravityPresent && layers.survey.magneticPresent);
    const ModelState& m = layers.model;
    ASSERT_GE(m.bodies[0].size(), 3u);
    for (std::size_t ring = 1; ring < m.bodies[0].size(); ++ring) {
        bool left = false, right = false;
        for (const std::int32_t n : m.bodies[0][ring].nodes) {
            left = left || m.nodes[n].border == kBorderLeft;
            right = right || m.nodes[n].border == kBorderRight;
        }
        EXPECT_TRUE(left && right) << "layer " << ring;
    }
    int shared = 0;
    for (const Tnode& n : m.nodes) shared += n.status != 0 ? 1 : 0;
    EXPECT_GE(shared, 4);
    ASSERT_GE(m.bodies.size(), 2u);
    EXPECT_GE(m.bodies[1].size(), 3u);

    // (d) both fields over a short body: finite and equal strike extents, no remanence.
    const Opened intrusion = OpenLikeTheWindow(kExamples / "intrusion.kvx");
    ASSERT_TRUE(intrusion.ok);
    EXPECT_TRUE(intrusion.survey.gravityPresent && intrusion.survey.magneticPresent);
    ASSERT_EQ(intrusion.model.bodies.size(), 2u);
    const Strike shortBody = StrikeOf(intrusion.model.bodies[1][0].params);
    EXPECT_EQ(shortBody.plus, 400.0);
    EXPECT_EQ(shortBody.minus, 400.0);
    EXPECT_TRUE(RemanenceOf(intrusion.model.bodies[1][0].params).None());

    // (e) a dyke of unequal strike extents with a reversed remanence stronger than the induced
    // magnetisation: the observed anomaly's low is deeper than its high is high.
    const Opened remanent = OpenLikeTheWindow(kExamples / "remanent-dyke.kvx");
    ASSERT_TRUE(remanent.ok);
    ASSERT_EQ(remanent.model.bodies.size(), 2u);
    const Polygon& dykeRing = remanent.model.bodies[1][0];
    EXPECT_NE(StrikeOf(dykeRing.params).plus, StrikeOf(dykeRing.params).minus);
    EXPECT_GT(RemanenceOf(dykeRing.params).q, 1.0);
    EXPECT_LT(RemanenceOf(dykeRing.params).inclination, 0.0);
    double low = 0.0, high = 0.0;
    for (const ObservationRecord& r : remanent.survey.magnetic) {
        low = std::min(low, r.observed);
        high = std::max(high, r.observed);
    }
    EXPECT_LT(low, -3.0 * high);

    for (const Opened* o : {&basin, &dyke, &layers, &intrusion, &remanent}) {
        EXPECT_TRUE(CheckModelWellFormed(o->model.bodies, o->model.nodes).ok);
        EXPECT_TRUE(o->report.ok());
    }
}

} // namespace
} // namespace kv::test
