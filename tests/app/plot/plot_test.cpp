// The plot component through its widget: mapping, legend, zoom and pan with mouse events,
// the font markup, and what a paint puts into an image.
#include "plot/fontmarkup.h"
#include "plot/plotticks.h"
#include "plot/plotwidget.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

using namespace kv;

namespace {

// A widget of a fixed size with two line series, one per vertical axis.
struct CurvesFixture {
    PlotWidget widget;
    CurvesFixture() {
        widget.resize(500, 300);
        Plot& p = widget.plot();
        p.setLegendVisible(true);
        p.axis(AxisId::Right).visible = true;
        p.axis(AxisId::Bottom).minimum = 0;
        p.axis(AxisId::Bottom).maximum = 1000;
        p.axis(AxisId::Left).minimum = -2;
        p.axis(AxisId::Left).maximum = 3;
        p.axis(AxisId::Right).minimum = -100;
        p.axis(AxisId::Right).maximum = 100;
        PlotSeries& g = p.addSeries(SeriesKind::Line, "<font name=arial>H<font size=-2>cal");
        PlotSeries& t =
            p.addSeries(SeriesKind::Line, "<font name=arial>T<font size=-2>cal", AxisId::Right);
        for (int i = 0; i <= 100; ++i) {
            g.addPoint(10.0 * i, std::sin(i / 10.0));
            t.addPoint(10.0 * i, 50 * std::cos(i / 10.0));
        }
    }
};

} // namespace

TEST(PlotMapping, WorldPixelRoundTripOnNormalAndInvertedAxes) {
    struct Case {
        bool leftInverted, rightInverted, bottomInverted;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        PlotWidget w;
        w.resize(400, 300);
        Plot& p = w.plot();
        p.axis(AxisId::Right).visible = true;
        p.axis(AxisId::Left).minimum = 0;
        p.axis(AxisId::Left).maximum = 100;
        p.axis(AxisId::Left).inverted = c.leftInverted;
        p.axis(AxisId::Left).startPercent = 5; // a depth axis beginning below the frame's top
        p.axis(AxisId::Right).minimum = -50;
        p.axis(AxisId::Right).maximum = 250;
        p.axis(AxisId::Right).inverted = c.rightInverted;
        p.axis(AxisId::Bottom).minimum = 100;
        p.axis(AxisId::Bottom).maximum = 1100;
        p.axis(AxisId::Bottom).inverted = c.bottomInverted;

        const PlotTransform& t = w.transform();
        const QRectF plot = t.plotRect();
        ASSERT_GT(plot.width(), 100);
        ASSERT_GT(plot.height(), 100);
        for (const QPointF world : {QPointF(100, 0), QPointF(612.5, 37.25), QPointF(1100, 100)}) {
            for (AxisId y : {AxisId::Left, AxisId::Right}) {
                const QPointF back = w.toWorld(w.toPixel(world.x(), world.y(), y), y);
                EXPECT_NEAR(back.x(), world.x(), 1e-9);
                EXPECT_NEAR(back.y(), world.y(), 1e-9);
            }
        }
        // Directions: a depth axis grows downward, a normal one upward; the bottom axis grows
        // to the right unless inverted. Ends sit on the frame (the left one 5 % below its top).
        const double yTop = plot.top() + 0.05 * plot.height();
        EXPECT_NEAR(t.axis(AxisId::Left).toPixel(0), c.leftInverted ? yTop : plot.bottom(), 1e-9);
        EXPECT_NEAR(t.axis(AxisId::Left).toPixel(100), c.leftInverted ? plot.bottom() : yTop, 1e-9);
        EXPECT_NEAR(t.axis(AxisId::Right).toPixel(250),
                    c.rightInverted ? plot.bottom() : plot.top(), 1e-9);
        EXPECT_NEAR(t.axis(AxisId::Bottom).toPixel(100),
                    c.bottomInverted ? plot.right() : plot.left(), 1e-9);
        EXPECT_NEAR(t.sx(), plot.width() / 1000.0, 1e-12);
        EXPECT_NEAR(t.sy(AxisId::Left), 0.95 * plot.height() / 100.0, 1e-12);
    }
}

TEST(PlotMapping, AutomaticAxisFollowsVisibleSeries) {
    CurvesFixture f;
    Plot& p = f.widget.plot();
    p.axis(AxisId::Left).automatic = true;
    p.series(0).y[5] = 7.5;
    EXPECT_DOUBLE_EQ(p.effectiveRange(AxisId::Left).second, 7.5);
    p.series(0).visible = false; // nothing left on the axis: its own range again
    EXPECT_DOUBLE_EQ(p.effectiveRange(AxisId::Left).first, -2);
    EXPECT_DOUBLE_EQ(p.effectiveRange(AxisId::Left).second, 3);
}

