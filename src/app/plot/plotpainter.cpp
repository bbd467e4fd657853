#include "plot/plotpainter.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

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

// Points of a line drawn by one stroke at most. A wide pen's stroke is built whole before it is
// filled, about 150 bytes per point: a survey of millions of stations drawn in one stroke took
// hundreds of megabytes. Longer runs are drawn in pieces that share their end points; a line of
// fewer points (every survey of up to this many stations) is drawn exactly as one stroke.
constexpr qsizetype kStrokePoints = 16384;

void drawRun(QPainter& painter, const QPolygonF& run) {
    const qsizetype n = run.size();
    if (n <= kStrokePoints) {
        painter.drawPolyline(run);
        return;
    }
    for (qsizetype start = 0; start < n - 1; start += kStrokePoints - 1) {
        const qsizetype count = std::min(kStrokePoints, n - start);
        painter.drawPolyline(run.constData() + start, static_cast<int>(count));
    }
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

    void draw(QPainter& p, QPointF centre, const QBrush& brush, MarkerShape shape) {
        const QImage& sprite = spriteFor(brush, shape);
        const QPointF dc = m_device.map(centre);
        // Whole device pixels, so that the copy is a plain blit.
        const QPointF topLeft(std::round(dc.x() - m_halfWidth), std::round(dc.y() - m_halfHeight));
        p.drawImage(m_inverse.map(topLeft), sprite);
    }

private:
    const QImage& spriteFor(const QBrush& brush, MarkerShape shape) {
        const std::pair<QRgb, int> key{
            brush.color().rgba(), static_cast<int>(brush.style()) * 16 + static_cast<int>(shape)};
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
            markerGeometry(ip, shape, QPointF(0, 0), m_style.horizSize, m_style.vertSize);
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
    if (m.shape == MarkerShape::None && s.pointShapes.empty()) return;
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
        const MarkerShape shape = i < s.pointShapes.size() ? s.pointShapes[i] : m.shape;
        if (shape == MarkerShape::None) continue;
        const QPointF c(mx.toPixel(s.x[i]), my.toPixel(s.y[i]));
        if (!inside.isEmpty() && !inside.contains(c)) continue;
        if (sprites.usable()) {
            sprites.draw(p, c, brush, shape);
        } else {
            markerGeometry(p, shape, c, m.horizSize, m.vertSize);
        }
    }
}

// ---- labels of filled shapes -------------------------------------------------------------

// Relative luminance of a colour (sRGB), 0 for black to 1 for white.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a label stands on inside a shape: its fill, the mean of a gradient's stops, the
// gaps' colour of a hatch (white when they are transparent).
QColor fillUnderLabel(const PlotShape& shape) {
    const QBrush& b = shape.brush;
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty()) {
        double r = 0, gr = 0, bl = 0;
        for (const QGradientStop& stop : g->stops()) {
            r += stop.second.redF();
            gr += stop.second.greenF();
            bl += stop.second.blueF();
        }
        const auto n = static_cast<double>(g->stops().size());
        return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(gr / n),
                                static_cast<float>(bl / n));
    }
    switch (b.style()) {
    case Qt::SolidPattern:
        return b.color();
    case Qt::NoBrush:
        return Qt::white;
    default:
        return shape.hatchBackground.isValid() ? shape.hatchBackground : QColor(Qt::white);
    }
}

} // namespace

QColor readableTextColor(const QColor& wanted, const QColor& fill) {
    // The colour asked for while it reads well (contrast 4.5:1), else black or white.
    if (contrast(wanted, fill) >= 4.5) return wanted;
    return contrast(Qt::black, fill) >= contrast(Qt::white, fill) ? QColor(Qt::black)
                                                                  : QColor(Qt::white);
}

