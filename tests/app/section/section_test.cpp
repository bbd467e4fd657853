// The section view: what it draws (mask, fills, hatches, colour bar), its shapes and node markers,
// labels and styles, the colour scale, scale factors, pointer coordinates, and the new-model and
// change-of-box operations through the view.
#include "support/sectionmodel.h"
#include "section/tpolygonchart.h"

#include "io/paramline.h"
#include "io/styletext.h"

#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kv;

namespace {

// A chart on screen (offscreen platform) with a known size.
struct ShownChart {
    TPolygonChart chart;
    explicit ShownChart(int w = 600, int h = 300) {
        chart.resize(w, h);
        chart.show();
    }
    QImage image() { return chart.grab().toImage(); }
    QColor pixelAt(const QImage& img, double x, double z) {
        const QPointF p = chart.toPixel({x, z});
        return img.pixelColor(qRound(p.x()), qRound(p.y()));
    }
};

// A no-topography model with one rectangular body (solid fill) from (x0, z0) to (x1, z1).
ModelState BoxWithBody(double x0, double z0, double x1, double z1, std::int32_t color,
                       int brushStyle = kBrushSolid, std::int32_t brushColor = 0) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 100});
    const int a = sample::AddNode(m, x0, z0), b = sample::AddNode(m, x0, z1),
              c = sample::AddNode(m, x1, z1), d = sample::AddNode(m, x1, z0);
    m.bodies.push_back({sample::Ring({a, b, c, d}, color, brushStyle, brushColor, 0)});
    return m;
}

int ShapeOfBody(const TPolygonChart& chart, int body) {
    return chart.FindShapeOf(body, 0);
}

} // namespace

TEST(SectionView, MaskIsWhiteAboveTheGroundAndBodiesShowTheirFill) {
    ShownChart v;
    ModelState m = sample::LayeredSection();
    // A body that reaches above the ground at x = 250 (ground at about 10 m there).
    const int a = sample::AddNode(m, 220, 2), b = sample::AddNode(m, 220, 25),
              c = sample::AddNode(m, 280, 25), d = sample::AddNode(m, 280, 2);
    m.bodies.push_back({sample::Ring({a, b, c, d}, sample::Rgb(200, 30, 60), kBrushSolid, 0, 0)});
    v.chart.setModel(m);
    const QImage img = v.image();
    EXPECT_EQ(v.pixelAt(img, 250, 4), QColor(Qt::white));      // masked
    EXPECT_EQ(v.pixelAt(img, 250, 18), QColor(200, 30, 60));   // 0x00BBGGRR read right
    EXPECT_EQ(v.pixelAt(img, 500, 45), QColor(255, 240, 170)); // the middle layer
}

TEST(SectionView, HatchIsDrawnInTheBrushColourOnTheShapeColour) {
    ShownChart v;
    v.chart.setModel(BoxWithBody(200, 20, 600, 80, sample::Rgb(250, 250, 200), kBrushCross,
                                 sample::Rgb(0, 0, 255)));
    const QImage img = v.image();
    const QPointF p0 = v.chart.toPixel({250, 30}), p1 = v.chart.toPixel({550, 70});
    int lines = 0, gaps = 0;
    for (int y = qRound(p0.y()); y < qRound(p1.y()); ++y) {
        for (int x = qRound(p0.x()); x < qRound(p1.x()); ++x) {
            const QColor c = img.pixelColor(x, y);
            lines += c == QColor(0, 0, 255);
            gaps += c == QColor(250, 250, 200);
        }
    }
    EXPECT_GT(lines, 100);
    EXPECT_GT(gaps, lines); // a cross hatch leaves most of the area to the background
}

