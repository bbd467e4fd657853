#include "section/tpolygonchart.h"

#include "model/background.h"
#include "model/modelbox.h"
#include "numerics/colors.h"
#include "numerics/numbers.h"
#include "numerics/ticks.h"
#include "plot/fontmarkup.h"
#include "plot/plotticks.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kFlatRange = 1e-10;   // an axis range this small gives the scale factor 1
constexpr double kMaskTop = -1000.0;   // the surface mask is filled up to this depth, m
constexpr double kNodeHoverPixels = 4; // a node marker is under the pointer within this distance

const char* const kDensityTitle = "<font name=symbol>s<font name=arial size=-2>a";
const char* const kSusceptTitle = "<font name=symbol>c<font name=arial size=-2>a";

QFont smallFont() {
    QFont f(QStringLiteral("Small Fonts"));
    f.setPointSize(7);
    return f;
}

std::int32_t slotInt(const ParamValue& v, std::int32_t fallback) {
    if (!ParamIsNumber(v)) return fallback;
    const double d = ParamAsNumber(v);
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0) return fallback;
    return static_cast<std::int32_t>(std::lround(d));
}

const std::string* slotText(const ParamValue& v) {
    return std::get_if<std::string>(&v);
}

// Decimals of a colour-bar label: enough to tell v from its neighbour.
int valueDecimals(double v) {
    if (v == 0.0 || !std::isfinite(v)) return 0;
    return std::max(0, static_cast<int>(std::ceil(-std::log10(std::abs(v)))));
}

QString fixedText(double v, int decimals) {
    QString s = QString::number(v, 'f', std::clamp(decimals, 0, 12));
    bool allZero = s.startsWith(u'-');
    for (qsizetype i = 1; allZero && i < s.size(); ++i) {
        allZero = s[i] == u'0' || s[i] == u'.';
    }
    if (allZero) s.remove(0, 1);
    return s;
}

// Scale factor of an axis: pixels per unit, 1 for a flat range or a zero result.
double scaleFactor(const AxisMap& m) {
    const double range = m.maximum - m.minimum;
    if (range <= kFlatRange) return 1.0;
    const double f = m.length() / range;
    return f == 0.0 ? 1.0 : f;
}

TPolygonChart::WorkSeriesFormat formatOf(const PlotSeries& s) {
    return {s.pen, s.lineVisible, s.marker};
}

} // namespace

TPolygonChart::TPolygonChart(QWidget* parent) : QWidget(parent), m_plot(new PlotWidget(this)) {
    m_plot->setGeometry(rect());
    m_plot->installEventFilter(this);
    m_plot->setZoomEnabled(false);
    m_plot->setPanEnabled(false);

    Plot& p = m_plot->plot();
    p.setBackground(Qt::white);
    p.setLegendVisible(false);
    p.setClipSeries(false);
    p.setMargins(QMargins(25, 1, 70, 10));
    p.setTitle(QStringLiteral("Cross-section"));
    p.setTitleVisible(true);
    p.titleFont() = smallFont();

    PlotAxis& bottom = p.axis(AxisId::Bottom);
    bottom.minimum = 0;
    bottom.maximum = 1000;
    bottom.lineWidth = 0;
    bottom.grid = false;
    PlotAxis& left = p.axis(AxisId::Left);
    left.inverted = true;
    left.minimum = 0;
    left.maximum = 100;
    left.lineWidth = 1;
    left.grid = false;
    left.title = QStringLiteral("z");
    left.startPercent = 5;
    p.axis(AxisId::Right).visible = false;

    const QColor red = WinColorToQColor(255);

    PlotSeries& shapes = p.addSeries(SeriesKind::Polygon, QStringLiteral("shapes"));
    shapes.marksVisible = true;
    shapes.marksFont = smallFont();
    shapes.marksColor = Qt::black;

    PlotSeries& nodes = p.addSeries(SeriesKind::Point, QStringLiteral("nodes"));
    nodes.marker.shape = MarkerShape::Circle;
    nodes.marker.horizSize = nodes.marker.vertSize = 2;
    nodes.marker.pen = QPen(Qt::black, 1);
    nodes.marker.brush = QBrush(Qt::SolidPattern);

    PlotSeries& work2 = p.addSeries(SeriesKind::Line, QStringLiteral("work series 2"));
    work2.pen = QPen(red, 1, Qt::DotLine);
    work2.marker.shape = MarkerShape::Circle;
    work2.marker.horizSize = work2.marker.vertSize = 3;
    work2.marker.pen = QPen(red, 1);
    work2.marker.brush = QBrush(red);

    PlotSeries& work1 = p.addSeries(SeriesKind::Line, QStringLiteral("work series 1"));
    work1.pen = QPen(red, 1);
    work1.marker.shape = MarkerShape::Circle;
    work1.marker.horizSize = work1.marker.vertSize = 3;
    work1.marker.pen = QPen(red, 1);
    work1.marker.brush = QBrush(Qt::NoBrush);

    PlotSeries& mask = p.addSeries(SeriesKind::Area, QStringLiteral("mask"));
    mask.brush = QBrush(Qt::white);
    mask.pen = QPen(Qt::NoPen);
    mask.lineVisible = false;
    mask.areaOrigin = kMaskTop;

    PlotSeries& work3 = p.addSeries(SeriesKind::Point, QStringLiteral("work series 3"));
    work3.marker.shape = MarkerShape::Circle;
    work3.marker.horizSize = work3.marker.vertSize = 2;
    work3.marker.pen = QPen(Qt::black, 1);
    work3.marker.brush = QBrush(WinColorToQColor(65280));

    PlotSeries& obs = p.addSeries(SeriesKind::Point, QStringLiteral("observation points"));
    obs.marker.shape = MarkerShape::Circle;
    obs.marker.horizSize = obs.marker.vertSize = 1;
    obs.marker.pen = QPen(red, 1);
    obs.marker.brush = QBrush(red);

    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        m_axisDefaults[static_cast<size_t>(id)] = p.axis(id);
    }
    for (int i = 0; i < p.seriesCount(); ++i) p.series(i).showInLegend = false;
    m_workDefaults = {formatOf(work1), formatOf(work2), formatOf(work3)};

    rebuildColorTable();
    p.setAfterDrawPainter(
        [this](QPainter& painter, const PlotTransform& t) { paintColorBar(painter, t); });

    // Mouse zooms and pans change the axes: the scale factors follow.
    connect(m_plot, &PlotWidget::zoomed, this, &TPolygonChart::UpdateScales);
    connect(m_plot, &PlotWidget::panned, this, &TPolygonChart::UpdateScales);
    connect(m_plot, &PlotWidget::zoomReset, this, &TPolygonChart::UpdateScales);
}

