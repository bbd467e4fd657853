#include "numerics/svd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace kv {

namespace {

using Extended = long double;

Extended Ext(double value) {
    return static_cast<Extended>(value);
}

// A dense matrix stored column by column, so that the column operations that dominate the
// decomposition (Householder reflections on columns, the accumulation of U and the rotations
// applied to U and V) run over contiguous memory. Only the storage differs from a list of
// rows: every element sees the same operations in the same order. The elements start
// unset: the decomposition writes each one before it reads it (the copy of A fills U; V is
// built from the identity outward), so a large matrix costs no pass of zeros before the work,
// and a stop is not held up by one.
class ColumnMatrix {
public:
    ColumnMatrix(int rows, int cols)
        : rows_(rows),
          data_(new double[static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols)]) {}
    double& operator()(int row, int col) { return data_[Index(row, col)]; }
    double operator()(int row, int col) const { return data_[Index(row, col)]; }
    double* Column(int col) { return data_.get() + Index(0, col); }
    const double* Column(int col) const { return data_.get() + Index(0, col); }

private:
    std::size_t Index(int row, int col) const {
        return static_cast<std::size_t>(col) * static_cast<std::size_t>(rows_) +
               static_cast<std::size_t>(row);
    }
    int rows_;
    std::unique_ptr<double[]> data_;
};

// Length of the vector (p, q), formed directly as sqrt(p^2 + q^2). The squares and their sum are
// held in extended precision, whose wider exponent range keeps them from overflowing for any
// double p and q; the result is rounded to double once.
double RotationLength(double p, double q) {
    const Extended ep = p;
    const Extended eq = q;
    return static_cast<double>(std::sqrt(ep * ep + eq * eq));
}

// A value that no longer changes the matrix norm at double precision counts as zero.
bool Negligible(double value, double anorm) {
    const double sum = std::fabs(value) + anorm;
    return sum == anorm;
}

// Plane rotation of columns p and q over `count` rows:
// p := p*c + q*s, q := q*c - p*s.
void RotateColumns(double* p, double* q, int count, double c, double s) {
    for (int r = 0; r < count; ++r) {
        const double y = p[r];
        const double z = q[r];
        p[r] = y * c + z * s;
        q[r] = z * c - y * s;
    }
}

// The outcome of a decomposition given up because a stop was asked.
SvdOutcome Stopped(SvdOutcome outcome) {
    outcome.ok = false;
    outcome.stopped = true;
    outcome.message = "stopped";
    return outcome;
}

} // namespace

double SignOf(double a, double b) {
    return a >= 0.0 ? std::fabs(b) : -std::fabs(b);
}