TEST(SectionView, ColourScaleLookupAndBar) {
    ShownChart v;
    TPolygonChart& chart = v.chart;
    ASSERT_EQ(chart.colorTable().size(), 251u);
    EXPECT_EQ(chart.colorTable().front(), 16711680); // blue, the first key, at the minimum
    EXPECT_EQ(chart.colorTable().back(), 255);       // red, the last key, at the maximum
    EXPECT_EQ(chart.ScaleColor(0.0), chart.colorTable()[125]);
    EXPECT_EQ(chart.ScaleColor(25.0), chart.colorTable()[250]);
    EXPECT_EQ(chart.ScaleColor(-25.0), chart.colorTable()[0]);
    // Ties go to the even entry (a range of 250 makes the index exact).
    ASSERT_TRUE(chart.setColorScaleRange(-125, 125));
    EXPECT_EQ(chart.ScaleColor(124.5), chart.colorTable()[250]); // 249.5
    EXPECT_EQ(chart.ScaleColor(-122.5), chart.colorTable()[2]);  // 2.5
    EXPECT_FALSE(chart.setColorScaleRange(5, 5));
    EXPECT_FALSE(chart.setColorScaleRange(std::nan(""), 5));
    EXPECT_EQ(chart.colorScaleMaximum(), 125.0);
    // A range typed the other way round stands and turns the scale round: the minimum as typed
    // still takes the first key.
    ASSERT_TRUE(chart.setColorScaleRange(5, -5));
    EXPECT_EQ(chart.ScaleColor(5.0), chart.colorTable()[0]);
    EXPECT_EQ(chart.ScaleColor(-5.0), chart.colorTable()[250]);
    EXPECT_EQ(chart.ScaleColor(100.0), chart.colorTable()[0]);
    EXPECT_EQ(chart.ScaleColor(2.5), chart.colorTable()[62]); // 62.5 to the even entry
    ASSERT_TRUE(chart.setColorScaleRange(-10, 10));

    // A body of density 0 (the midpoint) takes entry 125, and the bar's middle row shows it.
    ModelState m = BoxWithBody(200, 20, 600, 80, sample::Rgb(10, 20, 30));
    chart.setModel(m);
    chart.setColorBarMode(TPolygonChart::kColorBarGravity);
    const int shape = ShapeOfBody(chart, 1);
    EXPECT_EQ(chart.shapeStyle(shape).color, chart.colorTable()[125]);
    EXPECT_EQ(chart.shapeStyle(shape).brush.style, kBrushSolid);
    const QImage img = v.image();
    EXPECT_EQ(v.pixelAt(img, 400, 50), WinColorToQColor(chart.colorTable()[125]));
    const PlotTransform& t = chart.plotWidget()->transform();
    const double top = std::min(t.axis(AxisId::Left).p0, t.axis(AxisId::Left).p1);
    const double h = std::round(t.plotRect().bottom() - top);
    const QColor barMiddle =
        img.pixelColor(qRound(t.plotRect().right() + chart.barGap() + chart.barWidth() / 2.0),
                       qRound(top + h / 2));
    // The middle row lies within a row of entry 125.
    const auto near125 = [&](const QColor& c) {
        for (int i = 124; i <= 126; ++i) {
            if (c == WinColorToQColor(chart.colorTable()[static_cast<size_t>(i)])) return true;
        }
        return false;
    };
    EXPECT_TRUE(near125(barMiddle));

    // Back to no colouring: the ring's own colour and brush return (the parameters never
    // changed).
    chart.setColorBarMode(TPolygonChart::kColorBarNone);
    EXPECT_EQ(chart.shapeStyle(ShapeOfBody(chart, 1)).color, sample::Rgb(10, 20, 30));
    EXPECT_EQ(chart.model().bodies[1][0].params[kSlotColor], ParamValue{sample::Rgb(10, 20, 30)});
}

