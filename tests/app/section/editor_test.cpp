// The section editor driven through the real widgets: Qt Test mouse events at world positions
// converted to pixels through the view, on the offscreen platform. Each test states the model
// the gesture must leave behind: the new body of a drawn polygon, the refusals that leave the
// model exactly as at the last commit, shared and fixed nodes, the keyboard's mode switches, Esc,
// the Body parameters dialog opened by a double click, and the live curves while dragging.
#include "dialogs/tbsetup.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "model/geometry.h"
#include "support/sectionmodel.h"
#include "section/sectioneditor.h"
#include "section/tools/dragtools.h"
#include "section/tools/drawtools.h"
#include "section/tools/edittool.h"
#include "section/tpolygonchart.h"
#include "support/guievents.h"
#include "support/modeltext.h"
#include "support/samplesurvey.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kv;
using kv::test::hover;
using kv::test::ModelText;
using kv::test::onNextModal;

namespace {

// The vertices the "Add polygon" tool has drawn so far.
const arofcomplexM& Polyline(const SectionEditor& editor) {
    // The dynamic_cast yields null when the tool registered for "Add polygon" is not a DrawTool.
    // The function then returns a static empty array, so callers always get a valid reference and
    // can check size() or empty() without a null test.
    const auto* tool = dynamic_cast<const DrawTool*>(editor.tool(kModeAddPolygon));
    static const arofcomplexM kNone;
    return tool ? tool->polyline() : kNone;
}

// A rectangle ring over (x0, z0) .. (x1, z1), counter-clockwise in (x, z) as the editing
// operations store rings; its node indices are appended to `nodes` when given.
Polygon Rect(ModelState& m, double x0, double z0, double x1, double z1, double density = 0.2,
             arofintM* nodes = nullptr) {
    // The corners are added in the order (x0, z0), (x1, z0), (x1, z1), (x0, z1), and the ring
    // lists them in that order. Tests that take nodes[0] or nodes[2] of such a ring therefore get
    // the (x0, z0) or (x1, z1) corner. For example, Rect(m, 200, 20, 600, 80) makes nodes[2] the
    // corner at (600, 80).
    const int a = sample::AddNode(m, x0, z0), b = sample::AddNode(m, x1, z0),
              c = sample::AddNode(m, x1, z1), d = sample::AddNode(m, x0, z1);
    // The node indices are written out only when the caller passes an array. Every caller in this
    // file omits it.
    if (nodes) *nodes = {a, b, c, d};
    // Every rectangle gets the same colour. Only the density varies between callers: 0.2 unless
    // given, and -0.1 for the small body of LargeAndSmall.
    return sample::Ring({a, b, c, d}, sample::Rgb(200, 200, 120), 0, 0, 1, density);
}

// The box runs from 0 to 1000 in x and from 0 to 100 in z, with z growing downward: the tests
// press at z = -5 to be "above its top". The empty model already holds one body, bodies[0], so
// every builder below appends its bodies from index 1.
ModelState EmptyBox() {
    ModelState m;
    // The other NewModel arguments are passed as given and are not examined by these tests.
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 100});
    return m;
}

// One rectangular body from (200, 20) to (600, 80).
ModelState OneBody() {
    ModelState m = EmptyBox();
    // The index of the first node this builder adds is recorded before any node is added. It is
    // handed to sample::FinishModel together with the model.
    const int first = static_cast<int>(m.nodes.size());
    m.bodies.push_back({Rect(m, 200, 20, 600, 80)});
    sample::FinishModel(m, first);
    return m;
}

// One body of two rings sharing the edge x = 400: left (200..400) and right (400..600).
ModelState TwoRings() {
    // The six nodes form a 2 x 3 grid. Nodes b (400, 20) and e (400, 80) appear in both rings, so
    // moving either one reshapes both rings.
    ModelState m = EmptyBox();
    const int first = static_cast<int>(m.nodes.size());
    const int a = sample::AddNode(m, 200, 20), b = sample::AddNode(m, 400, 20),
              c = sample::AddNode(m, 600, 20), d = sample::AddNode(m, 600, 80),
              e = sample::AddNode(m, 400, 80), f = sample::AddNode(m, 200, 80);
    const std::int32_t color = sample::Rgb(200, 200, 120);
    // The two rings share a colour but carry different densities, 0.2 and -0.1, inside one body.
    // Both rings list their nodes in the same turning order as Rect.
    m.bodies.push_back({sample::Ring({a, b, e, f}, color, 0, 0, 1, 0.2),
                        sample::Ring({b, c, d, e}, color, 0, 0, 1, -0.1)});
    sample::FinishModel(m, first);
    return m;
}

// Two separate bodies: (200..400) and (420..600), 20 m apart.
ModelState TwoBodies() {
    // The 20 m gap lets a press land on one body's corner at x = 400 and the other's at x = 420,
    // each well over a pixel from the other at the view's scale.
    ModelState m = EmptyBox();
    const int first = static_cast<int>(m.nodes.size());
    m.bodies.push_back({Rect(m, 200, 20, 400, 80)});
    m.bodies.push_back({Rect(m, 420, 20, 600, 80)});
    sample::FinishModel(m, first);
    return m;
}

// The comparison covers node positions and fixed flags, and each ring's node list. Parameters,
// colours and border tags are not compared. Doubles are compared exactly, which holds only when
// the editor puts back the very values it stored at the last commit. A change that touches only
// params still counts as the same model.
bool SameModel(const ModelState& a, const ModelState& b) {
    if (a.nodes.size() != b.nodes.size() || a.bodies.size() != b.bodies.size()) return false;
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        if (a.nodes[i].x != b.nodes[i].x || a.nodes[i].z != b.nodes[i].z ||
            a.nodes[i].fixed != b.nodes[i].fixed)
            return false;
    }
    for (size_t j = 0; j < a.bodies.size(); ++j) {
        // A difference in the number of rings of any body is caught here before the node lists are
        // walked.
        if (a.bodies[j].size() != b.bodies[j].size()) return false;
        for (size_t k = 0; k < a.bodies[j].size(); ++k)
            if (a.bodies[j][k].nodes != b.bodies[j][k].nodes) return false;
    }
    return true;
}

// The mouse over a section view, in world coordinates.
struct Mouse {
    TPolygonChart& chart;
    // toPoint rounds the pixel position, so every gesture lands on a whole pixel. A world position
    // can therefore come back shifted by up to about one pixel, which is why the tests allow two
    // pixels' worth of metres.
    QPoint px(TPoint p) const { return chart.toPixel(p).toPoint(); }
    QWidget* target() const { return chart.plotWidget(); }
    // A move onto the pointer's own position is not delivered: the pointer comes from a pixel
    // beside it.
    void move(TPoint p) const {
        hover(target(), px(p) + QPoint(1, 1));
        // After the one-pixel detour, this second hover is the move that the widget actually
        // receives at the target position.
        hover(target(), px(p));
    }
    // A press is a full click: the pointer moves there first so the tool can pick under it, then
    // press and release at the same pixel. No drag happens between them; dragging tests call move
    // between two presses.
    void press(TPoint p, Qt::MouseButton b = Qt::LeftButton) const {
        move(p);
        QTest::mousePress(target(), b, {}, px(p));
        QTest::mouseRelease(target(), b, {}, px(p));
    }
    // A right click goes through the same move, press and release, with the right button. Most
    // tools commit or refuse on it.
    void right(TPoint p) const { press(p, Qt::RightButton); }
    // Metres per pixel along x and z.
    double mx() const { return 1.0 / chart.sx(); }
    double mz() const { return 1.0 / chart.sz(); }
};

// A section view of its own with a model, answering "Correct polygon?" with yes.
struct View {
    // The chart is declared before `mouse`, so it is built first and the Mouse's reference refers
    // to a live object.
    TPolygonChart chart;
    Mouse mouse{chart};
    std::unique_ptr<QSignalSpy> changes;
    QStringList questions;
    // The window is shown and exposed before the model is set and the scales updated, so toPixel
    // maps the box onto the widget's real 800 x 400 area.
    explicit View(const ModelState& m) {
        chart.resize(800, 400);
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
        chart.setModel(m);
        chart.UpdateScales();
        // The question hook records every question and always answers yes, so no gesture ever
        // waits on a modal box. Tests that need "no" install their own hook.
        chart.editor().setQuestion([this](const QString& q) {
            questions << q;
            return true;
        });
        // The spy is created after setModel and UpdateScales, so loading the model emits nothing
        // that counts. Each test's `changes` starts at zero and counts only commits made by
        // gestures.
        changes = std::make_unique<QSignalSpy>(&chart, &TPolygonChart::changemodel);
    }
    void mode(int m) {
        // The number is stored first and SetEditMode then applies it. Setting the number alone
        // does not switch the tool.
        chart.setEditModeNumber(m);
        chart.SetEditMode();
    }
    ModelState& model() { return chart.model(); }
    // The index is cast to size_t because node indices are held as int in the rings.
    const Tnode& node(int n) { return model().nodes[static_cast<size_t>(n)]; }
};

// Tests that change the process-wide default parameters of new polygons: they are put back
// after the test however it ends, so that no other test sees them.
class DefaultParameters : public ::testing::Test {
protected:
    // Defpolparams returns a reference to shared storage. A copy is taken here and written back in
    // TearDown, which gtest runs even after a failed ASSERT.
    void SetUp() override { m_saved = Defpolparams(); }
    void TearDown() override { Defpolparams() = m_saved; }

private:
    ParamSlots m_saved;
};

} // namespace

// ---- drawing --------------------------------------------------------------------------------

