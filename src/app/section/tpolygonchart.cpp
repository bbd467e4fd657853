/*
 * A widget that shows a cross-section model as a plot and lets the user edit it with the mouse.
 * The model lives in a SurveyDocument: an outside one, or one the widget owns when none is passed.
 * The document's signals drive redrawing. m_shapes turns the model's rings and nodes into plot
 * series, and m_editor receives the mouse gestures that eventFilter takes from the covering
 * PlotWidget. setAxesToBox ties the axes to the model box, and UpdateScales settles the margins,
 * the equal scale and the pixels-per-unit factors m_sx and m_sz after each geometry change. A
 * colour mode tints the shapes by density or susceptibility through m_colorScale, using one range
 * per quantity that either the user sets or the model's values supply.
 */
#include "section/tpolygonchart.h"

#include "dialogs/tbsetup.h"
#include "model/background.h"
#include "model/modelbox.h"
#include "model/modelindex.h"
#include "numerics/interpolate.h"
#include "numerics/numbers.h"
#include "plot/fontmarkup.h"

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
#include <utility>

namespace kv {

namespace {

// Guards both scaleFactor and the equal-scale loop in UpdateScales against dividing by a near-zero
// range.
constexpr double kFlatRange = 1e-10;   // an axis range this small gives the scale factor 1
constexpr double kMaskTop = -1000.0;   // the surface mask is filled up to this depth, m
// pointerMove compares it squared against squared pixel distances: 4 px becomes 16 px².
constexpr double kNodeHoverPixels = 4; // a node marker is under the pointer within this distance

// The colour bar's titles: the quantity's symbol and its unit.
const char* const kColorBarTitles[2] = {"<font name=symbol>s<font name=arial>, g/cm\u00b3",
                                        "<font name=symbol>c<font name=arial>, 10\u207b\u2075 CGS"};

// Used for the plot title and the shapes' marks at point size 7.
QFont smallFont() {
    QFont f(QStringLiteral("Small Fonts"));
    f.setPointSize(7);
    return f;
}

// Scale factor of an axis: pixels per unit, 1 for a flat range or a zero result.
double scaleFactor(const AxisMap& m) {
    // Example: an axis from 0 to 1000 drawn over 500 px gives 0.5 pixels per unit; a range of
    // 1e-11 or less gives 1.
    const double range = m.maximum - m.minimum;
    if (range <= kFlatRange) return 1.0;
    const double f = m.length() / range;
    return f == 0.0 ? 1.0 : f;
}

// Copies just the three style fields a work series format carries, for the defaults taken at
// construction and for workSeriesFormat.
TPolygonChart::WorkSeriesFormat formatOf(const PlotSeries& s) {
    return {s.pen, s.lineVisible, s.marker};
}

} // namespace

// These initialisers read earlier members (the owned document, then the plot and the document), so
// they depend on the members being declared in this order.
TPolygonChart::TPolygonChart(QWidget* parent, SurveyDocument* document)
    : QWidget(parent), m_plot(new PlotWidget(this)),
      m_ownDocument(document ? nullptr : std::make_unique<SurveyDocument>()),
      m_document(document ? document : m_ownDocument.get()),
      m_shapes(m_document->model(), *m_plot, {kShapesLayer, kNodeLayer, kMaskLayer}) {
    // The plot covers the whole widget; the event filter routes its mouse events through
    // eventFilter below.
    m_plot->setGeometry(rect());
    m_plot->installEventFilter(this);
    // Mouse zoom and pan stay off until setZoomScroll turns them on.
    m_plot->setZoomEnabled(false);
    m_plot->setPanEnabled(false);

    Plot& p = m_plot->plot();
    p.setBackground(Qt::white);
    p.setLegendVisible(false);
    p.setClipSeries(false);
    // m_margins keeps the chosen margins; applyMargins may widen the right one for the colour bar
    // without overwriting this value.
    m_margins = QMargins(25, 1, 70, 10);
    p.setMargins(m_margins);
    p.setTitle(QStringLiteral("Cross-section"));
    p.setTitleVisible(true);
    p.titleFont() = smallFont();

    PlotAxis& bottom = p.axis(AxisId::Bottom);
    bottom.minimum = 0;
    bottom.maximum = 1000;
    bottom.lineWidth = 0;
    bottom.grid = false;
    PlotAxis& left = p.axis(AxisId::Left);
    // Inverted so that depth grows downward on screen.
    left.inverted = true;
    left.minimum = 0;
    left.maximum = 100;
    left.lineWidth = 1;
    left.grid = false;
    left.title = QStringLiteral("z");
    left.startPercent = 5;
    p.axis(AxisId::Right).visible = false;

    // The one colour shared by both line work series and the observation points.
    const QColor red = WinColorToQColor(255);

    PlotSeries& shapes = p.addSeries(SeriesKind::Polygon, QStringLiteral("shapes"));
    shapes.marksVisible = true;
    shapes.marksFont = smallFont();
    shapes.marksColor = Qt::black;

    // Node markers large enough to tell apart: free nodes are circles, fixed ones squares
    // (SectionShapes::RebuildNodeMarkers).
    PlotSeries& nodes = p.addSeries(SeriesKind::Point, QStringLiteral("nodes"));
    nodes.marker.shape = MarkerShape::Circle;
    nodes.marker.horizSize = nodes.marker.vertSize = 3;
    nodes.marker.pen = QPen(Qt::black, 1);
    nodes.marker.brush = QBrush(Qt::SolidPattern);

    // Work series 2 has a dotted line and filled markers; work series 1 below has a solid line and
    // hollow markers.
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

    // A white area without outline, so whatever it covers is blanked rather than tinted.
    PlotSeries& mask = p.addSeries(SeriesKind::Area, QStringLiteral("mask"));
    mask.brush = QBrush(Qt::white);
    mask.pen = QPen(Qt::NoPen);
    mask.lineVisible = false;
    mask.areaOrigin = kMaskTop;

    // Small filled circles with a black rim, drawn after the mask so the mask does not hide them.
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

    // Snapshot of the configured axes, which AxisCommand::Default copies back.
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        m_axisDefaults[static_cast<size_t>(id)] = p.axis(id);
    }
    // Every series is kept out of the legend, even though the legend itself is hidden.
    for (int i = 0; i < p.seriesCount(); ++i) p.series(i).showInLegend = false;
    // Stored in the order of indices 1, 2, 3 that setWorkSeriesFormat and
    // restoreWorkSeriesDefaults use.
    m_workDefaults = {formatOf(work1), formatOf(work2), formatOf(work3)};
    // Captured only after all the set-up above, so these are the settings a fresh chart starts
    // with.
    m_defaultViewSettings = GetViewSettings();

