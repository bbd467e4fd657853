// Decomposition and back-substitution of tall least-squares matrices, the size of a sensitivity
// matrix of a few thousand observation points against 50 or 100 unknowns.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "numerics/svd.h"

namespace {

kv::ararofdoubleM RandomMatrix(std::size_t rows, std::size_t cols) {
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    kv::ararofdoubleM a(rows, kv::arofdoubleM(cols));
    for (auto& row : a)
        for (double& e : row) e = dist(gen);
    return a;
}

// One iteration: copy the matrix (the decomposition overwrites it), decompose, back-substitute.
void BM_SvdDecomposeAndBackSubstitute(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const auto cols = static_cast<std::size_t>(state.range(1));
    const kv::ararofdoubleM a = RandomMatrix(rows, cols);
    kv::arofdoubleM b(rows);
    for (std::size_t i = 0; i < rows; ++i) b[i] = static_cast<double>(i % 17) - 8.0;
    for (auto _ : state) {
        kv::ararofdoubleM u = a;
        kv::arofdoubleM w;
        kv::ararofdoubleM v;
        kv::arofdoubleM x;
        benchmark::DoNotOptimize(kv::SvdDecompose(u, w, v));
        kv::SvdBackSubstitute(u, w, v, x, b);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_SvdDecomposeAndBackSubstitute)
    ->Args({2000, 50})
    ->Args({2000, 100})
    ->Unit(benchmark::kMillisecond);