TEST_F(DefaultParameters, RectangleDrawnInAddPolygonBecomesABodyWithTheDefaultParameters) {
    View v(EmptyBox());
    // The default density is changed before the mode switch and before the first press, so the
    // ring built on closing takes 0.37 rather than the stock default.
    Defpolparams()[kSlotDensity] = 0.37;
    v.mode(kModeAddPolygon);
    const size_t nodesBefore = v.model().nodes.size();
    v.mouse.press({300, 30});
    v.mouse.press({500, 30});
    v.mouse.press({500, 70});
    v.mouse.press({300, 70});
    EXPECT_TRUE(v.chart.gestureOpen());
    // workSeries(1) holds the vertices drawn so far, one entry per accepted press: four here.
    EXPECT_EQ(v.chart.workSeries(1).x.size(), 4u);
    // No change is signalled while the polygon is open; the model is touched only when it closes.
    EXPECT_EQ(v.changes->count(), 0);
    v.mouse.press({300, 30}); // the first vertex closes it
    // There are two bodies: the background from EmptyBox and the new one at index 1.
    ASSERT_EQ(v.model().bodies.size(), 2u);
    const Polygon& ring = v.model().bodies[1][0];
    ASSERT_EQ(ring.nodes.size(), 4u);
    // Closing on the first vertex reuses it, so only four nodes are added, not five.
    EXPECT_EQ(v.model().nodes.size(), nodesBefore + 4);
    // The presses run (300,30), (500,30), (500,70), (300,70). This is the same order as Rect, and
    // the stored ring must come out counter-clockwise, as editing rings are stored.
    EXPECT_FALSE(NodePolygonIsClockwise(ring.nodes, v.model().nodes));
    EXPECT_DOUBLE_EQ(ParamAsNumber(ring.params[kSlotDensity]), 0.37);
    for (std::int32_t n : ring.nodes) {
        const Tnode& node = v.node(n);
        // Each node must lie within two pixels of one of the pressed x and z values. Pixel
        // rounding in Mouse::px can shift a press by up to about one pixel.
        EXPECT_TRUE(std::abs(node.x - 300) < 2 * v.mouse.mx() ||
                    std::abs(node.x - 500) < 2 * v.mouse.mx());
        EXPECT_TRUE(std::abs(node.z - 30) < 2 * v.mouse.mz() ||
                    std::abs(node.z - 70) < 2 * v.mouse.mz());
    }
    // Exactly one change, emitted by the closing press.
    EXPECT_EQ(v.changes->count(), 1);
    EXPECT_FALSE(v.chart.gestureOpen());
    // Closing clears the work series and ends the gesture.
    EXPECT_TRUE(v.chart.workSeries(1).x.empty());
    EXPECT_EQ(v.chart.shapeCount(), 1);
}

TEST(SectionEditor, SelfCrossingVertexIsNotAddedAndRightClickClosesAValidTriangle) {
    // Trace: the fourth vertex (100, 80) would add the segment from (300, 20) to (100, 80). That
    // segment crosses the first segment, (100, 20) to (300, 80), near (200, 50). So the vertex is
    // dropped and three vertices remain.
    View v(EmptyBox());
    v.mode(kModeAddPolygon);
    v.mouse.press({100, 20});
    v.mouse.press({300, 80});
    v.mouse.press({300, 20});
    v.mouse.press({100, 80}); // crosses the first segment: refused
    EXPECT_EQ(Polyline(v.chart.editor()).size(), 3u);
    // The refused vertex appears neither in the tool's polyline nor in the drawn work series.
    EXPECT_EQ(v.chart.workSeries(1).x.size(), 3u);
    EXPECT_EQ(v.model().bodies.size(), 1u);
    // A right click places its vertex and closes the polygon.
    v.mouse.right({200, 10});
    // The right click at (200, 10) adds a fourth vertex above the first edge. The ring (100,20),
    // (300,80), (300,20), (200,10) does not cross itself, so it closes into a body of four nodes.
    ASSERT_EQ(v.model().bodies.size(), 2u);
    EXPECT_EQ(v.model().bodies[1][0].nodes.size(), 4u);
    EXPECT_EQ(v.changes->count(), 1);
}

TEST(SectionEditor, PressesNearTheLastVertexOrOutsideTheBoxAddNothing) {
    View v(EmptyBox());
    v.mode(kModeAddPolygon);
    v.mouse.press({300, 30});
    v.mouse.press({500, 30});
    // One pixel from the last vertex.
    v.mouse.press({500 + v.mouse.mx(), 30});
    EXPECT_EQ(Polyline(v.chart.editor()).size(), 2u);
    // Outside the box (above its top).
    v.mouse.press({400, -5});
    EXPECT_EQ(Polyline(v.chart.editor()).size(), 2u);
}

TEST(SectionEditor, SubPolygonFromTheSurfaceToTheSurfaceJoinsTheBackground) {
    View v(EmptyBox());
    // In "Add sub-polygon" the first press must lie on the box or on a body's outer edge. The new
    // ring is added to the body it starts from, here the background at index 0.
    v.mode(kModeAddSubPolygon);
    const ModelState before = v.model();
    // z = 0.5 is within reach of the top edge z = 0. The start is snapped onto the edge and a node
    // is inserted there at once, so the node count grows before the polygon closes.
    v.mouse.press({400, 0.5}); // on the top of the box: a start node is inserted
    EXPECT_TRUE(v.chart.gestureOpen());
    EXPECT_EQ(v.model().nodes.size(), before.nodes.size() + 1);
    v.mouse.press({420, 40});
    v.mouse.press({480, 40});
    // The right click ends on the top edge again, inserting the end node. The ring is then start,
    // (420,40), (480,40) and end: four nodes.
    v.mouse.right({500, 0.3}); // back on the top: the end node and the ring
    ASSERT_EQ(v.model().bodies[0].size(), 2u);
    const Polygon& ring = v.model().bodies[0][1];
    EXPECT_EQ(ring.nodes.size(), 4u);
    // A point inside the new ring finds ring 1 of body 0. A background point outside it, (300,
    // 20), finds the default RingRef.
    EXPECT_EQ(FindPolygonAt({450, 20}, v.model().bodies, v.model().nodes), (RingRef{0, 1}));
    EXPECT_EQ(FindPolygonAt({300, 20}, v.model().bodies, v.model().nodes), (RingRef{}));
    EXPECT_EQ(v.changes->count(), 1);
    // The hook may be asked "Correct polygon?" at most once, and the View always answers yes.
    EXPECT_LE(v.questions.size(), 1);
}

TEST(SectionEditor, SubPolygonStartsWithinFivePixelsOfAnOuterEdge) {
    // The reach from an outer edge is five pixels. At 4 px the press starts the gesture and
    // inserts one node; at 6 px nothing happens and the node count is that of a fresh OneBody.
    for (const double pixels : {4.0, 6.0}) {
        SCOPED_TRACE(pixels);
        View v(OneBody());
        v.mode(kModeAddSubPolygon);
        // Below the bottom edge of the body (z = 80), far from its ends.
        v.mouse.press({400, 80 + pixels * v.mouse.mz()});
        EXPECT_EQ(v.chart.gestureOpen(), pixels < 5);
        // OneBody() is built again here only to read its node count, which is the same on every
        // call.
        EXPECT_EQ(v.model().nodes.size(), OneBody().nodes.size() + (pixels < 5 ? 1 : 0));
    }
}

TEST(SectionEditor, AnsweringNoToCorrectPolygonGivesTheRingOfTheOtherWay) {
    View v(EmptyBox());
    // This hook answers no and records the question asked.
    v.chart.editor().setQuestion([&](const QString& q) {
        v.questions << q;
        return false;
    });
    v.mode(kModeAddSubPolygon);
    v.mouse.press({400, 0.5});
    v.mouse.press({420, 40});
    v.mouse.press({480, 40});
    v.mouse.right({500, 0.3});
    // The question is asked exactly once, with this exact text.
    EXPECT_EQ(v.questions, QStringList{QStringLiteral("Correct polygon?")});
    ASSERT_EQ(v.model().bodies[0].size(), 2u);
    // With "no", the ring is built the other way round. It covers the background outside the drawn
    // outline, so (100, 50) falls in the new ring and (450, 20), inside the drawn outline, does
    // not.
    EXPECT_EQ(FindPolygonAt({100, 50}, v.model().bodies, v.model().nodes), (RingRef{0, 1}));
    EXPECT_NE(FindPolygonAt({450, 20}, v.model().bodies, v.model().nodes), (RingRef{0, 1}));
}

TEST(SectionEditor, DividePolygonAlongAChordMakesTwoRings) {
    View v(OneBody());
    v.mode(kModeDividePolygon);
    // The top edge of the OneBody rectangle is z = 20. Pressing on it inserts a node there as the
    // chord's start and opens the gesture.
    v.mouse.press({400, 20}); // on the top edge: a node is inserted
    EXPECT_TRUE(v.chart.gestureOpen());
    // The right click on the bottom edge, z = 80, inserts the chord's end and splits the ring
    // along x = 400.
    v.mouse.right({400, 80}); // on the bottom edge
    ASSERT_EQ(v.model().bodies[1].size(), 2u);
    const RingRef left = FindPolygonAt({300, 50}, v.model().bodies, v.model().nodes);
    const RingRef right = FindPolygonAt({500, 50}, v.model().bodies, v.model().nodes);
    EXPECT_EQ(left.body, 1);
    EXPECT_EQ(right.body, 1);
    // Points on either side of the chord, (300, 50) and (500, 50), both belong to body 1 but to
    // different rings.
    EXPECT_NE(left.sub, right.sub);
    // Body 1 is now drawn as two shapes, one per ring.
    EXPECT_EQ(v.chart.shapeCount(), 2);
    EXPECT_EQ(v.changes->count(), 1);
}

TEST(SectionEditor, DivideWithTheSecondPickOnAnotherBodyDoesNothing) {
    View v(TwoBodies());
    // The snapshot is taken before any press, because the first press already inserts a node.
    const ModelState before = v.model();
    v.mode(kModeDividePolygon);
    v.mouse.press({300, 20});
    // The first pick is on the left body's top edge. The end at (500, 80) is on the second body,
    // so no chord can be made.
    v.mouse.right({500, 80}); // the other body: no end node, the gesture stays open
    EXPECT_TRUE(v.chart.gestureOpen());
    EXPECT_EQ(v.changes->count(), 0);
    // Cancelling must also remove the start node inserted by the first press; SameModel checks the
    // node count as well.
    v.chart.CancelGesture();
    EXPECT_TRUE(SameModel(v.model(), before));
}

// ---- nodes ----------------------------------------------------------------------------------

