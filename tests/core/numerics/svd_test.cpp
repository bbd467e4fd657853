/*
 * Tests the singular value decomposition routines. SvdDecompose overwrites an m x n matrix with U,
 * fills n singular values w and an n x n V, and reports ok, converged, sweeps and a message.
 * SvdBackSubstitute solves from given factors, and SolveSvd solves a system through them with a
 * relative cut-off. Seeded random matrices, products and error measures let each test judge the
 * factors by reconstruction, orthonormality and counted rank rather than by fixed numbers. Further
 * tests cover empty, ragged, NaN, wide and extreme-scale input.
 */
#include "numerics/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

// The fixed seed repeats the same entries in [-1, 1] from run to run with the same standard
// library, so tolerances that pass once keep passing.
ararofdoubleM RandomMatrix(std::size_t rows, std::size_t cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    ararofdoubleM a(rows, arofdoubleM(cols));
    for (auto& row : a)
        for (double& e : row) e = dist(gen);
    return a;
}

// The inner size comes from b's row count, and a b with no rows gives zero columns; each row of a
// needs at least b.size() entries.
ararofdoubleM Multiply(const ararofdoubleM& a, const ararofdoubleM& b) {
    const std::size_t inner = b.size();
    const std::size_t cols = inner ? b[0].size() : 0;
    ararofdoubleM c(a.size(), arofdoubleM(cols, 0.0));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < inner; ++k)
            for (std::size_t j = 0; j < cols; ++j) c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Gives 0 for an empty matrix; the tests use it to scale their tolerances to the entries' size.
double MaxAbs(const ararofdoubleM& a) {
    double m = 0.0;
    for (const auto& row : a)
        for (double e : row) m = std::max(m, std::fabs(e));
    return m;
}

// Largest |(U diag(w) V^T)[i][j] - A[i][j]|.
double ReconstructionError(const ararofdoubleM& a, const ararofdoubleM& u, const arofdoubleM& w,
                           const ararofdoubleM& v) {
    double err = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < a[i].size(); ++j) {
            double s = 0.0;
            // v[j][k] is V^T[k][j], so the sum over the w.size() columns rebuilds entry (i, j).
            for (std::size_t k = 0; k < w.size(); ++k) s += u[i][k] * w[k] * v[j][k];
            err = std::max(err, std::fabs(s - a[i][j]));
        }
    }
    return err;
}

// Largest deviation of Q^T Q from the identity, over the columns listed in `cols`.
double OrthonormalityError(const ararofdoubleM& q, const std::vector<std::size_t>& cols) {
    double err = 0.0;
    for (std::size_t a : cols) {
        for (std::size_t b : cols) {
            double s = 0.0;
            for (const auto& row : q) s += row[a] * row[b];
            // Each pair of listed columns is compared with the identity, 1 on the diagonal and 0
            // elsewhere; restricting the list lets a wide matrix skip U columns whose singular
            // value is zero.
            err = std::max(err, std::fabs(s - (a == b ? 1.0 : 0.0)));
        }
    }
    return err;
}

std::vector<std::size_t> AllColumns(std::size_t n) {
    std::vector<std::size_t> cols(n);
    for (std::size_t i = 0; i < n; ++i) cols[i] = i;
    return cols;
}

struct DecomposeCase {
    std::string name;
    ararofdoubleM a;
    std::size_t rank; // expected number of singular values above 1e-12 of the largest
};