TEST(SectionView, ShapesCarryFreshIdsAndTheBackgroundRingNone) {
    TPolygonChart chart;
    chart.setModel(sample::LayeredSection());
    const AllSpolygon& bodies = chart.model().bodies;
    std::vector<int> firstIds;
    int rings = 0;
    for (size_t j = 0; j < bodies.size(); ++j) {
        for (size_t k = 0; k < bodies[j].size(); ++k) {
            const int pos = chart.FindShapeOf(static_cast<int>(j), static_cast<int>(k));
            if (j == 0 && k == 0) {
                EXPECT_EQ(pos, -1);
                EXPECT_EQ(bodies[j][k].params[kSlotShapeId], ParamValue{std::int32_t{-1}});
                continue;
            }
            ++rings;
            ASSERT_GE(pos, 0) << j << "," << k;
            firstIds.push_back(std::get<std::int32_t>(bodies[j][k].params[kSlotShapeId]));
        }
    }
    EXPECT_EQ(chart.shapeCount(), rings);
    chart.RebuildShapes();
    EXPECT_GT(std::get<std::int32_t>(bodies[1][0].params[kSlotShapeId]), firstIds.back());

    // AddShape appends one shape for a new ring; RefreshShapes redraws moved nodes.
    ModelState& m = chart.model();
    const int a = sample::AddNode(m, 500, 80), b = sample::AddNode(m, 520, 90),
              c = sample::AddNode(m, 540, 80);
    m.bodies.push_back({sample::Ring({a, b, c}, 255, kBrushSolid, 0, 0)});
    const int last = static_cast<int>(m.bodies.size()) - 1;
    chart.AddShape(last, 0);
    EXPECT_EQ(chart.FindShapeOf(last, 0), rings);
    m.nodes[static_cast<size_t>(b)].z = 95;
    chart.RefreshShapes({last}, {0}, {chart.FindShapeOf(last, 0)});
    EXPECT_EQ(chart.plotWidget()->plot().series(TPolygonChart::kShapesLayer).shapes.back().y[1],
              95.0);
}

namespace {

double lightness(const QColor& c) {
    return (0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()) / 255.0;
}

// Pixels of the image inside a world rectangle that pass the test.
int countPixels(ShownChart& v, const QImage& img, double x0, double z0, double x1, double z1,
                const std::function<bool(QColor)>& test) {
    const QRect r = QRectF(v.chart.toPixel({x0, z0}), v.chart.toPixel({x1, z1}))
                        .normalized()
                        .toAlignedRect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(img.pixelColor(x, y))) ++n;
    return n;
}

} // namespace

TEST(SectionView, LabelsStayInsideTheirShapeAndReadOnTheirFill) {
    ShownChart v(600, 300);
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 100});
    // A dark body, and a light C whose extent's middle lies in its notch (outside it).
    const int a = sample::AddNode(m, 100, 10), b = sample::AddNode(m, 100, 90),
              c = sample::AddNode(m, 450, 90), d = sample::AddNode(m, 450, 10);
    m.bodies.push_back(
        {sample::Ring({a, b, c, d}, sample::Rgb(0, 0, 110), kBrushSolid, 0, 4, 0, 0, "DARK")});
    arofintM ring;
    for (const auto& [x, z] : std::initializer_list<std::pair<double, double>>{
             {550, 10}, {550, 90}, {950, 90}, {950, 72}, {610, 72}, {610, 28}, {950, 28}, {950, 10}})
        ring.push_back(sample::AddNode(m, x, z));
    m.bodies.push_back(
        {sample::Ring(ring, sample::Rgb(250, 240, 200), kBrushSolid, 0, 4, 0, 0, "LIMESTONE")});
    m.present = true;
    v.chart.setModel(m);
    const QImage img = v.image();
    const auto dark = [](QColor q) { return lightness(q) < 0.35; };
    const auto bright = [](QColor q) { return lightness(q) > 0.8; };

    // The dark body's label is light, well inside it.
    EXPECT_GT(countPixels(v, img, 130, 25, 420, 75, bright), 10);
    // The C's label is in one of its arms, dark on the light fill; the notch stays white.
    EXPECT_EQ(countPixels(v, img, 640, 36, 930, 64, [](QColor q) { return q != Qt::white; }), 0);
    const int inArms = countPixels(v, img, 560, 12, 940, 26, dark) +
                       countPixels(v, img, 560, 74, 940, 88, dark) +
                       countPixels(v, img, 560, 30, 600, 70, dark);
    EXPECT_GT(inArms, 10);

    // A shape too small for its label at this scale shows none, rather than text over its
    // outline and its neighbours.
    ModelState small = m;
    const int e = sample::AddNode(small, 470, 40), f = sample::AddNode(small, 470, 46),
              g = sample::AddNode(small, 480, 46), h = sample::AddNode(small, 480, 40);
    small.bodies.push_back({sample::Ring({e, f, g, h}, sample::Rgb(250, 250, 250), kBrushSolid,
                                         0, 4, 0, 0, "A LONG NAME")});
    v.chart.setModel(small);
    const QImage img2 = v.image();
    EXPECT_EQ(countPixels(v, img2, 456, 41, 466, 45, dark), 0);
    EXPECT_EQ(countPixels(v, img2, 490, 41, 540, 45, dark), 0); // beyond its node markers
}