TEST(SectionEditor, MoveNodeOntoAFoldingPositionIsRefusedAndTheModelStaysAtTheCommit) {
    View v(OneBody());
    const ModelState before = v.model();
    // OneBody's ring starts at the (200, 20) corner, as Rect lists its corners.
    const int corner = before.bodies[1][0].nodes[0]; // (200, 20)
    v.mode(kModeMoveNode);
    // The hover one metre off the corner picks the node; the press then takes it up for dragging.
    v.mouse.move({201, 21});
    v.mouse.press({201, 21});
    EXPECT_TRUE(v.chart.gestureOpen());
    v.mouse.move({700, 50}); // beyond the opposite side: the ring folds
    // While dragging, the live model follows the pointer, so the corner's x is already near 700.
    EXPECT_GT(v.node(corner).x, 650);
    v.mouse.right({700, 50});
    EXPECT_FALSE(v.chart.gestureOpen());
    // The refused placement returns every node to its committed position. SameModel compares
    // doubles exactly, so the very committed values must come back.
    EXPECT_TRUE(SameModel(v.model(), before));
    EXPECT_EQ(v.changes->count(), 0);
}

// A triangle (200, 20), (400, 20), (300, 80).
ModelState Triangle() {
    ModelState m = EmptyBox();
    const int first = static_cast<int>(m.nodes.size());
    const int a = sample::AddNode(m, 200, 20), b = sample::AddNode(m, 400, 20),
              c = sample::AddNode(m, 300, 80);
    m.bodies.push_back({sample::Ring({a, b, c}, sample::Rgb(200, 200, 120), 0, 0, 1, 0.2)});
    sample::FinishModel(m, first);
    return m;
}

// A large body (200..600) and a small one beside it (700..760).
ModelState LargeAndSmall() {
    ModelState m = EmptyBox();
    const int first = static_cast<int>(m.nodes.size());
    m.bodies.push_back({Rect(m, 200, 10, 600, 90)});
    m.bodies.push_back({Rect(m, 700, 40, 760, 60, -0.1)});
    sample::FinishModel(m, first);
    return m;
}

TEST(SectionEditor, ARefusedPositionIsOutlinedWhileDraggingAndTheRefusalSaysWhy) {
    struct Case {
        const char* name;
        ModelState (*model)();
        int mode;
        // The dragged body's ring 0 is the one whose outline the case checks.
        int body; // of the dragged ring
        TPoint pick, fair, refused;
        const char* note;
    };
    // Each case gives a pick, a fair position that is accepted, and a refused position. First
    // case: the corner (200, 20) moves to (400, 95). The new edge from there to (600, 20) meets
    // the bottom edge z = 80 at t = 15/75 = 0.2, at x = 440, so edges cross. Third case: the small
    // body is picked at (730, 50) and moved to (330, 50), a shift of -400, which places it at 300
    // to 360 by 40 to 60, inside 200 to 600 by 10 to 90.
    const Case cases[] = {
        {"a corner across the opposite edge",
         OneBody,
         kModeMoveNode,
         1,
         {200, 20},
         {300, 40},
         {400, 95},
         "Not placed: edges would cross"},
        {"the tip over the base",
         Triangle,
         kModeMoveNode,
         1,
         {300, 80},
         {300, 60},
         {300, 10},
         "Not placed: ring would turn inside out"},
        {"a body into a larger one",
         LargeAndSmall,
         kModeMovePolygon,
         2,
         {730, 50},
         {800, 50},
         {330, 50},
         "Not placed: body inside another"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.model());
        QSignalSpy refused(&v.chart, &TPolygonChart::editRefused);
        const ModelState before = v.model();
        // The shape is looked up by body and ring on every call, and its pen is returned by value.
        // Each check therefore sees the pen as it is at that moment.
        const auto outline = [&] {
            return v.chart.shapeSeries()
                .shapes[static_cast<size_t>(v.chart.FindShapeOf(c.body, 0))]
                .pen;
        };
        // The ring's pen before any drag; every accepted position must show it unchanged.
        const QPen own = outline();
        v.mode(c.mode);
        v.mouse.press(c.pick);
        ASSERT_TRUE(v.chart.editor().dragging());
        v.mouse.move(c.fair);
        EXPECT_EQ(outline(), own);
        v.mouse.move(c.refused);
        // A refused position is marked with kRefusedOutlineColor and a dashed line, while the
        // model already holds the dragged position.
        EXPECT_EQ(outline().color(), kRefusedOutlineColor);
        EXPECT_EQ(outline().style(), Qt::DashLine);
        v.mouse.move(c.fair); // back where it may go: its own outline again
        EXPECT_EQ(outline(), own);
        v.mouse.move(c.refused);
        EXPECT_EQ(outline().color(), kRefusedOutlineColor);
        EXPECT_EQ(refused.count(), 0); // nothing said before the right press
        // The right press at a refused position places nothing and ends the gesture.
        v.mouse.right(c.refused);
        EXPECT_FALSE(v.chart.gestureOpen());
        EXPECT_TRUE(SameModel(v.model(), before));
        EXPECT_EQ(v.changes->count(), 0);
        ASSERT_EQ(refused.count(), 1);
        // editRefused carries the reason as its first argument, one fixed text per kind of
        // refusal.
        EXPECT_EQ(refused[0][0].toString(), QString::fromLatin1(c.note));
        // After the refusal the ring is drawn with its own pen again.
        EXPECT_EQ(outline(), own);
    }
}

