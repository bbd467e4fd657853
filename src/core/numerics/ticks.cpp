#include "numerics/ticks.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kv {

TextMetrics::~TextMetrics() = default;

namespace {

// A step mantissa·10^exponent. Ticks are computed from this form so that a tick such as 0.3 is
// the double nearest to the decimal value rather than 3·0.1.
struct Step {
    double mantissa = 1.0; // 1, 2 or 0.5
    int exponent = 0;
};

double Pow10(int p) {
    return std::pow(10.0, static_cast<double>(p));
}

double ValueOf(const Step& s) {
    return s.exponent >= 0 ? s.mantissa * Pow10(s.exponent) : s.mantissa / Pow10(-s.exponent);
}

// The multiple `index` of the step; index·mantissa is exact for mantissas 1, 2 and 0.5.
double TickAt(const Step& s, double index) {
    const double scaled = index * s.mantissa;
    return s.exponent >= 0 ? scaled * Pow10(s.exponent) : scaled / Pow10(-s.exponent);
}

// Indices of the first and last multiple of step w within lo .. hi, with a slack of 1e-10 step.
double FirstIndex(double lo, double w) {
    return std::ceil((lo - w / 1e10) / w);
}
double LastIndex(double hi, double w) {
    return std::floor((hi + w / 1e10) / w);
}

// The step search shared by both axes. labelSize(w) is the pixel size of one label along the
// axis for the step w; target is the wanted fill ratio, tolerance the deviation that ends the
// search early.
template <class LabelSize>
arofdoubleM SearchTicks(double axisLength, double lo, double hi, double target, double tolerance,
                        LabelSize labelSize) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return {};
    const double range = hi - lo;
    if (!std::isfinite(range)) return {};

    Step w{1.0, static_cast<int>(std::floor(std::log10(range)))};
    Step remembered = w;
    Step best = w;
    double bestDeviation = 0.0;
    double previousFill = 0.0;
    for (int i = 0; i < 7; ++i) {
        if (i % 2 == 1) {
            remembered = w;
            w.mantissa = previousFill <= target ? w.mantissa / 2.0 : w.mantissa * 2.0;
        } else if (i > 0) {
            w = remembered;
            w.exponent += previousFill <= target ? -1 : 1;
        }
        const double wv = ValueOf(w);
        const double n = LastIndex(hi, wv) - FirstIndex(lo, wv) + 1.0;
        const double size = labelSize(wv);
        if (3.0 * size >= axisLength) return {(hi + lo) / 2.0};
        const double fill = (n + 1.0) * size / axisLength;
        const double deviation = std::fabs(target - fill);
        if (i == 0 || deviation < bestDeviation) {
            bestDeviation = deviation;
            best = w;
        }
        previousFill = fill;
        if (bestDeviation < tolerance && n > 1.0) break;
    }

    const double wv = ValueOf(best);
    const double first = FirstIndex(lo, wv);
    const double count = LastIndex(hi, wv) - first + 1.0;
    arofdoubleM ticks;
    if (count > 0.0) ticks.reserve(static_cast<std::size_t>(count));
    for (double k = 0.0; k < count; k += 1.0) ticks.push_back(TickAt(best, first + k));
    return ticks;
}

// Integer digits a label of v needs as the template counts them: 1 for 0, else
// floor(|log10 |v||) + 1.
int IntegerDigits(double v) {
    if (v == 0.0) return 1;
    return static_cast<int>(std::floor(std::fabs(std::log10(std::fabs(v))))) + 1;
}

} // namespace

arofdoubleM NiceTicksVertical(const TextMetrics& metrics, double axisLength, double lo, double hi) {
    const double height = metrics.TextHeight("0123456789");
    return SearchTicks(axisLength, lo, hi, 0.7, 0.1, [&](double) { return height; });
}

arofdoubleM NiceTicksHorizontal(const TextMetrics& metrics, double axisLength, double lo,
                                double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    const int digits = std::max(IntegerDigits(lo), IntegerDigits(hi));
    return SearchTicks(axisLength, lo, hi, 0.5, 0.15, [&](double wv) {
        std::string label(static_cast<std::size_t>(digits), '0');
        const double lw = std::log10(wv);
        if (lw < 0.0) {
            const double e = std::fabs(lw);
            label += '.';
            label.append(static_cast<std::size_t>(std::floor(e + e / 1e5)) + 1, '0');
        }
        return metrics.TextWidth(label);
    });
}

} // namespace kv
