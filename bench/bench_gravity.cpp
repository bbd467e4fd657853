// GravityField and GravitySensitivity on 100 rings x 20 nodes at 5000 points, on one core (large
// runs are split across every core otherwise; bench_sharedfields measures that). The counter
// "pairs" is the rate of (point, ring entry) pairs, i.e. edge terms, per second.

#include <benchmark/benchmark.h>

#include "forward/gravity.h"
#include "forward_bench_model.h"
#include "numerics/parallel.h"

namespace {

// One core: the kernel's own rate, measured in CPU time.
const bool kOneThread = [] {
    kv::SetParallelPolicy({1, false});
    return true;
}();

const kv::bench::BenchModel& Model() {
    static const kv::bench::BenchModel model = kv::bench::MakeBenchModel();
    return model;
}

void SetPairs(benchmark::State& state) {
    state.counters["pairs"] = benchmark::Counter(double(kv::bench::kPoints) * kv::bench::kRings *
                                                     kv::bench::kNodesPerRing,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GravityField(benchmark::State& state) {
    const auto& m = Model();
    kv::arofdoubleM g;
    for (auto _ : state) {
        const kv::FieldResult r = kv::GravityField(m.bodies, m.nodes, m.x, m.z, g);
        benchmark::DoNotOptimize(r.ok);
        benchmark::DoNotOptimize(g.data());
    }
    SetPairs(state);
}
BENCHMARK(BM_GravityField)->Unit(benchmark::kMillisecond);

void BM_GravitySensitivity(benchmark::State& state) {
    const auto& m = Model();
    kv::ararofdoubleM rows;
    for (auto _ : state) {
        const kv::FieldResult r = kv::GravitySensitivity(m.bodies, m.nodes, m.x, m.z, rows);
        benchmark::DoNotOptimize(r.ok);
        benchmark::DoNotOptimize(rows.data());
    }
    SetPairs(state);
}
BENCHMARK(BM_GravitySensitivity)->Unit(benchmark::kMillisecond);

} // namespace