namespace {

// The number of columns of a, or -1 when its rows differ in length.
int Columns(const ararofdoubleM& a) {
    const int n = a.empty() ? 0 : static_cast<int>(a[0].size());
    for (const arofdoubleM& row : a)
        if (static_cast<int>(row.size()) != n) return -1;
    return n;
}

SvdOutcome Ragged() {
    SvdOutcome outcome;
    outcome.ok = false;
    outcome.message = "matrix rows differ in length";
    return outcome;
}

// The decomposition of the m x n matrix a (rows of equal length) into u (m x n), sv (n) and
// vm (n x n), all on column storage.
SvdOutcome Decompose(const ararofdoubleM& a, int m, int n, ColumnMatrix& u, arofdoubleM& sv,
                     ColumnMatrix& vm, const StopFlag* stop) {
    SvdOutcome outcome;
    // A, then the Householder vectors, then U.
    for (int i = 0; i < m; ++i) {
        if (StopRequested(stop)) return Stopped(outcome);
        for (int j = 0; j < n; ++j) u(i, j) = a[i][j];
    }
    sv.assign(static_cast<std::size_t>(n), 0.0);       // the diagonal: the singular values
    arofdoubleM rv1(static_cast<std::size_t>(n), 0.0); // the superdiagonal, rv1[i] above sv[i]
    arofdoubleM rowWork(static_cast<std::size_t>(m), 0.0);
    std::vector<Extended> rowSums(static_cast<std::size_t>(m), 0.0L);

    // 1. Householder reduction to bidiagonal form.
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i < m) {
            // Reflection from the left, zeroing column i below the diagonal.
            double* ci = u.Column(i);
            Extended scaleSum = 0.0L;
            for (int k = i; k < m; ++k) scaleSum += std::fabs(ci[k]);
            scale = static_cast<double>(scaleSum);
            if (scale != 0.0) {
                Extended sum = 0.0L;
                for (int k = i; k < m; ++k) {
                    ci[k] /= scale;
                    sum += static_cast<Extended>(ci[k]) * ci[k];
                }
                const double s = static_cast<double>(sum);
                const double f = ci[i];
                g = -SignOf(f, std::sqrt(s));
                const double h = f * g - s;
                ci[i] = f - g;
                for (int j = l; j < n; ++j) {
                    // The stop is looked at once per column of work (m or n operations).
                    if (StopRequested(stop)) return Stopped(outcome);
                    double* cj = u.Column(j);
                    Extended dot = 0.0L;
                    for (int k = i; k < m; ++k) dot += static_cast<Extended>(ci[k]) * cj[k];
                    const double fj = static_cast<double>(dot) / h;
                    for (int k = i; k < m; ++k) cj[k] += fj * ci[k];
                }
                for (int k = i; k < m; ++k) ci[k] *= scale;
            }
        }
        sv[i] = scale * g;
        g = 0.0;
        scale = 0.0;
        if (i < m && i != n - 1) {
            // Reflection from the right, zeroing row i right of the superdiagonal.
            Extended scaleSum = 0.0L;
            for (int k = l; k < n; ++k) scaleSum += std::fabs(u(i, k));
            scale = static_cast<double>(scaleSum);
            if (scale != 0.0) {
                Extended sum = 0.0L;
                for (int k = l; k < n; ++k) {
                    u(i, k) /= scale;
                    sum += static_cast<Extended>(u(i, k)) * u(i, k);
                }
                const double s = static_cast<double>(sum);
                const double f = u(i, l);
                g = -SignOf(f, std::sqrt(s));
                const double h = f * g - s;
                u(i, l) = f - g;
                for (int k = l; k < n; ++k) rv1[k] = u(i, k) / h;
                // For every row j below i: s_j = sum over k of a[j][k] * a[i][k], then
                // a[j][k] += s_j * rv1[k]. The sums run over k in the same order for each
                // row; they are only gathered column by column.
                std::fill(rowSums.begin() + l, rowSums.end(), 0.0L);
                for (int k = l; k < n; ++k) {
                    if (StopRequested(stop)) return Stopped(outcome);
                    const double aik = u(i, k);
                    const double* ck = u.Column(k);
                    for (int j = l; j < m; ++j) rowSums[j] += static_cast<Extended>(ck[j]) * aik;
                }
                for (int j = l; j < m; ++j) rowWork[j] = static_cast<double>(rowSums[j]);
                for (int k = l; k < n; ++k) {
                    double* ck = u.Column(k);
                    const double r = rv1[k];
                    for (int j = l; j < m; ++j) ck[j] += rowWork[j] * r;
                }
                for (int k = l; k < n; ++k) u(i, k) *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(sv[i]) + std::fabs(rv1[i]));
    }

