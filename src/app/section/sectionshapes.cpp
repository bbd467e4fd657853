/*
 * Keeps the plot's shape, node-marker and mask series in step with the model's bodies, nodes and
 * surface. RebuildShapes clears and redraws everything. AddShape and RefreshShapes change single
 * rings, and each ring finds its shape through the id stored in its shape-id slot. m_styles runs
 * parallel to the shape series: entry i holds the look of shape i, and both are appended and
 * cleared together. ApplyShapeStyle turns a ring's slots into a style and a label on the plot
 * shape. StoreShapeStyle writes that look back into the slots.
 */
#include "section/sectionshapes.h"

#include "model/modelindex.h"
#include "numerics/numbers.h"
#include "plot/plotwidget.h"
#include "section/colorscale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

namespace {

// Reads a numeric slot as a rounded int32, giving `fallback` for non-numbers, NaN, infinities and
// values beyond the int32 range. For example, 2.5 gives 3, and 3e9 gives the fallback.
std::int32_t slotInt(const ParamValue& v, std::int32_t fallback) {
    if (!ParamIsNumber(v)) return fallback;
    const double d = ParamAsNumber(v);
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0) return fallback;
    return static_cast<std::int32_t>(std::lround(d));
}

// Gives nullptr when the slot holds anything other than text, so callers can test and use it in
// one step.
const SlotText* slotText(const ParamValue& v) {
    return std::get_if<SlotText>(&v);
}

} // namespace

SectionShapes::SectionShapes(ModelState& model, PlotWidget& plot, Layers layers)
    : m_model(model), m_plot(plot), m_layers(layers) {}

void SectionShapes::setScaleColoring(const ColorScale* scale, std::size_t valueSlot) {
    m_scale = scale;
    m_valueSlot = valueSlot;
}

PlotSeries& SectionShapes::shapeSeries() {
    return m_plot.series(m_layers.shapes);
}

const PlotSeries& SectionShapes::shapeSeries() const {
    return std::as_const(m_plot).plot().series(m_layers.shapes);
}

// Copies the ring's node coordinates into the shape, with the model's z as the plot's y. Indices
// outside the node array are dropped, so the shape can have fewer points than the ring.
void SectionShapes::fillShape(PlotShape& shape, const Polygon& ring) const {
    shape.x.clear();
    shape.y.clear();
    shape.x.reserve(ring.nodes.size());
    shape.y.reserve(ring.nodes.size());
    const auto count = static_cast<std::int32_t>(m_model.nodes.size());
    for (std::int32_t n : ring.nodes) {
        if (n < 0 || n >= count) continue; // a ring read from a damaged block
        const Tnode& node = m_model.nodes[static_cast<size_t>(n)];
        shape.x.push_back(node.x);
        shape.y.push_back(node.z);
    }
}

// Redraws every shape from scratch and then the node markers and the surface mask. Shape positions
// and ids from before the call no longer match.
void SectionShapes::RebuildShapes() {
    PlotSeries& series = shapeSeries();
    series.shapes.clear();
    m_styles.clear();
    // One shape and style per ring, reserved at once: a large model's shapes grown by doubling
    // would hold the old and the new storage together.
    size_t rings = 0;
    for (const SPolygon& body : m_model.bodies) rings += body.size();
    series.shapes.reserve(rings);
    m_styles.reserve(rings);
    for (size_t j = 0; j < m_model.bodies.size(); ++j) {
        SPolygon& body = m_model.bodies[j];
        for (size_t k = 0; k < body.size(); ++k) {
            // Background rings get -1 in their slot, so FindShapeOf gives -1 for them instead of a
            // stale position.
            if (IsBackgroundRing(static_cast<int>(j), static_cast<int>(k))) {
                body[k].params[kSlotShapeId] = std::int32_t{-1};
                continue;
            }
            PlotShape& shape = series.addShape();
            fillShape(shape, body[k]);
            body[k].params[kSlotShapeId] = std::int32_t{shape.id};
            m_styles.emplace_back();
            // The new shape is the last one, and its style was just appended, so size - 1 indexes
            // both the shape series and m_styles.
            ApplyShapeStyle(static_cast<int>(j), static_cast<int>(k),
                            static_cast<int>(series.shapes.size()) - 1);
        }
    }
    RebuildNodeMarkers();
    RebuildSurfaceMask();
}

