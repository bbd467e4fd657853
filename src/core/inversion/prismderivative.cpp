/*
 * Differentiates a finite-strike ring's field with respect to one coordinate of one node by
 * evaluating the closed-form prism field on dual numbers. Dual carries a value and a derivative
 * along one direction. Only the chosen node of the triangle (previous node, node, next node) gets
 * a seed of 1, in the coordinate the mode selects, so the .d part of every PrismPotential output
 * is the wanted derivative. AddPrismNodeDerivative then scales gz for gravity, or combines the
 * tensor derivatives with the source components for magnetics, and adds the result per point.
 */
#include "inversion/prismderivative.h"

#include <cmath>

#include "forward/prism.h"

namespace kv {

namespace {

// A number with its derivative along one direction: f(v + e d) = f(v) + e f'(v) d to first order.
struct Dual {
    double v = 0.0;
    double d = 0.0;
    Dual() = default;
    Dual(double value) : v(value) {} // NOLINT: constants enter as plain numbers
    Dual(double value, double derivative) : v(value), d(derivative) {}
    Dual& operator+=(const Dual& o) {
        v += o.v;
        d += o.d;
        return *this;
    }
    Dual& operator-=(const Dual& o) {
        v -= o.v;
        d -= o.d;
        return *this;
    }
};

Dual operator-(const Dual& a) { return {-a.v, -a.d}; }
Dual operator+(const Dual& a, const Dual& b) { return {a.v + b.v, a.d + b.d}; }
Dual operator-(const Dual& a, const Dual& b) { return {a.v - b.v, a.d - b.d}; }
// Product rule: (ab)' = a'b + ab'.
Dual operator*(const Dual& a, const Dual& b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
Dual operator/(const Dual& a, const Dual& b) {
    // Quotient rule written with q = a/b: (a' - q b')/b; e.g. a = (6, 1), b = (2, 0) gives (3,
    // 0.5).
    const double q = a.v / b.v;
    return {q, (a.d - q * b.d) / b.v};
}
Dual operator+(double a, const Dual& b) { return {a + b.v, b.d}; }
Dual operator+(const Dual& a, double b) { return {a.v + b, a.d}; }
Dual operator-(double a, const Dual& b) { return {a - b.v, -b.d}; }
Dual operator-(const Dual& a, double b) { return {a.v - b, a.d}; }
Dual operator*(double a, const Dual& b) { return {a * b.v, a * b.d}; }
Dual operator*(const Dual& a, double b) { return {a.v * b, a.d * b}; }

[[maybe_unused]] double ValueOf(const Dual& a) { return a.v; }
[[maybe_unused]] Dual sqrt(const Dual& a) {
    const double r = std::sqrt(a.v);
    // At a.v = 0 this divides by zero and the derivative is not finite.
    return {r, a.d / (2.0 * r)};
}
[[maybe_unused]] Dual log(const Dual& a) { return {std::log(a.v), a.d / a.v}; }
[[maybe_unused]] Dual log1p(const Dual& a) { return {std::log1p(a.v), a.d / (1.0 + a.v)}; }
[[maybe_unused]] Dual atan2(const Dual& y, const Dual& x) {
    const double r2 = x.v * x.v + y.v * y.v;
    // d atan2(y, x) = (x dy - y dx) / (x^2 + y^2).
    return {std::atan2(y.v, x.v), (x.v * y.d - y.v * x.d) / r2};
}

} // namespace

void AddPrismNodeDerivative(const EdgeFieldSource& source, GeometryMode mode, const Polygon& ring,
                            std::size_t position, const Tnodes& nodes, const double* x,
                            const double* z, std::size_t count, double* out) {
    const std::size_t len = ring.nodes.size();
    // An out-of-range position or a ring with fewer than 3 nodes adds nothing.
    if (position >= len || len < 3) return;
    // Adding len before subtracting 1 keeps the unsigned index from wrapping: position 0 of 5
    // nodes gives {4, 0, 1}.
    const std::size_t entries[3] = {(position + len - 1) % len, position, (position + 1) % len};
    Dual xs[3], zs[3];
    for (int k = 0; k < 3; ++k) {
        const Tnode& n = nodes.at(static_cast<std::size_t>(ring.nodes[entries[k]]));
        // Only the middle node is seeded, because the two neighbours stay fixed.
        const double seed = k == 1 ? 1.0 : 0.0;
        xs[k] = Dual(n.x, mode == GeometryMode::Horizontal ? seed : 0.0);
        zs[k] = Dual(n.z, mode == GeometryMode::Vertical ? seed : 0.0);
    }
    const bool gravity = source.field == InversionField::Gravity;
    for (std::size_t i = 0; i < count; ++i) {
        const PrismPotential<Dual> p =
            PrismPotentialAt(xs, zs, 3, source.y1, source.y2, x[i], z[i]);
        double value = 0.0;
        if (gravity) {
            value = source.gravityStrength * p.gz.d;
        } else {
            // The field is the symmetric tensor derivative applied to (jx, jy, jz), then projected
            // with ch, cy and sv.
            const double bx = p.txx.d * source.jx + p.txy.d * source.jy + p.txz.d * source.jz;
            const double by = p.txy.d * source.jx + p.tyy.d * source.jy + p.tyz.d * source.jz;
            const double bz = p.txz.d * source.jx + p.tyz.d * source.jy + p.tzz.d * source.jz;
            value = source.ch * bx + source.cy * by + source.sv * bz;
        }
        // A point on the node itself (no field there) adds nothing, as for the edge formula.
        if (std::isfinite(value)) out[i] += value;
    }
}

} // namespace kv
