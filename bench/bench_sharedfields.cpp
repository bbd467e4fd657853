// Gravity and magnetics at the same 5000 stations over 100 rings x 20 nodes: both fields from
// one pass over the edges (GravityAndMagneticField) against one field after the other, on one
// core, and the forward calculation on every core.
//
// Counters: "field_pairs" counts a (station, ring entry) pair once per field, so it compares
// with the "pairs" of bench_gravity and bench_magnetic; "station_pairs" counts it once.

#include <benchmark/benchmark.h>

#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "forward_bench_model.h"
#include "numerics/parallel.h"

namespace {

const kv::bench::BenchModel& Model() {
    return kv::bench::SharedBenchModel();
}

kv::NormalField Normal() {
    return kv::bench::BenchNormalField();
}

void SetPairs(benchmark::State& state) {
    const double pairs = double(kv::bench::kPoints) * kv::bench::kRings * kv::bench::kNodesPerRing;
    state.counters["field_pairs"] =
        benchmark::Counter(2.0 * pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["station_pairs"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs with at most `threads` threads (0: every core) for the life of the object.
struct Threads {
    explicit Threads(unsigned threads) : previous(kv::SetParallelPolicy({threads, false})) {}
    ~Threads() { kv::SetParallelPolicy(previous); }
    kv::ParallelPolicy previous;
};

void BM_BothFieldsOnePass(benchmark::State& state) {
    const Threads threads(static_cast<unsigned>(state.range(0)));
    const auto& m = Model();
    kv::arofdoubleM g, t;
    for (auto _ : state) {
        const kv::FieldPair r =
            kv::GravityAndMagneticField(m.bodies, m.nodes, Normal(), m.x, m.z, g, t);
        benchmark::DoNotOptimize(r.gravity.ok);
        benchmark::DoNotOptimize(g.data());
        benchmark::DoNotOptimize(t.data());
    }
    SetPairs(state);
}
// One core (CPU time is the measure), then every core (wall-clock time).
BENCHMARK(BM_BothFieldsOnePass)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothFieldsOnePass)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BothFieldsOneAfterTheOther(benchmark::State& state) {
    const Threads threads(static_cast<unsigned>(state.range(0)));
    const auto& m = Model();
    kv::arofdoubleM g, t;
    for (auto _ : state) {
        const kv::FieldResult rg = kv::GravityField(m.bodies, m.nodes, m.x, m.z, g);
        const kv::FieldResult rt = kv::MagneticField(m.bodies, m.nodes, Normal(), m.x, m.z, t);
        benchmark::DoNotOptimize(rg.ok);
        benchmark::DoNotOptimize(rt.ok);
        benchmark::DoNotOptimize(g.data());
        benchmark::DoNotOptimize(t.data());
    }
    SetPairs(state);
}
BENCHMARK(BM_BothFieldsOneAfterTheOther)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