    // Imported pictures lie under the shapes, borehole logs over them.
    m_overlay.setGroundDepth([this](double x) {
        // The topography interpolated at x when it is present and non-empty, and 0 otherwise.
        const ModelState& m = std::as_const(*m_document).model();
        return m.topoPresent != 0 && !m.topo.empty() ? InterpolatePoints(m.topo, x) : 0.0;
    });
    // Pictures are painted before any series, so every shape lies over them.
    p.setBeforeSeriesPainter(
        [this](QPainter& painter, const PlotTransform& t) { m_overlay.paintUnder(painter, t); });
    // The plot paints the overlay: every change of it repaints the plot (this widget is covered
    // by the plot, so its own update() would show nothing).
    m_overlay.setChangeHandler([this] { m_plot->update(); });
    // Drawn after everything else, in this order: log names, colour bar, then the exaggeration
    // label, each over the one before.
    p.setAfterDrawPainter([this](QPainter& painter, const PlotTransform& t) {
        // The logs' names as the plot draws its other text: with its size increase, and kept at
        // their point size on a page.
        m_overlay.paintOver(
            painter, t,
            std::as_const(*m_plot).plot().drawingFont(SectionOverlay::NameFont(), t.fontScale()));
        paintColorBar(painter, t);
        paintExaggeration(painter, t);
    });

    // Mouse zooms and pans change the axes: the scale factors follow.
    connect(m_plot, &PlotWidget::zoomed, this, &TPolygonChart::UpdateScales);
    connect(m_plot, &PlotWidget::panned, this, &TPolygonChart::UpdateScales);
    connect(m_plot, &PlotWidget::zoomReset, this, &TPolygonChart::UpdateScales);

    // Created only after the plot and the overlay are set up, since the editor is handed the whole
    // chart.
    m_editor = std::make_unique<SectionEditor>(*this);
    // Commits, UnDo and Redo redraw the model; a put-back model is drawn again.
    connect(m_document, &SurveyDocument::modelChanged, this, &TPolygonChart::documentChanged);
    connect(m_document, &SurveyDocument::reverted, this, &TPolygonChart::documentReverted);
    connect(m_document, &SurveyDocument::historyChanged, this, &TPolygonChart::undoStateChanged);
}

TPolygonChart::~TPolygonChart() = default;

// ---- model ---------------------------------------------------------------------------------

ModelState& TPolygonChart::model() {
    // Mutable access to the document's model; callers that change it are expected to go through
    // the document's commit for undo.
    return m_document->model();
}

const ModelState& TPolygonChart::model() const {
    return std::as_const(*m_document).model();
}

