/*
 * Draws a Plot on screen and turns mouse drags into zooms and pans of its axes. The layout is
 * cached in m_layout and rebuilt lazily by plotLayout() after invalidate(), and every geometry
 * query (transform, legend hits, pointAt) goes through that cache. A press chooses the action, a
 * legend toggle, a rubber-band zoom (left button) or a pan (right button), and records it in
 * m_drag; moves and the release then finish it. Before the first zoom or pan, the axis ranges are
 * copied once into m_saved so that a reset can return to them. An x-linked widget is kept in step
 * by mirrorXRange, which saves the other widget's ranges and then copies this bottom axis into it.
 */
#include "plot/plotwidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <cmath>
#include <limits>

namespace kv {

namespace {
// A release zooms only when it is at least this far both right and down from the press, and resets
// when it is this far left or up; any other release does neither.
constexpr int kMinZoomDrag = 3; // pixels; smaller drags are clicks
// Each id is cast to size_t to index m_saved, so this array also fixes the order in which the
// loops visit the axes.
const std::array<AxisId, kAxisCount> kAllAxes{AxisId::Left, AxisId::Right, AxisId::Bottom};
} // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent) {
    // The paint event covers the whole rect itself: it fills it with the window colour when the
    // plot has no valid background, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

PlotWidget::~PlotWidget() = default;

Plot& PlotWidget::plot() {
    // The caller may change anything through the reference, so the layout is marked stale first
    // and rebuilt on the next plotLayout() call.
    invalidate();
    return m_plot;
}

PlotSeries& PlotWidget::series(int i) {
    if (m_plot.layoutDependsOn(i)) {
        invalidate();
    } else {
        update();
    }
    return m_plot.series(i);
}

void PlotWidget::invalidate() {
    m_layoutValid = false;
    update();
}

const PlotLayout& PlotWidget::plotLayout() {
    if (!m_layoutValid) {
        // Kept so that plotRectChanged is emitted only when the rebuilt layout really moves or
        // resizes the plotting rectangle.
        const QRectF before = m_layout.transform.plotRect();
        m_layout = m_plot.layout(QRectF(rect()), this);
        // Set before the emit, so a directly connected receiver that asks for the transform gets
        // this layout instead of causing another rebuild.
        m_layoutValid = true;
        if (m_layout.transform.plotRect() != before) emit plotRectChanged();
    }
    return m_layout;
}

const PlotTransform& PlotWidget::transform() {
    return plotLayout().transform;
}

QRectF PlotWidget::legendCheckBoxRect(int series) {
    for (const LegendEntry& e : plotLayout().legend) {
        if (e.series == series) return e.checkBox;
    }
    return {};
}

int PlotWidget::legendEntryAt(QPointF pos) {
    for (const LegendEntry& e : plotLayout().legend) {
        if (e.row.contains(pos)) return e.series;
    }
    return -1;
}

void PlotWidget::saveRanges() {
    // Only the first zoom or pan is saved; later ones keep the older snapshot, so a reset goes all
    // the way back.
    if (m_saved) return;
    std::array<SavedAxis, kAxisCount> s{};
    for (AxisId id : kAllAxes) {
        const PlotAxis& a = m_plot.axis(id);
        s[static_cast<size_t>(id)] = {a.minimum, a.maximum, a.automatic};
    }
    m_saved = s;
}

void PlotWidget::zoomToRect(const QRectF& pixels) {
    // A copy of the mapping the user dragged on; every axis converts the pixel rectangle through
    // it, even though the axes change inside the loop.
    const PlotTransform t = transform();
    const QRectF r = pixels.normalized();
    saveRanges();
    for (AxisId id : kAllAxes) {
        const AxisMap& m = t.axis(id);
        // Pixel y grows downward, so for a vertical axis the top edge usually gives the larger
        // value; the swap below orders the two ends either way.
        double a = isVertical(id) ? m.toWorld(r.top()) : m.toWorld(r.left());
        double b = isVertical(id) ? m.toWorld(r.bottom()) : m.toWorld(r.right());
        if (a > b) std::swap(a, b);
        // Also catches NaN; such an axis keeps its old range instead of collapsing to zero width.
        if (!(b > a)) continue;
        PlotAxis& axis = m_plot.axis(id);
        axis.minimum = a;
        axis.maximum = b;
        axis.automatic = false;
    }
    invalidate();
    emit zoomed();
    mirrorXRange(false);
}

void PlotWidget::panBy(QPointF pixels) {
    shiftAxes(transform(), pixels);
}

void PlotWidget::shiftAxes(const PlotTransform& from, QPointF pixels) {
    saveRanges();
    for (AxisId id : kAllAxes) {
        const AxisMap& m = from.axis(id);
        const double d = isVertical(id) ? pixels.y() : pixels.x();
        // Content follows the pointer: the world under pixel p moves to p + d.
        const double shift = m.toWorld(m.p0) - m.toWorld(m.p0 + d);
        // Example: if the axis maps 0..10 onto 500 pixels starting at p0, a drag of d = 50 gives
        // shift = 0 - 1 = -1, so the range becomes -1..9 and the content moves with the pointer.
        PlotAxis& axis = m_plot.axis(id);
        axis.minimum = m.minimum + shift;
        axis.maximum = m.maximum + shift;
        axis.automatic = false;
    }
    invalidate();
    emit panned();
    mirrorXRange(true);
}

void PlotWidget::mirrorXRange(bool panned) {
    // m_xLink is a QPointer, so a linked widget that has been destroyed reads as null here.
    if (!m_xLink) return;
    const PlotAxis& mine = m_plot.axis(AxisId::Bottom);
    PlotWidget& other = *m_xLink;
    // The linked plot saves its own ranges first, so its reset returns to what it showed before
    // this change.
    other.saveRanges();
    PlotAxis& axis = other.m_plot.axis(AxisId::Bottom);
    axis.minimum = mine.minimum;
    axis.maximum = mine.maximum;
    axis.automatic = false;
    other.invalidate();
    if (panned)
        emit other.panned();
    else
        emit other.zoomed();
}

bool PlotWidget::restoreSavedRanges() {
    // Without a snapshot nothing changes and zoomReset is not emitted.
    if (!m_saved) return false;
    for (AxisId id : kAllAxes) {
        const SavedAxis& s = (*m_saved)[static_cast<size_t>(id)];
        PlotAxis& axis = m_plot.axis(id);
        axis.minimum = s.minimum;
        axis.maximum = s.maximum;
        axis.automatic = s.automatic;
    }
    // Cleared so that isZoomed() turns false and the next zoom takes a fresh snapshot.
    m_saved.reset();
    invalidate();
    emit zoomReset();
    return true;
}

void PlotWidget::resetZoom() {
    restoreSavedRanges();
    // The linked plot returns as well, also when only it was zoomed.
    if (m_xLink) m_xLink->restoreSavedRanges();
}

void PlotWidget::resetVerticalZoom() {
    // m_saved is kept, so resetZoom() can still bring back the x range; no signal is emitted.
    if (!m_saved) return;
    for (AxisId id : {AxisId::Left, AxisId::Right}) {
        const SavedAxis& s = (*m_saved)[static_cast<size_t>(id)];
        PlotAxis& axis = m_plot.axis(id);
        axis.minimum = s.minimum;
        axis.maximum = s.maximum;
        axis.automatic = s.automatic;
    }
    invalidate();
}

void PlotWidget::linkXAxis(PlotWidget* other) {
    if (other == this) return;
    // The link stays strictly pairwise: if A was linked to B and A.linkXAxis(C) is called, B loses
    // its link; if C was linked to D, D loses its link in the lines below.
    if (m_xLink && m_xLink != other) m_xLink->m_xLink = nullptr;
    m_xLink = other;
    if (other) {
        if (other->m_xLink && other->m_xLink != this) other->m_xLink->m_xLink = nullptr;
        other->m_xLink = this;
    }
}

std::optional<PlotWidget::PointHit> PlotWidget::pointAt(QPointF pos, double tolerance) {
    const PlotTransform& t = transform();
    std::optional<PointHit> best;
    // Squared distances are compared, which needs no square root; ties use <=, so a point found
    // later replaces an earlier one at the same distance.
    double bestDistance = tolerance * tolerance;
    for (int si = m_plot.seriesCount() - 1; si >= 0; --si) { // topmost first
        const PlotSeries& s = m_plot.series(si);
        if (!s.visible || s.kind == SeriesKind::Polygon) continue;
        // Only the pairs present in both x and y are tested.
        const size_t n = std::min(s.x.size(), s.y.size());
        for (size_t i = 0; i < n; ++i) {
            if (isMissingValue(s.x[i]) || isMissingValue(s.y[i])) continue;
            const QPointF p = t.toPixel(s.x[i], s.y[i], s.yAxis);
            const double dx = p.x() - pos.x();
            const double dy = p.y() - pos.y();
            const double d = dx * dx + dy * dy;
            if (d <= bestDistance) {
                bestDistance = d;
                best = PointHit{si, static_cast<int>(i)};
            }
        }
    }
    return best;
}

void PlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const PlotLayout& L = plotLayout();
    if (!m_plot.background().isValid()) painter.fillRect(rect(), palette().window());
    m_plot.paint(painter, L);
}

