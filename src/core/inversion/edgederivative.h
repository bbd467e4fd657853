#pragma once
// Analytic derivatives of the gravity and magnetic edge formulas with respect to the position of
// a node: the Jacobian of the geometry inversion.
//
// For an observation point and an edge from node 1 to node 2, with coordinates relative to the
// point (x1, z1, x2, z2; m, z downward), the edge formula of the fields is
//   dz = z2 - z1, dx = x1 - x2, D = sqrt(dz^2 + dx^2), nx = dz/D, nz = dx/D,
//   u  = nx*x1 + nz*z1  (signed distance from the point to the edge's line),
//   r1 = |(x1, z1)|, r2 = |(x2, z2)|, theta = the angle the edge subtends at the point,
//   A  = -2*s*theta, L = 2*ln(r2/r1), s the sign of u,
// and the edge contributes
//   gravity:   -G*rho * u * (nz*A - nx*L)                                  (mGal)
//   magnetics: ((nx*A + nz*L)*Jn)*ch + ((nz*A - nx*L)*Jn)*sv, Jn = nx*Jx + nz*Jz   (nT).
// The derivatives below are exact partial derivatives of these contributions with respect to
// one coordinate of one end node, the other node and the point held fixed. The sign s is a
// constant of the differentiation and three-valued here (-1, 0, +1; 0 when u = 0). On the line
// through the edge, beyond its ends, the angle is 0 and the signed angle s*theta is smooth, so
// its derivative enters as anywhere else; across the edge itself (the point on the edge, the
// angle pi) the signed angle jumps and its derivative is left out, as is A (A = 0 with s = 0).

#include <cmath>
#include <cstddef>
#include <limits>

#include "forward/magnetic.h"
#include "inversion/progress.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// Which coordinate of the free nodes the geometry inversion moves.
enum class GeometryMode {
    Vertical,   // z (depth): the "Y-Inversion"
    Horizontal, // x (along the profile): the "X-inversion"
};

// Which end of the edge is the moving node.
enum class EdgeEnd { First, Second };

// What an edge's contribution is made of, per ring.
struct EdgeFieldSource {
    InversionField field = InversionField::Gravity;
    // Gravity: G * density, the gravitational constant 0.0066732 (m, g/cm3, mGal) times the
    // ring's density contrast.
    double gravityStrength = 0.0;
    // Magnetics: the ring's magnetisation along +x and +z (nT): susceptibility (1e-5 CGS) times
    // 1e-4 times the normal field's components, and the normal field's direction cosines
    // along +x (ch) and +z (sv), onto which the anomaly is projected.
    double jx = 0.0;
    double jz = 0.0;
    double ch = 0.0;
    double sv = 0.0;
    // A ring of finite strike length: its prism reaches from y = y1 to y = y2 (across the
    // profile), and magnetics adds the magnetisation and the normal field's direction along +y.
    // Such a ring's derivatives come from the prism formulas (inversion/prismderivative.h).
    double y1 = -std::numeric_limits<double>::infinity();
    double y2 = std::numeric_limits<double>::infinity();
    double jy = 0.0;
    double cy = 0.0;
    bool Finite() const { return !(std::isinf(y1) && std::isinf(y2)); }
};

// The edge source of a ring: gravity from its `density`, magnetics from its `suscept`, its
// remanence and the normal field, and its strike extents, exactly as GravityField and
// MagneticField weigh it.
EdgeFieldSource RingFieldSource(InversionField field, const Polygon& ring,
                                const NormalField& normal);

// d(contribution)/d(coordinate) of the moving end node: mGal/m for gravity, nT/m for magnetics.
// The coordinate is z in vertical mode and x in horizontal mode; x1, z1, x2, z2 are the edge's
// node coordinates minus the point's (m). An edge of zero length, and a point on one of the
// edge's nodes (where the field itself has no value), give 0.
double EdgeDerivative(const EdgeFieldSource& source, GeometryMode mode, EdgeEnd moving, double x1,
                      double z1, double x2, double z2);

// The derivatives with respect to the moving coordinate of the first node (first[k]) and of the
// second node (second[k]) for each of `count` sources (at most kMaxEdgeSources) on one edge,
// from one evaluation of the edge's geometry: each value equal, bit for bit, to EdgeDerivative's.
constexpr std::size_t kMaxEdgeSources = 2;
void EdgeDerivativeEnds(const EdgeFieldSource* sources, std::size_t count, GeometryMode mode,
                        double x1, double z1, double x2, double z2, double* first, double* second);

// The derivative of one ring's anomaly at every point (x[p], z[p]; m, z downward) with respect
// to the moving coordinate of the node at `position` in the ring: the sum of EdgeDerivative over
// the ring's edges that start there (moving first node) and end there (moving second node). The
// ring is closed: the edge from the last entry runs back to the first. Gravity takes the ring's
// `density`, magnetics its `suscept` with the normal field. One value per point (the shorter of
// x and z sets the count), mGal/m or nT/m.
// Preconditions: position < ring.nodes.size(); node indices of the ring valid in `nodes`.
arofdoubleM NodeFieldDerivative(InversionField field, GeometryMode mode, const Polygon& ring,
                                std::size_t position, const Tnodes& nodes,
                                const NormalField& normal, const arofdoubleM& x,
                                const arofdoubleM& z);

// As NodeFieldDerivative, adding into out[0 .. count) instead of returning a new array.
void AddNodeFieldDerivative(const EdgeFieldSource& source, GeometryMode mode, const Polygon& ring,
                            std::size_t position, const Tnodes& nodes, const double* x,
                            const double* z, std::size_t count, double* out);

// For every position of the ring whose rows[position] is not null, and every source k (at most
// kMaxEdgeSources, e.g. the ring's gravity and magnetic sources at the same points): adds
// d(field k)/d(coordinate of the node there) at the points (x[i], z[i]), i < count, into
// rows[position][offsets[k] + i]. Each value and each sum equals, bit for bit, what
// AddNodeFieldDerivative adds for that position and source, but an edge's derivatives for both
// its ends and all sources come from one evaluation of its geometry (edges with no moving end
// are skipped). A ring of finite strike length takes AddNodeFieldDerivative per position.
void AddRingNodeDerivatives(const EdgeFieldSource* sources, std::size_t sourceCount,
                            GeometryMode mode, const Polygon& ring, const Tnodes& nodes,
                            const double* x, const double* z, std::size_t count,
                            double* const* rows, const std::size_t* offsets);

} // namespace kv