// Order matters: the document is reset first, then beforeShapes runs on the new model before the
// axes and shapes are rebuilt from it, and the editor is reset last.
void TPolygonChart::setModel(ModelState m, const std::function<void()>& beforeShapes) {
    // The model read is the oldest state an undo can reach.
    m_document->reset(std::move(m));
    if (beforeShapes) beforeShapes();
    setAxesToBox();
    RebuildShapes();
    m_editor->reset();
}

void TPolygonChart::NewModel(const arofcomplexM& topo, bool topoPresent, double bottom, double top,
                             double right, double left) {
    // Starts from a copy of the current model; note that the parameters arrive as bottom, top,
    // right, left but ModelBox takes left, right, top, bottom.
    ModelState m = model();
    kv::NewModel(m, topo, topoPresent, ModelBox{left, right, top, bottom});
    setModel(std::move(m));
}

// ---- history -------------------------------------------------------------------------------

void TPolygonChart::PushUndo() {
    // Every PushUndo is recorded under the same label "Change".
    m_document->commit(QStringLiteral("Change"));
}

bool TPolygonChart::Undo() {
    return m_document->undo();
}

bool TPolygonChart::Redo() {
    return m_document->redo();
}

// Example: five ordinary rings that all have shapes, with shapeCount() also five, are refreshed in
// place; a ring added or removed changes a count or misses a shape and forces a full rebuild.
void TPolygonChart::documentReverted() {
    // Rings that all still have their shapes are redrawn in place; otherwise every shape anew.
    int rings = 0;
    bool drawn = true;
    ForEachOrdinaryRing(model().bodies, [&](int j, int k, const Polygon&) {
        ++rings;
        drawn = drawn && FindShapeOf(j, k) >= 0;
    });
    if (drawn && rings == shapeCount())
        RefreshShapes();
    else
        RebuildShapes();
}

void TPolygonChart::documentChanged() {
    // An open gesture is dropped as it is: the model is the document's now.
    m_editor->reset();
    // A box that came back with another size brings the axes with it.
    if (!(model().box == m_axesBox)) setAxesToBox();
    RebuildShapes();
    RaiseChangeModel();
}

bool TPolygonChart::ChangeModelBox(bool skipRebuild, double bottom, double top, double right,
                                   double left) {
    // Only reorders the four edges into a ModelBox.
    return ChangeModelBox(skipRebuild, ModelBox{left, right, top, bottom});
}

bool TPolygonChart::ChangeModelBox(bool skipRebuild, const ModelBox& box) {
    // Returns false without touching anything when no model is present.
    if (!model().present) return false;
    // A half-done gesture is dropped before the box changes under it.
    m_editor->CancelGesture();
    // False when the model-level change refuses the box; the axes and shapes then stay as they
    // were.
    if (!kv::ChangeModelBox(model(), skipRebuild, box)) return false;
    setAxesToBox();
    RebuildShapes();
    m_editor->reset();
    return true;
}

std::optional<TPoint> TPolygonChart::nodePosition(int node) const {
    const Tnodes& nodes = model().nodes;
    // Out-of-range indices, including negative ones, give nullopt.
    if (node < 0 || node >= static_cast<int>(nodes.size())) return std::nullopt;
    const Tnode& n = nodes[static_cast<size_t>(node)];
    return MakePoint(n.x, n.z);
}

// Any zoom is dropped and both axes are fixed to the box: x from left to right, depth from top to
// bottom. UpdateScales may then stretch the depth maximum in equal-scale mode.
void TPolygonChart::setAxesToBox() {
    m_plot->forgetZoom();
    m_axesBox = model().box;
    Plot& p = m_plot->plot();
    PlotAxis& bottom = p.axis(AxisId::Bottom);
    bottom.automatic = false;
    bottom.minimum = m_axesBox.left;
    bottom.maximum = m_axesBox.right;
    PlotAxis& left = p.axis(AxisId::Left);
    left.automatic = false;
    left.minimum = m_axesBox.top;
    left.maximum = m_axesBox.bottom;
    UpdateScales();
    emit xRangeChanged();
}

// Gravity and magnetic points share one series and are drawn alike; the gravity points come first.
void TPolygonChart::setObservationPoints(const arofcomplexM& gravity,
                                         const arofcomplexM& magnetic) {
    PlotSeries& s = m_plot->series(kObservationLayer);
    s.clear();
    s.x.reserve(gravity.size() + magnetic.size());
    s.y.reserve(gravity.size() + magnetic.size());
    for (const TPoint& pt : gravity) s.addPoint(pt.x, pt.z);
    for (const TPoint& pt : magnetic) s.addPoint(pt.x, pt.z);
}

