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

// Draws the series' marks: point labels beside the points; shape labels inside their shapes
// (at the middle of the shape's extent when the text fits there with room around it, else at the
// nearest place where it does, clear of the shapes drawn over it and of the other labels; left
// out where the shape cannot hold it), each in the marks colour when that reads on the shape's
// fill, else in black or white (readableTextColor).
void drawSeriesMarks(QPainter& painter, const PlotSeries& series, const PlotTransform& transform,
                     const QFont& font);

// `wanted` when its contrast with `fill` is at least 4.5:1, otherwise black or white, whichever
// contrasts more.
QColor readableTextColor(const QColor& wanted, const QColor& fill);

// One marker centred at `centre`, in the style's pen and brush.
void drawMarker(QPainter& painter, const MarkerStyle& style, QPointF centre);

// The legend's sample of a series inside `box`.
void drawLegendSymbol(QPainter& painter, const PlotSeries& series, const QRectF& box);

} // namespace kv