TEST(PlotMapping, SeriesChangeKeepsTheLayoutUnlessAnAxisFollowsTheSeries) {
    PlotWidget w;
    w.resize(400, 300);
    PlotAxis& bottom = w.plot().axis(AxisId::Bottom);
    bottom.maximum = 1000;
    PlotSeries& s = w.plot().addSeries(SeriesKind::Line);
    s.addPoint(0, 0.5);
    s.addPoint(1000, 0.7);
    EXPECT_EQ(w.transform().axis(AxisId::Bottom).maximum, 1000.0);
    // An axis changed behind the widget's back shows only once the plot says so: a series change
    // repaints on the layout it has.
    bottom.maximum = 2000;
    w.series(0).y[1] = 0.9;
    EXPECT_EQ(w.transform().axis(AxisId::Bottom).maximum, 1000.0);
    w.plot();
    EXPECT_EQ(w.transform().axis(AxisId::Bottom).maximum, 2000.0);

    // An automatic axis follows the data of a series changed through series() (with half the
    // line's width of room beyond them).
    w.plot().axis(AxisId::Left).automatic = true;
    EXPECT_NEAR(w.transform().axis(AxisId::Left).maximum, 0.9, 0.004);
    w.series(0).y[1] = 4.0;
    EXPECT_NEAR(w.transform().axis(AxisId::Left).maximum, 4.0, 0.035);
    EXPECT_GT(w.transform().axis(AxisId::Left).maximum, 4.0);
}

TEST(PlotLegend, CheckBoxClickTogglesSeries) {
    CurvesFixture f;
    f.widget.show();
    QSignalSpy spy(&f.widget, &PlotWidget::seriesVisibilityChanged);
    const QRectF box = f.widget.legendCheckBoxRect(1);
    ASSERT_FALSE(box.isEmpty());
    ASSERT_TRUE(f.widget.rect().contains(box.toAlignedRect()));

    QTest::mouseClick(&f.widget, Qt::LeftButton, {}, box.center().toPoint());
    EXPECT_TRUE(f.widget.plot().series(0).visible);
    EXPECT_FALSE(f.widget.plot().series(1).visible);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(spy.at(0).at(1).toBool());

    QTest::mouseClick(&f.widget, Qt::LeftButton, {},
                      f.widget.legendCheckBoxRect(1).center().toPoint());
    EXPECT_TRUE(f.widget.plot().series(1).visible);
    EXPECT_EQ(spy.count(), 2);
}

