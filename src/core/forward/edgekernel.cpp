#include "forward/edgekernel.h"
#include "forward/edgemath.h"

#include <bit>
#include <cmath>
#include <cstdint>

// The angle and the logarithm of the edge terms are evaluated here, inline, by branch-free
// polynomial code (the reductions and coefficients of fdlibm's atan and log, accurate to about
// one unit in the last place), so that the compiler keeps the whole edge loop in vector
// registers: no call into a maths library per group of edges, and one division per function.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One copy of the kernel per instruction set; the loader picks the best the processor runs.
#define KV_EDGE_KERNEL_CLONES                                                                      \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KV_EDGE_KERNEL_CLONES
#endif

namespace kv {

namespace {

// Raw views of an EdgeSet's geometry and of one field's weights, so that the loops see
// unaliased arrays.
struct EdgeArrays {
    const double* __restrict ex;
    const double* __restrict ez;
    const double* __restrict nx;
    const double* __restrict nz;
};
struct EdgeWeights {
    const double* __restrict pA;
    const double* __restrict qA;
    const double* __restrict pL;
    const double* __restrict qL;
};

// What the weights of edge k multiply at the point (x0, z0); see edgekernel.h. Branch-free, so
// that the loops around it vectorise. `onNode` becomes 1 when the point coincides with an end of
// the edge.
struct EdgeFactors {
    double angle;    // A
    double logRatio; // L
    double u;        // signed distance to the edge's line
};

[[gnu::always_inline]] inline EdgeFactors Factors(const EdgeArrays& a, std::size_t k, double x0,
                                                  double z0, double& onNode) {
    const double x1 = a.ex[k] - x0;
    const double z1 = a.ez[k] - z0;
    const double x2 = a.ex[k + 1] - x0;
    const double z2 = a.ez[k + 1] - z0;
    const double r1sq = x1 * x1 + z1 * z1; // squared distances to the nodes
    const double r2sq = x2 * x2 + z2 * z2;
    onNode = ((r1sq == 0.0) | (r2sq == 0.0)) ? 1.0 : 0.0;
    const double cross = x1 * z2 - x2 * z1; // edge length times the signed distance u
    const double dot = x1 * x2 + z1 * z2;
    const double theta = AngleOfPoint(std::fabs(cross), dot);
    const double angle = cross > 0.0 ? -2.0 * theta : 2.0 * theta;
    // ln(r2^2 / r1^2) rather than ln r2^2 - ln r1^2: no cancellation between two large
    // logarithms when the edge is short against its distance.
    const double logRatio = LogRatio(r1sq, r2sq);
    const double u = a.nx[k] * x1 + a.nz[k] * z1;
    return {angle, logRatio, u};
}

// The weighted term of edge k.
[[gnu::always_inline]] inline double Weighted(const EdgeWeights& w, std::size_t k,
                                              const EdgeFactors& f) {
    return (w.pA[k] + w.qA[k] * f.u) * f.angle + (w.pL[k] + w.qL[k] * f.u) * f.logRatio;
}

[[gnu::always_inline]] inline double EdgeTerm(const EdgeArrays& a, const EdgeWeights& w,
                                              std::size_t k, double x0, double z0, double& onNode) {
    return Weighted(w, k, Factors(a, k, x0, z0, onNode));
}

} // namespace

KV_EDGE_KERNEL_CLONES
bool AccumulateEdgeTerms(const EdgeSet& set, const double* x, const double* z, std::size_t count,
                         double* const* sums, EdgeScratch& scratch) {
    const std::size_t edges = set.EdgeCount();
    if (edges == 0 || count == 0 || set.segmentEnd.empty()) return false;
    const bool oneSegment = set.segmentEnd.size() == 1;
    if (!oneSegment) scratch.terms.resize(edges);

    const EdgeArrays a{set.ex.data(), set.ez.data(), set.nx.data(), set.nz.data()};
    const EdgeWeights w{set.pA.data(), set.qA.data(), set.pL.data(), set.qL.data()};
    double* __restrict terms = scratch.terms.data();

    double onNode = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        const double x0 = x[p];
        const double z0 = z[p];
        double hits = 0.0;
        if (oneSegment) {
            double sum = 0.0;
            for (std::size_t k = 0; k < edges; ++k) {
                double hit;
                sum += EdgeTerm(a, w, k, x0, z0, hit);
                hits += hit;
            }
            sums[0][p] += sum;
        } else {
            for (std::size_t k = 0; k < edges; ++k) {
                double hit;
                terms[k] = EdgeTerm(a, w, k, x0, z0, hit);
                hits += hit;
            }
            std::size_t begin = 0;
            for (std::size_t s = 0; s < set.segmentEnd.size(); ++s) {
                const std::size_t end = set.segmentEnd[s];
                double sum = 0.0;
                for (std::size_t k = begin; k < end; ++k) sum += terms[k];
                sums[s][p] += sum;
                begin = end;
            }
        }
        onNode += hits;
    }
    return onNode != 0.0;
}

KV_EDGE_KERNEL_CLONES
bool AccumulateEdgeTermPairs(const EdgeSet& set, const double* x, const double* z,
                             std::size_t count, double* first, double* second) {
    const std::size_t edges = set.EdgeCount();
    if (edges == 0 || count == 0) return false;

    const EdgeArrays a{set.ex.data(), set.ez.data(), set.nx.data(), set.nz.data()};
    const EdgeWeights w1{set.pA.data(), set.qA.data(), set.pL.data(), set.qL.data()};
    const EdgeWeights w2{set.pA2.data(), set.qA2.data(), set.pL2.data(), set.qL2.data()};

    double onNode = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        const double x0 = x[p];
        const double z0 = z[p];
        double hits = 0.0;
        double sum1 = 0.0;
        double sum2 = 0.0;
        for (std::size_t k = 0; k < edges; ++k) {
            double hit;
            const EdgeFactors f = Factors(a, k, x0, z0, hit);
            sum1 += Weighted(w1, k, f);
            sum2 += Weighted(w2, k, f);
            hits += hit;
        }
        first[p] += sum1;
        second[p] += sum2;
        onNode += hits;
    }
    return onNode != 0.0;
}

} // namespace kv
