#include "model/background.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "model/editing.h"
#include "model/geometry.h"
#include "model/modelindex.h"

namespace kv {

namespace {

bool HasBackgroundRing(const AllSpolygon& bodies) {
    return !bodies.empty() && !bodies[0].empty() && !bodies[0][0].nodes.empty();
}

// Position of node 3 in the forward walk of the background list (positions 0 .. r-1), or -1.
int TopChainStart(const arofintM& list, int r) {
    for (int k = 0; k < r; ++k)
        if (list[k] == 3) return k;
    return -1;
}

// The topography points that BuildBackground turns into ground-surface nodes for this box, in
// node order (node 4 first): the points strictly inside the box, from the last to the first.
arofintM SurfacePointsOfBox(const arofcomplexM& topo, const ModelBox& box) {
    arofintM out;
    for (std::size_t i = topo.size(); i-- > 0;)
        if (topo[i].x > box.left && topo[i].x < box.right) out.push_back(static_cast<int>(i));
    return out;
}

// The chain of the ground surface read from the background list: node 0, then the top chain
// reversed (from left to right for a sorted list), ending with node 3.
struct Chain {
    arofintM ascending;
    std::vector<int> rank; // position in `ascending` per node index, -1 off the chain
};

bool ReadChain(const arofintM& list, std::size_t nodeCount, Chain& chain) {
    const int r = BackgroundFirstRingEnd(list);
    const int top = TopChainStart(list, r);
    if (top < 0) return false;
    chain.ascending.assign(1, list[0]);
    for (int k = r - 1; k >= top; --k) chain.ascending.push_back(list[k]);
    chain.rank.assign(nodeCount, -1);
    for (int i = 0; i < static_cast<int>(chain.ascending.size()); ++i) {
        const int m = chain.ascending[i];
        if (m >= 0 && m < static_cast<int>(nodeCount) && chain.rank[m] < 0) chain.rank[m] = i;
    }
    return true;
}

// Sorts the top chain of the background list by x, largest first. Stable, so it gives the same
// order as repeated swaps of neighbours whose x increases.
void SortTopChain(arofintM& list, const Tnodes& nodes) {
    const int r = BackgroundFirstRingEnd(list);
    const int top = TopChainStart(list, r);
    if (top < 0) return;
    std::stable_sort(list.begin() + top, list.begin() + r,
                     [&](std::int32_t u, std::int32_t v) { return nodes[u].x > nodes[v].x; });
}

int RankOf(const Chain& chain, int n) {
    return n >= 0 && n < static_cast<int>(chain.rank.size()) ? chain.rank[n] : -1;
}

// joined[k]: the edge from entry k to the next entry of the ring runs along the ground surface,
// that is, its two ends are neighbours in the chain. A chord between two surface nodes that are
// not neighbours is not a surface edge.
std::vector<char> SurfaceEdges(const arofintM& ring, const Chain& chain) {
    const int len = static_cast<int>(ring.size());
    std::vector<char> joined(static_cast<std::size_t>(len), 0);
    for (int k = 0; k < len; ++k) {
        const int ru = RankOf(chain, ring[k]);
        const int rv = RankOf(chain, ring[k + 1 < len ? k + 1 : 0]);
        joined[k] = ru >= 0 && rv >= 0 && (ru - rv == 1 || rv - ru == 1);
    }
    return joined;
}

// Every chain node whose x lies strictly between the x of u and of v, except the listed run
// nodes, in order of x from u towards v. `ascending` is the chain sorted by x.
void AppendBetween(int u, int v, const arofintM& ascending, const Tnodes& nodes,
                   std::initializer_list<int> exclude, arofintM& run) {
    const double xu = nodes[u].x;
    const double xv = nodes[v].x;
    const double lo = std::min(xu, xv);
    const double hi = std::max(xu, xv);
    arofintM between;
    for (const std::int32_t m : ascending) {
        if (std::find(exclude.begin(), exclude.end(), m) != exclude.end()) continue;
        if (nodes[m].x > lo && nodes[m].x < hi) between.push_back(m);
    }
    if (xu > xv) std::reverse(between.begin(), between.end());
    run.insert(run.end(), between.begin(), between.end());
}

// Rebuilds the runs of a ring, a run being a stretch of two or more entries joined by surface
// edges. A run keeps its two end nodes and takes every node of the sorted chain between them.
// With pivot >= 0 only the run through the pivot's first occurrence is rebuilt, and it keeps the
// pivot: end, nodes between, pivot, nodes between, end. A ring made of surface edges only has no
// end to a run and stays as it is. The ring keeps its starting entry unless that entry was inside
// a rebuilt run; then it starts at that run's first node.
void RethreadRuns(arofintM& ring, const std::vector<char>& joined, int pivot,
                  const arofintM& ascending, const Tnodes& nodes) {
    const int len = static_cast<int>(ring.size());
    int first = -1; // a position whose incoming edge is not a surface edge
    for (int k = 0; k < len && first < 0; ++k)
        if (!joined[k == 0 ? len - 1 : k - 1]) first = k;
    if (first < 0) return;
    int pivotOffset = -1;
    if (pivot >= 0) {
        int p = -1;
        if (!IndexOfValue(pivot, ring, p)) return;
        pivotOffset = (p - first + len) % len;
    }
    auto at = [&](int offset) { return ring[(first + offset) % len]; };
    const int startOffset = (len - first) % len; // where position 0 lies, counted from `first`

    arofintM out;
    out.reserve(static_cast<std::size_t>(len));
    std::size_t startAt = 0; // where the entry from position 0 (or its run) lands in `out`
    for (int i = 0; i < len;) {
        int j = i;
        while (joined[(first + j) % len]) ++j; // the edge into `first` ends every run
        const bool isRun = j > i;
        const bool chosen = pivot < 0 || (pivotOffset >= i && pivotOffset <= j);
        if (!isRun || !chosen) {
            for (int o = i; o <= j; ++o) {
                if (o == startOffset) startAt = out.size();
                out.push_back(at(o));
            }
        } else {
            const int start = at(i);
            const int end = at(j);
            if (startOffset >= i && startOffset < j) startAt = out.size();
            out.push_back(start);
            if (pivot < 0) {
                AppendBetween(start, end, ascending, nodes, {start, end}, out);
            } else if (pivotOffset != i) {
                AppendBetween(start, pivot, ascending, nodes, {start, pivot, end}, out);
                if (pivotOffset != j) out.push_back(pivot);
            }
            if (pivot >= 0 && pivotOffset != j)
                AppendBetween(pivot, end, ascending, nodes, {start, pivot, end}, out);
            if (startOffset == j) startAt = out.size();
            out.push_back(end);
        }
        i = j + 1;
    }
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(startAt), out.end());
    ring = std::move(out);
}

} // namespace