TEST(PlotZoom, RubberBandZoomsAndResetRestores) {
    CurvesFixture f;
    f.widget.plot().axis(AxisId::Left).automatic = true;
    f.widget.show();
    const PlotTransform before = f.widget.transform();
    const QRectF plot = before.plotRect();
    const QPoint from = (plot.topLeft() + QPointF(40, 30)).toPoint();
    const QPoint to = (plot.topLeft() + QPointF(200, 150)).toPoint();

    QTest::mousePress(&f.widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(&f.widget, to);
    QTest::mouseRelease(&f.widget, Qt::LeftButton, {}, to);

    ASSERT_TRUE(f.widget.isZoomed());
    const Plot& p = f.widget.plot();
    EXPECT_NEAR(p.axis(AxisId::Bottom).minimum, before.axis(AxisId::Bottom).toWorld(from.x()),
                1e-9);
    EXPECT_NEAR(p.axis(AxisId::Bottom).maximum, before.axis(AxisId::Bottom).toWorld(to.x()), 1e-9);
    // Pixel rows grow downward: the upper edge of the band is the top of the new range.
    EXPECT_NEAR(p.axis(AxisId::Left).maximum, before.axis(AxisId::Left).toWorld(from.y()), 1e-9);
    EXPECT_NEAR(p.axis(AxisId::Left).minimum, before.axis(AxisId::Left).toWorld(to.y()), 1e-9);
    EXPECT_NEAR(p.axis(AxisId::Right).minimum, before.axis(AxisId::Right).toWorld(to.y()), 1e-9);
    EXPECT_FALSE(p.axis(AxisId::Left).automatic);

    // The zoomed range now fills the plot: the band's corner maps to the plot's corner.
    const QPointF corner =
        f.widget.toPixel(before.toWorld(QPointF(from)).x(), before.toWorld(QPointF(from)).y());
    EXPECT_NEAR(corner.x(), f.widget.transform().plotRect().left(), 1e-6);
    EXPECT_NEAR(corner.y(), f.widget.transform().plotRect().top(), 1e-6);

    // A drag towards the upper left resets, as resetZoom() does.
    QTest::mousePress(&f.widget, Qt::LeftButton, {}, to);
    QTest::mouseMove(&f.widget, from);
    QTest::mouseRelease(&f.widget, Qt::LeftButton, {}, from);
    EXPECT_FALSE(f.widget.isZoomed());
    EXPECT_DOUBLE_EQ(p.axis(AxisId::Bottom).minimum, 0);
    EXPECT_DOUBLE_EQ(p.axis(AxisId::Bottom).maximum, 1000);
    EXPECT_DOUBLE_EQ(p.axis(AxisId::Right).minimum, -100);
    EXPECT_TRUE(p.axis(AxisId::Left).automatic);

    f.widget.zoomToRect(QRectF(from, to));
    f.widget.resetZoom();
    EXPECT_FALSE(f.widget.isZoomed());
    EXPECT_DOUBLE_EQ(p.axis(AxisId::Bottom).maximum, 1000);
}

TEST(PlotZoom, TinyDragAndDisabledZoomLeaveRangesAlone) {
    CurvesFixture f;
    f.widget.show();
    const QPoint c = f.widget.transform().plotRect().center().toPoint();
    QTest::mousePress(&f.widget, Qt::LeftButton, {}, c);
    QTest::mouseRelease(&f.widget, Qt::LeftButton, {}, c + QPoint(1, 1));
    EXPECT_FALSE(f.widget.isZoomed());

    f.widget.setZoomEnabled(false);
    QTest::mousePress(&f.widget, Qt::LeftButton, {}, c);
    QTest::mouseMove(&f.widget, c + QPoint(60, 60));
    QTest::mouseRelease(&f.widget, Qt::LeftButton, {}, c + QPoint(60, 60));
    EXPECT_FALSE(f.widget.isZoomed());
    EXPECT_DOUBLE_EQ(f.widget.plot().axis(AxisId::Bottom).maximum, 1000);
}

TEST(PlotZoom, RightDragPansWithThePointer) {
    CurvesFixture f;
    f.widget.show();
    const double sx = f.widget.transform().sx();
    const double syLeft = f.widget.transform().sy(AxisId::Left);
    const QPoint c = f.widget.transform().plotRect().center().toPoint();
    QTest::mousePress(&f.widget, Qt::RightButton, {}, c);
    QTest::mouseMove(&f.widget, c + QPoint(50, 20));
    QTest::mouseRelease(&f.widget, Qt::RightButton, {}, c + QPoint(50, 20));
    const Plot& p = f.widget.plot();
    // Content moved right and down: the window onto the world moved left and up.
    EXPECT_NEAR(p.axis(AxisId::Bottom).minimum, -50 / sx, 1e-9);
    EXPECT_NEAR(p.axis(AxisId::Left).minimum, -2 + 20 / syLeft, 1e-9);
    EXPECT_TRUE(f.widget.isZoomed());
    f.widget.resetZoom();
    EXPECT_DOUBLE_EQ(p.axis(AxisId::Bottom).minimum, 0);
}

TEST(PlotZoom, LinkedPlotsShareTheirXRangeAndReturnTogether) {
    CurvesFixture a;
    CurvesFixture b;
    b.widget.resize(400, 200); // another size: the range is shared, not the pixels
    Plot& bp = b.widget.plot();
    bp.axis(AxisId::Left).inverted = true;
    a.widget.linkXAxis(&b.widget);
    ASSERT_EQ(b.widget.linkedXAxis(), &a.widget);
    a.widget.show();
    b.widget.show();
    QSignalSpy bZoomed(&b.widget, &PlotWidget::zoomed);
    QSignalSpy bPanned(&b.widget, &PlotWidget::panned);
    const PlotAxis leftBefore = bp.axis(AxisId::Left);

    // A zoom of one takes the other's x range, and only that.
    const QRectF r = a.widget.transform().plotRect();
    const QPoint from = (r.topLeft() + QPointF(0.2 * r.width(), 10)).toPoint();
    const QPoint to = (r.topLeft() + QPointF(0.6 * r.width(), 60)).toPoint();
    QTest::mousePress(&a.widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(&a.widget, to);
    QTest::mouseRelease(&a.widget, Qt::LeftButton, {}, to);
    const PlotAxis& ax = a.widget.plot().axis(AxisId::Bottom);
    EXPECT_DOUBLE_EQ(bp.axis(AxisId::Bottom).minimum, ax.minimum);
    EXPECT_DOUBLE_EQ(bp.axis(AxisId::Bottom).maximum, ax.maximum);
    EXPECT_EQ(bp.axis(AxisId::Left).minimum, leftBefore.minimum);
    EXPECT_EQ(bp.axis(AxisId::Left).maximum, leftBefore.maximum);
    EXPECT_TRUE(b.widget.isZoomed());
    EXPECT_EQ(bZoomed.count(), 1);

    // A pan of the other moves the first one's x range.
    const QPoint c = b.widget.transform().plotRect().center().toPoint();
    QTest::mousePress(&b.widget, Qt::RightButton, {}, c);
    QTest::mouseMove(&b.widget, c + QPoint(40, 0));
    QTest::mouseRelease(&b.widget, Qt::RightButton, {}, c + QPoint(40, 0));
    EXPECT_EQ(bPanned.count(), 1);
    EXPECT_DOUBLE_EQ(ax.minimum, bp.axis(AxisId::Bottom).minimum);
    EXPECT_DOUBLE_EQ(ax.maximum, bp.axis(AxisId::Bottom).maximum);

    // The vertical axes of the first alone return; its x range stays zoomed.
    a.widget.resetVerticalZoom();
    EXPECT_DOUBLE_EQ(a.widget.plot().axis(AxisId::Left).maximum, 3);
    EXPECT_TRUE(a.widget.isZoomed());
    EXPECT_DOUBLE_EQ(ax.minimum, bp.axis(AxisId::Bottom).minimum);

    // A reset of either returns both to the ranges from before the zoom.
    b.widget.resetZoom();
    EXPECT_FALSE(a.widget.isZoomed());
    EXPECT_FALSE(b.widget.isZoomed());
    EXPECT_DOUBLE_EQ(ax.minimum, 0);
    EXPECT_DOUBLE_EQ(ax.maximum, 1000);
    EXPECT_DOUBLE_EQ(bp.axis(AxisId::Bottom).maximum, 1000);

    // Unlinked, a zoom stays in its own plot.
    a.widget.linkXAxis(nullptr);
    EXPECT_EQ(b.widget.linkedXAxis(), nullptr);
    a.widget.zoomToRect(QRectF(from, to));
    EXPECT_DOUBLE_EQ(bp.axis(AxisId::Bottom).maximum, 1000);
}

TEST(FontMarkup, RunsFontsSizesAndSymbolLetters) {
    struct Case {
        const char* markup;
        QStringList texts;
        QList<int> steps;
        QList<bool> symbols;
    };
    const Case cases[] = {
        {"<font name=ariall>H<font name=arial size=-2>obs", {"H", "obs"}, {0, -2}, {false, false}},
        {"<font name=symbol>s<font name=arial size=-2>a", {"σ", "a"}, {0, -2}, {true, false}},
        {"<font name=symbol>D<font name=arial>F<font name=arial size=-2>mG",
         {"Δ", "F", "mG"},
         {0, 0, -2},
         {true, false, false}},
        {"<font name=Symbol>abgdrsc", {"αβγδρσχ"}, {0}, {true}},
        {"<font size=5>x</font>y", {"x", "y"}, {2, 0}, {false, false}},
        {"a &lt; b &amp; <b>c</b> <font", {"a < b & <b>c</b> <font"}, {0}, {false}},
        {"<font name=\"small fonts\" size=-1>7", {"7"}, {-1}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const QVector<MarkupRun> runs = parseFontMarkup(QString::fromUtf8(c.markup));
        ASSERT_EQ(runs.size(), c.texts.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.texts[i]);
            EXPECT_EQ(runs[i].sizeStep, c.steps[i]);
            EXPECT_EQ(runs[i].symbol, c.symbols[i]);
        }
    }
    EXPECT_EQ(markupPlainText("<font name=symbol>c<font name=arial size=-2>a"),
              QString::fromUtf8("χa"));
    EXPECT_EQ(symbolToGreek(u'W'), QChar(0x03A9)); // Ω
    EXPECT_EQ(symbolToGreek(u'1'), QChar(u'1'));
}

TEST(FontMarkup, SmallerRunIsNarrowerAndShorter) {
    QFont base;
    base.setPointSizeF(12);
    const RichText normal("<font name=arial>obs", base);
    const RichText small("<font name=arial size=-2>obs", base);
    EXPECT_LT(markupSizeFactor(-2), 0.8);
    EXPECT_LT(small.width(), 0.85 * normal.width());
    EXPECT_LT(small.height(), normal.height());
    const RichText mixed("<font name=ariall>H<font name=arial size=-2>obs", base);
    EXPECT_NEAR(mixed.width(), RichText("H", base).width() + small.width(), 0.5);
}

TEST(PlotTicks, LabelsShowTheStepsDecimalsWithoutNegativeZero) {
    EXPECT_EQ(tickLabels({-0.5, 0.0, 0.5, 1.0}), QStringList({"-0.5", "0.0", "0.5", "1.0"}));
    EXPECT_EQ(tickLabels({0.25, 0.5}), QStringList({"0.25", "0.50"}));
    EXPECT_EQ(tickLabels({-1000, 0, 1000}), QStringList({"-1000", "0", "1000"}));
    EXPECT_EQ(tickLabels({-1e-17, 0.1}), QStringList({"0.0", "0.1"}));
    EXPECT_EQ(tickLabels({0.002}), QStringList({"0.002"}));
    EXPECT_EQ(tickLabels({123458.125}), QStringList({"123458.125"})); // a single mid-axis tick
    EXPECT_EQ(tickLabels({0.1, 0.2, 0.30000000000000004}), QStringList({"0.1", "0.2", "0.3"}));
}

TEST(PlotTicks, HugeValuesAreLabelledInScientificFormNotInHundredsOfDigits) {
    EXPECT_EQ(tickLabels({-6e299, -5e299, -4e299}), QStringList({"-6e+299", "-5e+299", "-4e+299"}));
    EXPECT_EQ(tickLabels({0, 5e19, 1e20, 1.5e20}), QStringList({"0", "5e+19", "1e+20", "1.5e+20"}));
    EXPECT_EQ(tickLabels({1e308}), QStringList({"1e+308"}));
    // As many digits as tell the ticks apart (here all of them).
    EXPECT_EQ(tickLabels({1e15, 1e15 + 2}), QStringList({"1000000000000000", "1000000000000002"}));
    // Laid out: the labels of a left axis over such values stay narrow, and leave the plot its
    // width.
    Plot p;
    p.axis(AxisId::Left).minimum = -7e299;
    p.axis(AxisId::Left).maximum = -3e299;
    p.axis(AxisId::Bottom).minimum = 0;
    p.axis(AxisId::Bottom).maximum = 1000;
    QImage image(800, 400, QImage::Format_ARGB32);
    const PlotLayout L = p.layout(QRectF(image.rect()), &image);
    const AxisLayout& left = L.axes[static_cast<int>(AxisId::Left)];
    ASSERT_FALSE(left.labels.isEmpty());
    for (const QString& label : left.labels) EXPECT_LE(label.size(), 12) << label.toStdString();
    for (const QRectF& r : left.labelRects) EXPECT_LT(r.width(), 120);
    EXPECT_GT(L.transform.toPixel(1000, -5e299).x() - L.transform.toPixel(0, -5e299).x(), 500);
}

TEST(PlotPaint, FilledPolygonColourInsideBackgroundOutside) {
    Plot p;
    p.setMargins(QMargins(5, 5, 5, 5));
    p.axis(AxisId::Left).inverted = true; // depth grows downward
    p.axis(AxisId::Left).maximum = 100;
    p.axis(AxisId::Bottom).maximum = 100;
    PlotSeries& shapes = p.addSeries(SeriesKind::Polygon);
    PlotShape& s = shapes.addShape();
    // A body in the upper left quarter (shallow depths, small x).
    s.x = {10, 40, 40, 10};
    s.y = {10, 10, 40, 40};
    s.brush = QBrush(QColor(200, 30, 40));
    s.pen = QPen(Qt::black, 1);
    PlotShape& hatched = shapes.addShape();
    hatched.x = {60, 90, 90, 60};
    hatched.y = {60, 60, 90, 90};
    hatched.brush = QBrush(Qt::blue, Qt::DiagCrossPattern);
    hatched.hatchBackground = QColor(255, 255, 0);

    QImage image(300, 240, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        p.paint(painter, QRectF(image.rect()));
    }
    const PlotLayout L = p.layout(QRectF(image.rect()), &image);
    const PlotTransform& t = L.transform;
    auto colourAt = [&](double x, double z) {
        const QPointF px = t.toPixel(x, z);
        return image.pixelColor(px.toPoint());
    };
    EXPECT_EQ(colourAt(25, 25), QColor(200, 30, 40));
    EXPECT_EQ(colourAt(75, 25), QColor(Qt::white)); // background beside it
    EXPECT_EQ(colourAt(25, 75), QColor(Qt::white)); // and below it: the depth axis is inverted
    // The hatched body shows both its hatch and the colour between the hatch lines.
    int blue = 0, yellow = 0;
    const QPointF a = t.toPixel(62, 62), b = t.toPixel(88, 88);
    for (int y = static_cast<int>(a.y()); y < static_cast<int>(b.y()); ++y) {
        for (int x = static_cast<int>(a.x()); x < static_cast<int>(b.x()); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c == QColor(Qt::blue);
            yellow += c == QColor(255, 255, 0);
        }
    }
    EXPECT_GT(blue, 20);
    EXPECT_GT(yellow, 20);
    // Outside the plot, the margin is painted in the plot's background.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

// On a hand-set axis the first and the last point lie on the frame. A good plot draws their
// markers whole, over the frame, while the lines stop at it and points beyond the range get no
// marker at all.
TEST(PlotPaint, MarkersOnTheFrameAreWholeLinesStopAtIt) {
    struct Case {
        MarkerShape shape;
        double size;
    };
    for (const Case c : {Case{MarkerShape::Circle, 2.5}, Case{MarkerShape::Triangle, 4.0},
                         Case{MarkerShape::Rectangle, 6.0}}) {
        SCOPED_TRACE(c.size);
        Plot p;
        p.setMargins(QMargins(10, 10, 10, 10));
        p.axis(AxisId::Bottom).minimum = 0;
        p.axis(AxisId::Bottom).maximum = 100;
        p.axis(AxisId::Left).minimum = -1;
        p.axis(AxisId::Left).maximum = 1;
        PlotSeries& line = p.addSeries(SeriesKind::Line);
        line.pen = QPen(Qt::blue, 1);
        line.marker.shape = c.shape;
        line.marker.horizSize = line.marker.vertSize = c.size;
        line.marker.pen = QPen(Qt::red, 1);
        line.marker.brush = QBrush(Qt::red);
        for (double x : {-30.0, 0.0, 50.0, 100.0, 130.0}) line.addPoint(x, 0.0);
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            p.paint(painter, QRectF(image.rect()));
        }
        const PlotTransform t = p.layout(QRectF(image.rect()), &image).transform;
        const QRectF frame = t.plotRect();
        const int y = qRound(t.toPixel(0, 0).y());
        const auto red = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x <= x1; ++x)
                for (int dy = -qCeil(c.size); dy <= qCeil(c.size); ++dy) {
                    const QColor col = image.pixelColor(x, y + dy);
                    n += col.red() > 150 && col.green() < 110 && col.blue() < 110;
                }
            return n;
        };
        // Outside the frame: the outer halves of the end markers.
        const int left = qFloor(frame.left());
        const int right = qCeil(frame.right());
        EXPECT_GT(red(left - qCeil(c.size), left - 1), 0) << "the marker at x = 0 is cut";
        EXPECT_GT(red(right + 1, right + qCeil(c.size)), 0) << "the marker at x = 100 is cut";
        // As much of each end marker outside as inside: whole.
        EXPECT_NEAR(red(left - qCeil(c.size) - 1, left - 1),
                    red(left + 1, left + qCeil(c.size) + 1), 2 * c.size + 2);
        // No marker for the points beyond the range, and no line outside the frame.
        EXPECT_EQ(red(0, left - qCeil(c.size) - 2), 0);
        EXPECT_EQ(red(right + qCeil(c.size) + 2, image.width() - 1), 0);
        for (int x = 0; x < image.width(); ++x) {
            if (x > frame.left() - 1 && x < frame.right() + 1) continue;
            const QColor col = image.pixelColor(x, y);
            EXPECT_FALSE(col.blue() > 150 && col.red() < 110) << "line at x " << x;
        }
    }
}

