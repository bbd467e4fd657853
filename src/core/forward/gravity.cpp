#include "forward/gravity.h"

#include <vector>

namespace kv {

namespace {

constexpr const char* kGravityMessage =
    "Gravimeter in the Earth? You must elevate observation level, point ";

std::vector<detail::RingSource> GravitySources(const AllSpolygon& bodies, bool unitDensity) {
    std::vector<detail::RingSource> sources;
    for (const Polygon* ring : detail::ContributingRings(bodies)) {
        const double density = unitDensity ? 1.0 : ParamAsNumber(ring->params[kSlotDensity]);
        sources.push_back({ring, kGravityConstant * density, 0.0});
    }
    return sources;
}

detail::FieldJob GravityJob() {
    detail::FieldJob job;
    job.kind = detail::FieldKind::Gravity;
    job.messagePrefix = kGravityMessage;
    return job;
}

} // namespace

FieldResult GravityField(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                         const arofdoubleM& z, arofdoubleM& g) {
    return detail::PolygonField(GravitySources(bodies, false), nodes, x, z, GravityJob(), &g,
                                nullptr);
}

FieldResult GravitySensitivity(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                               const arofdoubleM& z, ararofdoubleM& rows) {
    return detail::PolygonField(GravitySources(bodies, true), nodes, x, z, GravityJob(), nullptr,
                                &rows);
}

} // namespace kv
