#include "plot/plotpainter.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

bool validPoint(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && !isMissingValue(x) && !isMissingValue(y);
}

// Runs of consecutive valid points of a series, in pixels.
std::vector<QPolygonF> pixelRuns(const PlotSeries& s, const PlotTransform& t) {
    std::vector<QPolygonF> runs;
    const AxisMap& mx = t.axis(AxisId::Bottom);
    const AxisMap& my = t.axis(s.yAxis);
    const size_t n = std::min(s.x.size(), s.y.size());
    QPolygonF current;
    current.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        if (!validPoint(s.x[i], s.y[i])) {
            if (!current.isEmpty()) runs.push_back(std::move(current));
            current = QPolygonF();
            continue;
        }
        current.append(QPointF(mx.toPixel(s.x[i]), my.toPixel(s.y[i])));
    }
    if (!current.isEmpty()) runs.push_back(std::move(current));
    return runs;
}

void markerGeometry(QPainter& p, MarkerShape shape, QPointF c, double hw, double hh) {
    switch (shape) {
    case MarkerShape::None:
        return;
    case MarkerShape::Circle:
        p.drawEllipse(c, hw, hh);
        return;
    case MarkerShape::Rectangle:
        p.drawRect(QRectF(c.x() - hw, c.y() - hh, 2 * hw, 2 * hh));
        return;
    case MarkerShape::Triangle: {
        const QPointF pts[3] = {
            {c.x(), c.y() - hh}, {c.x() + hw, c.y() + hh}, {c.x() - hw, c.y() + hh}};
        p.drawPolygon(pts, 3);
        return;
    }
    case MarkerShape::DownTriangle: {
        const QPointF pts[3] = {
            {c.x(), c.y() + hh}, {c.x() + hw, c.y() - hh}, {c.x() - hw, c.y() - hh}};
        p.drawPolygon(pts, 3);
        return;
    }
    case MarkerShape::Diamond: {
        const QPointF pts[4] = {
            {c.x(), c.y() - hh}, {c.x() + hw, c.y()}, {c.x(), c.y() + hh}, {c.x() - hw, c.y()}};
        p.drawPolygon(pts, 4);
        return;
    }
    case MarkerShape::Cross: {
        const QLineF lines[2] = {{c.x() - hw, c.y(), c.x() + hw, c.y()},
                                 {c.x(), c.y() - hh, c.x(), c.y() + hh}};
        p.drawLines(lines, 2);
        return;
    }
    case MarkerShape::DiagCross: {
        const QLineF lines[2] = {{c.x() - hw, c.y() - hh, c.x() + hw, c.y() + hh},
                                 {c.x() - hw, c.y() + hh, c.x() + hw, c.y() - hh}};
        p.drawLines(lines, 2);
        return;
    }
    }
}

// Markers drawn as pictures: on a pixel device (screen, image) each distinct marker is drawn
// once into a small image that is then copied to every point, which is many times faster than
// rasterising thousands of small antialiased outlines. Vector devices (SVG, PDF, printers) get
// true outlines.
class MarkerSprites {
public:
    MarkerSprites(QPainter& p, const MarkerStyle& style) : m_style(style) {
        const QPaintEngine* engine = p.paintEngine();
        const QTransform d = p.deviceTransform();
        if (!engine || engine->type() != QPaintEngine::Raster) return;
        if (d.type() > QTransform::TxScale || d.m11() != d.m22() || d.m11() <= 0) return;
        m_device = d;
        m_inverse = d.inverted();
        m_scale = d.m11();
        m_antialias = p.testRenderHint(QPainter::Antialiasing);
        const double penWidth = std::max(1.0, style.pen.widthF());
        m_halfWidth = std::ceil((style.horizSize + penWidth) * m_scale) + 1;
        m_halfHeight = std::ceil((style.vertSize + penWidth) * m_scale) + 1;
        m_usable = true;
    }
    bool usable() const { return m_usable; }

    void draw(QPainter& p, QPointF centre, const QBrush& brush) {
        const QImage& sprite = spriteFor(brush);
        const QPointF dc = m_device.map(centre);
        // Whole device pixels, so that the copy is a plain blit.
        const QPointF topLeft(std::round(dc.x() - m_halfWidth), std::round(dc.y() - m_halfHeight));
        p.drawImage(m_inverse.map(topLeft), sprite);
    }

private:
    const QImage& spriteFor(const QBrush& brush) {
        const std::pair<QRgb, int> key{brush.color().rgba(), static_cast<int>(brush.style())};
        for (const auto& [k, image] : m_cache) {
            if (k == key) return image;
        }
        QImage image(static_cast<int>(2 * m_halfWidth), static_cast<int>(2 * m_halfHeight),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing, m_antialias);
            ip.translate(m_halfWidth, m_halfHeight);
            ip.scale(m_scale, m_scale);
            ip.setPen(m_style.pen);
            ip.setBrush(brush);
            markerGeometry(ip, m_style.shape, QPointF(0, 0), m_style.horizSize, m_style.vertSize);
        }
        image.setDevicePixelRatio(m_scale);
        m_cache.emplace_back(key, std::move(image));
        return m_cache.back().second;
    }

    MarkerStyle m_style;
    QTransform m_device;
    QTransform m_inverse;
    double m_scale = 1.0;
    double m_halfWidth = 0;
    double m_halfHeight = 0;
    bool m_antialias = true;
    bool m_usable = false;
    std::vector<std::pair<std::pair<QRgb, int>, QImage>> m_cache;
};