TEST(SectionView, FixedNodesAreSquaresAndFreeNodesCircles) {
    ShownChart v(600, 300);
    ModelState m = BoxWithBody(200, 20, 600, 80, sample::Rgb(250, 250, 250));
    m.nodes[4].fixed = 1; // the body's corner (200, 20); (600, 20) stays free
    v.chart.setModel(m);
    ASSERT_EQ(std::as_const(v.chart).workSeries(1).count(), 0);
    const QImage img = v.image();
    const auto at = [&](double x, double z, QPoint offset) {
        return img.pixelColor(v.chart.toPixel({x, z}).toPoint() + offset);
    };
    // Three pixels diagonally out from the centre: on a square's corner, beyond a circle.
    EXPECT_LT(lightness(at(200, 20, {-3, -3})), 0.35);
    EXPECT_EQ(at(600, 20, {3, -3}), QColor(Qt::white));
    // The free node's circle is filled with its colour.
    EXPECT_EQ(at(600, 20, {1, 0}), WinColorToQColor(v.chart.nodeColors().external));
}

TEST(SectionView, LabelsFollowTheLabelMode) {
    TPolygonChart chart;
    ModelState m = BoxWithBody(200, 20, 600, 80, 0);
    ParamSlots& p = m.bodies[1][0].params;
    p[kSlotDensity] = 2.5;
    p[kSlotSuscept] = 100.0;
    p[kSlotLabelText] = std::string("Granite");
    struct Case {
        std::int32_t mode;
        QString label;
    };
    for (const Case& c :
         {Case{0, " "}, Case{1, "2.50"}, Case{2, "100"}, Case{3, "2.50 100"}, Case{4, "Granite"}}) {
        p[kSlotLabelMode] = c.mode;
        chart.setModel(m);
        EXPECT_EQ(chart.shapeLabel(0), c.label) << c.mode;
    }
    // Another value keeps the label the shape had.
    chart.model().bodies[1][0].params[kSlotLabelMode] = std::int32_t{9};
    chart.ApplyShapeStyle(1, 0, 0);
    EXPECT_EQ(chart.shapeLabel(0), "Granite");
}

TEST(SectionView, DensityAndSusceptibilityLabelsShowAFiniteStrikeAndRemanence) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Strike strike;
        Remanence remanence;
        const char* labels[5]; // modes 0 to 4
    };
    const Case cases[] = {
        // The two-dimensional body without remanence keeps the labels it always had.
        {{}, {}, {" ", "2.50", "100", "2.50 100", "Granite"}},
        {{1500, inf},
         {},
         {" ", "2.50 Y 1500/\u221e", "100 Y 1500/\u221e", "2.50 100 Y 1500/\u221e", "Granite"}},
        {{}, {0.5, -60, 10}, {" ", "2.50", "100 Q 0.50", "2.50 100 Q 0.50", "Granite"}},
        {{250, 250},
         {2, 0, 0},
         {" ", "2.50 Y 250/250", "100 Y 250/250 Q 2", "2.50 100 Y 250/250 Q 2",
          "Granite"}},
    };
    for (const Case& c : cases) {
        TPolygonChart chart;
        ModelState m = BoxWithBody(200, 20, 600, 80, 0);
        ParamSlots& p = m.bodies[1][0].params;
        p[kSlotDensity] = 2.5;
        p[kSlotSuscept] = 100.0;
        p[kSlotLabelText] = std::string("Granite");
        SetStrike(p, c.strike);
        SetRemanence(p, c.remanence);
        for (std::int32_t mode = 0; mode < 5; ++mode) {
            p[kSlotLabelMode] = mode;
            chart.setModel(m);
            EXPECT_EQ(chart.shapeLabel(0).toStdString(), c.labels[mode]) << mode;
        }
    }
}