namespace {

bool segmentHitsRect(QPointF a, QPointF b, const QRectF& r) {
    if (r.contains(a) || r.contains(b)) return true;
    if (std::max(a.x(), b.x()) < r.left() || std::min(a.x(), b.x()) > r.right() ||
        std::max(a.y(), b.y()) < r.top() || std::min(a.y(), b.y()) > r.bottom())
        return false;
    // The segment crosses the rectangle when the rectangle's corners do not all lie on one side
    // of its line.
    const auto side = [&](QPointF p) {
        return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
    };
    const double s1 = side(r.topLeft()), s2 = side(r.topRight()), s3 = side(r.bottomLeft()),
                 s4 = side(r.bottomRight());
    return !((s1 > 0 && s2 > 0 && s3 > 0 && s4 > 0) || (s1 < 0 && s2 < 0 && s3 < 0 && s4 < 0));
}

bool ringHitsRect(const QPolygonF& ring, const QRectF& r) {
    for (qsizetype i = 0; i < ring.size(); ++i) {
        if (segmentHitsRect(ring[i], ring[(i + 1) % ring.size()], r)) return true;
    }
    return false;
}

// The rectangle lies wholly inside the ring: its corners inside, no edge of the ring crossing it.
bool rectInsideRing(const QRectF& r, const QPolygonF& ring) {
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        if (!ring.containsPoint(c, Qt::OddEvenFill)) return false;
    }
    return !ringHitsRect(ring, r);
}

// The rectangle and the ring's area do not meet.
bool rectClearOfRing(const QRectF& r, const QPolygonF& ring, const QRectF& ringBox) {
    if (!ringBox.intersects(r)) return true;
    if (ringHitsRect(ring, r)) return false;
    if (ring.containsPoint(r.center(), Qt::OddEvenFill)) return false;
    return ring.isEmpty() || !r.contains(ring.first());
}

constexpr double kLabelClearance = 4.0; // pixels between a label and any outline (node markers)
constexpr int kLabelGrid = 14;          // candidate positions across and down a shape

void drawShapeLabels(QPainter& painter, const PlotSeries& s, const PlotTransform& t,
                     const QFontMetricsF& fm) {
    const AxisMap& mx = t.axis(AxisId::Bottom);
    const AxisMap& my = t.axis(s.yAxis);
    // The shapes' extents in pixels and their counts of drawable points, in drawing order (a later
    // shape covers an earlier one). A shape's ring in pixels is made only when a label is placed
    // in it or near it: a model of many thin layers places none, and all its rings would take
    // tens of megabytes.
    const size_t n = s.shapes.size();
    std::vector<QRectF> boxes(n);
    std::vector<std::uint32_t> points(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const PlotShape& shape = s.shapes[i];
        if (!shape.visible) continue;
        const size_t m = std::min(shape.x.size(), shape.y.size());
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        for (size_t k = 0; k < m; ++k) {
            if (!validPoint(shape.x[k], shape.y[k])) continue;
            const double px = mx.toPixel(shape.x[k]);
            const double py = my.toPixel(shape.y[k]);
            if (points[i]++ == 0) {
                x0 = x1 = px;
                y0 = y1 = py;
            } else {
                x0 = std::min(x0, px);
                x1 = std::max(x1, px);
                y0 = std::min(y0, py);
                y1 = std::max(y1, py);
            }
        }
        boxes[i] = QRectF(x0, y0, x1 - x0, y1 - y0);
    }
    std::unordered_map<size_t, QPolygonF> rings;
    const auto ringOf = [&](size_t i) -> const QPolygonF& {
        const auto [it, made] = rings.try_emplace(i);
        if (made) {
            const PlotShape& shape = s.shapes[i];
            const size_t m = std::min(shape.x.size(), shape.y.size());
            it->second.reserve(static_cast<qsizetype>(points[i]));
            for (size_t k = 0; k < m; ++k) {
                if (!validPoint(shape.x[k], shape.y[k])) continue;
                it->second.append(QPointF(mx.toPixel(shape.x[k]), my.toPixel(shape.y[k])));
            }
        }
        return it->second;
    };
    std::vector<QRectF> placed;
    for (size_t i = 0; i < s.shapes.size(); ++i) {
        const PlotShape& shape = s.shapes[i];
        if (!shape.visible || points[i] < 3 || shape.label.trimmed().isEmpty()) continue;
        const double h = fm.height();
        const QRectF& box = boxes[i];
        // Too low for a line of text: the text is not measured (a model of many thin layers).
        if (box.height() < h + 2 * kLabelClearance) continue;
        const double w = fm.horizontalAdvance(shape.label);
        const double needW = w + 2 * kLabelClearance;
        const double needH = h + 2 * kLabelClearance;
        if (box.width() < needW || box.height() < needH) continue; // cannot hold it
        const QPolygonF& ring = ringOf(i);
        // A place for the label's centre: inside the shape with room around the text, clear of
        // the shapes drawn over it and of the labels placed before. The middle of the shape's
        // extent first, then the nearest free place on a grid over the shape.
        const auto fits = [&](QPointF c) {
            const QRectF text(c.x() - w / 2, c.y() - h / 2, w, h);
            const QRectF room = text.adjusted(-kLabelClearance, -kLabelClearance,
                                              kLabelClearance, kLabelClearance);
            if (!rectInsideRing(room, ring)) return false;
            for (size_t j = i + 1; j < n; ++j) {
                if (s.shapes[j].visible && points[j] >= 3 && boxes[j].intersects(room) &&
                    !rectClearOfRing(room, ringOf(j), boxes[j]))
                    return false;
            }
            for (const QRectF& other : placed) {
                if (other.intersects(text)) return false;
            }
            return true;
        };
        const QPointF middle = box.center();
        std::optional<QPointF> at;
        if (fits(middle)) {
            at = middle;
        } else {
            double best = 0;
            const double x0 = box.left() + needW / 2, x1 = box.right() - needW / 2;
            const double y0 = box.top() + needH / 2, y1 = box.bottom() - needH / 2;
            for (int a = 0; a <= kLabelGrid; ++a) {
                for (int b = 0; b <= kLabelGrid; ++b) {
                    const QPointF c(x0 + (x1 - x0) * a / kLabelGrid,
                                    y0 + (y1 - y0) * b / kLabelGrid);
                    const double d = QLineF(c, middle).length();
                    if (at && d >= best) continue;
                    if (!fits(c)) continue;
                    at = c;
                    best = d;
                }
            }
        }
        if (!at) continue; // no room inside the shape at this scale
        const QRectF text(at->x() - w / 2, at->y() - h / 2, w, h);
        placed.push_back(text);
        painter.setPen(readableTextColor(s.marksColor, fillUnderLabel(shape)));
        painter.drawText(QPointF(text.left(), at->y() + (fm.ascent() - fm.descent()) / 2),
                         shape.label);
    }
}

} // namespace

