#pragma once
// Names of line styles and marker shapes, one table for each: the word the settings file
// writes (chartsettingstext.h) and the caption the series editor shows.

#include "plot/plotseries.h"

#include <Qt>

#include <array>

namespace kv {

template <class T> struct StyleName {
    T value;
    const char* key;     // in texts
    const char* caption; // in dialogs
};

inline constexpr std::array<StyleName<Qt::PenStyle>, 6> kPenStyleNames{{
    {Qt::SolidLine, "solid", "Solid"},
    {Qt::DashLine, "dash", "Dash"},
    {Qt::DotLine, "dot", "Dot"},
    {Qt::DashDotLine, "dashdot", "Dash dot"},
    {Qt::DashDotDotLine, "dashdotdot", "Dash dot dot"},
    {Qt::NoPen, "none", "None"},
}};

inline constexpr std::array<StyleName<MarkerShape>, 8> kMarkerShapeNames{{
    {MarkerShape::None, "none", "None"},
    {MarkerShape::Circle, "circle", "Circle"},
    {MarkerShape::Rectangle, "rectangle", "Rectangle"},
    {MarkerShape::Triangle, "triangle", "Triangle"},
    {MarkerShape::DownTriangle, "downtriangle", "Down triangle"},
    {MarkerShape::Diamond, "diamond", "Diamond"},
    {MarkerShape::Cross, "cross", "Cross"},
    {MarkerShape::DiagCross, "diagcross", "Diagonal cross"},
}};

} // namespace kv
