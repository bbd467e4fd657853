/*
 * Tests how the model core builds a new model, copies it and reads body parameters. NewModel makes
 * the starting box from four corner nodes, plus surface nodes from the topography points inside
 * the box, joined in one background ring. CopyModel and CopyNodes give copies that later edits to
 * the original do not reach. The parameter slot tests pin the default value and type of each slot
 * and show how ParamAsNumber turns integers, doubles and text into numbers. Strike and remanence
 * are stored in slots and read back from them.
 */
#include "model/model.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(NewModel, WithoutTopographyHasFourCornersAndAnEightEntryRing) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 1000.0, 0.0, 100.0});
    ASSERT_EQ(m.nodes.size(), 4u);
    ASSERT_EQ(m.bodies.size(), 1u);
    ASSERT_EQ(m.bodies[0].size(), 1u);
    // The ring walks the four corners one way and then back the other way, so each corner except
    // the first appears twice.
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 0, 3, 2, 1}));
    EXPECT_EQ(std::get<std::int32_t>(m.bodies[0][0].params[kSlotShapeId]), -1);
    EXPECT_TRUE(m.present);

    // Only x, z and border are read from this table; fixed and status are checked against zero
    // directly.
    const Tnode expected[] = {{0, 0, 0, 0, 1, -1, 0, 0},
                              {0, 100, 0, 0, 2, -1, 0, 0},
                              {1000, 100, 0, 0, 4, -1, 0, 0},
                              {1000, 0, 0, 0, 5, -1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.nodes[i].x, expected[i].x);
        EXPECT_EQ(m.nodes[i].z, expected[i].z);
        EXPECT_EQ(m.nodes[i].border, expected[i].border);
        EXPECT_EQ(m.nodes[i].fixed, 0);
        EXPECT_EQ(m.nodes[i].status, 0);
    }
}

TEST(NewModel, TopographyNodesRunFromRightToLeft) {
    ModelState m;
    const arofcomplexM topo{{-10, 20}, {100, 10}, {200, 30}, {1100, 0}};
    NewModel(m, topo, true, ModelBox{0.0, 1000.0, 0.0, 500.0});
    // The points at -10 and 1100 fall outside the box, so only the ones at 100 and 200 become
    // nodes 4 and 5.
    ASSERT_EQ(m.nodes.size(), 6u);
    EXPECT_EQ(m.nodes[4].x, 200.0);
    EXPECT_EQ(m.nodes[4].z, 30.0);
    EXPECT_EQ(m.nodes[5].x, 100.0);
    EXPECT_EQ(m.nodes[4].border, kBorderSurface);
    EXPECT_EQ(m.nodes[5].border, kBorderSurface);
    // Node 0 is interpolated between the points at -10 and 100.
    EXPECT_DOUBLE_EQ(m.nodes[0].z, 20.0 + (0.0 + 10.0) / 110.0 * (10.0 - 20.0));
    // Node 3 between 200 and 1100.
    EXPECT_DOUBLE_EQ(m.nodes[3].z, 30.0 + 800.0 / 900.0 * (0.0 - 30.0));
    // Six nodes forward and then back, so twelve entries.
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1}));
}

TEST(NewModel, ThreeInnerTopographyPointsGiveSevenNodes) {
    ModelState m;
    NewModel(m, {{100, 5}, {500, 0}, {900, 8}}, true, ModelBox{0.0, 1000.0, 0.0, 300.0});
    ASSERT_EQ(m.nodes.size(), 7u);
    EXPECT_EQ(m.nodes[4].x, 900.0);
    EXPECT_EQ(m.nodes[5].x, 500.0);
    EXPECT_EQ(m.nodes[6].x, 100.0);
    // Seven nodes walked forward and back give fourteen entries.
    EXPECT_EQ(m.bodies[0][0].nodes.size(), 14u);
    EXPECT_EQ(m.nodes[0].z, 5.0); // before the first point: the first point's height
    EXPECT_EQ(m.nodes[3].z, 8.0); // past the last point: the last point's height
}

TEST(NewModel, SinglePointOutsideTheBoxSetsTheSideHeights) {
    ModelState m;
    // A single point is both the first and the last, so it always qualifies: the tops of both
    // sides take its height, and it adds no node because it lies outside the box.
    NewModel(m, {{2000, 7}}, true, ModelBox{0.0, 1000.0, 0.0, 100.0});
    ASSERT_EQ(m.nodes.size(), 4u);
    EXPECT_EQ(m.nodes[0].z, 7.0);
    EXPECT_EQ(m.nodes[3].z, 7.0);
}

