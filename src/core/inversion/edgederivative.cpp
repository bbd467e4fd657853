#include "inversion/edgederivative.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

double EdgeDerivative(const EdgeFieldSource& source, GeometryMode mode, EdgeEnd moving, double x1,
                      double z1, double x2, double z2) {
    const double dz = z2 - z1;
    const double dx = x1 - x2;
    const double d2 = dz * dz + dx * dx;
    const double r1s = x1 * x1 + z1 * z1;
    const double r2s = x2 * x2 + z2 * z2;
    if (!(d2 > 0.0) || !(r1s > 0.0) || !(r2s > 0.0)) return 0.0;

    const double invD = 1.0 / std::sqrt(d2); // D^(-1)
    const double invD3 = invD * invD * invD; // D^(-3)
    const double nx = dz * invD;
    const double nz = dx * invD;
    // u = nx*x1 + nz*z1 = (x1*z2 - x2*z1)/D; the cross product c carries its sign exactly.
    const double cross = x1 * z2 - x2 * z1;
    const double u = cross * invD;
    const double s = cross > 0.0 ? 1.0 : (cross < 0.0 ? -1.0 : 0.0);
    // theta = arccos((x1*x2 + z1*z2)/(r1*r2)), formed from sine and cosine so that small and
    // nearly straight angles keep their accuracy.
    const double dot = x1 * x2 + z1 * z2;
    const double theta = std::atan2(std::fabs(cross), dot);
    const double a = -2.0 * s * theta;
    const double l = std::log(r2s / r1s);

    // The angle through its cosine k: d theta/dp = -(dk/dp)/sin theta with
    // sin theta = |c|/(r1*r2), and dk/dp carries the factor c, e.g.
    // dk/dz2 = (x2^2*z1 - x1*x2*z2)/(r1*r2^3) = -x2*c/(r1*r2^3), so
    // s * d theta/dz2 = s*sgn(c) * x2/r2^2 = x2/r2^2 wherever s != 0. Likewise
    // s * d theta/dx2 = -z2/r2^2, s * d theta/dz1 = -x1/r1^2, s * d theta/dx1 = z1/r1^2.
    // On the line through the edge (c = 0) beyond its ends the angle is 0 and the signed angle
    // s*theta is smooth: its derivative is the same expression (it matters for magnetics, where
    // the angle term does not carry the factor u). Across the edge itself (theta = pi) the
    // signed angle jumps between -pi and pi and has no derivative: the angle terms are left out.
    const double angleOn = s != 0.0 || dot > 0.0 ? 1.0 : 0.0;
    EdgePartials p;
    if (mode == GeometryMode::Vertical) {
        if (moving == EdgeEnd::First) { // z1: d dz = -1, dD = -dz/D
            p.nx = -invD + dz * dz * invD3;
            p.nz = dx * dz * invD3;
            p.u = -x2 * invD + cross * dz * invD3;
            p.l = -2.0 * z1 / r1s;
            p.angle = -angleOn * x1 / r1s;
        } else { // z2: d dz = +1, dD = dz/D
            p.nx = invD - dz * dz * invD3;
            p.nz = -dx * dz * invD3;
            p.u = x1 * invD - cross * dz * invD3;
            p.l = 2.0 * z2 / r2s;
            p.angle = angleOn * x2 / r2s;
        }
    } else {
        if (moving == EdgeEnd::First) { // x1: d dx = +1, dD = dx/D
            p.nx = -dz * dx * invD3;
            p.nz = invD - dx * dx * invD3;
            p.u = z2 * invD - cross * dx * invD3;
            p.l = -2.0 * x1 / r1s;
            p.angle = angleOn * z1 / r1s;
        } else { // x2: d dx = -1, dD = -dx/D
            p.nx = dz * dx * invD3;
            p.nz = -invD + dx * dx * invD3;
            p.u = -z1 * invD + cross * dx * invD3;
            p.l = 2.0 * x2 / r2s;
            p.angle = -angleOn * z2 / r2s;
        }
    }
    const double da = -2.0 * p.angle; // dA/dp, s held constant

    const double q = nz * a - nx * l;
    const double dq = p.nz * a + nz * da - p.nx * l - nx * p.l;
    if (source.field == InversionField::Gravity)
        return -source.gravityStrength * (p.u * q + u * dq);

    const double pp = nx * a + nz * l;
    const double dp = p.nx * a + nx * da + p.nz * l + nz * p.l;
    const double jn = nx * source.jx + nz * source.jz;
    const double djn = p.nx * source.jx + p.nz * source.jz;
    return (dp * source.ch + dq * source.sv) * jn + (pp * source.ch + q * source.sv) * djn;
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
