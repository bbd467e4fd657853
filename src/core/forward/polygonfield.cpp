#include "forward/polygonfield.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "forward/edgekernel.h"
#include "forward/prism.h"
#include "forward/prismkernel.h"
#include "model/modelindex.h"
#include "numerics/parallel.h"

namespace kv::detail {

namespace {

void PushWeights(EdgeSet& set, double nx, double nz, double pA, double qA, double pL, double qL) {
    set.nx.push_back(nx);
    set.nz.push_back(nz);
    set.pA.push_back(pA);
    set.qA.push_back(qA);
    set.pL.push_back(pL);
    set.qL.push_back(qL);
}

// Appends the first `count` entries of a ring as a chain of edges, closed back to its first
// entry or left open (a ring cut short at a node hit). A zero-length edge gets zero weights:
// it has no normal and contributes nothing.
void AppendChain(EdgeSet& set, const Tnodes& nodes, const RingSource& source, std::size_t count,
                 bool closed, const FieldJob& job) {
    if (count == 0) return;
    const arofintM& ring = source.ring->nodes;
    // The edge from the previous chain's last entry to this chain's first carries no weight.
    if (!set.ex.empty()) PushWeights(set, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const Tnode& n = nodes.at(static_cast<std::size_t>(ring[i]));
        set.ex.push_back(n.x);
        set.ez.push_back(n.z);
    }
    if (closed) {
        set.ex.push_back(set.ex[set.ex.size() - count]);
        set.ez.push_back(set.ez[set.ez.size() - count]);
    }
    const std::size_t edges = closed ? count : count - 1;
    const std::size_t first = set.ex.size() - edges - 1;
    for (std::size_t e = 0; e < edges; ++e) {
        const double x1 = set.ex[first + e];
        const double z1 = set.ez[first + e];
        const double x2 = set.ex[first + e + 1];
        const double z2 = set.ez[first + e + 1];
        const double dz = z2 - z1;
        const double dx = x1 - x2;
        const double d = std::sqrt(dz * dz + dx * dx);
        // A ring of finite strike length keeps its edges here (a point on one of its nodes is
        // found as on any other) with no weight: its field comes from the prism formulas.
        if (!(d > 0.0) || !std::isfinite(d) || source.Finite()) {
            PushWeights(set, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
            continue;
        }
        const double nx = dz / d;
        const double nz = dx / d;
        if (job.kind == FieldKind::Gravity) {
            const double w = source.strength1;
            PushWeights(set, nx, nz, 0.0, -w * nz, 0.0, w * nx);
        } else {
            const double jn = nx * source.strength1 + nz * source.strength2;
            PushWeights(set, nx, nz, jn * (nx * job.ch + nz * job.sv), 0.0,
                        jn * (nz * job.ch - nx * job.sv), 0.0);
        }
    }
}

// Builds the edge set of rings [begin, end): one segment for all of them, or one per ring.
EdgeSet BuildEdgeSet(const std::vector<RingSource>& rings, std::size_t begin, std::size_t end,
                     const Tnodes& nodes, const FieldJob& job, bool segmentPerRing) {
    EdgeSet set;
    std::size_t entries = 0;
    for (std::size_t r = begin; r < end; ++r) entries += rings[r].ring->nodes.size() + 2;
    set.ex.reserve(entries);
    set.ez.reserve(entries);
    for (auto* v : {&set.nx, &set.nz, &set.pA, &set.qA, &set.pL, &set.qL}) v->reserve(entries);
    for (std::size_t r = begin; r < end; ++r) {
        AppendChain(set, nodes, rings[r], rings[r].ring->nodes.size(), true, job);
        if (segmentPerRing) set.segmentEnd.push_back(set.EdgeCount());
    }
    if (!segmentPerRing) set.segmentEnd.push_back(set.EdgeCount());
    return set;
}

// A thread pays for itself from about this many (point, edge) pairs: some 0.2 ms of the kernel
// on one core, against tens of microseconds to start and join it. (A forward run of the editor,
// a few hundred corners at a few hundred points, stays on the calling thread.)
constexpr double kMinPairsPerThread = 5e4;

std::size_t ThreadsForPoints(std::size_t points, std::size_t edges) {
    return ParallelThreadsFor(points, static_cast<double>(points) * static_cast<double>(edges),
                              kMinPairsPerThread);
}

// Points handed to a thread at a time: some 64 blocks per thread, so that a thread whose core is
// busier than the others' leaves the rest of its share to them, and the last block to end keeps
// the others waiting for a fraction of a millisecond at most.
std::size_t PointsPerBlock(std::size_t points, std::size_t threads) {
    return std::max<std::size_t>(8, points / (64 * std::max<std::size_t>(1, threads)));
}

// AccumulateEdgeTerms for the points [0, count), split by points across threads when the run is
// large. Each point's sums are formed by the same code on any thread, so the split changes no
// bit. out holds the output pointers of point 0.
bool AccumulateSplit(const EdgeSet& set, const double* x, const double* z, std::size_t count,
                     const std::vector<double*>& out, const StopFlag* stop = nullptr) {
    const std::size_t threads = ThreadsForPoints(count, set.EdgeCount());
    std::vector<char> hits(threads, 0);
    // Working memory per thread, kept from block to block.
    std::vector<EdgeScratch> scratch(threads);
    std::vector<std::vector<double*>> shifted(threads, std::vector<double*>(out.size()));
    ParallelBlocks(
        count, threads, PointsPerBlock(count, threads),
        [&](std::size_t begin, std::size_t end, std::size_t worker) {
            std::vector<double*>& at = shifted[worker];
            for (std::size_t i = 0; i < out.size(); ++i) at[i] = out[i] + begin;
            if (AccumulateEdgeTerms(set, x + begin, z + begin, end - begin, at.data(),
                                    scratch[worker]))
                hits[worker] = 1;
        },
        stop);
    return std::find(hits.begin(), hits.end(), 1) != hits.end();
}

// The field of a prism at one point from its potential derivatives: gravity G * rho * dphi/dz,
// magnetics the projection of (grad grad phi) J on the normal field's direction.
double PrismValue(const RingSource& source, const FieldJob& job, const PrismPotential<double>& p) {
    if (job.kind == FieldKind::Gravity) return source.strength1 * p.gz;
    const double jx = source.strength1;
    const double jy = source.strength3;
    const double jz = source.strength2;
    const double bx = p.txx * jx + p.txy * jy + p.txz * jz;
    const double by = p.txy * jx + p.tyy * jy + p.tyz * jz;
    const double bz = p.txz * jx + p.tyz * jy + p.tzz * jz;
    return job.ch * bx + job.cy * by + job.sv * bz;
}

// Adds the fields of the rings of finite strike length among [0, ringEnd) at the points
// [0, count) (the ring ringEnd - 1 only at the points [0, lastRingCount)) into the outputs of one
// or two fields: out1[r] (one per ring, or out1[0] for all) and likewise out2 when not null.
// The points are split across threads in blocks, each block taking every ring in turn, so that
// every point's sum is formed in ring order on any thread.
void AddPrismFields(const std::vector<RingSource>& rings, std::size_t ringEnd,
                    std::size_t lastRingCount, const Tnodes& nodes, const double* x,
                    const double* z, std::size_t count, const FieldJob& job,
                    const std::vector<double*>& out1, const std::vector<RingSource>* rings2,
                    const FieldJob* job2, const std::vector<double*>* out2, bool perRing,
                    const StopFlag* stop) {
    struct Prism {
        std::size_t ring;
        std::vector<double> xs, zs;
    };
    std::vector<Prism> prisms;
    std::size_t corners = 0;
    for (std::size_t r = 0; r < ringEnd; ++r) {
        if (!rings[r].Finite()) continue;
        Prism prism{r, {}, {}};
        for (const int index : rings[r].ring->nodes) {
            const Tnode& n = nodes.at(static_cast<std::size_t>(index));
            prism.xs.push_back(n.x);
            prism.zs.push_back(n.z);
        }
        corners += prism.xs.size();
        prisms.push_back(std::move(prism));
    }
    if (prisms.empty() || count == 0) return;

    // A prism point costs some ten edges of the kernel per corner.
    const std::size_t threads = ThreadsForPoints(count, 10 * corners);
    // Per thread: the kernel's working memory and one block of potential derivatives.
    struct Work {
        PrismScratch scratch;
        std::vector<double> values = std::vector<double>(9 * kPrismBlock);
    };
    std::vector<Work> work(threads);
    ParallelBlocks(
        count, threads, std::max(kPrismBlock, PointsPerBlock(count, threads)),
        [&](std::size_t begin, std::size_t blockEnd, std::size_t worker) {
            Work& w = work[worker];
            double* v = w.values.data();
            const PrismPotentialArrays block{v,
                                             v + kPrismBlock,
                                             v + 2 * kPrismBlock,
                                             v + 3 * kPrismBlock,
                                             v + 4 * kPrismBlock,
                                             v + 5 * kPrismBlock,
                                             v + 6 * kPrismBlock,
                                             v + 7 * kPrismBlock,
                                             v + 8 * kPrismBlock};
            for (const Prism& prism : prisms) {
                const std::size_t r = prism.ring;
                const RingSource& source = rings[r];
                const std::size_t end =
                    r + 1 == ringEnd ? std::min(blockEnd, lastRingCount) : blockEnd;
                double* o1 = out1[perRing ? r : 0];
                double* o2 = out2 ? (*out2)[perRing ? r : 0] : nullptr;
                for (std::size_t first = begin; first < end; first += kPrismBlock) {
                    const std::size_t m = std::min(kPrismBlock, end - first);
                    PrismPotentials(prism.xs.data(), prism.zs.data(), prism.xs.size(), source.y1,
                                    source.y2, x + first, z + first, m, block, w.scratch);
                    for (std::size_t i = 0; i < m; ++i) {
                        PrismPotential<double> pot;
                        pot.gx = block.gx[i];
                        pot.gy = block.gy[i];
                        pot.gz = block.gz[i];
                        pot.txx = block.txx[i];
                        pot.txy = block.txy[i];
                        pot.txz = block.txz[i];
                        pot.tyy = block.tyy[i];
                        pot.tyz = block.tyz[i];
                        pot.tzz = block.tzz[i];
                        o1[first + i] += PrismValue(source, job, pot);
                        if (o2) o2[first + i] += PrismValue((*rings2)[r], *job2, pot);
                    }
                }
            }
        },
        stop);
}

bool OnNode(const Tnode& n, double x0, double z0) {
    const double dx = n.x - x0;
    const double dz = n.z - z0;
    return dx * dx + dz * dz == 0.0;
}

struct NodeHit {
    std::size_t ring = 0;  // index into the contributing rings
    std::size_t point = 0; // 0-based
    std::size_t entry = 0; // first ring entry on the point
};

// The first hit in the order ring, point, entry; false when there is none.
bool FindFirstHit(const std::vector<RingSource>& rings, const Tnodes& nodes, const double* x,
                  const double* z, std::size_t count, NodeHit& hit) {
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const arofintM& ring = rings[r].ring->nodes;
        for (std::size_t p = 0; p < count; ++p) {
            for (std::size_t j = 0; j < ring.size(); ++j) {
                if (OnNode(nodes.at(static_cast<std::size_t>(ring[j])), x[p], z[p])) {
                    hit = {r, p, j};
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

std::vector<const Polygon*> ContributingRings(const AllSpolygon& bodies) {
    std::vector<const Polygon*> rings;
    ForEachOrdinaryRing(bodies, [&](int, int, const Polygon& ring) { rings.push_back(&ring); });
    return rings;
}

FieldResult PolygonField(const std::vector<RingSource>& rings, const Tnodes& nodes,
                         const arofdoubleM& x, const arofdoubleM& z, const FieldJob& job,
                         arofdoubleM* field, ararofdoubleM* rows, const StopFlag* stop) {
    const std::size_t count = std::min(x.size(), z.size());
    const bool perRing = rows != nullptr;
    auto reset = [&](std::size_t ringCount) {
        if (field) field->assign(count, 0.0);
        if (rows) rows->assign(ringCount, arofdoubleM(count, 0.0));
    };
    // Output pointers of rings [begin, end), offset to point `first`.
    auto outputs = [&](std::size_t begin, std::size_t end, std::size_t first) {
        std::vector<double*> out;
        if (perRing) {
            for (std::size_t r = begin; r < end; ++r) out.push_back((*rows)[r].data() + first);
        } else {
            out.push_back(field->data() + first);
        }
        return out;
    };

    reset(rings.size());
    {
        const EdgeSet all = BuildEdgeSet(rings, 0, rings.size(), nodes, job, perRing);
        if (!AccumulateSplit(all, x.data(), z.data(), count, outputs(0, rings.size(), 0), stop)) {
            if (!StopRequested(stop))
                AddPrismFields(rings, rings.size(), count, nodes, x.data(), z.data(), count, job,
                               outputs(0, rings.size(), 0), nullptr, nullptr, nullptr, perRing,
                               stop);
            return {};
        }
        if (StopRequested(stop)) return {};
    }

    NodeHit hit;
    if (!FindFirstHit(rings, nodes, x.data(), z.data(), count, hit)) return {};

    // Redo the sums, stopping where the plain loop order meets the node.
    reset(perRing ? hit.ring + 1 : 0);
    {
        const EdgeSet before = BuildEdgeSet(rings, 0, hit.ring, nodes, job, perRing);
        AccumulateSplit(before, x.data(), z.data(), count, outputs(0, hit.ring, 0));
    }
    {
        const EdgeSet ring = BuildEdgeSet(rings, hit.ring, hit.ring + 1, nodes, job, perRing);
        AccumulateSplit(ring, x.data(), z.data(), hit.point, outputs(hit.ring, hit.ring + 1, 0));
    }
    if (perRing) {
        AddPrismFields(rings, hit.ring + 1, hit.point, nodes, x.data(), z.data(), count, job,
                       outputs(0, hit.ring + 1, 0), nullptr, nullptr, nullptr, true, nullptr);
    } else {
        if (hit.ring > 0)
            AddPrismFields(rings, hit.ring, count, nodes, x.data(), z.data(), count, job,
                           outputs(0, 0, 0), nullptr, nullptr, nullptr, false, nullptr);
        const std::vector<RingSource> one(rings.begin() + static_cast<std::ptrdiff_t>(hit.ring),
                                          rings.begin() + static_cast<std::ptrdiff_t>(hit.ring) + 1);
        AddPrismFields(one, 1, hit.point, nodes, x.data(), z.data(), count, job,
                       outputs(0, 0, 0), nullptr, nullptr, nullptr, false, nullptr);
    }
    // At the point itself, edge i joins entries i and i + 1: the edges before the first one
    // touching the node are entries 0 .. entry - 1 as an open chain.
    if (hit.entry >= 2) {
        EdgeSet part;
        AppendChain(part, nodes, rings[hit.ring], hit.entry, false, job);
        part.segmentEnd.push_back(part.EdgeCount());
        const std::vector<double*> out = outputs(hit.ring, hit.ring + 1, hit.point);
        EdgeScratch scratch;
        AccumulateEdgeTerms(part, x.data() + hit.point, z.data() + hit.point, 1, out.data(),
                            scratch);
    }

    FieldResult result;
    result.ok = false;
    result.point = static_cast<int>(hit.point) + 1;
    result.message = job.messagePrefix + std::to_string(result.point);
    return result;
}

FieldPairResult PolygonFieldPair(const std::vector<RingSource>& first, const FieldJob& firstJob,
                                 const std::vector<RingSource>& second, const FieldJob& secondJob,
                                 const Tnodes& nodes, const arofdoubleM& x, const arofdoubleM& z,
                                 arofdoubleM& firstField, arofdoubleM& secondField,
                                 const StopFlag* stop) {
    const std::size_t count = std::min(x.size(), z.size());
    bool sameRings = first.size() == second.size();
    for (std::size_t r = 0; sameRings && r < first.size(); ++r)
        sameRings = first[r].ring == second[r].ring;
    if (sameRings) {
        firstField.assign(count, 0.0);
        secondField.assign(count, 0.0);
        EdgeSet set = BuildEdgeSet(first, 0, first.size(), nodes, firstJob, false);
        EdgeSet other = BuildEdgeSet(second, 0, second.size(), nodes, secondJob, false);
        set.pA2 = std::move(other.pA);
        set.qA2 = std::move(other.qA);
        set.pL2 = std::move(other.pL);
        set.qL2 = std::move(other.qL);

        const std::size_t threads = ThreadsForPoints(count, set.EdgeCount());
        std::vector<char> hits(threads, 0);
        ParallelBlocks(
            count, threads, PointsPerBlock(count, threads),
            [&](std::size_t begin, std::size_t end, std::size_t worker) {
                if (AccumulateEdgeTermPairs(set, x.data() + begin, z.data() + begin, end - begin,
                                            firstField.data() + begin, secondField.data() + begin))
                    hits[worker] = 1;
            },
            stop);
        if (StopRequested(stop)) return {};
        if (std::find(hits.begin(), hits.end(), 1) == hits.end()) {
            const std::vector<double*> out1{firstField.data()};
            const std::vector<double*> out2{secondField.data()};
            AddPrismFields(first, first.size(), count, nodes, x.data(), z.data(), count, firstJob,
                           out1, &second, &secondJob, &out2, false, stop);
            return {};
        }
    }
    // A point on a node (or rings that differ): each field on its own, with its own stop.
    FieldPairResult result;
    result.first = PolygonField(first, nodes, x, z, firstJob, &firstField, nullptr, stop);
    result.second = PolygonField(second, nodes, x, z, secondJob, &secondField, nullptr, stop);
    return result;
}

} // namespace kv::detail
