#pragma once
// The field of a right polygonal prism of finite length across the profile: a ring's cross-
// section in the (x, z) plane, reaching from y = y1 to y = y2 (either end may be infinite).
//
// Frame: x along the profile (toward its azimuth), y toward azimuth + 90 degrees, z down; the
// stations lie in the plane y = 0. For phi(r0) = integral over the prism of dV / |r - r0| the
// routine gives grad phi and the tensor of second derivatives at the station, in closed form:
// the prism's faces (one rectangle per edge of the ring, two end faces) each contribute
//   grad phi  -= n_f * (sum_e d_e L_e - h_f Omega_f),
//   grad grad phi -= n_f (x) (n_f Omega_f - sum_e m_e L_e),
// with n_f the face's outward normal, h_f the station's signed distance to its plane, Omega_f
// the solid angle it subtends, and per edge of the face m_e its outward normal in the plane,
// d_e the in-plane distance to its line and L_e the integral of 1/r along it.
// The vertical attraction of density rho is then G * rho * dphi/dz, and the field of a uniform
// magnetisation J (same units as the two-dimensional formula) is (grad grad phi) J.
//
// The terms are formed so that nothing cancels catastrophically: logarithms of ratios (never a
// difference of two large logarithms), solid angles by pairs of corner angles combined into one
// atan2, r - |y| as rho^2 / (r + |y|). An infinite end drops the terms that are constant from
// edge to edge (they cancel around a closed ring), so that both ends at 1e6 times the body's size
// agree with the two-dimensional formula to rounding.
// A ring running counter-clockwise in the (x, z) frame is a body of positive contrast, a reversed
// ring one of negative contrast, as in the two-dimensional formula.
//
// The routine is a template on the number type of the ring's corners, so that the derivatives
// with respect to the corners come from the same code (a dual number type).

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "forward/edgemath.h"

namespace kv {

template <class T> struct PrismPotential {
    T gx{}, gy{}, gz{};                          // grad phi (m)
    T txx{}, txy{}, txz{}, tyy{}, tyz{}, tzz{}; // grad grad phi (dimensionless)
};

namespace prism_detail {

// The functions on plain numbers (a dual number type brings its own, found by argument-
// dependent lookup): the inline polynomial forms of the edge kernel where they are faster than
// the maths library.
inline double atan2(double y, double x) { return Angle(y, x); }
inline double log1p(double x) { return LogOnePlus(x); }
inline double log(double x) { return std::log(x); }
inline double sqrt(double x) { return std::sqrt(x); }

inline double ValueOf(double v) { return v; }

// asinh(s / d) for s >= 0, d = sqrt(q) > 0, r = sqrt(s^2 + q): log1p((s / d) (1 + s / (d + r))).
template <class T> T AsinhRatio(const T& s, const T& r, const T& q) {
    const T d = sqrt(q);
    return log1p(s / d * (1.0 + s / (d + r)));
}

// The integral of ds / sqrt(s^2 + q) from s = s1 to s2 (s1 <= s2), r1, r2 the distances at the
// ends (r^2 = s^2 + q): ln((s2 + r2) / (s1 + r1)) = asinh(s2 / d) - asinh(s1 / d). Far away the
// ratio is close to 1, so its excess over 1 is formed exactly enough for log1p:
// (s2 + r2) - (s1 + r1) = (s2 - s1) (1 + (s1 + s2) / (r1 + r2)). Across s = 0 the two asinh
// add.
template <class T>
T LineLog(const T& s1, const T& s2, const T& r1, const T& r2, const T& q, const T& length) {
    if (ValueOf(s1) >= 0.0) return log1p(length * (1.0 + (s1 + s2) / (r1 + r2)) / (s1 + r1));
    if (ValueOf(s2) <= 0.0) return log1p(length * (1.0 - (s1 + s2) / (r1 + r2)) / (r2 - s2));
    return AsinhRatio(s2, r2, q) + AsinhRatio(T(-s1), r1, q);
}

// The integral of dy / sqrt(y^2 + rho2) from y1 to y2 with the terms of an infinite end that are
// the same for every corner left out (ln 2|y|): an infinite end gives -ln rho.
template <class T> T StrikeLog(double y1, double y2, const T& rho2, const T& r1, const T& r2) {
    const bool inf1 = std::isinf(y1);
    const bool inf2 = std::isinf(y2);
    if (inf1 && inf2) return -log(rho2);
    if (inf2) { // -ln rho - asinh(y1 / rho)
        if (y1 >= 0.0) return -log(y1 + r1);
        return log((r1 - y1) / rho2);
    }
    if (inf1) { // asinh(y2 / rho) - ln rho
        if (y2 <= 0.0) return -log(r2 - y2);
        return log((y2 + r2) / rho2);
    }
    return LineLog(T(y1), T(y2), r1, r2, rho2, T(y2 - y1));
}

template <class T> double Sign(const T& v) {
    const double d = ValueOf(v);
    return d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0);
}

} // namespace prism_detail

