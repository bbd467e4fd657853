#pragma once
// The field of one prism of finite strike length at many stations at once: the formulas of
// PrismPotentialAt (forward/prism.h) arranged for vector registers. The loops run over the
// stations, each edge of the ring in turn: per station and corner the distances to the two end
// corners and the integral along the corner's long edge, per station and edge the two corner-
// angle differences and the integrals along the edge at each end, with the angle and the
// logarithm evaluated by the inline polynomial code of the edge kernel. Every case that
// PrismPotentialAt decides per term is decided here per station by selection, so that the loop
// has no branch; the cases that depend only on the prism (which ends are finite, the signs of
// the ends) are decided once per call.
//
// The terms are formed as in PrismPotentialAt, with nothing cancelling, except that quotients
// are combined into fewer divisions and the logarithm of a ratio across the middle of a line is
// formed as one logarithm; the results agree with PrismPotentialAt to a few units in the last
// place of the terms (tested).

#include <cstddef>
#include <vector>

namespace kv {

// The outputs of PrismPotentials: grad phi and grad grad phi per station, as PrismPotential
// holds them for one.
struct PrismPotentialArrays {
    double* gx;
    double* gy;
    double* gz;
    double* txx;
    double* txy;
    double* txz;
    double* tyy;
    double* tyz;
    double* tzz;
};

// Working memory of PrismPotentials; keep one per thread.
struct PrismScratch {
    std::vector<double> store;
};

// Stations handled per pass over the ring; PrismPotentials takes any count.
inline constexpr std::size_t kPrismBlock = 128;

// For the prism over the ring (xs[i], zs[i]), i < n (closed back to the first corner), from
// y1 to y2 (y1 < y2, at most one of them infinite), at the stations (x[p], 0, z[p]),
// p < count: the potential derivatives of PrismPotentialAt, written to out (not added).
void PrismPotentials(const double* xs, const double* zs, std::size_t n, double y1, double y2,
                     const double* x, const double* z, std::size_t count,
                     const PrismPotentialArrays& out, PrismScratch& scratch);

} // namespace kv
