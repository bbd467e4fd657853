#pragma once
// Drawing of series through a PlotTransform. Stateless; used by Plot::paint and the legend.

#include "plot/plotseries.h"
#include "plot/plottransform.h"

#include <QRectF>

class QPainter;

namespace kv {

// Draws the series' lines, fills and markers (not its marks). With a clip rectangle (the plotting
// rectangle) lines and fills are cut at it, while a marker is drawn whole when its centre lies in
// it and not at all otherwise: the frame cuts no marker at the end of an axis in half.
void drawSeries(QPainter& painter, const PlotSeries& series, const PlotTransform& transform,
                const QRectF& clip = {});

// Draws the series' marks: shape labels at the shape centres, point labels beside the points.
void drawSeriesMarks(QPainter& painter, const PlotSeries& series, const PlotTransform& transform,
                     const QFont& font);

// One marker centred at `centre`, in the style's pen and brush.
void drawMarker(QPainter& painter, const MarkerStyle& style, QPointF centre);

// The legend's sample of a series inside `box`.
void drawLegendSymbol(QPainter& painter, const PlotSeries& series, const QRectF& box);

} // namespace kv