void PlotWidget::resizeEvent(QResizeEvent* event) {
    // The layout is only marked stale here; no update() is called because Qt repaints after a
    // resize anyway.
    m_layoutValid = false;
    QWidget::resizeEvent(event);
}

void PlotWidget::changeEvent(QEvent* event) {
    // Fonts and screen resolution decide the layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ScreenChangeInternal) {
        invalidate();
    }
    QWidget::changeEvent(event);
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    // A click on a legend row is handled before any zoom, so clicking the legend never starts a
    // rubber band.
    if (event->button() == Qt::LeftButton && m_plot.legendCheckBoxes()) {
        const int s = legendEntryAt(pos);
        if (s >= 0) {
            // The toggle goes through plot(), so the layout is rebuilt for the changed visibility.
            PlotSeries& series = plot().series(s);
            series.visible = !series.visible;
            emit seriesVisibilityChanged(s, series.visible);
            event->accept();
            return;
        }
    }
    const bool inPlot = transform().plotRect().contains(pos);
    if (event->button() == Qt::LeftButton && m_zoomEnabled && inPlot) {
        m_drag = Drag::Zoom;
        m_pressPos = event->position().toPoint();
        if (!m_rubberBand) m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
        m_rubberBand->setGeometry(QRect(m_pressPos, QSize()));
        m_rubberBand->show();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton && m_panEnabled && inPlot) {
        m_drag = Drag::Pan;
        m_pressPos = event->position().toPoint();
        // The pan measures every move against this transform from the press (see mouseMoveEvent).
        m_pressTransform = transform();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::Zoom && m_rubberBand) {
        m_rubberBand->setGeometry(QRect(m_pressPos, pos).normalized());
        event->accept();
        return;
    }
    if (m_drag == Drag::Pan) {
        // Pan from the ranges at the press, so that rounding does not accumulate.
        shiftAxes(m_pressTransform, QPointF(pos - m_pressPos));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::Zoom && event->button() == Qt::LeftButton) {
        m_drag = Drag::None;
        if (m_rubberBand) m_rubberBand->hide();
        const QPoint d = pos - m_pressPos;
        // Example: for a press at (100,100), a release at (150,103) zooms, (50,120) resets, and
        // (150,101) does nothing.
        if (d.x() >= kMinZoomDrag && d.y() >= kMinZoomDrag) {
            // Only the part inside the plotting rectangle counts.
            const QRectF r =
                QRectF(QPointF(m_pressPos), QPointF(pos)).intersected(transform().plotRect());
            // After clipping to the plotting rectangle, less than a pixel in either direction is
            // ignored.
            if (r.width() >= 1 && r.height() >= 1) zoomToRect(r);
        } else if (d.x() <= -kMinZoomDrag || d.y() <= -kMinZoomDrag) {
            resetZoom();
        }
        event->accept();
        return;
    }
    if (m_drag == Drag::Pan && event->button() == Qt::RightButton) {
        // The pan has already been applied while the mouse moved, so the release only ends the
        // drag.
        m_drag = Drag::None;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kv
