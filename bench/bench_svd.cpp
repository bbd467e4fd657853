// Decomposition and back-substitution of tall least-squares matrices, the size of a sensitivity
// matrix of a few thousand observation points against 50 or 100 unknowns; and the decomposition
// of a square normal matrix J*J^T (240 node variables of a geometry run, 1000 bodies of a
// parameter run) by the SVD beside the symmetric eigendecomposition that replaces it.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "numerics/svd.h"
#include "numerics/symeigen.h"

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

// J*J^T of a random n x 2n matrix J.
kv::ararofdoubleM NormalOfRandom(std::size_t n) {
    const kv::ararofdoubleM j = RandomMatrix(n, 2 * n);
    kv::ararofdoubleM a(n, kv::arofdoubleM(n, 0.0));
    for (std::size_t q = 0; q < n; ++q)
        for (std::size_t r = 0; r <= q; ++r) {
            double sum = 0.0;
            for (std::size_t c = 0; c < 2 * n; ++c) sum += j[q][c] * j[r][c];
            a[q][r] = a[r][q] = sum;
        }
    return a;
}

void BM_SvdOfNormalMatrix(benchmark::State& state) {
    const kv::ararofdoubleM a = NormalOfRandom(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        kv::ararofdoubleM u = a;
        kv::arofdoubleM w;
        kv::ararofdoubleM v;
        benchmark::DoNotOptimize(kv::SvdDecompose(u, w, v));
    }
}

void BM_SymmetricEigenOfNormalMatrix(benchmark::State& state) {
    const kv::ararofdoubleM a = NormalOfRandom(static_cast<std::size_t>(state.range(0)));
    std::vector<double> flat;
    for (const kv::arofdoubleM& row : a) flat.insert(flat.end(), row.begin(), row.end());
    for (auto _ : state) {
        const kv::SymmetricEigen eig = kv::DecomposeSymmetric(flat, a.size());
        benchmark::DoNotOptimize(eig.values.data());
    }
}

} // namespace

BENCHMARK(BM_SvdOfNormalMatrix)->Arg(240)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SymmetricEigenOfNormalMatrix)
    ->Arg(240)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_SvdDecomposeAndBackSubstitute)
    ->Args({2000, 50})
    ->Args({2000, 100})
    ->Unit(benchmark::kMillisecond);