TEST(SectionView, StyleRoundTripAndStore) {
    TPolygonChart chart;
    ModelState m = BoxWithBody(200, 20, 600, 80, sample::Rgb(1, 2, 3), kBrushDiagonalCross, 77);
    m.bodies[1][0].params[kSlotPen] = std::string("garbage"); // undecodable: the default stays
    // Every slot left at "*" holds a text now, to see which ones the store writes again.
    for (ParamValue& v : m.bodies[1][0].params) {
        if (v == ParamValue{std::string("*")}) v = std::string("old");
    }
    chart.setModel(m);
    ShapeStyle s = chart.shapeStyle(0);
    EXPECT_EQ(s.brush, (BrushText{77, kBrushDiagonalCross}));
    EXPECT_EQ(s.pen, PenText{});
    s.color = 4242;
    s.pen.style = kPenDot;
    s.gradient.visible = 1;
    chart.setShapeStyle(0, s);
    chart.StoreShapeStyle(1, 0, 0);
    const ParamSlots& p = chart.model().bodies[1][0].params;
    EXPECT_EQ(p[kSlotColor], ParamValue{std::int32_t{4242}});
    EXPECT_EQ(p[kSlotBrush], ParamValue{EncodeBrush(s.brush)});
    EXPECT_EQ(p[kSlotPen], ParamValue{EncodePen(s.pen)});
    EXPECT_EQ(p[kSlotGradient], ParamValue{EncodeGradient(s.gradient)});
    EXPECT_EQ(p[kSlotLabelText], ParamValue{std::string(" ")});
    // As the model block writes the ring: the reserved items 5, 6, 9 and 14 are "*" again; 15 to
    // 19 (strike extents and remanence) keep what they held.
    EXPECT_EQ(ParameterLine(p), "0 " + EncodeBrush(s.brush) + " " + EncodePen(s.pen) + " " +
                                    EncodeGradient(s.gradient) +
                                    " 4242 * * \xA6 0 * 0 0 1 0 * old old old old old ");

    // Under a colour bar the ring's colour and brush are not overwritten.
    chart.setColorBarMode(TPolygonChart::kColorBarMagnetic);
    chart.StoreShapeStyle(1, 0, 0);
    EXPECT_EQ(chart.model().bodies[1][0].params[kSlotColor], ParamValue{std::int32_t{4242}});
}

TEST(SectionView, StoringTheLookKeepsTheStrikeAndRemanenceOfTheRing) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Strike strike;
        Remanence remanence;
        const char* items; // slots 15 to 19 as the model block writes them
    };
    const Case cases[] = {
        {{1500, 1500}, {}, "1500 1500 * * *"},
        {{inf, 0.25}, {0.5, -62.5, 351}, "* 0.25 0.5 -62.5 351"},
        {{}, {3, 0, 0}, "* * 3 * *"},
        {{}, {}, "* * * * *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        for (const bool colourBar : {false, true}) {
            TPolygonChart chart;
            ModelState m = BoxWithBody(200, 20, 600, 80, sample::Rgb(1, 2, 3), kBrushSolid, 77);
            SetStrike(m.bodies[1][0].params, c.strike);
            SetRemanence(m.bodies[1][0].params, c.remanence);
            chart.setModel(m);
            if (colourBar) chart.setColorBarMode(TPolygonChart::kColorBarGravity);
            ShapeStyle style = chart.shapeStyle(0);
            style.pen.style = kPenDot;
            chart.setShapeStyle(0, style);
            chart.StoreShapeStyle(1, 0, 0);
            const ParamSlots& p = chart.model().bodies[1][0].params;
            EXPECT_EQ(StrikeOf(p), c.strike);
            EXPECT_EQ(RemanenceOf(p), c.remanence);
            EXPECT_EQ(p[kSlotPen], ParamValue{EncodePen(style.pen)});
            const std::string line = ParameterLine(p);
            EXPECT_EQ(line.substr(line.size() - std::string(c.items).size() - 1),
                      std::string(c.items) + " ");
        }
    }
}