// The legend's check boxes are a control of the window: the widget shows them, a picture of the
// same plot has none and lists only the series it shows, in a legend as wide as the window's, so
// that the plotting rectangle stays where it is in the window.
TEST(PlotLegend, PicturesHaveNoCheckBoxes) {
    CurvesFixture f;
    f.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.widget));
    f.widget.plot().series(1).visible = false;
    EXPECT_EQ(f.widget.plotLayout().legend.size(), 2u);
    EXPECT_FALSE(f.widget.legendCheckBoxRect(0).isEmpty());
    QImage image(f.widget.size(), QImage::Format_RGB32);
    const PlotLayout picture = f.widget.plot().layout(QRectF(image.rect()), &image);
    ASSERT_EQ(picture.legend.size(), 1u);
    EXPECT_EQ(picture.legend[0].series, 0);
    EXPECT_TRUE(picture.legend[0].checkBox.isEmpty());
    EXPECT_EQ(picture.transform.plotRect(), f.widget.transform().plotRect());
    EXPECT_EQ(picture.legendRect.width(), f.widget.plotLayout().legendRect.width());
    // With every series hidden the picture has no legend but keeps its room.
    f.widget.plot().series(0).visible = false;
    const PlotLayout none = f.widget.plot().layout(QRectF(image.rect()), &image);
    EXPECT_TRUE(none.legend.empty());
    EXPECT_EQ(none.transform.plotRect(), f.widget.transform().plotRect());
}