TPolygonChart::~TPolygonChart() = default;

// ---- model ---------------------------------------------------------------------------------

ModelState& TPolygonChart::model() {
    return m_model;
}

const ModelState& TPolygonChart::model() const {
    return m_model;
}

void TPolygonChart::setModel(const ModelState& m) {
    m_model = m;
    setAxesToBox();
    RebuildShapes();
}

void TPolygonChart::NewModel(const arofcomplexM& topo, bool topoPresent, double bottom, double top,
                             double right, double left) {
    kv::NewModel(m_model, topo, topoPresent, ModelBox{left, right, top, bottom});
    setAxesToBox();
    RebuildShapes();
}

bool TPolygonChart::ChangeModelBox(bool skipRebuild, double bottom, double top, double right,
                                   double left) {
    return ChangeModelBox(skipRebuild, ModelBox{left, right, top, bottom});
}

bool TPolygonChart::ChangeModelBox(bool skipRebuild, const ModelBox& box) {
    if (!m_model.present) return false;
    const BackgroundRebuild rebuild = [](ModelState& m, const ModelBox& oldBox,
                                         const ModelBox& newBox) {
        RebuildBackground(m, oldBox, newBox);
    };
    if (!kv::ChangeModelBox(m_model, skipRebuild, box, rebuild)) return false;
    setAxesToBox();
    RebuildShapes();
    return true;
}

void TPolygonChart::setAxesToBox() {
    m_plot->forgetZoom();
    Plot& p = m_plot->plot();
    PlotAxis& bottom = p.axis(AxisId::Bottom);
    bottom.automatic = false;
    bottom.minimum = m_model.box.left;
    bottom.maximum = m_model.box.right;
    PlotAxis& left = p.axis(AxisId::Left);
    left.automatic = false;
    left.minimum = m_model.box.top;
    left.maximum = m_model.box.bottom;
    UpdateScales();
}

void TPolygonChart::setObservationPoints(const arofcomplexM& gravity,
                                         const arofcomplexM& magnetic) {
    PlotSeries& s = layer(kObservationLayer);
    s.clear();
    s.x.reserve(gravity.size() + magnetic.size());
    s.y.reserve(gravity.size() + magnetic.size());
    for (const TPoint& pt : gravity) s.addPoint(pt.x, pt.z);
    for (const TPoint& pt : magnetic) s.addPoint(pt.x, pt.z);
}

// ---- colour scale --------------------------------------------------------------------------

void TPolygonChart::setColorBarMode(int mode) {
    if (mode < kColorBarNone || mode > kColorBarMagnetic) return;
    m_colorBarMode = mode;
    RebuildShapes();
}

int TPolygonChart::colorBarMode() const {
    return m_colorBarMode;
}