// `centres`: when not empty, only the markers whose centres lie in it (within half a pixel) are
// drawn, each one whole.
void drawMarkers(QPainter& p, const PlotSeries& s, const PlotTransform& t, const QRectF& centres) {
    const MarkerStyle& m = s.marker;
    if (m.shape == MarkerShape::None) return;
    const AxisMap& mx = t.axis(AxisId::Bottom);
    const AxisMap& my = t.axis(s.yAxis);
    const bool perPoint = !s.pointColors.empty();
    QBrush brush = m.brush;
    if (perPoint && brush.style() == Qt::NoBrush) brush.setStyle(Qt::SolidPattern);
    MarkerSprites sprites(p, m);
    const QRectF inside = centres.isEmpty() ? QRectF() : centres.adjusted(-0.5, -0.5, 0.5, 0.5);
    p.setPen(m.pen);
    p.setBrush(brush);
    const size_t n = std::min(s.x.size(), s.y.size());
    for (size_t i = 0; i < n; ++i) {
        if (!validPoint(s.x[i], s.y[i])) continue;
        if (perPoint && i < s.pointColors.size()) {
            brush.setColor(QColor::fromRgb(s.pointColors[i]));
            if (!sprites.usable()) p.setBrush(brush);
        }
        const QPointF c(mx.toPixel(s.x[i]), my.toPixel(s.y[i]));
        if (!inside.isEmpty() && !inside.contains(c)) continue;
        if (sprites.usable()) {
            sprites.draw(p, c, brush);
        } else {
            markerGeometry(p, m.shape, c, m.horizSize, m.vertSize);
        }
    }
}

} // namespace

void drawMarker(QPainter& painter, const MarkerStyle& style, QPointF centre) {
    painter.setPen(style.pen);
    painter.setBrush(style.brush);
    markerGeometry(painter, style.shape, centre, style.horizSize, style.vertSize);
}

namespace {

void drawLinesAndFills(QPainter& painter, const PlotSeries& s, const PlotTransform& t) {
    switch (s.kind) {
    case SeriesKind::Polygon: {
        const AxisMap& mx = t.axis(AxisId::Bottom);
        const AxisMap& my = t.axis(s.yAxis);
        // Fills are drawn without antialiasing and the outline with it: the outline covers the
        // fill's edge, so the shape looks the same, and aliased pattern fills (hatches) are
        // several times faster.
        const bool antialias = painter.testRenderHint(QPainter::Antialiasing);
        QPolygonF ring;
        for (const PlotShape& shape : s.shapes) {
            if (!shape.visible) continue;
            const size_t n = std::min(shape.x.size(), shape.y.size());
            if (n < 2) continue;
            ring.clear();
            ring.reserve(static_cast<qsizetype>(n));
            for (size_t i = 0; i < n; ++i) {
                if (!validPoint(shape.x[i], shape.y[i])) continue;
                ring.append(QPointF(mx.toPixel(shape.x[i]), my.toPixel(shape.y[i])));
            }
            const bool outlined = shape.pen.style() != Qt::NoPen;
            painter.setRenderHint(QPainter::Antialiasing, antialias && !outlined);
            painter.setPen(Qt::NoPen);
            const Qt::BrushStyle style = shape.brush.style();
            if (shape.hatchBackground.isValid() && style != Qt::SolidPattern &&
                style != Qt::NoBrush) {
                painter.setBrush(shape.hatchBackground);
                painter.drawPolygon(ring);
            }
            if (style != Qt::NoBrush) {
                painter.setBrush(shape.brush);
                painter.drawPolygon(ring);
            }
            if (outlined) {
                painter.setRenderHint(QPainter::Antialiasing, antialias);
                painter.setPen(shape.pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPolygon(ring);
            }
        }
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        return;
    }
    case SeriesKind::Area: {
        const AxisMap& my = t.axis(s.yAxis);
        const double base = my.toPixel(s.areaOrigin ? *s.areaOrigin : my.minimum);
        const std::vector<QPolygonF> runs = pixelRuns(s, t);
        if (s.brush.style() != Qt::NoBrush) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.brush);
            for (const QPolygonF& run : runs) {
                QPolygonF area;
                area.reserve(run.size() + 2);
                area.append(QPointF(run.first().x(), base));
                area += run;
                area.append(QPointF(run.last().x(), base));
                painter.drawPolygon(area);
            }
        }
        if (s.lineVisible && s.pen.style() != Qt::NoPen) {
            painter.setPen(s.pen);
            painter.setBrush(Qt::NoBrush);
            for (const QPolygonF& run : runs) painter.drawPolyline(run);
        }
        return;
    }
    case SeriesKind::Line: {
        if (s.lineVisible && s.pen.style() != Qt::NoPen) {
            painter.setPen(s.pen);
            painter.setBrush(Qt::NoBrush);
            for (const QPolygonF& run : pixelRuns(s, t)) painter.drawPolyline(run);
        }
        return;
    }
    case SeriesKind::Point:
        return;
    }
}

} // namespace