// grad phi and grad grad phi of the prism over the ring (xs[i], zs[i]), i < n (closed back to
// the first corner), from y1 to y2 (y1 < y2; -inf and +inf allowed, but not both), at the station
// (x0, 0, z0). A station on a corner line (x0, z0) = (xs[i], zs[i]) with y1 < 0 < y2 lies on an
// edge of the prism, where the field has no value (the results are not finite).
template <class T>
PrismPotential<T> PrismPotentialAt(const T* xs, const T* zs, std::size_t n, double y1, double y2,
                                   double x0, double z0) {
    using namespace prism_detail;
    PrismPotential<T> out;
    if (n < 3) return out;
    const bool fin1 = !std::isinf(y1);
    const bool fin2 = !std::isinf(y2);
    const double s1 = Sign(y1);
    const double s2 = Sign(y2);

    // Per corner: coordinates relative to the station, rho^2, distances to the two end corners,
    // the integral along the corner's long edge.
    // Six arrays of n entries: on the stack for rings of up to 32 corners.
    constexpr std::size_t kOnStack = 32;
    T stack[6 * kOnStack];
    std::vector<T> heap;
    T* store = stack;
    if (n > kOnStack) {
        heap.resize(6 * n);
        store = heap.data();
    }
    T* X = store;
    T* Z = X + n;
    T* rho2 = Z + n;
    T* r1 = rho2 + n;
    T* r2 = r1 + n;
    T* ly = r2 + n;
    for (std::size_t i = 0; i < n; ++i) {
        X[i] = xs[i] - x0;
        Z[i] = zs[i] - z0;
        rho2[i] = X[i] * X[i] + Z[i] * Z[i];
        r1[i] = fin1 ? sqrt(rho2[i] + y1 * y1) : T(0.0);
        r2[i] = fin2 ? sqrt(rho2[i] + y2 * y2) : T(0.0);
        ly[i] = StrikeLog(y1, y2, rho2[i], r1[i], r2[i]);
    }

    // Winding number of the ring around the station (+1 counter-clockwise in (x, z)).
    int winding = 0;
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t b = a + 1 == n ? 0 : a + 1;
        const double za = ValueOf(Z[a]);
        const double zb = ValueOf(Z[b]);
        const double cross = ValueOf(X[a]) * zb - ValueOf(X[b]) * za;
        if (za <= 0.0) {
            if (zb > 0.0 && cross > 0.0) ++winding;
        } else if (zb <= 0.0 && cross < 0.0) {
            --winding;
        }
    }
    const double theta = 2.0 * std::numbers::pi * winding;

    T sumDv1{}, sumDv2{};   // sums over the edges of the corner-angle differences at each end
    T endF1{}, endF2{};     // sum of d_e L_e over the end faces' edges
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t b = a + 1 == n ? 0 : a + 1;
        const T dx = xs[b] - xs[a];
        const T dz = zs[b] - zs[a];
        const T len2 = dx * dx + dz * dz;
        if (!(ValueOf(len2) > 0.0)) continue;
        const T len = sqrt(len2);
        const T tx = dx / len;
        const T tz = dz / len;
        const T mx = tz; // outward normal of a counter-clockwise ring
        const T mz = -tx;
        const T h = (X[a] * dz - Z[a] * dx) / len; // signed distance to the side face's plane
        const T ua = tx * X[a] + tz * Z[a];
        const T ub = tx * X[b] + tz * Z[b];

        // Corner-angle difference of the side face at end y (V(u, y) = atan(u y / (h r))):
        // atan2(h y (ub ra - ua rb), h^2 ra rb + ua ub y^2), with ub - ua = len and
        // ub ra - ua rb = len (ra rb - ua ub + c) / (ra + rb), c = h^2 + y^2, and
        // ra rb - ua ub = c (ua^2 + ub^2 + c) / (ra rb + ua ub) when ua ub > 0: no cancellation
        // far from the edge.
        auto cornerDiff = [&](double y, const T& ra, const T& rb) -> T {
            const T c = h * h + y * y;
            const T uu = ua * ub;
            const T k = ValueOf(uu) > 0.0 ? T(c * (ua * ua + ub * ub + c) / (ra * rb + uu))
                                          : T(ra * rb - uu);
            return atan2(h * y * len * (k + c) / (ra + rb), h * h * ra * rb + uu * (y * y));
        };
        // At an infinite end: +-(atan(ub / h) - atan(ua / h)).
        const T planar = fin1 && fin2 ? T{} : T(atan2(h * len, h * h + ua * ub));
        const T dv1 = fin1 ? cornerDiff(y1, r1[a], r1[b]) : T(-planar);
        const T dv2 = fin2 ? cornerDiff(y2, r2[a], r2[b]) : T(planar);
        const T omega = dv2 - dv1; // solid angle of the side face

        T lx1{}, lx2{}; // integrals along the edge at each finite end
        T f = ub * ly[b] - ua * ly[a] - h * omega;
        if (fin1) {
            lx1 = LineLog(ua, ub, r1[a], r1[b], T(h * h + y1 * y1), len);
            f -= y1 * lx1;
            endF1 += h * lx1;
        }
        if (fin2) {
            lx2 = LineLog(ua, ub, r2[a], r2[b], T(h * h + y2 * y2), len);
            f += y2 * lx2;
            endF2 += h * lx2;
        }
        sumDv1 += dv1;
        sumDv2 += dv2;

        out.gx -= mx * f;
        out.gz -= mz * f;
        const T dly = ly[b] - ly[a];
        const T dlx = lx2 - lx1;
        out.txx += -mx * mx * omega + mx * tx * dly;
        out.tzz += -mz * mz * omega + mz * tz * dly;
        out.txz += -mx * mz * omega + 0.5 * (mx * tz + mz * tx) * dly;
        out.txy += mx * dlx;
        out.tyz += mz * dlx;
    }
    // End faces: at y2 the outward normal is +y and the station's distance y2, at y1 -y and -y1.
    T omegaEnd{};
    if (fin2) {
        const T omega2 = s2 * theta - sumDv2;
        out.gy -= endF2 - y2 * omega2;
        omegaEnd += omega2;
    }
    if (fin1) {
        const T omega1 = sumDv1 - s1 * theta;
        out.gy += endF1 + y1 * omega1;
        omegaEnd += omega1;
    }
    out.tyy = -omegaEnd;
    return out;
}

} // namespace kv
