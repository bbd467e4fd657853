#include "forward/prismkernel.h"
#include "forward/edgemath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One copy of the kernel per instruction set; the loader picks the best the processor runs.
#define KV_PRISM_KERNEL_CLONES                                                                     \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KV_PRISM_KERNEL_CLONES
#endif

namespace kv {

namespace {

// atan2(y, x) for any sign of y; 0 for y = x = 0. Branch-free.
[[gnu::always_inline]] inline double AngleAnySign(double y, double x) {
    const double a = std::copysign(AngleOfPoint(std::fabs(y), x), y);
    return ((y == 0.0) & (x == 0.0)) ? 0.0 : a;
}

// ln(1 + num / den) for num >= 0, den > 0 with one division: while the quotient x stays below
// 0.41, as 2 atanh(num / (2 den + num)) (the argument formed without rounding 1 + x), else as
// LogRatio forms ln(b / a) for a = den, b = den + num; the same polynomial either way. For
// den = 0 (a station on an edge of the prism, where the integral has no value) a large finite
// number, as the formulas for one station give: the terms that multiply it by 0 keep the
// gravity there finite.
[[gnu::always_inline]] inline double LogOnePlusQuotient(double num, double den) {
    const bool small = num < 0.41 * den;
    const LogRatioParts p = SplitLogRatio(den, den + num);
    return LogOfParts(small ? 0.0 : p.k,
                      (small ? num : p.mb - p.ma) / (small ? 2.0 * den + num : p.mb + p.ma));
}

// The integral of ds / sqrt(s^2 + q) from s1 to s2 (s1 < s2), r1, r2 the distances at the ends
// (r^2 = s^2 + q): ln((s2 + r2) / (s1 + r1)), as ln(1 + x) with x formed from sums of terms of
// one sign. With the line's foot before s1, x = length (r1 + r2 + s1 + s2) / ((r1 + r2)(s1 + r1));
// after s2 the same mirrored; between them the ratio is (s2 + r2)(r1 - s1) / q, and its excess
// over 1 is ((s2 r1 - s1 r2 - s1 s2)(r1 r2 + q) + s1^2 s2^2 + q (s1^2 + s2^2)) / (q (r1 r2 + q))
// (r1 r2 - q = (s1^2 s2^2 + q (s1^2 + s2^2)) / (r1 r2 + q)).
[[gnu::always_inline]] inline double LineLogAll(double s1, double s2, double r1, double r2,
                                                double q, double length) {
    const double rs = r1 + r2;
    const bool after = s1 >= 0.0;
    const bool before = s2 <= 0.0;
    const double sum = s1 + s2;
    const double numSide = length * (rs + (before ? -sum : sum));
    const double denSide = rs * (before ? r2 - s2 : s1 + r1);
    const double rr = r1 * r2 + q;
    const double p = s1 * s2;
    const double numAcross = (s2 * r1 - s1 * r2 - p) * rr + (p * p + q * (s1 * s1 + s2 * s2));
    const double denAcross = q * rr;
    const bool across = !(after | before);
    return LogOnePlusQuotient(across ? numAcross : numSide, across ? denAcross : denSide);
}

// One edge of the ring, its direction and outward normal.
struct PrismEdge {
    std::size_t a, b; // corners
    double len, tx, tz, mx, mz;
    double mxmx, mzmz, mxmz, mxtx, mztz, cross; // products of the terms of grad grad phi
};

// Per station and corner: coordinates relative to the station, distances to the two end
// corners, the integral along the corner's long edge.
struct CornerBlock {
    double* X;
    double* Z;
    double* r1;
    double* r2;
    double* ly;
};

constexpr std::size_t kCornerArrays = 5;
constexpr std::size_t kSumArrays = 5; // sumDv1, sumDv2, endF1, endF2, winding
constexpr std::size_t kScratchArrays = 3 * kCornerArrays + kSumArrays;

// Where the stations' foot lies on the strike line from y1 to y2: the same for every station,
// so that the integral along a corner's long edge takes one form for the whole block.
enum class StrikeFoot { BeforeStart, AfterEnd, Between };

inline StrikeFoot FootOf(double y1, double y2) {
    if (y1 >= 0.0) return StrikeFoot::BeforeStart;
    if (y2 <= 0.0) return StrikeFoot::AfterEnd;
    return StrikeFoot::Between;
}

// ln((y2 + r2) / (y1 + r1)) in the form of LineLogAll that `foot` selects.
template <StrikeFoot Foot>
[[gnu::always_inline]] inline double StrikeLineLog(double y1, double y2, double r1, double r2,
                                                   double q) {
    const double rs = r1 + r2;
    const double length = y2 - y1;
    if constexpr (Foot == StrikeFoot::BeforeStart)
        return LogOnePlusQuotient(length * (rs + (y1 + y2)), rs * (y1 + r1));
    if constexpr (Foot == StrikeFoot::AfterEnd)
        return LogOnePlusQuotient(length * (rs - (y1 + y2)), rs * (r2 - y2));
    const double rr = r1 * r2 + q;
    const double p = y1 * y2;
    return LogOnePlusQuotient((y2 * r1 - y1 * r2 - p) * rr + (p * p + q * (y1 * y1 + y2 * y2)),
                              q * rr);
}

template <bool Fin1, bool Fin2, StrikeFoot Foot>
[[gnu::always_inline]] inline void
FillCorner(double xc, double zc, double y1, double y2, const double* __restrict x,
           const double* __restrict z, std::size_t m, const CornerBlock& c) {
    double* __restrict X = c.X;
    double* __restrict Z = c.Z;
    double* __restrict R1 = c.r1;
    double* __restrict R2 = c.r2;
    double* __restrict LY = c.ly;
#pragma GCC ivdep
    for (std::size_t p = 0; p < m; ++p) {
        const double dx = xc - x[p];
        const double dz = zc - z[p];
        const double rho2 = dx * dx + dz * dz;
        const double r1 = Fin1 ? std::sqrt(rho2 + y1 * y1) : 0.0;
        const double r2 = Fin2 ? std::sqrt(rho2 + y2 * y2) : 0.0;
        double ly;
        if constexpr (Fin1 && Fin2) {
            ly = StrikeLineLog<Foot>(y1, y2, r1, r2, rho2);
        } else if constexpr (Fin1) { // -ln rho - asinh(y1 / rho)
            if constexpr (Foot == StrikeFoot::BeforeStart)
                ly = LogRatio(y1 + r1, 1.0);
            else
                ly = LogRatio(rho2, r1 - y1);
        } else { // asinh(y2 / rho) - ln rho
            if constexpr (Foot == StrikeFoot::AfterEnd)
                ly = LogRatio(r2 - y2, 1.0);
            else
                ly = LogRatio(rho2, y2 + r2);
        }
        X[p] = dx;
        Z[p] = dz;
        R1[p] = r1;
        R2[p] = r2;
        LY[p] = ly;
    }
}

struct SumBlock {
    double* dv1;
    double* dv2;
    double* f1;
    double* f2;
    double* winding;
};

template <bool Fin1, bool Fin2>
[[gnu::always_inline]] inline void
AddEdge(const PrismEdge& e, double y1, double y2, const CornerBlock& ca, const CornerBlock& cb,
        std::size_t m, const SumBlock& s, const PrismPotentialArrays& o) {
    const double* __restrict Xa = ca.X;
    const double* __restrict Za = ca.Z;
    const double* __restrict Xb = cb.X;
    const double* __restrict Zb = cb.Z;
    const double* __restrict R1a = ca.r1;
    const double* __restrict R1b = cb.r1;
    const double* __restrict R2a = ca.r2;
    const double* __restrict R2b = cb.r2;
    const double* __restrict LYa = ca.ly;
    const double* __restrict LYb = cb.ly;
    double* __restrict sumDv1 = s.dv1;
    double* __restrict sumDv2 = s.dv2;
    double* __restrict endF1 = s.f1;
    double* __restrict endF2 = s.f2;
    double* __restrict winding = s.winding;
    double* __restrict gx = o.gx;
    double* __restrict gz = o.gz;
    double* __restrict txx = o.txx;
    double* __restrict tzz = o.tzz;
    double* __restrict txz = o.txz;
    double* __restrict txy = o.txy;
    double* __restrict tyz = o.tyz;
    const double len = e.len;
    const double tx = e.tx;
    const double tz = e.tz;
    const double mx = e.mx;
    const double mz = e.mz;
    const double mxmx = e.mxmx;
    const double mzmz = e.mzmz;
    const double mxmz = e.mxmz;
    const double mxtx = e.mxtx;
    const double mztz = e.mztz;
    const double cross = e.cross;
    // The arrays of a block never overlap.
#pragma GCC ivdep
    for (std::size_t p = 0; p < m; ++p) {
        const double xa = Xa[p];
        const double za = Za[p];
        const double xb = Xb[p];
        const double zb = Zb[p];
        // Winding number of the ring around the station (+1 counter-clockwise in (x, z)).
        const double turn = xa * zb - xb * za;
        const double up = ((za <= 0.0) & (zb > 0.0) & (turn > 0.0)) ? 1.0 : 0.0;
        const double down = ((za > 0.0) & (zb <= 0.0) & (turn < 0.0)) ? 1.0 : 0.0;
        winding[p] += up - down;

        const double h = xa * mx + za * mz; // signed distance to the side face's plane
        const double ua = tx * xa + tz * za;
        const double ub = tx * xb + tz * zb;
        const double h2 = h * h;
        const double uu = ua * ub;
        const bool same = uu > 0.0;
        const double squares = ua * ua + ub * ub;
        // Corner-angle difference of the side face at end y: atan2(h y len (k + c) / (ra + rb),
        // h^2 ra rb + ua ub y^2) with c = h^2 + y^2 and k = ra rb - ua ub, formed as
        // c (ua^2 + ub^2 + c) / (ra rb + ua ub) when ua ub > 0; both arguments multiplied by the
        // positive (ra + rb) and by that denominator, so that no division is left.
        auto cornerDiff = [&](double y, double ra, double rb) {
            const double c = h2 + y * y;
            const double rab = ra * rb;
            const double den = same ? rab + uu : 1.0;
            const double num = same ? c * (squares + c) : rab - uu;
            return AngleAnySign(h * y * len * (num + c * den),
                                (h2 * rab + uu * (y * y)) * (ra + rb) * den);
        };
        double dv1, dv2;
        if constexpr (Fin1 && Fin2) {
            dv1 = cornerDiff(y1, R1a[p], R1b[p]);
            dv2 = cornerDiff(y2, R2a[p], R2b[p]);
        } else {
            // At an infinite end: +-(atan(ub / h) - atan(ua / h)).
            const double planar = AngleAnySign(h * len, h2 + uu);
            dv1 = Fin1 ? cornerDiff(y1, R1a[p], R1b[p]) : -planar;
            dv2 = Fin2 ? cornerDiff(y2, R2a[p], R2b[p]) : planar;
        }
        const double omega = dv2 - dv1; // solid angle of the side face

        const double lya = LYa[p];
        const double lyb = LYb[p];
        double f = ub * lyb - ua * lya - h * omega;
        double lx1 = 0.0;
        double lx2 = 0.0;
        if constexpr (Fin1) {
            lx1 = LineLogAll(ua, ub, R1a[p], R1b[p], h2 + y1 * y1, len);
            f -= y1 * lx1;
            endF1[p] += h * lx1;
        }
        if constexpr (Fin2) {
            lx2 = LineLogAll(ua, ub, R2a[p], R2b[p], h2 + y2 * y2, len);
            f += y2 * lx2;
            endF2[p] += h * lx2;
        }
        sumDv1[p] += dv1;
        sumDv2[p] += dv2;

        gx[p] -= mx * f;
        gz[p] -= mz * f;
        const double dly = lyb - lya;
        const double dlx = lx2 - lx1;
        txx[p] += -mxmx * omega + mxtx * dly;
        tzz[p] += -mzmz * omega + mztz * dly;
        txz[p] += -mxmz * omega + cross * dly;
        txy[p] += mx * dlx;
        tyz[p] += mz * dlx;
    }
}

template <bool Fin1, bool Fin2, StrikeFoot Foot>
[[gnu::always_inline]] inline void
PrismBlock(const double* xs, const double* zs, std::size_t n, const std::vector<PrismEdge>& edges,
           double y1, double y2, const double* x, const double* z, std::size_t m, double* store,
           const PrismPotentialArrays& o) {
    auto array = [&](std::size_t i) { return store + i * kPrismBlock; };
    const CornerBlock corners[3] = {{array(0), array(1), array(2), array(3), array(4)},
                                    {array(5), array(6), array(7), array(8), array(9)},
                                    {array(10), array(11), array(12), array(13), array(14)}};
    const SumBlock sums{array(15), array(16), array(17), array(18), array(19)};
    for (std::size_t i = 15; i < kScratchArrays; ++i)
        for (std::size_t p = 0; p < m; ++p) array(i)[p] = 0.0;
    for (double* out : {o.gx, o.gy, o.gz, o.txx, o.txy, o.txz, o.tyy, o.tyz, o.tzz})
        for (std::size_t p = 0; p < m; ++p) out[p] = 0.0;

    // Corner 0 stays for the last edge; the others alternate between two sets of arrays.
    FillCorner<Fin1, Fin2, Foot>(xs[0], zs[0], y1, y2, x, z, m, corners[0]);
    std::size_t next = 0; // the next edge in `edges`
    const CornerBlock* previous = &corners[0];
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t b = a + 1 == n ? 0 : a + 1;
        const CornerBlock* current = &corners[0];
        if (b != 0) {
            current = &corners[1 + a % 2];
            FillCorner<Fin1, Fin2, Foot>(xs[b], zs[b], y1, y2, x, z, m, *current);
        }
        if (next < edges.size() && edges[next].a == a)
            AddEdge<Fin1, Fin2>(edges[next++], y1, y2, *previous, *current, m, sums, o);
        previous = current;
    }