TEST(PlotLayoutTest, LabelsTitlesAndLegendStayInsideTheRectangle) {
    struct Case {
        double lo, hi;
        bool inverted;
        int margin;
        QSize size;
    };
    const Case cases[] = {{0, 1000, false, 0, {500, 300}},
                          {0, 1000, true, 0, {500, 300}},
                          {123456.5, 123459.75, false, 0, {300, 200}},
                          {-0.0035, 0.0021, true, 3, {640, 400}},
                          {-1e6, 1e6, false, 0, {200, 150}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        Plot p;
        p.setMargins(QMargins(c.margin, c.margin, c.margin, c.margin));
        p.setLegendVisible(true);
        p.setTitle("<font name=arial>Cross-section");
        p.setTitleVisible(true);
        for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
            PlotAxis& a = p.axis(id);
            a.visible = true;
            a.minimum = c.lo;
            a.maximum = c.hi;
            a.inverted = c.inverted;
            a.title = "<font name=symbol>D<font name=arial>T<font name=arial size=-2>nT";
        }
        p.addSeries(SeriesKind::Line, "<font name=ariall>H<font name=arial size=-2>obs");
        QImage image(c.size, QImage::Format_ARGB32);
        const PlotLayout L = p.layout(QRectF(image.rect()), &image);
        const QRectF outer = L.rect.adjusted(-0.5, -0.5, 0.5, 0.5);
        int drawn = 0;
        for (const AxisLayout& al : L.axes) {
            ASSERT_EQ(al.labelRects.size(), al.ticks.size());
            for (const QRectF& r : al.labelRects) {
                if (r.isNull()) continue;
                ++drawn;
                EXPECT_TRUE(outer.contains(r)) << r.x() << " " << r.y() << " " << r.width();
            }
            EXPECT_TRUE(outer.contains(al.titleRect));
        }
        EXPECT_GT(drawn, 3);
        EXPECT_TRUE(outer.contains(L.legendRect));
        EXPECT_TRUE(outer.contains(L.titleRect));
        // The bottom labels keep apart, in whichever direction the axis runs.
        const AxisLayout& b = L.axes[static_cast<size_t>(AxisId::Bottom)];
        for (size_t i = 0; i < b.labelRects.size(); ++i) {
            for (size_t j = i + 1; j < b.labelRects.size(); ++j) {
                if (!b.labelRects[i].isNull() && !b.labelRects[j].isNull()) {
                    EXPECT_FALSE(b.labelRects[i].intersects(b.labelRects[j]));
                }
            }
        }
    }
}

