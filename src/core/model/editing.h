#pragma once
// Topology-changing operations on the polygon model: insert, delete, couple and uncouple nodes,
// divide, delete and uncouple sub-polygons, and the services they share (node statuses, the
// splitting of a body into its connected parts, the tidying of the background ring, the check of
// a body after some of its nodes moved).
//
// Every operation changes the bodies and the node array it is handed, in place. A false result
// means "refused"; the model may already have been changed by then, so the caller takes copies
// first and puts them back (TryEdit in model/tryedit.h does exactly that).
//
// Node indices are positions in the node array. Deleting a node moves every later node down one
// place and decreases every larger index in every ring of every body by one ("renumbering"):
// callers holding node indices across an operation must allow for it.
//
// Preconditions: the model is well formed (model/wellformed.h); body, ring and node indices
// passed in are valid unless a refusal for bad indices is stated.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/geometry.h"
#include "model/model.h"

namespace kv {

// Removes node n from the node array and renumbers every ring of every body. Entries equal to n
// must have been removed before.
void DeleteNodeAndRenumber(int n, AllSpolygon& bodies, Tnodes& nodes);

// Sets the status of every node of the body's rings to NodeStatus.
void UpdateNodeStatuses(int body, const AllSpolygon& bodies, Tnodes& nodes);

// UpdateNodeStatuses for every body in order (a node held by two bodies takes the later one's),
// in time linear in the rings' length: for a model just read, whose cached statuses may be
// stale. Ring entries that name no node are passed over.
void RecomputeNodeStatuses(const AllSpolygon& bodies, Tnodes& nodes);
// The statuses RecomputeNodeStatuses would give nodes [0, nodeCount), without a copy of the
// nodes; 0 for a node no ring holds.
std::vector<std::int8_t> NodeStatuses(const AllSpolygon& bodies, std::size_t nodeCount);

// Splits a body whose rings no longer hang together (rings are joined when they share a node).
// The body keeps the group of its ring 0; every other group, in the order of its lowest ring,
// becomes a new body appended at the end. Statuses of the body and the new bodies are updated.
// Nothing happens for a body index out of range.
void SplitBody(int body, AllSpolygon& bodies, Tnodes& nodes);

// Deletes the nodes of the background's first ring that neither its backward half nor any other
// ring of body 0 uses any more. The nodes the background was built with are never removed.
void PruneBackgroundRing(AllSpolygon& bodies, Tnodes& nodes);

// Modes of CheckMovedNodes.
enum MovedCheckMode : int {
    kMovedCheckFull = 0,      // edges at moved nodes against the body itself and other bodies
    kMovedCheckOuter = 1,     // outer edges at moved nodes against other bodies only
    kMovedCheckShapeOnly = 2, // orientation and nesting only
};

// Why moved nodes are refused, in the order the checks run (the first one met is reported).
// The editor tells the user.
enum class MoveRefusal : int {
    kNone = 0,          // accepted
    kNodesMeet,         // an edge at a moved node has length zero
    kRingFolds,         // a ring runs straight back along one of its edges
    kOutlineFolds,      // the outline of the modelling area turns straight back
    kOutsideArea,       // a moved node left the box (or a surface node its run)
    kEdgesCross,        // an edge at a moved node crosses another edge
    kRingInsideOut,     // a ring turned over (or left without width)
    kBodyInsideAnother, // the body and another one contain each other's first node
    kRingsOverlap,      // a moved node pushed into a ring that touches the body only at nodes
};

// A short text of the reason ("edges would cross"), empty for kNone.
const char* MoveRefusalText(MoveRefusal reason);

// Why CheckMovedNodes refuses, kNone when it accepts.
MoveRefusal MovedNodesRefusal(const arofintM& moved, int body, int mode, const AllSpolygon& bodies,
                              const Tnodes& nodes);

// True when the body is still valid after the listed nodes moved: no ring other than the
// background ring is clockwise, the outline does not fold back (OutlineFolds), every moved node
// lies in the box the corner nodes span (a
// ground-surface node strictly between the sides and on no other node of the outline), the
// edges at moved nodes cross nothing (as the mode says), and the body and no other body contain
// each other's first node.
bool CheckMovedNodes(const arofintM& moved, int body, int mode, const AllSpolygon& bodies,
                     const Tnodes& nodes);

// The end of a drag ("Move node", "Move polygon", "Move sub-polygon"): a single dragged
// ground-surface node is re-threaded (RethreadTopography), then the drag is refused when an edge
// at a moved node has length zero (a node dropped onto a node next to it in a ring; coupling is
// the operation that merges two nodes) or a ring of the body folds back on itself (a surface node
// dragged past an end of its run), and otherwise judged by CheckMovedNodes.
bool PlaceMovedNodes(const arofintM& moved, int body, int mode, bool topoPresent,
                     AllSpolygon& bodies, Tnodes& nodes);
// PlaceMovedNodes with the reason of a refusal (kNone: placed). Only the re-threading changes
// the model, so a drag that moves no ground-surface node alone may be judged on the live model.
MoveRefusal PlaceMovedNodesRefusal(const arofintM& moved, int body, int mode, bool topoPresent,
                                   AllSpolygon& bodies, Tnodes& nodes);

// Inserts a new node (the last one of the node array) into edge a-b of every ring of the body
// that has that edge; in the background ring only its first ring changes. The point p is first
// projected onto the edge's line (ProjectOntoEdge with the scale factors in pixels per metre).
// Refuses a point within 1e-4 m of a or b, before or after the projection, a projection that
// lands beyond the edge's ends, and an a-b that is no edge of the body.
bool AddNode(int a, int b, int body, double sx, double sz, TPoint p, AllSpolygon& bodies,
             Tnodes& nodes);

// Deletes node n from every ring of the body and from the node array (renumbering). Refuses a
// node built with the background, a node the body does not hold, a ring left with fewer than 3
// nodes or folded back on itself (a node twice in a row or an edge run there and back), an edge
// that then crosses the body (for an interior node: any of its edges; otherwise its outer edges) or
// another body, nesting with another body, and a ring turned over or left flat (no wider than
// 1e-4 m). A body that falls apart is split.
bool DeleteNode(int n, int body, AllSpolygon& bodies, Tnodes& nodes);

// Merges node a (it disappears) into node b. The caller has moved a onto b and checked the
// result. Across bodies (a in bodyA, b in bodyB) the two bodies become one: the rings of one are
// appended to the other, the background body always staying, and the emptied body is removed.
// Within one body an edge a-b collapses. Refuses a == b, a not in bodyA or b not in bodyB, a
// node a built with the background, joining two bodies through an interior node (status 2), a
// ring left with fewer than 3 nodes or folded back on itself (b twice in a row, or an edge run
// there and straight back: a two entries away from b), and an edge left between two distinct
// nodes at one point (a merged next to a copy of b that uncoupling left in place). After success
// the kept node's index is b - 1 when a < b.
bool CoupleNodes(int a, int b, int bodyA, int bodyB, AllSpolygon& bodies, Tnodes& nodes);

// Gives every ring occurrence of a shared node n after the first its own copy (border 0), then
// splits the body and prunes the background ring. Refuses a node of status 0.
bool UncoupleNode(int n, int body, AllSpolygon& bodies, Tnodes& nodes);

// Divides the first ring of the body holding both a and b along the chord a-b into two rings
// appended at the end of the body (the divided ring is removed). shapeId receives the divided
// ring's slot 0 (-1 when no ring holds both). The new rings copy its parameters with shapeid -1.
// Refuses a == b, a chord end the ring holds twice, chords that are edges, cross the ring or run
// outside it. The background ring itself is never divided.
bool DividePolygon(int a, int b, int body, std::int32_t& shapeId, AllSpolygon& bodies,
                   Tnodes& nodes);

// Removes ring sub of the body and the nodes no other ring of the body uses (renumbering),
// removes bodies left empty, splits the body and prunes the background ring. Refuses the
// background ring and indices out of range; otherwise true.
bool DeleteSubPolygon(int sub, int body, AllSpolygon& bodies, Tnodes& nodes);

// Gives ring sub its own copies of every node it shares with other rings of the body, then
// splits the body and prunes the background ring. Refuses the background ring and indices out
// of range; otherwise true.
bool UncoupleSubPolygon(int sub, int body, AllSpolygon& bodies, Tnodes& nodes);

// When node n (status not 0) is held by ring sub and by another ring of the body, ring sub gets
// a copy of n (all fields kept, border too) at n's first position.
void DetachNodeFromSubPolygon(int n, int sub, int body, AllSpolygon& bodies, Tnodes& nodes);

} // namespace kv
