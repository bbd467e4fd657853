#pragma once
// Rings drawn by the user: checking a polygon point by point while it is drawn, adding a closed
// drawn ring as a new body, and adding a drawn polyline plus part of a body's outline as a new
// sub-polygon of that body.
//
// Units and frames: coordinates in metres, x along the profile, z depth growing downward. Every
// ring created here is stored counter-clockwise in the (x, z) frame read with z upward
// (NodePolygonIsClockwise false), which looks clockwise on the depth-down section; such a ring
// gives a positive anomaly for a positive density contrast.
//
// New rings take a copy of Defpolparams(); new nodes start with fixed 0, status 0, border 0.
//
// Refusal is a false result. An operation that returns false may already have changed the bodies
// and the node array: the caller keeps CopyModel/CopyNodes from before the call and puts them
// back.

#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// Checks the newest point pts[L] (L = pts.size() - 1) of a polygon being drawn. Refuses a point
// equal (both coordinates exactly) to an earlier one, a point inside any ring of any body, a
// first segment or newest segment that crosses an outer edge of any body, and a newest segment
// that crosses an earlier segment of the polyline. With closing set, the closing segment
// pts[L] - pts[0] must also miss the outer edges of every body; it is not tested against the
// polyline itself. A newest (or closing) segment whose midpoint lies inside a ring is refused
// too: drawn between two nodes of a body, it crosses no edge and runs through the body. An empty
// point list is refused.
bool CheckPolygonPoint(const arofcomplexM& pts, const AllSpolygon& bodies, const Tnodes& nodes,
                       bool closing);

// True when the ring's first point lies inside an existing ring other than the background ring
// (0, 0), or the first node of an existing ring other than (0, 0) lies inside the drawn ring.
bool NewPolygonOverlaps(const arofcomplexM& ring, const AllSpolygon& bodies, const Tnodes& nodes);

// Appends a new body holding the drawn ring (turned counter-clockwise when drawn clockwise),
// one new node per point, none shared with an existing body. Refuses fewer than 3 points, a
// point that is not finite, a ring without area (its points on one line), a repeated point,
// segments that cross each other, cross an outer edge of a body or run through one (the editor
// may close a ring without testing its closing segment), and a ring that overlaps an existing
// one (NewPolygonOverlaps).
bool AddPolygon(arofcomplexM ring, AllSpolygon& bodies, Tnodes& nodes);

// Adds to body `body` the area enclosed by the drawn polyline `points` from node a to node b
// and by the body's own outline between b and a. points[0] lies at node a, the last point at
// node b, the points between become new nodes. The polyline closes two areas with the outline;
// `direction` selects the other one. The outline is followed from a to b forward along the
// body's rings over outer edges, at each node taking the edge that turns first counter-clockwise
// (x, z frame, z read upward) from the way back, so the walk hugs the new area. The new ring is
// a, the new nodes, b, then the outline nodes walked back from b to a; it is appended to the
// body and the body's node statuses are recomputed.
//
// Refuses: a == b, fewer than 2 points, a polyline CheckPolygonPoint refuses, node indices outside
// the node array, a body index out of range, an outline walk that finds no way on or does not reach
// b within as many steps as there are nodes, a new ring of fewer than 3 nodes or turning clockwise
// (a polyline through the body's own inside), and a result in which the body and another body
// contain each other's first node. The polyline is tested point by point as CheckPolygonPoint tests
// it while it is drawn (the editor does not test the last segment when the polyline ends on a node
// of the outline).
bool AddSubPolygonToOther(int a, int b, int body, bool direction, const arofcomplexM& points,
                          AllSpolygon& bodies, Tnodes& nodes);

// AddSubPolygonToOther for the background body's outline, then every node of the new ring (the
// last ring of body 0) gets the border code against the model box (BorderCode).
bool AddSubPolygonWithBorders(int a, int b, int body, bool direction, const arofcomplexM& points,
                              AllSpolygon& bodies, Tnodes& nodes, const ModelBox& box);

} // namespace kv