// ---- colour scale --------------------------------------------------------------------------

void TPolygonChart::setColorBarMode(int mode) {
    // Modes outside the known range are ignored, leaving the current mode.
    if (mode < kColorBarNone || mode > kColorBarMagnetic) return;
    m_colorBarMode = mode;
    // Shapes take the colour of their density (gravity) or susceptibility (magnetic).
    m_shapes.setScaleColoring(mode == kColorBarNone ? nullptr : &m_colorScale,
                              mode == kColorBarGravity ? kSlotDensity : kSlotSuscept);
    RebuildShapes();
}

int TPolygonChart::colorBarMode() const {
    return m_colorBarMode;
}

int TPolygonChart::colorQuantity() const {
    return m_colorBarMode == kColorBarMagnetic ? kColorSuscept : kColorDensity;
}

// Collects the minimum and maximum of the quantity over all rings except the first ring of the
// first body, skipping non-numbers, non-finite values and kMissing. Returns nullopt when none are
// left.
std::optional<std::pair<double, double>> TPolygonChart::modelColorRange(int quantity) const {
    const std::size_t slot = quantity == kColorSuscept ? kSlotSuscept : kSlotDensity;
    std::optional<std::pair<double, double>> range;
    const AllSpolygon& bodies = model().bodies;
    for (size_t j = 0; j < bodies.size(); ++j) {
        for (size_t k = 0; k < bodies[j].size(); ++k) {
            if (j == 0 && k == 0) continue; // the background ring is not drawn
            const ParamValue& v = bodies[j][k].params[slot];
            if (!ParamIsNumber(v)) continue;
            const double d = ParamAsNumber(v);
            if (!std::isfinite(d) || d == kMissing) continue;
            if (!range) {
                range = std::pair{d, d};
            } else {
                range->first = std::min(range->first, d);
                range->second = std::max(range->second, d);
            }
        }
    }
    // Example: a single value 2.67 gives d = 0.267 and the range 2.403 to 2.937; a single 0 gives
    // d = 0.001 and -0.001 to 0.001.
    if (range && !(range->second > range->first)) {
        // One value: the scale opens a little either side, the value in its middle.
        const double d = std::max(std::abs(range->first) * 0.1, 1e-3);
        range->first -= d;
        range->second += d;
    }
    return range;
}

// Without a user-set range the model's range is taken. If the model has none, the last stored
// range stays. The scale is touched only when the range actually differs.
void TPolygonChart::applyColorRange() {
    ColorRange& r = m_colorRanges[static_cast<size_t>(colorQuantity())];
    if (!r.set) {
        if (const auto model = modelColorRange(colorQuantity())) {
            r.minimum = model->first;
            r.maximum = model->second;
        }
    }
    if (r.minimum != m_colorScale.minimum() || r.maximum != m_colorScale.maximum())
        m_colorScale.setRange(r.minimum, r.maximum);
}

bool TPolygonChart::setColorScaleRange(double minimum, double maximum) {
    // Non-finite or equal bounds are refused. An accepted range is marked as set, so
    // applyColorRange no longer replaces it with the model's.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum) return false;
    m_colorRanges[static_cast<size_t>(colorQuantity())] = {minimum, maximum, true};
    RebuildShapes();
    return true;
}

void TPolygonChart::followModelColorRange() {
    // Clearing the flag makes the following rebuild take the range from the model again.
    m_colorRanges[static_cast<size_t>(colorQuantity())].set = false;
    RebuildShapes();
}

bool TPolygonChart::colorScaleFollowsModel() const {
    return !m_colorRanges[static_cast<size_t>(colorQuantity())].set;
}

QString TPolygonChart::colorBarTitle(int quantity) {
    // Strips the font markup to give the plain title for the given quantity.
    return markupPlainText(
        QString::fromUtf8(kColorBarTitles[quantity == kColorSuscept ? 1 : 0]));
}

void TPolygonChart::setPaletteColors(const arofintM& keys) {
    // Shapes are rebuilt only when setPalette reports that the palette changed.
    if (m_colorScale.setPalette(keys)) RebuildShapes();
}

std::int32_t TPolygonChart::ScaleColor(double v) const {
    return m_colorScale.ScaleColor(v);
}

// ---- view settings -------------------------------------------------------------------------

void TPolygonChart::setDepthLabelOffset(double offset, double factor) {
    // Both values only change how the depth labels read; the model's z values stay as they are.
    PlotAxis& a = m_plot->plot().axis(AxisId::Left);
    a.labelOffset = offset;
    a.labelFactor = factor;
}