// A check slower than the editor's budget for a drag step runs at the end of the event-loop
// turn, once for the moves of that turn, and outlines the position the pointer reached; until
// then the rings keep the last verdict's outline. A budget of nothing makes every check after
// the first one slow.
TEST(SectionEditor, ASlowDragCheckRunsAtTheEndOfTheTurnForTheLatestPosition) {
    struct Case {
        const char* name;
        ModelState (*model)();
        int mode;
        int body; // of the dragged ring
        TPoint pick, fair, refused;
    };
    const Case cases[] = {
        {"a corner across the opposite edge", OneBody, kModeMoveNode, 1, {200, 20}, {300, 40},
         {400, 95}},
        {"a body into a larger one", LargeAndSmall, kModeMovePolygon, 2, {730, 50}, {800, 50},
         {330, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.model());
        // A pointer move delivered at once, with no turn of the event loop after it.
        const auto moveInTurn = [&](TPoint p) {
            QWidget* w = v.mouse.target();
            const QPointF at(v.mouse.px(p));
            // The event carries no buttons, like a plain hover. sendEvent delivers it
            // synchronously, so anything the editor defers to the end of the turn has not run when
            // the lambda returns.
            QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        // The shared_ptr owns a null pointer only to run its deleter on scope exit. It puts back
        // the budget captured when it was made, even when an ASSERT returns early from this
        // iteration.
        const std::shared_ptr<void> restore(nullptr, [budget = DragTool::checkBudget()](void*) {
            DragTool::setCheckBudget(budget);
        });
        // A zero budget makes every check after the first one of a drag count as slow.
        DragTool::setCheckBudget(std::chrono::nanoseconds(0));
        const auto outline = [&] {
            return v.chart.shapeSeries()
                .shapes[static_cast<size_t>(v.chart.FindShapeOf(c.body, 0))]
                .pen;
        };
        const QPen own = outline();
        v.mode(c.mode);
        v.mouse.press(c.pick);
        ASSERT_TRUE(v.chart.editor().dragging());
        v.mouse.move(c.fair); // the first check of the drag runs in the step
        EXPECT_EQ(outline(), own);
        moveInTurn(c.refused);
        // Right after the synchronous move the outline has not changed, because the check has not
        // run yet.
        EXPECT_EQ(outline(), own); // judged later
        // qWaitFor spins the event loop, letting the deferred check run at the end of the turn and
        // outline the refused position.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outline().color() == kRefusedOutlineColor; }));
        EXPECT_EQ(outline().style(), Qt::DashLine);
        // Two moves in one turn: the refused position first, then a fair one; the check that
        // runs judges the fair one.
        moveInTurn(c.fair);
        moveInTurn(c.refused);
        moveInTurn(c.fair);
        EXPECT_EQ(outline().color(), kRefusedOutlineColor); // the last verdict still shows
        // Only the last of the three moves is judged, the fair one, so the outline returns to the
        // ring's own pen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outline() == own; }));
        // The placement is judged at once, whatever the budget.
        v.mouse.right(c.fair);
        EXPECT_FALSE(v.chart.gestureOpen());
        // A fair placement commits once.
        EXPECT_EQ(v.changes->count(), 1);
    }
}

TEST(SectionEditor, MovingASharedNodeMovesItInEveryRing) {
    View v(TwoRings());
    // Node b at (400, 20) is listed by both rings of TwoRings.
    const int shared = v.model().bodies[1][0].nodes[1]; // (400, 20), in both rings
    v.mode(kModeMoveNode);
    v.mouse.move({400, 20});
    v.mouse.press({400, 20});
    // The hover picks the node, and the press starts the drag. Then the pointer moves 30 m right
    // and 8 m up.
    v.mouse.move({430, 12});
    v.mouse.right({430, 12});
    EXPECT_EQ(v.changes->count(), 1);
    // The node lands within two pixels of the target because of pixel rounding.
    EXPECT_NEAR(v.node(shared).x, 430, 2 * v.mouse.mx());
    EXPECT_NEAR(v.node(shared).z, 12, 2 * v.mouse.mz());
    // Both shapes were redrawn through the moved node.
    for (int k = 0; k < 2; ++k) {
        const PlotShape& s =
            v.chart.shapeSeries().shapes[static_cast<size_t>(v.chart.FindShapeOf(1, k))];
        // The shape's x values are compared exactly with the node's x, so each shape must hold the
        // moved node's own value. The `<< k` names the ring on failure.
        EXPECT_NE(std::find(s.x.begin(), s.x.end(), v.node(shared).x), s.x.end()) << k;
    }
}

TEST(SectionEditor, FixedNodeStaysInMoveNodeAndInMovePolygon) {
    View v(OneBody());
    // Rect's order gives nodes[2] = (600, 80) and nodes[0] = (200, 20).
    const int fixedNode = v.model().bodies[1][0].nodes[2]; // (600, 80)
    const int freeNode = v.model().bodies[1][0].nodes[0];  // (200, 20)
    v.mode(kModeFixNode);
    v.mouse.move({600, 80});
    // In "Fix node" a right click on a node sets its fixed flag, and the flag set counts as a
    // change.
    v.mouse.right({600, 80});
    ASSERT_EQ(v.node(fixedNode).fixed, 1);
    EXPECT_EQ(v.changes->count(), 1);

    v.mode(kModeMoveNode);
    v.mouse.move({600, 80});
    v.mouse.press({600, 80});
    // A press on a fixed node in "Move node" opens no gesture, so the following move leaves it at
    // 600.
    EXPECT_FALSE(v.chart.gestureOpen());
    v.mouse.move({640, 90});
    EXPECT_EQ(v.node(fixedNode).x, 600);

    v.mode(kModeMovePolygon);
    v.mouse.move({400, 50});
    v.mouse.press({400, 50});
    // "Move polygon" drags the whole body by (+10, -5). The free corner (200, 20) goes to (210,
    // 15) while the fixed corner stays at (600, 80), so the ring is distorted rather than shifted.
    v.mouse.move({410, 45});
    v.mouse.right({410, 45});
    // The polygon move is the second commit.
    EXPECT_EQ(v.changes->count(), 2);
    EXPECT_EQ(v.node(fixedNode).x, 600);
    EXPECT_EQ(v.node(fixedNode).z, 80);
    EXPECT_NEAR(v.node(freeNode).x, 210, 2 * v.mouse.mx());
    EXPECT_NEAR(v.node(freeNode).z, 15, 2 * v.mouse.mz());

    // A second right click clears the flag.
    v.mode(kModeFixNode);
    v.mouse.move({600, 80});
    v.mouse.right({600, 80});
    EXPECT_EQ(v.node(fixedNode).fixed, 0);
}

TEST(SectionEditor, CoupleTwoBodiesThenUncoupleThem) {
    View v(TwoBodies());
    // The node count is noted so the merge and the split can be measured against it.
    const size_t nodes = v.model().nodes.size();
    v.mode(kModeCoupleNodes);
    v.mouse.move({400, 20});
    v.mouse.press({400, 20}); // corner of the left body
    v.mouse.move({420, 20});
    // The press picks the left body's corner (400, 20) and the right click picks the right body's
    // corner (420, 20). The two are merged into one node.
    v.mouse.right({420, 20}); // corner of the right body
    EXPECT_EQ(v.changes->count(), 1);
    ASSERT_EQ(v.model().bodies.size(), 2u); // background + one body of two rings
    EXPECT_EQ(v.model().bodies[1].size(), 2u);
    // The two corners are merged into one node, so the count drops by one. The two bodies become
    // one body of two rings.
    EXPECT_EQ(v.model().nodes.size(), nodes - 1);

    v.mode(kModeUncoupleNodes);
    v.mouse.move({420, 20});
    // In "Uncouple nodes" a hover alone opens the gesture, by picking the shared node.
    EXPECT_TRUE(v.chart.gestureOpen()); // a node is picked under the pointer
    v.mouse.right({420, 20});
    EXPECT_EQ(v.changes->count(), 2);
    EXPECT_EQ(v.model().bodies.size(), 3u);
    // Uncoupling gives the merged node back as two and splits the body in two, so the counts
    // return to three bodies and the starting node count.
    EXPECT_EQ(v.model().nodes.size(), nodes);
}

TEST(SectionEditor, CoupleRefusesABorderNodeAsStart) {
    View v(OneBody());
    v.mode(kModeCoupleNodes);
    // (0, 0) is the top-left corner of the box, a border node, which "Couple nodes" will not take
    // as its first node.
    v.mouse.press({0, 0}); // a corner of the box
    EXPECT_FALSE(v.chart.gestureOpen());
}

// Right-click gestures on a pentagon and on two rings, and the model each leaves.
TEST(SectionEditor, NodeAndRingGesturesLeaveTheExpectedModel) {
    struct Case {
        const char* name;
        std::function<ModelState()> model;
        int mode;
        TPoint at;
        bool changes;
        std::function<void(const ModelState&)> check;
    };
    auto pentagon = [] {
        ModelState m = EmptyBox();
        const int first = static_cast<int>(m.nodes.size());
        // The pentagon has the corners (200,20), (600,20), (600,80), (400,90) and (200,80). Its
        // apex (400, 90) is the node the delete case aims at.
        const int a = sample::AddNode(m, 200, 20), b = sample::AddNode(m, 600, 20),
                  c = sample::AddNode(m, 600, 80), d = sample::AddNode(m, 400, 90),
                  e = sample::AddNode(m, 200, 80);
        m.bodies.push_back({sample::Ring({a, b, c, d, e}, 255, 0, 0, 0, 0.1)});
        sample::FinishModel(m, first);
        return m;
    };
    // Expected node counts are given relative to the box's own nodes, so they do not depend on how
    // many nodes the empty box has.
    const size_t boxNodes = EmptyBox().nodes.size();
    const Case cases[] = {
        {"delete node",
         pentagon,
         kModeDeleteNode,
         {400, 90},
         true,
         [&](const ModelState& m) {
             // Deleting the apex leaves a four-node ring. The count of boxNodes + 4 also shows
             // that the node is removed from the node list, not only from the ring.
             EXPECT_EQ(m.bodies[1][0].nodes.size(), 4u);
             EXPECT_EQ(m.nodes.size(), boxNodes + 4);
         }},
        {"delete node far from any node",
         pentagon,
         kModeDeleteNode,
         {400, 50},
         false,
         [&](const ModelState& m) { EXPECT_EQ(m.nodes.size(), boxNodes + 5); }},
        {"add node on an edge",
         pentagon,
         kModeAddNode,
         {400, 20.3},
         true,
         [&](const ModelState& m) {
             EXPECT_EQ(m.bodies[1][0].nodes.size(), 6u);
             // (400, 20.3) is within reach of the top edge z = 20. The new node is projected onto
             // the edge, so its z is 20 within rounding.
             EXPECT_NEAR(m.nodes.back().z, 20, 1e-9); // projected onto the edge
         }},
        {"add node beside an edge",
         pentagon,
         kModeAddNode,
         {400, 25},
         false,
         [&](const ModelState& m) { EXPECT_EQ(m.bodies[1][0].nodes.size(), 5u); }},
        {"delete sub-polygon",
         TwoRings,
         kModeDeleteSubPolygon,
         {300, 50},
         true,
         [&](const ModelState& m) {
             ASSERT_EQ(m.bodies.size(), 2u);
             EXPECT_EQ(m.bodies[1].size(), 1u);
             // With the left ring deleted, body 1 keeps only the right ring and (300, 50) lies in
             // no ring.
             EXPECT_EQ(FindPolygonAt({300, 50}, m.bodies, m.nodes), RingRef{});
         }},
        {"uncouple sub-polygon",
         TwoRings,
         kModeUncoupleSubPolygon,
         {300, 50},
         true,
         [&](const ModelState& m) {
             EXPECT_EQ(m.bodies.size(), 3u);
             // Uncoupling copies the two shared nodes b and e, so TwoRings' six nodes become eight
             // and the left ring becomes a body of its own.
             EXPECT_EQ(m.nodes.size(), boxNodes + 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.model());
        v.mode(c.mode);
        // The hover comes first, so the tool has picked what lies under the pointer before the
        // right click acts.
        v.mouse.move(c.at);
        v.mouse.right(c.at);
        EXPECT_EQ(v.changes->count(), c.changes ? 1 : 0);
        // Each case checks its own expectations on the model the gesture left.
        c.check(v.model());
    }
}

TEST(SectionEditor, AddNodeShowsTheEdgeWithinFourPixelsOnly) {
    View v(OneBody());
    v.mode(kModeAddNode);
    // 3 pixels from the top edge of OneBody: the edge is shown as a two-point work series.
    v.mouse.move({400, 20 + 3 * v.mouse.mz()});
    EXPECT_EQ(v.chart.workSeries(1).x.size(), 2u);
    v.mouse.move({400, 20 + 5 * v.mouse.mz()});
    // At 5 pixels the edge is not shown, which puts the reach between 3 and 5 pixels.
    EXPECT_TRUE(v.chart.workSeries(1).x.empty());
}

TEST(SectionEditor, MoveSubPolygonStretchesTheRingThatSharesItsNodes) {
    View v(TwoRings());
    // The right ring lists b, c, d, e. b is shared with the left ring; c and d belong to the right
    // ring alone.
    const arofintM right = v.model().bodies[1][1].nodes; // b, c, d, e
    const double cx = v.node(right[1]).x, dx = v.node(right[2]).x;
    v.mode(kModeMoveSubPolygon);
    v.mouse.move({300, 50});
    v.mouse.press({300, 50});
    // The left ring is dragged 20 m left. Its shared node b moves from 400 to 380, so the right
    // ring stretches while c and d stay put.
    v.mouse.move({280, 50});
    v.mouse.right({280, 50});
    EXPECT_EQ(v.changes->count(), 1);
    EXPECT_NEAR(v.node(right[0]).x, 380, 2 * v.mouse.mx()); // shared: moved
    EXPECT_EQ(v.node(right[1]).x, cx);                      // the right ring's own: stayed
    EXPECT_EQ(v.node(right[2]).x, dx);
}

TEST(SectionEditor, FirstRightPressInCoupleOrDividePicksAndIsRefused) {
    // Both modes need a first pick by the left button. A right press as the first action is
    // refused and leaves the model as committed.
    for (const int mode : {kModeCoupleNodes, kModeDividePolygon}) {
        SCOPED_TRACE(mode);
        View v(OneBody());
        const ModelState before = v.model();
        v.mode(mode);
        v.mouse.move({200, 20});
        v.mouse.right({200, 20});
        EXPECT_FALSE(v.chart.gestureOpen());
        EXPECT_EQ(v.changes->count(), 0);
        EXPECT_TRUE(SameModel(v.model(), before));
    }
}

TEST(SectionEditor, RingUnderThePointerIsOutlinedInRedAndGetsItsOutlineBack) {
    View v(TwoRings());
    v.mode(kModeDeleteSubPolygon);
    const int pos = v.chart.FindShapeOf(1, 0);
    // Only the colour is compared here, not the whole pen.
    const QColor own = v.chart.shapeSeries().shapes[static_cast<size_t>(pos)].pen.color();
    v.mouse.move({300, 50});
    // While hovering in "Delete sub-polygon", the ring under the pointer is outlined in red.
    EXPECT_EQ(v.chart.shapeSeries().shapes[static_cast<size_t>(pos)].pen.color(),
              QColor(255, 0, 0));
    // x = 800 lies outside both rings, so the highlight is removed and the ring's own colour
    // returns.
    v.mouse.move({800, 50});
    EXPECT_EQ(v.chart.shapeSeries().shapes[static_cast<size_t>(pos)].pen.color(), own);
}

TEST(SectionEditor, ASideNodeSlidesAlongItsSideAndABuiltNodeIsNotDragged) {
    View v(EmptyBox());
    // A polygon on the left side of the box, drawn from the side back to the side.
    v.mode(kModeAddSubPolygon);
    // Both presses at x = 0.5 and x = 0.3 are within reach of the left side x = 0. The new ring
    // starts and ends on it.
    v.mouse.press({0.5, 30});
    v.mouse.press({200, 30});
    v.mouse.press({200, 60});
    v.mouse.right({0.3, 60});
    ASSERT_EQ(v.changes->count(), 1);
    const int side = v.model().bodies[0][1].nodes[0];
    // nodes[0] of the new ring is the start node inserted on the left side and tagged kBorderLeft.
    ASSERT_EQ(v.node(side).border, kBorderLeft);
    const double z0 = v.node(side).z;

    v.mode(kModeMoveNode);
    v.mouse.move({0, z0});
    v.mouse.press({0, z0});
    ASSERT_TRUE(v.chart.gestureOpen());
    v.mouse.move({60, 40});
    // A node on the left side keeps x = 0 while dragged; only its z follows the pointer.
    EXPECT_EQ(v.node(side).x, 0); // kept on the left side
    v.mouse.right({60, 40});
    EXPECT_EQ(v.changes->count(), 2);
    EXPECT_EQ(v.node(side).x, 0);
    // After placement it is still on the side, at z = 40 within pixel rounding.
    EXPECT_NEAR(v.node(side).z, 40, 2 * v.mouse.mz());

    // The bottom-left corner of the box was built with the background.
    v.mouse.move({0, 100});
    v.mouse.press({0, 100});
    // The box corner can be picked, but no drag gesture opens on it.
    EXPECT_FALSE(v.chart.gestureOpen());
}

TEST(SectionEditor, MovePolygonOfABodyOnTheBoxBorderMovesNothing) {
    ModelState m = EmptyBox();
    const int first = static_cast<int>(m.nodes.size());
    // The rectangle spans the full box width, from x = 0 to 1000, so all four corners sit on the
    // box's sides.
    m.bodies.push_back({Rect(m, 0, 20, 1000, 80)}); // from side to side: all four on the border
    sample::FinishModel(m, first);
    View v(m);
    const ModelState before = v.model();
    v.mode(kModeMovePolygon);
    v.mouse.move({500, 50});
    v.mouse.press({500, 50});
    v.mouse.move({520, 40});
    v.mouse.right({520, 40});
    // With every node on the border, the drag moves nothing and the model stays as committed.
    EXPECT_TRUE(SameModel(v.model(), before));
}

TEST(SectionEditor, ModeChangeInTheMiddleOfADragPutsTheNodeBack) {
    View v(OneBody());
    const ModelState before = v.model();
    v.mode(kModeMoveNode);
    v.mouse.move({200, 20});
    v.mouse.press({200, 20});
    v.mouse.move({250, 40});
    // During the drag the live model already differs from the commit.
    EXPECT_FALSE(SameModel(v.model(), before));
    v.mode(kModeAddPolygon);
    // Switching mode mid-drag puts the node back and commits nothing.
    EXPECT_TRUE(SameModel(v.model(), before));
    EXPECT_EQ(v.changes->count(), 0);
}

TEST(SectionEditor, AHoverPickDoesNotUndoAChangeMadeOutsideTheEditor) {
    View v(OneBody());
    v.mode(kModeDeleteNode);
    v.mouse.move({200, 20});
    // In "Delete node" the hover over the corner opens a gesture by picking it.
    ASSERT_TRUE(v.chart.gestureOpen()); // a node is picked under the pointer
    // An inversion writes a new density into the live model meanwhile.
    v.model().bodies[1][0].params[kSlotDensity] = 0.9;
    v.mode(kModeAddPolygon);
    // Leaving the mode drops the pick without writing back an older model, so the density written
    // directly into the model survives.
    EXPECT_EQ(ParamAsNumber(v.model().bodies[1][0].params[kSlotDensity]), 0.9);
}

TEST(SectionEditor, ModifierKeysSwitchTheModeWhileHeldWithoutAWindow) {
    struct Case {
        int key;
        int mode;
    };
    for (const Case c : {Case{Qt::Key_Shift, kModeMoveNode}, Case{Qt::Key_Control, kModeDeleteNode},
                         Case{Qt::Key_Alt, kModeAddNode}}) {
        SCOPED_TRACE(c.mode);
        View v(OneBody());
        SectionEditor& editor = v.chart.editor();
        v.mode(kModeAddPolygon);
        // modifierPressed returns true when the key switched the mode.
        EXPECT_TRUE(editor.modifierPressed(c.key));
        EXPECT_EQ(editor.mode(), c.mode);
        // Another modifier while one is held switches nothing.
        EXPECT_FALSE(editor.modifierPressed(c.key == Qt::Key_Shift ? Qt::Key_Alt : Qt::Key_Shift));
        EXPECT_EQ(editor.mode(), c.mode);
        // Releasing the held key returns true and restores the mode that was active before it.
        EXPECT_TRUE(editor.modifierReleased(c.key));
        EXPECT_EQ(editor.mode(), kModeAddPolygon);
        // A mode chosen by its button while the key is held stays when the key is released.
        EXPECT_TRUE(editor.modifierPressed(c.key));
        // forgetSwitchedMode drops the record of the mode to return to, so the release that
        // follows changes nothing and reports false.
        editor.forgetSwitchedMode();
        v.mode(kModeFixNode);
        EXPECT_FALSE(editor.modifierReleased(c.key));
        EXPECT_EQ(editor.mode(), kModeFixNode);
        // A non-modifier key is not taken by the switch.
        EXPECT_FALSE(editor.modifierPressed(Qt::Key_A));
    }
}

TEST(SectionEditor, TheDragToolTellsTheRingsItDragsUntilItPlacesThem) {
    View v(TwoRings());
    SectionEditor& editor = v.chart.editor();
    v.mode(kModeMoveSubPolygon);
    // No rings are listed before any gesture.
    EXPECT_EQ(editor.draggedRings().size(), 0u);
    v.mouse.move({300, 50});
    EXPECT_EQ(editor.draggedRings().size(), 0u); // a hover drags nothing
    v.mouse.press({300, 50});
    ASSERT_TRUE(editor.dragging());
    // The picked ring and the ring that shares its nodes are redrawn on each step.
    const TripleList rings = editor.draggedRings();
    // Dragging the left ring lists two rings: the picked one and the right ring, which shares b
    // and e with it.
    ASSERT_EQ(rings.size(), 2u);
    for (size_t i = 0; i < rings.size(); ++i) EXPECT_EQ(rings.bodies[i], 1);
    v.mouse.move({280, 50});
    v.mouse.right({280, 50});
    EXPECT_EQ(v.changes->count(), 1);
    EXPECT_FALSE(editor.dragging());
    // Placement empties the list again.
    EXPECT_EQ(editor.draggedRings().size(), 0u);
    // A key no tool takes goes on to the modifier keys' switch.
    EXPECT_TRUE(editor.keyPressed(Qt::Key_Shift));
    EXPECT_EQ(editor.mode(), kModeMoveNode);
    EXPECT_FALSE(editor.keyPressed(Qt::Key_A));
}

TEST(SectionEditor, LockedEditingIgnoresPresses) {
    View v(EmptyBox());
    v.mode(kModeAddPolygon);
    // While editing is locked, presses open no gesture. Unlocking lets the same press start a
    // polygon.
    v.chart.setEditingLocked(true);
    v.mouse.press({300, 30});
    EXPECT_FALSE(v.chart.gestureOpen());
    v.chart.setEditingLocked(false);
    v.mouse.press({300, 30});
    EXPECT_TRUE(v.chart.gestureOpen());
}

// ---- the main window ------------------------------------------------------------------------

namespace {

struct Window {
    // `dir` is declared before `form`, so the form is destroyed first, while the settings and
    // survey files still exist.
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;
    Window() {
        // The settings file lives in the temporary directory, so no test reads or writes shared
        // settings.
        form = std::make_unique<Tmainform>(dir.filePath("settings.ini"));
        // Messages are dropped, so no message box blocks the offscreen run.
        form->setMessageHandler([](const QString&) {});
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QString path = dir.filePath("a.kvx");
        // A sample survey is written to the temporary directory and opened. Every window test
        // starts from this same model, with at least two bodies after the background.
        EXPECT_TRUE(sample::writeSampleSurvey(path.toStdString(), {}).ok);
        EXPECT_TRUE(form->openSurveyFile(path));
        // Events queued by opening the survey are processed before the test acts.
        QCoreApplication::processEvents();
    }
    TPolygonChart& chart() { return *form->polygonChart(); }
    // A new Mouse is built on each call; it holds only a reference to the window's chart.
    Mouse mouse() { return Mouse{chart()}; }
    const PlotSeries& curve(int i) const { return form->curveChart()->curve(i); }
};

// Centre of the first node's ring of body 1 of the sample model, and that node.
TPoint BodyCentre(const ModelState& m) {
    // The centre is the plain average of the ring's node positions. For the rectangle (200..600,
    // 20..80) it would give (400, 50). For a convex ring that point lies inside the ring.
    double x = 0, z = 0;
    const arofintM& ring = m.bodies[1][0].nodes;
    for (std::int32_t n : ring) {
        x += m.nodes[static_cast<size_t>(n)].x;
        z += m.nodes[static_cast<size_t>(n)].z;
    }
    return {x / static_cast<double>(ring.size()), z / static_cast<double>(ring.size())};
}

// A double click on the first body of the sample model; `answer` handles the Body parameters it
// opens. True when they opened.
bool BodyParametersOfTheFirstBody(Window& w, const std::function<void(TBsetup*)>& answer) {
    const TPoint centre = BodyCentre(w.chart().model());
    const Mouse mouse = w.mouse();
    mouse.move(centre);
    bool shown = false;
    // The dialog is modal, so the handler is registered before the double click. It runs while the
    // dialog is open, records that it appeared and passes the dialog to `answer`.
    onNextModal<TBsetup>([&shown, answer](TBsetup* d) {
        shown = true;
        answer(d);
    });
    // mouseDClick runs the modal dialog to completion before returning, so `shown` is already set
    // when it is read.
    QTest::mouseDClick(mouse.target(), Qt::LeftButton, {}, mouse.px(centre));
    return shown;
}

// The first node of the first ring of a body, and where it lies.
std::pair<int, TPoint> FirstNode(const ModelState& m, int body) {
    const int node = m.bodies[static_cast<size_t>(body)][0].nodes[0];
    // NodePoint turns the node into a TPoint usable by Mouse.
    return {node, NodePoint(m.nodes[static_cast<size_t>(node)])};
}

} // namespace

TEST(EditModeButtons, ThirteenCheckableButtonsInToolbarOrderWithHintsAndStatusTexts) {
    Window w;
    // `order` gives the toolbar's object names left to right, and `modes` the mode each one
    // selects. SpeedButtonN selects mode N - 1, except SpeedButton14, which selects mode 12:
    // SpeedButton9 in second place gives 8.
    const char* order[] = {"SpeedButton1", "SpeedButton9",  "SpeedButton2",  "SpeedButton10",
                           "SpeedButton3", "SpeedButton12", "SpeedButton11", "SpeedButton8",
                           "SpeedButton5", "SpeedButton6",  "SpeedButton4",  "SpeedButton7",
                           "SpeedButton14"};
    const int modes[] = {0, 8, 1, 9, 2, 11, 10, 7, 4, 5, 3, 6, 12};
    auto* bar = w.form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    // Fourteen actions at least: the thirteen mode buttons and the separator after them.
    ASSERT_GE(actions.size(), 14);
    for (int i = 0; i < 13; ++i) {
        QAction* a = actions[i];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(order[i]));
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << order[i];
        // Triggering a button checks it, sets the form's mode and puts that mode's text in status
        // field 2.
        a->trigger();
        EXPECT_TRUE(a->isChecked());
        EXPECT_EQ(w.form->editMode(), modes[i]);
        EXPECT_EQ(w.form->statusText(2), w.form->editModeStatusText(modes[i]));
        // The buttons are exclusive: all the other twelve must be unchecked.
        for (int k = 0; k < 13; ++k) {
            if (k != i) {
                EXPECT_FALSE(actions[k]->isChecked());
            }
        }
    }
    EXPECT_TRUE(actions[13]->isSeparator());
    EXPECT_EQ(w.form->action("SpeedButton8")->toolTip(), QStringLiteral("Add node"));
    // The status text combines the quoted mode name with its instruction.
    EXPECT_EQ(w.form->editModeStatusText(7),
              QStringLiteral("\"Add node\" mode. Use right-click to add new node to polygon"));
}

TEST(EditModeButtons, EachModeShowsItsToolsCaptionHintStatusTextAndIcon) {
    struct Case {
        const char* button;
        int mode;
        const char* caption; // the Model menu's entry
        const char* status;
    };
    const char* const draw =
        "Use left-click for adding point to polygon, right-click to close polygon";
    const char* const move =
        "Use left-click dragging for polygons moving, right-click for new position placing";
    // %1 is the hint (the mode name) and %2 the instruction, joined as "\"name\" mode.
    // instruction".
    const QString status = QStringLiteral("\"%1\" mode. %2");
    const Case cases[] = {
        {"SpeedButton1", 0, "Add &polygon", draw},
        {"SpeedButton2", 1, "Add sub-polygon to &other", draw},
        {"SpeedButton3", 2, "Di&vide polygon",
         "Use left-click to select polygons border, right-click to divide polygon"},
        {"SpeedButton4", 3, "U&ncouple nodes",
         "Use right-click to uncouple connected nodes of polygon"},
        {"SpeedButton5", 4, "&Delete node", "Use right-click to remove node of polygon"},
        {"SpeedButton6", 5, "&Move node",
         "Use left-click dragging for nodes moving, right-click for new position placing"},
        {"SpeedButton7", 6, "&Couple nodes",
         "Use left-click to choose first node, right-click to choose second node"},
        {"SpeedButton8", 7, "&Add node", "Use right-click to add new node to polygon"},
        {"SpeedButton9", 8, "Dele&te sub-polygon", "Use right-click to remove polygon"},
        {"SpeedButton10", 9, "Uncouple sub-polygon &from polygon",
         "Use right-click to uncouple polygon"},
        {"SpeedButton11", 10, "Move pol&ygon", move},
        {"SpeedButton12", 11, "Move su&b-polygon", move},
        {"SpeedButton14", 12, "Fi&x node", "Use right-click to fix node"},
    };
    Window w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const EditTool* tool = w.chart().editor().tool(c.mode);
        ASSERT_NE(tool, nullptr);
        const QString hint = EditModeName(c.mode);
        QAction* a = w.form->action(c.button);
        EXPECT_EQ(a->toolTip(), hint);
        EXPECT_EQ(tool->hint(c.mode), hint);
        // Each button has a Model menu entry named after it with the suffix "Menu". The entry's
        // text keeps the '&' mnemonic, unlike the tool tip.
        auto* entry = w.form->findChild<QAction*>(QString::fromLatin1(c.button) + "Menu");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(tool->caption(c.mode), QString::fromLatin1(c.caption));
        // The toolbar icon and the tool's icon for that mode are compared as rendered 24 x 24
        // images.
        EXPECT_EQ(a->icon().pixmap(24, 24).toImage(), tool->icon(c.mode).pixmap(24, 24).toImage());
        a->trigger();
        EXPECT_EQ(w.form->statusText(2), status.arg(hint, QString::fromLatin1(c.status)));
    }
    // No mode means no tool and an empty status text.
    EXPECT_EQ(w.chart().editor().tool(kModeNone), nullptr);
    EXPECT_EQ(w.form->editModeStatusText(kModeNone), QString());
}

TEST(EditModeButtons, ShiftHeldInAddPolygonSwitchesToMoveNodeAndBack) {
    Window w;
    w.form->action("SpeedButton1")->trigger();
    const Mouse mouse = w.mouse();
    // These presses fall inside the sample survey's model box and start a polygon there.
    mouse.press({300, 540});
    mouse.press({500, 540});
    EXPECT_TRUE(w.chart().gestureOpen());
    QTest::keyPress(w.form.get(), Qt::Key_Shift);
    EXPECT_EQ(w.form->editMode(), kModeMoveNode);
    // Pressing Shift switches to "Move node" and drops the two vertices drawn so far.
    EXPECT_FALSE(w.chart().gestureOpen()); // the half-drawn polygon is gone
    // The temporary mode leaves the "Add polygon" button checked.
    EXPECT_TRUE(w.form->action("SpeedButton1")->isChecked());
    QTest::keyRelease(w.form.get(), Qt::Key_Shift);
    EXPECT_EQ(w.form->editMode(), kModeAddPolygon);
    // Back in "Add polygon" after the release, the dropped polyline does not come back.
    EXPECT_TRUE(Polyline(w.chart().editor()).empty());
    QTest::keyPress(w.form.get(), Qt::Key_Control);
    EXPECT_EQ(w.form->editMode(), kModeDeleteNode);
    QTest::keyRelease(w.form.get(), Qt::Key_Control);
    QTest::keyPress(w.form.get(), Qt::Key_Alt);
    EXPECT_EQ(w.form->editMode(), kModeAddNode);
    QTest::keyRelease(w.form.get(), Qt::Key_Alt);
    EXPECT_EQ(w.form->editMode(), kModeAddPolygon);
}

TEST(EditModeButtons, ModifierKeysActAtOnceUnderARestingPointerWhereverTheKeyboardIs) {
    Window w;
    const ModelState before = w.chart().model();
    const int node = before.bodies[1][0].nodes[0];
    const TPoint at = NodePoint(before.nodes[static_cast<size_t>(node)]);
    const Mouse mouse = w.mouse();
    // The keys are sent once with the plot widget focused and once with the curve chart focused.
    // The switch must act wherever the keyboard is.
    QWidget* places[] = {mouse.target(), w.form->curveChart()};
    for (QWidget* focus : places) {
        SCOPED_TRACE(focus->metaObject()->className());
        w.form->action("SpeedButton1")->trigger(); // "Add polygon": a node is not picked
        mouse.move(at);
        focus->setFocus();
        // In "Add polygon" the resting pointer picks nothing, so no work series is shown.
        ASSERT_TRUE(w.chart().workSeries(1).x.empty());

        // Shift: "Move node" picks the node under the pointer at once, and a press without a
        // move picks it up.
        QTest::keyPress(focus, Qt::Key_Shift);
        EXPECT_EQ(w.form->editMode(), kModeMoveNode);
        // Right after Shift, with no pointer move, the node under the resting pointer is already
        // picked and shown.
        EXPECT_FALSE(w.chart().workSeries(1).x.empty());
        // The press carries the Shift modifier, as a real press with Shift held would.
        QTest::mousePress(mouse.target(), Qt::LeftButton, Qt::ShiftModifier, mouse.px(at));
        QTest::mouseRelease(mouse.target(), Qt::LeftButton, Qt::ShiftModifier, mouse.px(at));
        EXPECT_TRUE(w.chart().gestureOpen());
        EXPECT_TRUE(w.chart().editor().dragging());
        QTest::keyRelease(focus, Qt::Key_Shift);
        EXPECT_EQ(w.form->editMode(), kModeAddPolygon);
        // Releasing Shift ends the drag and returns to "Add polygon".
        EXPECT_FALSE(w.chart().editor().dragging());

        // Ctrl: "Delete node" picks the node at once.
        QTest::keyPress(focus, Qt::Key_Control);
        EXPECT_EQ(w.form->editMode(), kModeDeleteNode);
        // Ctrl's "Delete node" picks the node under the pointer at once, opening a gesture.
        EXPECT_TRUE(w.chart().gestureOpen());
        EXPECT_FALSE(w.chart().workSeries(1).x.empty());
        QTest::keyRelease(focus, Qt::Key_Control);
        EXPECT_EQ(w.form->editMode(), kModeAddPolygon);
        // Nothing is committed in either key's round trip.
        EXPECT_TRUE(SameModel(w.chart().model(), before));
    }
}

TEST(EditModeButtons, EscInTheMiddleOfADrawingCancelsIt) {
    Window w;
    const ModelState before = w.chart().model();
    w.form->action("SpeedButton1")->trigger();
    const Mouse mouse = w.mouse();
    mouse.press({300, 540});
    mouse.press({500, 540});
    ASSERT_TRUE(w.chart().gestureOpen());
    // Esc ends the drawing, clears its work series and leaves the model as opened.
    QTest::keyClick(w.form.get(), Qt::Key_Escape);
    EXPECT_FALSE(w.chart().gestureOpen());
    EXPECT_TRUE(w.chart().workSeries(1).x.empty());
    EXPECT_TRUE(SameModel(w.chart().model(), before));
}

TEST(EditModeButtons, DoubleClickChangesTheDensityThroughBodyParametersAndTheCurvesFollow) {
    Window w;
    // "Move node" is chosen so the two presses of the double click start no other gesture.
    w.form->action("SpeedButton6")->trigger(); // "Move node": a press alone changes nothing
    const std::vector<double> before = w.curve(kGravityCalculated).y;
    const bool shown = BodyParametersOfTheFirstBody(w, [](TBsetup* d) {
        auto* density = d->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        auto* suscept = d->findChild<QLineEdit*>(QStringLiteral("Edit2"));
        density->setText(QStringLiteral("1.5"));
        // The susceptibility is typed over a selection, as a user would type it, so the dialog
        // updates from the keystrokes.
        suscept->selectAll();
        QTest::keyClicks(suscept, QStringLiteral("0.001"));
        // Label9 shows a value the dialog derives from the edited fields. It is checked here
        // before the dialog closes.
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("Label9"))->text(),
                  QStringLiteral("0.0126"));
        // Button4 closes the dialog and keeps the edits.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
    });
    ASSERT_TRUE(shown);
    const Polygon& ring = w.chart().model().bodies[1][0];
    EXPECT_DOUBLE_EQ(ParamAsNumber(ring.params[kSlotDensity]), 1.5);
    EXPECT_DOUBLE_EQ(ParamAsNumber(ring.params[kSlotSuscept]), 0.001);
    // The new density changes the calculated gravity curve, and the edit marks the document
    // modified.
    EXPECT_NE(w.curve(kGravityCalculated).y, before);
    EXPECT_TRUE(w.form->isModified());
}

