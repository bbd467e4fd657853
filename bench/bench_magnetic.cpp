// MagneticField and MagneticSensitivity on the whole benchmark model (100 rings x 20 nodes at
// 5000 points), on one core as in bench_gravity. The counter "pairs" is the rate of (point, ring
// entry) pairs per second.

#include <benchmark/benchmark.h>

#include "forward/magnetic.h"
#include "forward_bench_model.h"
#include "numerics/parallel.h"

namespace {

// One core: the kernel's own rate, measured in CPU time.
const bool kOneThread = [] {
    kv::SetParallelPolicy({1, false});
    return true;
}();

const kv::bench::BenchModel& Model() {
    return kv::bench::SharedBenchModel();
}

kv::NormalField Normal() {
    return kv::bench::BenchNormalField();
}

void SetPairs(benchmark::State& state) {
    state.counters["pairs"] = benchmark::Counter(double(kv::bench::kPoints) * kv::bench::kRings *
                                                     kv::bench::kNodesPerRing,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MagneticField(benchmark::State& state) {
    const auto& m = Model();
    kv::arofdoubleM t;
    for (auto _ : state) {
        const kv::FieldResult r = kv::MagneticField(m.bodies, m.nodes, Normal(), m.x, m.z, t);
        benchmark::DoNotOptimize(r.ok);
        benchmark::DoNotOptimize(t.data());
    }
    SetPairs(state);
}
BENCHMARK(BM_MagneticField)->Unit(benchmark::kMillisecond);

void BM_MagneticSensitivity(benchmark::State& state) {
    const auto& m = Model();
    kv::ararofdoubleM rows;
    for (auto _ : state) {
        const kv::FieldResult r =
            kv::MagneticSensitivity(m.bodies, m.nodes, Normal(), m.x, m.z, rows);
        benchmark::DoNotOptimize(r.ok);
        benchmark::DoNotOptimize(rows.data());
    }
    SetPairs(state);
}
BENCHMARK(BM_MagneticSensitivity)->Unit(benchmark::kMillisecond);

} // namespace
