#pragma once
// A check of the invariants that every editing operation must keep. Meant for tests and for
// debugging checks in callers, and the change of the model box refuses a box that would break
// a well-formed model with it; it changes nothing.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "numerics/status.h"

namespace kv {

// On failure the message names the first broken invariant.
using WellFormedResult = Status;

// Checks, in this order:
// - there is a background body whose first ring repeats its start node, and nodes 0 .. 3 exist
//   with border codes 1, 2, 4, 5 (the box corners), node 0 and 1 on one side, 2 and 3 on the
//   other, 1 and 2 on one bottom, the left side left of the right side;
// - no body is empty, every ring index names a node;
// - every ring except the background ring (0, 0) has at least 3 entries, does not turn straight
//   back along an edge (entries k and k + 2 equal) and is not clockwise (NodePolygonIsClockwise);
// - no node index occurs in two bodies;
// - every node held by a ring has the status NodeStatus computes for it in its body;
// - every node is held by a ring (no orphan nodes);
// - every node has finite coordinates and lies in the box the corners span: between the left
//   and right side and not below the bottom;
// - the outline of the modelling area does not turn straight back (OutlineFolds);
// - no edge (the background's first ring and every other ring) joins a node to itself or to
//   another node at the same point;
// - no two edges cross in the interior of both (touching and overlapping do not count; nodes
//   that coincide, such as the copies uncoupling makes, are ends like any other).
WellFormedResult CheckModelWellFormed(const AllSpolygon& bodies, const Tnodes& nodes);

// The same, and the model box agrees with the corner nodes (left, right and bottom).
WellFormedResult CheckModelWellFormed(const ModelState& model);

// Every check of CheckModelWellFormed but the nodes' cached `status`: what the coordinates and
// the rings decide. The status follows from the rings alone (NodeStatus), so moving nodes never
// changes it, and a stale one (read from a file) says nothing about the shape.
WellFormedResult CheckModelShape(const AllSpolygon& bodies, const Tnodes& nodes);

// The faults of a model's shape that moving its nodes can make, each named by its nodes and
// rings: edges crossing in the interior of both, ordinary rings that run clockwise, edges of
// length zero. Empty for a model that passes CheckModelShape; ring entries that name no node
// are passed over.
struct ShapeFaults {
    std::vector<std::array<int, 4>> crossings;  // {u, v, u', v'}: edge u-v crosses u'-v' (u < v,
                                                // the lower pair first)
    std::vector<std::pair<int, int>> clockwise; // (body, sub-polygon)
    std::vector<std::pair<int, int>> zeroEdges; // (u, v), u <= v
    bool Empty() const { return crossings.empty() && clockwise.empty() && zeroEdges.empty(); }
    // Every fault here is among `allowed`'s.
    bool Within(const ShapeFaults& allowed) const;
};
ShapeFaults FindShapeFaults(const AllSpolygon& bodies, const Tnodes& nodes);

} // namespace kv
