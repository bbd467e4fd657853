#include "model/modelbox.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model/editing.h"

namespace kv {
namespace {

using test::AddBody;
using test::AppendNode;
using test::BoxModel;

// Free nodes span x 100 .. 300 and reach z 80.
ModelState WithFreeBody() {
    ModelState m = BoxModel();
    AddBody(m, {{100, 20}, {300, 20}, {300, 80}, {100, 80}});
    return m;
}

TEST(ChangeModelBox, EachBoundIsAcceptedOnlyWhileTheFreeNodesFit) {
    struct Case {
        const char* name;
        ModelBox request;
        ModelBox expected;
    };
    const Case cases[] = {
        {"all accepted", {-100, 1500, 0, 200}, {-100, 1500, 0, 200}},
        {"right below the largest free x", {-100, 250, 0, 200}, {-100, 1000, 0, 200}},
        {"left past the smallest free x", {150, 900, 0, 90}, {0, 900, 0, 90}},
        {"bottom above the deepest free node", {50, 1000, 0, 60}, {50, 1000, 0, 100}},
        {"bounds exactly on the free extents", {100, 300, 0, 80}, {100, 300, 0, 80}},
        {"top is never changed", {0, 1000, -50, 100}, {0, 1000, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState m = WithFreeBody();
        const ModelBox& r = c.request;
        EXPECT_TRUE(ChangeModelBox(m, true, ModelBox{r.left, r.right, r.top, r.bottom}));
        EXPECT_EQ(m.box, c.expected);
    }
}

TEST(ChangeModelBox, BorderNodesFollowTheBox) {
    ModelState m = WithFreeBody();
    const int left = AppendNode(m, 0, 40, kBorderLeft);
    const int bottom = AppendNode(m, 500, 100, kBorderBottom);
    const int right = AppendNode(m, 1000, 30, kBorderRight);
    const int surface = AppendNode(m, 600, 0, kBorderSurface);
    ASSERT_TRUE(ChangeModelBox(m, true, ModelBox{-200, 1200, 0, 150}));
    const TPoint expected[] = {{-200, 0}, {-200, 150}, {1200, 150}, {1200, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.nodes[i].x, expected[i].x);
        EXPECT_EQ(m.nodes[i].z, expected[i].z);
    }
    EXPECT_EQ(m.nodes[left].x, -200);
    EXPECT_EQ(m.nodes[left].z, 40);
    EXPECT_EQ(m.nodes[bottom].x, 500);
    EXPECT_EQ(m.nodes[bottom].z, 150);
    EXPECT_EQ(m.nodes[right].x, 1200);
    EXPECT_EQ(m.nodes[surface].x, 600);
    EXPECT_EQ(m.nodes[surface].z, 0);
    EXPECT_EQ(m.nodes[4].x, 100); // free nodes stay
}

TEST(ChangeModelBox, SideAndBottomNodesBlockBoundsThatWouldFoldTheOutline) {
    ModelState m = BoxModel();
    AppendNode(m, 0, 45, kBorderLeft);
    AppendNode(m, 400, 100, kBorderBottom);
    ASSERT_TRUE(ChangeModelBox(m, true, ModelBox{450, 400, 0, 40}));
    EXPECT_EQ(m.box, (ModelBox{0, 1000, 0, 100})); // every bound kept
    ASSERT_TRUE(ChangeModelBox(m, true, ModelBox{399, 401, 0, 46}));
    EXPECT_EQ(m.box, (ModelBox{399, 401, 0, 46}));
}

// The outline of the modelling area: every node of the background ring lies on the box's
// sides, bottom or top, and the four corners are among them.
bool OutlineFollowsTheBox(const ModelState& m) {
    const ModelBox& b = m.box;
    int corners = 0;
    for (const std::int32_t n : m.bodies[0][0].nodes) {
        const Tnode& p = m.nodes[static_cast<std::size_t>(n)];
        const bool side = p.x == b.left || p.x == b.right;
        const bool level = p.z == b.top || p.z == b.bottom;
        if (!side && !level) return false;
        if (side && level) ++corners;
    }
    return corners >= 4;
}

TEST(ChangeModelBox, BackgroundIsRebuiltForTheAcceptedBoxUnlessSkipped) {
    ModelState m = WithFreeBody();
    ASSERT_TRUE(ChangeModelBox(m, false, ModelBox{-50, 250, 0, 200}));
    EXPECT_EQ(m.box, (ModelBox{-50, 1000, 0, 200})); // the kept right, not the requested one
    EXPECT_TRUE(OutlineFollowsTheBox(m));
    // Skipped: the background ring keeps its nodes; only the border nodes move onto the box.
    const auto ring = m.bodies[0][0].nodes;
    const auto count = m.nodes.size();
    ASSERT_TRUE(ChangeModelBox(m, true, ModelBox{-50, 900, 0, 200}));
    EXPECT_EQ(m.bodies[0][0].nodes, ring);
    EXPECT_EQ(m.nodes.size(), count);
    EXPECT_EQ(m.box, (ModelBox{-50, 900, 0, 200}));
    EXPECT_TRUE(OutlineFollowsTheBox(m));
}

TEST(ChangeModelBox, ABoxWithoutAreaIsRefused) {
    ModelState m = BoxModel();
    const ModelState before = m;
    EXPECT_FALSE(ChangeModelBox(m, false, ModelBox{300, 300, 0, 100}));
    EXPECT_FALSE(ChangeModelBox(m, false, ModelBox{600, 400, 0, 100}));
    // A bottom at or above the top of a side is held back by the corner nodes.
    EXPECT_TRUE(ChangeModelBox(m, true, ModelBox{0, 1000, 0, -10}));
    EXPECT_EQ(m.box.bottom, 100);
    EXPECT_EQ(m.box, before.box);
    EXPECT_EQ(m.nodes[2].x, 1000);
    EXPECT_EQ(m.bodies[0][0].nodes, before.bodies[0][0].nodes); // nothing rebuilt
}

// A change that would break a well-formed model is refused and leaves it as it was, with or
// without the rebuild: the triangle's node on the right side, moved onto a wider right, would
// push the triangle's upper edge across the small ring above it.
TEST(ChangeModelBox, AChangeThatWouldBreakTheModelLeavesItAsItWas) {
    for (const bool skipRebuild : {true, false}) {
        SCOPED_TRACE(skipRebuild);
        ModelState m = BoxModel();
        const int side = AppendNode(m, 1000, 50, kBorderRight);
        const int top = AppendNode(m, 900, 20);
        const int low = AppendNode(m, 900, 80);
        arofintM triangle{top, low, side};
        test::Orient(triangle, m.nodes);
        m.bodies.push_back({test::MakeRing(triangle)});
        arofintM above{AppendNode(m, 970, 28), AppendNode(m, 990, 28), AppendNode(m, 980, 36)};
        test::Orient(above, m.nodes);
        m.bodies.push_back({test::MakeRing(above)});
        RecomputeNodeStatuses(m.bodies, m.nodes);
        ASSERT_TRUE(CheckModelWellFormed(m).ok) << CheckModelWellFormed(m).message;
        const Tnodes nodes = m.nodes;
        const AllSpolygon bodies = m.bodies;
        EXPECT_FALSE(ChangeModelBox(m, skipRebuild, ModelBox{0, 1100, 0, 100}));
        EXPECT_EQ(m.box, (ModelBox{0, 1000, 0, 100}));
        ASSERT_EQ(m.nodes.size(), nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(m.nodes[i].x, nodes[i].x) << i;
            EXPECT_EQ(m.nodes[i].z, nodes[i].z) << i;
        }
        EXPECT_EQ(m.bodies.size(), bodies.size());
        EXPECT_EQ(m.bodies[0][0].nodes, bodies[0][0].nodes);
        // A change that keeps it well formed goes through.
        EXPECT_TRUE(ChangeModelBox(m, skipRebuild, ModelBox{0, 990, 0, 100}));
        EXPECT_EQ(m.nodes[static_cast<std::size_t>(side)].x, 990);
    }
}

} // namespace
} // namespace kv
