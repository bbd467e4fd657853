// Speed of the number reading and writing that every file reader and writer goes through.
#include "numerics/numbers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ParseFloat(benchmark::State& state) {
    const char* texts[] = {"12.5", "-0,00123", "1.25e-3", " 4567", "abc", "98765.4321"};
    for (auto _ : state) {
        for (const char* t : texts) benchmark::DoNotOptimize(kv::ParseFloat(t));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_ParseFloat);

// A data-file line: x, observed, calculated, z.
void BM_SplitFloatsDataLine(benchmark::State& state) {
    const std::string line = "  12500.0\t-3.4521\t-3.3987  120.5";
    for (auto _ : state) benchmark::DoNotOptimize(kv::SplitFloats(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitFloatsDataLine);

void BM_NumToText(benchmark::State& state) {
    const double values[] = {12.5, -0.00123, 1234.5678, 2.0, kv::kMissing, 0.1};
    for (auto _ : state) {
        for (double v : values) benchmark::DoNotOptimize(kv::NumToText(3, 1, v));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_NumToText);

} // namespace
