#pragma once
// Vertical gravity anomaly of a 2D polygon model.
//
// Every ring (sub-polygon) is an infinitely long prism across the profile with the uniform
// density contrast of its `density` slot (g/cm3). Its anomaly is 2*G*rho times the line integral
// of z d(theta) along the ring's node order, theta measured from +x toward +z. A ring running
// counter-clockwise in the (x, z) frame (clockwise on the depth-down section, as every edited
// ring is stored) gives a positive anomaly for a positive contrast; a reversed ring gives the
// opposite sign. The background ring (body 0, sub-polygon 0) is skipped; every other ring,
// those of body 0 included, contributes.
//
// Units: coordinates in m, x along the profile, z depth growing downward (a point h above the
// datum has z = -h); anomaly in mGal.
// Preconditions: x and z have the same length (the shorter one sets the number of points), node
// indices of the rings are valid (std::out_of_range otherwise), coordinates are finite.

#include <vector>

#include "forward/polygonfield.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// Gravitational constant for m, g/cm3 and mGal (6.6732e-11 m3 kg-1 s-2).
inline constexpr double kGravityConstant = 0.0066732;

// g[p] := the anomaly of the whole model at point p, each ring with its own density.
// A point lying exactly on a node of a contributing ring stops the sums (see FieldResult and
// detail::PolygonField) with the message "Gravimeter in the Earth? You must elevate observation
// level, point N".
// A stop asked through `stop` leaves g unfinished, for the caller to drop.
FieldResult GravityField(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                         const arofdoubleM& z, arofdoubleM& g, const StopFlag* stop = nullptr);
// The same on the contributing rings given in order (detail::ContributingRings of a model, or a
// calculation model's rings, see CalculationRings).
FieldResult GravityField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                         const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& g,
                         const StopFlag* stop = nullptr);

// rows := one row per contributing ring (bodies in order, rings in order): its anomaly at every
// point with a density of 1 g/cm3. Stops on a point on a node as GravityField does.
FieldResult GravitySensitivity(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                               const arofdoubleM& z, ararofdoubleM& rows,
                               const StopFlag* stop = nullptr);

namespace detail {
// The contributing rings with G * density (G alone with unitDensity), and the gravity job.
std::vector<RingSource> GravitySources(const AllSpolygon& bodies, bool unitDensity);
std::vector<RingSource> GravitySources(const std::vector<const Polygon*>& rings,
                                       bool unitDensity);
FieldJob GravityJob();
} // namespace detail

} // namespace kv
