#include "forward/magnetic.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "forward/gravity.h"

namespace kv {

namespace {

constexpr const char* kMagneticMessage =
    "Magnetometer in the Earth? You must elevate observation level, point ";

// Susceptibility in 1e-5 CGS times this factor times the normal field gives the magnetisation.
constexpr double kSusceptFactor = 1e-4;

detail::FieldJob MagneticJob(const NormalField& normal) {
    constexpr long double kDegree = std::numbers::pi_v<long double> / 180.0L;
    const long double inclination = normal.inclination * kDegree;
    const long double declination = normal.declination * kDegree;
    const long double azimuth = normal.azimuth * kDegree;
    detail::FieldJob job;
    job.kind = detail::FieldKind::Magnetic;
    // Direction cosines of the normal field along the profile (+x) and downward (+z).
    job.ch = static_cast<double>(std::cos(inclination) * std::cos(azimuth - declination));
    job.sv = static_cast<double>(std::sin(inclination));
    job.messagePrefix = kMagneticMessage;
    return job;
}

std::vector<detail::RingSource> MagneticSources(const AllSpolygon& bodies,
                                                const NormalField& normal,
                                                const detail::FieldJob& job, bool unitSuscept) {
    const double hx = normal.magnitude * job.ch;
    const double hz = normal.magnitude * job.sv;
    std::vector<detail::RingSource> sources;
    for (const Polygon* ring : detail::ContributingRings(bodies)) {
        if (unitSuscept) {
            sources.push_back({ring, kSusceptFactor * hx, kSusceptFactor * hz});
        } else {
            const double kappa = ParamAsNumber(ring->params[kSlotSuscept]);
            sources.push_back({ring, kappa * hx * kSusceptFactor, kappa * hz * kSusceptFactor});
        }
    }
    return sources;
}

} // namespace

FieldResult MagneticField(const AllSpolygon& bodies, const Tnodes& nodes, const NormalField& normal,
                          const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& t,
                          const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    return detail::PolygonField(MagneticSources(bodies, normal, job, false), nodes, x, z, job, &t,
                                nullptr, stop);
}

FieldResult MagneticSensitivity(const AllSpolygon& bodies, const Tnodes& nodes,
                                const NormalField& normal, const arofdoubleM& x,
                                const arofdoubleM& z, ararofdoubleM& rows, const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    return detail::PolygonField(MagneticSources(bodies, normal, job, true), nodes, x, z, job,
                                nullptr, &rows, stop);
}

FieldPair GravityAndMagneticField(const AllSpolygon& bodies, const Tnodes& nodes,
                                  const NormalField& normal, const arofdoubleM& x,
                                  const arofdoubleM& z, arofdoubleM& g, arofdoubleM& t,
                                  const StopFlag* stop) {
    const detail::FieldJob job = MagneticJob(normal);
    const detail::FieldPairResult r = detail::PolygonFieldPair(
        detail::GravitySources(bodies, false), detail::GravityJob(),
        MagneticSources(bodies, normal, job, false), job, nodes, x, z, g, t, stop);
    return {r.first, r.second};
}

} // namespace kv
