// Redraw time of the section view: a model of 333 nodes in 40 hatched rings (8 by 5 cells with
// 4 nodes per cell side), rebuilt from the model and painted into a 1280 x 500 image, with and
// without the colour bar; the drag path (refresh of two rings and the node markers); and one
// node moved on the view on screen, its rings redrawn and the view repainted.
#include "../../tests/app/support/sectionmodel.h"
#include "section/tpolygonchart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

struct Fixture {
    TPolygonChart chart;
    QImage image{1280, 500, QImage::Format_ARGB32_Premultiplied};
    explicit Fixture(int colorBar) {
        chart.resize(image.size());
        chart.setModel(sample::GridSection(8, 5, 4));
        chart.setColorBarMode(colorBar);
    }
    void paint() {
        QPainter painter(&image);
        chart.paint(painter, QRectF(image.rect()));
    }
};

void BM_RebuildAndPaint(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    state.counters["nodes"] = static_cast<double>(f.chart.model().nodes.size());
    state.counters["rings"] = f.chart.shapeCount();
    for (auto _ : state) {
        f.chart.RebuildShapes();
        f.paint();
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_RebuildAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RebuildShapes(benchmark::State& state) {
    Fixture f(0);
    for (auto _ : state) {
        f.chart.RebuildShapes();
        benchmark::DoNotOptimize(f.chart.shapeCount());
    }
}
BENCHMARK(BM_RebuildShapes)->Unit(benchmark::kMicrosecond);

void BM_RefreshTwoRings(benchmark::State& state) {
    Fixture f(0);
    const arofintM bodies{1, 2}, subs{0, 0};
    const arofintM positions{f.chart.FindShapeOf(1, 0), f.chart.FindShapeOf(2, 0)};
    for (auto _ : state) {
        f.chart.RefreshShapes(bodies, subs, positions);
        benchmark::DoNotOptimize(f.chart.markerNodes().data());
    }
}
BENCHMARK(BM_RefreshTwoRings)->Unit(benchmark::kMicrosecond);

void BM_MoveNodeAndRepaint(benchmark::State& state) {
    Fixture f(0);
    f.chart.show();
    QApplication::processEvents(); // shown and exposed: repaint() paints
    const size_t node = f.chart.model().nodes.size() / 2; // a node between two rings
    double step = 1.0;
    for (auto _ : state) {
        f.chart.model().nodes[node].x += step;
        step = -step;
        f.chart.RefreshShapes();
        f.chart.plotWidget()->repaint();
    }
}
BENCHMARK(BM_MoveNodeAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace
