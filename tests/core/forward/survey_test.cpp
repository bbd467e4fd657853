/*
 * Tests the survey routines that turn loaded observation records into model coordinates. They
 * cover the default Survey values, topography interpolation, placing stations as depths below a
 * datum (from absolute elevations, relative elevations or none), the observation height, point
 * series, topography as section depths, stable sorting by x, deriving the model box from the
 * present sets, and building a synthetic survey. Rec makes a record whose z holds the file
 * elevation. WithTopography wraps records in a Survey with a three-point ground and the kept
 * elevation copies. Each test fills a Survey, calls one routine and checks z, datum or box.
 */
#include "forward/survey.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace kv {
namespace {

// A record read with the file elevation `elevation` (z as the reader leaves it).
ObservationRecord Rec(double x, double elevation, double observed = 0.0) {
    // observed defaults to 0; calculated keeps its default.
    ObservationRecord r;
    r.x = x;
    r.observed = observed;
    r.z = elevation;
    return r;
}

// Collects z from each record in order. The tests use it both to seed the kept elevations and to
// check whether z was left unconverted.
arofdoubleM ElevationsOf(const tdata& data) {
    arofdoubleM e;
    for (const ObservationRecord& r : data) e.push_back(r.z);
    return e;
}

// Ground rising from 100 m at x = 0 to 120 m at x = 500, falling to 110 m at x = 1000.
Survey WithTopography(tdata gravity, tdata magnetic = {}) {
    Survey s;
    s.gravity = std::move(gravity);
    s.magnetic = std::move(magnetic);
    // The elevations are copied before any conversion, so tests can check they are kept unchanged
    // afterwards.
    s.gravityElevations = ElevationsOf(s.gravity);
    s.magneticElevations = ElevationsOf(s.magnetic);
    // Here the present flags follow emptiness; other tests set them directly.
    s.gravityPresent = !s.gravity.empty();
    s.magneticPresent = !s.magnetic.empty();
    // Points are (x, height) pairs. Their highest height, 120, becomes the datum.
    s.topography = {{0, 100}, {500, 120}, {1000, 110}};
    s.topographyPresent = true;
    return s;
}

TEST(Survey, Defaults) {
    const Survey s;
    EXPECT_FALSE(s.gravityPresent || s.magneticPresent || s.observedLoaded || s.calculatedValid);
    EXPECT_FALSE(s.topographyPresent || s.relativeElevations || s.configurationPresent);
    EXPECT_EQ(s.datum, 0.0);
    EXPECT_EQ(s.magnitude, 55000.0);
    EXPECT_EQ(s.inclination, 0);
    EXPECT_EQ(s.declination, 0);
    EXPECT_EQ(s.profileAzimuth, 0);
    EXPECT_EQ(s.observationHeight, 1.0);
    // The box a survey starts with is the model's (the section's model owns it).
    EXPECT_EQ(ModelState{}.box, (ModelBox{0.0, 1000.0, 0.0, 100.0}));
}

// Worked values: x = 250 lies halfway from 100 to 120, giving 110, and x = 750 lies halfway from
// 120 to 110, giving 115. Beyond either end the end height holds.
TEST(TopographyHeight, InterpolatesAndHoldsTheEnds) {
    const arofcomplexM topo{{0, 100}, {500, 120}, {1000, 110}};
    struct Case {
        double x, height;
    } cases[] = {{-50, 100}, {0, 100}, {250, 110}, {500, 120}, {750, 115}, {1000, 110}, {2e3, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(TopographyHeight(topo, c.x), c.height);
    }
    EXPECT_EQ(TopographyHeight({}, 10.0), 0.0);
}

TEST(PlaceObservationPoints, WithoutTopographyTakesTheFileElevationAsZ) {
    Survey s;
    s.gravity = {Rec(0, -5), Rec(10, 3)};
    s.gravityElevations = {-5, 3};
    // z is set away from the file elevation, to show that the result comes from gravityElevations
    // and not from the old z.
    s.gravity[0].z = 77; // whatever z held before
    s.gravityPresent = true;
    // A non-zero datum shows that it is reset to 0 when there is no topography.
    s.datum = 42;
    PlaceObservationPoints(s);
    EXPECT_EQ(s.datum, 0.0);
    EXPECT_EQ(s.gravity[0].z, -5.0);
    EXPECT_EQ(s.gravity[1].z, 3.0);
}

TEST(PlaceObservationPoints, ElevationsAboveTheGroundBecomeDepthsBelowTheDatum) {
    // Highest ground 120: a point at 121 m lies 1 m above depth 0.
    Survey s = WithTopography({Rec(500, 121), Rec(0, 130)}, {Rec(1000, 111)});
    // Each z is the datum minus the elevation: 120 - 130 = -10 for the gravity point at x = 0, and
    // 120 - 111 = 9 for the magnetic point.
    PlaceObservationPoints(s);
    EXPECT_EQ(s.datum, 120.0);
    EXPECT_DOUBLE_EQ(s.gravity[0].z, -1.0);
    EXPECT_DOUBLE_EQ(s.gravity[1].z, -10.0);
    EXPECT_DOUBLE_EQ(s.magnetic[0].z, 9.0);
    EXPECT_EQ(s.gravityElevations[0], 121.0); // the file elevation is kept for writing back
}

TEST(PlaceObservationPoints, OnePointBelowTheGroundConvertsNothing) {
    struct Case {
        const char* name;
        tdata gravity, magnetic;
    } cases[] = {
        // Ground at x = 0 is 100: an elevation of 90 lies below it.
        {"gravity point below", {Rec(500, 121), Rec(0, 90)}, {Rec(1000, 111)}},
        {"magnetic point below", {Rec(500, 121)}, {Rec(1000, 111), Rec(250, 109.99)}},
    };
    // Each case has one point below the ground: 90 is below 100 at x = 0, and 109.99 is below 110
    // at x = 250. The datum is still set to 120, but z keeps the file elevation in both sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = WithTopography(c.gravity, c.magnetic);
        PlaceObservationPoints(s);
        EXPECT_EQ(s.datum, 120.0);
        EXPECT_EQ(ElevationsOf(s.gravity), s.gravityElevations);
        EXPECT_EQ(ElevationsOf(s.magnetic), s.magneticElevations);
    }
}

TEST(PlaceObservationPoints, AbsentSetIsNotConverted) {
    Survey s = WithTopography({Rec(500, 121)}, {Rec(500, 125)});
    // The magnetic records exist but are flagged absent, so only gravity converts (120 - 121 = -1)
    // and the magnetic z stays 125.
    s.magneticPresent = false;
    PlaceObservationPoints(s);
    EXPECT_DOUBLE_EQ(s.gravity[0].z, -1.0);
    EXPECT_EQ(s.magnetic[0].z, 125.0);
}

TEST(PlaceObservationPoints, RelativeElevationsAreDepthsBelowTheGround) {
    // Ground 100 at x = 0, datum 120: a point 2 m above the ground (-2) is at depth 18.
    Survey s = WithTopography({Rec(0, -2), Rec(500, 0), Rec(250, 3)});
    s.relativeElevations = true;
    PlaceObservationPoints(s);
    EXPECT_DOUBLE_EQ(s.gravity[0].z, 18.0);
    // Here z is (datum - ground) + value. At x = 500 the ground is 120, so 0 + 0 = 0. At x = 250
    // the ground is 110, so 10 + 3 = 13.
    EXPECT_DOUBLE_EQ(s.gravity[1].z, 0.0);
    // A positive value is below the ground, and no below-ground test applies.
    EXPECT_DOUBLE_EQ(s.gravity[2].z, 13.0);
}

TEST(PlaceObservationPoints, TopographyFlagClearIsNoTopography) {
    Survey s = WithTopography({Rec(500, 121)});
    // With the flag cleared, the topography points are ignored: z stays the file elevation and the
    // datum stays 0.
    s.topographyPresent = false;
    PlaceObservationPoints(s);
    EXPECT_EQ(s.gravity[0].z, 121.0);
    EXPECT_EQ(s.datum, 0.0);
}

TEST(ApplyObservationHeight, EveryPointGetsMinusTheHeight) {
    Survey s;
    s.gravity = {Rec(0, 5), Rec(1, 6)};
    s.magnetic = {Rec(2, 7)};
    s.gravityElevations = {5, 6};
    s.gravityPresent = s.magneticPresent = true;
    s.observationHeight = 2.5;
    // Every record in both sets gets z = -2.5 whatever its previous z, and the kept gravity
    // elevations stay as read.
    ApplyObservationHeight(s);
    for (const auto* set : {&s.gravity, &s.magnetic})
        for (const ObservationRecord& r : *set) EXPECT_EQ(r.z, -2.5);
    EXPECT_EQ(s.gravityElevations, (arofdoubleM{5, 6}));
}

TEST(ObservationPoints, PresentSetsOnly) {
    Survey s;
    s.gravity = {Rec(0, -1), Rec(10, -2)};
    s.magnetic = {Rec(5, -3)};
    s.gravityPresent = s.magneticPresent = true;
    // ObservationPoints pairs (x, z) for present sets only; ObservedCurve further down pairs (x,
    // observed).
    ObservationPointSeries p = ObservationPoints(s);
    EXPECT_EQ(p.gravity, (arofcomplexM{{0, -1}, {10, -2}}));
    EXPECT_EQ(p.magnetic, (arofcomplexM{{5, -3}}));
    s.gravityPresent = false;
    p = ObservationPoints(s);
    EXPECT_TRUE(p.gravity.empty());
    EXPECT_EQ(p.magnetic, (arofcomplexM{{5, -3}}));
    EXPECT_EQ(ObservedCurve({Rec(0, -1, 2.5), Rec(10, -2, -1)}),
              (arofcomplexM{{0, 2.5}, {10, -1}}));
}

TEST(SectionTopography, HighestPointAtDepthZero) {
    // Each height becomes the highest height minus itself: 120 - 100 = 20, 0 and 10. For the
    // negative heights the highest is -5, so -5 - (-15) = 10.
    EXPECT_EQ(SectionTopography({{0, 100}, {500, 120}, {1000, 110}}),
              (arofcomplexM{{0, 20}, {500, 0}, {1000, 10}}));
    EXPECT_EQ(SectionTopography({{0, -5}, {10, -15}}), (arofcomplexM{{0, 0}, {10, 10}}));
    // A single point lies at depth 0 too, where the stations are placed from.
    EXPECT_EQ(SectionTopography({{300, 42}}), (arofcomplexM{{300, 0}}));
    EXPECT_TRUE(SectionTopography({}).empty());
}

TEST(SortByX, AscendingAndStableForEqualX) {
    // x = 30 holds observed 1 and 3, and x = 10 holds 2 and 5. A stable sort keeps each pair in
    // input order, giving 4, 2, 5, 1, 3.
    tdata d = {Rec(30, 0, 1), Rec(10, 0, 2), Rec(30, 0, 3), Rec(-5, 0, 4), Rec(10, 0, 5)};
    SortByX(d);
    std::vector<double> order;
    for (const ObservationRecord& r : d) order.push_back(r.observed);
    EXPECT_EQ(order, (std::vector<double>{4, 2, 5, 1, 3}));
}

TEST(SortByX, SameOrderAsNeighbourSwapPasses) {
    // Reference: passes over neighbours swapping while x of the first is greater, until a pass
    // swaps nothing. Few distinct x so that ties are common.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (int trial = 0; trial < 50; ++trial) {
        tdata d;
        // x takes ten values from 0 to 22.5 in steps of 2.5. observed = i marks each record's
        // input position.
        for (int i = 0; i < 40; ++i) d.push_back(Rec(pick(rng) * 2.5, 0, i));
        tdata reference = d;
        // Swapping only when x is strictly greater never reorders equal x, so the reference is the
        // stable order.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (std::size_t i = 0; i + 1 < reference.size(); ++i)
                if (reference[i].x > reference[i + 1].x) {
                    std::swap(reference[i], reference[i + 1]);
                    swapped = true;
                }
        }
        // Sorted alone, and with elevations (distinct per record) that must move with them.
        tdata withElevations = d;
        arofdoubleM elevations;
        for (const ObservationRecord& r : d) elevations.push_back(1000.0 + r.observed);
        SortByX(d);
        ASSERT_EQ(d, reference) << "trial " << trial;
        // The overload with elevations must apply the same permutation to the parallel array. Each
        // elevation is 1000 + observed, which ties it to its record.
        SortByX(withElevations, elevations);
        ASSERT_EQ(withElevations, reference) << "trial " << trial;
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(elevations[i], 1000.0 + reference[i].observed) << "trial " << trial;
    }
}