void drawSeries(QPainter& painter, const PlotSeries& s, const PlotTransform& t,
                const QRectF& clip) {
    // Lines and fills are cut at the clip; the markers are drawn after them, whole.
    painter.save();
    if (!clip.isEmpty()) painter.setClipRect(clip, Qt::IntersectClip);
    drawLinesAndFills(painter, s, t);
    painter.restore();
    if (s.kind != SeriesKind::Polygon) drawMarkers(painter, s, t, clip);
}

void drawSeriesMarks(QPainter& painter, const PlotSeries& s, const PlotTransform& t,
                     const QFont& font) {
    if (!s.marksVisible) return;
    painter.setFont(font);
    painter.setPen(s.marksColor);
    const QFontMetricsF fm(font, painter.device());
    const AxisMap& mx = t.axis(AxisId::Bottom);
    const AxisMap& my = t.axis(s.yAxis);
    if (s.kind == SeriesKind::Polygon) {
        for (const PlotShape& shape : s.shapes) {
            if (!shape.visible || shape.label.trimmed().isEmpty()) continue;
            const size_t n = std::min(shape.x.size(), shape.y.size());
            double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            bool any = false;
            for (size_t i = 0; i < n; ++i) {
                if (!validPoint(shape.x[i], shape.y[i])) continue;
                if (!any) {
                    x0 = x1 = shape.x[i];
                    y0 = y1 = shape.y[i];
                    any = true;
                }
                x0 = std::min(x0, shape.x[i]);
                x1 = std::max(x1, shape.x[i]);
                y0 = std::min(y0, shape.y[i]);
                y1 = std::max(y1, shape.y[i]);
            }
            if (!any) continue;
            // The label sits centred on the middle of the shape's extent.
            const QPointF c(mx.toPixel((x0 + x1) / 2), my.toPixel((y0 + y1) / 2));
            const double w = fm.horizontalAdvance(shape.label);
            painter.drawText(QPointF(c.x() - w / 2, c.y() + (fm.ascent() - fm.descent()) / 2),
                             shape.label);
        }
        return;
    }
    const size_t n = std::min({s.x.size(), s.y.size(), s.labels.size()});
    for (size_t i = 0; i < n; ++i) {
        if (!validPoint(s.x[i], s.y[i]) || s.labels[i].isEmpty()) continue;
        // Above the point, centred on it.
        const QPointF c(mx.toPixel(s.x[i]), my.toPixel(s.y[i]));
        const double w = fm.horizontalAdvance(s.labels[i]);
        painter.drawText(QPointF(c.x() - w / 2, c.y() - s.marker.vertSize - 2 - fm.descent()),
                         s.labels[i]);
    }
}

void drawLegendSymbol(QPainter& painter, const PlotSeries& s, const QRectF& box) {
    const QPointF c = box.center();
    switch (s.kind) {
    case SeriesKind::Area:
    case SeriesKind::Polygon: {
        QPen pen = s.pen;
        QBrush brush = s.brush;
        if (s.kind == SeriesKind::Polygon && !s.shapes.empty()) {
            pen = s.shapes.front().pen;
            brush = s.shapes.front().brush;
        }
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        return;
    }
    case SeriesKind::Line:
        if (s.lineVisible && s.pen.style() != Qt::NoPen) {
            painter.setPen(s.pen);
            painter.drawLine(QPointF(box.left(), c.y()), QPointF(box.right(), c.y()));
        }
        [[fallthrough]];
    case SeriesKind::Point:
        if (s.marker.shape != MarkerShape::None) {
            MarkerStyle m = s.marker;
            // Keep the sample inside the box however big the markers are.
            m.horizSize = std::min(m.horizSize, box.height() / 2 - 1);
            m.vertSize = std::min(m.vertSize, box.height() / 2 - 1);
            if (!s.pointColors.empty()) m.brush = QBrush(QColor::fromRgb(s.pointColors.front()));
            drawMarker(painter, m, c);
        }
        return;
    }
}

} // namespace kv