void SectionShapes::AddShape(int j, int k) {
    // An invalid (j, k) changes nothing. A valid one appends one shape and one style, keeping the
    // two lists parallel.
    if (!ValidRing(m_model.bodies, j, k)) return;
    SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    PlotSeries& series = shapeSeries();
    PlotShape& shape = series.addShape();
    fillShape(shape, body[static_cast<size_t>(k)]);
    body[static_cast<size_t>(k)].params[kSlotShapeId] = std::int32_t{shape.id};
    m_styles.emplace_back();
    ApplyShapeStyle(j, k, static_cast<int>(series.shapes.size()) - 1);
    RebuildNodeMarkers();
}

// Redraws existing shapes in place: entry i names ring (bodies[i], subPolygons[i]) and shape
// position positions[i]. Only the shortest list's length is used. Entries with an out-of-range
// position or an invalid ring are skipped.
void SectionShapes::RefreshShapes(const arofintM& bodies, const arofintM& subPolygons,
                                  const arofintM& positions) {
    PlotSeries& series = shapeSeries();
    const size_t n = std::min({bodies.size(), subPolygons.size(), positions.size()});
    for (size_t i = 0; i < n; ++i) {
        const int j = bodies[i];
        const int k = subPolygons[i];
        const int pos = positions[i];
        if (pos < 0 || pos >= static_cast<int>(series.shapes.size())) continue;
        if (!ValidRing(m_model.bodies, j, k)) continue;
        SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
        PlotShape& shape = series.shapes[static_cast<size_t>(pos)];
        fillShape(shape, body[static_cast<size_t>(k)]);
        ApplyShapeStyle(j, k, pos);
        // The slot is rewritten with the shape's id, which ties the ring to this position even if
        // it pointed elsewhere before.
        body[static_cast<size_t>(k)].params[kSlotShapeId] = std::int32_t{shape.id};
    }
    RebuildNodeMarkers();
}

// Refreshes every ordinary ring at the position its id slot leads to. Rings that have no shape get
// -1 and are skipped by the overload.
void SectionShapes::RefreshShapes() {
    arofintM bodies, subs, positions;
    ForEachOrdinaryRing(m_model.bodies, [&](int j, int k, const Polygon&) {
        bodies.push_back(j);
        subs.push_back(k);
        positions.push_back(FindShapeOf(j, k));
    });
    RefreshShapes(bodies, subs, positions);
}

