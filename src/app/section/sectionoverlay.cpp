/*
 * Draws the overlay's two kinds of content into a plot through its transform. Imported pictures
 * are painted under the shapes, each stretched over the rectangle of its corners. Borehole logs
 * are first placed by DrawBoreholes, which computes a strip and value scale per log, and then
 * painted over the shapes. m_placements runs parallel to m_logs and is reset to unplaced by
 * setBoreholes. Each change of what is shown is passed to the change handler.
 */
#include "section/sectionoverlay.h"

#include "section/shapestyle.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Hatch styles of patterns 0 to 8; patterns above 8 take the dense fills in turn.
Qt::BrushStyle PatternStyle(std::int32_t pattern) {
    // Pattern 0 is a solid fill and 1 no fill; 2 to 8 are line hatches and a medium dense fill.
    static constexpr Qt::BrushStyle hatches[9] = {
        Qt::SolidPattern, Qt::NoBrush,          Qt::HorPattern,
        Qt::VerPattern,   Qt::FDiagPattern,     Qt::BDiagPattern,
        Qt::CrossPattern, Qt::DiagCrossPattern, Qt::Dense4Pattern};
    if (pattern >= 0 && pattern <= 8) return hatches[pattern];
    static constexpr Qt::BrushStyle dense[7] = {
        Qt::Dense1Pattern, Qt::Dense2Pattern, Qt::Dense3Pattern, Qt::Dense4Pattern,
        Qt::Dense5Pattern, Qt::Dense6Pattern, Qt::Dense7Pattern};
    // Patterns from 9 on cycle through the seven dense fills: 9 gives Dense1, 15 Dense7 and 16
    // Dense1 again.
    return dense[static_cast<std::size_t>(pattern - 9) % 7];
}

// A world x range as pixels, left to right.
std::pair<double, double> PixelSpan(const AxisMap& m, double a, double b) {
    // Sorted after conversion, so the span runs left to right even when the axis is reversed.
    const double pa = m.toPixel(a);
    const double pb = m.toPixel(b);
    return {std::min(pa, pb), std::max(pa, pb)};
}

} // namespace

QFont SectionOverlay::NameFont() {
    QFont f(QStringLiteral("Small Fonts"));
    f.setPointSize(7);
    return f;
}

void SectionOverlay::addPicture(SectionPicture picture) {
    m_pictures.push_back(std::move(picture));
    changed();
}

void SectionOverlay::clearPictures() {
    // Clearing an empty list announces nothing.
    if (m_pictures.empty()) return;
    m_pictures.clear();
    changed();
}

void SectionOverlay::paintUnder(QPainter& p, const PlotTransform& t) const {
    p.save();
    p.setClipRect(t.plotRect());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const SectionPicture& pic : m_pictures) {
        // Pictures that failed to load, or whose corners give an empty rectangle, are skipped.
        if (pic.image.isNull()) continue;
        const QPointF a = t.toPixel(pic.corner1.x, pic.corner1.z);
        const QPointF b = t.toPixel(pic.corner2.x, pic.corner2.z);
        // normalized() lets the two corners be given in any order or axis direction.
        const QRectF target = QRectF(a, b).normalized();
        if (target.isEmpty()) continue;
        p.drawImage(target, pic.image);
    }
    p.restore();
}

void SectionOverlay::setBoreholes(std::vector<carotagedata> logs) {
    m_logs = std::move(logs);
    // One unplaced entry per log, so placements indexes alike with logs.
    m_placements.assign(m_logs.size(), Placement{});
    changed();
}

void SectionOverlay::DrawBoreholes(double xMax, double xMin) {
    bool anyPlaced = false;
    for (std::size_t i = 0; i < m_logs.size(); ++i) {
        const carotagedata& log = m_logs[i];
        Placement& place = m_placements[i];
        // A log whose x is outside the range shown keeps its previous placement.
        if (!CarotageVisible(log, xMin, xMax)) continue;
        // Curves keep their first placement; image columns get a fresh strip and scale on every
        // call.
        if (log.kind == kCarotageCurve && place.placed) continue;
        place.placed = true;
        place.strip = CarotageStrip(log, xMin, xMax);
        place.scale = CarotageValueScale(m_logs, i, xMin, xMax);
        anyPlaced = true;
    }
    // The handler is called only when at least one log was placed.
    if (anyPlaced) changed();
}

void SectionOverlay::paintOver(QPainter& p, const PlotTransform& t, const QFont& nameFont) const {
    if (m_logs.empty()) return;
    p.save();
    p.setClipRect(t.plotRect());
    for (std::size_t i = 0; i < m_logs.size(); ++i) {
        const carotagedata& log = m_logs[i];
        // Unplaced, hidden or sample-less logs are skipped; the sample check also guards front()
        // and back() in the painters.
        if (!m_placements[i].placed || !log.shown() || log.samples.empty()) continue;
        if (log.kind == kCarotageCurve)
            paintCurve(p, t, i, nameFont);
        else
            paintColumn(p, t, i, nameFont);
    }
    p.restore();
}

