#pragma once
// What the section view draws of the live model, kept in step with it: one filled shape per ring
// (the background ring (0, 0) has none) with its label, the look of each shape kept beside it as
// the Body parameters dialog edits it (ShapeStyle), the node markers and the white mask above the
// ground surface.
//
// A ring and its shape are tied by the ring's `shapeid` slot, which holds the shape's id (ids are
// never reused, so a stale slot finds nothing). Changes go through PlotWidget::series: they
// repaint the view without laying its axes out again.

#include "model/model.h"
#include "numerics/arrays.h"
#include "section/shapestyle.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

class ColorScale;
class PlotWidget;
struct PlotSeries;
struct PlotShape;

// Node marker colours, Windows colour values.
struct NodeColors {
    std::int32_t external = 16711680; // blue: status 0 or 1
    std::int32_t fixed = 0;           // black
    std::int32_t internal = 32768;    // green: status 2
    std::int32_t border = 8421504;    // grey: border code 1 or more
    friend bool operator==(const NodeColors&, const NodeColors&) = default;
};

class SectionShapes {
public:
    // Positions in the plot of the series drawn from the model.
    struct Layers {
        int shapes;
        int nodes;
        int mask;
    };

    // `model` and `plot` outlive the object.
    SectionShapes(ModelState& model, PlotWidget& plot, Layers layers);

    // Shapes coloured by a value on the colour scale (the slot of density or susceptibility)
    // instead of their rings' own colour and brush; nullptr: their own.
    void setScaleColoring(const ColorScale* scale, std::size_t valueSlot);
    bool scaleColoring() const { return m_scale != nullptr; }

    // The operations of TPolygonChart of the same names (see there).
    void RebuildShapes();
    void AddShape(int j, int k);
    void RefreshShapes(const arofintM& bodies, const arofintM& subPolygons,
                       const arofintM& positions);
    void RefreshShapes();
    int FindShapeOf(int j, int k) const;
    void ApplyShapeStyle(int j, int k, int shape);
    void StoreShapeStyle(int j, int k, int shape);
    ShapeStyle shapeStyle(int shape) const;
    void setShapeStyle(int shape, const ShapeStyle& style);
    QString shapeLabel(int shape) const;
    int shapeCount() const;

    void setNodeColors(const NodeColors& c);
    NodeColors nodeColors() const { return m_nodeColors; }
    void RebuildNodeMarkers();
    // Node index of each node marker, in marker order.
    const arofintM& markerNodes() const { return m_markerNodes; }

    void RebuildSurfaceMask();

private:
    PlotSeries& shapeSeries();
    const PlotSeries& shapeSeries() const;
    void fillShape(PlotShape& shape, const Polygon& ring) const;

    ModelState& m_model;
    PlotWidget& m_plot;
    Layers m_layers;
    const ColorScale* m_scale = nullptr;
    std::size_t m_valueSlot = kSlotDensity;
    std::vector<ShapeStyle> m_styles; // parallel to the shapes
    arofintM m_markerNodes;
    NodeColors m_nodeColors;
};

} // namespace kv
