// Draws two sample plots (anomaly curves on left and right axes with a legend; a section with an
// inverted depth axis, hatched polygons and node markers) into PNG, SVG and PDF files, so that a
// developer can look at what the plot component draws. Usage: kv_plot_sample [output folder]
#include "plot/plotwidget.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>

using namespace kv;

namespace {

// Adds four series: even k gets a point series with markers and odd k a line series, k 0 and 1 go
// on the left axis and 2 and 3 on the right, so each colour pairs a marked series with a smooth
// one on the same axis.
void buildCurves(Plot& plot) {
    plot.setMargins(QMargins(10, 8, 10, 8));
    plot.setLegendVisible(true);
    plot.axis(AxisId::Left).title =
        "<font name=symbol>D<font name=arial>F<font name=arial size=-2>mG";
    plot.axis(AxisId::Right).title =
        "<font name=symbol>D<font name=arial>T<font name=arial size=-2>nT";
    plot.axis(AxisId::Bottom).title = "<font name=arial>X,m";
    plot.axis(AxisId::Right).visible = true;
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) plot.axis(id).automatic = true;

    const char* titles[] = {"<font name=ariall>H<font name=arial size=-2>obs",
                            "<font name=ariall>H<font name=arial size=-2>cal",
                            "<font name=ariall>T<font name=arial size=-2>obs",
                            "<font name=ariall>T<font name=arial size=-2>cal"};
    const QColor colors[] = {Qt::blue, Qt::blue, Qt::red, Qt::red};
    for (int k = 0; k < 4; ++k) {
        PlotSeries& s = plot.addSeries(k % 2 == 0 ? SeriesKind::Point : SeriesKind::Line, titles[k],
                                       k < 2 ? AxisId::Left : AxisId::Right);
        s.pen = QPen(colors[k], 1.5);
        if (k % 2 == 0) {
            s.marker.shape = k == 0 ? MarkerShape::Circle : MarkerShape::Triangle;
            s.marker.pen = QPen(colors[k], 1);
            s.marker.brush = QBrush(Qt::white);
        }
        // Point series get 60 samples and line series 2000; n is at least 2, so dividing by n - 1
        // is safe and x runs from 0 at i = 0 to exactly 1000 at i = n - 1.
        const int n = k % 2 == 0 ? 60 : 2000;
        for (int i = 0; i < n; ++i) {
            const double x = 1000.0 * i / (n - 1);
            // A peak centred at x = 420: 2.5 - 0.3 = 2.2 there and 1.25 - 0.3 = 0.95 at x = 540.
            // The next line is antisymmetric about x = 600: 90 at x = 690, -90 at x = 510 and 0 at
            // 600.
            const double g = 2.5 / (1 + std::pow((x - 420) / 120, 2)) - 0.3;
            const double t = 180 * (x - 600) / 90 / (1 + std::pow((x - 600) / 90, 2));
            // Only point series get noise; on the right axis it is scaled by 40, so it swings by 2
            // against a curve reaching ±90.
            const double noise = k % 2 == 0 ? 0.05 * std::sin(i * 7.1) : 0.0;
            s.addPoint(x, k < 2 ? g + noise : t + 40 * noise);
        }
    }
}

void buildSection(Plot& plot) {
    plot.setMargins(QMargins(30, 1, 60, 10));
    plot.setClipSeries(false);
    PlotAxis& z = plot.axis(AxisId::Left);
    // Unlike buildCurves, both axes here get a fixed range instead of an automatic one.
    z.inverted = true;
    z.minimum = 0;
    z.maximum = 100;
    z.title = "<font name=arial>Z,m";
    z.startPercent = 5;
    PlotAxis& x = plot.axis(AxisId::Bottom);
    x.minimum = 0;
    x.maximum = 1000;
    x.title = "<font name=arial>X,m";
    x.lineWidth = 0;

    PlotSeries& shapes = plot.addSeries(SeriesKind::Polygon, "shapes");
    shapes.marksVisible = true;
    const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::BDiagPattern,     Qt::CrossPattern,
                                     Qt::FDiagPattern, Qt::DiagCrossPattern, Qt::HorPattern};
    const QColor fills[] = {QColor(255, 220, 120), QColor(40, 120, 40), QColor(120, 60, 200),
                            QColor(0, 140, 200),   QColor(200, 40, 40), QColor(90, 90, 90)};
    // Two layers across the box and a row of blocks in the lower one.
    auto addRing = [&](std::vector<double> xs, std::vector<double> zs, int style,
                       const QString& label) {
        PlotShape& s = shapes.addShape();
        s.x = std::move(xs);
        s.y = std::move(zs);
        s.brush = QBrush(fills[style], styles[style]);
        s.pen = QPen(Qt::black, 1, style == 3 ? Qt::DashLine : Qt::SolidLine);
        // Styles 2 to 5 are hatch patterns and get a white background under the hatch; only style
        // 3 has a dashed outline.
        if (style >= 2) s.hatchBackground = Qt::white;
        s.label = label;
    };
    // The upper layer's lower edge, from (1000, 40) to (0, 30), is the same line as the lower
    // layer's upper edge, so the two layers meet without a gap.
    addRing({0, 1000, 1000, 0}, {0, 0, 40, 30}, 0, "2.10");
    addRing({0, 1000, 1000, 0}, {30, 40, 100, 100}, 1, "2.45");
    for (int i = 0; i < 4; ++i) {
        // x0 is 120, 320, 520 and 720; each block reaches x0 + 110, at most 830, and depths 48 to
        // 85, so every block lies inside the lower layer, labelled 2.60 to 2.90.
        const double x0 = 120 + i * 200;
        addRing({x0, x0 + 80, x0 + 110, x0 + 30}, {50, 48, 80, 85}, 2 + i,
                QString::number(2.6 + 0.1 * i, 'f', 2));
    }

    PlotSeries& mask = plot.addSeries(SeriesKind::Area, "mask");
    mask.brush = QBrush(Qt::white);
    mask.pen = QPen(Qt::black, 1);
    // The curve stays between 0 and 6, and the area runs from it to -1000, far outside the 0 to
    // 100 depth range.
    mask.areaOrigin = -1000;
    for (int i = 0; i <= 20; ++i) mask.addPoint(50.0 * i, 3 + 3 * std::sin(i * 0.6));

    PlotSeries& nodes = plot.addSeries(SeriesKind::Point, "nodes");
    nodes.marker.shape = MarkerShape::Circle;
    nodes.marker.pen = QPen(Qt::black, 1);
    for (const PlotShape& s : shapes.shapes) {
        for (size_t i = 0; i < s.x.size(); ++i) {
            nodes.addPoint(s.x[i], s.y[i]);
            // One colour per point, kept in step with addPoint: even vertices of each shape are
            // green, odd ones blue.
            nodes.pointColors.push_back(i % 2 ? qRgb(0, 0, 255) : qRgb(0, 128, 0));
        }
    }
}

