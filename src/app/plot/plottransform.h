#pragma once
// World <-> screen mapping of a laid-out plot. Computed once per layout (size or range change)
// and kept by the widget, so mouse handling maps pointer positions without repainting.

#include "plot/plotaxis.h"

#include <QPointF>
#include <QRectF>

#include <array>

namespace kv {

// Linear map of one axis: world value `minimum` sits at pixel p0 and `maximum` at p1.
// For a normal vertical axis p0 > p1 (pixel rows grow downward); inversion swaps them.
struct AxisMap {
    double minimum = 0.0;
    double maximum = 1.0;
    double p0 = 0.0;
    double p1 = 1.0;

    double toPixel(double v) const { return p0 + (v - minimum) * (p1 - p0) / (maximum - minimum); }
    double toWorld(double p) const { return minimum + (p - p0) * (maximum - minimum) / (p1 - p0); }
    // Pixels per world unit, always positive (0 for a degenerate axis).
    double pixelsPerUnit() const;
    // Length of the axis in pixels.
    double length() const { return p1 > p0 ? p1 - p0 : p0 - p1; }
};

class PlotTransform {
public:
    PlotTransform() = default;

    // The plotting rectangle (inside the axes), in the painter's coordinates.
    QRectF plotRect() const { return m_plotRect; }
    const AxisMap& axis(AxisId id) const { return m_axes[static_cast<size_t>(id)]; }

    // World point (x on the bottom axis, y on the given vertical axis) to pixels and back.
    QPointF toPixel(double x, double y, AxisId yAxis = AxisId::Left) const {
        return {axis(AxisId::Bottom).toPixel(x), axis(yAxis).toPixel(y)};
    }
    QPointF toWorld(QPointF pixel, AxisId yAxis = AxisId::Left) const {
        return {axis(AxisId::Bottom).toWorld(pixel.x()), axis(yAxis).toWorld(pixel.y())};
    }

    // Scale factors in pixels per world unit: along x (bottom axis) and along y (vertical axis).
    double sx() const { return axis(AxisId::Bottom).pixelsPerUnit(); }
    double sy(AxisId yAxis = AxisId::Left) const { return axis(yAxis).pixelsPerUnit(); }

    void setPlotRect(const QRectF& r) { m_plotRect = r; }
    void setAxis(AxisId id, const AxisMap& map) { m_axes[static_cast<size_t>(id)] = map; }

    // Point sizes of the text drawn in this layout are multiplied by it (1 on screen; on a page
    // it undoes the painter's scale, so that type keeps its size in points: Plot::drawingFont).
    double fontScale() const { return m_fontScale; }
    void setFontScale(double s) { m_fontScale = s; }

private:
    QRectF m_plotRect;
    double m_fontScale = 1.0;
    std::array<AxisMap, kAxisCount> m_axes{};
};

} // namespace kv
