/*
 * Holds the data of one plot series. Points are appended pairwise to x and y, and shapes get
 * increasing ids from nextShapeId. dataRange scans the shapes or the points, depending on the
 * kind, and skips missing and infinite coordinates.
 */
#include "plot/plotseries.h"

#include "numerics/arrays.h"

#include <algorithm>
#include <cmath>

namespace kv {

bool isMissingValue(double v) {
    // NaN never compares equal to anything, so it needs its own test beside the kMissing
    // comparison.
    return std::isnan(v) || v == kMissing;
}

void PlotSeries::clear() {
    x.clear();
    y.clear();
    pointColors.clear();
    pointShapes.clear();
    labels.clear();
    shapes.clear();
}

void PlotSeries::addPoint(double px, double py) {
    x.push_back(px);
    y.push_back(py);
}

PlotShape& PlotSeries::addShape() {
    PlotShape& s = shapes.emplace_back();
    // clear leaves nextShapeId as it is, so ids stay unique across a clear.
    s.id = nextShapeId++;
    return s;
}

int PlotSeries::findShape(int id) const {
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

std::optional<DataRange> PlotSeries::dataRange() const {
    DataRange r;
    bool any = false;
    auto take = [&](double px, double py) {
        if (isMissingValue(px) || isMissingValue(py) || std::isinf(px) || std::isinf(py)) return;
        // The first valid point seeds all four bounds; for example, points (1,5) and (3,2) give x
        // 1..3 and y 2..5.
        if (!any) {
            r = {px, px, py, py};
            any = true;
            return;
        }
        r.xMin = std::min(r.xMin, px);
        r.xMax = std::max(r.xMax, px);
        r.yMin = std::min(r.yMin, py);
        r.yMax = std::max(r.yMax, py);
    };
    if (kind == SeriesKind::Polygon) {
        for (const PlotShape& s : shapes) {
            if (!s.visible) continue;
            const size_t n = std::min(s.x.size(), s.y.size());
            for (size_t i = 0; i < n; ++i) take(s.x[i], s.y[i]);
        }
    } else {
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) take(x[i], y[i]);
    }
    if (!any) return std::nullopt;
    return r;
}

} // namespace kv