void SectionOverlay::paintCurve(QPainter& p, const PlotTransform& t, std::size_t i,
                                const QFont& font) const {
    const carotagedata& log = m_logs[i];
    const auto [strip, scale] = std::pair(m_placements[i].strip, m_placements[i].scale);
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(log.samples.size()));
    // Each sample's x field is its depth and becomes model z; its value is mapped into the strip
    // by CarotageStripX.
    for (const TPoint& s : log.samples) line << t.toPixel(CarotageStripX(s.z, strip, scale), s.x);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(WinColorToQColor(log.color), 1.5));
    p.drawPolyline(line);
    // The name beside the first point, as a mark of the curve.
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetricsF fm(p.font(), p.device());
    // The name sits 2 px right of the first point, its baseline lifted by the descent plus 2 px,
    // so it clears the curve.
    p.drawText(line.front() + QPointF(2, -fm.descent() - 2), QString::fromStdString(log.name));
    p.restore();
}

void SectionOverlay::paintColumn(QPainter& p, const PlotTransform& t, std::size_t i,
                                 const QFont& font) const {
    const carotagedata& log = m_logs[i];
    const auto strip = m_placements[i].strip;
    // Without a ground function the depths are measured from z = 0.
    const double g = m_groundDepth ? m_groundDepth(log.x) : 0.0;
    const double first = log.samples.front().x;
    const double last = log.samples.back().x;
    const auto [left, right] = PixelSpan(t.axis(AxisId::Bottom), strip.first, strip.second);
    const double top = t.axis(AxisId::Left).toPixel(g + first);
    const double bottom = t.axis(AxisId::Left).toPixel(g + last);
    const double y0 = std::min(top, bottom);
    const double height = std::abs(bottom - top);
    const double width = right - left;
    // The negated comparisons also reject NaN sizes, which plain < tests would let through.
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width + height)) return;
    // One row per pixel, drawn from the first depth's side; never more rows than a tall screen
    // shows, however far the view is zoomed in.
    const int rows = static_cast<int>(std::min(std::ceil(height), 4096.0));
    const double rowHeight = height / rows;
    const bool downward = bottom >= top;
    const QColor plain = WinColorToQColor(log.color);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(left, y0, width, height), Qt::white);
    std::int32_t previous = -1;
    for (int r = 0; r < rows; ++r) {
        // Each row samples its centre depth: row 0 of 4 samples at first + 0.125 × (last − first).
        const double depth = first + (r + 0.5) / rows * (last - first);
        const CarotageRowCodes codes = CarotageRowAt(log, depth);
        // When the last depth lies above the first, rows are laid out from the bottom up, so row 0
        // stays at the first depth.
        const double y = downward ? y0 + r * rowHeight : y0 + height - (r + 1) * rowHeight;
        const QRectF row(left, y, width, rowHeight);
        // A row without a pattern code gets only a thin line in the log's colour across its
        // middle.
        if (codes.pattern < 0) {
            p.setPen(QPen(plain, 0));
            p.drawLine(QPointF(left, y + rowHeight / 2), QPointF(right, y + rowHeight / 2));
        } else {
            const QColor c = WinColorToQColor(codes.color);
            // White goes under the hatch so its gaps show white and not the row drawn before.
            p.fillRect(row, Qt::white);
            const Qt::BrushStyle style = PatternStyle(codes.pattern);
            if (style != Qt::NoBrush) p.fillRect(row, QBrush(c, style));
        }
        // A black line marks each change of pattern between rows; previous starts at -1, but row 0
        // is never bordered.
        if (r > 0 && codes.pattern != previous) {
            p.setPen(QPen(Qt::black, 0));
            p.drawLine(QPointF(left, y), QPointF(right, y));
        }
        previous = codes.pattern;
    }
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(left, y0, width, height));
    // The name at the top left corner, blue on yellow.
    const QString name = QString::fromStdString(log.name);
    if (!name.isEmpty()) {
        p.setFont(font);
        const QFontMetricsF fm(p.font(), p.device());
        // The box is two pixels wider than the name and one line high, one pixel inside the
        // frame's corner.
        const QRectF box(left + 1, y0 + 1, fm.horizontalAdvance(name) + 2, fm.height());
        p.fillRect(box, Qt::yellow);
        p.setPen(Qt::blue);
        p.drawText(box, Qt::AlignCenter, name);
    }
    p.restore();
}

} // namespace kv
