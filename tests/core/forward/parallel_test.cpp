// The forward calculation split across threads, and both fields from one pass over the edges:
// the same numbers, bit for bit, as one field at a time on one thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "../parallelguard.h"
#include "field_test_support.h"
#include "forward/forwardrun.h"
#include "numerics/parallel.h"

namespace kv {
namespace {

using fieldtest::AddRing;
using fieldtest::RegularPolygon;
using fieldtest::TestModel;
using test::kOneThread;
using test::kSplitEverything;
using test::PolicyGuard;

// Rings of several sizes and both orientations, one with a zero-length edge.
TestModel Model() {
    TestModel m = fieldtest::BackgroundModel();
    for (int i = 0; i < 12; ++i) {
        auto ring = RegularPolygon(-600.0 + 110.0 * i, 80.0 + 15.0 * (i % 4), 40.0, 5 + i, 0.1 * i);
        if (i % 3 == 1) ring = fieldtest::Reversed(ring);
        if (i == 4) ring.insert(ring.begin() + 2, ring[2]);
        AddRing(m, 1 + i / 5, ring, 0.05 * i - 0.3, 30.0 * (i % 7) - 90.0);
    }
    return m;
}

// Spreads count stations evenly from x = -900 to 900; every ninth one (i = 0, 9, 18, …) gets z =
// 60 + i % 50, so i = 54 gives 64, and all others get z = -1. The step divides by count - 1, so
// count must be at least 2.
void Points(std::size_t count, arofdoubleM& x, arofdoubleM& z) {
    x.clear();
    z.clear();
    for (std::size_t i = 0; i < count; ++i) {
        x.push_back(-900.0 + 1800.0 * static_cast<double>(i) / static_cast<double>(count - 1));
        z.push_back(i % 9 == 0 ? 60.0 + static_cast<double>(i % 50) : -1.0);
    }
}

// One fixed normal field, shared by Compute and by the survey in the ForwardRun test, so both
// compute the same values.
NormalField Normal() {
    NormalField normal;
    normal.magnitude = 50000.0;
    normal.inclination = 63;
    normal.declination = 8;
    normal.azimuth = 75;
    return normal;
}

// memcmp compares the bit patterns, so -0.0 against 0.0 fails, which == would let pass. The
// ASSERTs return from this helper only, not from the calling test.
void ExpectSameBits(const arofdoubleM& a, const arofdoubleM& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0)
            << "point " << i << ": " << a[i] << " against " << b[i];
}

void ExpectSameBits(const ararofdoubleM& a, const ararofdoubleM& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) ExpectSameBits(a[r], b[r]);
}

// The output of every forward entry point: each field alone with its result, the sensitivity rows,
// and both fields from the one-pass call.
struct AllResults {
    arofdoubleM g, t, pairG, pairT;
    ararofdoubleM gRows, tRows;
    FieldResult gResult, tResult;
    FieldPair pair;
};

// Runs under whatever ParallelPolicy the caller's PolicyGuard has set, so the same call serves the
// one-thread and the split runs.
AllResults Compute(const TestModel& m, const arofdoubleM& x, const arofdoubleM& z) {
    AllResults r;
    r.gResult = GravityField(m.bodies, m.nodes, x, z, r.g);
    r.tResult = MagneticField(m.bodies, m.nodes, Normal(), x, z, r.t);
    GravitySensitivity(m.bodies, m.nodes, x, z, r.gRows);
    MagneticSensitivity(m.bodies, m.nodes, Normal(), x, z, r.tRows);
    r.pair = GravityAndMagneticField(m.bodies, m.nodes, Normal(), x, z, r.pairG, r.pairT);
    return r;
}

// Besides the values, the point each result reports must match, so a split run has to stop at the
// same station.
void ExpectSame(const AllResults& a, const AllResults& b) {
    ExpectSameBits(a.g, b.g);
    ExpectSameBits(a.t, b.t);
    ExpectSameBits(a.gRows, b.gRows);
    ExpectSameBits(a.tRows, b.tRows);
    ExpectSameBits(a.pairG, b.pairG);
    ExpectSameBits(a.pairT, b.pairT);
    EXPECT_EQ(a.gResult.point, b.gResult.point);
    EXPECT_EQ(a.tResult.point, b.tResult.point);
    EXPECT_EQ(a.pair.gravity.point, b.pair.gravity.point);
    EXPECT_EQ(a.pair.magnetic.point, b.pair.magnetic.point);
}

TEST(ParallelForward, SplitByPointsGivesTheSameBitsAsOneThread) {
    const TestModel m = Model();
    for (std::size_t count : {1u, 2u, 7u, 301u}) {
        arofdoubleM x, z;
        // Points divides by count - 1, so for one station two are made and cut back to the first
        // (x = -900, z = 60).
        Points(count == 1 ? 2 : count, x, z);
        x.resize(count);
        z.resize(count);
        AllResults single, split;
        {
            // Each guard sits in its own braces, so its policy is restored before the next policy
            // is set.
            PolicyGuard guard(kOneThread);
            single = Compute(m, x, z);
        }
        {
            PolicyGuard guard(kSplitEverything);
            split = Compute(m, x, z);
        }
        SCOPED_TRACE(count);
        ExpectSame(single, split);
        // Only the gravity status is checked here; the magnetic status must merely equal the
        // one-thread run's, through ExpectSame.
        EXPECT_TRUE(split.gResult.ok);
    }
}

