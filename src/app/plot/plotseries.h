#pragma once
// The data and look of one plot series. Data are plain vectors of world coordinates; the
// series knows nothing about pixels (plotpainter.h draws it through a PlotTransform).

#include "plot/plotaxis.h"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRgb>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

enum class SeriesKind {
    Line,    // a polyline through the points, optionally with markers
    Point,   // markers only
    Area,    // a line filled down (or up) to an origin level
    Polygon, // filled shapes, each with its own ring of points and look (a map series)
};

enum class MarkerShape {
    None,
    Circle,
    Rectangle,
    Triangle,
    DownTriangle,
    Diamond,
    Cross,
    DiagCross
};

struct MarkerStyle {
    MarkerShape shape = MarkerShape::None;
    // Distance in pixels from the centre to the left/right and to the top/bottom edge: a marker
    // of size 2 by 2 is 4 pixels across, plus its outline.
    double horizSize = 2.0;
    double vertSize = 2.0;
    QPen pen = QPen(Qt::black, 1.0);
    QBrush brush = QBrush(Qt::white);
};

// One filled shape of a polygon series: a ring closed implicitly.
struct PlotShape {
    std::vector<double> x;
    std::vector<double> y;
    QPen pen = QPen(Qt::black, 1.0);
    QBrush brush = QBrush(Qt::lightGray);
    // Fills the gaps of a hatched brush; invalid: they stay transparent.
    QColor hatchBackground;
    QString label; // drawn at the shape's centre when the series' marks are visible
    int id = -1;   // handed out by PlotSeries::addShape, increasing, never reused
    bool visible = true;

    PlotShape() = default;
    PlotShape(const PlotShape&) = default;
    PlotShape& operator=(const PlotShape&) = default;
    // QBrush has no noexcept move constructor: without this one a growing vector of shapes would
    // copy every shape's points instead of moving them.
    PlotShape(PlotShape&& o) noexcept
        : x(std::move(o.x)), y(std::move(o.y)), pen(std::move(o.pen)), brush(),
          hatchBackground(o.hatchBackground), label(std::move(o.label)), id(o.id),
          visible(o.visible) {
        brush.swap(o.brush);
    }
    PlotShape& operator=(PlotShape&&) noexcept = default;
};
static_assert(std::is_nothrow_move_constructible_v<PlotShape>);

struct DataRange {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

struct PlotSeries {
    SeriesKind kind = SeriesKind::Line;
    QString title; // font markup
    AxisId yAxis = AxisId::Left;
    bool visible = true;
    bool showInLegend = true;

    // Points of line, point and area series. A y equal to the missing-value marker or NaN is
    // a gap: the line breaks there and no marker is drawn.
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QRgb> pointColors; // optional, one per point: marker fill colour (alpha ignored)
    std::vector<MarkerShape> pointShapes; // optional, one per point: the marker's shape
    std::vector<QString> labels;   // optional, one per point: marks drawn beside the points
    // Shapes of a polygon series.
    std::vector<PlotShape> shapes;

    QPen pen = QPen(Qt::black, 1.0);    // line of line and area series
    QBrush brush = QBrush(Qt::NoBrush); // fill of area series
    bool lineVisible = true;
    MarkerStyle marker;

    // Area series: the fill reaches the level `areaOrigin` when set, otherwise the minimum of
    // the series' vertical axis.
    std::optional<double> areaOrigin;

    bool marksVisible = false;
    QFont marksFont;
    QColor marksColor = Qt::black;

    int nextShapeId = 0;

    int count() const { return static_cast<int>(x.size()); }
    void clear();
    void addPoint(double px, double py);
    PlotShape& addShape();
    // Position of the shape with this id, or -1.
    int findShape(int id) const;

    // Extent of the valid points (or of all shape points); nullopt when there is none.
    std::optional<DataRange> dataRange() const;
};

// True when a y value stands for a missing point.
bool isMissingValue(double v);

} // namespace kv
