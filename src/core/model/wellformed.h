#pragma once
// A check of the invariants that every editing operation must keep. Meant for tests and for
// debugging checks in callers, and the change of the model box refuses a box that would break
// a well-formed model with it; it changes nothing.

#include <string>

#include "model/model.h"

namespace kv {

struct WellFormedResult {
    bool ok = true;
    std::string message; // the first broken invariant, empty when ok
};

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

} // namespace kv
