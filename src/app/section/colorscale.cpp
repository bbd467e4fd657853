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

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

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

} // namespace

ColorScale::ColorScale() {
    rebuildTable();
}

bool ColorScale::setRange(double minimum, double maximum) {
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
    if (std::isnan(v)) v = m_min;
    v = std::clamp(v, std::min(m_min, m_max), std::max(m_min, m_max));
    const double idx = RoundHalfEven((m_max - v) * kSteps / (m_max - m_min));
    const auto last = static_cast<double>(m_table.size() - 1);
    return m_table[static_cast<size_t>(std::clamp(idx, 0.0, last))];
}

void ColorScale::paintBar(QPainter& p, const PlotTransform& t, const Plot& plot,
                          const QString& title) const {
    if (m_table.empty()) return;
    const QRectF plotRect = t.plotRect();
    const AxisMap& left = t.axis(AxisId::Left);
    const double x0 = plotRect.right() + m_barGap;
    const double y0 = std::min(left.p0, left.p1);
    const int h = static_cast<int>(std::lround(std::abs(y0 - plotRect.bottom())));
    if (h <= 0) return;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Rows from the maximum (first table entry) at the top to the minimum at the bottom.
    const double step = static_cast<double>(kSteps) / h;
    const auto last = static_cast<double>(m_table.size() - 1);
    double acc = 0;
    for (int i = 0; i <= h; ++i) {
        const double idx = std::clamp(RoundHalfEven(acc), 0.0, last);
        p.setPen(QPen(WinColorToQColor(m_table[static_cast<size_t>(idx)]), 1));
        p.drawLine(QPointF(x0, y0 + i), QPointF(x0 + m_barWidth, y0 + i));
        acc += step;
    }

    // The scale along the bar's right edge.
    const QTransform w = p.worldTransform();
    const double painterScale = std::sqrt(std::abs(w.m11() * w.m22() - w.m12() * w.m21()));
    const double fontScale = painterScale > 0 ? 1.0 / painterScale : 1.0;
    const QFont font = plot.drawingFont(plot.axis(AxisId::Left).labelFont, fontScale);
    const QFontMetricsF fm(font, p.device());
    const double xe = x0 + m_barWidth;
    p.setPen(QPen(Qt::black, 1));
    p.setFont(font);
    p.setBackground(Qt::white);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.drawLine(QPointF(xe, y0), QPointF(xe, y0 + h));

    const QtTextMetrics metrics(font, p.device());
    // From the maximum at the top down to the minimum, so that the overlap test looks upward.
    const double range = m_max - m_min;
    arofdoubleM ticks =
        NiceTicksVertical(metrics, h, std::min(m_min, m_max), std::max(m_min, m_max));
    if (range > 0) std::reverse(ticks.begin(), ticks.end());
    const double textHeight = fm.boundingRect(QStringLiteral("123456789")).height();
    const auto yOf = [&](double v) { return y0 + (m_max - v) / range * h; };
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

    RichText(title, font, p.device()).draw(p, QPointF(x0 + 3, y0 - 15));
    p.restore();
}

} // namespace kv