// Covers square, tall, single-column, low-rank, duplicate-column, negative-diagonal and graded
// input, each with the rank the counted singular values must show.
std::vector<DecomposeCase> DecomposeCases() {
    std::vector<DecomposeCase> cases;
    cases.push_back({"square 1x1", {{-2.5}}, 1});
    cases.push_back({"square 6x6", RandomMatrix(6, 6, 1), 6});
    cases.push_back({"square 25x25", RandomMatrix(25, 25, 2), 25});
    cases.push_back({"tall 40x7", RandomMatrix(40, 7, 3), 7});
    cases.push_back({"tall 200x30", RandomMatrix(200, 30, 4), 30});
    cases.push_back({"column 9x1", RandomMatrix(9, 1, 5), 1});
    // Rank 3 in a 12 x 8 matrix and rank 2 in an 8 x 8 one: products of thin random factors.
    cases.push_back(
        {"rank-deficient 12x8", Multiply(RandomMatrix(12, 3, 6), RandomMatrix(3, 8, 7)), 3});
    cases.push_back(
        {"rank-deficient 8x8", Multiply(RandomMatrix(8, 2, 8), RandomMatrix(2, 8, 9)), 2});
    // Two equal columns.
    ararofdoubleM dup = RandomMatrix(10, 5, 10);
    // Column 4 copies column 1, so five columns carry only four independent directions.
    for (auto& row : dup) row[4] = row[1];
    cases.push_back({"duplicate column 10x5", dup, 4});
    cases.push_back(
        {"negative diagonal", {{-3.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, -1.0}}, 3});
    // Entries from 1e6 down to 1e-9: three singular values must stay above 1e-12 of the largest
    // and the fourth must fall below it.
    cases.push_back({"graded 4x4",
                     {{1e6, 1.0, 0.0, 0.0},
                      {0.0, 1.0, 1e-3, 0.0},
                      {0.0, 0.0, 1e-6, 2.0},
                      {0.0, 0.0, 0.0, -1e-9}},
                     3}); // the smallest value is about 5e-22 of the largest
    return cases;
}

TEST(SvdDecompose, ReproducesTheMatrixWithOrthonormalFactors) {
    for (const DecomposeCase& c : DecomposeCases()) {
        SCOPED_TRACE(c.name);
        const std::size_t m = c.a.size();
        const std::size_t n = c.a[0].size();
        // u starts as a copy of the matrix and is overwritten with U, so c.a stays intact for the
        // reconstruction check.
        ararofdoubleM u = c.a;
        arofdoubleM w;
        ararofdoubleM v;
        const SvdOutcome outcome = SvdDecompose(u, w, v);
        ASSERT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.converged);
        EXPECT_EQ(outcome.sweeps, 1);
        ASSERT_EQ(u.size(), m);
        for (const auto& row : u) ASSERT_EQ(row.size(), n);
        ASSERT_EQ(w.size(), n);
        ASSERT_EQ(v.size(), n);
        for (const auto& row : v) ASSERT_EQ(row.size(), n);

        for (double value : w) EXPECT_GE(value, 0.0);
        // Tolerances grow with m + n because rounding accumulates over more rotations; for tall
        // 200x30 the bound is 1e-13 × 230 = 2.3e-11 times the scale, which is at least 1.
        const double scale = std::max(1.0, MaxAbs(c.a));
        EXPECT_LE(ReconstructionError(c.a, u, w, v), 1e-13 * scale * static_cast<double>(m + n));
        EXPECT_LE(OrthonormalityError(u, AllColumns(n)), 1e-13 * static_cast<double>(m + n));
        EXPECT_LE(OrthonormalityError(v, AllColumns(n)), 1e-13 * static_cast<double>(n + 1));

        const double wMax = *std::max_element(w.begin(), w.end());
        // The counted rank, the values above 1e-12 of the largest, must match; for 12x8 built from
        // a 3-wide product it is 3.
        const auto rank = static_cast<std::size_t>(
            std::count_if(w.begin(), w.end(), [&](double x) { return x > 1e-12 * wMax; }));
        EXPECT_EQ(rank, c.rank);
    }
}

TEST(SvdDecompose, SingularValuesOfADiagonalMatrixAreItsMagnitudes) {
    ararofdoubleM a{{-3.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, -1.0}};
    arofdoubleM w;
    ararofdoubleM v;
    // Because the order of w is not fixed, it is sorted first; exact equality means the magnitudes
    // 3, 2, 1 come out without rounding.
    ASSERT_TRUE(SvdDecompose(a, w, v).converged);
    arofdoubleM sorted = w;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (arofdoubleM{1.0, 2.0, 3.0}));
}

// A 4x9 matrix still gives nine values and a 9x9 orthonormal V, but at most four values can be
// nonzero, so U is checked only on those live columns; 13 is m + n.
TEST(SvdDecompose, WideMatrixHasAtMostRowsManyNonZeroValues) {
    const ararofdoubleM a = RandomMatrix(4, 9, 11);
    ararofdoubleM u = a;
    arofdoubleM w;
    ararofdoubleM v;
    ASSERT_TRUE(SvdDecompose(u, w, v).ok);
    ASSERT_EQ(w.size(), 9u);
    EXPECT_LE(ReconstructionError(a, u, w, v), 1e-13 * 13);
    EXPECT_LE(OrthonormalityError(v, AllColumns(9)), 1e-13 * 13);
    std::vector<std::size_t> live;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (w[k] > 1e-12) live.push_back(k);
    EXPECT_EQ(live.size(), 4u);
    EXPECT_LE(OrthonormalityError(u, live), 1e-13 * 13);
}

TEST(SvdDecompose, ZeroMatrixGivesZeroSingularValues) {
    ararofdoubleM a(5, arofdoubleM(3, 0.0));
    arofdoubleM w;
    ararofdoubleM v;
    ASSERT_TRUE(SvdDecompose(a, w, v).ok);
    EXPECT_EQ(w, (arofdoubleM{0.0, 0.0, 0.0}));
    // The zero matrix must give a V whose products are exactly 0 or 1, with no rounding at all.
    EXPECT_EQ(OrthonormalityError(v, AllColumns(3)), 0.0);
}

// Both a matrix with no rows and one with empty rows succeed with zero sweeps; the pre-filled w
// and v are cleared and a stays as it was.
TEST(SvdDecompose, EmptyMatricesGiveEmptyFactors) {
    for (const ararofdoubleM& empty : {ararofdoubleM{}, ararofdoubleM(3, arofdoubleM{})}) {
        ararofdoubleM a = empty;
        arofdoubleM w{1.0};
        ararofdoubleM v{{1.0}};
        const SvdOutcome outcome = SvdDecompose(a, w, v);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.sweeps, 0);
        EXPECT_TRUE(w.empty());
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(a, empty);
    }
}

// Ragged rows are refused with a message, and all three arguments keep their contents, so the
// shape is checked before anything is written.
TEST(SvdDecompose, RefusesRaggedRowsAndChangesNothing) {
    ararofdoubleM a{{1.0, 2.0}, {3.0}};
    const ararofdoubleM before = a;
    arofdoubleM w{7.0};
    ararofdoubleM v{{8.0}};
    const SvdOutcome outcome = SvdDecompose(a, w, v);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(a, before);
    EXPECT_EQ(w, (arofdoubleM{7.0}));
    EXPECT_EQ(v, (ararofdoubleM{{8.0}}));
}

// A NaN entry keeps ok true, sets converged to false and still sizes w to the column count, so
// non-convergence is a flag rather than an error.
TEST(SvdDecompose, NanInputEndsAtTheSweepLimitWithoutError) {
    ararofdoubleM a = RandomMatrix(4, 3, 12);
    a[1][2] = std::numeric_limits<double>::quiet_NaN();
    arofdoubleM w;
    ararofdoubleM v;
    const SvdOutcome outcome = SvdDecompose(a, w, v);
    EXPECT_TRUE(outcome.ok);
    EXPECT_FALSE(outcome.converged);
    EXPECT_EQ(w.size(), 3u);
}

TEST(SvdDecompose, HugeAndTinyEntriesNeitherOverflowNorUnderflow) {
    // Squares of these entries leave the double range; the rotation lengths must not.
    for (double s : {1e200, 1e-200}) {
        SCOPED_TRACE(s);
        ararofdoubleM a = RandomMatrix(6, 4, 13);
        for (auto& row : a)
            for (double& e : row) e *= s;
        ararofdoubleM u = a;
        arofdoubleM w;
        ararofdoubleM v;
        ASSERT_TRUE(SvdDecompose(u, w, v).ok);
        for (double value : w) EXPECT_TRUE(std::isfinite(value));
        EXPECT_LE(ReconstructionError(a, u, w, v), 1e-12 * MaxAbs(a));
        EXPECT_LE(OrthonormalityError(u, AllColumns(4)), 1e-12);
    }
}

