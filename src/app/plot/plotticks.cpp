#include "plot/plotticks.h"

#include <algorithm>
#include <cmath>

namespace kv {

QtTextMetrics::QtTextMetrics(const QFont& font, const QPaintDevice* device)
    : m_metrics(device ? QFontMetricsF(font, device) : QFontMetricsF(font)) {}

double QtTextMetrics::TextHeight(std::string_view) const {
    // The line height of the font: the room a label takes, whatever its characters.
    return m_metrics.height();
}

double QtTextMetrics::TextWidth(std::string_view text) const {
    return m_metrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::vector<double> axisTicks(bool vertical, const QFont& font, const QPaintDevice* device,
                              double length, double lo, double hi) {
    if (!(hi > lo) || !(length > 0)) return {};
    const QtTextMetrics metrics(font, device);
    return vertical ? NiceTicksVertical(metrics, length, lo, hi)
                    : NiceTicksHorizontal(metrics, length, lo, hi);
}

int tickDecimals(const std::vector<double>& ticks) {
    double step = 0;
    if (ticks.size() >= 2) {
        step = std::abs(ticks[1] - ticks[0]);
    } else if (ticks.size() == 1) {
        step = std::abs(ticks[0]);
    }
    if (!(step > 0) || !std::isfinite(step)) return 0;
    // A step of 0.5 needs one decimal, 0.25 would need two: count the digits of the step.
    for (int d = 0; d <= 12; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
    }
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, 12);
}

QStringList tickLabels(const std::vector<double>& ticks) {
    return tickLabels(ticks, tickDecimals(ticks));
}

QStringList tickLabels(const std::vector<double>& ticks, int decimals) {
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(ticks.size()));
    // From 1e15 on, fixed notation would only add digits that a double does not hold (up to 309
    // of them): such ticks are written in scientific form, with the significant digits that
    // tell neighbours apart.
    double largest = 0;
    for (double v : ticks)
        if (std::isfinite(v)) largest = std::max(largest, std::abs(v));
    if (largest >= kScientificTickLabels) {
        const double step = ticks.size() >= 2 ? std::abs(ticks[1] - ticks[0]) : 0.0;
        int digits = 6;
        if (step > 0 && std::isfinite(step))
            digits =
                static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step))) +
                1;
        digits = std::clamp(digits, 1, 17);
        for (double v : ticks) labels.push_back(QString::number(v, 'g', digits));
        return labels;
    }
    for (double v : ticks) {
        QString s = QString::number(v, 'f', decimals);
        // A value that rounds to zero is written without its sign.
        if (s.startsWith(u'-') && s.mid(1).count(u'0') + s.mid(1).count(u'.') == s.size() - 1) {
            s.remove(0, 1);
        }
        labels.push_back(s);
    }
    return labels;
}

} // namespace kv
