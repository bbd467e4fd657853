#pragma once
// The background body (body 0) after the model box changed or a ground-surface node moved.
//
// Units and frames: coordinates in metres, x along the profile, z depth growing downward.
//
// Terms. The background list is the node list of ring (0, 0): the outline of the modelling area
// walked forward, its start node 0 again, and the outline walked back. Its top chain is the part
// of the forward walk from node 3 (the top-right corner) up to, not including, the repeated
// node 0: node 3, then the ground-surface nodes from right to left. The built nodes are nodes
// 0 .. M, the corners and the ground-surface nodes that BuildBackground created; every later node
// was added by editing. Border codes: 1 left side, 2/4 bottom corners, 3 bottom, 5 right side,
// 6 ground surface.
//
// The other rings of body 0 lie below the ground surface and are stored counter-clockwise in the
// (x, z) frame read with z upward, so a run of ground-surface nodes in such a ring goes in
// ascending x.

#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// Surface runs. An edge of another ring of body 0 runs along the ground surface when its two
// end nodes are neighbours in the chain (node 0, the top chain from left to right, node 3); a run
// is a stretch of such edges. Re-threading a run keeps its two end nodes and fills in every chain
// node whose x lies strictly between theirs, once, in order of x (ascending for the runs of rings
// below the surface). A chord joining two surface nodes that are not neighbours in the chain is
// not part of a run and is left alone; a ring made of surface edges only has no run end and is
// left as it is.

// Rebuilds the built nodes and the background list for newBox after the model box changed from
// oldBox, keeping every other node and ring. The topography line must be the one the model was
// built with. Nothing happens without topography (moving the border nodes is then enough) or
// when the model holds fewer nodes than the old box builds.
//
// Afterwards: the node array is the nodes BuildBackground makes for newBox, then the later nodes
// in their former order (every later node's index moves up by the change d in the number of
// built nodes). Later nodes on the sides and bottom keep their places in the background list;
// later ground-surface nodes are threaded into its top chain by x (one outside the new box is
// left out of the list but kept in its rings). In the other rings a later node is renamed by +d
// and a built ground-surface node follows its topography point to its new index; a built
// ground-surface node whose point falls outside the new box but is still held by a ring is kept
// as an extra node at the end of the array. Every surface run of body 0's other rings is then
// re-threaded through the new chain and the statuses of body 0 recomputed. Border nodes are not
// moved here (MoveBorderNodes does that).
void RebuildBackground(const arofcomplexM& topo, bool topoPresent, AllSpolygon& bodies,
                       Tnodes& nodes, const ModelBox& oldBox, const ModelBox& newBox);

// The same on the live model with its own topography line; its box is not changed. Fits the
// rebuild hook of ChangeModelBox (model/modelbox.h).
void RebuildBackground(ModelState& model, const ModelBox& oldBox, const ModelBox& newBox);

// After ground-surface node n moved along the surface: sorts the background's top chain by x
// (largest first), then in every other ring of body 0 re-threads the surface run through n's
// first occurrence (surface edges judged on the chain as it was before the sort). The run keeps
// its two end nodes and n; between an end and n it holds every chain node whose x lies strictly
// between theirs, once, in order of x. The statuses of body 0 are recomputed. Nothing happens
// unless n has border 6 and the topography is present. When n was dragged past an end of its run
// the ends and n are out of order of x; that cannot be set right here, and CheckMovedNodes then
// judges the ring.
void RethreadTopography(int n, bool topoPresent, AllSpolygon& bodies, Tnodes& nodes);

} // namespace kv