TEST(SvdBackSubstitute, ZeroSingularValueContributesNothing) {
    // U = I (3x2), w = (2, 0), V = I: x = (b0 / 2, 0).
    const ararofdoubleM u{{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}};
    const ararofdoubleM v{{1.0, 0.0}, {0.0, 1.0}};
    arofdoubleM x;
    // b's 6 over w = 2 gives 3, and the second direction has w = 0, so its 5 adds nothing instead
    // of dividing by zero.
    ASSERT_TRUE(SvdBackSubstitute(u, {2.0, 0.0}, v, x, {6.0, 5.0, 4.0}));
    EXPECT_EQ(x, (arofdoubleM{3.0, 0.0}));
}

// b must have one entry per row of u, w one per column, and v must be n x n; x keeps its 42 after
// every refusal.
TEST(SvdBackSubstitute, RefusesShapesThatDoNotFit) {
    const ararofdoubleM u{{1.0, 0.0}, {0.0, 1.0}};
    const ararofdoubleM v{{1.0, 0.0}, {0.0, 1.0}};
    arofdoubleM x{42.0};
    EXPECT_FALSE(SvdBackSubstitute(u, {1.0, 1.0}, v, x, {1.0}));                 // b too short
    EXPECT_FALSE(SvdBackSubstitute(u, {1.0}, v, x, {1.0, 1.0}));                 // w too short
    EXPECT_FALSE(SvdBackSubstitute(u, {1.0, 1.0}, {{1.0, 0.0}}, x, {1.0, 1.0})); // v 1x2
    EXPECT_EQ(x, (arofdoubleM{42.0}));
}

struct SolveCase {
    std::string name;
    ararofdoubleM a;
    arofdoubleM b;
    arofdoubleM expected;
};

// Singular values below 1e-4 of the largest are treated as zero. For 0.99e-4 the entry 2e-4 /
// 0.99e-4 ≈ 2.02 becomes 0, while exactly 1e-4 keeps 2e-4 / 1e-4 = 2. For 5e-4 against 100 the
// ratio is 5e-6, so that entry is dropped, leaving 100/100 and 4/2. For 5e-9 against 1e-8 the
// ratio is 0.5, so both entries are kept: 1e-8 / 1e-8 = 1 and 1e-8 / 5e-9 = 2.
TEST(SolveSvd, RelativeCutOffAtOneTenThousandth) {
    const std::vector<SolveCase> cases = {
        {"1 and 1e-5: the weak entry is dropped",
         {{1.0, 0.0}, {0.0, 1e-5}},
         {3.0, 4.0},
         {3.0, 0.0}},
        {"the weak entry first", {{1e-5, 0.0}, {0.0, 1.0}}, {4.0, 3.0}, {0.0, 3.0}},
        {"exactly 1e-4 of the largest is kept", {{1.0, 0.0}, {0.0, 1e-4}}, {3.0, 2e-4}, {3.0, 2.0}},
        {"just below 1e-4 is dropped", {{1.0, 0.0}, {0.0, 0.99e-4}}, {3.0, 2e-4}, {3.0, 0.0}},
        {"1e-6 would pass a 1e-6 cut-off, not this one",
         {{100.0, 0.0, 0.0}, {0.0, 5e-4, 0.0}, {0.0, 0.0, 2.0}},
         {100.0, 1.0, 4.0},
         {1.0, 0.0, 2.0}},
        {"relative to the largest, not absolute",
         {{1e-8, 0.0}, {0.0, 5e-9}},
         {1e-8, 1e-8},
         {1.0, 2.0}},
        {"matrix of zeros", {{0.0, 0.0}, {0.0, 0.0}}, {1.0, 2.0}, {0.0, 0.0}},
        {"symmetric positive definite",
         {{4.0, 1.0, 0.0}, {1.0, 3.0, 1.0}, {0.0, 1.0, 2.0}},
         {6.0, 10.0, 8.0},
         {1.0, 2.0, 3.0}},
    };
    for (const SolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        arofdoubleM x;
        ASSERT_TRUE(SolveSvd(c.a, c.b, x));
        ASSERT_EQ(x.size(), c.expected.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i], c.expected[i], 1e-12 * std::max(1.0, std::fabs(c.expected[i])));
    }
}

