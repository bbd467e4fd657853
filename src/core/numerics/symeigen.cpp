#include "numerics/symeigen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "numerics/parallel.h"

namespace kv {

namespace {

// Work below which a loop stays on the calling thread (multiply-adds).
constexpr double kMinWorkPerThread = 2e5;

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
                double g4[4] = {0.0, 0.0, 0.0, 0.0};
                std::size_t k = j + 1;
                for (; k + 4 <= i; k += 4)
                    for (std::size_t t = 0; t < 4; ++t) {
                        g4[t] += col[k + t] * d[k + t];
                        e[k + t] += col[k + t] * f;
                    }
                for (; k < i; ++k) {
                    g4[0] += col[k] * d[k];
                    e[k] += col[k] * f;
                }
                e[j] = e[j] + col[j] * f + ((g4[0] + g4[1]) + (g4[2] + g4[3]));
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
                const double fj = d[j];
                const double gj = e[j];
                double* col = v + at(0, j);
                for (std::size_t k = j; k < i; ++k) col[k] -= (fj * e[k] + gj * d[k]);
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
            ForEachColumn(i + 1, work, [&](std::size_t j) {
                double* col = v + at(0, j);
                double g = 0.0;
                for (std::size_t k = 0; k <= i; ++k) g += next[k] * col[k];
                for (std::size_t k = 0; k <= i; ++k) col[k] -= g * d[k];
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

    // Implicit QL on the tridiagonal matrix (d, e). The rotations of a sweep are recorded, then
    // applied to the rows of the eigenvector matrix, rows split across threads.
    for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    std::vector<double> rc(n), rs(n);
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
                    rc[i] = c;
                    rs[i] = s;
                }
                // Rotation i mixes columns i and i+1, for i = m-1 down to l, in every row.
                const double work = static_cast<double>(n) * static_cast<double>(m - l) * 4.0;
                const std::size_t threads = ParallelThreadsFor(n, work, kMinWorkPerThread);
                // Blocks of rows small enough to stay in the first-level cache through the sweep.
                constexpr std::size_t kRowBlock = 64;
                ParallelRanges(n, threads, [&](std::size_t begin, std::size_t end, std::size_t) {
                    for (std::size_t b0 = begin; b0 < end; b0 += kRowBlock) {
                        const std::size_t b1 = std::min(end, b0 + kRowBlock);
                        for (std::size_t i = m; i-- > l;) {
                            const double ci = rc[i];
                            const double si = rs[i];
                            double* left = v + at(0, i);
                            double* right = v + at(0, i + 1);
                            for (std::size_t k = b0; k < b1; ++k) {
                                const double hk = right[k];
                                right[k] = si * left[k] + ci * hk;
                                left[k] = ci * left[k] - si * hk;
                            }
                        }
                    }
                });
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

    // Ascending eigenvalues, with their vectors.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return d[x] < d[y]; });
    out.values.resize(n);
    out.vectors.resize(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        out.values[i] = d[order[i]];
        std::copy_n(v + at(0, order[i]), n, out.vectors.begin() + static_cast<std::ptrdiff_t>(i * n));
    }
    out.ok = true;
    return out;
}

} // namespace kv
