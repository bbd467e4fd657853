/*
 * Checks the cubic spline routines by their results. SplineCoefficients fills per-knot arrays b, c
 * and d, where c is half the second derivative. SplineInterpolate fits and evaluates in one call,
 * and SplineValue evaluates from stored coefficients. SplineEvaluator does the same as SplineValue
 * but remembers the interval of its last lookup. The tests cover exactness on lines and cubics,
 * continuity at the knots, the end conditions, and NaN or false on bad input. They also check that
 * the stateful evaluator returns the same bits as the stateless search in any probe order and for
 * any spline.
 */
#include "numerics/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace kv {
namespace {

// Groups the three output arrays so a test fits once and reads all of them; segment i at x[i] + h
// has the value y[i] + h(b + h(c + h d)), as the continuity test evaluates it.
struct Coefficients {
    arofdoubleM b, c, d;
};

// A failed fit marks the current test as failed without stopping it, and the arrays are returned
// in whatever state the call left them.
Coefficients Fit(const arofdoubleM& x, const arofdoubleM& y) {
    Coefficients k;
    EXPECT_TRUE(SplineCoefficients(x, y, k.b, k.c, k.d));
    return k;
}

// Every sample lies on y = 3 - 0.75x, so the spline must give that line everywhere, even at -10
// and 100 far outside [-1, 6]; the tolerance grows with |t| because evaluation rounding scales
// with it.
TEST(SplineInterpolate, FourCollinearPointsGiveTheLineInsideAndOutside) {
    const arofdoubleM x{-1.0, 0.5, 2.0, 6.0};
    arofdoubleM y;
    for (double xi : x) y.push_back(3.0 - 0.75 * xi);
    for (double t : {-10.0, -1.0, 0.0, 0.5, 1.3, 2.0, 5.9, 6.0, 8.0, 100.0}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(SplineInterpolate(x, y, t), 3.0 - 0.75 * t, 1e-12 * (1.0 + std::fabs(t)));
    }
    const Coefficients k = Fit(x, y);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(k.b[i], -0.75, 1e-14);
        EXPECT_NEAR(k.c[i], 0.0, 1e-14);
        EXPECT_NEAR(k.d[i], 0.0, 1e-14);
    }
}

// The slope (4 - 10) / (3 - 1) = -3 gives 10 - 3(t - 1), e.g. -8 at t = 7; exact array equality
// means the two-point fit sets c and d to exactly zero at both knots.
TEST(SplineInterpolate, TwoPointsInterpolateAndExtrapolateLinearly) {
    const arofdoubleM x{1.0, 3.0};
    const arofdoubleM y{10.0, 4.0};
    for (double t : {-2.0, 1.0, 2.0, 3.0, 7.0})
        EXPECT_DOUBLE_EQ(SplineInterpolate(x, y, t), 10.0 - 3.0 * (t - 1.0)) << t;
    const Coefficients k = Fit(x, y);
    EXPECT_EQ(k.b, (arofdoubleM{-3.0, -3.0}));
    EXPECT_EQ(k.c, (arofdoubleM{0.0, 0.0}));
    EXPECT_EQ(k.d, (arofdoubleM{0.0, 0.0}));
}

// Spacings 1 and 2 give slopes D0 = 2 and D1 = -0.5, so the natural spline has M1 = 6(-2.5)/6 =
// -2.5, which makes c[1] = -1.25; the first knot must be exactly zero.
TEST(SplineCoefficients, ThreePointsHaveZeroSecondDerivativeAtBothEnds) {
    const arofdoubleM x{0.0, 1.0, 3.0};
    const arofdoubleM y{0.0, 2.0, 1.0};
    const Coefficients k = Fit(x, y);
    EXPECT_EQ(k.c[0], 0.0);
    // s'' at x[2] from the second cubic: 2c + 6dh.
    EXPECT_NEAR(2.0 * k.c[1] + 6.0 * k.d[1] * 2.0, 0.0, 1e-14);
    // c[2] belongs to the last knot, so twice it is the second derivative there.
    EXPECT_NEAR(2.0 * k.c[2], 0.0, 1e-14);
    // Natural spline by hand: M1 = 6 (D1 - D0) / (2 (h0 + h1)), D0 = 2, D1 = -0.5, h = 1, 2.
    EXPECT_NEAR(2.0 * k.c[1], 6.0 * (-0.5 - 2.0) / 6.0, 1e-14);
    // The spline passes through every data point to within a few ulps.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(SplineInterpolate(x, y, x[i]), y[i]);
}

