// Drawing time of the plot component: anomaly curves of 2000 points, a section of a few hundred
// hatched polygons with node markers, and a section of many outlined layers thinner than a
// pixel, each painted into a screen-sized image.
#include "plot/plot.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace kv;

namespace {

// Four series: even k are circle-marked points and odd k are lines, with k 0 and 1 in blue on the
// left axis and k 2 and 3 in red on the right. All four share the same rich-text title.
void fillCurves(Plot& plot, int points) {
    plot.setLegendVisible(true);
    plot.axis(AxisId::Right).visible = true;
    // Automatic axes take their range from the data, so the left and right axes scale separately
    // to their own series.
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) plot.axis(id).automatic = true;
    for (int k = 0; k < 4; ++k) {
        PlotSeries& s = plot.addSeries(k % 2 ? SeriesKind::Line : SeriesKind::Point,
                                       "<font name=arial>H<font name=arial size=-2>obs",
                                       k < 2 ? AxisId::Left : AxisId::Right);
        s.pen = QPen(k < 2 ? Qt::blue : Qt::red, 1);
        if (k % 2 == 0) s.marker.shape = MarkerShape::Circle;
        for (int i = 0; i < points; ++i) {
            // x runs evenly from 0 at i = 0 to 1000 at i = points − 1. With 2000 points the step
            // is about 0.5.
            const double x = 1000.0 * i / (points - 1);
            // Each series is a sine of wavelength 2π(40 + 20k) and amplitude k + 1, on a rising
            // drift of 0.01 per point. The drift makes series k = 3 end near 20 + 4 sin.
            s.addPoint(x, std::sin(x / (40.0 + 20 * k)) * (k + 1) + 0.01 * i);
        }
    }
}

void fillSection(Plot& plot, int polygons) {
    // With the left axis inverted, depth grows downwards as in a section.
    plot.axis(AxisId::Left).inverted = true;
    plot.axis(AxisId::Left).maximum = 1000;
    plot.axis(AxisId::Bottom).maximum = 1000;
    PlotSeries& shapes = plot.addSeries(SeriesKind::Polygon);
    shapes.marksVisible = true;
    PlotSeries& nodes = plot.addSeries(SeriesKind::Point);
    nodes.marker.shape = MarkerShape::Circle;
    const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::BDiagPattern,     Qt::CrossPattern,
                                     Qt::FDiagPattern, Qt::DiagCrossPattern, Qt::HorPattern};
    // The polygons fill a square grid. For 300 polygons, side = ceil(17.32) = 18, giving 16 full
    // rows of 18 and 12 polygons in the 17th row.
    const int side = static_cast<int>(std::ceil(std::sqrt(polygons)));
    for (int p = 0; p < polygons; ++p) {
        PlotShape& s = shapes.addShape();
        const double cx = (p % side + 0.5) * 1000.0 / side;
        const double cz = (p / side + 0.5) * 1000.0 / side;
        // With radius 400/side, each octagon spans 80% of its 1000/side cell. For side 18 that is
        // 44.4 of 55.6, so neighbours never touch.
        const double r = 400.0 / side;
        for (int k = 0; k < 8; ++k) {
            // A step of 0.785 rad is close to a quarter of π, so eight steps go once around the
            // centre.
            s.x.push_back(cx + r * std::cos(k * 0.785));
            s.y.push_back(cz + r * std::sin(k * 0.785));
            // Every vertex also becomes a green node marker, so 300 polygons give 2400 markers.
            nodes.addPoint(s.x.back(), s.y.back());
            nodes.pointColors.push_back(qRgb(0, 128, 0));
        }
        // The hue advances 7° per polygon and the fill cycles through the six brush styles.
        s.brush = QBrush(QColor::fromHsv(p * 7 % 360, 160, 220), styles[p % 6]);
        s.hatchBackground = Qt::white;
        s.label = QString::number(2.0 + p * 0.01, 'f', 2);
    }
}

// Stacked layers 0.8 m thick, 1 m apart, each with its outline and label: far thinner than a
// pixel at the scale that shows them all.
void fillThinLayers(Plot& plot, int layers) {
    plot.axis(AxisId::Left).inverted = true;
    // For 20000 layers the axis spans 20010 m over at most 600 pixels. That is about 0.03 pixel
    // per metre, so each 0.8 m layer is far thinner than a pixel.
    plot.axis(AxisId::Left).maximum = layers + 10.0;
    plot.axis(AxisId::Bottom).maximum = 1000;
    PlotSeries& shapes = plot.addSeries(SeriesKind::Polygon);
    shapes.marksVisible = true;
    for (int p = 0; p < layers; ++p) {
        PlotShape& s = shapes.addShape();
        const double top = 1.0 + p;
        s.x = {10, 990, 990, 10};
        s.y = {top, top, top + 0.8, top + 0.8};
        s.brush = QBrush(QColor(240, 220, 130));
        s.pen = QPen(QColor(128, 128, 128), 1);
        s.label = QStringLiteral("layer%1").arg(p);
    }
}

void paintOnce(const Plot& plot, QImage& image) {
    // Filling first gives every iteration the same white start. The painter ends when this
    // function returns, before the next fill.
    image.fill(Qt::white);
    QPainter painter(&image);
    plot.paint(painter, QRectF(image.rect()));
}

void BM_PaintCurves(benchmark::State& state) {
    Plot plot;
    fillCurves(plot, static_cast<int>(state.range(0)));
    QImage image(1200, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintOnce(plot, image);
        // Reading the pixel buffer keeps the paint call from being optimised away.
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintCurves)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PaintSection(benchmark::State& state) {
    Plot plot;
    fillSection(plot, static_cast<int>(state.range(0)));
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintOnce(plot, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintSection)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PaintThinLayers(benchmark::State& state) {
    Plot plot;
    fillThinLayers(plot, static_cast<int>(state.range(0)));
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        paintOnce(plot, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintThinLayers)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    Plot plot;
    fillCurves(plot, 2000);
    QImage image(1200, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Only the layout of the curve plot is timed here, with no painting.
        benchmark::DoNotOptimize(plot.layout(QRectF(image.rect()), &image));
    }
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMicrosecond);

} // namespace