void RethreadTopography(int n, bool topoPresent, AllSpolygon& bodies, Tnodes& nodes) {
    if (!topoPresent || n < 0 || n >= static_cast<int>(nodes.size())) return;
    if (nodes[n].border != kBorderSurface || !HasBackgroundRing(bodies)) return;

    // The surface edges of the rings are the neighbours of the chain as it was before n moved.
    arofintM& list = bodies[0][0].nodes;
    Chain before;
    if (!ReadChain(list, nodes.size(), before)) return;
    SortTopChain(list, nodes);
    Chain after;
    ReadChain(list, nodes.size(), after);

    for (std::size_t s = 1; s < bodies[0].size(); ++s) {
        arofintM& ring = bodies[0][s].nodes;
        RethreadRuns(ring, SurfaceEdges(ring, before), n, after.ascending, nodes);
    }
    UpdateNodeStatuses(0, bodies, nodes);
}

void RebuildBackground(const arofcomplexM& topo, bool topoPresent, AllSpolygon& bodies,
                       Tnodes& nodes, const ModelBox& oldBox, const ModelBox& newBox) {
    if (!topoPresent || !HasBackgroundRing(bodies)) return;

    Tnodes oldBuilt, newBuilt;
    AllSpolygon oldScratch, newScratch;
    const int oldCount = BuildBackground(topo, true, oldBox, oldBuilt, oldScratch);
    const int newCount = BuildBackground(topo, true, newBox, newBuilt, newScratch);
    const int total = static_cast<int>(nodes.size());
    if (total < oldCount) return;
    const int lastBuilt = oldCount - 1; // M
    const int shift = newCount - oldCount;

    // New names of the built nodes: the corners keep theirs; a ground-surface node follows its
    // topography point. Without a point in the new box it is an orphan, kept at the end of the
    // array when a ring other than the background ring still holds it.
    std::vector<int> rename(static_cast<std::size_t>(oldCount), -1);
    for (int j = 0; j < 4; ++j) rename[j] = j;
    const arofintM oldPoints = oldCount > 4 ? SurfacePointsOfBox(topo, oldBox) : arofintM{};
    const arofintM newPoints = newCount > 4 ? SurfacePointsOfBox(topo, newBox) : arofintM{};
    for (int k = 0; k + 4 < oldCount && k < static_cast<int>(oldPoints.size()); ++k) {
        int at = -1;
        if (IndexOfValue(oldPoints[k], newPoints, at)) rename[4 + k] = 4 + at;
    }
    arofintM orphans;
    int nextOrphan = newCount + (total - oldCount);
    ForEachOrdinaryRing(bodies, [&](int, int, const Polygon& ring) {
        for (const std::int32_t j : ring.nodes) {
            if (j < 0 || j > lastBuilt || rename[j] >= 0) continue;
            rename[j] = nextOrphan++;
            orphans.push_back(j);
        }
    });
    auto newIndex = [&](int j) { return j > lastBuilt ? j + shift : rename[j]; };

    Tnodes fresh;
    fresh.reserve(static_cast<std::size_t>(nextOrphan));
    for (const Tnode& t : newBuilt) fresh.push_back(CopyNode(t));
    for (int j = lastBuilt + 1; j < total; ++j) fresh.push_back(CopyNode(nodes[j]));
    for (const int j : orphans) fresh.push_back(CopyNode(nodes[j]));

    // Which edges of body 0's other rings run along the ground surface, judged on the chain
    // as it is now, before the nodes are renamed.
    const arofintM current = bodies[0][0].nodes;
    Chain oldChain;
    const bool haveOldChain = ReadChain(current, nodes.size(), oldChain);
    std::vector<std::vector<char>> surfaceEdges(bodies[0].size());
    for (std::size_t s = 1; s < bodies[0].size() && haveOldChain; ++s)
        surfaceEdges[s] = SurfaceEdges(bodies[0][s].nodes, oldChain);

    arofintM list = newScratch[0][0].nodes;
    const int currentEnd = BackgroundFirstRingEnd(current);

    // Later nodes on the left side, the bottom and the right side: after the entry they followed.
    for (int k = 1; k < currentEnd && current[k] != 3; ++k) {
        const int j = current[k];
        if (j <= lastBuilt || j >= total || nodes[j].border == kBorderSurface) continue;
        int at = -1;
        if (IndexOfValue(newIndex(current[k - 1]), list, at))
            list.insert(list.begin() + at + 1, newIndex(j));
    }

    // Later ground-surface nodes: between the two neighbours of the top chain that bracket
    // their x (node 0 closes the chain on the left).
    for (const std::int32_t j : current) {
        if (j <= lastBuilt || j >= total || nodes[j].border != kBorderSurface) continue;
        const int name = newIndex(j);
        int dummy = -1;
        if (IndexOfValue(name, list, dummy)) continue;
        const double x = nodes[j].x;
        const int r = BackgroundFirstRingEnd(list);
        const int top = TopChainStart(list, r);
        if (top < 0 || r >= static_cast<int>(list.size())) continue;
        for (int k = top; k < r; ++k) {
            const double xa = fresh[list[k]].x;
            const double xb = fresh[list[k + 1]].x; // list[r] is node 0 again
            if (xa > x && x > xb) {
                list.insert(list.begin() + k + 1, name);
                break;
            }
        }
    }
    bodies[0][0].nodes = std::move(list);

    ForEachOrdinaryRing(bodies, [&](int, int, Polygon& ring) {
        for (std::int32_t& j : ring.nodes)
            if (j >= 0 && j < total) j = newIndex(j);
    });
    nodes = std::move(fresh);

    // Re-thread every surface run of body 0's rings through the new chain; an edge whose end is
    // no longer on the chain (a node outside the new box) no longer joins a run.
    SortTopChain(bodies[0][0].nodes, nodes);
    Chain newChain;
    if (ReadChain(bodies[0][0].nodes, nodes.size(), newChain)) {
        for (std::size_t s = 1; s < bodies[0].size() && haveOldChain; ++s) {
            arofintM& ring = bodies[0][s].nodes;
            std::vector<char>& joined = surfaceEdges[s];
            const int len = static_cast<int>(ring.size());
            for (int k = 0; k < len; ++k)
                if (RankOf(newChain, ring[k]) < 0 ||
                    RankOf(newChain, ring[k + 1 < len ? k + 1 : 0]) < 0)
                    joined[k] = 0;
            RethreadRuns(ring, joined, -1, newChain.ascending, nodes);
        }
    }
    UpdateNodeStatuses(0, bodies, nodes);
}

void RebuildBackground(ModelState& model, const ModelBox& oldBox, const ModelBox& newBox) {
    RebuildBackground(model.topo, model.topoPresent != 0, model.bodies, model.nodes, oldBox,
                      newBox);
}

} // namespace kv
