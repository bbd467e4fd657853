// One vertical step of the geometry inversion: 100 node variables, 1000 gravity and 1000
// magnetic points. A step is 19 forward evaluations (18 damping trials and the chosen step),
// one analytic Jacobian with N = J*J^T, one decomposition of N and 19 damped solves of the
// 100 x 100 system from it, and the validity test of the chosen step (a forward evaluation more
// for each halving); the parts are measured one by one beside the whole step. The whole step
// runs on one core (CPU time) and on every core (wall-clock time).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "inversion/damping.h"
#include "inversion/geominversion.h"
#include "model/wellformed.h"
#include "numerics/parallel.h"
#include "numerics/svd.h"

namespace {

using namespace kv;

constexpr int kBodies = 10;
constexpr int kNodesPerBody = 10; // 100 free nodes
constexpr int kPointsPerField = 1000;

// Ten bodies of ten free nodes in a box 0..10000 x 0..2000 m; `jitter` m of random depth change.
ModelState BenchModel(double jitter) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 10000.0, 0.0, 2000.0});
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    for (int b = 0; b < kBodies; ++b) {
        Polygon ring{{}, DefaultParamSlots()};
        ring.params[kSlotDensity] = 0.1 + 0.04 * b;
        ring.params[kSlotSuscept] = 200.0 + 80.0 * b;
        const double cx = 500.0 + 1000.0 * b;
        const double cz = 400.0 + 30.0 * b;
        for (int k = 0; k < kNodesPerBody; ++k) {
            // From +x toward +z: counter-clockwise in the x-z frame.
            const double a = 2.0 * std::numbers::pi * k / kNodesPerBody;
            const double r = 250.0 * (1.0 + 0.2 * std::sin(2.0 * a + b));
            Tnode n;
            n.x = cx + r * std::cos(a);
            n.z = cz + r * std::sin(a) + shift(gen);
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size()));
            m.nodes.push_back(n);
        }
        m.bodies.push_back({ring});
    }
    return m;
}

struct Scenario {
    Survey survey;
    ModelState view;
    ForwardState forward;
};

const Scenario& BenchScenario() {
    static const Scenario scenario = [] {
        Scenario s;
        s.survey.gravityPresent = s.survey.magneticPresent = true;
        s.survey.observedLoaded = s.survey.calculatedValid = true;
        s.survey.magnitude = 50000.0;
        s.survey.inclination = 65;
        s.survey.declination = 5;
        s.survey.profileAzimuth = 60;
        for (int i = 0; i < kPointsPerField; ++i) {
            ObservationRecord r;
            r.x = 10.0 * i + 2.0;
            r.z = -1.0;
            s.survey.gravity.push_back(r);
            r.x += 5.0;
            s.survey.magnetic.push_back(r);
        }
        ModelState truth = BenchModel(0.0);
        ForwardState f;
        RunForward(s.survey, truth, f);
        for (ObservationRecord& r : s.survey.gravity) r.observed = r.calculated;
        for (ObservationRecord& r : s.survey.magnetic) r.observed = r.calculated;
        s.view = BenchModel(20.0);
        RunForward(s.survey, s.view, s.forward);
        return s;
    }();
    return scenario;
}

// At most `threads` threads (0: every core) for the life of the object.
struct Threads {
    explicit Threads(unsigned threads) : previous(SetParallelPolicy({threads, false})) {}
    ~Threads() { SetParallelPolicy(previous); }
    ParallelPolicy previous;
};

void BM_GeometryYStep(benchmark::State& state) {
    const Threads threads(static_cast<unsigned>(state.range(0)));
    const Scenario& base = BenchScenario();
    int variables = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scenario s = base;
        state.ResumeTiming();
        const GeometryPassResult r =
            InvertGeometry(1, GeometryMode::Vertical, s.survey, s.view, s.forward);
        variables = r.variables;
        benchmark::DoNotOptimize(r.sumOfSquares);
    }
    state.counters["variables"] = variables;
}
BENCHMARK(BM_GeometryYStep)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryYStep)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of one step, on the pass as the step sees it.
struct PassFixture {
    Scenario s = BenchScenario();
    GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
    PassFixture() {
        ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
        pass.bounds = GeometryBounds(pass.mode, pass.box, s.forward.calcBodies, s.forward.calcNodes,
                                     pass.variables, pass.backgroundOpen);
        GeometryJacobian(pass);
    }
};