TEST(SplineInterpolate, ReproducesACubicExactly) {
    // The end conditions take the third derivative from the cubics through the end points, so a
    // cubic is reproduced, extrapolation included.
    auto p = [](double t) { return 1.0 - 2.0 * t + 0.5 * t * t + 0.25 * t * t * t; };
    const arofdoubleM x{-2.0, -0.5, 0.0, 1.5, 2.0, 4.0, 4.5};
    arofdoubleM y;
    for (double xi : x) y.push_back(p(xi));
    // The probes run from -4 to just below 6 in steps of 0.37, past both ends of the uneven knots
    // spanning [-2, 4.5].
    for (double t = -4.0; t <= 6.0; t += 0.37)
        EXPECT_NEAR(SplineInterpolate(x, y, t), p(t), 1e-11) << t;
}

TEST(SplineCoefficients, InterpolatesWithContinuousDerivativesAndMatchedEndThirdDerivatives) {
    const arofdoubleM x{0.0, 0.7, 1.1, 2.5, 3.0, 4.2, 5.0, 7.5};
    const arofdoubleM y{1.0, -0.3, 2.2, 0.4, 0.9, 3.1, -1.0, 0.2};
    const Coefficients k = Fit(x, y);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE(i);
        const double h = x[i + 1] - x[i];
        // Value, slope b + 2ch + 3dh² and half curvature c + 3dh at the right end of each segment
        // must equal the next segment's starting data.
        EXPECT_NEAR(y[i] + h * (k.b[i] + h * (k.c[i] + h * k.d[i])), y[i + 1], 1e-12);
        EXPECT_NEAR(k.b[i] + h * (2.0 * k.c[i] + 3.0 * h * k.d[i]), k.b[i + 1], 1e-12);
        EXPECT_NEAR(k.c[i] + 3.0 * h * k.d[i], k.c[i + 1], 1e-12);
    }
    // d is a sixth of the third derivative, which at the ends equals the third divided
    // difference of the first, respectively last, four points.
    auto thirdDifference = [&](std::size_t i) {
        // Each level divides by the span of the points it covers: dd1 spans two points, dd2 three,
        // and the outer result four.
        auto dd1 = [&](std::size_t j) { return (y[j + 1] - y[j]) / (x[j + 1] - x[j]); };
        auto dd2 = [&](std::size_t j) { return (dd1(j + 1) - dd1(j)) / (x[j + 2] - x[j]); };
        return (dd2(i + 1) - dd2(i)) / (x[i + 3] - x[i]);
    };
    EXPECT_NEAR(k.d[0], thirdDifference(0), 1e-12);
    // The last segment is n - 2 and uses points n - 4 to n - 1; the last knot's d must copy it
    // exactly.
    EXPECT_NEAR(k.d[n - 2], thirdDifference(n - 4), 1e-12);
    EXPECT_EQ(k.d[n - 1], k.d[n - 2]);
}

// With zero or one point the call returns false and neither resizes nor clears the pre-filled
// outputs; x serves as both abscissae and ordinates.
TEST(SplineCoefficients, FewerThanTwoPointsLeaveTheOutputsAsAllocated) {
    for (const arofdoubleM& x : {arofdoubleM{}, arofdoubleM{2.0}}) {
        arofdoubleM b{9.0}, c{8.0}, d{7.0};
        EXPECT_FALSE(SplineCoefficients(x, x, b, c, d));
        EXPECT_EQ(b, (arofdoubleM{9.0}));
        EXPECT_EQ(c, (arofdoubleM{8.0}));
        EXPECT_EQ(d, (arofdoubleM{7.0}));
    }
    // A single point is treated as a constant for any t, while an empty set has no value and gives
    // NaN.
    EXPECT_EQ(SplineInterpolate({2.0}, {5.0}, 10.0), 5.0);
    EXPECT_TRUE(std::isnan(SplineInterpolate({}, {}, 1.0)));
}

