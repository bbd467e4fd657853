/*
 * Supplies the model's parameter-slot defaults and numeric slot access, copies of nodes and
 * bodies, and the construction of a new model. Strike and remanence values live in slots 15-19 as
 * numbers, with "*" standing for the default, so reading falls back to the struct's defaults and
 * writing a default value restores "*". BuildBackground discards the old nodes and bodies and
 * rebuilds both from the box and topography; NewModel stores the box and topography with it.
 */
#include "model/model.h"

#include <cstddef>

#include "numerics/interpolate.h"
#include "numerics/numbers.h"

namespace kv {

ParamSlots DefaultParamSlots() {
    ParamSlots p;
    p[0] = std::int32_t{-1};
    p[1] = SlotText(kDefaultBrushText);
    p[2] = SlotText(kDefaultPenText);
    p[3] = SlotText(kDefaultGradientText);
    p[4] = kDefaultColor;
    p[5] = SlotText("*");
    p[6] = SlotText("*");
    p[7] = SlotText(" ");
    p[8] = std::int32_t{0};
    p[9] = SlotText("*");
    p[10] = 0.0;
    p[11] = 0.0;
    p[12] = 1.0;
    p[13] = 0.0;
    for (int i = 14; i < kParamSlots; ++i) p[i] = SlotText("*");
    return p;
}

// Built on the first call only; callers get a mutable reference, so edits change the defaults seen
// by every later caller.
ParamSlots& Defpolparams() {
    static ParamSlots defaults = DefaultParamSlots();
    return defaults;
}

bool ParamIsNumber(const ParamValue& v) {
    return std::holds_alternative<std::int32_t>(v) || std::holds_alternative<double>(v);
}

double ParamAsNumber(const ParamValue& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<SlotText>(&v)) {
        const double value = ParseFloat(s->view());
        // The parser's missing-value marker is mapped to 0 so that callers always get a usable
        // number.
        return value == kMissing ? 0.0 : value;
    }
    return 0.0;
}

namespace {

double SlotNumberOr(const ParamValue& v, double otherwise) {
    return ParamIsNumber(v) ? ParamAsNumber(v) : otherwise;
}

void SetSlotNumber(ParamValue& slot, double value, double defaultValue) {
    // Infinity equals infinity, so a default infinite strike extent is stored as "*", not as a
    // double.
    if (value == defaultValue) {
        slot = SlotText("*");
    } else {
        slot = value;
    }
}

} // namespace

Strike StrikeOf(const ParamSlots& slots) {
    Strike s;
    s.plus = SlotNumberOr(slots[kSlotStrikePlus], s.plus);
    s.minus = SlotNumberOr(slots[kSlotStrikeMinus], s.minus);
    return s;
}

Remanence RemanenceOf(const ParamSlots& slots) {
    Remanence r;
    r.q = SlotNumberOr(slots[kSlotRemanenceQ], r.q);
    r.inclination = SlotNumberOr(slots[kSlotRemanenceInc], r.inclination);
    r.declination = SlotNumberOr(slots[kSlotRemanenceDec], r.declination);
    return r;
}

void SetStrike(ParamSlots& slots, const Strike& strike) {
    const Strike d;
    SetSlotNumber(slots[kSlotStrikePlus], strike.plus, d.plus);
    SetSlotNumber(slots[kSlotStrikeMinus], strike.minus, d.minus);
}

void SetRemanence(ParamSlots& slots, const Remanence& remanence) {
    const Remanence d;
    SetSlotNumber(slots[kSlotRemanenceQ], remanence.q, d.q);
    SetSlotNumber(slots[kSlotRemanenceInc], remanence.inclination, d.inclination);
    SetSlotNumber(slots[kSlotRemanenceDec], remanence.declination, d.declination);
}

Tnode CopyNode(const Tnode& n) {
    Tnode c = n;
    // The scratch fields of working copies are never carried into a copy.
    c.savedx = 0.0;
    c.savedz = 0.0;
    return c;
}

Tnodes CopyNodes(const Tnodes& nodes) {
    Tnodes out;
    out.reserve(nodes.size());
    for (const Tnode& n : nodes) out.push_back(CopyNode(n));
    return out;
}

AllSpolygon CopyModel(const AllSpolygon& bodies) {
    return bodies;
}

int BuildBackground(const arofcomplexM& topo, bool topoPresent, const ModelBox& box, Tnodes& nodes,
                    AllSpolygon& bodies) {
    const double left = box.left;
    const double right = box.right;
    const double top = box.top;
    const double bottom = box.bottom;
    // The interpolation table: the points whose successor lies right of `left` (the last always
    // counts) and whose predecessor lies left of `right` (the first always counts).
    arofdoubleM tx, tz;
    if (topoPresent) {
        const std::size_t n = topo.size();
        // Keeps one point beyond each side so that interpolation at left and right is bracketed:
        // with x = -200, -100, 50, 1200, 1500, left 0 and right 1000, only -100, 50 and 1200 are
        // kept.
        for (std::size_t i = 0; i < n; ++i) {
            const bool afterLeft = (i + 1 == n) || topo[i + 1].x > left;
            const bool beforeRight = (i == 0) || topo[i - 1].x < right;
            if (afterLeft && beforeRight) {
                tx.push_back(topo[i].x);
                tz.push_back(topo[i].z);
            }
        }
    }
    // When no point qualifies, or there is no topography, every surface height is top.
    const bool useTopo = !tx.empty();
    auto height = [&](double x) { return useTopo ? InterpolateTable(tx, tz, x) : top; };

    // Node indices restart at 0, so any node index held elsewhere is invalid after this call.
    nodes.clear();
    auto addNode = [&](double x, double z, std::int32_t border) {
        Tnode n;
        n.x = x;
        n.z = z;
        n.border = border;
        nodes.push_back(n);
    };
    addNode(left, height(left), kBorderLeft);
    addNode(left, bottom, kBorderBottomLeft);
    addNode(right, bottom, kBorderBottomRight);
    addNode(right, height(right), kBorderRight);
    if (useTopo) {
        // Walks the topography from its last point to its first. With x ascending, this runs from
        // the right corner back toward the left one.
        for (std::size_t i = topo.size(); i-- > 0;) {
            const double x = topo[i].x;
            if (x > left && x < right) addNode(x, height(x), kBorderSurface);
        }
    }

    // Example with two interior topography points: last = 5, and the ring reads 0 1 2 3 4 5 0 5 4
    // 3 2 1, twelve entries; the function returns 6.
    const auto last = static_cast<std::int32_t>(nodes.size()) - 1;
    Polygon ring;
    for (std::int32_t i = 0; i <= last; ++i) ring.nodes.push_back(i);
    ring.nodes.push_back(0);
    for (std::int32_t i = last; i >= 1; --i) ring.nodes.push_back(i);
    // Shape id -1 keeps the background ring from being drawn.
    ring.params[kSlotShapeId] = std::int32_t{-1};

    bodies.clear();
    bodies.push_back(SPolygon{std::move(ring)});
    return last + 1;
}

void NewModel(ModelState& model, const arofcomplexM& topo, bool topoPresent, const ModelBox& box) {
    model.box = box;
    model.topo = topo;
    // The flag is stored as a byte, 1 or 0.
    model.topoPresent = topoPresent ? 1 : 0;
    BuildBackground(topo, topoPresent, box, model.nodes, model.bodies);
    model.present = true;
}

} // namespace kv
