#pragma once
// Tick values and their label texts for the plot's axes, on the core's tick search with Qt's
// font metrics.

#include "numerics/ticks.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <vector>

class QPaintDevice;

namespace kv {

// The core's text metrics, answered by a Qt font on a paint device.
class QtTextMetrics final : public TextMetrics {
public:
    QtTextMetrics(const QFont& font, const QPaintDevice* device);
    double TextHeight(std::string_view text) const override;
    double TextWidth(std::string_view text) const override;

private:
    QFontMetricsF m_metrics;
};

// Ticks for an axis `length` pixels long showing lo .. hi, labelled in `font`.
std::vector<double> axisTicks(bool vertical, const QFont& font, const QPaintDevice* device,
                              double length, double lo, double hi);

// Decimals that tell neighbouring ticks apart: those of the step, or of a single tick's value.
int tickDecimals(const std::vector<double>& ticks);

// Ticks from this magnitude on are labelled in scientific form ("5e+299", "1.5e+20").
inline constexpr double kScientificTickLabels = 1e15;

// Label texts with "." as the decimal point whatever the locale, and no "-0".
QStringList tickLabels(const std::vector<double>& ticks);
// The same with a given count of decimals.
QStringList tickLabels(const std::vector<double>& ticks, int decimals);

} // namespace kv