TEST(PlotLayoutTest, ScaledPainterKeepsPointSizes) {
    // A printout scales the painter by dpi / 96: the same text must then take proportionally
    // fewer of the painter's units, and the font size increase must make it larger.
    Plot p;
    p.axis(AxisId::Bottom).maximum = 1000;
    QImage image(600, 400, QImage::Format_ARGB32);
    const QRectF rect(0, 0, 600, 400);
    const auto labelHeight = [&](const PlotLayout& L) {
        for (const QRectF& r : L.axes[static_cast<size_t>(AxisId::Bottom)].labelRects) {
            if (!r.isNull()) return r.height();
        }
        return 0.0;
    };
    const double plain = labelHeight(p.layout(rect, &image));
    ASSERT_GT(plain, 5);
    EXPECT_NEAR(labelHeight(p.layout(rect, &image, 3.125)), plain / 3.125, 0.25 * plain / 3.125);
    p.setFontSizeIncrease(4);
    EXPECT_GT(labelHeight(p.layout(rect, &image)), 1.3 * plain);
}

TEST(PlotLayoutTest, AutomaticRangesLeaveRoomForMarkersAtTheExtremes) {
    // Markers of every size on both vertical axes and along x: the extreme points' markers,
    // outline included, lie inside the plotting rectangle; a hand-set axis is left exact.
    for (const double size : {1.0, 2.5, 6.0}) {
        PlotWidget w;
        w.resize(400, 240);
        Plot& p = w.plot();
        p.axis(AxisId::Right).visible = true;
        p.axis(AxisId::Left).automatic = true;
        p.axis(AxisId::Right).automatic = true;
        p.axis(AxisId::Bottom).automatic = true;
        PlotSeries& g = p.addSeries(SeriesKind::Line);
        g.lineVisible = false;
        g.marker.shape = MarkerShape::Triangle;
        g.marker.horizSize = g.marker.vertSize = size;
        g.marker.pen = QPen(Qt::red, 1.0);
        PlotSeries& t = p.addSeries(SeriesKind::Line, {}, AxisId::Right);
        t.pen = QPen(Qt::blue, 2.0);
        for (int i = 0; i <= 50; ++i) {
            g.addPoint(20.0 * i, 629.23 * std::sin(i / 8.0));
            t.addPoint(20.0 * i, 3.0 * std::cos(i / 5.0));
        }
        const PlotTransform& tr = w.transform();
        const QRectF r = tr.plotRect();
        const double reach = size + 0.5; // marker and half its outline
        const QPointF top = tr.toPixel(20.0 * 13, 629.23 * std::sin(13 / 8.0)); // the maximum
        EXPECT_GE(top.y() - reach, r.top()) << size;
        const QPointF first = tr.toPixel(0.0, 0.0);
        EXPECT_GE(first.x() - reach, r.left()) << size;
        const QPointF last = tr.toPixel(1000.0, 629.23 * std::sin(50 / 8.0));
        EXPECT_LE(last.x() + reach, r.right()) << size;
        const double yMin = *std::min_element(g.y.begin(), g.y.end());
        EXPECT_LE(tr.toPixel(0.0, yMin).y() + reach, r.bottom()) << size;
        // The line of the right axis keeps half its width inside.
        EXPECT_GE(tr.toPixel(0.0, 3.0, AxisId::Right).y() - 1.0, r.top());
        // The room is small: the data still fill nearly the whole height.
        EXPECT_LT(r.bottom() - tr.toPixel(0.0, yMin).y(), reach + 2);
        // The automatic range itself stays the data extent.
        EXPECT_DOUBLE_EQ(p.effectiveRange(AxisId::Right).second, 3.0);
    }
    PlotWidget fixed;
    fixed.resize(400, 240);
    Plot& p = fixed.plot();
    p.axis(AxisId::Left).minimum = -1;
    p.axis(AxisId::Left).maximum = 1;
    PlotSeries& s = p.addSeries(SeriesKind::Point);
    s.marker.shape = MarkerShape::Circle;
    s.addPoint(0.5, 1.0);
    EXPECT_DOUBLE_EQ(fixed.transform().axis(AxisId::Left).maximum, 1.0);
}

