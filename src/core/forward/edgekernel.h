#pragma once
// The edge kernel shared by the gravity and the magnetic field of polygonal 2D bodies.
//
// Every ring is a closed chain of straight edges. For an observation point (x0, z0) and an edge
// from node 1 to node 2 (coordinates relative to the point: x1, z1, x2, z2; m, z downward) the
// kernel evaluates
//   theta = atan2(|c|, x1*x2 + z1*z2)          c = x1*z2 - x2*z1 (the angle the edge subtends)
//   A     = -2*theta when c > 0, else +2*theta (the sign of 0 counts as negative)
//   L     = ln(r2^2 / r1^2) = 2*ln(r2/r1)        (r1, r2: distances to the nodes)
//   u     = nx*x1 + nz*z1                      (signed distance from the point to the edge's line)
// and adds the weighted edge term
//   (pA + qA*u) * A + (pL + qL*u) * L
// into the output of the edge's segment. The four weights per edge carry the physics: gravity
// uses only qA and qL, the induced magnetic field only pA and pL (see polygonfield.cpp).
//
// The angle and the logarithm are evaluated inline by polynomial code as accurate as the maths
// library's (within two units in the last place, tested), so that the loops vectorise whole; the
// file is compiled with relaxed floating-point flags (sums may be reassociated), nothing outside
// it is. The results agree with the plain scalar formula to a few units in the last place of the
// individual edge terms.

#include <cstddef>
#include <vector>

namespace kv {

// The rings of a model flattened into one chain of entries. Edge k runs from entry k to entry
// k + 1, so a closed ring stores its first entry once more after its last, and the edge that
// links one ring to the next has all-zero weights (as has an edge of zero length).
struct EdgeSet {
    std::vector<double> ex, ez; // entry coordinates, m (z downward)
    std::vector<double> nx, nz; // unit normal of each edge; (0, 0) for a zero-length edge
    std::vector<double> pA, qA, pL, qL;
    // The weights of a second field on the same edges (AccumulateEdgeTermPairs); empty
    // otherwise.
    std::vector<double> pA2, qA2, pL2, qL2;
    // Segment s sums the edges [segmentEnd[s - 1], segmentEnd[s]) (segmentEnd[-1] = 0). The last
    // segment ends at EdgeCount().
    std::vector<std::size_t> segmentEnd;

    std::size_t EdgeCount() const { return ex.empty() ? 0 : ex.size() - 1; }
};

// Working memory of AccumulateEdgeTerms, sized by it; keep one per call of a field routine.
struct EdgeScratch {
    std::vector<double> terms; // edge terms of the current point (several segments only)
};

// For every point p in [0, count): sums[s][p] += the sum of the edge terms of segment s.
// Returns true when some point coincides with an entry (its squared distance is 0); the sums of
// such a point are then not finite, and the caller must not use them. x, z: count points, m.
bool AccumulateEdgeTerms(const EdgeSet& set, const double* x, const double* z, std::size_t count,
                         double* const* sums, EdgeScratch& scratch);

// Two fields from one evaluation of each edge's angle and logarithm: for a set of one segment
// that carries the second weights, first[p] += the sum of the edge terms with the first weights
// and second[p] += the sum with the second, for every point p in [0, count). Each sum is formed
// exactly as AccumulateEdgeTerms forms it. Returns true when some point coincides with an entry
// (the sums of such a point are then not finite). Precondition: segmentEnd.size() == 1 and the
// second weights have as many elements as the first.
bool AccumulateEdgeTermPairs(const EdgeSet& set, const double* x, const double* z,
                             std::size_t count, double* first, double* second);

} // namespace kv