// A small plot with no margins, long labels and every axis inverted: nothing may be cut off.
void buildCramped(Plot& plot) {
    plot.setMargins(QMargins(0, 0, 0, 0));
    plot.setLegendVisible(true);
    plot.setTitle("<font name=arial>Cross-section");
    plot.setTitleVisible(true);
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        PlotAxis& a = plot.axis(id);
        a.visible = true;
        a.inverted = true;
        // Large values with fractional ends give long tick labels. The series x runs from 123456.5
        // to 123456.5 + 50 × 0.065 = 123459.75, exactly the axis range, and y stays between about
        // 123456 and 123458.
        a.minimum = 123456.5;
        a.maximum = 123459.75;
        a.title = "<font name=symbol>c<font name=arial size=-2>a";
    }
    PlotSeries& s =
        plot.addSeries(SeriesKind::Area, "<font name=symbol>s<font name=arial size=-2>a");
    s.brush = QBrush(QColor(120, 200, 120), Qt::Dense5Pattern);
    s.pen = QPen(Qt::darkGreen, 2, Qt::DashDotLine);
    for (int i = 0; i <= 50; ++i) s.addPoint(123456.5 + i * 0.065, 123457 + std::sin(i / 5.0));
}

// Paints one plot to PNG, double-resolution PNG, SVG and PDF; the result reflects only the two PNG
// saves.
bool writeAll(const Plot& plot, const QString& base, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        plot.paint(p, QRectF(QPointF(0, 0), size));
    }
    bool ok = image.save(base + ".png");

    // The same on a high-resolution screen: twice the pixels, the same layout.
    QImage hidpi(size * 2, QImage::Format_ARGB32_Premultiplied);
    hidpi.setDevicePixelRatio(2.0);
    hidpi.fill(Qt::white);
    {
        QPainter p(&hidpi);
        // The rectangle is still the logical size; the device pixel ratio of 2 doubles the pixels
        // without changing the layout.
        plot.paint(p, QRectF(QPointF(0, 0), size));
    }
    // The save comes before && ok so it runs even when the first PNG failed.
    ok = hidpi.save(base + "_hidpi.png") && ok;

    QSvgGenerator svg;
    svg.setFileName(base + ".svg");
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(96);
    {
        QPainter p(&svg);
        plot.paint(p, QRectF(QPointF(0, 0), size));
    }

    QPdfWriter pdf(base + ".pdf");
    pdf.setResolution(300);
    {
        QPainter p(&pdf);
        // The plot is laid out in 96-dpi pixels and scaled onto the page.
        const double scale = pdf.resolution() / 96.0;
        p.scale(scale, scale);
        // With 300 dpi the scale is 300 / 96 = 3.125; the rectangle is the page in 96-dpi units,
        // cut to its upper half.
        const QRectF page(0, 0, pdf.width() / scale, pdf.height() / scale * 0.5);
        plot.paint(p, page);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(dir);

    PlotWidget curves;
    buildCurves(curves.plot());
    curves.resize(900, 360);
    // The widget grab shows the on-screen drawing, next to the files writeAll paints directly from
    // the plot.
    curves.grab().save(dir + "/plot_curves_widget.png");
    bool ok = writeAll(curves.plot(), dir + "/plot_curves", QSize(900, 360));

    PlotWidget section;
    buildSection(section.plot());
    section.resize(900, 360);
    section.grab().save(dir + "/plot_section_widget.png");
    ok = writeAll(section.plot(), dir + "/plot_section", QSize(900, 360)) && ok;

    // A bare Plot without a widget, so this one is only written through writeAll, at the small 300
    // × 200 size.
    Plot cramped;
    buildCramped(cramped);
    ok = writeAll(cramped, dir + "/plot_cramped", QSize(300, 200)) && ok;

    std::printf("%s\n", ok ? "written" : "failed");
    // Exit status 1 if any PNG from writeAll failed to save; the widget grabs are not checked.
    return ok ? 0 : 1;
}
