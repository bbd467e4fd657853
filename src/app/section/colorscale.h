#pragma once
// The colour scale of the section view: the key colours of the palette spread over a table of
// kSteps + 1 colours, the range of values the table spans, the colour of a value (ScaleColor)
// and the colour bar painted right of the plotting rectangle with its scale and title.
//
// Colours are Windows colour values 0x00BBGGRR. The palette's keys lie at the minimum, one third,
// two thirds and the maximum of the range (the Gradational palette's "Min color" ... "Max color"),
// so the table's first entry belongs to the minimum and its last to the maximum.

#include "numerics/arrays.h"

#include <QString>

#include <cstdint>

class QPainter;
class QPaintDevice;

namespace kv {

class Plot;
class PlotTransform;

class ColorScale {
public:
    static constexpr int kSteps = 250; // the colour table has kSteps + 1 entries

    ColorScale();

    // The range as typed: a minimum above the maximum turns the scale round (the first table
    // entry still belongs to the minimum). Refused (false, nothing changed) unless both are
    // finite and differ: the lookup divides by the range.
    bool setRange(double minimum, double maximum);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // Key colours from the minimum to the maximum (defaults blue, green, yellow, red: high values
    // warm); the table is rebuilt from them. An empty list is refused (false, nothing changed).
    bool setPalette(const arofintM& keys);
    // The key colours alone: the table keeps its colours until the next rebuild (setPalette,
    // setRange, rebuild). An empty list is refused.
    bool setKeys(const arofintM& keys);
    void rebuild() { rebuildTable(); }
    const arofintM& palette() const { return m_palette; }
    const arofintM& table() const { return m_table; }

    // Pixels between the plotting rectangle and the bar, and the bar's width.
    int barGap() const { return m_barGap; }
    int barWidth() const { return m_barWidth; }

    // Colour of a value: the minimum takes the first table entry, the maximum the last; values
    // outside are clamped, NaN counts as the minimum, ties between two entries go to the even one.
    std::int32_t ScaleColor(double v) const;

    // Paints the bar beside the plotting rectangle of `t`, from the top of the depth axis down to
    // the rectangle's bottom (the maximum at the top), with ticks and values along its right edge
    // in the plot's depth-axis label font and `title` (font markup: the quantity and its unit)
    // above it.
    void paintBar(QPainter& p, const PlotTransform& t, const Plot& plot,
                  const QString& title) const;
    // Pixels right of the plotting rectangle that the bar, its values and its title take on
    // `device` for a bar `height` pixels high.
    int room(const Plot& plot, const QString& title, const QPaintDevice* device,
             double height) const;

    // Blue, green, yellow, red: the keys from the minimum to the maximum.
    static arofintM defaultPalette() { return {16711680, 32768, 65535, 255}; }

private:
    void rebuildTable();

    double m_min = -10.0;
    double m_max = 10.0;
    arofintM m_palette{16711680, 32768, 65535, 255};
    arofintM m_table;
    int m_barWidth = 10;
    int m_barGap = 10;
};

} // namespace kv