// Gives the shape's position in the series, not its id, or -1 when the ring is invalid, its slot
// holds no valid id, or no shape carries that id. The scan runs from the end, so shapes appended
// last are found first.
int SectionShapes::FindShapeOf(int j, int k) const {
    if (!ValidRing(m_model.bodies, j, k)) return -1;
    const SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    const std::int32_t id = slotInt(body[static_cast<size_t>(k)].params[kSlotShapeId], -1);
    if (id < 0) return -1;
    const std::vector<PlotShape>& shapes = shapeSeries().shapes;
    for (size_t i = shapes.size(); i-- > 0;) {
        if (shapes[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// Builds the style of shape position `shape` from ring (j, k)'s slots, applies it to the plot
// shape and sets the label. A position outside m_styles does nothing. A slot that is absent or not
// text keeps the earlier value of that part.
void SectionShapes::ApplyShapeStyle(int j, int k, int shape) {
    if (!ValidRing(m_model.bodies, j, k)) return;
    const SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (shape < 0 || shape >= static_cast<int>(m_styles.size())) return;
    const ParamSlots& p = body[static_cast<size_t>(k)].params;
    ShapeStyle& style = m_styles[static_cast<size_t>(shape)];

    // A text that does not decode leaves that part of the look as it was.
    if (m_scale) {
        // Under a colour scale, the colour and the solid brush come from the scale value of slot
        // m_valueSlot, and the ring's own colour and brush slots are ignored.
        const std::int32_t c = m_scale->ScaleColor(ParamAsNumber(p[m_valueSlot]));
        style.color = c;
        style.brush.color = c;
        style.brush.style = kBrushSolid;
    } else {
        style.color = slotInt(p[kSlotColor], style.color);
        if (const SlotText* t = slotText(p[kSlotBrush])) {
            if (auto b = DecodeBrush(t->view())) style.brush = *b;
        }
    }
    if (const SlotText* t = slotText(p[kSlotPen])) {
        if (auto pen = DecodePen(t->view())) style.pen = *pen;
    }
    if (const SlotText* t = slotText(p[kSlotGradient])) {
        if (auto g = DecodeGradient(t->view())) style.gradient = *g;
    }

    std::vector<PlotShape>& shapes = shapeSeries().shapes;
    PlotShape& s = shapes[static_cast<size_t>(shape)];
    ApplyStyleToPlotShape(style, s);
    // Pens and brushes are shared values: a shape drawn like the one before it shares them
    // instead of holding its own (on a model of many bodies in a few looks, megabytes).
    if (shape > 0) {
        const PlotShape& before = shapes[static_cast<size_t>(shape) - 1];
        if (s.pen == before.pen) s.pen = before.pen;
        if (s.brush == before.brush) s.brush = before.brush;
    }

    // A body of finite strike length adds "Y 1500/∞" (Y+/Y-) to the density and susceptibility,
    // one with remanence "Q 0.5" to the susceptibility; the label of the two-dimensional body
    // without remanence is the number alone.
    const Strike strike = StrikeOf(p);
    const Remanence remanence = RemanenceOf(p);
    const auto extent = [](double v) {
        return std::isinf(v) ? std::string("\xE2\x88\x9E") : NumToText(1, 1, v);
    };
    const std::string strikeText =
        strike.Infinite() ? "" : " Y " + extent(strike.plus) + "/" + extent(strike.minus);
    const std::string remanenceText = remanence.None() ? "" : " Q " + NumToText(1, 1, remanence.q);
    const std::string density = NumToText(1, 1, ParamAsNumber(p[kSlotDensity]));
    const std::string suscept = NumToText(1, 1, ParamAsNumber(p[kSlotSuscept]));
    // Label modes: 0 gives a single space, 1 density, 2 susceptibility, 3 both joined by a space,
    // and 4 the free text slot (empty when that slot is not text). For example, mode 3 on a body
    // with finite strike and remanence gives density, susceptibility, then the strike text, then
    // the remanence text.
    switch (slotInt(p[kSlotLabelMode], -1)) {
    case 0:
        s.label = QStringLiteral(" ");
        break;
    case 1:
        s.label = QString::fromStdString(density + strikeText);
        break;
    case 2:
        s.label = QString::fromStdString(suscept + strikeText + remanenceText);
        break;
    case 3:
        s.label = QString::fromStdString(density + " " + suscept + strikeText + remanenceText);
        break;
    case 4: {
        const SlotText* t = slotText(p[kSlotLabelText]);
        s.label = t ? QString::fromStdString(t->str()) : QString();
        break;
    }
    default: // leaves the label as it was
        break;
    }
    // Labels are shared values too: layers of one density read the same text.
    if (shape > 0) {
        const PlotShape& before = shapes[static_cast<size_t>(shape) - 1];
        if (s.label == before.label) s.label = before.label;
    }
}

// Writes the shape's current look and label back into ring (j, k)'s slots, the reverse of
// ApplyShapeStyle. Invalid rings or positions change nothing.
void SectionShapes::StoreShapeStyle(int j, int k, int shape) {
    if (!ValidRing(m_model.bodies, j, k)) return;
    SPolygon& body = m_model.bodies[static_cast<size_t>(j)];
    if (shape < 0 || shape >= static_cast<int>(m_styles.size())) return;
    ParamSlots& p = body[static_cast<size_t>(k)].params;
    const ShapeStyle& style = m_styles[static_cast<size_t>(shape)];
    // Under a colour bar the shape shows the scale's colour, not the ring's own.
    if (!m_scale) {
        p[kSlotColor] = style.color;
        p[kSlotBrush] = EncodeBrush(style.brush);
    }
    p[kSlotPen] = EncodePen(style.pen);
    p[kSlotGradient] = EncodeGradient(style.gradient);
    // Storing the shown label in the text slot lets label mode 4 later reproduce it as it is now.
    p[kSlotLabelText] = shapeSeries().shapes[static_cast<size_t>(shape)].label.toStdString();
    // The reserved slots are cleared; 15 to 19 hold the ring's strike extents and remanence.
    for (size_t slot : {5, 6, 9, 14}) p[slot] = SlotText("*");
}

// An out-of-range position gives a default-constructed style.
ShapeStyle SectionShapes::shapeStyle(int shape) const {
    if (shape < 0 || shape >= static_cast<int>(m_styles.size())) return {};
    return m_styles[static_cast<size_t>(shape)];
}

// Changes only the drawn look. The ring's slots stay as they were until StoreShapeStyle writes
// them.
void SectionShapes::setShapeStyle(int shape, const ShapeStyle& style) {
    if (shape < 0 || shape >= static_cast<int>(m_styles.size())) return;
    m_styles[static_cast<size_t>(shape)] = style;
    ApplyStyleToPlotShape(style, shapeSeries().shapes[static_cast<size_t>(shape)]);
}

QString SectionShapes::shapeLabel(int shape) const {
    const std::vector<PlotShape>& shapes = shapeSeries().shapes;
    if (shape < 0 || shape >= static_cast<int>(shapes.size())) return {};
    return shapes[static_cast<size_t>(shape)].label;
}

int SectionShapes::shapeCount() const {
    return static_cast<int>(shapeSeries().shapes.size());
}

void SectionShapes::setNodeColors(const NodeColors& c) {
    m_nodeColors = c;
    RebuildNodeMarkers();
}

// Refills the marker series with one point per node from index 4 on. Marker i therefore stands for
// node i + 4, as recorded in m_markerNodes. Without a model the series stays empty.
void SectionShapes::RebuildNodeMarkers() {
    PlotSeries& s = m_plot.series(m_layers.nodes);
    s.clear();
    m_markerNodes.clear();
    if (!m_model.present) return;
    const QRgb external = WinColorToQColor(m_nodeColors.external).rgb();
    const QRgb fixed = WinColorToQColor(m_nodeColors.fixed).rgb();
    const QRgb internal = WinColorToQColor(m_nodeColors.internal).rgb();
    const QRgb border = WinColorToQColor(m_nodeColors.border).rgb();
    const size_t n = m_model.nodes.size();
    // The test keeps n - 4 from wrapping around as an unsigned value when there are fewer than
    // four nodes.
    if (n > 4) {
        s.x.reserve(n - 4);
        s.y.reserve(n - 4);
        s.pointColors.reserve(n - 4);
        s.pointShapes.reserve(n - 4);
        m_markerNodes.reserve(n - 4);
    }
    // Nodes 0..3 are the box corners and get no marker.
    for (size_t i = 4; i < n; ++i) {
        const Tnode& node = m_model.nodes[i];
        s.addPoint(node.x, node.z);
        QRgb c = external;
        // Border wins over fixed, which wins over status 2. For example, a fixed node with border
        // 1 is drawn as a grey circle.
        if (node.border >= 1) {
            c = border;
        } else if (node.fixed) {
            c = fixed;
        } else if (node.status == 2) {
            c = internal;
        }
        s.pointColors.push_back(c);
        // A fixed node is a square, so that it is told from a free one by its shape too.
        s.pointShapes.push_back(node.fixed && node.border < 1 ? MarkerShape::Rectangle
                                                              : MarkerShape::Circle);
        m_markerNodes.push_back(static_cast<std::int32_t>(i));
    }
}

// The mask is the ground line from node 3 to node 0 along the first ring of body 0. Without
// topography, without that ring, or when node 0 never follows node 3, it is a flat line at z = 0
// across the box.
void SectionShapes::RebuildSurfaceMask() {
    PlotSeries& mask = m_plot.series(m_layers.mask);
    mask.clear();
    if (!m_model.present) return;
    const ModelBox& box = m_model.box;
    const auto flat = [&] {
        mask.clear();
        mask.addPoint(box.left, 0.0);
        mask.addPoint(box.right, 0.0);
    };
    if (!m_model.topoPresent || m_model.bodies.empty() || m_model.bodies[0].empty()) {
        flat();
        return;
    }
    // From the top-right corner (node 3) along the ground surface to the top-left one (node 0).
    const arofintM& ring = m_model.bodies[0][0].nodes;
    const auto count = static_cast<std::int32_t>(m_model.nodes.size());
    bool started = false;
    bool ended = false;
    for (std::int32_t n : ring) {
        // Points before node 3 are skipped. For example, ring [1, 2, 3, 9, 10, 0] gives the points
        // of nodes 3, 9, 10 and 0.
        if (!started && n != 3) continue;
        started = true;
        if (n < 0 || n >= count) continue;
        const Tnode& node = m_model.nodes[static_cast<size_t>(n)];
        mask.addPoint(node.x, node.z);
        if (n == 0) {
            ended = true;
            break;
        }
    }
    // flat() clears any partial line first, so a ring that never reached node 0 leaves only the
    // two flat points.
    if (!ended || mask.count() < 2) flat(); // not a background ring
}

} // namespace kv
