#include "model/wellformed.h"

#include <vector>

#include "model/geometry.h"

namespace kv {

namespace {

WellFormedResult Fail(std::string message) {
    return WellFormedResult{false, std::move(message)};
}

std::string RingName(std::size_t b, std::size_t s) {
    return "ring (" + std::to_string(b) + ", " + std::to_string(s) + ")";
}

} // namespace

WellFormedResult CheckModelWellFormed(const AllSpolygon& bodies, const Tnodes& nodes) {
    if (bodies.empty() || bodies[0].empty()) return Fail("no background ring");
    const arofintM& background = bodies[0][0].nodes;
    if (background.empty() ||
        BackgroundFirstRingEnd(background) == static_cast<int>(background.size()))
        return Fail("the background ring does not repeat its start node");
    if (nodes.size() < 4) return Fail("fewer than four nodes");
    const std::int32_t cornerCodes[4] = {kBorderLeft, kBorderBottomLeft, kBorderBottomRight,
                                         kBorderRight};
    for (int i = 0; i < 4; ++i)
        if (nodes[i].border != cornerCodes[i])
            return Fail("node " + std::to_string(i) + " is not a box corner");

    const auto nodeCount = static_cast<std::int32_t>(nodes.size());
    std::vector<int> owner(nodes.size(), -1);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        if (bodies[b].empty()) return Fail("body " + std::to_string(b) + " is empty");
        for (std::size_t s = 0; s < bodies[b].size(); ++s) {
            const arofintM& ring = bodies[b][s].nodes;
            for (const std::int32_t n : ring) {
                if (n < 0 || n >= nodeCount)
                    return Fail(RingName(b, s) + " holds invalid node " + std::to_string(n));
                if (owner[n] >= 0 && owner[n] != static_cast<int>(b))
                    return Fail("node " + std::to_string(n) + " is in bodies " +
                                std::to_string(owner[n]) + " and " + std::to_string(b));
                owner[n] = static_cast<int>(b);
            }
            if (b == 0 && s == 0) continue;
            if (ring.size() < 3) return Fail(RingName(b, s) + " has fewer than 3 nodes");
            if (NodePolygonIsClockwise(ring, nodes)) return Fail(RingName(b, s) + " is clockwise");
        }
    }
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        if (owner[n] < 0) continue;
        const std::int32_t fresh = NodeStatus(static_cast<int>(n), owner[n], bodies, nodes);
        if (nodes[n].status != fresh)
            return Fail("node " + std::to_string(n) + " has status " +
                        std::to_string(nodes[n].status) + ", expected " + std::to_string(fresh));
    }
    return WellFormedResult{};
}

} // namespace kv