void drawMarker(QPainter& painter, const MarkerStyle& style, QPointF centre) {
    painter.setPen(style.pen);
    painter.setBrush(style.brush);
    markerGeometry(painter, style.shape, centre, style.horizSize, style.vertSize);
}

namespace {

// The outline of a shape thinner than a pixel, as the band it covers: the shape's extent widened
// by half the pen on every side. On a raster device this is what the stroke of such a shape
// covers (to a fraction of a pixel at the corners), and filling it is more than ten times
// cheaper than stroking: a model of a hundred thousand thin layers paints in under a
// second instead of many seconds. Dashed pens and vector devices keep the true outline.
std::optional<QRectF> sliverBand(const QPainter& painter, const QPen& pen, const QRectF& extent) {
    if (pen.style() != Qt::SolidLine) return std::nullopt;
    if (std::min(extent.width(), extent.height()) >= 1.0) return std::nullopt;
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return std::nullopt;
    if (!painter.transform().isIdentity()) return std::nullopt; // pen widths in other units
    const double half = std::max(pen.widthF(), 1.0) / 2;
    return extent.adjusted(-half, -half, half, half);
}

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
            if (ring.isEmpty()) continue;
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
                if (const auto band = sliverBand(painter, shape.pen, ring.boundingRect())) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(shape.pen.brush());
                    painter.drawRect(*band);
                } else {
                    painter.setPen(shape.pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPolygon(ring);
                }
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
            for (const QPolygonF& run : runs) drawRun(painter, run);
        }
        return;
    }
    case SeriesKind::Line: {
        if (s.lineVisible && s.pen.style() != Qt::NoPen) {
            painter.setPen(s.pen);
            painter.setBrush(Qt::NoBrush);
            for (const QPolygonF& run : pixelRuns(s, t)) drawRun(painter, run);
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
        drawShapeLabels(painter, s, t, fm);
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
