#pragma once
// Induced total-field magnetic anomaly of a 2D polygon model.
//
// Every ring (sub-polygon) is a prism across the profile, infinitely long unless its strike
// extents (Strike) are finite, magnetised along the normal field in proportion to the
// susceptibility of its `suscept` slot (1e-5 CGS; it enters with the factor 1e-4, on which stored
// models depend), plus a remanent part Q times as strong along its own direction (Remanence):
// J = chi * 1e-4 * F * (u_F + Q u_R). For an infinitely long ring each edge acts as a sheet of
// magnetic charge and only J's components along the profile and downward act; the along-profile
// and vertical components of the anomaly are projected onto the normal field's direction. A
// ring of finite strike length takes the closed-form prism field (forward/prism.h) of all three
// components of J, projected on all three of the normal field's. The ring orientation, the skipped background ring
// and the units of the points are those of gravity.h. For a counter-clockwise ring in the
// (x, z) frame and a positive susceptibility: with inclination 90 the anomaly is symmetric,
// positive over the body with negative flanks; with inclination 45 and azimuth = declination it
// is antisymmetric, positive toward smaller x.
//
// Units: coordinates in m (z downward), anomaly in nT.
// Preconditions: as in gravity.h.

#include <cstdint>

#include "forward/polygonfield.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// The normal (ambient) field and the orientation of the profile. Angles in whole degrees.
struct NormalField {
    double magnitude = 55000.0;   // total intensity T0, nT
    std::int32_t inclination = 0; // downward from horizontal
    std::int32_t declination = 0; // clockwise from north
    std::int32_t azimuth = 0;     // direction in which x grows, clockwise from north
};

// A vector in the profile's frame: x toward the azimuth, y toward azimuth + 90 degrees, z down.
struct ProfileVector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
// The unit vector of an inclination and a declination (degrees) in the frame of a profile of
// the given azimuth (degrees).
ProfileVector ProfileDirection(double inclination, double declination, double azimuth);
// The normal field's direction cosine along +y (across the profile).
double NormalFieldAcross(const NormalField& normal);
// The remanent part of a ring's magnetisation, chi * 1e-4 * F * Q * u_R (nT), for its
// susceptibility (1e-5 CGS) and remanence.
ProfileVector RemanentMagnetisation(double suscept, const Remanence& remanence,
                                    const NormalField& normal);

// t[p] := the anomaly of the whole model at point p, each ring with its own susceptibility.
// A point lying exactly on a node of a contributing ring stops the sums (see FieldResult and
// detail::PolygonField) with the message "Magnetometer in the Earth? You must elevate
// observation level, point N".
// A stop asked through `stop` leaves t unfinished, for the caller to drop.
FieldResult MagneticField(const AllSpolygon& bodies, const Tnodes& nodes, const NormalField& normal,
                          const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& t,
                          const StopFlag* stop = nullptr);

// rows := one row per contributing ring (bodies in order, rings in order): its anomaly at every
// point with a susceptibility of 1. Stops on a point on a node as MagneticField does.
FieldResult MagneticSensitivity(const AllSpolygon& bodies, const Tnodes& nodes,
                                const NormalField& normal, const arofdoubleM& x,
                                const arofdoubleM& z, ararofdoubleM& rows,
                                const StopFlag* stop = nullptr);

// Both fields at the same points, as GravityField (into g) and MagneticField (into t) give them
// value for value, with each edge's angle and logarithm evaluated once per point for both: the
// forward run's path when the gravity and the magnetic stations coincide.
struct FieldPair {
    FieldResult gravity;
    FieldResult magnetic;
};
FieldPair GravityAndMagneticField(const AllSpolygon& bodies, const Tnodes& nodes,
                                  const NormalField& normal, const arofdoubleM& x,
                                  const arofdoubleM& z, arofdoubleM& g, arofdoubleM& t,
                                  const StopFlag* stop = nullptr);
// MagneticField and GravityAndMagneticField on the contributing rings given in order (as
// GravityField takes them).
FieldResult MagneticField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                          const NormalField& normal, const arofdoubleM& x, const arofdoubleM& z,
                          arofdoubleM& t, const StopFlag* stop = nullptr);
FieldPair GravityAndMagneticField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                                  const NormalField& normal, const arofdoubleM& x,
                                  const arofdoubleM& z, arofdoubleM& g, arofdoubleM& t,
                                  const StopFlag* stop = nullptr);

} // namespace kv
