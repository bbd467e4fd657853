#pragma once
// Sample sections for the section view's tests, picture maker and benchmark.
//
// LayeredSection: a 1000 m by 100 m box under a gentle topography, three layers (the top one a
// ring of the background body), a hatched lens split in two, a hatched triangle, a block of four
// sub-polygons around an interior node, and a small gradient-filled body; every label mode.
// GridSection: a box filled with cols x rows rectangular rings whose sides carry `perSide`
// nodes each, for timing.

#include "io/styletext.h"
#include "model/geometry.h"
#include "model/model.h"

#include <cmath>
#include <string>

namespace kv::sample {

inline int AddNode(ModelState& m, double x, double z) {
    Tnode n;
    n.x = x;
    n.z = z;
    m.nodes.push_back(n);
    return static_cast<int>(m.nodes.size()) - 1;
}

// Windows colour value from red, green, blue.
inline std::int32_t Rgb(int r, int g, int b) {
    return r + 256 * g + 65536 * b;
}

inline Polygon Ring(arofintM nodes, std::int32_t color, int brushStyle, std::int32_t brushColor,
                    int labelMode, double density = 0, double suscept = 0,
                    const std::string& label = " ") {
    Polygon p;
    p.nodes = std::move(nodes);
    p.params = DefaultParamSlots();
    p.params[kSlotColor] = color;
    p.params[kSlotBrush] = EncodeBrush(BrushText{brushColor, brushStyle});
    p.params[kSlotLabelMode] = std::int32_t{labelMode};
    p.params[kSlotDensity] = density;
    p.params[kSlotSuscept] = suscept;
    p.params[kSlotLabelText] = label;
    return p;
}

// Border codes of the added nodes and the statuses of every body's nodes.
inline void FinishModel(ModelState& m, int firstAdded) {
    for (int n = firstAdded; n < static_cast<int>(m.nodes.size()); ++n) {
        m.nodes[static_cast<size_t>(n)].border = BorderCode(n, m.bodies, m.nodes, m.box);
    }
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b) {
        for (size_t k = 0; k < m.bodies[static_cast<size_t>(b)].size(); ++k) {
            if (b == 0 && k == 0) continue;
            for (std::int32_t n : m.bodies[static_cast<size_t>(b)][k].nodes) {
                m.nodes[static_cast<size_t>(n)].status = NodeStatus(n, b, m.bodies, m.nodes);
            }
        }
    }
}

inline arofcomplexM SampleTopography() {
    arofcomplexM topo;
    for (int i = 0; i <= 11; ++i) {
        const double x = -50.0 + 100.0 * i;
        topo.push_back({x, 6.0 + 5.0 * std::sin(x / 160.0)});
    }
    double top = 1e30;
    for (const TPoint& p : topo) top = std::min(top, p.z);
    for (TPoint& p : topo) p.z -= top; // the highest point at depth 0
    return topo;
}