    // End faces: at y2 the outward normal is +y and the station's distance y2, at y1 -y and -y1.
    const double s1 = y1 > 0.0 ? 1.0 : (y1 < 0.0 ? -1.0 : 0.0);
    const double s2 = y2 > 0.0 ? 1.0 : (y2 < 0.0 ? -1.0 : 0.0);
    for (std::size_t p = 0; p < m; ++p) {
        const double theta = 2.0 * std::numbers::pi * sums.winding[p];
        double gy = 0.0;
        double omegaEnd = 0.0;
        if constexpr (Fin2) {
            const double omega2 = s2 * theta - sums.dv2[p];
            gy -= sums.f2[p] - y2 * omega2;
            omegaEnd += omega2;
        }
        if constexpr (Fin1) {
            const double omega1 = sums.dv1[p] - s1 * theta;
            gy += sums.f1[p] + y1 * omega1;
            omegaEnd += omega1;
        }
        o.gy[p] = gy;
        o.tyy[p] = -omegaEnd;
    }
}

using BlockRoutine = void (*)(const double*, const double*, std::size_t,
                              const std::vector<PrismEdge>&, double, double, const double*,
                              const double*, std::size_t, double*, const PrismPotentialArrays&);

// PrismBlock for where the stations' foot lies on the strike line.
template <bool Fin1, bool Fin2>
[[gnu::always_inline]] inline void
PrismBlockAnyFoot(const double* xs, const double* zs, std::size_t n,
                  const std::vector<PrismEdge>& edges, double y1, double y2, const double* x,
                  const double* z, std::size_t m, double* store, const PrismPotentialArrays& o) {
    switch (FootOf(y1, y2)) {
    case StrikeFoot::BeforeStart:
        return PrismBlock<Fin1, Fin2, StrikeFoot::BeforeStart>(xs, zs, n, edges, y1, y2, x, z, m,
                                                               store, o);
    case StrikeFoot::AfterEnd:
        return PrismBlock<Fin1, Fin2, StrikeFoot::AfterEnd>(xs, zs, n, edges, y1, y2, x, z, m,
                                                            store, o);
    case StrikeFoot::Between:
        return PrismBlock<Fin1, Fin2, StrikeFoot::Between>(xs, zs, n, edges, y1, y2, x, z, m, store,
                                                           o);
    }
}

KV_PRISM_KERNEL_CLONES
void BothEndsFinite(const double* xs, const double* zs, std::size_t n,
                    const std::vector<PrismEdge>& edges, double y1, double y2, const double* x,
                    const double* z, std::size_t m, double* store, const PrismPotentialArrays& o) {
    PrismBlockAnyFoot<true, true>(xs, zs, n, edges, y1, y2, x, z, m, store, o);
}

KV_PRISM_KERNEL_CLONES
void LowEndFinite(const double* xs, const double* zs, std::size_t n,
                  const std::vector<PrismEdge>& edges, double y1, double y2, const double* x,
                  const double* z, std::size_t m, double* store, const PrismPotentialArrays& o) {
    PrismBlockAnyFoot<true, false>(xs, zs, n, edges, y1, y2, x, z, m, store, o);
}

KV_PRISM_KERNEL_CLONES
void HighEndFinite(const double* xs, const double* zs, std::size_t n,
                   const std::vector<PrismEdge>& edges, double y1, double y2, const double* x,
                   const double* z, std::size_t m, double* store, const PrismPotentialArrays& o) {
    PrismBlockAnyFoot<false, true>(xs, zs, n, edges, y1, y2, x, z, m, store, o);
}

} // namespace