TEST(CopyModel, CopyIsIndependentAndScratchIsZeroed) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 1000.0, 0.0, 100.0});
    Polygon p;
    p.nodes = {0, 1, 2};
    p.params = DefaultParamSlots();
    m.bodies.push_back({p});
    m.nodes[1].savedx = 5.0;
    m.nodes[1].invindex = 3;

    AllSpolygon copy = CopyModel(m.bodies);
    // Changing the copy must leave the original's density at its default of 0.0.
    copy[1][0].params[kSlotDensity] = 2.5;
    EXPECT_EQ(std::get<double>(m.bodies[1][0].params[kSlotDensity]), 0.0);

    Tnodes nodes = CopyNodes(m.nodes);
    // CopyNodes clears the savedx scratch field but keeps invindex.
    EXPECT_EQ(nodes[1].savedx, 0.0);
    EXPECT_EQ(nodes[1].invindex, 3);
}

TEST(ParamSlots, DefaultsFollowTheSlotTable) {
    const ParamSlots p = DefaultParamSlots();
    EXPECT_EQ(std::get<std::int32_t>(p[0]), -1);
    EXPECT_EQ(std::get<std::int32_t>(p[4]), 12632256);
    EXPECT_EQ(std::get<SlotText>(p[7]), " ");
    EXPECT_EQ(std::get<std::int32_t>(p[8]), 0);
    EXPECT_EQ(std::get<double>(p[12]), 1.0);
    for (int slot : {5, 6, 9, 14, 15, 16, 17, 18, 19})
        EXPECT_EQ(std::get<SlotText>(p[slot]), "*") << slot;
    // Only the kind of these slots is fixed here, not their value.
    EXPECT_TRUE(std::holds_alternative<double>(p[10]));
    EXPECT_TRUE(std::holds_alternative<double>(p[11]));
}

TEST(ParamSlots, AsNumberReadsEveryKind) {
    EXPECT_EQ(ParamAsNumber(ParamValue{std::int32_t{3}}), 3.0);
    EXPECT_EQ(ParamAsNumber(ParamValue{2.5}), 2.5);
    // A comma is read as the decimal point.
    EXPECT_EQ(ParamAsNumber(ParamValue{std::string("1,25")}), 1.25);
    EXPECT_EQ(ParamAsNumber(ParamValue{std::string("abc")}), 0.0);
    EXPECT_EQ(ParamAsNumber(ParamValue{}), 0.0);
}

// The whole text must parse: a leading blank is accepted but a trailing one is not, and hex,
// infinities, NaN and overflow all give 0.
TEST(ParamSlots, TextIsReadByTheNumberParserAndNeverInfinite) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {" -0,5", -0.5},    {"+2e1", 20.0},     {"inf", 0.0},  {"-infinity", 0.0}, {"nan", 0.0},
        {"1e999", 0.0},     {"3 ", 0.0},        {"0x10", 0.0}, {"", 0.0},          {"*", 0.0},
        {"2.5e-3", 2.5e-3}, {"123456789", 0.0}, // the missing-value marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParamAsNumber(ParamValue{std::string(c.text)}), c.value);
    }
}

} // namespace
} // namespace kv

namespace kv {
namespace {

TEST(BodyExtras, DefaultsComeFromSlotsWithoutANumberAndGoBackToThem) {
    ParamSlots slots = DefaultParamSlots();
    // The default slots hold text, which reads as an infinite strike and no remanence.
    EXPECT_TRUE(StrikeOf(slots).Infinite());
    EXPECT_TRUE(RemanenceOf(slots).None());
    const ParamSlots before = slots;
    SetStrike(slots, Strike{1500.0, std::numeric_limits<double>::infinity()});
    SetRemanence(slots, Remanence{0.5, -60.0, 170.0});
    EXPECT_EQ(StrikeOf(slots), (Strike{1500.0, std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(RemanenceOf(slots), (Remanence{0.5, -60.0, 170.0}));
    // An infinite side is stored as the "*" text, not as a number.
    EXPECT_EQ(std::get<SlotText>(slots[kSlotStrikeMinus]), "*");
    SetStrike(slots, Strike{});
    SetRemanence(slots, Remanence{});
    // Setting the defaults again restores the slots exactly, so a default strike and remanence
    // leave no trace.
    EXPECT_EQ(slots, before);
    slots[kSlotRemanenceQ] = std::string("2.5"); // text is not a value
    EXPECT_TRUE(RemanenceOf(slots).None());
}

} // namespace
} // namespace kv