TEST_F(DefaultParameters, BodyParametersApplyToAllCopiesTheColourButNotTheDensity) {
    Window w;
    TPolygonChart& chart = w.chart();
    TBsetup dialog;
    // chooseColor returns a fixed colour in place of a colour picker, so Button7 gets it without
    // any interaction.
    dialog.chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); };
    dialog.open(chart, chart.FindShapeOf(1, 0), 1, 0);
    // The other body's density is read before the edits, so it can be shown to be unchanged
    // afterwards.
    const double otherDensity = ParamAsNumber(chart.model().bodies[2][0].params[kSlotDensity]);
    dialog.findChild<QPushButton*>(QStringLiteral("Button7"))->click();
    dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
    // "abc" is not a number; the test expects the ring to keep its own density.
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("abc"));
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit5"))->clear();
    const double ownDensity = ParamAsNumber(chart.model().bodies[1][0].params[kSlotDensity]);
    // Button8Click applies the dialog with CheckBox1 checked. The colour reaches every body from
    // index 1 on and the defaults, while densities stay as they were.
    dialog.Button8Click(); // "As default"
    for (size_t j = 1; j < chart.model().bodies.size(); ++j)
        EXPECT_EQ(ParamAsNumber(chart.model().bodies[j][0].params[kSlotColor]), 16711680.0) << j;
    EXPECT_EQ(ParamAsNumber(chart.model().bodies[2][0].params[kSlotDensity]), otherDensity);
    EXPECT_EQ(ParamAsNumber(chart.model().bodies[1][0].params[kSlotDensity]), ownDensity);
    // The test expects the emptied Edit5 to store the ring's label text as a single space.
    EXPECT_EQ(std::get<SlotText>(chart.model().bodies[1][0].params[kSlotLabelText]), " ");
    EXPECT_EQ(ParamAsNumber(Defpolparams()[kSlotColor]), 16711680.0);
}

