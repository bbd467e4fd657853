#pragma once
// A check of the invariants that every editing operation must keep. Meant for tests and for
// debugging checks in callers; it changes nothing.

#include <string>

#include "model/model.h"

namespace kv {

struct WellFormedResult {
    bool ok = true;
    std::string message; // the first broken invariant, empty when ok
};

// Checks, in this order:
// - there is a background body whose first ring repeats its start node, and nodes 0 .. 3 exist
//   with border codes 1, 2, 4, 5 (the box corners);
// - no body is empty, every ring index names a node;
// - every ring except the background ring (0, 0) has at least 3 entries and is not clockwise
//   (NodePolygonIsClockwise);
// - no node index occurs in two bodies;
// - every node held by a ring has the status NodeStatus computes for it in its body.
WellFormedResult CheckModelWellFormed(const AllSpolygon& bodies, const Tnodes& nodes);

} // namespace kv
