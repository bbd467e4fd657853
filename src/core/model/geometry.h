#pragma once
// Geometric questions on the polygon model: crossings, containment, orientation, picking by the
// mouse, projection onto edges, node status and border codes, and deep copies.
//
// Units and frames: coordinates in metres, x along the profile, z depth growing downward.
// "Counter-clockwise" always means counter-clockwise in the (x, z) frame read with z upward,
// which looks clockwise on the depth-down section. Pick tolerances are in screen pixels; the
// scale factors sx and sz are pixels per metre along x and z.
//
// Rings. Edge k of a node ring joins entry k and entry k+1; the last edge closes the ring back
// to entry 0. The background ring (0, 0) walks the outline of the modelling area forward, repeats
// its start node, and walks back. Every routine here that walks edges walks only its first ring
// (positions 0 .. r-1, r the first position >= 1 holding the start node again), closed by the
// edge r-1 -> 0; the full list would report each outline edge twice. Containment tests use the
// full list, which therefore never contains a point.
//
// An outer edge is an edge whose two end nodes both have status below 2.
//
// None of these routines keeps state; those that change data change only what they are handed.

#include <cstddef>
#include <cstdint>

#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// ---------------------------------------------------------------------------------------------
// Small vector routines on points used as vectors.

double DotProduct(TPoint u, TPoint v);
double VectorLength(TPoint v);
double PointDistance(TPoint a, TPoint b);

inline TPoint NodePoint(const Tnode& n) {
    return TPoint{n.x, n.z};
}

// ---------------------------------------------------------------------------------------------
// Ring walking.

// r: the first position >= 1 that holds ring[0] again, or ring.size() when there is none (then
// the whole list is the first ring).
int BackgroundFirstRingEnd(const arofintM& ring);

// Number of entries whose edges are walked: the first ring for (0, 0), the whole list otherwise.
// 0 for indices out of range.
int RingWalkLength(const AllSpolygon& bodies, int body, int sub);

// The largest node index in the backward half of the background list (positions r .. end): the
// last node built with the background. The nodes 0 .. that index are the box corners and the
// topography nodes; they are never deleted. -1 when there is no background ring.
int LastBackgroundBuiltNode(const AllSpolygon& bodies);

// k + 1, or 0 after the last position; the list value there goes to *value when given.
// Precondition: list not empty (an empty list gives -1).
int RingNext(int k, const arofintM& list, std::int32_t* value = nullptr);
// k - 1, or the last position before 0; likewise.
int RingPrev(int k, const arofintM& list, std::int32_t* value = nullptr);
// True and the first position holding value; false (position -1) when none does.
bool IndexOfValue(std::int32_t value, const arofintM& list, int& position);

// ---------------------------------------------------------------------------------------------
// Crossing and containment.

// Proper crossing of segments AB and CD. Segments that share an end point (both coordinates
// exactly equal) never cross; a segment ending exactly on the other's interior crosses it when
// its other end lies on the "less" side of the other's line; collinear segments never cross.
bool SegmentsCross(TPoint a, TPoint b, TPoint c, TPoint d);
bool NodeSegmentsCross(int a, int b, int c, int d, const Tnodes& nodes);

// Even-odd rule, half-open in z. A point within 1e-10 m of a vertex is outside.
bool PointInPolygon(TPoint p, const arofcomplexM& ring);
bool PointInNodePolygon(TPoint p, const arofintM& ring, const Tnodes& nodes);

// Orientation from the triangles of three consecutive vertices whose centroid lies inside the
// ring (works for concave rings). True (clockwise in x-right z-up axes) when the summed signed
// area is zero or negative; a degenerate ring counts as clockwise.
bool IsClockwise(const arofcomplexM& ring);
bool NodePolygonIsClockwise(const arofintM& ring, const Tnodes& nodes);
// Reverses the ring in place when IsClockwise.
void MakeCounterClockwise(arofcomplexM& ring);

// (body, sub-polygon) of a ring; (-1, -1) names none.
struct RingRef {
    int body = -1;
    int sub = -1;
    friend bool operator==(const RingRef&, const RingRef&) = default;
};

// The first ring (bodies ascending, rings ascending, (0, 0) skipped) that contains p.
RingRef FindPolygonAt(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes);

