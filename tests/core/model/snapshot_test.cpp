/*
 * Tests the encoder and decoder of model snapshots. A model and a list of values are encoded into
 * state and extras bytes, and decoding both must give the model and values back. Sample sets every
 * kind of slot value and several node fields away from their defaults. The second test shows which
 * changes alter the state bytes and which leave them alone. The third feeds damaged bytes and
 * requires the decoder to refuse and leave its outputs as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.h"
#include "model/snapshot.h"

namespace kv {
namespace {

// A model with every kind of slot value, a body of two rings, topography, spare numbers and node
// fields away from their defaults.
ModelState Sample() {
    ModelState m = test::BoxWithBodies(
        100.0, {test::At(100, 10), test::At(300, 10), test::At(300, 40), test::At(150, 60, 2)},
        {{4, 5, 6}, {4, 6, 7}}, {{0.0, 5.0}, {500.0, 0.0}, {1000.0, 7.5}});
    // A second ring of body 1 built from nodes 5, 6 and 7.
    m.bodies[1].push_back(Polygon{{5, 6, 7}, DefaultParamSlots()});
    Polygon& ring = m.bodies[1][0];
    ring.params[kSlotShapeId] = std::int32_t{17};
    ring.params[kSlotBrush] = SlotText("a text longer than seven bytes");
    // Slots 3 to 6 hold the text "*", negative zero, a NaN and an empty value.
    ring.params[3] = SlotText("*");
    ring.params[4] = -0.0;
    ring.params[5] = std::numeric_limits<double>::quiet_NaN();
    ring.params[6] = std::monostate{};
    // Node fields set away from their defaults so the round trip must carry them.
    m.nodes[5].fixed = 1;
    m.nodes[5].status = 2;
    m.nodes[6].invindex = 3;
    m.nodes[6].savedx = 99.0; // scratch: not kept
    m.spare = {1.5, -2.5};
    return m;
}

std::string Text(const ParamValue& v) {
    // Turns a slot into a string so that values == cannot compare still do. A NaN matches a NaN as
    // text, and a leading "-" from signbit keeps -0 apart from +0.
    if (const auto* t = std::get_if<SlotText>(&v)) return "text " + t->str();
    if (const auto* i = std::get_if<std::int32_t>(&v)) return "int " + std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v))
        return std::signbit(*d) ? "-" + std::to_string(*d) : std::to_string(*d);
    return "empty";
}

void ExpectSameModel(const ModelState& a, const ModelState& b) {
    EXPECT_EQ(a.box, b.box);
    EXPECT_EQ(a.present, b.present);
    EXPECT_EQ(a.topoPresent, b.topoPresent);
    EXPECT_EQ(a.topo, b.topo);
    EXPECT_EQ(a.spare, b.spare);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const Tnode& p = a.nodes[i];
        const Tnode& q = b.nodes[i];
        EXPECT_TRUE(p.x == q.x && p.z == q.z && p.fixed == q.fixed && p.status == q.status &&
                    p.border == q.border && p.invindex == q.invindex)
            << "node " << i;
        // Scratch fields are not kept, so the decoded copy must hold zeros even where the original
        // had 99.
        EXPECT_EQ(q.savedx, 0.0);
        EXPECT_EQ(q.savedz, 0.0);
    }
    ASSERT_EQ(a.bodies.size(), b.bodies.size());
    for (std::size_t j = 0; j < a.bodies.size(); ++j) {
        ASSERT_EQ(a.bodies[j].size(), b.bodies[j].size());
        for (std::size_t k = 0; k < a.bodies[j].size(); ++k) {
            EXPECT_EQ(a.bodies[j][k].nodes, b.bodies[j][k].nodes);
            for (std::size_t s = 0; s < kParamSlots; ++s)
                EXPECT_EQ(Text(a.bodies[j][k].params[s]), Text(b.bodies[j][k].params[s]))
                    << "body " << j << " ring " << k << " slot " << s;
        }
    }
}

TEST(ModelSnapshot, ReadsBackEveryPartOfTheModelAndTheValues) {
    const ModelState m = Sample();
    const std::vector<double> values{1.0, -0.0, 50000.25};
    const ModelSnapshot s = EncodeModelSnapshot(m, values);
    ModelState back;
    std::vector<double> backValues;
    ASSERT_TRUE(DecodeModelSnapshot(s.state, s.extras, back, backValues));
    ExpectSameModel(m, back);
    ASSERT_EQ(backValues.size(), values.size());
    // Negative zero must keep its sign through the round trip.
    EXPECT_TRUE(std::signbit(backValues[1]));
    EXPECT_EQ(backValues[2], 50000.25);
    // The NaN slot reads back as a NaN.
    EXPECT_TRUE(std::isnan(std::get<double>(back.bodies[1][0].params[5])));
}

TEST(ModelSnapshot, StateBytesTellApartWhatMattersAndNothingElse) {
    const ModelState m = Sample();
    // Every case starts from a fresh Sample with values {1.0} and makes one change, so any
    // difference from base comes from that change alone.
    const std::string base = EncodeModelSnapshot(m, {1.0}).state;
    struct Case {
        const char* what;
        void (*change)(ModelState&, std::vector<double>&);
        bool same;
    };
    // The shape id, spare and the "*" slot still read back in the first test while leaving state
    // unchanged here. Whatever carries them back lies outside the compared state bytes.
    const Case cases[] = {
        {"shape id", [](ModelState& x, std::vector<double>&) {
             x.bodies[1][0].params[kSlotShapeId] = std::int32_t{-1};
         }, true},
        {"* and an empty slot", [](ModelState& x, std::vector<double>&) {
             x.bodies[1][0].params[3] = std::monostate{};
         }, true},
        {"spare", [](ModelState& x, std::vector<double>&) { x.spare[0] = 7.0; }, true},
        {"scratch", [](ModelState& x, std::vector<double>&) { x.nodes[4].savedz = 3.0; }, true},
        {"node moved", [](ModelState& x, std::vector<double>&) { x.nodes[4].x += 1e-9; }, false},
        {"node fixed", [](ModelState& x, std::vector<double>&) { x.nodes[4].fixed = 1; }, false},
        {"ring order", [](ModelState& x, std::vector<double>&) {
             std::swap(x.bodies[1][0].nodes[0], x.bodies[1][0].nodes[1]);
         }, false},
        {"density", [](ModelState& x, std::vector<double>&) {
             x.bodies[2][0].params[kSlotBrush] = SlotText("other");
         }, false},
        {"box", [](ModelState& x, std::vector<double>&) { x.box.bottom = 200.0; }, false},
        {"topography", [](ModelState& x, std::vector<double>&) { x.topo[1].z = 0.5; }, false},
        {"observed", [](ModelState&, std::vector<double>& v) { v[0] = 2.0; }, false},
        {"-0 for +0", [](ModelState& x, std::vector<double>&) {
             x.bodies[1][0].params[4] = 0.0;
         }, false},
    };
    for (const Case& c : cases) {
        ModelState x = Sample();
        std::vector<double> v{1.0};
        c.change(x, v);
        EXPECT_EQ(EncodeModelSnapshot(x, v).state == base, c.same) << c.what;
    }
}

TEST(ModelSnapshot, RefusesBytesThatAreNoSnapshot) {
    const ModelSnapshot s = EncodeModelSnapshot(Sample(), {1.0, 2.0});
    ModelState kept = test::BoxModel();
    std::vector<double> values{5.0};
    // Returns true when decoding fails, and also checks that the model and values passed in were
    // left as they were.
    const auto refused = [&](std::string_view state, std::string_view extras) {
        ModelState m = kept;
        std::vector<double> v = values;
        const bool ok = DecodeModelSnapshot(state, extras, m, v);
        EXPECT_EQ(m.nodes.size(), kept.nodes.size());
        EXPECT_EQ(v, values);
        return !ok;
    };
    EXPECT_TRUE(refused("", s.extras));
    EXPECT_TRUE(refused(s.state, ""));
    // Cuts after 5 bytes, at half the bytes and one byte short of the end.
    for (std::size_t cut : {std::size_t{5}, s.state.size() / 2, s.state.size() - 1})
        EXPECT_TRUE(refused(std::string_view(s.state).substr(0, cut), s.extras)) << cut;
    // One trailing byte too many must also be refused.
    EXPECT_TRUE(refused(s.state + "x", s.extras));
    EXPECT_TRUE(refused(s.state, std::string_view(s.extras).substr(0, s.extras.size() - 1)));
    // A count far beyond the bytes (the node count's first byte) is refused, not allocated.
    std::string huge = s.state;
    huge[4 + 4 * 8 + 2 + 8 + 3 * 16 + 7] = '\x7f';
    EXPECT_TRUE(refused(huge, s.extras));
}

} // namespace
} // namespace kv