TEST(SplineCoefficients, RefusesAbscissaeThatDoNotStrictlyIncrease) {
    struct Case {
        std::string name;
        arofdoubleM x, y;
    };
    const Case cases[] = {
        {"repeated abscissa", {0.0, 1.0, 1.0, 2.0}, {0.0, 1.0, 2.0, 3.0}},
        {"decreasing", {3.0, 2.0, 1.0}, {0.0, 1.0, 2.0}},
        {"NaN abscissa", {0.0, NAN, 2.0, 3.0}, {0.0, 1.0, 2.0, 3.0}},
        {"y shorter than x", {0.0, 1.0, 2.0}, {0.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arofdoubleM b, cc, d;
        // A NaN abscissa and a y of the wrong length are rejected just like a repeat or a
        // decrease, and the outputs stay empty, with no partial fill.
        EXPECT_FALSE(SplineCoefficients(c.x, c.y, b, cc, d));
        EXPECT_TRUE(b.empty());
        EXPECT_TRUE(std::isnan(SplineInterpolate(c.x, c.y, 0.5)));
    }
}

TEST(SplineValue, MismatchedArraysGiveNan) {
    const arofdoubleM x{0.0, 1.0, 2.0};
    const arofdoubleM full{0.0, 0.0, 0.0};
    // The last array has one entry against three knots, so the lengths disagree; an empty set or a
    // NaN abscissa also gives NaN.
    EXPECT_TRUE(std::isnan(SplineValue(x, full, full, full, {0.0}, 0.5)));
    EXPECT_TRUE(std::isnan(SplineValue({}, {}, {}, {}, {}, 0.5)));
    EXPECT_TRUE(std::isnan(SplineValue(x, full, full, full, full, NAN)));
}

// Abscissae used below: the knots themselves, points between, outside on both sides, in an
// order that jumps back and forth.
const double kProbe[] = {0.0, 0.35, 3.0, -1.0, 2.5, 2.5, 9.0, 7.5, 0.7, 7.49, 1.1, 5.0, 4.2, 0.2};

// Two passes make the second begin from the interval the first left behind, and EXPECT_EQ demands
// identical doubles.
TEST(SplineEvaluator, AgreesBitForBitWithTheStatelessSearch) {
    const arofdoubleM x{0.0, 0.7, 1.1, 2.5, 3.0, 4.2, 5.0, 7.5};
    const arofdoubleM y{1.0, -0.3, 2.2, 0.4, 0.9, 3.1, -1.0, 0.2};
    const Coefficients k = Fit(x, y);
    SplineEvaluator evaluator;
    for (int pass = 0; pass < 2; ++pass) {
        for (double t : kProbe)
            EXPECT_EQ(evaluator.Value(x, y, k.b, k.c, k.d, t), SplineValue(x, y, k.b, k.c, k.d, t))
                << t;
    }
    // At a knot the interval starting there is used, as the bisection decides.
    evaluator.Value(x, y, k.b, k.c, k.d, 2.4);
    // After 2.4 in interval 2, the knot 2.5 is x[3], so the evaluator must move on to interval 3.
    evaluator.Value(x, y, k.b, k.c, k.d, 2.5);
    EXPECT_EQ(evaluator.Interval(), 3u);
    evaluator.Value(x, y, k.b, k.c, k.d, 100.0);
    // Beyond the last knot the index is x.size() - 1 = 7, not the last segment 6.
    EXPECT_EQ(evaluator.Interval(), x.size() - 1);
    evaluator.Value(x, y, k.b, k.c, k.d, -100.0);
    EXPECT_EQ(evaluator.Interval(), 0u);
}

TEST(SplineEvaluator, InterleavedEvaluatorsMatchSeparateOnes) {
    const arofdoubleM xa{0.0, 0.7, 1.1, 2.5, 3.0, 4.2, 5.0, 7.5};
    const arofdoubleM ya{1.0, -0.3, 2.2, 0.4, 0.9, 3.1, -1.0, 0.2};
    const arofdoubleM xb{-1.0, 0.5, 2.5, 3.5, 8.0};
    const arofdoubleM yb{0.0, 4.0, -2.0, 1.0, 1.5};
    const Coefficients ka = Fit(xa, ya);
    const Coefficients kb = Fit(xb, yb);

    // Separate: each spline evaluated alone by its own evaluator.
    std::vector<double> aloneA, aloneB;
    SplineEvaluator soloA, soloB;
    for (double t : kProbe) aloneA.push_back(soloA.Value(xa, ya, ka.b, ka.c, ka.d, t));
    for (double t : kProbe) aloneB.push_back(soloB.Value(xb, yb, kb.b, kb.c, kb.d, t));

    // Interleaved: two evaluators taking turns, and one evaluator shared by both splines (the
    // situation a single remembered interval for the whole program would get wrong).
    SplineEvaluator first, second, shared;
    for (std::size_t i = 0; i < std::size(kProbe); ++i) {
        const double t = kProbe[i];
        // tb walks kProbe backwards, so the second evaluator sees the opposite order.
        const double tb = kProbe[std::size(kProbe) - 1 - i];
        SCOPED_TRACE(i);
        EXPECT_EQ(first.Value(xa, ya, ka.b, ka.c, ka.d, t), aloneA[i]);
        EXPECT_EQ(second.Value(xb, yb, kb.b, kb.c, kb.d, tb), aloneB[std::size(kProbe) - 1 - i]);
        EXPECT_EQ(shared.Value(xa, ya, ka.b, ka.c, ka.d, t), aloneA[i]);
        // One evaluator alternates between splines of 8 and 5 knots, so the interval it remembers
        // may be out of range or wrong for the other spline, yet both results must still match.
        EXPECT_EQ(shared.Value(xb, yb, kb.b, kb.c, kb.d, t), aloneB[i]);
    }
}

} // namespace
} // namespace kv