TEST(EditModeButtons, ARefusedPlacementIsNamedInTheStatusBarUntilTheNextChange) {
    Window w;
    w.form->action("SpeedButton6")->trigger(); // "Move node"
    const ModelState before = w.chart().model();
    const int node = before.bodies[1][0].nodes[0]; // the heptagon's corner on its right
    const TPoint at = NodePoint(before.nodes[static_cast<size_t>(node)]);
    const TPoint centre = BodyCentre(before);
    // The corner is mirrored through the body's centre and pushed 20 m further. If the centre were
    // at x = 500 and the corner at x = 600, `across` would be x = 380, past the opposite corners.
    const TPoint across{2 * centre.x - at.x - 20, centre.z}; // beyond the corners opposite
    const Mouse mouse = w.mouse();
    mouse.press(at);
    mouse.move(across);
    mouse.right(across);
    // The refused placement leaves the model as opened, names the reason in the status bar and
    // does not mark the document modified.
    EXPECT_TRUE(SameModel(w.chart().model(), before));
    EXPECT_EQ(w.form->statusNote(), "Not placed: edges would cross");
    EXPECT_FALSE(w.form->isModified());

    // A placement that is kept takes the note away.
    const TPoint near{at.x + 5, at.z + 5};
    mouse.press(at);
    mouse.move(near);
    mouse.right(near);
    EXPECT_NE(w.chart().model().nodes[static_cast<size_t>(node)].x, at.x);
    // The kept placement clears the note.
    EXPECT_EQ(w.form->statusNote(), "");
}