TEST(SectionView, NodeMarkersSkipCornersAndTakeTheirColours) {
    TPolygonChart chart;
    EXPECT_TRUE(chart.markerNodes().empty());
    // Nodes of every kind after the four box corners, with the colour each marker shows.
    struct Case {
        std::int32_t border;
        std::uint8_t fixed;
        std::int32_t status;
        QColor colour;
    };
    const QColor blue(0, 0, 255), green(0, 128, 0), grey(128, 128, 128), black(0, 0, 0);
    const Case cases[] = {
        {kBorderFree, 0, 0, blue},      {kBorderFree, 0, 1, blue},
        {kBorderFree, 0, 2, green},     {kBorderFree, 1, 2, black},
        {kBorderLeft, 1, 0, grey}, // fixed on the box's side: the side's colour
        {kBorderBottom, 0, 2, grey},    {kBorderSurface, 0, 0, grey},
        {kBorderDuplicate, 0, 0, blue}, // a duplicate is no border node
    };
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 100});
    for (const Case& c : cases) {
        Tnode& n = m.nodes[static_cast<size_t>(sample::AddNode(m, 100.0 * m.nodes.size(), 50))];
        n.border = c.border;
        n.fixed = c.fixed;
        n.status = c.status;
    }
    chart.setModel(m);
    const PlotSeries& s = chart.plotWidget()->plot().series(TPolygonChart::kNodeLayer);
    ASSERT_EQ(chart.markerNodes(), (arofintM{4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(s.pointColors.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(QColor::fromRgb(s.pointColors[i]), cases[i].colour) << i;

    // Colours set for the view: red for external nodes, yellow for fixed ones.
    TPolygonChart::NodeColors colours;
    colours.external = sample::Rgb(255, 0, 0);
    colours.fixed = sample::Rgb(255, 255, 0);
    chart.setNodeColors(colours);
    EXPECT_EQ(QColor::fromRgb(s.pointColors[0]), QColor(255, 0, 0));
    EXPECT_EQ(QColor::fromRgb(s.pointColors[3]), QColor(255, 255, 0));
    EXPECT_EQ(QColor::fromRgb(s.pointColors[2]), green);
}

TEST(SectionView, ScaleFactorsEqualScaleAndScreenDistance) {
    ShownChart v(700, 320);
    TPolygonChart& chart = v.chart;
    chart.NewModel({}, false, 100, 0, 1000, 0);
    const PlotTransform& t = chart.plotWidget()->transform();
    const double blen = t.axis(AxisId::Bottom).length();
    const double llen = t.axis(AxisId::Left).length();
    EXPECT_DOUBLE_EQ(chart.sx(), blen / 1000);
    EXPECT_DOUBLE_EQ(chart.sz(), llen / 100);
    EXPECT_NEAR(chart.ScreenDistance({0, 0}, {1000, 0}), blen, 1e-9);
    EXPECT_NEAR(chart.ScreenDistance({10, 100}, {10, 0}), llen, 1e-9);
    EXPECT_NEAR(chart.ScreenDistance({0, 0}, {300, 40}),
                std::hypot(300 * chart.sx(), 40 * chart.sz()), 1e-9);

    chart.setEqualScale(true);
    const PlotTransform& e = chart.plotWidget()->transform();
    const AxisMap& b = e.axis(AxisId::Bottom);
    const AxisMap& l = e.axis(AxisId::Left);
    EXPECT_NEAR(l.maximum - l.minimum, 1000.0 * l.length() / b.length(), 1e-9);
    EXPECT_NEAR(chart.sx(), chart.sz(), 1e-12);
    chart.setEqualScale(false);
    EXPECT_EQ(chart.plotWidget()->plot().axis(AxisId::Left).maximum, 100.0);

    // A zoom to the left half doubles sx and cuts the drawing at the frame; a new box undoes it.
    chart.setZoomScroll(true);
    EXPECT_TRUE(chart.isZoomed());
    const double sx = chart.sx();
    const QRectF r = chart.plotWidget()->transform().plotRect();
    chart.plotWidget()->zoomToRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
    EXPECT_NEAR(chart.sx(), 2 * sx, 0.02 * sx); // the frame moves with the labels
    EXPECT_TRUE(chart.plotWidget()->plot().clipSeries());
    chart.NewModel({}, false, 100, 0, 1000, 0);
    EXPECT_DOUBLE_EQ(chart.sx(), sx);
    EXPECT_FALSE(chart.plotWidget()->plot().clipSeries());
}

TEST(SectionView, FitWidthToScaleInsideItsPane) {
    QWidget pane;
    auto* layout = new QHBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chart = new TPolygonChart;
    layout->addWidget(chart);
    pane.resize(800, 300);
    pane.show();
    chart->FitWidthToScale(false); // no model: nothing happens
    EXPECT_EQ(chart->width(), 800);

    chart->NewModel({}, false, 1000, 0, 1000, 0); // a square box
    chart->FitWidthToScale(false);
    EXPECT_LT(chart->width(), 500);
    EXPECT_NEAR(chart->sx(), chart->sz(), 0.02 * chart->sz());
    chart->FitWidthToScale(true);
    EXPECT_EQ(chart->width(), 800);
}

TEST(SectionView, PointerCoordinatesAndNodeUnderThePointer) {
    ShownChart v;
    TPolygonChart& chart = v.chart;
    QSignalSpy moved(&chart, &TPolygonChart::pointerMoved);
    QSignalSpy hovered(&chart, &TPolygonChart::nodeHovered);
    auto move = [&](QPointF pos) {
        QMouseEvent e(QEvent::MouseMove, pos, chart.plotWidget()->mapToGlobal(pos), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart.plotWidget(), &e);
    };
    move(QPointF(300, 150));
    EXPECT_EQ(moved.count(), 0); // no model yet: pointer moves are ignored

    chart.setModel(BoxWithBody(200, 20, 600, 80, 0));
    const PlotTransform& t = chart.plotWidget()->transform();
    const QPointF pixel(std::round(t.axis(AxisId::Bottom).toPixel(400)),
                        std::round(t.axis(AxisId::Left).toPixel(50)));
    move(pixel);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_NEAR(moved[0][0].toDouble(), 400, 0.5 / chart.sx());
    EXPECT_NEAR(moved[0][1].toDouble(), 50, 0.5 / chart.sz());
    EXPECT_TRUE(moved[0][2].toBool());
    move(QPointF(2, 2));
    EXPECT_FALSE(moved.last()[2].toBool());

    move(chart.toPixel({600, 80}) + QPointF(2, 1)); // node 6
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered[0][0].toInt(), 6);
    move(pixel);
    EXPECT_EQ(hovered.last()[0].toInt(), -1);
}

TEST(SectionView, NewModelThroughTheView) {
    TPolygonChart chart;
    chart.NewModel({}, false, 200, 0, 900, 100);
    const ModelState& m = chart.model();
    EXPECT_TRUE(m.present);
    EXPECT_EQ(m.nodes.size(), 4u);
    ASSERT_EQ(m.bodies.size(), 1u);
    EXPECT_EQ(m.bodies[0][0].nodes, (arofintM{0, 1, 2, 3, 0, 3, 2, 1}));
    EXPECT_EQ(chart.shapeCount(), 0);
    const Plot& p = chart.plotWidget()->plot();
    EXPECT_EQ(p.axis(AxisId::Bottom).minimum, 100.0);
    EXPECT_EQ(p.axis(AxisId::Bottom).maximum, 900.0);
    EXPECT_EQ(p.axis(AxisId::Left).maximum, 200.0);
    const PlotSeries& mask = p.series(TPolygonChart::kMaskLayer);
    EXPECT_EQ(mask.x, (std::vector<double>{100, 900}));
    EXPECT_EQ(mask.y, (std::vector<double>{0, 0}));

    // Three ground points inside the box: the mask runs from the top-right corner along them to
    // the top-left corner.
    chart.NewModel({{50, 8}, {300, 0}, {500, 4}, {700, 2}, {950, 6}}, true, 200, 0, 900, 100);
    EXPECT_EQ(m.nodes.size(), 7u);
    EXPECT_EQ(m.bodies[0][0].nodes.size(), 14u);
    EXPECT_EQ(mask.x, (std::vector<double>{900, 700, 500, 300, 100}));
    EXPECT_EQ(mask.y.front(), m.nodes[3].z);
    EXPECT_EQ(mask.y[1], 2.0);
    EXPECT_EQ(mask.y.back(), m.nodes[0].z);
}

TEST(SectionView, ChangeOfTheModelBoxThroughTheView) {
    TPolygonChart chart;
    EXPECT_FALSE(chart.ChangeModelBox(false, 100, 0, 1200, 0)); // no model yet
    chart.setModel(sample::LayeredSection());
    const size_t rings = static_cast<size_t>(chart.shapeCount());

    // Wider to the right and deeper: the right-side nodes follow, the ground is rebuilt.
    ASSERT_TRUE(chart.ChangeModelBox(false, 150, 0, 1200, 0));
    const ModelState& m = chart.model();
    EXPECT_EQ(m.box, (ModelBox{0, 1200, 0, 150}));
    EXPECT_EQ(m.nodes[2].x, 1200.0);
    EXPECT_EQ(m.nodes[2].z, 150.0);
    for (const Tnode& n : m.nodes) {
        if (n.border == kBorderRight) {
            EXPECT_EQ(n.x, 1200.0);
        }
    }
    const Plot& p = chart.plotWidget()->plot();
    EXPECT_EQ(p.axis(AxisId::Bottom).maximum, 1200.0);
    EXPECT_EQ(p.axis(AxisId::Left).maximum, 150.0);
    EXPECT_EQ(static_cast<size_t>(chart.shapeCount()), rings);
    for (size_t j = 1; j < m.bodies.size(); ++j)
        EXPECT_GE(chart.FindShapeOf(static_cast<int>(j), 0), 0);
    EXPECT_EQ(chart.plotWidget()->plot().series(TPolygonChart::kMaskLayer).x.front(), 1200.0);

    // A right side left of the free nodes (the dyke reaches 940 m) keeps the old right; the
    // left of the same request still applies.
    ASSERT_TRUE(chart.ChangeModelBox(true, 150, 0, 900, -100));
    EXPECT_EQ(m.box.right, 1200.0);
    EXPECT_EQ(m.box.left, -100.0);
}

TEST(SectionView, ModelBoxFollowsTheAxes) {
    TPolygonChart chart;
    chart.setModel(sample::LayeredSection());
    PlotAxis& bottom = chart.plotWidget()->plot().axis(AxisId::Bottom);
    bottom.automatic = true; // the extent of the drawn data: 0 .. 1000
    bottom.minimum = -500;
    chart.axisCommand(AxisId::Bottom, TPolygonChart::AxisCommand::Fix);
    EXPECT_FALSE(bottom.automatic);
    EXPECT_EQ(chart.model().box, (ModelBox{0, 1000, 0, 100}));

    chart.plotWidget()->plot().axis(AxisId::Left).maximum = 180;
    chart.followAxes();
    EXPECT_EQ(chart.model().box.bottom, 180.0);
    EXPECT_EQ(chart.model().nodes[1].z, 180.0);

    // Back to the settings at construction: 0 .. 100, which the model still fits.
    chart.axisCommand(AxisId::Left, TPolygonChart::AxisCommand::Default);
    EXPECT_EQ(chart.model().box.bottom, 100.0);
    EXPECT_TRUE(chart.plotWidget()->plot().axis(AxisId::Left).inverted);
}

TEST(SectionView, DepthLabelsAndChangeNotification) {
    ShownChart v;
    TPolygonChart& chart = v.chart;
    chart.NewModel({}, false, 100, 0, 1000, 0);
    chart.setDepthLabelOffset(-250, -1);
    const AxisLayout& left =
        chart.plotWidget()->plotLayout().axes[static_cast<size_t>(AxisId::Left)];
    ASSERT_FALSE(left.ticks.empty());
    EXPECT_EQ(left.ticks.front(), 0.0);
    EXPECT_EQ(left.labels.front(), "250");
    EXPECT_EQ(left.labels.back(), "150");

    QSignalSpy changed(&chart, &TPolygonChart::changemodel);
    chart.RaiseChangeModel();
    EXPECT_EQ(changed.count(), 1);
}

TEST(SectionView, DamagedRingsDoNotBreakDrawing) {
    ShownChart v;
    ModelState m = BoxWithBody(200, 20, 600, 80, 255);
    m.bodies[1][0].nodes.push_back(999); // a node index outside the model
    m.bodies[1][0].params[kSlotLabelMode] = std::string("x");
    v.chart.setModel(m);
    EXPECT_EQ(v.chart.plotWidget()->plot().series(0).shapes[0].x.size(), 4u);
    EXPECT_FALSE(v.image().isNull());
}
