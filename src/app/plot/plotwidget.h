#pragma once
// The plot on screen: draws its Plot with Plot::paint, keeps the layout (and with it the
// world <-> screen transform) for its current size, and handles the mouse:
//   - a click on a legend entry (when the legend has check boxes) shows or hides its series;
//   - a left drag towards the lower right zooms into the dragged rectangle, a left drag towards
//     the upper left (or resetZoom()) returns to the ranges from before the first zoom;
//   - a right drag pans all axes.
// Zooming and panning can each be switched off; a view that edits with the mouse switches them
// off and calls the handlers itself when it wants them.
// Two plots drawn one above the other over the same x can share their x range (linkXAxis): a
// zoom or pan of either moves the other's bottom axis with it, and a reset of either returns
// both to the ranges from before the zoom.

#include "plot/plot.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QRubberBand;

namespace kv {

class PlotWidget : public QWidget {
    Q_OBJECT
public:
    explicit PlotWidget(QWidget* parent = nullptr);
    ~PlotWidget() override;

    // "Axes changed, lay out again": changing the plot through this reference (axes, margins,
    // fonts, titles, anything) marks the layout stale and schedules a repaint.
    Plot& plot();
    const Plot& plot() const { return m_plot; }
    // "Series changed, repaint": changing one series' data or look through this reference
    // schedules a repaint and keeps the layout, unless the layout depends on that series
    // (Plot::layoutDependsOn), when it is laid out again as after plot().
    PlotSeries& series(int i);

    // The transform of the current layout (laid out first when stale).
    const PlotTransform& transform();
    const PlotLayout& plotLayout();

    QPointF toPixel(double x, double y, AxisId yAxis = AxisId::Left) {
        return transform().toPixel(x, y, yAxis);
    }
    QPointF toWorld(QPointF pixel, AxisId yAxis = AxisId::Left) {
        return transform().toWorld(pixel, yAxis);
    }

    // Draws the whole plot into any painter, laid out for `rect` on the painter's device.
    void paint(QPainter& painter, const QRectF& rect) const { m_plot.paint(painter, rect); }

    // The legend check box of a series in widget pixels; empty when it has none.
    QRectF legendCheckBoxRect(int series);
    // The series whose legend entry holds the point, or -1.
    int legendEntryAt(QPointF pos);

    bool zoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool on) { m_zoomEnabled = on; }
    bool panEnabled() const { return m_panEnabled; }
    void setPanEnabled(bool on) { m_panEnabled = on; }

    // True after a zoom or pan (of this plot or of a linked one), until resetZoom().
    bool isZoomed() const { return m_saved.has_value(); }
    // Zooms all axes to the world rectangle under the pixel rectangle.
    void zoomToRect(const QRectF& pixels);
    // Shifts all axes by a pixel distance (content follows the pointer).
    void panBy(QPointF pixels);
    // Forgets the zoom state without restoring ranges (after the owner set new ranges itself).
    void forgetZoom() { m_saved.reset(); }
    // The vertical axes return to their ranges from before the zoom; the x range stays as it is
    // (and still counts as zoomed: resetZoom() brings it back too).
    void resetVerticalZoom();

    // Shares the x range with another plot, both ways: from now on a zoom, pan or reset of
    // either is done to the other's bottom axis too (and announced by the other's own zoomed,
    // panned or zoomReset signal). nullptr unlinks.
    void linkXAxis(PlotWidget* other);
    PlotWidget* linkedXAxis() const { return m_xLink; }

    // Series hit by a pixel position: the nearest point of a line, point or area series within
    // `tolerance` pixels; nullopt when none.
    struct PointHit {
        int series = -1;
        int index = -1;
    };
    std::optional<PointHit> pointAt(QPointF pos, double tolerance = 4.0);

    QSize sizeHint() const override { return {640, 400}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

public slots:
    // Back to the ranges from before the first zoom or pan, here and in the linked plot.
    void resetZoom();

signals:
    void seriesVisibilityChanged(int series, bool visible);
    void zoomed();
    void zoomReset();
    void panned();
    // The plotting rectangle moved or changed size (found when the plot was laid out again:
    // after a resize, or a change of legend, title, margins or labels). Connect it queued when
    // the receiver changes the plot in answer.
    void plotRectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void invalidate();
    void saveRanges();
    void shiftAxes(const PlotTransform& from, QPointF pixels);
    // The linked plot's bottom axis takes this plot's range (as a zoom of the linked plot).
    void mirrorXRange(bool panned);
    bool restoreSavedRanges();

    enum class Drag { None, Zoom, Pan };

    Plot m_plot;
    PlotLayout m_layout;
    bool m_layoutValid = false;
    bool m_zoomEnabled = true;
    bool m_panEnabled = true;

    struct SavedAxis {
        double minimum, maximum;
        bool automatic;
    };
    std::optional<std::array<SavedAxis, kAxisCount>> m_saved;
    QPointer<PlotWidget> m_xLink;

    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    PlotTransform m_pressTransform;
    QRubberBand* m_rubberBand = nullptr;
};

} // namespace kv