TEST(ParallelForward, PointOnANodeKeepsTheSamePartialSumsWhenSplit) {
    const TestModel m = Model();
    arofdoubleM x, z;
    Points(200, x, z);
    // Point 150 (1-based 151) on the third node of the sixth ring.
    const Tnode& node = m.nodes[static_cast<std::size_t>(m.bodies[2][0].nodes[2])];
    x[150] = node.x;
    z[150] = node.z;
    AllResults single, split;
    {
        PolicyGuard guard(kOneThread);
        single = Compute(m, x, z);
    }
    {
        PolicyGuard guard(kSplitEverything);
        split = Compute(m, x, z);
    }
    ExpectSame(single, split);
    // The reported point is 1-based: index 150 is reported as 151.
    EXPECT_EQ(split.gResult.point, 151);
    EXPECT_EQ(split.tResult.point, 151);
}

TEST(ParallelForward, BothFieldsInOnePassEqualEachFieldOnItsOwn) {
    const TestModel m = Model();
    arofdoubleM x, z;
    Points(257, x, z);
    // The one-pass result must equal the separate fields under both policies, not just equal
    // itself across policies.
    for (const ParallelPolicy policy : {kOneThread, kSplitEverything}) {
        PolicyGuard guard(policy);
        const AllResults r = Compute(m, x, z);
        ASSERT_TRUE(r.pair.gravity.ok && r.pair.magnetic.ok);
        ExpectSameBits(r.pairG, r.g);
        ExpectSameBits(r.pairT, r.t);
        EXPECT_GT(fieldtest::MaxAbs(r.g), 0.0);
        EXPECT_GT(fieldtest::MaxAbs(r.t), 0.0);
    }
    // A point on a node stops each field where it stops on its own, with its own message.
    const Tnode& node = m.nodes[static_cast<std::size_t>(m.bodies[1][1].nodes[0])];
    x[40] = node.x;
    z[40] = node.z;
    // No guard here, so this runs under the policy in force outside the test.
    const AllResults r = Compute(m, x, z);
    ExpectSameBits(r.pairG, r.g);
    ExpectSameBits(r.pairT, r.t);
    EXPECT_EQ(r.pair.gravity.message, r.gResult.message);
    EXPECT_EQ(r.pair.magnetic.message, r.tResult.message);
    // 1-based again: index 40 is reported as 41.
    EXPECT_EQ(r.pair.magnetic.point, 41);
}

TEST(ParallelForward, ForwardRunAtSharedStationsStoresEachFieldsOwnValues) {
    const TestModel m = Model();
    Survey survey;
    survey.gravityPresent = survey.magneticPresent = true;
    survey.magnitude = Normal().magnitude;
    survey.inclination = Normal().inclination;
    survey.declination = Normal().declination;
    survey.profileAzimuth = Normal().azimuth;
    arofdoubleM x, z;
    Points(120, x, z);
    for (std::size_t i = 0; i < x.size(); ++i) {
        ObservationRecord r;
        r.x = x[i];
        r.z = z[i];
        survey.gravity.push_back(r);
        survey.magnetic.push_back(r);
    }
    const AllResults expected = Compute(m, x, z);
    for (bool shared : {true, false}) {
        // Set only in the second pass, and it persists. A 1e-9 shift of the last magnetic station
        // is enough to make the two station lists differ.
        if (!shared) survey.magnetic.back().z -= 1e-9; // no longer the same stations
        const ForwardReport report = ComputeFields(survey, m.bodies, m.nodes);
        EXPECT_TRUE(report.ok());
        // The last station is skipped because its magnetic z differs from the one Compute used for
        // expected. Equality is exact, so both passes must reproduce the direct calls bit for bit.
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            EXPECT_EQ(survey.gravity[i].calculated, expected.g[i]);
            EXPECT_EQ(survey.magnetic[i].calculated, expected.t[i]);
        }
    }
}

TEST(ParallelRanges, CoversEveryItemOnceInContiguousRanges) {
    for (std::size_t items : {0u, 1u, 5u, 17u}) {
        for (std::size_t threads : {1u, 2u, 3u, 8u}) {
            std::vector<int> seen(items, 0);
            std::vector<std::pair<std::size_t, std::size_t>> ranges(threads, {0, 0});
            // The callback receives a range and its chunk index c. seen is a plain int vector:
            // this relies on the ranges being disjoint. With zero items no chunk is expected.
            ParallelRanges(items, threads, [&](std::size_t begin, std::size_t end, std::size_t c) {
                ranges[c] = {begin, end};
                for (std::size_t i = begin; i < end; ++i) ++seen[i];
            });
            for (int s : seen) EXPECT_EQ(s, 1);
            const std::size_t used = std::min(items, threads);
            // Only the first min(items, threads) chunks are required to be back to back, for
            // example 5 items on 8 threads gives 5 chunks.
            for (std::size_t c = 1; c < used; ++c) EXPECT_EQ(ranges[c].first, ranges[c - 1].second);
        }
    }
}

