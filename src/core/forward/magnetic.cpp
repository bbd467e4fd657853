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

// A unit vector given by inclination and declination (degrees) in the profile's frame: x toward
// the azimuth, y toward azimuth + 90 degrees, z down.
struct Direction {
    double x, y, z;
};
Direction ProfileDirection(double inclinationDeg, double declinationDeg, double azimuthDeg) {
    constexpr double kDegree = std::numbers::pi / 180.0;
    const double i = inclinationDeg * kDegree;
    const double d = (declinationDeg - azimuthDeg) * kDegree;
    return {std::cos(i) * std::cos(d), std::cos(i) * std::sin(d), std::sin(i)};
}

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
    // ... and toward azimuth + 90 degrees: acts on rings of finite strike length only.
    job.cy = static_cast<double>(std::cos(inclination) * std::sin(declination - azimuth));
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
        detail::RingSource source;
        const double kappa = unitSuscept ? 1.0 : ParamAsNumber(ring->params[kSlotSuscept]);
        if (unitSuscept) {
            source = {ring, kSusceptFactor * hx, kSusceptFactor * hz};
        } else {
            source = {ring, kappa * hx * kSusceptFactor, kappa * hz * kSusceptFactor};
        }
        const Strike strike = StrikeOf(ring->params);
        const Remanence remanence = RemanenceOf(ring->params);
        if (!strike.Infinite()) {
            source.y1 = -strike.minus;
            source.y2 = strike.plus;
            source.strength3 = kappa * kSusceptFactor * normal.magnitude * job.cy;
        }
        if (!remanence.None()) {
            // chi * F * Q * u_R, u_R in the profile's frame as the normal field's direction.
            const double r = kappa * kSusceptFactor * normal.magnitude * remanence.q;
            const Direction d = ProfileDirection(remanence.inclination, remanence.declination,
                                                 normal.azimuth);
            source.strength1 += r * d.x;
            source.strength2 += r * d.z;
            source.strength3 += r * d.y;
        }
        sources.push_back(source);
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