TEST(EditModeButtons, CurvesFollowANodeDragAndComeBackOnEsc) {
    Window w;
    w.form->action("SpeedButton6")->trigger();
    const std::vector<double> committed = w.curve(kGravityCalculated).y;
    const ModelState& m = w.chart().model();
    const int node = m.bodies[1][0].nodes[0];
    const TPoint at = NodePoint(m.nodes[static_cast<size_t>(node)]);
    const Mouse mouse = w.mouse();
    mouse.move(at);
    mouse.press(at);
    ASSERT_TRUE(w.chart().gestureOpen());
    mouse.move({at.x + 60, at.z + 60});
    // The live run waits for the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.curve(kGravityCalculated).y != committed; }));
    // While dragging, the "previous" series still shows the committed curve.
    EXPECT_EQ(w.curve(kGravityPrevious).y, committed);
    // A live drag does not mark the document modified.
    EXPECT_FALSE(w.form->isModified());
    QTest::keyClick(w.form.get(), Qt::Key_Escape);
    // Esc restores the committed curve as well as the model.
    EXPECT_EQ(w.curve(kGravityCalculated).y, committed);
}

TEST(EditModeButtons, LiveCurvesOfADragAreThoseOfAWholeForwardRun) {
    // Each step calculates the dragged rings alone and adds the others, calculated once: the
    // curves shown are what a whole forward run gives on the dragged model, step after step.
    Window w;
    w.form->action("SpeedButton6")->trigger();
    const ModelState& m = w.chart().model();
    const TPoint at = FirstNode(m, 1).second;
    const Mouse mouse = w.mouse();
    mouse.press(at);
    ASSERT_TRUE(w.chart().gestureOpen());
    // Two successive drag positions; each must give the whole run's curves on the model as dragged
    // so far.
    for (const TPoint to : {TPoint{at.x + 40, at.z + 30}, TPoint{at.x - 30, at.z + 50}}) {
        SCOPED_TRACE(to.x);
        const std::vector<double> shown = w.curve(kGravityCalculated).y;
        mouse.move(to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.curve(kGravityCalculated).y != shown; }));
        // A copy of the form's survey is run forward on the live, dragged model, so the result is
        // independent of the chart's incremental run.
        Survey survey = w.form->survey();
        ForwardState whole;
        RunForward(survey, w.chart().model(), whole);
        for (const int series : {kGravityCalculated, kMagneticCalculated}) {
            const arofcomplexM& expected =
                series == kGravityCalculated ? whole.gravityCurve : whole.magneticCurve;
            const std::vector<double>& live = w.curve(series).y;
            ASSERT_EQ(live.size(), expected.size());
            for (size_t i = 0; i < live.size(); ++i)
                EXPECT_NEAR(live[i], expected[i].z, 1e-9 * (1 + std::abs(expected[i].z))) << i;
        }
    }
    // Placed: the curves of the forward run that follows the commit, the same again.
    const TPoint last{at.x - 30, at.z + 50};
    mouse.right(last);
    ASSERT_FALSE(w.chart().gestureOpen());
    Survey survey = w.form->survey();
    ForwardState whole;
    RunForward(survey, w.chart().model(), whole);
    ASSERT_EQ(w.curve(kGravityCalculated).y.size(), whole.gravityCurve.size());
    for (size_t i = 0; i < whole.gravityCurve.size(); ++i)
        EXPECT_EQ(w.curve(kGravityCalculated).y[i], whole.gravityCurve[i].z) << i;
}

