/*
 * Builds the magnetic sources and job and passes them to the shared polygon-field routines, as
 * gravity.cpp does for gravity. MagneticJob turns the normal field's inclination and declination
 * and the profile azimuth into direction cosines along, down and across the profile.
 * MagneticSources scales these by the field's magnitude and each ring's susceptibility to get the
 * induced magnetisation, adds the remanent part and sets the strike limits. The joint routine
 * builds both source lists from the same rings, so SlicedFieldPair can sum gravity and magnetics
 * in one pass.
 */
#include "forward/magnetic.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "forward/gravity.h"
#include "forward/ringslices.h"

namespace kv {

namespace {

constexpr const char* kMagneticMessage =
    "Magnetometer in the Earth? You must elevate observation level, point ";

// Susceptibility in 1e-5 CGS times this factor times the normal field gives the magnetisation.
constexpr double kSusceptFactor = 1e-4;

detail::FieldJob MagneticJob(const NormalField& normal) {
    // Angles are converted and their sines and cosines taken in long double, then rounded once to
    // double.
    constexpr long double kDegree = std::numbers::pi_v<long double> / 180.0L;
    const long double inclination = normal.inclination * kDegree;
    const long double declination = normal.declination * kDegree;
    const long double azimuth = normal.azimuth * kDegree;
    detail::FieldJob job;
    job.kind = detail::FieldKind::Magnetic;
    // Direction cosines of the normal field along the profile (+x) and downward (+z).
    job.ch = static_cast<double>(std::cos(inclination) * std::cos(azimuth - declination));
    job.sv = static_cast<double>(std::sin(inclination));
    // ... and toward azimuth + 90 degrees: acts on rings of finite strike length only.
    job.cy = NormalFieldAcross(normal);
    job.messagePrefix = kMagneticMessage;
    return job;
}

std::vector<detail::RingSource> MagneticSources(const std::vector<const Polygon*>& rings,
                                                const NormalField& normal,
                                                const detail::FieldJob& job, bool unitSuscept) {
    // The normal field's components along and down the profile; with magnitude 50000 and the
    // angles above, hx = 25000 and hz ≈ 43301.
    const double hx = normal.magnitude * job.ch;
    const double hz = normal.magnitude * job.sv;
    std::vector<detail::RingSource> sources;
    sources.reserve(rings.size());
    for (const Polygon* ring : rings) {
        detail::RingSource source;
        // kappa is 1 for sensitivity rows, which then hold the field per unit susceptibility,
        // remanence included since it scales with kappa too.
        const double kappa = unitSuscept ? 1.0 : ParamAsNumber(ring->params[kSlotSuscept]);
        if (unitSuscept) {
            source = {ring, kSusceptFactor * hx, kSusceptFactor * hz};
        } else {
            // Example: kappa 1000 with hx = 25000 gives strength1 = 1000 * 25000 * 1e-4 = 2500.
            source = {ring, kappa * hx * kSusceptFactor, kappa * hz * kSusceptFactor};
        }
        const Strike strike = StrikeOf(ring->params);
        const Remanence remanence = RemanenceOf(ring->params);
        if (!strike.Infinite()) {
            source.y1 = -strike.minus;
            source.y2 = strike.plus;
            // Only here does the induced part gain an across-profile component, from cy and the
            // same scale as the other two.
            source.strength3 = kappa * kSusceptFactor * normal.magnitude * job.cy;
        }
        // The remanent vector is added to the induced one component by component, its
        // across-profile part into strength3 whether or not the strike is finite.
        if (!remanence.None()) {
            const ProfileVector d = RemanentMagnetisation(kappa, remanence, normal);
            source.strength1 += d.x;
            source.strength2 += d.z;
            source.strength3 += d.y;
        }
        sources.push_back(source);
    }
    return sources;
}

} // namespace

ProfileVector ProfileDirection(double inclination, double declination, double azimuth) {
    constexpr double kDegree = std::numbers::pi / 180.0;
    const double i = inclination * kDegree;
    // The horizontal angle is measured from the profile direction, so d = 0 points along +x; x, y
    // and z are the unit vector's components along, across and down the profile.
    const double d = (declination - azimuth) * kDegree;
    return {std::cos(i) * std::cos(d), std::cos(i) * std::sin(d), std::sin(i)};
}

double NormalFieldAcross(const NormalField& normal) {
    constexpr long double kDegree = std::numbers::pi_v<long double> / 180.0L;
    const long double inclination = normal.inclination * kDegree;
    const long double declination = normal.declination * kDegree;
    const long double azimuth = normal.azimuth * kDegree;
    // The same across-profile component as ProfileDirection's y for the normal field, computed in
    // long double as MagneticJob does.
    return static_cast<double>(std::cos(inclination) * std::sin(declination - azimuth));
}

ProfileVector RemanentMagnetisation(double suscept, const Remanence& remanence,
                                    const NormalField& normal) {
    const ProfileVector u =
        ProfileDirection(remanence.inclination, remanence.declination, normal.azimuth);
    // The remanent strength is q times the induced magnitude kappa * 1e-4 * T. Example: kappa
    // 1000, T 50000 and q 0.5 give 2500, spread along u.
    const double r = suscept * kSusceptFactor * normal.magnitude * remanence.q;
    return {r * u.x, r * u.y, r * u.z};
}

FieldResult MagneticField(const AllSpolygon& bodies, const Tnodes& nodes, const NormalField& normal,
                          const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& t,
                          const StopFlag* stop) {
    return MagneticField(detail::ContributingRings(bodies), nodes, normal, x, z, t, stop);
}

FieldResult MagneticSensitivity(const AllSpolygon& bodies, const Tnodes& nodes,
                                const NormalField& normal, const arofdoubleM& x,
                                const arofdoubleM& z, ararofdoubleM& rows, const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    return detail::PolygonField(MagneticSources(detail::ContributingRings(bodies), normal, job, true),
                                nodes, x, z, job, nullptr, &rows, stop);
}

FieldResult MagneticField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                          const NormalField& normal, const arofdoubleM& x, const arofdoubleM& z,
                          arofdoubleM& t, const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    return detail::SlicedField(MagneticSources(rings, normal, job, false), nodes, x, z, job, t,
                               stop);
}

FieldPair GravityAndMagneticField(const AllSpolygon& bodies, const Tnodes& nodes,
                                  const NormalField& normal, const arofdoubleM& x,
                                  const arofdoubleM& z, arofdoubleM& g, arofdoubleM& t,
                                  const StopFlag* stop) {
    return GravityAndMagneticField(detail::ContributingRings(bodies), nodes, normal, x, z, g, t,
                                   stop);
}

FieldPair GravityAndMagneticField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                                  const NormalField& normal, const arofdoubleM& x,
                                  const arofdoubleM& z, arofdoubleM& g, arofdoubleM& t,
                                  const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    const detail::FieldPairResult r = detail::SlicedFieldPair(
        detail::GravitySources(rings, false), detail::GravityJob(),
        MagneticSources(rings, normal, job, false), job, nodes, x, z, g, t, stop);
    // first is gravity's result and second magnetic's, in the order the sources were passed.
    return {r.first, r.second};
}

} // namespace kv
