#include "inversion/edgederivative.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "forward/edgemath.h"
#include "forward/gravity.h"
#include "inversion/prismderivative.h"

namespace kv {

namespace {

// Susceptibility (1e-5 CGS) times this factor times the normal field is the magnetisation, nT.
constexpr double kSusceptFactor = 1e-4;

// Partial derivatives of the edge quantities with respect to the moving coordinate p.
struct EdgePartials {
    double nx = 0.0;    // d nx / dp
    double nz = 0.0;    // d nz / dp
    double u = 0.0;     // d u / dp
    double l = 0.0;     // d L / dp, L = 2 ln(r2/r1)
    double angle = 0.0; // s * d theta / dp (the signed angle's derivative; 0 when s = 0)
};

} // namespace

EdgeFieldSource RingFieldSource(InversionField field, const Polygon& ring,
                                const NormalField& normal) {
    EdgeFieldSource source;
    source.field = field;
    if (field == InversionField::Gravity) {
        source.gravityStrength = kGravityConstant * ParamAsNumber(ring.params[kSlotDensity]);
        const Strike strike = StrikeOf(ring.params);
        if (!strike.Infinite()) {
            source.y1 = -strike.minus;
            source.y2 = strike.plus;
        }
        return source;
    }
    // The normal field's direction cosines, as the magnetic field routine forms them.
    constexpr long double kDegree = std::numbers::pi_v<long double> / 180.0L;
    const long double inclination = normal.inclination * kDegree;
    const long double declination = normal.declination * kDegree;
    const long double azimuth = normal.azimuth * kDegree;
    source.ch = static_cast<double>(std::cos(inclination) * std::cos(azimuth - declination));
    source.sv = static_cast<double>(std::sin(inclination));
    const double kappa = ParamAsNumber(ring.params[kSlotSuscept]);
    source.jx = kappa * (normal.magnitude * source.ch) * kSusceptFactor;
    source.jz = kappa * (normal.magnitude * source.sv) * kSusceptFactor;
    const Strike strike = StrikeOf(ring.params);
    if (!strike.Infinite()) {
        source.y1 = -strike.minus;
        source.y2 = strike.plus;
        source.cy = NormalFieldAcross(normal);
        source.jy = kappa * kSusceptFactor * normal.magnitude * source.cy;
    }
    const Remanence remanence = RemanenceOf(ring.params);
    if (!remanence.None()) {
        const ProfileVector r = RemanentMagnetisation(kappa, remanence, normal);
        source.jx += r.x;
        source.jy += r.y;
        source.jz += r.z;
    }
    return source;
}

namespace {

// What the derivatives with respect to either end node share: the edge's geometry seen from the
// point. Each end's derivative is formed from it by the same expressions, whether one end or both
// are asked for, so the values agree bit for bit.
struct EdgeGeometry {
    bool valid = false; // the edge has a length and the point is on neither node
    double x1 = 0.0, z1 = 0.0, x2 = 0.0, z2 = 0.0;
    double dz = 0.0, dx = 0.0, r1s = 0.0, r2s = 0.0;
    double invD = 0.0, invD3 = 0.0;
    double nx = 0.0, nz = 0.0, cross = 0.0, u = 0.0;
    double a = 0.0, l = 0.0, angleOn = 0.0;
};

inline EdgeGeometry MakeEdgeGeometry(double x1, double z1, double x2, double z2) {
    EdgeGeometry g;
    g.x1 = x1;
    g.z1 = z1;
    g.x2 = x2;
    g.z2 = z2;
    g.dz = z2 - z1;
    g.dx = x1 - x2;
    const double d2 = g.dz * g.dz + g.dx * g.dx;
    g.r1s = x1 * x1 + z1 * z1;
    g.r2s = x2 * x2 + z2 * z2;
    if (!(d2 > 0.0) || !(g.r1s > 0.0) || !(g.r2s > 0.0)) return g;
    g.valid = true;

    g.invD = 1.0 / std::sqrt(d2);       // D^(-1)
    g.invD3 = g.invD * g.invD * g.invD; // D^(-3)
    g.nx = g.dz * g.invD;
    g.nz = g.dx * g.invD;
    // u = nx*x1 + nz*z1 = (x1*z2 - x2*z1)/D; the cross product c carries its sign exactly.
    g.cross = x1 * z2 - x2 * z1;
    g.u = g.cross * g.invD;
    const double s = g.cross > 0.0 ? 1.0 : (g.cross < 0.0 ? -1.0 : 0.0);
    // theta = arccos((x1*x2 + z1*z2)/(r1*r2)), formed from sine and cosine so that small and
    // nearly straight angles keep their accuracy.
    const double dot = x1 * x2 + z1 * z2;
    const double theta = std::atan2(std::fabs(g.cross), dot);
    g.a = -2.0 * s * theta;
    g.l = std::log(g.r2s / g.r1s);
    // The angle through its cosine k: d theta/dp = -(dk/dp)/sin theta with
    // sin theta = |c|/(r1*r2), and dk/dp carries the factor c, e.g.
    // dk/dz2 = (x2^2*z1 - x1*x2*z2)/(r1*r2^3) = -x2*c/(r1*r2^3), so
    // s * d theta/dz2 = s*sgn(c) * x2/r2^2 = x2/r2^2 wherever s != 0. Likewise
    // s * d theta/dx2 = -z2/r2^2, s * d theta/dz1 = -x1/r1^2, s * d theta/dx1 = z1/r1^2.
    // On the line through the edge (c = 0) beyond its ends the angle is 0 and the signed angle
    // s*theta is smooth: its derivative is the same expression (it matters for magnetics, where
    // the angle term does not carry the factor u). Across the edge itself (theta = pi) the
    // signed angle jumps between -pi and pi and has no derivative: the angle terms are left out.
    g.angleOn = s != 0.0 || dot > 0.0 ? 1.0 : 0.0;
    return g;
}

inline EdgePartials MakeEdgePartials(const EdgeGeometry& g, GeometryMode mode, EdgeEnd moving) {
    const double x1 = g.x1, z1 = g.z1, x2 = g.x2, z2 = g.z2;
    const double dz = g.dz, dx = g.dx, invD = g.invD, invD3 = g.invD3, cross = g.cross;
    EdgePartials p;
    if (mode == GeometryMode::Vertical) {
        if (moving == EdgeEnd::First) { // z1: d dz = -1, dD = -dz/D
            p.nx = -invD + dz * dz * invD3;
            p.nz = dx * dz * invD3;
            p.u = -x2 * invD + cross * dz * invD3;
            p.l = -2.0 * z1 / g.r1s;
            p.angle = -g.angleOn * x1 / g.r1s;
        } else { // z2: d dz = +1, dD = dz/D
            p.nx = invD - dz * dz * invD3;
            p.nz = -dx * dz * invD3;
            p.u = x1 * invD - cross * dz * invD3;
            p.l = 2.0 * z2 / g.r2s;
            p.angle = g.angleOn * x2 / g.r2s;
        }
    } else {
        if (moving == EdgeEnd::First) { // x1: d dx = +1, dD = dx/D
            p.nx = -dz * dx * invD3;
            p.nz = invD - dx * dx * invD3;
            p.u = z2 * invD - cross * dx * invD3;
            p.l = -2.0 * x1 / g.r1s;
            p.angle = g.angleOn * z1 / g.r1s;
        } else { // x2: d dx = -1, dD = -dx/D
            p.nx = dz * dx * invD3;
            p.nz = -invD + dx * dx * invD3;
            p.u = -z1 * invD + cross * dx * invD3;
            p.l = 2.0 * x2 / g.r2s;
            p.angle = -g.angleOn * z2 / g.r2s;
        }
    }
    return p;
}

inline double EdgeFieldDerivative(const EdgeFieldSource& source, const EdgeGeometry& g,
                                  const EdgePartials& p) {
    const double nx = g.nx, nz = g.nz, a = g.a, l = g.l;
    const double da = -2.0 * p.angle; // dA/dp, s held constant

    const double q = nz * a - nx * l;
    const double dq = p.nz * a + nz * da - p.nx * l - nx * p.l;
    if (source.field == InversionField::Gravity)
        return -source.gravityStrength * (p.u * q + g.u * dq);

    const double pp = nx * a + nz * l;
    const double dp = p.nx * a + nx * da + p.nz * l + nz * p.l;
    const double jn = nx * source.jx + nz * source.jz;
    const double djn = p.nx * source.jx + p.nz * source.jz;
    return (dp * source.ch + dq * source.sv) * jn + (pp * source.ch + q * source.sv) * djn;
}

} // namespace

double EdgeDerivative(const EdgeFieldSource& source, GeometryMode mode, EdgeEnd moving, double x1,
                      double z1, double x2, double z2) {
    const EdgeGeometry g = MakeEdgeGeometry(x1, z1, x2, z2);
    if (!g.valid) return 0.0;
    return EdgeFieldDerivative(source, g, MakeEdgePartials(g, mode, moving));
}

void EdgeDerivativeEnds(const EdgeFieldSource* sources, std::size_t count, GeometryMode mode,
                        double x1, double z1, double x2, double z2, double* first, double* second) {
    const EdgeGeometry g = MakeEdgeGeometry(x1, z1, x2, z2);
    if (!g.valid) {
        for (std::size_t k = 0; k < count; ++k) first[k] = second[k] = 0.0;
        return;
    }
    const EdgePartials p1 = MakeEdgePartials(g, mode, EdgeEnd::First);
    const EdgePartials p2 = MakeEdgePartials(g, mode, EdgeEnd::Second);
    for (std::size_t k = 0; k < count; ++k) {
        first[k] = EdgeFieldDerivative(sources[k], g, p1);
        second[k] = EdgeFieldDerivative(sources[k], g, p2);
    }
}

void AddNodeFieldDerivative(const EdgeFieldSource& source, GeometryMode mode, const Polygon& ring,
                            std::size_t position, const Tnodes& nodes, const double* x,
                            const double* z, std::size_t count, double* out) {
    const std::size_t len = ring.nodes.size();
    if (position >= len) return;
    if (source.Finite()) {
        AddPrismNodeDerivative(source, mode, ring, position, nodes, x, z, count, out);
        return;
    }
    const std::size_t next = (position + 1) % len;
    const std::size_t prev = (position + len - 1) % len;
    const Tnode& here = nodes.at(static_cast<std::size_t>(ring.nodes[position]));
    const Tnode& after = nodes.at(static_cast<std::size_t>(ring.nodes[next]));
    const Tnode& before = nodes.at(static_cast<std::size_t>(ring.nodes[prev]));
    for (std::size_t i = 0; i < count; ++i) {
        const double x0 = x[i];
        const double z0 = z[i];
        // The edge from the position to the next entry, then the one from the previous entry.
        const double starts = EdgeDerivative(source, mode, EdgeEnd::First, here.x - x0, here.z - z0,
                                             after.x - x0, after.z - z0);
        const double ends = EdgeDerivative(source, mode, EdgeEnd::Second, before.x - x0,
                                           before.z - z0, here.x - x0, here.z - z0);
        out[i] += starts + ends;
    }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One copy of the block kernel per instruction set; the loader picks the best the processor runs.
#define KV_DERIVATIVE_CLONES                                                                       \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KV_DERIVATIVE_CLONES
#endif

// The edge from (ax, az) to (bx, bz), of non-zero length, at the points (x[i], z[i]), i < count:
// the derivatives for its first node (first[k * stride + i]) and its second node
// (second[k * stride + i]) for the gravity source (Gravity) and then the magnetic one (Magnetic),
// k counting the sources present. The expressions of EdgeDerivative, with what depends on the
// edge alone formed once and the angle and the logarithm by the inline polynomial code of the
// forward kernel (forward/edgemath.h), branch-free, so that the loop over the points runs in
// vector registers: each value within a few units in the last place of EdgeDerivative's. A
// point on a node gives 0.
template <GeometryMode Mode, bool Gravity, bool Magnetic>
[[gnu::always_inline]] inline void
EdgeBlock(const EdgeFieldSource* sources, double ax, double az, double bx, double bz,
          const double* __restrict x, const double* __restrict z, std::size_t count,
          std::size_t stride, double* __restrict first, double* __restrict second) {
    const double dz = bz - az;
    const double dx = ax - bx;
    const double invD = 1.0 / std::sqrt(dz * dz + dx * dx);
    const double invD3 = invD * invD * invD;
    const double nx = dz * invD;
    const double nz = dx * invD;
    // d nx/dp and d nz/dp depend on the edge alone: for the first node, and the second's are
    // their negatives (the move of one end changes dz or dx by -1 or +1).
    const bool vertical = Mode == GeometryMode::Vertical;
    const double pnx1 = vertical ? -invD + dz * dz * invD3 : -dz * dx * invD3;
    const double pnz1 = vertical ? dx * dz * invD3 : invD - dx * dx * invD3;
    const double pnx2 = -pnx1;
    const double pnz2 = -pnz1;
    const double slope = (vertical ? dz : dx) * invD3; // d u/dp's term in the cross product
    const double strength = Gravity ? sources[0].gravityStrength : 0.0;
    const EdgeFieldSource& mag = sources[Gravity ? 1 : 0];
    const double jx = Magnetic ? mag.jx : 0.0;
    const double jz = Magnetic ? mag.jz : 0.0;
    const double ch = Magnetic ? mag.ch : 0.0;
    const double sv = Magnetic ? mag.sv : 0.0;
    const double jn = nx * jx + nz * jz;
    const double djn1 = pnx1 * jx + pnz1 * jz;
    const double djn2 = pnx2 * jx + pnz2 * jz;
    double* __restrict gFirst = first;
    double* __restrict gSecond = second;
    double* __restrict mFirst = first + (Gravity ? stride : 0);
    double* __restrict mSecond = second + (Gravity ? stride : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const double x1 = ax - x[i];
        const double z1 = az - z[i];
        const double x2 = bx - x[i];
        const double z2 = bz - z[i];
        const double r1s = x1 * x1 + z1 * z1;
        const double r2s = x2 * x2 + z2 * z2;
        const bool valid = (r1s > 0.0) & (r2s > 0.0);
        const double ir1 = 1.0 / r1s;
        const double ir2 = 1.0 / r2s;
        const double cross = x1 * z2 - x2 * z1;
        const double dot = x1 * x2 + z1 * z2;
        const double u = cross * invD;
        const double theta = AngleOfPoint(std::fabs(cross), dot);
        const double a = cross > 0.0 ? -2.0 * theta : (cross < 0.0 ? 2.0 * theta : 0.0);
        const double l = LogRatio(r1s, r2s);
        const double angleOn = (cross != 0.0) | (dot > 0.0) ? 1.0 : 0.0;
        double pu1, pu2, pl1, pl2, pa1, pa2;
        if constexpr (vertical) {
            pu1 = -x2 * invD + cross * slope;
            pu2 = x1 * invD - cross * slope;
            pl1 = -2.0 * z1 * ir1;
            pl2 = 2.0 * z2 * ir2;
            pa1 = -angleOn * x1 * ir1;
            pa2 = angleOn * x2 * ir2;
        } else {
            pu1 = z2 * invD - cross * slope;
            pu2 = -z1 * invD + cross * slope;
            pl1 = -2.0 * x1 * ir1;
            pl2 = 2.0 * x2 * ir2;
            pa1 = angleOn * z1 * ir1;
            pa2 = -angleOn * z2 * ir2;
        }
        const double da1 = -2.0 * pa1;
        const double da2 = -2.0 * pa2;
        const double q = nz * a - nx * l;
        const double dq1 = pnz1 * a + nz * da1 - pnx1 * l - nx * pl1;
        const double dq2 = pnz2 * a + nz * da2 - pnx2 * l - nx * pl2;
        if constexpr (Gravity) {
            gFirst[i] = valid ? -strength * (pu1 * q + u * dq1) : 0.0;
            gSecond[i] = valid ? -strength * (pu2 * q + u * dq2) : 0.0;
        }
        if constexpr (Magnetic) {
            const double pp = nx * a + nz * l;
            const double dp1 = pnx1 * a + nx * da1 + pnz1 * l + nz * pl1;
            const double dp2 = pnx2 * a + nx * da2 + pnz2 * l + nz * pl2;
            const double field = pp * ch + q * sv;
            mFirst[i] = valid ? (dp1 * ch + dq1 * sv) * jn + field * djn1 : 0.0;
            mSecond[i] = valid ? (dp2 * ch + dq2 * sv) * jn + field * djn2 : 0.0;
        }
    }
}

template <GeometryMode Mode>
KV_DERIVATIVE_CLONES void EdgeBlockFor(const EdgeFieldSource* sources, std::size_t sourceCount,
                                       double ax, double az, double bx, double bz, const double* x,
                                       const double* z, std::size_t count, std::size_t stride,
                                       double* first, double* second) {
    const auto field = [&](std::size_t k) { return sources[k].field; };
    if (sourceCount >= 2 && field(0) == InversionField::Gravity &&
        field(1) == InversionField::Magnetic) {
        EdgeBlock<Mode, true, true>(sources, ax, az, bx, bz, x, z, count, stride, first, second);
        return;
    }
    for (std::size_t k = 0; k < sourceCount; ++k) {
        double* f = first + k * stride;
        double* s = second + k * stride;
        if (field(k) == InversionField::Gravity)
            EdgeBlock<Mode, true, false>(sources + k, ax, az, bx, bz, x, z, count, stride, f, s);
        else
            EdgeBlock<Mode, false, true>(sources + k, ax, az, bx, bz, x, z, count, stride, f, s);
    }
}

} // namespace

void AddRingNodeDerivatives(const EdgeFieldSource* sources, std::size_t sourceCount,
                            GeometryMode mode, const Polygon& ring, const Tnodes& nodes,
                            const double* x, const double* z, std::size_t count,
                            double* const* rows, const std::size_t* offsets) {
    const std::size_t len = ring.nodes.size();
    bool finite = false;
    for (std::size_t k = 0; k < sourceCount; ++k) finite = finite || sources[k].Finite();
    if (finite) {
        // A prism's edges are not terms of their own: each node's derivative is its triangle's.
        for (std::size_t pos = 0; pos < len; ++pos) {
            if (rows[pos] == nullptr) continue;
            for (std::size_t k = 0; k < sourceCount; ++k)
                AddNodeFieldDerivative(sources[k], mode, ring, pos, nodes, x, z, count,
                                       rows[pos] + offsets[k]);
        }
        return;
    }
    if (len == 0 || sourceCount == 0) return;
    // Edge e runs from position e to the next. Its derivatives for both ends (and every source)
    // come from one evaluation of its geometry, for a block of points at a time; each position
    // then adds the derivative of the edge that starts there plus that of the edge that ends
    // there, as AddNodeFieldDerivative does.
    constexpr std::size_t kBlock = 64;
    std::vector<char> needed(len, 0);
    for (std::size_t e = 0; e < len; ++e)
        needed[e] = rows[e] != nullptr || rows[(e + 1) % len] != nullptr ? 1 : 0;
    std::vector<double> first(len * sourceCount * kBlock);
    std::vector<double> second(len * sourceCount * kBlock);
    sourceCount = std::min(sourceCount, kMaxEdgeSources);
    for (std::size_t b0 = 0; b0 < count; b0 += kBlock) {
        const std::size_t n = std::min(kBlock, count - b0);
        for (std::size_t e = 0; e < len; ++e) {
            if (!needed[e]) continue;
            const Tnode& one = nodes.at(static_cast<std::size_t>(ring.nodes[e]));
            const Tnode& two = nodes.at(static_cast<std::size_t>(ring.nodes[(e + 1) % len]));
            double* fe = first.data() + e * sourceCount * kBlock;
            double* se = second.data() + e * sourceCount * kBlock;
            if (one.x == two.x && one.z == two.z) { // no length: no field
                std::fill(fe, fe + sourceCount * kBlock, 0.0);
                std::fill(se, se + sourceCount * kBlock, 0.0);
                continue;
            }
            if (mode == GeometryMode::Vertical)
                EdgeBlockFor<GeometryMode::Vertical>(sources, sourceCount, one.x, one.z, two.x,
                                                     two.z, x + b0, z + b0, n, kBlock, fe, se);
            else
                EdgeBlockFor<GeometryMode::Horizontal>(sources, sourceCount, one.x, one.z, two.x,
                                                       two.z, x + b0, z + b0, n, kBlock, fe, se);
        }
        for (std::size_t pos = 0; pos < len; ++pos) {
            if (rows[pos] == nullptr) continue;
            const std::size_t prev = (pos + len - 1) % len;
            for (std::size_t k = 0; k < sourceCount; ++k) {
                const double* starts = first.data() + (pos * sourceCount + k) * kBlock;
                const double* ends = second.data() + (prev * sourceCount + k) * kBlock;
                double* out = rows[pos] + offsets[k] + b0;
                for (std::size_t i = 0; i < n; ++i) out[i] += starts[i] + ends[i];
            }
        }
    }
}

arofdoubleM NodeFieldDerivative(InversionField field, GeometryMode mode, const Polygon& ring,
                                std::size_t position, const Tnodes& nodes,
                                const NormalField& normal, const arofdoubleM& x,
                                const arofdoubleM& z) {
    const std::size_t count = std::min(x.size(), z.size());
    arofdoubleM result(count, 0.0);
    AddNodeFieldDerivative(RingFieldSource(field, ring, normal), mode, ring, position, nodes,
                           x.data(), z.data(), count, result.data());
    return result;
}

} // namespace kv