bool TPolygonChart::setColorScaleRange(double minimum, double maximum) {
    // The lookup divides by the range: an empty or reversed range is refused.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) return false;
    m_scaleMin = minimum;
    m_scaleMax = maximum;
    rebuildColorTable();
    RebuildShapes();
    return true;
}

void TPolygonChart::setPaletteColors(const arofintM& keys) {
    if (keys.empty()) return;
    m_palette = keys;
    rebuildColorTable();
    RebuildShapes();
}

void TPolygonChart::rebuildColorTable() {
    const ColorToRgbFn toRgb = [](std::int32_t c) { return QColorToWinColor(WinColorToQColor(c)); };
    m_colorTable =
        InterpolateColors(kPaletteSteps, m_palette, static_cast<int>(m_palette.size()) - 1, toRgb);
    m_plot->update();
}

std::int32_t TPolygonChart::ScaleColor(double v) const {
    if (m_colorTable.empty()) return 0;
    if (std::isnan(v)) v = m_scaleMin;
    v = std::clamp(v, m_scaleMin, m_scaleMax);
    const double idx = RoundHalfEven((m_scaleMax - v) * kPaletteSteps / (m_scaleMax - m_scaleMin));
    const auto last = static_cast<double>(m_colorTable.size() - 1);
    return m_colorTable[static_cast<size_t>(std::clamp(idx, 0.0, last))];
}

// ---- view settings -------------------------------------------------------------------------

void TPolygonChart::setDepthLabelOffset(double offset, double factor) {
    PlotAxis& a = m_plot->plot().axis(AxisId::Left);
    a.labelOffset = offset;
    a.labelFactor = factor;
}

void TPolygonChart::setDepthLabelFactor(double factor) {
    m_plot->plot().axis(AxisId::Left).labelFactor = factor;
}

double TPolygonChart::depthLabelOffset() const {
    return m_plot->plot().axis(AxisId::Left).labelOffset;
}

double TPolygonChart::depthLabelFactor() const {
    return m_plot->plot().axis(AxisId::Left).labelFactor;
}

void TPolygonChart::setEqualScale(bool on) {
    m_equalScale = on;
    if (!on) m_plot->plot().axis(AxisId::Left).maximum = m_model.box.bottom;
    UpdateScales();
}

void TPolygonChart::setZoomScroll(bool on) {
    m_zoomScroll = on;
    m_plot->setZoomEnabled(on);
    m_plot->setPanEnabled(on);
    UpdateScales();
}

bool TPolygonChart::isZoomed() const {
    return m_zoomScroll;
}

void TPolygonChart::setNodeColors(const NodeColors& c) {
    m_nodeColors = c;
    RebuildNodeMarkers();
}

QFont TPolygonChart::labelFont() const {
    return layer(kShapesLayer).marksFont;
}

void TPolygonChart::setLabelFont(const QFont& f) {
    layer(kShapesLayer).marksFont = f;
}

QMargins TPolygonChart::chartMargins() const {
    return m_plot->plot().margins();
}

void TPolygonChart::setChartMargins(const QMargins& m) {
    m_plot->plot().setMargins(m);
    UpdateScales();
}

TPolygonChart::WorkSeriesFormat TPolygonChart::workSeriesFormat(int index) const {
    static constexpr Layer layers[3] = {kWork1Layer, kWork2Layer, kWork3Layer};
    if (index < 1 || index > 3) return {};
    return formatOf(layer(layers[index - 1]));
}

void TPolygonChart::setWorkSeriesFormat(int index, const WorkSeriesFormat& f) {
    static constexpr Layer layers[3] = {kWork1Layer, kWork2Layer, kWork3Layer};
    if (index < 1 || index > 3) return;
    PlotSeries& s = layer(layers[index - 1]);
    s.pen = f.pen;
    s.lineVisible = f.lineVisible;
    s.marker = f.marker;
}

void TPolygonChart::restoreWorkSeriesDefaults() {
    for (int i = 1; i <= 3; ++i) setWorkSeriesFormat(i, m_workDefaults[static_cast<size_t>(i - 1)]);
}

// ---- shapes --------------------------------------------------------------------------------

PlotSeries& TPolygonChart::layer(Layer l) {
    return m_plot->plot().series(l);
}

const PlotSeries& TPolygonChart::layer(Layer l) const {
    return std::as_const(*m_plot).plot().series(l);
}

void TPolygonChart::fillShape(PlotShape& shape, const Polygon& ring) const {
    shape.x.clear();
    shape.y.clear();
    shape.x.reserve(ring.nodes.size());
    shape.y.reserve(ring.nodes.size());
    const auto count = static_cast<std::int32_t>(m_model.nodes.size());
    for (std::int32_t n : ring.nodes) {
        if (n < 0 || n >= count) continue; // a ring read from a damaged block
        const Tnode& node = m_model.nodes[static_cast<size_t>(n)];
        shape.x.push_back(node.x);
        shape.y.push_back(node.z);
    }
}