void TPolygonChart::setDepthLabelFactor(double factor) {
    m_plot->plot().axis(AxisId::Left).labelFactor = factor;
}

double TPolygonChart::depthLabelOffset() const {
    return std::as_const(*m_plot).plot().axis(AxisId::Left).labelOffset;
}

double TPolygonChart::depthLabelFactor() const {
    return std::as_const(*m_plot).plot().axis(AxisId::Left).labelFactor;
}

// Example: z = 100 with offset 10 and factor 0.5 reads as (100 + 10) * 0.5 = 55.
double TPolygonChart::depthAxisValue(double z) const {
    return (z + depthLabelOffset()) * depthLabelFactor();
}

void TPolygonChart::setAxisTitles(const QString& x, const QString& z) {
    Plot& p = m_plot->plot();
    p.axis(AxisId::Bottom).title = x;
    p.axis(AxisId::Left).title = z;
}

void TPolygonChart::setEqualScale(bool on) {
    m_equalScale = on;
    // Equal scale may have stretched the depth maximum, so switching it off puts the box bottom
    // back.
    if (!on) m_plot->plot().axis(AxisId::Left).maximum = model().box.bottom;
    UpdateScales();
}

void TPolygonChart::setZoomScroll(bool on) {
    // While this mode is on, pointerMove, editorPress and editorRelease keep the mouse away from
    // the editor.
    m_zoomScroll = on;
    m_plot->setZoomEnabled(on);
    m_plot->setPanEnabled(on);
    UpdateScales();
}

bool TPolygonChart::isZoomed() const {
    // Reports the zoom-and-scroll mode flag, not whether the plot is zoomed right now.
    return m_zoomScroll;
}

void TPolygonChart::setNodeColors(const NodeColors& c) {
    m_shapes.setNodeColors(c);
}

QFont TPolygonChart::labelFont() const {
    return layer(kShapesLayer).marksFont;
}

void TPolygonChart::setLabelFont(const QFont& f) {
    layer(kShapesLayer).marksFont = f;
}

QMargins TPolygonChart::chartMargins() const {
    return m_margins;
}

void TPolygonChart::setChartMargins(const QMargins& m) {
    m_margins = m;
    UpdateScales();
}

// The effective margins are the stored ones, with the right margin widened to fit the colour bar
// when one is shown. The bar's size comes from the current transform, so it is measured against
// the layout of the last paint.
void TPolygonChart::applyMargins() {
    QMargins m = m_margins;
    if (m_colorBarMode != kColorBarNone) {
        // The bar's height: from the top of the depth axis to the bottom of the plotting area.
        const PlotTransform& t = m_plot->transform();
        const AxisMap& left = t.axis(AxisId::Left);
        const double height = t.plotRect().bottom() - std::min(left.p0, left.p1);
        const int room = m_colorScale.room(
            std::as_const(*m_plot).plot(),
            QString::fromUtf8(kColorBarTitles[colorQuantity()]), m_plot, height);
        m.setRight(std::max(m.right(), room));
    }
    // Margins are written only when they differ.
    if (std::as_const(*m_plot).plot().margins() != m) m_plot->plot().setMargins(m);
}

// Indices 1 to 3 select work series 1 to 3; any other index gives a default-constructed format.
TPolygonChart::WorkSeriesFormat TPolygonChart::workSeriesFormat(int index) const {
    static constexpr Layer layers[3] = {kWork1Layer, kWork2Layer, kWork3Layer};
    if (index < 1 || index > 3) return {};
    return formatOf(layer(layers[index - 1]));
}

void TPolygonChart::setWorkSeriesFormat(int index, const WorkSeriesFormat& f) {
    static constexpr Layer layers[3] = {kWork1Layer, kWork2Layer, kWork3Layer};
    // Indices outside 1 to 3 are ignored.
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
    // Mutable access goes through the widget; the const overload below reads the plot directly.
    return m_plot->series(l);
}

const PlotSeries& TPolygonChart::layer(Layer l) const {
    return std::as_const(*m_plot).plot().series(l);
}

// The colour range is settled before the shapes are rebuilt so that their colours use it. The
// margins are checked afterwards because new bar values can need a different width.
void TPolygonChart::RebuildShapes() {
    applyColorRange();
    m_shapes.RebuildShapes();
    // The bar's values may take another width.
    const QMargins before = std::as_const(*m_plot).plot().margins();
    applyMargins();
    if (std::as_const(*m_plot).plot().margins() != before) UpdateScales();
}

void TPolygonChart::AddShape(int j, int k) {
    m_shapes.AddShape(j, k);
}