TEST(PlotLayoutTest, HidingTheLegendReportsTheNewPlottingRectangle) {
    CurvesFixture f;
    f.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.widget));
    const QRectF before = f.widget.transform().plotRect();
    QSignalSpy changed(&f.widget, &PlotWidget::plotRectChanged);
    f.widget.plot().setLegendVisible(false);
    // Reported when the plot is laid out again (the repaint does it), with no resize.
    QTRY_COMPARE(changed.count(), 1);
    EXPECT_GT(f.widget.transform().plotRect().right(), before.right());
    // A repaint with nothing changed reports nothing.
    f.widget.repaint();
    EXPECT_EQ(changed.count(), 1);
}

namespace {

// One shape in a plot of 0..100 on both axes, painted by the plot, and the same shape painted
// the plain way (fill without antialiasing, then the antialiased outline) over the plot without
// it: the image a shape of any size must look like.
struct ShapePictures {
    QImage plotted;
    QImage reference;
};

ShapePictures paintShapeBothWays(const std::vector<double>& x, const std::vector<double>& y,
                                 const QPen& pen) {
    Plot p;
    p.setMargins(QMargins(5, 5, 5, 5));
    p.axis(AxisId::Left).maximum = 100;
    p.axis(AxisId::Bottom).maximum = 100;
    PlotShape& s = p.addSeries(SeriesKind::Polygon).addShape();
    s.x = x;
    s.y = y;
    s.brush = QBrush(QColor(200, 30, 40));
    s.pen = pen;
    ShapePictures out{QImage(300, 260, QImage::Format_ARGB32), QImage()};
    out.plotted.fill(Qt::white);
    out.reference = out.plotted;
    {
        QPainter painter(&out.plotted);
        p.paint(painter, QRectF(out.plotted.rect()));
    }
    const PlotLayout L = p.layout(QRectF(out.reference.rect()), &out.reference);
    s.visible = false;
    QPainter painter(&out.reference);
    p.paint(painter, QRectF(out.reference.rect()));
    QPolygonF ring;
    for (size_t i = 0; i < x.size(); ++i) ring << L.transform.toPixel(x[i], y[i]);
    painter.setClipRect(L.transform.plotRect());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.brush);
    painter.drawPolygon(ring);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(ring);
    return out;
}

// How far a pixel is from white, 0..765.
int ink(QRgb c) {
    return 765 - qRed(c) - qGreen(c) - qBlue(c);
}

