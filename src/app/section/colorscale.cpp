/*
 * Keeps a colour table made by interpolating the palette keys, maps values to entries of that
 * table, and paints the colour bar with its tick labels and title. setRange and setPalette rebuild
 * the table at once, while setKeys leaves that to a later rebuild(). paintBar and room share
 * barScale and barFont, so the space that room reserves is sized for the same labels that paintBar
 * draws. room measures with a font scale of 1, whereas paintBar divides the font scale by the
 * painter's scale.
 */
#include "section/colorscale.h"

#include "numerics/colors.h"
#include "numerics/numbers.h"
#include "numerics/ticks.h"
#include "plot/fontmarkup.h"
#include "plot/plot.h"
#include "plot/plotticks.h"
#include "section/shapestyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Decimals of a colour-bar label: enough to tell v from its neighbour.
int valueDecimals(double v) {
    // Zero and non-finite values need no decimals.
    if (v == 0.0 || !std::isfinite(v)) return 0;
    // Example: 0.05 gives ceil(1.30) = 2 decimals, 0.5 gives 1, and 250 gives -2, which is raised
    // to 0.
    return std::max(0, static_cast<int>(std::ceil(-std::log10(std::abs(v)))));
}

QString fixedText(double v, int decimals) {
    QString s = QString::number(v, 'f', std::clamp(decimals, 0, 12));
    // Only a string with a leading minus sign can be a negative zero; for example -0.001 at 2
    // decimals prints "-0.00" and becomes "0.00".
    bool allZero = s.startsWith(u'-');
    for (qsizetype i = 1; allZero && i < s.size(); ++i) {
        allZero = s[i] == u'0' || s[i] == u'.';
    }
    if (allZero) s.remove(0, 1);
    return s;
}

} // namespace

ColorScale::ColorScale() {
    rebuildTable();
}

bool ColorScale::setRange(double minimum, double maximum) {
    // Equal ends are refused because ScaleColor divides by m_max - m_min.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum) return false;
    m_min = minimum;
    m_max = maximum;
    rebuildTable();
    return true;
}

bool ColorScale::setPalette(const arofintM& keys) {
    if (keys.empty()) return false;
    m_palette = keys;
    rebuildTable();
    return true;
}

bool ColorScale::setKeys(const arofintM& keys) {
    if (keys.empty()) return false;
    m_palette = keys;
    return true;
}

void ColorScale::rebuildTable() {
    const ColorToRgbFn toRgb = [](std::int32_t c) { return QColorToWinColor(WinColorToQColor(c)); };
    m_table = InterpolateColors(kSteps, m_palette, static_cast<int>(m_palette.size()) - 1, toRgb);
}

std::int32_t ColorScale::ScaleColor(double v) const {
    if (m_table.empty()) return 0;
    // The clamp uses the smaller and larger end, so a reversed range (minimum above maximum) also
    // works.
    if (std::isnan(v)) v = m_min;
    v = std::clamp(v, std::min(m_min, m_max), std::max(m_min, m_max));
    // Example: with the range -10..10, v = 0 gives 10*250/20 = 125, and v = -9.96 gives 0.5, which
    // rounds half-even to entry 0.
    const double idx = RoundHalfEven((v - m_min) * kSteps / (m_max - m_min));
    const auto last = static_cast<double>(m_table.size() - 1);
    // The clamp keeps the index inside the table whatever its size.
    return m_table[static_cast<size_t>(std::clamp(idx, 0.0, last))];
}

namespace {

// The values along the bar: ticks from the maximum (top) down to the minimum, and their texts.
struct BarScale {
    arofdoubleM ticks;
    QStringList texts;
};

BarScale barScale(double minimum, double maximum, const QtTextMetrics& metrics, double height) {
    BarScale scale;
    const int h = static_cast<int>(std::lround(height));
    scale.ticks = NiceTicksVertical(metrics, h, std::min(minimum, maximum),
                                    std::max(minimum, maximum));
    // The list is reversed when the maximum exceeds the minimum, so that it runs from the top of
    // the bar down.
    if (maximum - minimum > 0) std::reverse(scale.ticks.begin(), scale.ticks.end());
    int previousDecimals = 0;
    for (size_t i = 0; i < scale.ticks.size(); ++i) {
        const double v = scale.ticks[i];
        int decimals = 0;
        // Example: ticks 0.2, 0.1, 0 give 1 decimal each (0.2 needs 1, 0.1 needs 1, and their
        // difference 0.1 needs 1), and the last tick, 0, repeats the previous count and prints
        // "0.0".
        if (scale.ticks.size() == 1) {
            decimals = valueDecimals(v);
        } else if (i + 1 < scale.ticks.size()) {
            const double next = scale.ticks[i + 1];
            decimals = std::max({valueDecimals(v), valueDecimals(next), valueDecimals(next - v)});
        } else {
            decimals = previousDecimals;
        }
        previousDecimals = decimals;
        scale.texts << fixedText(v, decimals);
    }
    return scale;
}

QFont barFont(const QPainter* p, const Plot& plot) {
    double fontScale = 1.0;
    if (p) {
        const QTransform w = p->worldTransform();
        // The square root of the absolute determinant is the mean linear scale of the world
        // transform; a painter scaled by 2 gives a font scale of 0.5.
        const double painterScale = std::sqrt(std::abs(w.m11() * w.m22() - w.m12() * w.m21()));
        if (painterScale > 0) fontScale = 1.0 / painterScale;
    }
    return plot.drawingFont(plot.axis(AxisId::Left).labelFont, fontScale);
}

constexpr double kTitleRise = 15; // the title's top above the bar's top, pixels
constexpr double kTitleIndent = 3;
constexpr double kLabelIndent = 6; // the values' left edge right of the bar

} // namespace