TEST(SolveSvd, LeavesItsMatrixUnchanged) {
    const ararofdoubleM original = RandomMatrix(5, 5, 14);
    ararofdoubleM a = original;
    arofdoubleM x;
    ASSERT_TRUE(SolveSvd(a, {1.0, 2.0, 3.0, 4.0, 5.0}, x));
    // The solver must work on its own copy, since the caller's matrix has to compare equal
    // afterwards.
    EXPECT_EQ(a, original);
}

TEST(SolveSvd, DropsAWeakDirectionOfARotatedMatrix) {
    // A = Q diag(3, 1e-6, 0.5) Q^T with Q orthogonal: the solution is the sum over the two
    // strong directions q_k (q_k . b) / s_k; the direction of 1e-6 is dropped.
    ararofdoubleM q = RandomMatrix(3, 3, 15);
    arofdoubleM unused;
    ararofdoubleM unusedV;
    // Decomposing q in place leaves its U, whose columns are orthonormal, in q.
    ASSERT_TRUE(SvdDecompose(q, unused, unusedV).ok); // U of a random matrix is orthogonal
    const arofdoubleM s{3.0, 1e-6, 0.5};
    ararofdoubleM a(3, arofdoubleM(3, 0.0));
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) a[i][j] += q[i][k] * s[k] * q[j][k];
    const arofdoubleM b{1.0, -2.0, 0.5};

    arofdoubleM expected(3, 0.0);
    // Index 1 is skipped because 1e-6 / 3 ≈ 3.3e-7 of the largest falls below the 1e-4 cut-off;
    // the looser 1e-9 tolerance allows for rounding in Q.
    for (std::size_t k : {0u, 2u}) {
        double qb = 0.0;
        for (std::size_t i = 0; i < 3; ++i) qb += q[i][k] * b[i];
        for (std::size_t i = 0; i < 3; ++i) expected[i] += q[i][k] * qb / s[k];
    }
    arofdoubleM x;
    ASSERT_TRUE(SolveSvd(a, b, x));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-9);
}

TEST(SolveSvd, OverdeterminedSystemGivesTheLeastSquaresSolution) {
    // The residual of the least-squares solution is orthogonal to the columns of A.
    const ararofdoubleM a = RandomMatrix(30, 4, 16);
    arofdoubleM b(30);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(static_cast<double>(i));
    arofdoubleM x;
    ASSERT_TRUE(SolveSvd(a, b, x));
    ASSERT_EQ(x.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        double dot = 0.0;
        for (std::size_t i = 0; i < 30; ++i) {
            double r = b[i];
            for (std::size_t k = 0; k < 4; ++k) r -= a[i][k] * x[k];
            dot += a[i][j] * r;
        }
        EXPECT_NEAR(dot, 0.0, 1e-12);
    }
}

TEST(SolveSvd, RefusesBadShapesAndLeavesXUntouched) {
    arofdoubleM x{5.0};
    // b has one entry for two rows; the next call has a ragged second row. Neither refusal may
    // change x.
    EXPECT_FALSE(SolveSvd({{1.0, 0.0}, {0.0, 1.0}}, {1.0}, x));
    EXPECT_FALSE(SolveSvd({{1.0, 0.0}, {1.0}}, {1.0, 1.0}, x));
    EXPECT_EQ(x, (arofdoubleM{5.0}));
    // The empty system succeeds and clears x, which held 5.0.
    EXPECT_TRUE(SolveSvd({}, {}, x));
    EXPECT_TRUE(x.empty());
}

// The result is |b| carrying the sign of a; negative zero counts as non-negative, just like zero.
TEST(SignOf, TakesTheSignOfTheFirstArgument) {
    EXPECT_EQ(SignOf(2.0, -3.0), 3.0);
    EXPECT_EQ(SignOf(-2.0, 3.0), -3.0);
    EXPECT_EQ(SignOf(0.0, -3.0), 3.0);
    EXPECT_EQ(SignOf(-0.0, -3.0), 3.0);
}

} // namespace
} // namespace kv