void TPolygonChart::RefreshShapes(const arofintM& bodies, const arofintM& subPolygons,
                                  const arofintM& positions) {
    m_shapes.RefreshShapes(bodies, subPolygons, positions);
}

void TPolygonChart::RefreshShapes() {
    m_shapes.RefreshShapes();
}

int TPolygonChart::FindShapeOf(int j, int k) const {
    return m_shapes.FindShapeOf(j, k);
}

void TPolygonChart::ApplyShapeStyle(int j, int k, int shape) {
    m_shapes.ApplyShapeStyle(j, k, shape);
}

void TPolygonChart::StoreShapeStyle(int j, int k, int shape) {
    m_shapes.StoreShapeStyle(j, k, shape);
}

ShapeStyle TPolygonChart::shapeStyle(int shape) const {
    return m_shapes.shapeStyle(shape);
}

void TPolygonChart::setShapeStyle(int shape, const ShapeStyle& style) {
    m_shapes.setShapeStyle(shape, style);
}

QString TPolygonChart::shapeLabel(int shape) const {
    return m_shapes.shapeLabel(shape);
}

int TPolygonChart::shapeCount() const {
    return m_shapes.shapeCount();
}

void TPolygonChart::RebuildNodeMarkers() {
    m_shapes.RebuildNodeMarkers();
}

void TPolygonChart::RebuildSurfaceMask() {
    m_shapes.RebuildSurfaceMask();
}

// ---- scales --------------------------------------------------------------------------------

void TPolygonChart::syncPlotGeometry() {
    // The plotting rectangle must be the final one: let a parent layout place the view first.
    if (QWidget* pane = parentWidget(); pane && pane->layout()) pane->layout()->activate();
    if (m_plot->geometry() != rect()) m_plot->setGeometry(rect());
}

