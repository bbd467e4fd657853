/*
 * Converts stored Windows colour values and the pen, brush and gradient text forms into Qt
 * colours, pens and gradients. ApplyStyleToPlotShape combines them on a plot shape. A visible
 * gradient takes over the fill, and a hatch pattern draws its lines over the shape's colour.
 */
#include "section/shapestyle.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>

namespace kv {

namespace {

// Windows "no colour" and "default colour" values.
constexpr std::uint32_t kColorNone = 0x1FFFFFFFu;
constexpr std::uint32_t kColorDefault = 0x20000000u;

// The usual light-theme values of the system colours 0x80000000 + index.
constexpr std::array<QRgb, 31> kSystemColors{
    0xFFC8C8C8, 0xFF000000, 0xFF99B4D1, 0xFFBFCDDB, 0xFFF0F0F0, 0xFFFFFFFF, 0xFF646464, 0xFF000000,
    0xFF000000, 0xFF000000, 0xFFB4B4B4, 0xFFF4F7FC, 0xFFABABAB, 0xFF0078D7, 0xFFFFFFFF, 0xFFF0F0F0,
    0xFFA0A0A0, 0xFF6D6D6D, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF696969, 0xFFE3E3E3, 0xFF000000,
    0xFFFFFFE1, 0xFF000000, 0xFF0066CC, 0xFFB9D1EA, 0xFFD7E4F2, 0xFF0078D7, 0xFFF0F0F0};

// Gradient directions of the stored form.
enum GradientDirection : std::int32_t {
    kTopBottom = 0,
    kBottomTop = 1,
    kLeftRight = 2,
    kRightLeft = 3,
    kFromCenter = 4,
    kFromTopLeft = 5,
    kFromBottomLeft = 6,
    kRadial = 7,
    kDiagonalUp = 8,
    kDiagonalDown = 9,
};

} // namespace

// The two special values are tested first. Values with the top bit set use their low byte as a
// system colour index, and an index past the table gives black. Otherwise the low byte is red, the
// next green and the third blue. For example, 16711680 (0xFF0000) gives blue 255.
QColor WinColorToQColor(std::int32_t c) {
    const auto v = static_cast<std::uint32_t>(c);
    if (v == kColorNone) return QColor(Qt::transparent);
    if (v == kColorDefault) return QColor(Qt::white);
    if (v & 0x80000000u) {
        const std::uint32_t index = v & 0xFFu;
        return index < kSystemColors.size() ? QColor::fromRgb(kSystemColors[index])
                                            : QColor(Qt::black);
    }
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// The inverse of the plain-colour case, with alpha dropped. For example, pure blue gives 255 *
// 65536 = 16711680.
std::int32_t QColorToWinColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return rgb.red() + 256 * rgb.green() + 65536 * rgb.blue();
}

Qt::BrushStyle BrushPattern(std::int32_t style) {
    switch (style) {
    case kBrushSolid:
        return Qt::SolidPattern;
    case kBrushHorizontal:
        return Qt::HorPattern;
    case kBrushVertical:
        return Qt::VerPattern;
    case kBrushForwardDiagonal: // "\\\\": down from left to right
        return Qt::FDiagPattern;
    case kBrushBackwardDiagonal: // "////"
        return Qt::BDiagPattern;
    case kBrushCross:
        return Qt::CrossPattern;
    case kBrushDiagonalCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::NoBrush;
    }
}

// A negative width is raised to 0. The dash style comes from the pen style, and any other style is
// drawn solid.
QPen PenFromText(const PenText& t) {
    if (!t.visible || t.style == kPenNone) return QPen(Qt::NoPen);
    QPen pen(WinColorToQColor(t.color));
    pen.setWidthF(std::max(0, t.width));
    switch (t.style) {
    case kPenDash:
        pen.setStyle(Qt::DashLine);
        break;
    case kPenDot:
        pen.setStyle(Qt::DotLine);
        break;
    case kPenDashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case kPenDashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default: // solid, inside frame
        pen.setStyle(Qt::SolidLine);
        break;
    }
    // "Small dots": every other pixel.
    if (t.smallDots) pen.setDashPattern({1.0, 1.0});
    // End styles 0 round, 1 square, 2 flat. Thin lines keep flat ends so that dots stay dots.
    if (t.width > 1) {
        pen.setCapStyle(t.endStyle == 1   ? Qt::SquareCap
                        : t.endStyle == 2 ? Qt::FlatCap
                                          : Qt::RoundCap);
        pen.setJoinStyle(t.endStyle == 0 ? Qt::RoundJoin : Qt::MiterJoin);
    } else {
        pen.setCapStyle(Qt::FlatCap);
    }
    return pen;
}

QGradient GradientFromText(const GradientText& t) {
    const QColor start = WinColorToQColor(t.startColor);
    const QColor end = WinColorToQColor(t.endColor);
    const bool withMid = static_cast<std::uint32_t>(t.midColor) != kColorNone;
    // The middle colour stop is added only when the middle colour is not "none". Balance is
    // clamped to 0..100: 30 puts it at 0.3, and 150 at 1.0.
    const double balance = std::clamp(t.balance, 0, 100) / 100.0;
    // Radial offsets move the centre by that many percent of the shape's box.
    const QPointF centre(0.5 + t.radialX / 100.0, 0.5 + t.radialY / 100.0);

    QGradient g;
    switch (t.direction) {
    case kBottomTop:
        g = QLinearGradient(0, 1, 0, 0);
        break;
    case kLeftRight:
        g = QLinearGradient(0, 0, 1, 0);
        break;
    case kRightLeft:
        g = QLinearGradient(1, 0, 0, 0);
        break;
    case kFromCenter:
    case kRadial:
        g = QRadialGradient(centre, t.direction == kRadial ? 0.71 : 0.5);
        break;
    case kFromTopLeft:
        g = QLinearGradient(0, 0, 1, 1);
        break;
    case kFromBottomLeft:
        g = QLinearGradient(0, 1, 1, 0);
        break;
    case kDiagonalUp:
        g = QLinearGradient(0, 1, 1, 0);
        break;
    case kDiagonalDown:
        g = QLinearGradient(0, 0, 1, 1);
        break;
    default: // top to bottom
        g = QLinearGradient(0, 0, 0, 1);
        break;
    }
    // In object mode the 0..1 coordinates above are fractions of the filled shape's bounding box.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setSpread(QGradient::PadSpread);
    g.setColorAt(0.0, start);
    if (withMid) g.setColorAt(balance, WinColorToQColor(t.midColor));
    g.setColorAt(1.0, end);
    return g;
}

// The hatch background is reset on every call, so a shape changed from a hatch to a solid or
// gradient fill keeps no old background. The pen is set even when a gradient returns early.
void ApplyStyleToPlotShape(const ShapeStyle& style, PlotShape& shape) {
    shape.pen = PenFromText(style.pen);
    shape.hatchBackground = QColor();
    const QColor fill = WinColorToQColor(style.color);
    if (style.gradient.visible) {
        shape.brush = QBrush(GradientFromText(style.gradient));
        return;
    }
    const Qt::BrushStyle pattern = BrushPattern(style.brush.style);
    if (pattern == Qt::NoBrush) {
        shape.brush = QBrush(Qt::NoBrush);
    } else if (pattern == Qt::SolidPattern) {
        shape.brush = QBrush(fill);
    } else {
        shape.brush = QBrush(WinColorToQColor(style.brush.color), pattern);
        // A transparent shape colour leaves no background, so only the hatch lines are drawn.
        if (fill.alpha() > 0) shape.hatchBackground = fill;
    }
}

} // namespace kv
