/*
 * Turns each contributing ring into a gravity source and hands the list, with the gravity job, to
 * the shared polygon-field routines. A source holds G times the ring's density slot (G alone for
 * sensitivities) and, for a finite strike, its strike limits. SlicedField gives the summed
 * anomaly, and PolygonField with a rows pointer gives one row per ring.
 */
#include "forward/gravity.h"

#include <vector>

#include "forward/ringslices.h"

namespace kv {

namespace {

constexpr const char* kGravityMessage =
    "Gravimeter in the Earth? You must elevate observation level, point ";

} // namespace

namespace detail {

std::vector<RingSource> GravitySources(const AllSpolygon& bodies, bool unitDensity) {
    return GravitySources(ContributingRings(bodies), unitDensity);
}

std::vector<RingSource> GravitySources(const std::vector<const Polygon*>& rings,
                                       bool unitDensity) {
    std::vector<RingSource> sources;
    sources.reserve(rings.size());
    for (const Polygon* ring : rings) {
        // unitDensity makes every source G alone, so a sensitivity row is the ring's anomaly per
        // g/cm3.
        const double density = unitDensity ? 1.0 : ParamAsNumber(ring->params[kSlotDensity]);
        // The third field stays 0 for gravity. Only a finite strike sets y1 and y2, so the strike
        // runs from -minus to +plus.
        RingSource source{ring, kGravityConstant * density, 0.0};
        const Strike strike = StrikeOf(ring->params);
        if (!strike.Infinite()) {
            source.y1 = -strike.minus;
            source.y2 = strike.plus;
        }
        sources.push_back(source);
    }
    return sources;
}

FieldJob GravityJob() {
    FieldJob job;
    job.kind = FieldKind::Gravity;
    job.messagePrefix = kGravityMessage;
    return job;
}

} // namespace detail

FieldResult GravityField(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                         const arofdoubleM& z, arofdoubleM& g, const StopFlag* stop) {
    return GravityField(detail::ContributingRings(bodies), nodes, x, z, g, stop);
}

FieldResult GravityField(const std::vector<const Polygon*>& rings, const Tnodes& nodes,
                         const arofdoubleM& x, const arofdoubleM& z, arofdoubleM& g,
                         const StopFlag* stop) {
    return detail::SlicedField(detail::GravitySources(rings, false), nodes, x, z,
                               detail::GravityJob(), g, stop);
}

FieldResult GravitySensitivity(const AllSpolygon& bodies, const Tnodes& nodes, const arofdoubleM& x,
                               const arofdoubleM& z, ararofdoubleM& rows, const StopFlag* stop) {
    // PolygonField gets no values array (nullptr) and the rows to fill, one per source in order.
    return detail::PolygonField(detail::GravitySources(bodies, true), nodes, x, z,
                                detail::GravityJob(), nullptr, &rows, stop);
}

} // namespace kv