// Fits the plot to the widget, applies margins and clipping, settles the equal scale, and
// recomputes the scale factors. The factors are read last, from the final transform.
void TPolygonChart::UpdateScales() {
    syncPlotGeometry();
    applyMargins();
    // Shapes, markers and the mask may run over the frame of the whole box (markers on its sides
    // stay whole), but a zoomed detail is cut at the frame so that it does not cover the axes.
    if (std::as_const(*m_plot).plot().clipSeries() != m_plot->isZoomed()) {
        m_plot->plot().setClipSeries(m_plot->isZoomed());
    }
    // Sets the depth maximum so that one unit takes the same pixels on both axes. Example: x from
    // 0 to 1000 over 500 px is 2 units per pixel; a depth axis of 200 px from 0 then ends at 400.
    // The loop stops early once the value stops changing.
    if (!m_zoomScroll && m_equalScale) {
        // The depth axis' labels take room beside it, so its length can change with its range:
        // settle in a few rounds.
        for (int round = 0; round < 3; ++round) {
            const PlotTransform& t = m_plot->transform();
            const AxisMap& b = t.axis(AxisId::Bottom);
            const AxisMap& l = t.axis(AxisId::Left);
            // A zero-length axis or a flat x range would divide by zero, so the loop stops.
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

// With fillPane, the width cap and left alignment are dropped so the widget fills its pane.
// Otherwise the width is chosen so that x gets as many pixels per unit as depth. Example: width
// 800, plot 700 px, x range 2000, depth 0 to 500 over 250 px gives 800 − 700 + 2000 * 250 / 500 =
// 1100.
void TPolygonChart::FitWidthToScale(bool fillPane) {
    if (!model().present) return;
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
            // Changes of 3 px or less, and non-positive widths, are ignored so that repeated calls
            // do not jitter.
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
    // Called in both branches, since the plot rectangle may have changed.
    UpdateScales();
}

// Pixel distance between two world points, computed from each axis' length over its range.
// Example: 10 m of depth on a 100 m axis drawn over 200 px counts as 20 px.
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

std::pair<double, double> TPolygonChart::xRange() const {
    return std::as_const(*m_plot).plot().effectiveRange(AxisId::Bottom);
}

QRectF TPolygonChart::plottingRect() {
    // The plot's rectangle moved into this widget's coordinates.
    return m_plot->transform().plotRect().translated(m_plot->pos());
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
    // The plot's y coordinate is the model's z.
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
    if (m_colorBarMode == kColorBarNone) return;
    m_colorScale.paintBar(p, t, std::as_const(*m_plot).plot(),
                          QString::fromUtf8(kColorBarTitles[colorQuantity()]));
}

// Example: 0.5 px per metre across and 1 px per metre down give 2, shown as "vertical exaggeration
// 2". Ratios between 0.995 and 1.005, and any non-positive scale, give no text.
QString TPolygonChart::exaggerationText(const PlotTransform& t) {
    const double across = t.sx();
    const double down = t.sy(AxisId::Left);
    if (!(across > 0) || !(down > 0)) return {};
    const double ve = down / across;
    // Scales within half a percent of each other count as equal.
    if (std::abs(ve - 1.0) < 0.005) return {};
    return QStringLiteral("vertical exaggeration ") + QString::number(ve, 'g', 3);
}

QString TPolygonChart::exaggerationText() {
    return exaggerationText(m_plot->transform());
}

void TPolygonChart::paintExaggeration(QPainter& p, const PlotTransform& t) const {
    const QString ve = exaggerationText(t);
    if (ve.isEmpty()) return;
    // In the plotting area's lower right corner, on white, where the section is deepest.
    p.save();
    // The label font as the axes draw it: with the plot's size increase, and kept at its point
    // size under a scaled painter (printouts).
    const QTransform wt = p.worldTransform();
    // The square root of the transform's determinant is its linear scale: a painter scaled by 2
    // gives det 4, scale 2, and a font factor of 0.5.
    const double scale = std::sqrt(std::abs(wt.m11() * wt.m22() - wt.m12() * wt.m21()));
    const Plot& plotted = std::as_const(*m_plot).plot();
    const QFont f =
        plotted.drawingFont(plotted.axis(AxisId::Bottom).labelFont, scale > 0 ? 1.0 / scale : 1.0);
    p.setFont(f);
    const QFontMetricsF fm(f, p.device());
    const QRectF plot = t.plotRect();
    const double w = fm.horizontalAdvance(ve) + 6;
    const double h = fm.height() + 2;
    // The box sits 2 px inside the right and bottom edges of the plotting area.
    const QRectF box(plot.right() - w - 2, plot.bottom() - h - 2, w, h);
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, ve);
    p.restore();
}

// ---- axis menu -----------------------------------------------------------------------------

void TPolygonChart::followAxes() {
    const Plot& p = std::as_const(*m_plot).plot();
    const auto [left, right] = p.effectiveRange(AxisId::Bottom);
    const auto [top, bottom] = p.effectiveRange(AxisId::Left);
    ChangeModelBox(false, bottom, top, right, left);
    UpdateScales();
    emit xRangeChanged();
    // The new box is one change of the document.
    m_document->commit(QStringLiteral("Model box"));
}

void TPolygonChart::axisCommand(AxisId axis, AxisCommand command) {
    switch (command) {
    case AxisCommand::Options:
        // A cancelled or refused dialog returns before followAxes, so the box stays as it was.
        if (!editAxisRange(axis)) return;
        break;
    case AxisCommand::Default:
        // Puts back the snapshot taken in the constructor.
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

// The dialog is filled with the range shown now. Its widgets are children of the stack dialog and
// go with it. Returns true only when an increasing range was accepted and set.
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
    // Equal or reversed bounds are refused and leave the axis unchanged.
    if (!(a < b)) return false;
    PlotAxis& ax = m_plot->plot().axis(axis);
    ax.automatic = false;
    ax.minimum = a;
    ax.maximum = b;
    return true;
}

// A point below the plotting area and within its width picks the bottom axis; one left of it and
// within its height picks the depth axis. Once a menu has been shown, the result is true even if
// nothing was chosen, so the press is consumed.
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
    if (!model().present) return;
    const PlotTransform& t = m_plot->transform();
    const QPointF w = t.toWorld(pos);
    emit pointerMoved(w.x(), w.y(), t.plotRect().contains(pos));

    // Marker positions and markerNodes are parallel arrays; the loop stops at the shorter one.
    const PlotSeries& markers = std::as_const(*this).layer(kNodeLayer); // read only: no repaint
    const arofintM& markerNodes = m_shapes.markerNodes();
    int hovered = -1;
    double best = kNodeHoverPixels * kNodeHoverPixels;
    for (size_t i = 0; i < markers.x.size() && i < markerNodes.size(); ++i) {
        const QPointF c = t.toPixel(markers.x[i], markers.y[i]);
        const double dx = c.x() - pos.x();
        const double dy = c.y() - pos.y();
        const double d = dx * dx + dy * dy;
        // Using <= means that, of two markers at equal distance, the later one wins.
        if (d <= best) {
            best = d;
            hovered = markerNodes[i];
        }
    }
    // The signal fires only when the hovered node changes; -1 means no node is within reach.
    if (hovered != m_hoveredNode) {
        m_hoveredNode = hovered;
        emit nodeHovered(hovered);
    }
    m_pointer = {w.x(), w.y()};
    if (!m_zoomScroll) m_editor->mouseMove(m_pointer);
}

void TPolygonChart::hoverAgain() {
    // Replays the last pointer position to the editor, but only when there is a model, editing is
    // active and the mouse is over the plot.
    if (!model().present || m_zoomScroll || !m_plot->underMouse()) return;
    m_editor->mouseMove(m_pointer);
}

void TPolygonChart::editorPress(const QMouseEvent* e) {
    if (!model().present || m_zoomScroll) return;
    // Only left and right presses reach the editor, and the press position becomes the remembered
    // pointer.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    const QPointF w = m_plot->transform().toWorld(e->position());
    m_pointer = {w.x(), w.y()};
    m_editor->mousePress(e->button() == Qt::LeftButton ? EditButton::Left : EditButton::Right,
                         m_pointer);
}

// Unlike a press, a release leaves m_pointer unchanged.
void TPolygonChart::editorRelease(const QMouseEvent* e) {
    if (!model().present || m_zoomScroll) return;
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    const QPointF w = m_plot->transform().toWorld(e->position());
    m_editor->mouseRelease(e->button() == Qt::LeftButton ? EditButton::Left : EditButton::Right,
                           {w.x(), w.y()});
}

// ---- editing --------------------------------------------------------------------------------

int TPolygonChart::editMode() const {
    return m_editor->mode();
}

void TPolygonChart::setEditModeNumber(int mode) {
    m_editor->setMode(mode);
}

void TPolygonChart::SetEditMode() {
    m_editor->SetEditMode();
}

void TPolygonChart::CancelGesture() {
    m_editor->CancelGesture();
}

bool TPolygonChart::EditStep(int mode, EditPhase phase, EditButton button, TPoint p) {
    return m_editor->EditStep(mode, phase, button, p);
}

bool TPolygonChart::gestureOpen() const {
    return m_editor->gestureOpen();
}

void TPolygonChart::setEditingLocked(bool locked) {
    m_editor->setEditingLocked(locked);
}

bool TPolygonChart::editingLocked() const {
    return m_editor->editingLocked();
}

TPoint TPolygonChart::pointerWorld() const {
    return m_pointer;
}

bool TPolygonChart::DoubleClick() {
    // While the document is busy (an inversion runs) the model is not edited.
    if (!model().present || m_document->busy()) return false;
    // The first press of the double click may have begun a gesture: it is dropped.
    m_editor->CancelGesture();
    // Uses the pointer remembered from the last move or press, not a new event position.
    const RingRef ring = FindPolygonAt(m_pointer, model().bodies, model().nodes);
    if (ring.body < 0) return false;
    // The shape index may be negative when the ring has no drawn shape; it is passed on as it is.
    const int shape = FindShapeOf(ring.body, ring.sub);
    // The dialog is created on first use and reused after that, parented to this widget.
    if (!m_bodySetup) m_bodySetup = new TBsetup(this);
    // Each "Apply" of the dialog is one change of the document.
    m_bodySetup->Execute(*this, shape, ring.body, ring.sub);
    // Looks changed and not applied go with the dialog.
    RebuildShapes();
    SetEditMode();
    return true;
}

PlotSeries& TPolygonChart::workSeries(int index) {
    // Index 2 selects work series 2; any other index selects work series 1.
    return layer(index == 2 ? kWork2Layer : kWork1Layer);
}

const PlotSeries& TPolygonChart::workSeries(int index) const {
    return layer(index == 2 ? kWork2Layer : kWork1Layer);
}

bool TPolygonChart::eventFilter(QObject* watched, QEvent* event) {
    // Events always go on to the plot afterwards, except a Shift+right press that opened the axis
    // menu.
    if (watched == m_plot) {
        if (event->type() == QEvent::MouseMove) {
            pointerMove(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            // During a gesture a Shift+right press belongs to the editor, not the axis menu.
            if (!m_editor->gestureOpen() && e->button() == Qt::RightButton &&
                (e->modifiers() & Qt::ShiftModifier) &&
                axisMenuAt(e->position(), e->globalPosition().toPoint())) {
                return true;
            }
            editorPress(e);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            editorRelease(static_cast<QMouseEvent*>(event));
        } else if (event->type() == QEvent::Leave && m_hoveredNode != -1) {
            m_hoveredNode = -1;
            emit nodeHovered(-1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPolygonChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The plot is refitted before UpdateScales so that the factors and the x range read below
    // match the new size.
    m_plot->setGeometry(rect());
    UpdateScales();
    // The borehole logs are placed again for the x range now shown.
    if (!m_overlay.boreholes().empty()) {
        const auto [xMin, xMax] = xRange();
        // The bounds are passed as maximum, then minimum.
        m_overlay.DrawBoreholes(xMax, xMin);
    }
}

} // namespace kv