// The parts on one core, in CPU time.
void BM_GeometryForwardEvaluation(benchmark::State& state) {
    const Threads oneThread(1);
    PassFixture f;
    arofdoubleM pred;
    for (auto _ : state) {
        ComputePrediction(f.s.survey, f.s.forward.calcBodies, f.s.forward.calcNodes, pred);
        benchmark::DoNotOptimize(pred.data());
    }
}
BENCHMARK(BM_GeometryForwardEvaluation)->Unit(benchmark::kMillisecond);

void BM_GeometryJacobianAndNormalMatrix(benchmark::State& state) {
    const Threads oneThread(1);
    PassFixture f;
    for (auto _ : state) {
        GeometryJacobian(f.pass);
        benchmark::DoNotOptimize(f.pass.n.data());
    }
    state.counters["variables"] = f.pass.variables;
    state.counters["columns"] = static_cast<double>(f.pass.j.empty() ? 0 : f.pass.j[0].size());
}
BENCHMARK(BM_GeometryJacobianAndNormalMatrix)->Unit(benchmark::kMillisecond);

void BM_GeometryDampedSolve(benchmark::State& state) {
    PassFixture f;
    double lambdaLo = 0.0, lambdaHi = 0.0;
    GeometryDampingInterval(f.pass.n, lambdaLo, lambdaHi);
    ararofdoubleM n = f.pass.n;
    const double lambda = std::sqrt(lambdaLo * lambdaHi);
    for (std::size_t i = 0; i < n.size(); ++i) n[i][i] += lambda;
    arofdoubleM dm;
    for (auto _ : state) {
        SolveSvd(n, f.pass.g, dm);
        benchmark::DoNotOptimize(dm.data());
    }
}
BENCHMARK(BM_GeometryDampedSolve)->Unit(benchmark::kMillisecond);

// What a step does instead of the 19 solves above: one decomposition, then a solve from it per
// damping.
void BM_GeometryNormalDecomposition(benchmark::State& state) {
    PassFixture f;
    DampedNormalSystem system;
    for (auto _ : state) {
        DecomposeNormalMatrix(f.pass.n, 0.0, system);
        benchmark::DoNotOptimize(system.e.data());
    }
}
BENCHMARK(BM_GeometryNormalDecomposition)->Unit(benchmark::kMillisecond);

void BM_GeometryDampedSolveFromDecomposition(benchmark::State& state) {
    PassFixture f;
    double lambdaLo = 0.0, lambdaHi = 0.0;
    GeometryDampingInterval(f.pass.n, lambdaLo, lambdaHi);
    DampedNormalSystem system;
    DecomposeNormalMatrix(f.pass.n, 0.0, system);
    const double lambda = std::sqrt(lambdaLo * lambdaHi);
    arofdoubleM dm;
    for (auto _ : state) {
        SolveDampedNormal(system, lambda, f.pass.g, dm);
        benchmark::DoNotOptimize(dm.data());
    }
}
BENCHMARK(BM_GeometryDampedSolveFromDecomposition)->Unit(benchmark::kMicrosecond);

void BM_GeometryBounds(benchmark::State& state) {
    PassFixture f;
    for (auto _ : state) {
        auto b = GeometryBounds(f.pass.mode, f.pass.box, f.s.forward.calcBodies,
                                f.s.forward.calcNodes, f.pass.variables, f.pass.backgroundOpen);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_GeometryBounds)->Unit(benchmark::kMillisecond);

// The test a chosen step must pass before it is kept: the section's model with the moved
// coordinates written must be well-formed (once per step, and once more per halving).
void BM_GeometryStepValidityCheck(benchmark::State& state) {
    PassFixture f;
    Tnodes written = f.s.view.nodes;
    for (auto _ : state) {
        WriteBackGeometry(f.pass.mode, f.s.forward.calcNodes, written);
        const WellFormedResult r = CheckModelWellFormed(f.s.view.bodies, written);
        benchmark::DoNotOptimize(r.ok);
    }
}
BENCHMARK(BM_GeometryStepValidityCheck)->Unit(benchmark::kMicrosecond);

} // namespace
