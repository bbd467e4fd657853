#pragma once
// The unknowns of the geometry inversion: which nodes of the calculation model move, under
// which number, and how far one step may take each of them.
//
// Units: metres; x along the profile, z depth growing downward.

#include <vector>

#include "inversion/edgederivative.h"
#include "model/model.h"

namespace kv {

// Tolerance (m) for a duplicated node lying on a side or on the bottom of the model box.
inline constexpr double kGeometryBorderTolerance = 1e-5;
// Distance (m) the start bounds keep from the bottom (vertical) or the sides (horizontal).
inline constexpr double kGeometryBoundMargin = 0.001;

// Numbers the moving nodes of a calculation model (built from the section's model with box
// `box`) in node order and stores each node's number in its `invindex`, -1 for a node that
// does not move. Returns the number of variables U.
// - A node marked `fixed` (a node the user pinned, say from a borehole) never moves: it and the
//   duplicates that would share its number get -1.
// - Every other free node (border 0) gets the next number.
// - Vertical mode: then every node from index 4 on on the left side (border 1) gets the next
//   number, shared by every duplicated node (border -1, index 4 on) with x within 1e-5 m of the
//   left side and exactly the same z, whose border becomes -2; then the same for the right side
//   (border 5).
// - Horizontal mode: then every node from index 4 on on the bottom (border 3), shared by every
//   duplicated node with z within 1e-5 m of the bottom and exactly the same x (border -> -2).
// A side or bottom node and its duplicates at the box thus move together, and the extension of
// the calculation model follows the moved boundary. Box corners, topography nodes, side nodes in
// horizontal mode, bottom nodes in vertical mode and unshared duplicates get -1.
int NumberGeometryVariables(GeometryMode mode, const ModelBox& box, Tnodes& nodes);

// The interval in which one step may put a variable's moving coordinate (m).
struct GeometryBound {
    double lo = 0.0;
    double hi = 0.0;
};

// Bounds of the U variables for the current node positions. For each numbered node P, in node
// order (when nodes share a variable, the later node's bounds stand), the start interval is
// [0, bottom - 0.001] (vertical) or [left + 0.001, right - 0.001] (horizontal). Every edge of
// every ring (background ring included) that spans P's x (vertical) or z (horizontal) and does
// not end at a node moving with P narrows it to the edge's z (x) at that position: from below
// when P lies at or below (right of) the edge, from above when at or above (left of) it.
// Afterwards (vertical) hi := min(bottom, hi), a hi above P falls back to bottom and a lo below
// P to 0; (horizontal) hi := min(right, hi), lo := max(left, lo), with fallbacks to right and
// left. The stored bound is half way from P's coordinate c: [(c + lo)/2, (c + hi)/2], so that
// rings cannot cross within one step. A bound never excludes c itself.
// `backgroundOpen`: the background ring (body 0, ring 0) is an open line, without the edge from
// its last entry back to its first (the ground-surface run of a model with topography).
// Precondition: node indices of the rings are valid.
std::vector<GeometryBound> GeometryBounds(GeometryMode mode, const ModelBox& box,
                                          const AllSpolygon& bodies, const Tnodes& nodes,
                                          int variables, bool backgroundOpen);

} // namespace kv