inline ModelState LayeredSection() {
    ModelState m;
    NewModel(m, SampleTopography(), true, ModelBox{0, 1000, 0, 100});
    const int built = static_cast<int>(m.nodes.size());
    // The ground surface from left to right: node 0, the topography nodes (stored right to
    // left), node 3.
    arofintM surface{0};
    for (int n = built - 1; n >= 4; --n) surface.push_back(n);
    surface.push_back(3);

    const int l30 = AddNode(m, 0, 30), r30 = AddNode(m, 1000, 30);
    const int l60 = AddNode(m, 0, 60), r60 = AddNode(m, 1000, 60);

    // Top layer: a ring of the background body (horizontal hatch).
    arofintM top = surface;
    top.push_back(r30);
    top.push_back(l30);
    m.bodies[0].push_back(
        Ring(top, Rgb(236, 246, 226), kBrushHorizontal, Rgb(90, 150, 60), 4, 0, 0, "Soil"));
    m.bodies.push_back(
        {Ring({l30, l60, r60, r30}, Rgb(255, 240, 170), kBrushSolid, Rgb(255, 255, 255), 1, 2.3)});
    m.bodies.push_back(
        {Ring({l60, 1, 2, r60}, Rgb(225, 200, 160), kBrushSolid, Rgb(255, 255, 255), 3, 2.5, 100)});

    // A lens of two sub-polygons sharing the edge a-b.
    const int p1 = AddNode(m, 260, 42), a = AddNode(m, 340, 37), q1 = AddNode(m, 420, 41);
    const int q2 = AddNode(m, 430, 52), b = AddNode(m, 340, 56), p2 = AddNode(m, 250, 51);
    m.bodies.push_back({Ring({p1, p2, b, a}, Rgb(210, 210, 210), kBrushForwardDiagonal,
                             Rgb(200, 0, 0), 4, 2.7, 0, "Lens"),
                        Ring({a, b, q2, q1}, Rgb(210, 210, 210), kBrushBackwardDiagonal,
                             Rgb(200, 0, 0), 1, 2.75)});

    // A triangle with a cross hatch and a dashed outline.
    const int t1 = AddNode(m, 600, 66), t2 = AddNode(m, 800, 70), t3 = AddNode(m, 690, 92);
    Polygon tri = Ring({t1, t3, t2}, Rgb(255, 255, 255), kBrushCross, Rgb(0, 0, 200), 2, 0, 350);
    PenText dashed;
    dashed.color = Rgb(0, 0, 160);
    dashed.style = kPenDash;
    dashed.width = 2;
    tri.params[kSlotPen] = EncodePen(dashed);
    m.bodies.push_back({tri});

    // Four sub-polygons around an interior node (status 2), vertical and diagonal-cross hatches;
    // one corner node fixed.
    const double cx = 150, cz = 80, d = 12;
    const int c = AddNode(m, cx, cz);
    const int n = AddNode(m, cx, cz - d), e = AddNode(m, cx + d, cz), s = AddNode(m, cx, cz + d),
              w = AddNode(m, cx - d, cz);
    const int ne = AddNode(m, cx + d, cz - d), se = AddNode(m, cx + d, cz + d),
              sw = AddNode(m, cx - d, cz + d), nw = AddNode(m, cx - d, cz - d);
    m.nodes[static_cast<size_t>(nw)].fixed = 1;
    m.bodies.push_back(
        {Ring({nw, w, c, n}, Rgb(180, 220, 255), kBrushVertical, Rgb(0, 90, 160), 0),
         Ring({n, c, e, ne}, Rgb(180, 220, 255), kBrushDiagonalCross, Rgb(0, 90, 160), 0),
         Ring({c, s, se, e}, Rgb(180, 220, 255), kBrushVertical, Rgb(0, 90, 160), 0),
         Ring({w, sw, s, c}, Rgb(180, 220, 255), kBrushDiagonalCross, Rgb(0, 90, 160), 1, -0.4)});

    // A small body with a visible gradient.
    const int g1 = AddNode(m, 860, 40), g2 = AddNode(m, 940, 40), g3 = AddNode(m, 940, 52),
              g4 = AddNode(m, 860, 52);
    Polygon grad = Ring({g1, g4, g3, g2}, Rgb(255, 255, 255), kBrushSolid, 0, 4, 3.1, 0, "Dyke");
    GradientText gt;
    gt.visible = 1;
    gt.direction = 2; // left to right
    grad.params[kSlotGradient] = EncodeGradient(gt);
    m.bodies.push_back({grad});

    FinishModel(m, built);
    return m;
}

// Observation points 2 m above the ground every 25 m.
inline arofcomplexM SampleObservations(const ModelState& m) {
    arofcomplexM pts;
    for (double x = 0; x <= 1000; x += 25) {
        double z = m.topo.front().z;
        for (size_t i = 1; i < m.topo.size(); ++i) {
            if (m.topo[i].x >= x) {
                const TPoint a = m.topo[i - 1], b = m.topo[i];
                z = a.z + (b.z - a.z) * (x - a.x) / (b.x - a.x);
                break;
            }
        }
        pts.push_back({x, z - 2});
    }
    return pts;
}

inline ModelState GridSection(int cols, int rows, int perSide) {
    ModelState m;
    const double width = 1000, depth = 500;
    NewModel(m, {}, false, ModelBox{0, width, 0, depth});
    const int built = static_cast<int>(m.nodes.size());
    // Nodes on the grid lines only (none inside a cell).
    const int nx = cols * perSide, nz = rows * perSide;
    std::vector<int> index(static_cast<size_t>((nx + 1) * (nz + 1)), -1);
    auto at = [&](int i, int k) -> int {
        int& slot = index[static_cast<size_t>(k * (nx + 1) + i)];
        if (slot < 0) {
            const bool corner00 = i == 0 && k == 0, corner10 = i == nx && k == 0;
            const bool corner01 = i == 0 && k == nz, corner11 = i == nx && k == nz;
            slot = corner00   ? 0
                   : corner01 ? 1
                   : corner11 ? 2
                   : corner10 ? 3
                              : AddNode(m, width * i / nx, depth * k / nz);
        }
        return slot;
    };
    const std::int32_t styles[] = {kBrushSolid,           kBrushHorizontal, kBrushVertical,
                                   kBrushForwardDiagonal, kBrushCross,      kBrushDiagonalCross};
    for (int r = 0; r < rows; ++r) {
        for (int cc = 0; cc < cols; ++cc) {
            arofintM ring;
            const int i0 = cc * perSide, k0 = r * perSide;
            for (int s = 0; s < perSide; ++s) ring.push_back(at(i0, k0 + s));
            for (int s = 0; s < perSide; ++s) ring.push_back(at(i0 + s, k0 + perSide));
            for (int s = 0; s < perSide; ++s) ring.push_back(at(i0 + perSide, k0 + perSide - s));
            for (int s = 0; s < perSide; ++s) ring.push_back(at(i0 + perSide - s, k0));
            const int idx = r * cols + cc;
            m.bodies.push_back({Ring(ring, Rgb(40 + 5 * idx, 200 - 4 * idx, 160), styles[idx % 6],
                                     Rgb(0, 0, 0), idx % 5, 2.0 + 0.01 * idx, idx)});
        }
    }
    FinishModel(m, built);
    return m;
}

} // namespace kv::sample
