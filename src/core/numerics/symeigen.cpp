#include "numerics/symeigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "numerics/parallel.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One copy per instruction set (the loader picks the best the processor runs), each multiplying
// and adding apart, never fused, so that every copy gives the same bits.
#define KV_EIGEN_CLONES                                                                            \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"),                   \
                   optimize("fp-contract=off")))
#else
#define KV_EIGEN_CLONES
#endif

namespace kv {

namespace {

// Work below which a loop stays on the calling thread (multiply-adds).
constexpr double kMinWorkPerThread = 2e5;

// e[k] += col[k] * f for k in [begin, end) and the sum of col[k] * d[k] over the same k in four
// partial sums (k - begin taken modulo 4), added pairwise at the end.
KV_EIGEN_CLONES double ColumnTimesVector(const double* __restrict col, const double* __restrict d,
                                         double* __restrict e, double f, std::size_t begin,
                                         std::size_t end) {
    double g4[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t k = begin;
    for (; k + 4 <= end; k += 4)
        for (std::size_t t = 0; t < 4; ++t) {
            g4[t] += col[k + t] * d[k + t];
            e[k + t] += col[k + t] * f;
        }
    for (; k < end; ++k) {
        g4[0] += col[k] * d[k];
        e[k] += col[k] * f;
    }
    return (g4[0] + g4[1]) + (g4[2] + g4[3]);
}

// col[k] -= fj * e[k] + gj * d[k] for k in [begin, end).
KV_EIGEN_CLONES void RankTwoUpdate(double* __restrict col, const double* __restrict d,
                                   const double* __restrict e, double fj, double gj,
                                   std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) col[k] -= (fj * e[k] + gj * d[k]);
}

// For the `count` columns of length `len` from `v` (column j at v + j*stride): g_j = the plain
// sum over k in order of w[k] * col_j[k], then col_j[k] -= g_j * d[k]. Four columns at a time,
// their sums side by side, each still adding its products in order.
KV_EIGEN_CLONES void ReflectColumns(double* v, std::size_t stride, std::size_t count,
                                    const double* __restrict w, const double* __restrict d,
                                    std::size_t len) {
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        double* __restrict c0 = v + j * stride;
        double* __restrict c1 = c0 + stride;
        double* __restrict c2 = c1 + stride;
        double* __restrict c3 = c2 + stride;
        double g0 = 0.0, g1 = 0.0, g2 = 0.0, g3 = 0.0;
        for (std::size_t k = 0; k < len; ++k) {
            const double wk = w[k];
            g0 += wk * c0[k];
            g1 += wk * c1[k];
            g2 += wk * c2[k];
            g3 += wk * c3[k];
        }
        for (std::size_t k = 0; k < len; ++k) {
            const double dk = d[k];
            c0[k] -= g0 * dk;
            c1[k] -= g1 * dk;
            c2[k] -= g2 * dk;
            c3[k] -= g3 * dk;
        }
    }
    for (; j < count; ++j) {
        double* __restrict col = v + j * stride;
        double g = 0.0;
        for (std::size_t k = 0; k < len; ++k) g += w[k] * col[k];
        for (std::size_t k = 0; k < len; ++k) col[k] -= g * d[k];
    }
}

// The rotations of QL sweeps recorded in order: sweep t mixes columns i and i+1 of every row for
// i = last - 1 down to first, each rotation's cosine and sine the next of c and s.
struct RotationBatch {
    struct Sweep {
        std::size_t first, last;
    };
    std::vector<Sweep> sweeps;
    std::vector<double> c, s;
    void clear() {
        sweeps.clear();
        c.clear();
        s.clear();
    }
};

// The batch's rotations applied to rows [b0, b1) of every column of v (n rows a column), sweep
// after sweep: each element goes through the same products and sums as when the sweeps are
// applied to all rows one at a time.
KV_EIGEN_CLONES void RotateRows(double* v, std::size_t n, const RotationBatch::Sweep* sweeps,
                                std::size_t sweepCount, const double* rc, const double* rs,
                                std::size_t b0, std::size_t b1) {
    std::size_t at = 0;
    for (std::size_t t = 0; t < sweepCount; ++t) {
        for (std::size_t i = sweeps[t].last; i-- > sweeps[t].first; ++at) {
            const double ci = rc[at];
            const double si = rs[at];
            double* __restrict left = v + i * n;
            double* __restrict right = left + n;
            for (std::size_t k = b0; k < b1; ++k) {
                const double hk = right[k];
                right[k] = si * left[k] + ci * hk;
                left[k] = ci * left[k] - si * hk;
            }
        }
    }
}

// Applies the batch to all n rows of v, rows split across threads, and empties it. False when a
// stop was asked meanwhile (v then partly rotated).
bool ApplyRotations(RotationBatch& batch, double* v, std::size_t n, const StopFlag* stop) {
    const double work = 4.0 * static_cast<double>(batch.c.size()) * static_cast<double>(n);
    // A few hundred rows a thread at least (unless the policy splits small work too): measured,
    // a matrix of a geometry run's order (240) rotates faster on one core than on two, while
    // from about 600 rows on the split pays.
    const std::size_t minRows = CurrentParallelPolicy().splitSmallWork ? 1 : 256;
    const std::size_t threads = ParallelThreadsFor(n / minRows, work, kMinWorkPerThread);
    // Blocks of rows small enough to stay in the processor's caches through the batch.
    const std::size_t block = std::clamp<std::size_t>(16384 / n / 8 * 8, 8, 64);
    ParallelRanges(n, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t b0 = begin; b0 < end && !StopRequested(stop); b0 += block)
            RotateRows(v, n, batch.sweeps.data(), batch.sweeps.size(), batch.c.data(),
                       batch.s.data(), b0, std::min(end, b0 + block));
    });
    batch.clear();
    return !StopRequested(stop);
}

