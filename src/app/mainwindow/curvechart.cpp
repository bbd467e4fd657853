#include "mainwindow/curvechart.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace kv {

namespace {

// Titles in the chart's font markup: g for gravity, T for the magnetic field, with "obs",
// "cal" and "pre" (observed, calculated, previous) as a small index.
const char* const kSeriesTitles[kCurveSeriesCount] = {
    "<font name=arial>g<font name=arial size=-2>obs",
    "<font name=arial>g<font name=arial size=-2>cal",
    "<font name=arial>T<font name=arial size=-2>obs",
    "<font name=arial>T<font name=arial size=-2>cal",
    "<font name=arial>g<font name=arial size=-2>pre",
    "<font name=arial>T<font name=arial size=-2>pre",
};

// Axis titles in the chart's font markup.
const char* const kGravityAxisTitle = "<font name=symbol>D<font name=arial>g, mGal";
const char* const kMagneticAxisTitle = "<font name=symbol>D<font name=arial>T, nT";
// An axis that shows the imported curve alone.
const char* const kImportAxisTitle = "<font name=arial>Import";

const QMargins kChartMargins(8, 6, 8, 4);
const QColor kGravityColor(0, 0, 200);
const QColor kMagneticColor(200, 0, 0);

void setPoints(PlotSeries& s, const arofcomplexM& points) {
    s.clear();
    s.x.reserve(points.size());
    s.y.reserve(points.size());
    for (const TPoint& p : points) s.addPoint(p.x, p.z);
}

} // namespace

CurveChart::CurveChart(QWidget* parent) : PlotWidget(parent) {
    setObjectName(QStringLiteral("Chart1"));
    // A click gives the chart the keyboard, so that Esc reaches it during a curve drag.
    setFocusPolicy(Qt::ClickFocus);
    Plot& p = plot();
    p.setMargins(kChartMargins);
    p.setLegendVisible(true);
    p.setTitleVisible(true);
    p.titleFont().setPointSize(10);
    p.axis(AxisId::Left).title = QString::fromLatin1(kGravityAxisTitle);
    p.axis(AxisId::Right).title = QString::fromLatin1(kMagneticAxisTitle);
    p.axis(AxisId::Bottom).title = QStringLiteral("<font name=arial>X,m");
    p.axis(AxisId::Right).visible = true;
    p.axis(AxisId::Left).automatic = true;
    p.axis(AxisId::Right).automatic = true;
    p.axis(AxisId::Left).grid = true;

    for (int i = 0; i < kCurveSeriesCount; ++i) {
        const bool gravity =
            i == kGravityObserved || i == kGravityCalculated || i == kGravityPrevious;
        const QColor color = gravity ? kGravityColor : kMagneticColor;
        PlotSeries& s = p.addSeries(SeriesKind::Line, QString::fromLatin1(kSeriesTitles[i]),
                                    gravity ? AxisId::Left : AxisId::Right);
        switch (i) {
        case kGravityObserved:
        case kMagneticObserved:
            // Observed values as markers without a line.
            s.lineVisible = false;
            s.marker.shape = gravity ? MarkerShape::Circle : MarkerShape::Triangle;
            s.marker.horizSize = s.marker.vertSize = 2.5;
            s.marker.pen = QPen(color, 1.0);
            s.marker.brush = QBrush(Qt::white);
            s.pen = QPen(color, 1.0);
            break;
        case kGravityCalculated:
        case kMagneticCalculated:
            s.pen = QPen(color, 2.0);
            break;
        default: // previous curves
            s.pen = QPen(color.lighter(170), 1.0, Qt::DashLine);
            break;
        }
        s.showInLegend = false;
    }
}

void CurveChart::setObservedCurves(const Survey& survey) {
    endZoom();
    Plot& p = plot();
    p.series(kGravityObserved).clear();
    p.series(kMagneticObserved).clear();
    if (survey.gravityPresent) setPoints(p.series(kGravityObserved), ObservedCurve(survey.gravity));
    if (survey.magneticPresent)
        setPoints(p.series(kMagneticObserved), ObservedCurve(survey.magnetic));
    refreshLegend();
}

void CurveChart::setCalculatedCurves(const ForwardState& state) {
    endZoom();
    Plot& p = plot();
    setPoints(p.series(kGravityCalculated), state.gravityCurve);
    setPoints(p.series(kMagneticCalculated), state.magneticCurve);
    setPoints(p.series(kGravityPrevious), state.gravityPreviousCurve);
    setPoints(p.series(kMagneticPrevious), state.magneticPreviousCurve);
    refreshLegend();
}

void CurveChart::clearCurves() {
    endZoom();
    Plot& p = plot();
    for (int i = 0; i < kCurveSeriesCount; ++i) p.series(i).clear();
    refreshLegend();
}

void CurveChart::setXRange(double minimum, double maximum) {
    const PlotAxis& now = std::as_const(*this).plot().axis(AxisId::Bottom);
    if (!now.automatic && now.minimum == minimum && now.maximum == maximum) return;
    // Another shared range (another model box) ends a zoom or pan of the curves.
    endZoom();
    forgetZoom();
    PlotAxis& a = plot().axis(AxisId::Bottom);
    a.automatic = false;
    a.minimum = minimum;
    a.maximum = maximum;
}

void CurveChart::endZoom() {
    // New curves end a zoom or pan of the vertical axes: they return to what they were before
    // it (following the curves unless set by hand), so that the new curves are seen. The x range
    // is shared with the section and stays; it returns with resetZoom(). A held axis stays held,
    // and gives back the state from before the zoom when it is let go.
    if (!isZoomed()) return;
    resetVerticalZoom();
    for (AxisId id : {AxisId::Left, AxisId::Right}) {
        if (std::optional<HeldAxis>& held = m_held[static_cast<size_t>(id)])
            held->automatic = plot().axis(id).automatic;
    }
    applyHolds();
}

