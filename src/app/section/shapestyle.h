#pragma once
// The look of one shape of the section view and its translation into Qt pens and brushes.
//
// A ring's look is kept in the form its parameter slots store it (colour, brush, pen and
// gradient text forms, see io/styletext.h), so that writing it back loses nothing. Drawing:
//   - solid brush: filled with the shape's colour;
//   - clear brush: not filled;
//   - hatch brushes: lines in the brush's colour on the shape's colour;
//   - a visible gradient replaces the fill; its colours run across the shape's bounding box.
// Colours are Windows colour values 0x00BBGGRR.

#include "io/styletext.h"
#include "plot/plotseries.h"

#include <QBrush>
#include <QColor>
#include <QPen>

#include <cstdint>

namespace kv {

struct ShapeStyle {
    std::int32_t color = 12632256; // silver
    BrushText brush;
    PenText pen;
    GradientText gradient;
    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;
};

// A Windows colour value as a Qt colour. Values with the high byte set name system colours
// (0x80000000 + index) or "none" / "default" (0x1FFFFFFF, 0x20000000); they are mapped to fixed
// light-theme colours (none: transparent).
QColor WinColorToQColor(std::int32_t c);
// A Qt colour as a Windows colour value (alpha dropped).
std::int32_t QColorToWinColor(const QColor& c);

// The Qt brush pattern of a brush style 0..7 (out of range: clear).
Qt::BrushStyle BrushPattern(std::int32_t style);
// The Qt pen of a pen text form; an invisible pen or style 5 gives Qt::NoPen.
QPen PenFromText(const PenText& pen);
// The Qt gradient of a gradient text form, in the coordinates of the filled shape's bounding box.
QGradient GradientFromText(const GradientText& gradient);

// Sets a plot shape's pen, brush and hatch background from the style.
void ApplyStyleToPlotShape(const ShapeStyle& style, PlotShape& shape);

} // namespace kv
