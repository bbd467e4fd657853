#include "section/shapestyle.h"

namespace kv {

QColor WinColorToQColor(std::int32_t c) {
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

std::int32_t QColorToWinColor(const QColor& c) {
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

Qt::BrushStyle BrushPattern(std::int32_t) {
    return Qt::NoBrush;
}

QPen PenFromText(const PenText&) {
    return QPen();
}

QGradient GradientFromText(const GradientText&) {
    return QLinearGradient();
}

void ApplyStyleToPlotShape(const ShapeStyle&, PlotShape&) {}

} // namespace kv