// With L the last index of pts (pts[L] is normally p, the point just added): true when the
// segment pts[L-1]-p crosses one of the segments pts[i]-pts[i+1], i = 0 .. L-2. L < 2 gives false.
bool NewSegmentCrossesPolyline(TPoint p, const arofcomplexM& pts);

// True when AB crosses an outer edge of any ring of the body. The edges of the background's
// first ring, the outline of the modelling area, all count as outer edges.
bool SegmentCrossesBody(TPoint a, TPoint b, int body, const AllSpolygon& bodies,
                        const Tnodes& nodes);
// The same over every body except skipBody (-1 skips none).
bool SegmentCrossesOtherBodies(TPoint a, TPoint b, int skipBody, const AllSpolygon& bodies,
                               const Tnodes& nodes);
// True when p lies in any ring (the background list included, which never contains a point) of
// any body except skipBody (-1 skips none).
bool PointInAnyPolygon(TPoint p, int skipBody, const AllSpolygon& bodies, const Tnodes& nodes);

// True when the first node of b1's first ring lies inside a ring of b2, or the first node of
// b2's first ring inside a ring of b1. False when b1 == b2.
bool BodiesNested(int b1, int b2, const AllSpolygon& bodies, const Tnodes& nodes);

// True when some point of ring `inner` lies strictly inside ring `outer` (not on its outline): one
// of its nodes or the midpoint of one of its edges, or, when all its nodes lie on outer's outline,
// a point inside inner near one of its corners. Unlike BodiesNested this also finds a ring whose
// first node lies on the other's outline (a body uncoupled from a notch of a ring whose notch node
// was then deleted).
bool RingReachesInto(const arofintM& inner, const arofintM& outer, const Tnodes& nodes);
// True when an end point or the midpoint of segment a-b lies strictly inside the ring (not on its
// outline).
bool SegmentRunsInsideRing(TPoint a, TPoint b, const arofintM& ring, const Tnodes& nodes);
// True when ring (body, sub) and another ring of any body, its own included, reach into each other
// (RingReachesInto either way), or when the outline of the modelling area (the background's first
// ring) runs through the ring. The background list encloses nothing and is not tested itself.
bool RingOverlapsAnother(int body, int sub, const AllSpolygon& bodies, const Tnodes& nodes);

// True when segment a-b crosses an edge of any ring of the body; edges that have a or b as an end
// are not tested. No status filter.
bool NodeSegmentCrossesBody(int a, int b, int body, const AllSpolygon& bodies, const Tnodes& nodes);
// The same against the edges of one ring.
bool NodeSegmentCrossesSubPolygon(int a, int b, int body, int sub, const AllSpolygon& bodies,
                                  const Tnodes& nodes);

// True when the outline of the modelling area (the background's first ring) turns straight back
// at a node: the edges before and after it run along one line in opposite directions (a node of
// a side dragged past its neighbour on that side).
bool OutlineFolds(const AllSpolygon& bodies, const Tnodes& nodes);

// True when s1 == s2 or the two rings of the body have a node index in common.
bool SubPolygonsShareNode(int s1, int s2, int body, const AllSpolygon& bodies);

// Status of node n within its body: 2 when every edge of the body's rings meeting n occurs
// twice (n is interior to the body; also when no edge meets n), else 1 when n occurs more than
// once in the body's rings, else 0.
std::int32_t NodeStatus(int n, int body, const AllSpolygon& bodies, const Tnodes& nodes);

// ---------------------------------------------------------------------------------------------
// Picking (scaled distances are in pixels).

struct NearestNodeResult {
    int index = -1;               // -1 when there are no nodes
    double distance = 1e30;       // m
    double scaledDistance = 1e30; // pixels
};
// Over all nodes in index order; ties keep the lower index.
NearestNodeResult NearestNode(TPoint p, const Tnodes& nodes, double sx, double sz);

// Scaled distance from p to segment AB.
double SegmentDistance(TPoint p, TPoint a, TPoint b, double sx, double sz);