void ColorScale::paintBar(QPainter& p, const PlotTransform& t, const Plot& plot,
                          const QString& title) const {
    if (m_table.empty()) return;
    const QRectF plotRect = t.plotRect();
    const AxisMap& left = t.axis(AxisId::Left);
    // The bar sits m_barGap pixels right of the plotting rectangle and runs from the top of the
    // left axis down to the rectangle's bottom.
    const double x0 = plotRect.right() + m_barGap;
    const double y0 = std::min(left.p0, left.p1);
    const int h = static_cast<int>(std::lround(std::abs(y0 - plotRect.bottom())));
    if (h <= 0) return;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Rows from the maximum (last table entry) at the top to the minimum at the bottom.
    const double step = static_cast<double>(kSteps) / h;
    const auto last = static_cast<double>(m_table.size() - 1);
    double acc = 0;
    for (int i = 0; i <= h; ++i) {
        const double idx = std::clamp(last - RoundHalfEven(acc), 0.0, last);
        p.setPen(QPen(WinColorToQColor(m_table[static_cast<size_t>(idx)]), 1));
        p.drawLine(QPointF(x0, y0 + i), QPointF(x0 + m_barWidth, y0 + i));
        acc += step;
    }

    // The scale along the bar's right edge.
    const QFont font = barFont(&p, plot);
    const QFontMetricsF fm(font, p.device());
    const double xe = x0 + m_barWidth;
    p.setPen(QPen(Qt::black, 1));
    p.setFont(font);
    p.setBackground(Qt::white);
    // Opaque mode paints the white background behind each label, so labels stay readable over the
    // ticks.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawLine(QPointF(xe, y0), QPointF(xe, y0 + h));

    const QtTextMetrics metrics(font, p.device());
    // From the maximum at the top down to the minimum, so that the overlap test looks upward.
    const double range = m_max - m_min;
    const BarScale scale = barScale(m_min, m_max, metrics, h);
    // A fixed string of digits gives every label the same height, whatever its text.
    const double textHeight = fm.boundingRect(QStringLiteral("123456789")).height();
    const auto yOf = [&](double v) { return y0 + (m_max - v) / range * h; };
    // Starts far above the bar so the first label can never count as overlapping.
    double previousBottom = -1e300;
    for (size_t i = 0; i < scale.ticks.size(); ++i) {
        const double v = scale.ticks[i];
        const double y = yOf(v);
        p.drawLine(QPointF(xe, y), QPointF(xe + 4, y));
        if (i > 0) {
            // A half-length minor tick is drawn midway between two neighbouring ticks.
            const double mid = (y + yOf(scale.ticks[i - 1])) / 2;
            p.drawLine(QPointF(xe, mid), QPointF(xe + 2, mid));
        }
        const double top = y - textHeight / 2;
        const bool end = i == 0 || i + 1 == scale.ticks.size();
        // The first and last labels are always drawn; an inner label is skipped if it overlaps the
        // last label drawn or would reach below the bar.
        if (!end && (top < previousBottom || top + textHeight > y0 + h)) continue;
        p.drawText(QPointF(xe + kLabelIndent, top + fm.ascent()),
                   scale.texts[static_cast<qsizetype>(i)]);
        previousBottom = top + textHeight;
    }
    p.setBackgroundMode(Qt::TransparentMode);

    RichText(title, font, p.device()).draw(p, QPointF(x0 + kTitleIndent, y0 - kTitleRise));
    p.restore();
}

int ColorScale::room(const Plot& plot, const QString& title, const QPaintDevice* device,
                     double height) const {
    const QFont font = barFont(nullptr, plot);
    const QFontMetricsF fm(font, device);
    const QtTextMetrics metrics(font, device);
    double labels = 0;
    // Below one pixel of height no labels are measured, and only the bar and the title count.
    if (height >= 1) {
        for (const QString& s : barScale(m_min, m_max, metrics, height).texts)
            labels = std::max(labels, fm.horizontalAdvance(s));
    }
    const double bar = m_barGap + m_barWidth + kLabelIndent + labels;
    const double heading = m_barGap + kTitleIndent + RichText(title, font, device).width();
    // The wider of the bar-plus-labels and the title decides the room, plus 4 pixels.
    return static_cast<int>(std::ceil(std::max(bar, heading))) + 4;
}

} // namespace kv