void PrismPotentials(const double* xs, const double* zs, std::size_t n, double y1, double y2,
                     const double* x, const double* z, std::size_t count,
                     const PrismPotentialArrays& out, PrismScratch& scratch) {
    if (n < 3) {
        for (double* o :
             {out.gx, out.gy, out.gz, out.txx, out.txy, out.txz, out.tyy, out.tyz, out.tzz})
            for (std::size_t p = 0; p < count; ++p) o[p] = 0.0;
        return;
    }
    std::vector<PrismEdge> edges;
    edges.reserve(n);
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t b = a + 1 == n ? 0 : a + 1;
        const double dx = xs[b] - xs[a];
        const double dz = zs[b] - zs[a];
        const double len2 = dx * dx + dz * dz;
        if (!(len2 > 0.0)) continue;
        PrismEdge e;
        e.a = a;
        e.b = b;
        e.len = std::sqrt(len2);
        e.tx = dx / e.len;
        e.tz = dz / e.len;
        e.mx = e.tz; // outward normal of a counter-clockwise ring
        e.mz = -e.tx;
        e.mxmx = e.mx * e.mx;
        e.mzmz = e.mz * e.mz;
        e.mxmz = e.mx * e.mz;
        e.mxtx = e.mx * e.tx;
        e.mztz = e.mz * e.tz;
        e.cross = 0.5 * (e.mx * e.tz + e.mz * e.tx);
        edges.push_back(e);
    }

    const bool fin1 = !std::isinf(y1);
    const bool fin2 = !std::isinf(y2);
    const BlockRoutine block =
        fin1 && fin2 ? BothEndsFinite : (fin1 ? LowEndFinite : HighEndFinite);
    scratch.store.resize(kScratchArrays * kPrismBlock);
    for (std::size_t begin = 0; begin < count; begin += kPrismBlock) {
        const std::size_t m = count - begin < kPrismBlock ? count - begin : kPrismBlock;
        const PrismPotentialArrays at{out.gx + begin,  out.gy + begin,  out.gz + begin,
                                      out.txx + begin, out.txy + begin, out.txz + begin,
                                      out.tyy + begin, out.tyz + begin, out.tzz + begin};
        block(xs, zs, n, edges, y1, y2, x + begin, z + begin, m, scratch.store.data(), at);
    }
}

} // namespace kv
