// The main window's two timed paths, on a section of 300 nodes (36 heptagons and 4 layers from
// side to side) under 1000 gravity and 1000 magnetic points (argument: points per data set):
//   - opening the survey file with its first forward run and the drawing of both charts;
//   - a change of the model (one node moved) announced by the section view, answered by the
//     forward run, with the drawing of both charts.
// The window is drawn on the offscreen platform at 1280 x 800.
#include "../../tests/app/support/samplesurvey.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;

namespace {

sample::SampleLayout benchLayout(int pointsPerSet) {
    sample::SampleLayout layout;
    layout.bodies = 36;
    layout.layers = 4;
    layout.points = pointsPerSet;
    return layout;
}

struct BenchWindow {
    QTemporaryDir dir;
    QString file;
    Tmainform form;

    explicit BenchWindow(int pointsPerSet) : form(dir.filePath("settings.ini")) {
        file = dir.filePath("bench.kvx");
        if (!sample::writeSampleSurvey(file.toStdString(), benchLayout(pointsPerSet)))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        form.setMessageHandler(
            [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
        form.resize(1280, 800);
        form.show();
        QApplication::processEvents();
    }

    void drawCharts() {
        form.curveChart()->repaint();
        form.polygonChart()->plotWidget()->repaint();
    }
};

void BM_OpenAndFirstRun(benchmark::State& state) {
    BenchWindow w(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!w.form.openSurveyFile(w.file)) state.SkipWithError("open failed");
        w.drawCharts();
    }
    state.counters["nodes"] = static_cast<double>(w.form.polygonChart()->model().nodes.size());
}
BENCHMARK(BM_OpenAndFirstRun)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ChangeRunAndRedraw(benchmark::State& state) {
    BenchWindow w(static_cast<int>(state.range(0)));
    if (!w.form.openSurveyFile(w.file)) state.SkipWithError("open failed");
    TPolygonChart* section = w.form.polygonChart();
    const size_t node = 10; // a node of a body inside the box
    double step = 1.0;
    for (auto _ : state) {
        section->model().nodes[node].x += step;
        step = -step;
        section->RefreshShapes();
        section->RaiseChangeModel(); // the main window answers with the forward run
        w.drawCharts();
    }
    state.counters["nodes"] = static_cast<double>(section->model().nodes.size());
}
BENCHMARK(BM_ChangeRunAndRedraw)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