// The box spans from the smallest to the largest x of the present, non-empty sets, with its bottom
// at a quarter of the width and its top at 0. In "both", x runs from 20 to 1200, so the bottom is
// 1180 / 4 = 295.
TEST(DeriveModelBox, FromThePresentSets) {
    struct Case {
        const char* name;
        tdata gravity, magnetic;
        bool gravityPresent, magneticPresent;
        double left, right;
    } cases[] = {
        {"both",
         {Rec(100, 0), Rec(20, 0), Rec(900, 0)},
         {Rec(50, 0), Rec(1200, 0)},
         true,
         true,
         20,
         1200},
        {"magnetic wider on the left",
         {Rec(100, 0), Rec(500, 0)},
         {Rec(-100, 0), Rec(300, 0)},
         true,
         true,
         -100,
         500},
        {"gravity only",
         {Rec(400, 0), Rec(0, 0)},
         {Rec(-1e4, 0), Rec(1e4, 0)},
         true,
         false,
         0,
         400},
        {"magnetic only", {Rec(-1e4, 0)}, {Rec(800, 0), Rec(200, 0)}, false, true, 200, 800},
        {"empty present set takes no part", {}, {Rec(800, 0), Rec(200, 0)}, true, true, 200, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.gravity = c.gravity;
        s.magnetic = c.magnetic;
        s.gravityPresent = c.gravityPresent;
        s.magneticPresent = c.magneticPresent;
        const DerivedModelBox d = DeriveModelBox(s);
        EXPECT_TRUE(d.derived);
        EXPECT_EQ(d.box.left, c.left);
        EXPECT_EQ(d.box.right, c.right);
        EXPECT_DOUBLE_EQ(d.box.bottom, (c.right - c.left) / 4.0);
        EXPECT_EQ(d.box.top, 0.0);
    }
}

TEST(DeriveModelBox, SortsPresentSetsOnly) {
    Survey s;
    s.gravity = {Rec(300, 0, 1), Rec(100, 0, 2), Rec(200, 0, 3)};
    s.magnetic = {Rec(9, 0), Rec(1, 0)};
    s.gravityElevations = {30, 10, 20};
    s.magneticElevations = {9, 1};
    s.gravityPresent = true;
    // Only gravity is present, so its records and elevations are sorted together ({30, 10, 20}
    // becomes {10, 20, 30}), while the magnetic set keeps its file order.
    DeriveModelBox(s);
    EXPECT_EQ(s.gravity[0].observed, 2.0); // whole records move, with their elevations
    EXPECT_EQ(s.gravity[2].x, 300.0);
    EXPECT_EQ(s.gravityElevations, (arofdoubleM{10, 20, 30}));
    EXPECT_EQ(s.magnetic[0].x, 9.0);
    EXPECT_EQ(s.magneticElevations, (arofdoubleM{9, 1}));
}

TEST(DeriveModelBox, TopAtDepthZeroWhateverTheTopography) {
    Survey s;
    s.gravity = {Rec(0, 0), Rec(1000, 0)};
    s.gravityPresent = true;
    // Both a one-point and a two-point topography leave the top at depth 0.
    s.topography = {{500, 7.5}};
    s.topographyPresent = true;
    EXPECT_EQ(DeriveModelBox(s).box.top, 0.0);
    s.topography = {{500, 7.5}, {600, 9}};
    EXPECT_EQ(DeriveModelBox(s).box.top, 0.0);
}

TEST(DeriveModelBox, NoWidthLeavesTheBoxAlone) {
    struct Case {
        const char* name;
        tdata gravity;
        bool present;
    } cases[] = {
        {"no set present", {Rec(5, 0)}, false},
        {"present but empty", {}, true},
        {"one point", {Rec(500, 0)}, true},
        {"all at one x", {Rec(500, 0), Rec(500, 1)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s;
        s.gravity = c.gravity;
        s.gravityPresent = c.present;
        // With no width to work from, derived is false. The box given comes back unchanged except
        // for its third value, which goes from 5 to 0.
        const DerivedModelBox d = DeriveModelBox(s, ModelBox{-1, 2, 5, 3});
        EXPECT_FALSE(d.derived);
        EXPECT_EQ(d.box, (ModelBox{-1, 2, 0, 3}));
    }
}

TEST(CreateSurvey, HundredAndOnePointsEveryTenMetres) {
    Survey s;
    s.gravityPresent = s.magneticPresent = true;
    // 101 points over 0..1000 give a spacing of 1000 / 100 = 10 m. z = -1 comes from the default
    // observation height of 1.0.
    FillSyntheticSurvey(s, ModelBox{0, 1000, 0, 100}, 101);
    for (const tdata* set : {&s.gravity, &s.magnetic}) {
        ASSERT_EQ(set->size(), 101u);
        for (std::size_t i = 0; i < set->size(); ++i) {
            SCOPED_TRACE(i);
            const ObservationRecord& r = (*set)[i];
            EXPECT_DOUBLE_EQ(r.x, 10.0 * static_cast<double>(i));
            EXPECT_EQ(r.z, -1.0);
            EXPECT_EQ(r.observed, 0.0);
            EXPECT_EQ(r.calculated, 0.0);
        }
    }
    EXPECT_EQ(s.gravity.back().x, 1000.0);
    // Each point's elevation is its z, written back as given.
    EXPECT_EQ(s.gravityElevations, arofdoubleM(101, -1.0));
    EXPECT_EQ(s.magneticElevations, arofdoubleM(101, -1.0));
}

TEST(CreateSurvey, SyntheticPointsCases) {
    struct Case {
        const char* name;
        double left, right;
        int count;
        double height;
        std::vector<double> x;
        double z;
    } cases[] = {
        {"none", 0, 1000, 0, 1, {}, -1},
        {"negative count", 0, 1000, -3, 1, {}, -1},
        {"one point sits at left", 200, 1000, 1, 1, {200}, -1},
        {"two points at the ends", 200, 1000, 2, 1, {200, 1000}, -1},
        {"reversed box still spaces rightwards", 100, 0, 3, 1, {100, 150, 200}, -1},
        {"negative height is lifted too", 0, 10, 2, -3, {0, 10}, -3},
        {"height 0", 0, 10, 2, 0, {0, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spacing is the box width over count - 1, always rightwards from left: 100..0 with
        // three points gives 100, 150, 200. A count of 0 or less gives no points, and one point
        // sits at left. z is minus the absolute height: 1 gives -1, -3 gives -3 and 0 gives 0.
        const tdata pts = SyntheticPoints(c.left, c.right, c.count, c.height);
        ASSERT_EQ(pts.size(), c.x.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_DOUBLE_EQ(pts[i].x, c.x[i]);
            EXPECT_EQ(pts[i].z, c.z);
        }
    }
}

TEST(CreateSurvey, ZeroPointsGivesAPresentButEmptySet) {
    Survey s;
    s.gravity = {Rec(1, 1)};
    s.magnetic = {Rec(1, 1)};
    s.gravityPresent = true;
    s.magneticPresent = false;
    // A count of 0 empties both sets. The gravity set stays flagged present though it is empty.
    FillSyntheticSurvey(s, ModelBox{}, 0);
    EXPECT_TRUE(s.gravityPresent);
    EXPECT_TRUE(s.gravity.empty());
    EXPECT_TRUE(s.magnetic.empty());
}

TEST(CreateSurvey, ResetClearsTheLoadedSurvey) {
    Survey s = WithTopography({Rec(500, 121)});
    s.relativeElevations = true;
    s.datum = 120;
    s.observedLoaded = true;
    s.magnitude = 48000;
    s.observationHeight = 3;
    // The reset clears the topography, the relative-elevation flag, the datum and the loaded
    // state.
    ResetForSyntheticSurvey(s);
    EXPECT_TRUE(s.topography.empty());
    EXPECT_FALSE(s.topographyPresent);
    EXPECT_FALSE(s.relativeElevations);
    EXPECT_FALSE(s.observedLoaded);
    EXPECT_EQ(s.datum, 0.0);
    // The normal field and the observation height stay for the Observation setup dialog.
    EXPECT_EQ(s.magnitude, 48000.0);
    EXPECT_EQ(s.observationHeight, 3.0);
}

} // namespace
} // namespace kv