// Calls body(j) for j = 0 .. count-1, interleaved across threads when `work` is large: thread t
// takes j = t, t + threads, ... (the triangular loops shrink with j, and interleaving evens the
// shares).
template <typename Body>
void ForEachColumn(std::size_t count, double work, const Body& body) {
    const std::size_t threads = ParallelThreadsFor(count, work, kMinWorkPerThread);
    if (threads <= 1) {
        for (std::size_t j = 0; j < count; ++j) body(j);
        return;
    }
    ParallelRanges(threads, threads, [&](std::size_t first, std::size_t, std::size_t) {
        for (std::size_t j = first; j < count; j += threads) body(j);
    });
}

} // namespace

SymmetricEigen DecomposeSymmetric(std::vector<double> a, std::size_t n, const StopFlag* stop) {
    SymmetricEigen out;
    if (a.size() != n * n) return out;
    out.n = n;
    if (n == 0) {
        out.ok = true;
        return out;
    }
    // Element (r, c) of the work matrix, column by column.
    double* const v = a.data();
    const auto at = [n](std::size_t r, std::size_t c) { return c * n + r; };
    std::vector<double> d(n), e(n);

    // Householder reduction to tridiagonal form (lower triangle), accumulating the transformations.
    for (std::size_t j = 0; j < n; ++j) d[j] = v[at(n - 1, j)];
    for (std::size_t i = n - 1; i > 0; --i) {
        if (StopRequested(stop)) {
            out.stopped = true;
            return out;
        }
        double scale = 0.0;
        double h = 0.0;
        for (std::size_t k = 0; k < i; ++k) scale += std::fabs(d[k]);
        if (scale == 0.0) {
            e[i] = d[i - 1];
            for (std::size_t j = 0; j < i; ++j) {
                d[j] = v[at(i - 1, j)];
                v[at(i, j)] = 0.0;
                v[at(j, i)] = 0.0;
            }
        } else {
            for (std::size_t k = 0; k < i; ++k) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            double f = d[i - 1];
            double g = std::sqrt(h);
            if (f > 0) g = -g;
            e[i] = scale * g;
            h -= f * g;
            d[i - 1] = f - g;
            for (std::size_t j = 0; j < i; ++j) e[j] = 0.0;
            // e := A * u over the leading i x i block, from its lower triangle.
            for (std::size_t j = 0; j < i; ++j) {
                f = d[j];
                v[at(j, i)] = f;
                const double* col = v + at(0, j);
                // Four partial sums, so that the loop runs in vector registers.
                const double sum = ColumnTimesVector(col, d.data(), e.data(), f, j + 1, i);
                e[j] = e[j] + col[j] * f + sum;
            }
            f = 0.0;
            for (std::size_t j = 0; j < i; ++j) {
                e[j] /= h;
                f += e[j] * d[j];
            }
            const double hh = f / (h + h);
            for (std::size_t j = 0; j < i; ++j) e[j] -= hh * d[j];
            // The rank-two update of the lower triangle, one column a task.
            const double work = 0.5 * static_cast<double>(i) * static_cast<double>(i);
            ForEachColumn(i, work, [&](std::size_t j) {
                RankTwoUpdate(v + at(0, j), d.data(), e.data(), d[j], e[j], j, i);
            });
            for (std::size_t j = 0; j < i; ++j) {
                d[j] = v[at(i - 1, j)];
                v[at(i, j)] = 0.0;
            }
        }
        d[i] = h;
    }

    // Accumulation of the transformations.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (StopRequested(stop)) {
            out.stopped = true;
            return out;
        }
        v[at(n - 1, i)] = v[at(i, i)];
        v[at(i, i)] = 1.0;
        const double h = d[i + 1];
        if (h != 0.0) {
            const double* next = v + at(0, i + 1);
            for (std::size_t k = 0; k <= i; ++k) d[k] = next[k] / h;
            const double work = static_cast<double>(i + 1) * static_cast<double>(i + 1);
            const std::size_t threads = ParallelThreadsFor(i + 1, work, kMinWorkPerThread);
            ParallelRanges(i + 1, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
                ReflectColumns(v + at(0, begin), n, end - begin, next, d.data(), i + 1);
            });
        }
        for (std::size_t k = 0; k <= i; ++k) v[at(k, i + 1)] = 0.0;
    }
    for (std::size_t j = 0; j < n; ++j) {
        d[j] = v[at(n - 1, j)];
        v[at(n - 1, j)] = 0.0;
    }
    v[at(n - 1, n - 1)] = 1.0;
    e[0] = 0.0;

    // Implicit QL on the tridiagonal matrix (d, e). Its rotations depend on d and e alone: they
    // are recorded, sweep after sweep, and applied to the rows of the eigenvector matrix a batch
    // at a time, rows split across threads, each row going through every sweep of the batch
    // while it is in the cache.
    for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    // A batch holds about this many rotations times rows (a few milliseconds of work, so that a
    // stop is seen soon), and at least one sweep.
    constexpr double kBatchWork = 4e6;
    const std::size_t batchRotations =
        std::max<std::size_t>(n, static_cast<std::size_t>(kBatchWork / static_cast<double>(n)));
    RotationBatch batch;
    double f = 0.0;
    double tst1 = 0.0;
    const double eps = std::numeric_limits<double>::epsilon();
    for (std::size_t l = 0; l < n; ++l) {
        tst1 = std::max(tst1, std::fabs(d[l]) + std::fabs(e[l]));
        std::size_t m = l;
        while (m < n - 1 && !(std::fabs(e[m]) <= eps * tst1)) ++m;
        if (m > l) {
            int sweeps = 0;
            do {
                if (StopRequested(stop)) {
                    out.stopped = true;
                    return out;
                }
                if (++sweeps > kSymmetricEigenMaxSweeps) {
                    out.converged = false;
                    break;
                }
                double g = d[l];
                double p = (d[l + 1] - g) / (2.0 * e[l]);
                double r = std::hypot(p, 1.0);
                if (p < 0) r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                const double dl1 = d[l + 1];
                double h = g - d[l];
                for (std::size_t i = l + 2; i < n; ++i) d[i] -= h;
                f += h;
                p = d[m];
                double c = 1.0, c2 = 1.0, c3 = 1.0;
                const double el1 = e[l + 1];
                double s = 0.0, s2 = 0.0;
                if (batch.c.size() + (m - l) > batchRotations &&
                    !ApplyRotations(batch, v, n, stop)) {
                    out.stopped = true;
                    return out;
                }
                batch.sweeps.push_back({l, m});
                for (std::size_t i = m; i-- > l;) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = std::hypot(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = c * d[i] - s * g;
                    d[i + 1] = h + s * (c * g + s * d[i]);
                    batch.c.push_back(c);
                    batch.s.push_back(s);
                }
                // e[l] / dl1 first: the product el1 * e[l] would overflow for a matrix of
                // elements near the square root of the largest double.
                p = -s * s2 * c3 * el1 * (e[l] / dl1);
                e[l] = s * p;
                d[l] = c * p;
            } while (std::fabs(e[l]) > eps * tst1);
        }
        d[l] = d[l] + f;
        e[l] = 0.0;
    }

    if (!ApplyRotations(batch, v, n, stop)) {
        out.stopped = true;
        return out;
    }

    // Ascending eigenvalues, with their vectors.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return d[x] < d[y]; });
    out.values.resize(n);
    out.vectors.reserve(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        out.values[i] = d[order[i]];
        const double* column = v + at(0, order[i]);
        out.vectors.insert(out.vectors.end(), column, column + n);
    }
    out.ok = true;
    return out;
}

} // namespace kv
