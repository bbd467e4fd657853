#pragma once
// Readable text forms of a chart axis and of a series' look, as the settings file keeps them:
// items "name=value" joined by "; ", for example
//
//   minimum=0; maximum=1000; inverted=0; automatic=1; visible=1; labels=1; title=X,m; ...
//
// Numbers are written with "." as the decimal point and the fewest digits that read back to
// the same value; flags are 0 or 1; colours are Windows colour values 0x00BBGGRR; pen styles
// solid, dash, dot, dashdot, dashdotdot, none; fill styles solid, none; fonts in the font text
// form (section/fonttext.h). In a value "%" is written "%25", ";" "%3B" and a line break "%0A".
//
// Reading applies each item it knows and whose value reads; an unknown item, an item without
// "=" or a value that does not read leaves the setting as it was, so a damaged text changes
// nothing it cannot read. Items written by a later version are ignored.

#include "plot/plotaxis.h"
#include "plot/plotseries.h"

#include <QString>

namespace kv {

// The axis' range, direction, look and fonts. The tick-label offset and factor are the
// window's (depth labels as elevations) and are not part of the form.
QString AxisSettingsText(const PlotAxis& axis);
void ReadAxisSettings(const QString& text, PlotAxis& axis);

// The look of a series: line, fill, markers and marks. Its data, title and visibility are not
// part of the form.
QString SeriesSettingsText(const PlotSeries& series);
void ReadSeriesSettings(const QString& text, PlotSeries& series);

// The series' kind as a word ("Line", "Point", "Area", "Polygon"): part of its settings key.
QString SeriesTypeName(SeriesKind kind);

} // namespace kv
