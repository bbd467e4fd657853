#include "forward/dragfield.h"

#include <cmath>

#include <gtest/gtest.h>

#include "../model/fixtures.h"

namespace kv {
namespace {

// A grid body of 3 x 2 cells with its own densities and susceptibilities, a body on the box's
// left side (extended by the calculation model), and both data sets over the box.
struct Scene {
    ModelState model = test::BoxModel(0, 1000, 0, 100);
    Survey survey;
    int grid = -1;
    int firstGridNode = 0;
    Scene() {
        firstGridNode = static_cast<int>(model.nodes.size());
        grid = test::AddGridBody(model, 300, 20, 20, 3, 2);
        for (size_t k = 0; k < model.bodies[grid].size(); ++k) {
            model.bodies[grid][k].params[kSlotDensity] = 0.1 + 0.05 * static_cast<double>(k);
            model.bodies[grid][k].params[kSlotSuscept] = 100.0 * static_cast<double>(k + 1);
        }
        const int a = test::AppendNode(model, 0, 30, kBorderLeft);
        const int b = test::AppendNode(model, 150, 30);
        const int c = test::AppendNode(model, 150, 60);
        const int d = test::AppendNode(model, 0, 60, kBorderLeft);
        arofintM ring{a, b, c, d};
        test::Orient(ring, model.nodes);
        model.bodies.push_back({test::MakeRing(ring)});
        model.bodies.back()[0].params[kSlotDensity] = -0.2;
        model.bodies.back()[0].params[kSlotSuscept] = 500.0;
        test::RefreshStatuses(model);
        // Shape ids as the section view gives them: the ring lists name each ring once.
        std::int32_t id = 0;
        for (SPolygon& body : model.bodies)
            for (Polygon& r : body) r.params[kSlotShapeId] = id++;
        model.present = true;
        survey.gravityPresent = survey.magneticPresent = true;
        survey.inclination = 60;
        survey.magnitude = 50000;
        for (int i = 0; i < 40; ++i) {
            ObservationRecord r;
            r.x = 12.5 + 25.0 * i;
            r.z = -1;
            survey.gravity.push_back(r);
            survey.magnetic.push_back(r);
        }
    }
};

void ExpectSameFields(const Survey& a, const Survey& b) {
    for (size_t i = 0; i < a.gravity.size(); ++i) {
        EXPECT_NEAR(a.gravity[i].calculated, b.gravity[i].calculated,
                    1e-9 * (1 + std::abs(b.gravity[i].calculated)))
            << i;
        EXPECT_NEAR(a.magnetic[i].calculated, b.magnetic[i].calculated,
                    1e-9 * (1 + std::abs(b.magnetic[i].calculated)))
            << i;
    }
}

// The fields of a drag step against those of a whole forward run on the same model.
void ExpectStepIsAWholeRun(const DragField& drag, const Scene& s) {
    Survey live = s.survey;
    drag.Step(live, s.model);
    Survey whole = s.survey;
    ForwardState state;
    RunForward(whole, s.model, state);
    ExpectSameFields(live, whole);
    // The comparison is not between two empty runs.
    EXPECT_NE(live.gravity[14].calculated, 0.0);
}

TEST(DragField, StepsGiveTheFieldsOfAWholeRunOnTheDraggedModel) {
    Scene s;
    // The inner grid node (1, 1) is shared by four cells.
    const int node = s.firstGridNode + 1 * 4 + 1;
    const TripleList rings = CollectPolygonsOfNodes({node}, s.grid, s.model.bodies);
    ASSERT_EQ(rings.size(), 4u);
    DragField drag;
    drag.Begin(s.survey, s.model, rings);
    for (const TPoint& to : {TPoint{325, 45}, TPoint{318, 33}, TPoint{322, 41}}) {
        s.model.nodes[static_cast<size_t>(node)].x = to.x;
        s.model.nodes[static_cast<size_t>(node)].z = to.z;
        ExpectStepIsAWholeRun(drag, s);
    }
}

TEST(DragField, ABorderNodeOfAnExtendedBodyIsDraggedWithItsExtension) {
    Scene s;
    const int body = static_cast<int>(s.model.bodies.size()) - 1;
    const int node = s.model.bodies[body][0].nodes[0];
    const TripleList rings = CollectPolygonsOfNodes({node}, body, s.model.bodies);
    DragField drag;
    drag.Begin(s.survey, s.model, rings);
    Tnode& n = s.model.nodes[static_cast<size_t>(node)];
    n.z += (n.border == kBorderLeft ? 8.0 : 0.0);
    s.model.nodes[static_cast<size_t>(s.model.bodies[body][0].nodes[1])].x += 40;
    ExpectStepIsAWholeRun(drag, s);
}

} // namespace
} // namespace kv
