#pragma once
// One axis of a plot: its range, direction, place along the plot side and look.

#include <QColor>
#include <QFont>
#include <QString>

namespace kv {

enum class AxisId { Left = 0, Right = 1, Bottom = 2 };
inline constexpr int kAxisCount = 3;

inline bool isVertical(AxisId id) {
    return id != AxisId::Bottom;
}

struct PlotAxis {
    // World range. minimum < maximum; a range of zero width is widened when laid out.
    double minimum = 0.0;
    double maximum = 1.0;
    // A normal vertical axis grows upward and a normal bottom axis to the right; an inverted
    // one the other way (a depth axis, growing downward, is an inverted left axis).
    bool inverted = false;
    // The range follows the visible series drawn against the axis (exact data extent);
    // otherwise it is set by hand.
    bool automatic = false;

    bool visible = true;
    bool labelsVisible = true;
    QString title; // font markup, see fontmarkup.h
    // Width of the axis line in pixels; 0 draws the thinnest line the device has.
    double lineWidth = 1.0;
    QColor color = Qt::black;
    bool grid = false;
    QColor gridColor = QColor(210, 210, 210);

    // Where along its side of the plotting rectangle the axis begins and ends, in percent of
    // the side, counted from the top (vertical) or the left (bottom axis).
    double startPercent = 0.0;
    double endPercent = 100.0;

    // Tick labels show (value + labelOffset) * labelFactor; the ticks stay where the axis' own
    // values put them (a depth axis labelled as elevations: offset -highest elevation, factor -1).
    double labelOffset = 0.0;
    double labelFactor = 1.0;

    // Fonts; their sizes grow with the plot's font size increase.
    QFont labelFont;
    QFont titleFont;
    int tickLength = 4; // pixels, outward
};

} // namespace kv
