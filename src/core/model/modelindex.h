#pragma once
// Index checks on the model's arrays, and the walk over its ordinary rings: every ring but the
// background ring (0, 0), which encloses no area and never contributes to a field.

#include <cstddef>
#include <type_traits>

#include "model/model.h"

namespace kv {

inline bool ValidBody(const AllSpolygon& bodies, int body) {
    return body >= 0 && body < static_cast<int>(bodies.size());
}

inline bool ValidRing(const AllSpolygon& bodies, int body, int sub) {
    return ValidBody(bodies, body) && sub >= 0 &&
           sub < static_cast<int>(bodies[static_cast<std::size_t>(body)].size());
}

inline bool ValidNode(const Tnodes& nodes, int n) {
    return n >= 0 && n < static_cast<int>(nodes.size());
}

inline bool IsBackgroundRing(int body, int sub) {
    return body == 0 && sub == 0;
}

// Calls visit(body, sub, ring) for every ring but the background ring, in body and ring order
// (ring: Polygon&, const when bodies is). When visit returns bool, true ends the walk, and the
// walk returns true; otherwise it returns false.
template <class Bodies, class Visit> bool ForEachOrdinaryRing(Bodies& bodies, Visit&& visit) {
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        auto& body = bodies[b];
        for (std::size_t s = b == 0 ? 1 : 0; s < body.size(); ++s) {
            const int bi = static_cast<int>(b);
            const int si = static_cast<int>(s);
            if constexpr (std::is_same_v<decltype(visit(bi, si, body[s])), bool>) {
                if (visit(bi, si, body[s])) return true;
            } else {
                visit(bi, si, body[s]);
            }
        }
    }
    return false;
}

} // namespace kv
