#pragma once
// TEMPORARY stand-in for UpdateNodeStatuses of the editing operations, which have not landed on
// this branch yet. Remove this file and call UpdateNodeStatuses once they have.

#include "model/geometry.h"
#include "model/model.h"

namespace kv::pending {

inline void UpdateNodeStatusesLocal(int body, const AllSpolygon& bodies, Tnodes& nodes) {
    if (body < 0 || body >= static_cast<int>(bodies.size())) return;
    for (const Polygon& ring : bodies[body])
        for (const std::int32_t n : ring.nodes)
            nodes[n].status = NodeStatus(n, body, bodies, nodes);
}

} // namespace kv::pending