void TPolygonChart::RebuildShapes() {
    PlotSeries& series = layer(kShapesLayer);
    series.shapes.clear();
    m_shapeStyles.clear();
    for (size_t j = 0; j < m_model.bodies.size(); ++j) {
        SPolygon& body = m_model.bodies[j];
        for (size_t k = 0; k < body.size(); ++k) {
            if (j == 0 && k == 0) {
                body[k].params[kSlotShapeId] = std::int32_t{-1};
                continue;
            }
            PlotShape& shape = series.addShape();
            fillShape(shape, body[k]);
            body[k].params[kSlotShapeId] = std::int32_t{shape.id};
            m_shapeStyles.emplace_back();
            ApplyShapeStyle(static_cast<int>(j), static_cast<int>(k),
                            static_cast<int>(series.shapes.size()) - 1);
        }
    }
    RebuildNodeMarkers();
    RebuildSurfaceMask();
}

void TPolygonChart::AddShape(int j, int k) {
    if (j < 0 || j >= static_cast<int>(m_model.bodies.size())) return;
    SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (k < 0 || k >= static_cast<int>(body.size())) return;
    PlotSeries& series = layer(kShapesLayer);
    PlotShape& shape = series.addShape();
    fillShape(shape, body[static_cast<size_t>(k)]);
    body[static_cast<size_t>(k)].params[kSlotShapeId] = std::int32_t{shape.id};
    m_shapeStyles.emplace_back();
    ApplyShapeStyle(j, k, static_cast<int>(series.shapes.size()) - 1);
    RebuildNodeMarkers();
}

void TPolygonChart::RefreshShapes(const arofintM& bodies, const arofintM& subPolygons,
                                  const arofintM& positions) {
    PlotSeries& series = layer(kShapesLayer);
    const size_t n = std::min({bodies.size(), subPolygons.size(), positions.size()});
    for (size_t i = 0; i < n; ++i) {
        const int j = bodies[i];
        const int k = subPolygons[i];
        const int pos = positions[i];
        if (pos < 0 || pos >= static_cast<int>(series.shapes.size())) continue;
        if (j < 0 || j >= static_cast<int>(m_model.bodies.size())) continue;
        SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
        if (k < 0 || k >= static_cast<int>(body.size())) continue;
        PlotShape& shape = series.shapes[static_cast<size_t>(pos)];
        fillShape(shape, body[static_cast<size_t>(k)]);
        ApplyShapeStyle(j, k, pos);
        body[static_cast<size_t>(k)].params[kSlotShapeId] = std::int32_t{shape.id};
    }
    RebuildNodeMarkers();
}

void TPolygonChart::RefreshShapes() {
    arofintM bodies, subs, positions;
    for (size_t j = 0; j < m_model.bodies.size(); ++j) {
        for (size_t k = 0; k < m_model.bodies[j].size(); ++k) {
            if (j == 0 && k == 0) continue;
            bodies.push_back(static_cast<std::int32_t>(j));
            subs.push_back(static_cast<std::int32_t>(k));
            positions.push_back(FindShapeOf(static_cast<int>(j), static_cast<int>(k)));
        }
    }
    RefreshShapes(bodies, subs, positions);
}