struct EdgeHit {
    int node = -1; // the snapped end node, or -1
    int body = -1; // body of the nearest edge, -1 when there is none
    int p = -1;    // end nodes of the nearest edge, in ring order
    int q = -1;
    double distance = 1e30; // scaled distance, pixels
    bool nearEnd = false;   // the point is close to an end of the edge
};
// The nearest edge of any ring (the first of equal candidates). An end node is snapped within
// 2 pixels; nearEnd is set within 2 pixels of an end that is closer than a tenth of the edge's
// length, and for an edge of length zero.
EdgeHit NearestEdge(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes, double sx, double sz);
// Outer edges only, with a 7-pixel snap; when an end is within 7 pixels and closer than a tenth
// of the edge's length, the distance becomes the distance to that end and nearEnd is set.
EdgeHit NearestOuterEdge(TPoint p, const AllSpolygon& bodies, const Tnodes& nodes, double sx,
                         double sz);

// Moves p onto the line through E1 and E2: along z for an edge that is flatter than steep on
// the screen, along x otherwise (a 45-degree edge on the screen moves x).
void ProjectOntoEdge(TPoint& p, TPoint e1, TPoint e2, double sx, double sz);

// Unsigned angle between u and v in degrees (0 .. 180); 0 when either has length zero.
double VectorAngle(TPoint u, TPoint v);

// ---------------------------------------------------------------------------------------------
// Border nodes and the model box.

// Border code 0 .. 6 of node n against the box (tolerance kBorderTolerance): the sides and the
// bottom first (the top is not consulted), then 6 when the node lies within 1e-5 m of a node of
// the background list.
std::int32_t BorderCode(int n, const AllSpolygon& bodies, const Tnodes& nodes, const ModelBox& box);

// Keeps a dragged border node on its line. False, with x and z unchanged, for a node built with
// the background. Otherwise x is clamped into [left, right] and z to at most bottom; codes 1, 3,
// 5 then put the node on the left side, bottom or right side, code 6 on the topography line (or
// at top without topography), and the result is true; other codes give false.
bool ClampBorderNode(int n, const arofcomplexM& topo, bool topoPresent, const AllSpolygon& bodies,
                     const Tnodes& nodes, double& x, double& z, const ModelBox& box);

struct InteriorExtents {
    double minX = 1e30;  // m
    double maxX = -1e30; // m
    double maxZ = -1e30; // m, deepest
};
// Over the free nodes (border 0); the start values stand when there are none.
InteriorExtents InteriorExtent(const Tnodes& nodes);

// Puts the nodes with border codes 1 .. 5 onto the box's sides and bottom; 0 and 6 stay.
void MoveBorderNodes(Tnodes& nodes, const ModelBox& box);

// ---------------------------------------------------------------------------------------------
// Rings named for the editor.

// Three parallel lists: shape identifier (slot 0), body, sub-polygon.
struct TripleList {
    arofintM shapeIds;
    arofintM bodies;
    arofintM subs;
    std::size_t size() const { return shapeIds.size(); }
};

// Slot 0 of a ring read as an integer.
std::int32_t ShapeIdOf(const Polygon& ring);

// Rings of the body that hold any of the listed nodes, each shape identifier once (rings that
// share an identifier, such as -1, are reported once).
TripleList CollectPolygonsOfNodes(const arofintM& nodeList, int body, const AllSpolygon& bodies);
TripleList CollectPolygonsOfBody(int body, const AllSpolygon& bodies);
TripleList CollectPolygon(int body, int sub, const AllSpolygon& bodies);

// True and the first body one of whose rings holds n.
bool FindBodyOfNode(int n, const AllSpolygon& bodies, int& body);

struct MovableNodes {
    arofintM nodes;      // distinct node indices in order of first occurrence
    bool allFree = true; // no node of the body (ring) is fixed or on the border
};
// With onlyFree, only nodes with fixed 0 and border 0 are listed.
MovableNodes MovableNodesOfBody(bool onlyFree, int body, const AllSpolygon& bodies,
                                const Tnodes& nodes);
MovableNodes MovableNodesOfSubPolygon(bool onlyFree, int body, int sub, const AllSpolygon& bodies,
                                      const Tnodes& nodes);

// ---------------------------------------------------------------------------------------------
// Deep copies (CopyNode, CopyNodes and CopyModel are declared with the model types).

Polygon CopyPolygon(const Polygon& p);
SPolygon CopySPolygon(const SPolygon& s);

} // namespace kv