    // 2a. Accumulation of the right-hand transformations into V.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (g != 0.0 && i < m) {
                double* vi = vm.Column(i);
                // Double division avoids a possible underflow of a[i][l] * g.
                for (int j = l; j < n; ++j) vi[j] = (u(i, j) / u(i, l)) / g;
                for (int j = l; j < n; ++j) {
                    if (StopRequested(stop)) return Stopped(outcome);
                    double* vj = vm.Column(j);
                    Extended dot = 0.0L;
                    for (int k = l; k < n; ++k) dot += static_cast<Extended>(u(i, k)) * vj[k];
                    const double s = static_cast<double>(dot);
                    for (int k = l; k < n; ++k) vj[k] += s * vi[k];
                }
            }
            for (int j = l; j < n; ++j) {
                vm(i, j) = 0.0;
                vm(j, i) = 0.0;
            }
        }
        vm(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // 2b. Accumulation of the left-hand transformations into U, in place.
    for (int i = std::min(m, n) - 1; i >= 0; --i) {
        l = i + 1;
        g = sv[i];
        for (int j = l; j < n; ++j) u(i, j) = 0.0;
        double* ci = u.Column(i);
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j < n; ++j) {
                if (StopRequested(stop)) return Stopped(outcome);
                double* cj = u.Column(j);
                Extended dot = 0.0L;
                for (int k = l; k < m; ++k) dot += static_cast<Extended>(ci[k]) * cj[k];
                const double f = (static_cast<double>(dot) / ci[i]) * g;
                for (int k = i; k < m; ++k) cj[k] += f * ci[k];
            }
            for (int j = i; j < m; ++j) ci[j] *= g;
        } else {
            for (int j = i; j < m; ++j) ci[j] = 0.0;
        }
        ci[i] += 1.0;
    }

    // 3. Diagonalisation of the bidiagonal form, from the last singular value to the first.
    int sweeps = 0;
    for (int k = n - 1; k >= 0; --k) {
        sweeps = 1;
        for (;;) {
            if (StopRequested(stop)) return Stopped(outcome);
            // Test for splitting. rv1[0] is always 0, so the search stops at l = 0 at the
            // latest; that case is taken explicitly so that NaN cannot run it past the start.
            bool cancel = true;
            for (l = k; l >= 0; --l) {
                if (l == 0 || Negligible(rv1[l], anorm)) {
                    cancel = false;
                    break;
                }
                if (Negligible(sv[l - 1], anorm)) break;
            }
            if (cancel) {
                // sv[l-1] is negligible: cancel rv1[l] by rotations from the left.
                const int nm = l - 1;
                double c = 0.0;
                double s = 1.0;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (Negligible(f, anorm)) break;
                    const double gi = sv[i];
                    double h = RotationLength(f, gi);
                    sv[i] = h;
                    h = 1.0 / h;
                    c = gi * h;
                    s = -f * h;
                    RotateColumns(u.Column(nm), u.Column(i), m, c, s);
                }
            }
            double z = sv[k];
            if (l == k) {
                // Converged: make the singular value non-negative.
                if (z < 0.0) {
                    sv[k] = -z;
                    for (int j = 0; j < n; ++j) vm(j, k) = -vm(j, k);
                }
                break;
            }

            // One implicitly shifted QR sweep from l to k, the shift from the bottom 2x2 minor.
            double x = sv[l];
            const int nm = k - 1;
            double y = sv[nm];
            g = rv1[nm];
            double h = rv1[k];
            // The products of singular values in the shift are formed in extended precision,
            // so that they neither overflow nor underflow for values near the ends of the
            // double range.
            double f = static_cast<double>((Ext(y - z) * Ext(y + z) + Ext(g - h) * Ext(g + h)) /
                                           (2.0L * Ext(h) * Ext(y)));
            g = RotationLength(f, 1.0);
            f = static_cast<double>(
                (Ext(x - z) * Ext(x + z) + Ext(h) * (Ext(y / (f + SignOf(f, g))) - Ext(h))) /
                Ext(x));
            double c = 1.0;
            double s = 1.0;
            for (int j = l; j <= nm; ++j) {
                if (StopRequested(stop)) return Stopped(outcome);
                const int i = j + 1;
                g = rv1[i];
                y = sv[i];
                h = s * g;
                g = c * g;
                z = RotationLength(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                RotateColumns(vm.Column(j), vm.Column(i), n, c, s);
                z = RotationLength(f, h);
                sv[j] = z;
                if (z != 0.0) { // otherwise the rotation is arbitrary
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                RotateColumns(u.Column(j), u.Column(i), m, c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            sv[k] = x;

            ++sweeps;
            if (sweeps > kSvdMaxSweeps) {
                // The limit: the values reached stand. Only the sign is settled, together with
                // column k of V, so that w stays non-negative.
                outcome.converged = false;
                if (sv[k] < 0.0) {
                    sv[k] = -sv[k];
                    for (int j = 0; j < n; ++j) vm(j, k) = -vm(j, k);
                }
                break;
            }
        }
    }
    outcome.sweeps = sweeps;
    return outcome;
}

} // namespace

SvdOutcome SvdDecompose(ararofdoubleM& a, arofdoubleM& w, ararofdoubleM& v, const StopFlag* stop) {
    const int m = static_cast<int>(a.size());
    const int n = Columns(a);
    if (n < 0) return Ragged();
    ColumnMatrix u(m, n);
    ColumnMatrix vm(n, n);
    arofdoubleM sv;
    const SvdOutcome outcome = Decompose(a, m, n, u, sv, vm, stop);
    if (!outcome.ok) return outcome;

    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) a[i][j] = u(i, j);
    w = std::move(sv);
    v.assign(static_cast<std::size_t>(n), arofdoubleM(static_cast<std::size_t>(n), 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) v[i][j] = vm(i, j);
    return outcome;
}

bool SvdBackSubstitute(const ararofdoubleM& u, const arofdoubleM& w, const ararofdoubleM& v,
                       arofdoubleM& x, const arofdoubleM& b) {
    const std::size_t m = u.size();
    const std::size_t n = w.size();
    if (b.size() != m || v.size() != n) return false;
    for (const arofdoubleM& row : u)
        if (row.size() != n) return false;
    for (const arofdoubleM& row : v)
        if (row.size() != n) return false;

    arofdoubleM t(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        if (w[j] != 0.0) {
            double s = 0.0;
            for (std::size_t i = 0; i < m; ++i) s += u[i][j] * b[i];
            t[j] = s / w[j];
        }
    }
    arofdoubleM result(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < n; ++k) s += v[j][k] * t[k];
        result[j] = s;
    }
    x = std::move(result);
    return true;
}