// Two pictures of the same thing: their total ink, and the pixels dark in one and nearly white in
// the other (ink that moved).
struct InkComparison {
    long plotted = 0, reference = 0;
    int stray = 0, missed = 0;
};

InkComparison compareInk(const QImage& plotted, const QImage& reference) {
    InkComparison c;
    for (int y = 0; y < plotted.height(); ++y) {
        for (int x = 0; x < plotted.width(); ++x) {
            const int a = ink(plotted.pixel(x, y)), b = ink(reference.pixel(x, y));
            c.plotted += a;
            c.reference += b;
            c.stray += a > 380 && b < 100;
            c.missed += b > 380 && a < 100;
        }
    }
    return c;
}

} // namespace

// A shape thinner than a pixel is painted as the band its outline covers (a model of a hundred
// thousand thin layers would otherwise take many seconds to paint). It must still look like the
// shape: its ink in the same pixels, about as dark. Shapes of a pixel and more, and dashed
// outlines, are painted exactly as before.
TEST(PlotPaint, ShapesThinnerThanAPixelLookAsTheirOutlineWould) {
    const struct {
        const char* name;
        std::vector<double> x, y;
        Qt::PenStyle style;
        qreal width;
        bool exact;
    } cases[] = {
        {"flat layer", {20, 80, 80, 20}, {50, 50, 50.2, 50.2}, Qt::SolidLine, 1, false},
        {"upright sliver", {40, 40.2, 40.2, 40}, {10, 10, 90, 90}, Qt::SolidLine, 1, false},
        {"flat triangle", {10, 90, 50}, {30, 30.1, 30.3}, Qt::SolidLine, 0, false},
        {"flat layer, wide pen", {20, 80, 80, 20}, {60, 60, 60.1, 60.1}, Qt::SolidLine, 3, false},
        {"flat layer, dashed", {20, 80, 80, 20}, {50, 50, 50.2, 50.2}, Qt::DashLine, 1, true},
        {"body of many pixels", {20, 80, 70, 30}, {20, 25, 70, 60}, Qt::SolidLine, 1, true},
        {"thin but a pixel tall", {20, 80, 80, 20}, {50, 50, 51, 51}, Qt::SolidLine, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShapePictures pics = paintShapeBothWays(c.x, c.y, QPen(Qt::black, c.width, c.style));
        if (c.exact) {
            EXPECT_EQ(pics.plotted, pics.reference);
            continue;
        }
        const InkComparison seen = compareInk(pics.plotted, pics.reference);
        EXPECT_EQ(seen.stray, 0);
        EXPECT_EQ(seen.missed, 0);
        EXPECT_NEAR(static_cast<double>(seen.plotted), static_cast<double>(seen.reference),
                    0.25 * static_cast<double>(seen.reference));
    }
}

// A line of very many points (a survey of millions of stations) is stroked in pieces that share
// their end points, so that a wide pen's stroke is never built for the whole line at once. It
// must look like the one stroke: its ink in the same pixels, as dark. A line of fewer points is
// drawn exactly as one stroke.
TEST(PlotPaint, VeryLongLinesLookAsOneStrokeWould) {
    const struct {
        const char* name;
        int points;
        bool antialias;
        qreal width;
        bool exact;
    } cases[] = {
        {"2 000 points, wide pen", 2000, true, 2, true},
        {"40 000 points", 40000, false, 1, false},
        {"40 000 points, wide pen", 40000, true, 2, false},
        {"40 000 points, dashed", 40000, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plot p;
        p.setMargins(QMargins(5, 5, 5, 5));
        p.setAntialiasing(c.antialias);
        p.axis(AxisId::Left).maximum = 100;
        p.axis(AxisId::Bottom).maximum = 100;
        PlotSeries& s = p.addSeries(SeriesKind::Line);
        for (int i = 0; i < c.points; ++i) {
            const double x = 100.0 * i / (c.points - 1);
            s.addPoint(x, 50 + 30 * std::sin(x / 9) + 8 * std::sin(i * 0.7));
        }
        s.pen = QPen(Qt::black, c.width,
                     std::string_view(c.name).ends_with("dashed") ? Qt::DashLine : Qt::SolidLine);
        QImage plotted(300, 260, QImage::Format_ARGB32);
        plotted.fill(Qt::white);
        QImage reference = plotted;
        {
            QPainter painter(&plotted);
            p.paint(painter, QRectF(plotted.rect()));
        }
        const PlotLayout L = p.layout(QRectF(reference.rect()), &reference);
        s.visible = false;
        QPainter painter(&reference);
        p.paint(painter, QRectF(reference.rect()));
        painter.setClipRect(L.transform.plotRect());
        painter.setRenderHint(QPainter::Antialiasing, c.antialias);
        painter.setPen(s.pen);
        QPolygonF line;
        for (size_t i = 0; i < s.x.size(); ++i) line << L.transform.toPixel(s.x[i], s.y[i]);
        painter.drawPolyline(line);
        painter.end();
        if (c.exact) {
            EXPECT_EQ(plotted, reference);
            continue;
        }
        const InkComparison seen = compareInk(plotted, reference);
        EXPECT_EQ(seen.stray, 0);
        EXPECT_EQ(seen.missed, 0);
        EXPECT_NEAR(static_cast<double>(seen.plotted), static_cast<double>(seen.reference),
                    0.01 * static_cast<double>(seen.reference));
    }
}
