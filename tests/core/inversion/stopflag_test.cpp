// A stop asked from another thread while an inversion is deep inside a long step (the
// sensitivity, the normal matrix of thousands of unknowns, its decomposition, a damping scan
// over thousands of stations) ends the run within a fraction of a second, with everything put
// back as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "numerics/stopflag.h"
#include "numerics/svd.h"
#include "paraminv_support.h"

namespace kv::test {
namespace {

using Clock = std::chrono::steady_clock;

// `columns` x `rows` small blocks under the box 0..10000 x 0..2000 (one body each), with
// `points` gravity and magnetic stations along the top, observed values from slightly different
// densities and susceptibilities.
struct ManyBodies {
    ModelState model;
    Survey survey;
    ForwardState forward;
};

ManyBodies MakeManyBodies(int columns, int rows, int points) {
    ManyBodies s;
    NewModel(s.model, {}, false, ModelBox{0.0, 10000.0, 0.0, 2000.0});
    const double width = 10000.0 / columns;
    const double height = 1800.0 / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x = c * width + 0.2 * width;
            const double z = 100.0 + r * height + 0.2 * height;
            s.model.bodies.push_back(
                {Rectangle(s.model, x, x + 0.6 * width, z, z + 0.6 * height,
                           0.1 + 0.01 * ((r + c) % 7), 100.0 + 10.0 * ((r * c) % 5))});
        }
    s.model.present = true;
    s.survey.gravity = Points(points, -1.0);
    s.survey.magnetic = Points(points, -1.0);
    for (tdata* data : {&s.survey.gravity, &s.survey.magnetic})
        for (std::size_t i = 0; i < data->size(); ++i)
            (*data)[i].x = 10000.0 * static_cast<double>(i) / static_cast<double>(points - 1);
    s.survey.gravityPresent = s.survey.magneticPresent = true;
    s.survey.observedLoaded = true;
    s.survey.magnitude = 50000.0;
    s.survey.inclination = 60;
    s.survey.declination = 10;
    s.survey.profileAzimuth = 80;
    RunForward(s.survey, s.model, s.forward);
    for (std::size_t i = 0; i < s.survey.gravity.size(); ++i) {
        s.survey.gravity[i].observed = 1.1 * s.survey.gravity[i].calculated + 0.01;
        s.survey.magnetic[i].observed = 0.9 * s.survey.magnetic[i].calculated - 1.0;
    }
    RunForward(s.survey, s.model, s.forward);
    return s;
}

// Sets the flag from a second thread `delay` after `ready` became true (the run has reached the
// point where the test wants to stop it), and records when.
class Stopper {
public:
    Stopper(StopFlag& flag, std::chrono::milliseconds delay)
        : thread_([this, &flag, delay] {
              std::unique_lock lock(mutex_);
              cv_.wait(lock, [this] { return ready_ || done_; });
              if (done_) return;
              cv_.wait_for(lock, delay, [this] { return done_; });
              if (done_) return;
              asked_ = Clock::now();
              flag.Request();
          }) {}
    ~Stopper() { Finish(); }

