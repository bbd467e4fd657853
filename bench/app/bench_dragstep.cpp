// One step of a node drag in the section editor with live curves, as the window runs it on every
// pointer move: the node moved, the check of its body (CheckMovedNodes, as at placing), the
// forward run on the dragged model for 2 000 gravity and 2 000 magnetic stations, the dragged
// rings redrawn, and both charts painted (section 1280 x 400, curves 1280 x 300).
// First argument 1: the forward run of the window (DragField: the dragged rings alone, the
// others calculated once); 0: a whole forward run on every step, for comparison. Second argument
// 1: the body is checked on every step; 0: not (the window checks it only when the node is
// placed, so its step is the one with 1, 0).
//
// The model is a brick wall of 300 free nodes in one body: every inner node is shared by three
// rings, so the dragged node moves three rings at once. The step must fit one frame at 60 Hz
// (16 ms) on one core.
#include "../../tests/app/support/samplesurvey.h"
#include "forward/calcmodel.h"
#include "forward/dragfield.h"
#include "forward/forwardrun.h"
#include "mainwindow/curvechart.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "section/tpolygonchart.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

using namespace kv;

namespace {

constexpr int kLines = 10;   // horizontal node lines
constexpr int kColumns = 30; // half-brick steps per line
constexpr double kLeft = 0, kRight = 10000, kBottom = 3000;

struct BrickWall {
    ModelState model;
    int draggedNode = -1;
};

// Rows of bricks between node lines; every other row is offset by half a brick, so an inner node
// is a corner of two bricks on one side and the middle of a brick edge on the other.
BrickWall MakeBrickWall() {
    BrickWall w;
    ModelState& m = w.model;
    NewModel(m, {}, false, ModelBox{kLeft, kRight, 0, kBottom});
    std::map<std::pair<int, int>, int> index;
    auto node = [&](int line, int k) {
        auto [it, added] = index.try_emplace({line, k}, 0);
        if (added) {
            Tnode n;
            n.x = 1000 + 8000.0 * k / kColumns;
            n.z = 500 + 200.0 * line;
            m.nodes.push_back(n);
            it->second = static_cast<int>(m.nodes.size()) - 1;
        }
        return it->second;
    };
    SPolygon body;
    for (int r = 0; r + 1 < kLines; ++r) {
        const int o = r % 2;
        for (int b = 0; 2 * b + o + 2 <= kColumns; ++b) {
            const int k = 2 * b + o;
            Polygon ring;
            ring.params = DefaultParamSlots();
            ring.params[kSlotDensity] = 0.05 * ((r + b) % 5 - 2);
            ring.params[kSlotSuscept] = 20.0 * ((r * 3 + b) % 7);
            // Upper line left to right, lower line back: counter-clockwise in (x, z).
            ring.nodes = {node(r, k),         node(r, k + 1),     node(r, k + 2),
                          node(r + 1, k + 2), node(r + 1, k + 1), node(r + 1, k)};
            body.push_back(ring);
        }
    }
    m.bodies.push_back(body);
    for (int n = 0; n < static_cast<int>(m.nodes.size()); ++n)
        m.nodes[static_cast<size_t>(n)].status = NodeStatus(n, 1, m.bodies, m.nodes);
    m.present = true;
    w.draggedNode = index.at({5, 15});
    return w;
}

void BM_DragStep(benchmark::State& state) {
    BrickWall wall = MakeBrickWall();
    sample::SampleLayout layout;
    layout.left = kLeft;
    layout.right = kRight;
    layout.points = 2000;
    Survey survey = sample::makeSampleSurvey(layout, wall.model);

    TPolygonChart chart;
    chart.resize(1280, 400);
    chart.setModel(wall.model);
    CurveChart curves;
    curves.resize(1280, 300);
    curves.setObservedCurves(survey);
    QImage sectionImage(1280, 400, QImage::Format_ARGB32_Premultiplied);
    QImage curveImage(1280, 300, QImage::Format_ARGB32_Premultiplied);

    ForwardState committed;
    RunForward(survey, chart.model(), committed);
    const int n = wall.draggedNode;
    const TripleList rings = CollectPolygonsOfNodes({n}, 1, chart.model().bodies);
    arofintM positions;
    for (size_t i = 0; i < rings.size(); ++i)
        positions.push_back(chart.FindShapeOf(rings.bodies[i], rings.subs[i]));

    const bool incremental = state.range(0) != 0;
    const bool check = state.range(1) != 0;
    DragField drag;
    drag.Begin(survey, chart.model(), rings);
    int step = 0;
    for (auto _ : state) {
        ModelState& m = chart.model();
        m.nodes[static_cast<size_t>(n)].x += (step++ % 2 ? -15.0 : 15.0);
        const bool valid = check && CheckMovedNodes({n}, 1, kMovedCheckFull, m.bodies, m.nodes);
        chart.RefreshShapes(rings.bodies, rings.subs, positions);
        ForwardState live;
        if (incremental) {
            drag.Step(survey, m);
        } else {
            MakeCalculationModel(survey, m, kForwardExtensionFactor, live.calcBodies,
                                 live.calcNodes);
            ComputeFields(survey, live.calcBodies, live.calcNodes);
        }
        live.gravityCurve = committed.gravityCurve;
        live.magneticCurve = committed.magneticCurve;
        UpdateCurves(survey, live);
        curves.setCalculatedCurves(live);
        {
            QPainter p(&sectionImage);
            chart.paint(p, QRectF(sectionImage.rect()));
        }
        {
            QPainter p(&curveImage);
            curves.paint(p, QRectF(curveImage.rect()));
        }
        benchmark::DoNotOptimize(valid);
        benchmark::DoNotOptimize(curveImage.constBits());
    }
    state.counters["nodes"] = static_cast<double>(chart.model().nodes.size());
    state.counters["rings"] = static_cast<double>(chart.shapeCount());
    state.counters["rings_moved"] = static_cast<double>(rings.size());
}
BENCHMARK(BM_DragStep)->Args({1, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The check alone on the same model, as every drag step runs it: the dragged node moved to and
// fro (accepted), and moved across the brick above it (refused: edges would cross).
void BM_DragCheck(benchmark::State& state) {
    BrickWall wall = MakeBrickWall();
    ModelState& m = wall.model;
    const int n = wall.draggedNode;
    const double x = m.nodes[static_cast<size_t>(n)].x;
    const double z = m.nodes[static_cast<size_t>(n)].z;
    const bool across = state.range(0) != 0;
    int step = 0;
    for (auto _ : state) {
        m.nodes[static_cast<size_t>(n)].x = x + (step++ % 2 ? -15.0 : 15.0);
        m.nodes[static_cast<size_t>(n)].z = across ? z - 450.0 : z;
        const MoveRefusal r = MovedNodesRefusal({n}, 1, kMovedCheckFull, m.bodies, m.nodes);
        if ((r != MoveRefusal::kNone) != across) state.SkipWithError("unexpected verdict");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DragCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