void CurveChart::setDataTitle(bool gravity, bool magnetic) {
    QString title;
    if (gravity && magnetic)
        title = QStringLiteral("gravity & magnetic field");
    else if (gravity)
        title = QStringLiteral("gravity field");
    else if (magnetic)
        title = QStringLiteral("magnetic field");
    // The title is markup: "&" must be written as an entity.
    title.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    plot().setTitle(title);
    m_gravity = gravity;
    m_magnetic = magnetic;
    updateAxes();
}

void CurveChart::updateAxes() {
    // An axis without its data set would only show an empty scale; with neither set both stay.
    // An axis that the imported curve is drawn against is shown, named after the import when
    // its own data set is missing.
    const PlotSeries* import = importCurve();
    const bool importLeft = import && import->yAxis == AxisId::Left;
    const bool importRight = import && import->yAxis == AxisId::Right;
    Plot& p = plot();
    PlotAxis& left = p.axis(AxisId::Left);
    PlotAxis& right = p.axis(AxisId::Right);
    left.visible = m_gravity || !m_magnetic || importLeft;
    right.visible = m_magnetic || !m_gravity || importRight;
    left.title = importLeft && !m_gravity && m_magnetic ? QString::fromLatin1(kImportAxisTitle)
                                                        : QString::fromLatin1(kGravityAxisTitle);
    right.title = importRight && !m_magnetic && m_gravity
                      ? QString::fromLatin1(kImportAxisTitle)
                      : QString::fromLatin1(kMagneticAxisTitle);
}

void CurveChart::setExtraMargins(const QMargins& extra) {
    plot().setMargins(kChartMargins + extra);
}

void CurveChart::holdAxisRange(AxisId id, bool hold) {
    std::optional<HeldAxis>& held = m_held[static_cast<size_t>(id)];
    PlotAxis& a = plot().axis(id);
    if (hold) {
        if (held) return;
        // The range as shown (with the room for the markers), so that nothing jumps.
        const AxisMap shown = transform().axis(id);
        held = HeldAxis{shown.minimum, shown.maximum, a.automatic};
        applyHolds();
    } else if (held) {
        a.automatic = held->automatic;
        held.reset();
    }
}

void CurveChart::applyHolds() {
    for (AxisId id : {AxisId::Left, AxisId::Right}) {
        if (const std::optional<HeldAxis>& held = m_held[static_cast<size_t>(id)]) {
            PlotAxis& a = plot().axis(id);
            a.minimum = held->minimum;
            a.maximum = held->maximum;
            a.automatic = false;
        }
    }
}

void CurveChart::refreshLegend() {
    // A series is listed in the legend only when it has points.
    Plot& p = plot();
    for (int i = 0; i < kCurveSeriesCount; ++i) p.series(i).showInLegend = p.series(i).count() > 0;
}

PlotSeries& CurveChart::newImportCurve(AxisId axis) {
    removeImportCurve();
    m_importSeries = plot().seriesCount();
    PlotSeries& s = plot().addSeries(SeriesKind::Line, QStringLiteral("Import"), axis);
    // Listed in the legend like the curves, so that it can be told from them and hidden.
    s.showInLegend = true;
    s.pen = QPen(QColor(255, 0, 0), 1.0);
    s.marker.shape = MarkerShape::Circle;
    s.marker.horizSize = s.marker.vertSize = 1.0;
    s.marker.pen = QPen(QColor(255, 0, 0), 1.0);
    s.marker.brush = QBrush(Qt::white);
    s.marksVisible = true;
    QFont marks(QStringLiteral("Small Fonts"));
    marks.setPointSize(7);
    s.marksFont = marks;
    s.marksColor = Qt::black;
    return s;
}

void CurveChart::fillImportCurve(const arofcomplexM& points, const QString& lastLabel) {
    if (m_importSeries < 0) return;
    PlotSeries& s = series(m_importSeries);
    setPoints(s, points);
    s.labels.assign(points.size(), QString());
    if (!s.labels.empty()) s.labels.back() = lastLabel;
    s.showInLegend = true;
    updateAxes();
}

void CurveChart::removeImportCurve() {
    if (m_importSeries < 0) return;
    plot().removeSeries(m_importSeries);
    m_importSeries = -1;
    updateAxes();
    update();
}

const PlotSeries* CurveChart::importCurve() const {
    return m_importSeries < 0 ? nullptr : &plot().series(m_importSeries);
}

void CurveChart::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const std::optional<PointHit> hit = legendEntryAt(pos) >= 0 ? std::nullopt : pointAt(pos, 5.0);
    // Alt with the left button, or the middle button alone (many desktops take Alt + drag to
    // move windows).
    const bool grab =
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier)) ||
        event->button() == Qt::MiddleButton;
    if (grab && hit && hit->series == kMagneticObserved) {
        emit magneticPointGrabbed(hit->index);
        event->accept();
        return;
    }
    if (hit) emit curveReleased();
    PlotWidget::mousePressEvent(event);
}

void CurveChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        event->accept();
        return;
    }
    PlotWidget::keyPressEvent(event);
}

void CurveChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const QPointF left = toWorld(pos, AxisId::Left);
    const QPointF right = toWorld(pos, AxisId::Right);
    emit pointerMoved(left.x(), left.y(), right.y());
    PlotWidget::mouseMoveEvent(event);
}

void CurveChart::mouseReleaseEvent(QMouseEvent* event) {
    emit curveReleased();
    PlotWidget::mouseReleaseEvent(event);
}

void CurveChart::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    PlotWidget::mouseDoubleClickEvent(event);
}

} // namespace kv