    void Ready() {
        const std::lock_guard lock(mutex_);
        ready_ = true;
        cv_.notify_all();
    }
    // The run has returned: the thread ends (without stopping anything when it had not yet).
    void Finish() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
            cv_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }
    bool Asked() const { return asked_ != Clock::time_point{}; }
    Clock::time_point AskedAt() const { return asked_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
    bool done_ = false;
    Clock::time_point asked_{};
    std::thread thread_;
};

TEST(StopFlag, DecompositionOfALargeMatrixStopsAtOnceAndLeavesItsArguments) {
    const std::size_t n = 1200;
    ararofdoubleM a(n, arofdoubleM(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i][j] = 1.0 / (1.0 + static_cast<double>(i + j)) + (i == j ? 1.0 : 0.0);
    const ararofdoubleM original = a;

    StopFlag flag;
    flag.Request();
    arofdoubleM w{7.0};
    ararofdoubleM v;
    const SvdOutcome outcome = SvdDecompose(a, w, v, &flag);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(a, original);
    EXPECT_EQ(w, arofdoubleM{7.0});
    EXPECT_TRUE(v.empty());

    arofdoubleM x{5.0};
    EXPECT_FALSE(SolveSvd(original, arofdoubleM(n, 1.0), x, &flag));
    EXPECT_EQ(x, arofdoubleM{5.0});

    // Cleared, the same flag lets the decomposition run to its end.
    flag.Clear();
    ararofdoubleM small{{2.0, 0.0}, {0.0, 3.0}};
    EXPECT_TRUE(SvdDecompose(small, w, v, &flag).ok);
}

TEST(StopFlag, ParameterInversionOfThousandsOfBodiesStopsWithinASecond) {
    // 3000 unknowns under 300 points of each field. Stopped while the sensitivity, the normal
    // matrix and its one decomposition are formed (right at the start), and among the damping
    // trials (as soon as the first is reported: the whole run now takes well under a second, so
    // a later stop would find the magnetic run done). The decomposition's own stop is tested on
    // its own (SymmetricEigen.RefusesAWrongSizeAndGivesUpAtAStop, and below for the SVD).
    struct Case {
        std::string where;
        bool atFirstTrial; // wait for the first trial's report before the delay
        std::chrono::milliseconds delay;
    };
    const Case cases[] = {
        // Asked as the run starts: a run of this size now reaches its trials within a few
        // hundred milliseconds, and may end before a later stop.
        {"forming the system", false, std::chrono::milliseconds(0)},
        {"among the damping trials", true, std::chrono::milliseconds(0)},
    };
    ManyBodies start = MakeManyBodies(100, 30, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ManyBodies s = start;
        StopFlag flag;
        Stopper stopper(flag, c.delay);
        if (!c.atFirstTrial) stopper.Ready();
        std::atomic<int> trials{0};
        const ProgressCallback progress = [&](const InversionProgress&) {
            if (trials++ == 0 && c.atFirstTrial) {
                stopper.Ready();
                // The run goes on only once the flag is set, so the stop finds it among the
                // trials however fast they are.
                while (!flag.Requested()) std::this_thread::yield();
            }
            return true;
        };
        ParameterInversionHooks hooks;
        hooks.stop = &flag;
        const ParameterSequenceOutcome out =
            RunParameterInversion(s.survey, s.model, s.forward, hooks, progress);
        const Clock::time_point returned = Clock::now();
        stopper.Finish();
        ASSERT_TRUE(stopper.Asked());
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopper.AskedAt());
        std::printf("[ stop ] %s: returned %lld ms after the stop, %d trials\n", c.where.c_str(),
                    static_cast<long long>(wait.count()), trials.load());
        EXPECT_LT(wait, std::chrono::milliseconds(1000));
        EXPECT_TRUE(out.stopped);
        ASSERT_TRUE(out.magnetic.has_value());
        EXPECT_EQ(out.magnetic->end, ParameterRunEnd::Stopped);
        EXPECT_FALSE(out.gravity.has_value());
        EXPECT_TRUE(SameBodies(s.model.bodies, start.model.bodies));
        EXPECT_TRUE(SameState(s.forward, start.forward));
    }
}

TEST(StopFlag, GeometryInversionOfManyNodesAndStationsStopsWithinASecond) {
    // 1600 free nodes under 1500 stations of each field: the Jacobian, the normal matrix and its
    // decomposition take seconds each. Stopped at the start (while the pass is set up and the
    // first step's Jacobian formed) and in the first damping trial (the decomposition).
    struct Case {
        std::string where;
        GeometryInversionKind kind;
        int trialsBefore; // reports to wait for before the delay
        std::chrono::milliseconds delay;
    };
    const Case cases[] = {
        {"first Jacobian", GeometryInversionKind::Y, 1, std::chrono::milliseconds(300)},
        {"first decomposition", GeometryInversionKind::XY, 2, std::chrono::milliseconds(300)},
    };
    ManyBodies start = MakeManyBodies(40, 10, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ManyBodies s = start;
        StopFlag flag;
        Stopper stopper(flag, c.delay);
        std::atomic<int> reports{0};
        GeometryInversionHooks hooks;
        hooks.stop = &flag;
        hooks.progress = [&](const InversionProgress&) {
            if (++reports == c.trialsBefore) stopper.Ready();
            return true;
        };
        const GeometryRunResult out =
            RunGeometryInversion(c.kind, s.survey, s.model, s.forward, hooks);
        const Clock::time_point returned = Clock::now();
        stopper.Finish();
        ASSERT_TRUE(stopper.Asked());
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopper.AskedAt());
        std::printf("[ stop ] %s: returned %lld ms after the stop, %d reports\n", c.where.c_str(),
                    static_cast<long long>(wait.count()), reports.load());
        EXPECT_LT(wait, std::chrono::milliseconds(1000));
        EXPECT_TRUE(out.stopped);
        ASSERT_FALSE(out.passes.empty());
        EXPECT_EQ(out.passes.back().end, GeometryEnd::Stopped);
        EXPECT_TRUE(SameNodes(s.model.nodes, start.model.nodes));
        EXPECT_TRUE(SameState(s.forward, start.forward));
    }
}

} // namespace
} // namespace kv::test