bool SolveSvd(const ararofdoubleM& a, const arofdoubleM& b, arofdoubleM& x, const StopFlag* stop) {
    if (b.size() != a.size()) return false;
    const int m = static_cast<int>(a.size());
    const int n = Columns(a);
    if (n < 0) return false;
    // Decomposed and back-substituted on the column storage itself: a is read once, and no
    // copy of the matrix as rows is made (for the thousands of unknowns of a large section that
    // is hundreds of megabytes, before a stop could be looked at).
    ColumnMatrix u(m, n);
    ColumnMatrix vm(n, n);
    arofdoubleM w;
    if (!Decompose(a, m, n, u, w, vm, stop).ok) return false;
    double wMax = 0.0;
    for (double value : w) wMax = std::max(wMax, value);
    const double threshold = wMax * kSvdRelativeCutoff;
    for (double& value : w)
        if (!(value >= threshold)) value = 0.0;

    // As SvdBackSubstitute: t := diag(1/w) * U^T * b, x := V * t, the sums in the same order.
    const std::size_t columns = static_cast<std::size_t>(n);
    arofdoubleM t(columns, 0.0);
    for (int j = 0; j < n; ++j) {
        if (w[j] == 0.0) continue;
        const double* uj = u.Column(j);
        double s = 0.0;
        for (int i = 0; i < m; ++i) s += uj[i] * b[i];
        t[j] = s / w[j];
    }
    arofdoubleM result(columns, 0.0);
    for (int j = 0; j < n; ++j) {
        if (StopRequested(stop)) return false;
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += vm(j, k) * t[k];
        result[j] = s;
    }
    x = std::move(result);
    return true;
}

} // namespace kv