TEST(EditModeButtons, UnDoWhileDrawingDropsOnlyTheDrawingAndADrawnPolygonIsOneUndoStep) {
    Window w;
    const ModelState before = w.chart().model();
    const auto steps = [&] {
        const QUndoStack& history = w.chart().document().history();
        // The history's count and index together show whether a step was pushed or undone.
        return std::pair<int, int>(history.count(), history.index());
    };
    const std::pair<int, int> stepsBefore = steps();
    w.form->action("SpeedButton1")->trigger();
    const Mouse mouse = w.mouse();
    mouse.press({300, 540});
    mouse.press({500, 540});
    ASSERT_TRUE(w.chart().gestureOpen());
    // SpeedButton13 is UnDo. While drawing it drops only the open polygon and leaves the history
    // untouched.
    w.form->action("SpeedButton13")->trigger(); // "UnDo"
    EXPECT_FALSE(w.chart().gestureOpen());
    EXPECT_TRUE(w.chart().workSeries(1).x.empty());
    EXPECT_TRUE(SameModel(w.chart().model(), before));
    EXPECT_EQ(steps(), stepsBefore);

    // Drawn and closed, the polygon is one stored state: one UnDo takes it away.
    mouse.press({300, 520});
    mouse.press({500, 520});
    mouse.press({500, 580});
    // Three left presses and a right click make a four-vertex polygon, closed by the right click.
    mouse.right({300, 580});
    ASSERT_EQ(w.chart().model().bodies.size(), before.bodies.size() + 1);
    // One UnDo takes the whole polygon back, because closing it stored one state.
    w.form->action("SpeedButton13")->trigger();
    EXPECT_TRUE(SameModel(w.chart().model(), before));
}

TEST(EditModeButtons, AModeButtonPressedThroughAccessibilitySetsTheMode) {
    Window w;
    auto* bar = w.form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    ASSERT_GE(actions.size(), 13);
    // Each button through the actions its interface offers (a checkable button offers "Toggle";
    // "Press" is tried too), then the same button again: it stays down.
    for (const QString& how :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        for (int i = 0; i < 13; ++i) {
            QAction* a = actions[i];
            SCOPED_TRACE((how + QLatin1Char(' ') + a->objectName()).toStdString());
            QAccessibleInterface* face =
                QAccessible::queryAccessibleInterface(bar->widgetForAction(a));
            ASSERT_NE(face, nullptr);
            QAccessibleActionInterface* act = face->actionInterface();
            ASSERT_NE(act, nullptr);
            // Each action's data holds the mode it selects.
            const int mode = a->data().toInt();
            for (int twice = 0; twice < 2; ++twice) {
                // Each action name is done twice. The second time, a checked button must stay
                // checked and the mode unchanged.
                act->doAction(how);
                // The accessibility action may be delivered later, so the mode is waited for, up
                // to one second.
                EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->editMode() == mode; }, 1000));
                EXPECT_TRUE(a->isChecked());
                EXPECT_TRUE(face->state().checked);
                EXPECT_EQ(w.form->statusText(2), w.form->editModeStatusText(mode));
                for (int k = 0; k < 13; ++k) {
                    if (k != i) {
                        EXPECT_FALSE(actions[k]->isChecked()) << k;
                    }
                }
            }
        }
    }
}

TEST(EditModeButtons, EveryToolbarButtonIsNamedByItsCommandForAssistiveTechnology) {
    Window w;
    auto* bar = w.form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    QStringList names;
    for (QAction* a : bar->actions()) {
        // Separators carry no name and are skipped.
        if (a->isSeparator()) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar->widgetForAction(a));
        ASSERT_NE(face, nullptr);
        names << face->text(QAccessible::Name);
    }
    // The list runs on past the thirteen mode buttons to the command buttons that follow the
    // separator.
    EXPECT_EQ(names, QStringList({"Add polygon", "Delete sub-polygon", "Add sub-polygon to other",
                                  "Uncouple sub-polygon from polygon", "Divide polygon",
                                  "Move sub-polygon", "Move polygon", "Add node", "Delete node",
                                  "Move node", "Uncouple nodes", "Couple nodes", "Fix node",
                                  "Calculate forward problem", "UnDo", "Redo",
                                  "Inversion parameters", "Inversion geometry"}));
}

// Ctrl+Z as a keyboard gives it: Ctrl goes down on its own first (switching to "Delete node"
// while held), then Z. The key takes the last change back wherever the pointer rests: on a node,
// the pick that Ctrl's "Delete node" makes there is dropped and the step is still made.
TEST(EditModeButtons, CtrlZUndoesAsTheKeyboardGivesIt) {
    struct Case {
        const char* name;
        bool onNode;
    };
    for (const Case& c : {Case{"pointer away from the nodes", false},
                          Case{"pointer on the moved node", true}}) {
        SCOPED_TRACE(c.name);
        Window w;
        // Key events reach the form's shortcuts only when its window is active.
        w.form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
        w.form->action("SpeedButton6")->trigger(); // "Move node"
        ASSERT_EQ(w.form->editMode(), kModeMoveNode);
        const std::string opened = ModelText(w.chart().model());
        const TPoint at = FirstNode(w.chart().model(), 1).second;
        const TPoint moved{at.x + 20, at.z + 20};
        const Mouse mouse = w.mouse();
        mouse.press(at);
        mouse.move(moved);
        mouse.right(moved);
        // One node move is committed, so there is a step to undo.
        ASSERT_TRUE(ModelText(w.chart().model()) != opened);
        // The pointer rests either on the moved node, where Ctrl's "Delete node" picks it, or well
        // away from every node.
        mouse.move(c.onNode ? moved : TPoint{at.x - 300, at.z + 200});

        QSignalSpy undone(w.form->action("SpeedButton13"), &QAction::triggered);
        // Ctrl goes down alone first, switching to "Delete node", and Z is then clicked with the
        // Ctrl modifier.
        QTest::keyPress(w.form.get(), Qt::Key_Control);
        QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyRelease(w.form.get(), Qt::Key_Control);
        // UnDo fires exactly once, and the model returns to its text as opened.
        EXPECT_EQ(undone.count(), 1);
        EXPECT_TRUE(ModelText(w.chart().model()) == opened);
        // Releasing Ctrl returns the mode to "Move node".
        EXPECT_EQ(w.form->editMode(), kModeMoveNode);
    }
}

TEST(EditModeButtons, EscDuringADragReturnsToTheStateJustBeforeIt) {
    // The state before the drag is the one UnDo or an inversion left, not an older one.
    struct Case {
        const char* name;
        std::function<void(Window&)> change;
    };
    const Case cases[] = {
        {"after UnDo of a moved node",
         [](Window& w) {
             const ModelState& m = w.chart().model();
             // The first node of body 1 is moved 5 m and then undone, so the model matches the
             // opened one while the history holds an undone step.
             const auto [node, at] = FirstNode(m, 1);
             const TPoint near{at.x + 5, at.z + 5};
             const Mouse mouse = w.mouse();
             mouse.press(at);
             mouse.move(near);
             mouse.right(near);
             ASSERT_NE(w.chart().model().nodes[static_cast<size_t>(node)].x, at.x);
             w.form->action("SpeedButton13")->trigger(); // "UnDo"
             ASSERT_EQ(w.chart().model().nodes[static_cast<size_t>(node)].x, at.x);
         }},
        {"after an inversion",
         [](Window& w) {
             const std::string before = ModelText(w.chart().model());
             QSignalSpy finished(w.form.get(), &Tmainform::inversionFinished);
             // Space starts an inversion. The test waits up to 60 s for it to finish and requires
             // it to change the model.
             QTest::keyClick(w.form.get(), Qt::Key_Space);
             ASSERT_TRUE(finished.wait(60000));
             ASSERT_TRUE(ModelText(w.chart().model()) != before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.form->action("SpeedButton6")->trigger(); // "Move node", chosen before the change
        c.change(w);
        // The reference state is taken after the change, so Esc must return to it and not to the
        // model as opened.
        const std::string before = ModelText(w.chart().model());
        const std::vector<double> curve = w.curve(kGravityCalculated).y;
        const ModelState& m = w.chart().model();
        // The drag uses body 2's first node, a body other than the one the UnDo case moved.
        const TPoint at = FirstNode(m, 2).second;
        const Mouse mouse = w.mouse();
        mouse.press(at);
        mouse.move({at.x + 30, at.z + 30});
        ASSERT_TRUE(w.chart().gestureOpen());
        QTest::keyClick(w.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(w.chart().gestureOpen());
        EXPECT_TRUE(ModelText(w.chart().model()) == before);
        // The curve must also be the one shown just before the drag.
        EXPECT_EQ(w.curve(kGravityCalculated).y, curve);
    }
}

TEST(EditModeButtons, BodyParametersClosedWithoutAChangeLeaveNoUndoStepAndNoMark) {
    Window w;
    w.form->action("SpeedButton6")->trigger();
    const std::string opened = ModelText(w.chart().model());
    ASSERT_TRUE(BodyParametersOfTheFirstBody(w, [](TBsetup* d) {
        // Button4 closes the dialog with nothing edited.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
    }));
    EXPECT_TRUE(ModelText(w.chart().model()) == opened);
    // Closing without an edit leaves the model as opened and the document unmarked.
    EXPECT_FALSE(w.form->isModified());
    // A real change is one UnDo step: after it UnDo has nothing left to take back.
    const TPoint at = FirstNode(w.chart().model(), 1).second;
    const Mouse mouse = w.mouse();
    mouse.press(at);
    mouse.move({at.x + 5, at.z + 5});
    mouse.right({at.x + 5, at.z + 5});
    ASSERT_TRUE(ModelText(w.chart().model()) != opened);
    w.form->action("SpeedButton13")->trigger();
    EXPECT_TRUE(ModelText(w.chart().model()) == opened);
    // After one UnDo of the node move nothing is left to undo, so the dialog left no step of its
    // own.
    EXPECT_FALSE(w.chart().canUndo());
}