TEST(ParallelRanges, AnExceptionOfAChunkReachesTheCaller) {
    // Every chunk but the one starting at 0 throws; the call must still surface a
    // std::out_of_range.
    EXPECT_THROW(ParallelRanges(10, 3,
                                [](std::size_t begin, std::size_t, std::size_t) {
                                    if (begin > 0) throw std::out_of_range("node index");
                                }),
                 std::out_of_range);
}

TEST(ParallelBlocks, CoversEveryItemOnceInBlocksOfTheGivenSize) {
    for (std::size_t items : {0u, 1u, 5u, 17u, 1000u}) {
        for (std::size_t threads : {1u, 2u, 3u}) {
            for (std::size_t block : {1u, 4u, 64u}) {
                std::vector<std::atomic<int>> seen(items);
                std::atomic<bool> badBlock{false}, badWorker{false};
                // A block must start on a multiple of block and hold at most block items: 17 items
                // in blocks of 4 end with [16, 17). Counters are atomic because blocks run
                // concurrently on workers.
                ParallelBlocks(items, threads, block,
                               [&](std::size_t begin, std::size_t end, std::size_t worker) {
                                   if (begin % block != 0 || end - begin > block) badBlock = true;
                                   if (worker >= threads) badWorker = true;
                                   for (std::size_t i = begin; i < end; ++i) ++seen[i];
                               });
                for (const std::atomic<int>& s : seen) EXPECT_EQ(s.load(), 1);
                EXPECT_FALSE(badBlock);
                EXPECT_FALSE(badWorker);
            }
        }
    }
}

TEST(ParallelBlocks, AnExceptionStopsTheBlocksAndReachesTheCaller) {
    for (std::size_t threads : {1u, 2u}) {
        std::atomic<int> started{0};
        EXPECT_THROW(ParallelBlocks(1000, threads, 1,
                                    [&](std::size_t begin, std::size_t, std::size_t) {
                                        ++started;
                                        if (begin == 3) throw std::out_of_range("node index");
                                    }),
                     std::out_of_range);
        // On one thread the blocks run in order, and none after the one that threw.
        if (threads == 1) {
            // With blocks of one item, blocks 0 to 3 start before 3 throws, so there are 4 starts.
            EXPECT_EQ(started.load(), 4);
        }
    }
}

TEST(ParallelBlocks, AStopStartsNoFurtherBlock) {
    for (std::size_t threads : {1u, 2u, 3u}) {
        StopFlag stop;
        std::atomic<int> started{0}, afterStop{0};
        // The StopFlag goes in as the optional last argument; block 9 requests the stop after its
        // own check.
        ParallelBlocks(
            1000, threads, 1,
            [&](std::size_t begin, std::size_t, std::size_t) {
                ++started;
                if (stop.Requested()) ++afterStop;
                if (begin == 9) stop.Request();
            },
            &stop);
        // Each other worker may have taken one block while the stop was being asked, none after.
        EXPECT_LE(afterStop.load(), static_cast<int>(threads) - 1);
        EXPECT_LT(started.load(), 1000);
        if (threads == 1) {
            // On one thread blocks 0 to 9 run and block 10 never starts, so afterStop stays 0.
            EXPECT_EQ(started.load(), 10);
        }
    }
}

TEST(ParallelPair, RunsBothTasksSplitOrNot) {
    for (bool split : {false, true}) {
        int a = 0, b = 0;
        // Both tasks must run whether split is true or false, and an exception from the second
        // task must reach the caller.
        ParallelPair(split, [&] { a = 1; }, [&] { b = 2; });
        EXPECT_EQ(a + b, 3);
        EXPECT_THROW(ParallelPair(split, [] {}, [] { throw std::runtime_error("second"); }),
                     std::runtime_error);
    }
}

TEST(ParallelThreadsFor, SmallWorkStaysOnTheCallingThread) {
    {
        PolicyGuard guard({4, false});
        // Four threads at most. The expected counts match the work divided by the third argument,
        // rounded down and at least 1: 1e4 gives 1, 2.5e5 gives 2, 1e9 is capped at 4, and 3 items
        // cap it at 3.
        EXPECT_EQ(ParallelThreadsFor(1000, 1.0e4, 1.0e5), 1u);
        EXPECT_EQ(ParallelThreadsFor(1000, 2.5e5, 1.0e5), 2u);
        EXPECT_EQ(ParallelThreadsFor(1000, 1.0e9, 1.0e5), 4u);
        EXPECT_EQ(ParallelThreadsFor(3, 1.0e9, 1.0e5), 3u);
    }
    PolicyGuard guard({4, true});
    // With the policy's second member true, even work 1 gets all 4 threads, yet zero items still
    // give 1.
    EXPECT_EQ(ParallelThreadsFor(1000, 1.0, 1.0e5), 4u);
    EXPECT_EQ(ParallelThreadsFor(0, 1.0, 1.0e5), 1u);
}

} // namespace
} // namespace kv
