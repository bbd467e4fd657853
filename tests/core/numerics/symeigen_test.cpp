/*
 * Tests DecomposeSymmetric on hand-built matrices and seeded random ones, both symmetric and Gram
 * (B·Bᵀ). Each result is checked for finite ascending eigenvalues, A·v = λ·v for every pair,
 * orthonormal vectors, and eigenvalue magnitudes that match the singular values SvdDecompose
 * gives. A second test runs the same matrix under one thread and under split policies and requires
 * equal bits. A third checks that a wrong input size is refused, that n = 0 succeeds empty, and
 * that a StopFlag already requested stops the run.
 */
#include "numerics/symeigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "numerics/parallel.h"
#include "numerics/svd.h"

namespace kv {
namespace {

// Column-by-column storage of a symmetric matrix given as rows.
std::vector<double> Flat(const ararofdoubleM& a) {
    // Appends the rows in order, so entry (i, j) lands at i·n + j; for a symmetric matrix that is
    // also its column order.
    std::vector<double> flat;
    for (const arofdoubleM& row : a) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

// A fixed seed gives the same matrix on every run, so a failing case can be reproduced.
ararofdoubleM RandomSymmetric(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // Only j ≤ i is drawn and each value is written to both mirror entries, so the result is
    // exactly symmetric.
    ararofdoubleM a(n, arofdoubleM(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) a[i][j] = a[j][i] = dist(gen);
    return a;
}

// B*B^T of a random n x k matrix: positive semi-definite of rank min(n, k).
ararofdoubleM RandomGram(std::size_t n, std::size_t k, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    ararofdoubleM b(n, arofdoubleM(k));
    for (auto& row : b)
        for (double& e : row) e = dist(gen);
    // The product is accumulated with +=, so the n x n result must start at zero.
    ararofdoubleM a(n, arofdoubleM(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t t = 0; t < k; ++t) a[i][j] += b[i][t] * b[j][t];
    return a;
}

// Takes the matrix by value and returns the scaled copy, leaving the caller's matrix unchanged.
ararofdoubleM Scaled(ararofdoubleM a, double factor) {
    for (arofdoubleM& row : a)
        for (double& e : row) e *= factor;
    return a;
}

TEST(SymmetricEigen, DecomposesWithOrthonormalVectorsAndAscendingValues) {
    struct Case {
        std::string what;
        ararofdoubleM a;
    };
    const Case cases[] = {
        {"1 x 1", {{-3.5}}},
        {"diagonal", {{3.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 2.0}}},
        {"2 x 2", {{2.0, 1.0}, {1.0, 2.0}}},
        {"zeros", ararofdoubleM(4, arofdoubleM(4, 0.0))},
        {"already tridiagonal", {{1.0, 2.0, 0.0}, {2.0, 1.0, 3.0}, {0.0, 3.0, 1.0}}},
        {"random 40", RandomSymmetric(40, 3)},
        {"random 300, its rotations applied in several batches", RandomSymmetric(300, 21)},
        {"rank-deficient Gram 50 of rank 12", RandomGram(50, 12, 5)},
        {"full Gram 60", RandomGram(60, 90, 9)},
        // Elements near the square root of the largest double (a geometry run with a huge
        // weight): no product of two of them may be formed.
        {"Gram 30 of elements near 1e252", Scaled(RandomGram(30, 40, 15), 1e252)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t n = c.a.size();
        // The matrix goes in as n·n values from Flat together with its order n.
        const SymmetricEigen eig = DecomposeSymmetric(Flat(c.a), n);
        ASSERT_TRUE(eig.ok);
        EXPECT_TRUE(eig.converged);
        ASSERT_EQ(eig.values.size(), n);
        // scale is max(1, n·max|a_ij|), a bound on the matrix norm that makes the residual
        // tolerances relative. The zeros case keeps 1, and the 1e252 Gram case gets a tolerance
        // near 1e-13·30·1e252·40.
        double scale = 1.0;
        for (const arofdoubleM& row : c.a)
            for (double e : row) scale = std::max(scale, std::fabs(e) * static_cast<double>(n));
        EXPECT_TRUE(std::is_sorted(eig.values.begin(), eig.values.end()));
        for (double e : eig.values) EXPECT_TRUE(std::isfinite(e));
        for (std::size_t i = 0; i < n; ++i) {
            // Vector(i) points at the n entries of the eigenvector paired with values[i].
            const double* v = eig.Vector(i);
            // A v = lambda v.
            for (std::size_t r = 0; r < n; ++r) {
                double av = 0.0;
                for (std::size_t k = 0; k < n; ++k) av += c.a[r][k] * v[k];
                EXPECT_NEAR(av, eig.values[i] * v[r], 1e-13 * scale) << i << ", " << r;
            }
            // Orthonormal.
            for (std::size_t j = 0; j <= i; ++j) {
                const double* w = eig.Vector(j);
                double dot = 0.0;
                for (std::size_t k = 0; k < n; ++k) dot += v[k] * w[k];
                // The orthonormality bound grows with the order: 1e-13 for n = 1, 3e-11 for n =
                // 300.
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-13 * static_cast<double>(n)) << i << j;
            }
        }
        // The eigenvalues' magnitudes are the singular values.
        ararofdoubleM u = c.a;
        // w receives the singular values and vs the right vectors; SvdDecompose works on u, a
        // copy, so c.a stays available.
        arofdoubleM w;
        ararofdoubleM vs;
        ASSERT_TRUE(SvdDecompose(u, w, vs).ok);
        arofdoubleM magnitudes(n);
        for (std::size_t i = 0; i < n; ++i) magnitudes[i] = std::fabs(eig.values[i]);
        // Both lists are sorted because only the ascending order of the eigenvalues is checked,
        // while their signs differ from the singular values.
        std::sort(magnitudes.begin(), magnitudes.end());
        std::sort(w.begin(), w.end());
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(magnitudes[i], w[i], 1e-13 * scale) << i;
    }
}

TEST(SymmetricEigen, ThreadsDoNotChangeTheResult) {
    // Orders around the blocks of four columns and of rows; 300 and 421 record their QL
    // rotations in several batches.
    struct Case {
        std::size_t n, k;
        unsigned seed;
    };
    // Each case is {order, inner dimension of the Gram product, seed}; k < n in 61 x 40 gives a
    // rank-deficient matrix.
    const Case cases[] = {{7, 9, 3}, {61, 40, 5}, {300, 200, 11}, {421, 421, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const ararofdoubleM a = RandomGram(c.n, c.k, c.seed);
        // SetParallelPolicy returns the policy it replaces, and that policy is restored after each
        // case.
        const ParallelPolicy before = SetParallelPolicy({1, false});
        const SymmetricEigen one = DecomposeSymmetric(Flat(a), a.size());
        ASSERT_TRUE(one.ok);
        for (const ParallelPolicy policy : {ParallelPolicy{2, true}, ParallelPolicy{5, true}}) {
            SetParallelPolicy(policy);
            const SymmetricEigen many = DecomposeSymmetric(Flat(a), a.size());
            ASSERT_TRUE(many.ok);
            // Exact equality: splitting the work must not change the order of any floating-point
            // sum.
            EXPECT_EQ(one.values, many.values) << policy.maxThreads;
            EXPECT_EQ(one.vectors, many.vectors) << policy.maxThreads;
        }
        SetParallelPolicy(before);
    }
}

TEST(SymmetricEigen, RefusesAWrongSizeAndGivesUpAtAStop) {
    // Three values cannot fill a 2 x 2 matrix, which needs four.
    EXPECT_FALSE(DecomposeSymmetric({1.0, 2.0, 3.0}, 2).ok);
    const SymmetricEigen empty = DecomposeSymmetric({}, 0);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.values.empty());

    StopFlag flag;
    // The stop is requested before the call, so the decomposition gives up with ok false, stopped
    // true and no values.
    flag.Request();
    const ararofdoubleM a = RandomGram(200, 200, 13);
    const SymmetricEigen stopped = DecomposeSymmetric(Flat(a), a.size(), &flag);
    EXPECT_FALSE(stopped.ok);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.values.empty());
}

} // namespace
} // namespace kv