int TPolygonChart::FindShapeOf(int j, int k) const {
    if (j < 0 || j >= static_cast<int>(m_model.bodies.size())) return -1;
    const SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (k < 0 || k >= static_cast<int>(body.size())) return -1;
    const std::int32_t id = slotInt(body[static_cast<size_t>(k)].params[kSlotShapeId], -1);
    if (id < 0) return -1;
    const std::vector<PlotShape>& shapes = layer(kShapesLayer).shapes;
    for (size_t i = shapes.size(); i-- > 0;) {
        if (shapes[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void TPolygonChart::ApplyShapeStyle(int j, int k, int shape) {
    if (j < 0 || j >= static_cast<int>(m_model.bodies.size())) return;
    const SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (k < 0 || k >= static_cast<int>(body.size())) return;
    if (shape < 0 || shape >= static_cast<int>(m_shapeStyles.size())) return;
    const ParamSlots& p = body[static_cast<size_t>(k)].params;
    ShapeStyle& style = m_shapeStyles[static_cast<size_t>(shape)];

    // A text that does not decode leaves that part of the look as it was.
    if (m_colorBarMode != kColorBarNone) {
        const std::int32_t c =
            ScaleColor(ParamAsNumber(p[static_cast<size_t>(9 + m_colorBarMode)]));
        style.color = c;
        style.brush.color = c;
        style.brush.style = kBrushSolid;
    } else {
        style.color = slotInt(p[kSlotColor], style.color);
        if (const std::string* t = slotText(p[kSlotBrush])) {
            if (auto b = DecodeBrush(*t)) style.brush = *b;
        }
    }
    if (const std::string* t = slotText(p[kSlotPen])) {
        if (auto pen = DecodePen(*t)) style.pen = *pen;
    }
    if (const std::string* t = slotText(p[kSlotGradient])) {
        if (auto g = DecodeGradient(*t)) style.gradient = *g;
    }

    PlotShape& s = layer(kShapesLayer).shapes[static_cast<size_t>(shape)];
    ApplyStyleToPlotShape(style, s);

    const std::string density = NumToText(1, 1, ParamAsNumber(p[kSlotDensity]));
    const std::string suscept = NumToText(1, 1, ParamAsNumber(p[kSlotSuscept]));
    switch (slotInt(p[kSlotLabelMode], -1)) {
    case 0:
        s.label = QStringLiteral(" ");
        break;
    case 1:
        s.label = QString::fromStdString(density);
        break;
    case 2:
        s.label = QString::fromStdString(suscept);
        break;
    case 3:
        s.label = QString::fromStdString(density + " " + suscept);
        break;
    case 4: {
        const std::string* t = slotText(p[kSlotLabelText]);
        s.label = t ? QString::fromStdString(*t) : QString();
        break;
    }
    default: // leaves the label as it was
        break;
    }
}

void TPolygonChart::StoreShapeStyle(int j, int k, int shape) {
    if (j < 0 || j >= static_cast<int>(m_model.bodies.size())) return;
    SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (k < 0 || k >= static_cast<int>(body.size())) return;
    if (shape < 0 || shape >= static_cast<int>(m_shapeStyles.size())) return;
    ParamSlots& p = body[static_cast<size_t>(k)].params;
    const ShapeStyle& style = m_shapeStyles[static_cast<size_t>(shape)];
    // Under a colour bar the shape shows the scale's colour, not the ring's own.
    if (m_colorBarMode == kColorBarNone) {
        p[kSlotColor] = style.color;
        p[kSlotBrush] = EncodeBrush(style.brush);
    }
    p[kSlotPen] = EncodePen(style.pen);
    p[kSlotGradient] = EncodeGradient(style.gradient);
    p[kSlotLabelText] = layer(kShapesLayer).shapes[static_cast<size_t>(shape)].label.toStdString();
    for (size_t slot : {5, 6, 9, 14, 15, 16, 17, 18}) p[slot] = std::string("*");
}

ShapeStyle TPolygonChart::shapeStyle(int shape) const {
    if (shape < 0 || shape >= static_cast<int>(m_shapeStyles.size())) return {};
    return m_shapeStyles[static_cast<size_t>(shape)];
}

void TPolygonChart::setShapeStyle(int shape, const ShapeStyle& style) {
    if (shape < 0 || shape >= static_cast<int>(m_shapeStyles.size())) return;
    m_shapeStyles[static_cast<size_t>(shape)] = style;
    ApplyStyleToPlotShape(style, layer(kShapesLayer).shapes[static_cast<size_t>(shape)]);
}

QString TPolygonChart::shapeLabel(int shape) const {
    const std::vector<PlotShape>& shapes = layer(kShapesLayer).shapes;
    if (shape < 0 || shape >= static_cast<int>(shapes.size())) return {};
    return shapes[static_cast<size_t>(shape)].label;
}

int TPolygonChart::shapeCount() const {
    return static_cast<int>(layer(kShapesLayer).shapes.size());
}

void TPolygonChart::RebuildNodeMarkers() {
    PlotSeries& s = layer(kNodeLayer);
    s.clear();
    m_markerNodes.clear();
    if (!m_model.present) return;
    const QRgb external = WinColorToQColor(m_nodeColors.external).rgb();
    const QRgb fixed = WinColorToQColor(m_nodeColors.fixed).rgb();
    const QRgb internal = WinColorToQColor(m_nodeColors.internal).rgb();
    const QRgb border = WinColorToQColor(m_nodeColors.border).rgb();
    const size_t n = m_model.nodes.size();
    if (n > 4) {
        s.x.reserve(n - 4);
        s.y.reserve(n - 4);
        s.pointColors.reserve(n - 4);
        m_markerNodes.reserve(n - 4);
    }
    // Nodes 0..3 are the box corners and get no marker.
    for (size_t i = 4; i < n; ++i) {
        const Tnode& node = m_model.nodes[i];
        s.addPoint(node.x, node.z);
        QRgb c = external;
        if (node.border >= 1) {
            c = border;
        } else if (node.fixed) {
            c = fixed;
        } else if (node.status == 2) {
            c = internal;
        }
        s.pointColors.push_back(c);
        m_markerNodes.push_back(static_cast<std::int32_t>(i));
    }
}

void TPolygonChart::RebuildSurfaceMask() {
    PlotSeries& mask = layer(kMaskLayer);
    mask.clear();
    if (!m_model.present) return;
    const ModelBox& box = m_model.box;
    const auto flat = [&] {
        mask.clear();
        mask.addPoint(box.left, 0.0);
        mask.addPoint(box.right, 0.0);
    };
    if (!m_model.topoPresent || m_model.bodies.empty() || m_model.bodies[0].empty()) {
        flat();
        return;
    }
    // From the top-right corner (node 3) along the ground surface to the top-left one (node 0).
    const arofintM& ring = m_model.bodies[0][0].nodes;
    const auto count = static_cast<std::int32_t>(m_model.nodes.size());
    bool started = false;
    bool ended = false;
    for (std::int32_t n : ring) {
        if (!started && n != 3) continue;
        started = true;
        if (n < 0 || n >= count) continue;
        const Tnode& node = m_model.nodes[static_cast<size_t>(n)];
        mask.addPoint(node.x, node.z);
        if (n == 0) {
            ended = true;
            break;
        }
    }
    if (!ended || mask.count() < 2) flat(); // not a background ring
}

// ---- scales --------------------------------------------------------------------------------

void TPolygonChart::syncPlotGeometry() {
    // The plotting rectangle must be the final one: let a parent layout place the view first.
    if (QWidget* pane = parentWidget(); pane && pane->layout()) pane->layout()->activate();
    if (m_plot->geometry() != rect()) m_plot->setGeometry(rect());
}

void TPolygonChart::UpdateScales() {
    syncPlotGeometry();
    // Shapes, markers and the mask may run over the frame of the whole box (markers on its sides
    // stay whole), but a zoomed detail is cut at the frame so that it does not cover the axes.
    if (std::as_const(*m_plot).plot().clipSeries() != m_plot->isZoomed()) {
        m_plot->plot().setClipSeries(m_plot->isZoomed());
    }
    if (!m_zoomScroll && m_equalScale) {
        // The depth axis' labels take room beside it, so its length can change with its range:
        // settle in a few rounds.
        for (int round = 0; round < 3; ++round) {
            const PlotTransform& t = m_plot->transform();
            const AxisMap& b = t.axis(AxisId::Bottom);
            const AxisMap& l = t.axis(AxisId::Left);
            if (!(b.length() > 0) || !(b.maximum - b.minimum > kFlatRange)) break;
            const double maximum = (b.maximum - b.minimum) / b.length() * l.length() + l.minimum;
            if (std::as_const(*m_plot).plot().axis(AxisId::Left).maximum == maximum) break;
            m_plot->plot().axis(AxisId::Left).maximum = maximum;
        }
    }
    const PlotTransform& t = m_plot->transform();
    m_sx = scaleFactor(t.axis(AxisId::Bottom));
    m_sz = scaleFactor(t.axis(AxisId::Left));
}

void TPolygonChart::FitWidthToScale(bool fillPane) {
    if (!m_model.present) return;
    QWidget* pane = parentWidget();
    QLayout* paneLayout = pane ? pane->layout() : nullptr;
    if (fillPane) {
        setMaximumWidth(QWIDGETSIZE_MAX);
        if (paneLayout) {
            paneLayout->setAlignment(this, Qt::Alignment());
        } else if (pane) {
            setGeometry(pane->contentsRect());
        }
    } else {
        syncPlotGeometry();
        const PlotTransform& t = m_plot->transform();
        const AxisMap& b = t.axis(AxisId::Bottom);
        const AxisMap& l = t.axis(AxisId::Left);
        const double zRange = std::abs(l.maximum - l.minimum);
        const double xRange = std::abs(b.maximum - b.minimum);
        if (zRange > 0) {
            const double w = t.plotRect().width();
            const double pixels = std::abs(l.toPixel(l.maximum) - l.toPixel(l.minimum));
            const int current = width();
            const int wanted =
                static_cast<int>(std::lround(current - w + xRange * pixels / zRange));
            if (std::abs(wanted - current) > 3 && wanted > 0) {
                if (paneLayout) {
                    paneLayout->setAlignment(this, Qt::AlignLeft);
                    setMaximumWidth(wanted);
                } else {
                    resize(wanted, height());
                }
            }
        }
    }
    UpdateScales();
}

double TPolygonChart::ScreenDistance(const TPoint& p, const TPoint& q) {
    const PlotTransform& t = m_plot->transform();
    const AxisMap& b = t.axis(AxisId::Bottom);
    const AxisMap& l = t.axis(AxisId::Left);
    const double dz = std::abs(p.z - q.z) * l.length() / (l.maximum - l.minimum);
    const double dx = std::abs(p.x - q.x) * b.length() / (b.maximum - b.minimum);
    return std::sqrt(dz * dz + dx * dx);
}

void TPolygonChart::RaiseChangeModel() {
    emit changemodel();
}

PlotWidget* TPolygonChart::plotWidget() {
    return m_plot;
}

double TPolygonChart::sx() const {
    return m_sx;
}

double TPolygonChart::sz() const {
    return m_sz;
}

TPoint TPolygonChart::toWorld(QPointF pixel) {
    const QPointF w = m_plot->toWorld(pixel);
    return {w.x(), w.y()};
}

QPointF TPolygonChart::toPixel(const TPoint& p) {
    return m_plot->toPixel(p.x, p.z);
}

// ---- drawing -------------------------------------------------------------------------------

void TPolygonChart::paint(QPainter& p, const QRectF& rect) {
    std::as_const(*m_plot).plot().paint(p, rect);
}

void TPolygonChart::paintColorBar(QPainter& p, const PlotTransform& t) const {
    if (m_colorBarMode == kColorBarNone || m_colorTable.empty()) return;
    const QRectF plot = t.plotRect();
    const AxisMap& left = t.axis(AxisId::Left);
    const double x0 = plot.right() + m_barGap;
    const double y0 = std::min(left.p0, left.p1);
    const int h = static_cast<int>(std::lround(std::abs(y0 - plot.bottom())));
    if (h <= 0) return;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Rows from the maximum (first table entry) at the top to the minimum at the bottom.
    const double step = static_cast<double>(kPaletteSteps) / h;
    const auto last = static_cast<double>(m_colorTable.size() - 1);
    double acc = 0;
    for (int i = 0; i <= h; ++i) {
        const double idx = std::clamp(RoundHalfEven(acc), 0.0, last);
        p.setPen(QPen(WinColorToQColor(m_colorTable[static_cast<size_t>(idx)]), 1));
        p.drawLine(QPointF(x0, y0 + i), QPointF(x0 + m_barWidth, y0 + i));
        acc += step;
    }

    // The scale along the bar's right edge.
    const Plot& plotObj = std::as_const(*m_plot).plot();
    const QTransform w = p.worldTransform();
    const double painterScale = std::sqrt(std::abs(w.m11() * w.m22() - w.m12() * w.m21()));
    const double fontScale = painterScale > 0 ? 1.0 / painterScale : 1.0;
    const QFont font = plotObj.drawingFont(plotObj.axis(AxisId::Left).labelFont, fontScale);
    const QFontMetricsF fm(font, p.device());
    const double xe = x0 + m_barWidth;
    p.setPen(QPen(Qt::black, 1));
    p.setFont(font);
    p.setBackground(Qt::white);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawLine(QPointF(xe, y0), QPointF(xe, y0 + h));

    const QtTextMetrics metrics(font, p.device());
    // From the maximum at the top down to the minimum, so that the overlap test looks upward.
    arofdoubleM ticks = NiceTicksVertical(metrics, h, m_scaleMin, m_scaleMax);
    std::reverse(ticks.begin(), ticks.end());
    const double range = m_scaleMax - m_scaleMin;
    const double textHeight = fm.boundingRect(QStringLiteral("123456789")).height();
    const auto yOf = [&](double v) { return y0 + (m_scaleMax - v) / range * h; };
    double previousBottom = -1e300;
    int previousDecimals = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const double v = ticks[i];
        const double y = yOf(v);
        p.drawLine(QPointF(xe, y), QPointF(xe + 4, y));
        if (i > 0) {
            const double mid = (y + yOf(ticks[i - 1])) / 2;
            p.drawLine(QPointF(xe, mid), QPointF(xe + 2, mid));
        }
        int decimals = 0;
        if (ticks.size() == 1) {
            decimals = valueDecimals(v);
        } else if (i + 1 < ticks.size()) {
            const double next = ticks[i + 1];
            decimals = std::max({valueDecimals(v), valueDecimals(next), valueDecimals(next - v)});
        } else {
            decimals = previousDecimals;
        }
        previousDecimals = decimals;
        const double top = y - textHeight / 2;
        const bool end = i == 0 || i + 1 == ticks.size();
        if (!end && (top < previousBottom || top + textHeight > y0 + h)) continue;
        p.drawText(QPointF(xe + 6, top + fm.ascent()), fixedText(v, decimals));
        previousBottom = top + textHeight;
    }
    p.setBackgroundMode(Qt::TransparentMode);

    const RichText title(
        QString::fromLatin1(m_colorBarMode == kColorBarGravity ? kDensityTitle : kSusceptTitle),
        font, p.device());
    title.draw(p, QPointF(x0 + 3, y0 - 15));
    p.restore();
}

// ---- axis menu -----------------------------------------------------------------------------

void TPolygonChart::followAxes() {
    const Plot& p = std::as_const(*m_plot).plot();
    const auto [left, right] = p.effectiveRange(AxisId::Bottom);
    const auto [top, bottom] = p.effectiveRange(AxisId::Left);
    ChangeModelBox(false, bottom, top, right, left);
    UpdateScales();
}

void TPolygonChart::axisCommand(AxisId axis, AxisCommand command) {
    switch (command) {
    case AxisCommand::Options:
        if (!editAxisRange(axis)) return;
        break;
    case AxisCommand::Default:
        m_plot->plot().axis(axis) = m_axisDefaults[static_cast<size_t>(axis)];
        break;
    case AxisCommand::Fix: {
        // The axis keeps the range it shows.
        const auto [lo, hi] = std::as_const(*m_plot).plot().effectiveRange(axis);
        PlotAxis& a = m_plot->plot().axis(axis);
        a.automatic = false;
        a.minimum = lo;
        a.maximum = hi;
        break;
    }
    }
    followAxes();
}

bool TPolygonChart::editAxisRange(AxisId axis) {
    const auto [lo, hi] = std::as_const(*m_plot).plot().effectiveRange(axis);
    QDialog dialog(this);
    dialog.setWindowTitle(axis == AxisId::Bottom ? tr("Bottom axis") : tr("Left axis"));
    auto* form = new QFormLayout(&dialog);
    auto* minimum = new QLineEdit(QString::fromStdString(NumToText(3, 1, lo)), &dialog);
    auto* maximum = new QLineEdit(QString::fromStdString(NumToText(3, 1, hi)), &dialog);
    form->addRow(tr("Minimum"), minimum);
    form->addRow(tr("Maximum"), maximum);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    // An entry that does not parse keeps the old value.
    double a = ParseFloat(minimum->text().toStdString());
    double b = ParseFloat(maximum->text().toStdString());
    if (a == kMissing) a = lo;
    if (b == kMissing) b = hi;
    if (!(a < b)) return false;
    PlotAxis& ax = m_plot->plot().axis(axis);
    ax.automatic = false;
    ax.minimum = a;
    ax.maximum = b;
    return true;
}

bool TPolygonChart::axisMenuAt(QPointF pos, QPoint globalPos) {
    const QRectF plot = m_plot->transform().plotRect();
    AxisId axis;
    if (pos.y() > plot.bottom() && pos.x() >= plot.left() && pos.x() <= plot.right()) {
        axis = AxisId::Bottom;
    } else if (pos.x() < plot.left() && pos.y() >= plot.top() && pos.y() <= plot.bottom()) {
        axis = AxisId::Left;
    } else {
        return false;
    }
    QMenu menu(this);
    QAction* options = menu.addAction(tr("Options"));
    QAction* defaults = menu.addAction(tr("Default"));
    QAction* fix = menu.addAction(tr("Fix"));
    const QAction* chosen = menu.exec(globalPos);
    if (chosen == options) axisCommand(axis, AxisCommand::Options);
    if (chosen == defaults) axisCommand(axis, AxisCommand::Default);
    if (chosen == fix) axisCommand(axis, AxisCommand::Fix);
    return true;
}

// ---- events --------------------------------------------------------------------------------

void TPolygonChart::pointerMove(QPointF pos) {
    if (!m_model.present) return;
    const PlotTransform& t = m_plot->transform();
    const QPointF w = t.toWorld(pos);
    emit pointerMoved(w.x(), w.y(), t.plotRect().contains(pos));

    const PlotSeries& markers = layer(kNodeLayer);
    int hovered = -1;
    double best = kNodeHoverPixels * kNodeHoverPixels;
    for (size_t i = 0; i < markers.x.size() && i < m_markerNodes.size(); ++i) {
        const QPointF c = t.toPixel(markers.x[i], markers.y[i]);
        const double dx = c.x() - pos.x();
        const double dy = c.y() - pos.y();
        const double d = dx * dx + dy * dy;
        if (d <= best) {
            best = d;
            hovered = m_markerNodes[i];
        }
    }
    if (hovered != m_hoveredNode) {
        m_hoveredNode = hovered;
        emit nodeHovered(hovered);
    }
}

bool TPolygonChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_plot) {
        if (event->type() == QEvent::MouseMove) {
            pointerMove(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton && (e->modifiers() & Qt::ShiftModifier) &&
                axisMenuAt(e->position(), e->globalPosition().toPoint())) {
                return true;
            }
        } else if (event->type() == QEvent::Leave && m_hoveredNode != -1) {
            m_hoveredNode = -1;
            emit nodeHovered(-1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPolygonChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_plot->setGeometry(rect());
    UpdateScales();
}

} // namespace kv
