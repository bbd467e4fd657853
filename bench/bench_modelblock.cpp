// Writing and reading the model description block of a model of about 2000 nodes and 200 rings,
// as text and through a file (with the atomic replacement).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "io/modelblock.h"
#include "model/model.h"

namespace {

// A grid of nodes under a topography of 40 points; rings are 3 by 3 cell blocks of the grid
// (12 nodes each, sharing their edges with their neighbours), five rings to a body.
kv::ModelState BigModel() {
    // 40 topography points span x = 0 to 1000 (i*1000/39), with heights 5*(i%7) cycling from 0 to
    // 30.
    kv::arofcomplexM topo;
    for (int i = 0; i < 40; ++i) topo.push_back({i * 1000.0 / 39.0, 5.0 * (i % 7)});
    kv::ModelState m;
    kv::NewModel(m, topo, true, kv::ModelBox{0.0, 1000.0, 0.0, 2000.0});
    // The grid has 49 x 40 = 1960 nodes, indexed from `base`, after the nodes NewModel created.
    // Each row is shifted in x by 0.123456789*k and each column in z by 0.987654321*i, so the
    // coordinates are not round numbers.
    constexpr int nx = 49, nz = 40;
    const int base = static_cast<int>(m.nodes.size());
    for (int k = 0; k < nz; ++k) {
        for (int i = 0; i < nx; ++i) {
            kv::Tnode n;
            n.x = 10.0 + i * 980.0 / (nx - 1) + 0.123456789 * k;
            n.z = 50.0 + k * 1900.0 / (nz - 1) + 0.987654321 * i;
            m.nodes.push_back(n);
        }
    }
    // Grid column i and row k map to node base + k*nx + i; for example at(3, 1) = base + 52.
    auto at = [&](int i, int k) { return static_cast<std::int32_t>(base + k * nx + i); };
    // The fixed seed makes every run build the same parameters and labels.
    std::mt19937 rng(7);
    kv::SPolygon body;
    // Blocks step by 3 while a full block fits: bi runs from 0 to 45 (16 per row) and bk from 0 to
    // 36 (13 rows), giving 208 rings. Each side adds three nodes, starting at its own corner and
    // stopping before the next, so a ring has 12 nodes and shares its edge nodes with the
    // neighbouring blocks.
    for (int bk = 0; bk + 3 < nz; bk += 3) {
        for (int bi = 0; bi + 3 < nx; bi += 3) {
            kv::Polygon ring;
            for (int i = 0; i < 3; ++i) ring.nodes.push_back(at(bi + i, bk));
            for (int k = 0; k < 3; ++k) ring.nodes.push_back(at(bi + 3, bk + k));
            for (int i = 3; i > 0; --i) ring.nodes.push_back(at(bi + i, bk + 3));
            for (int k = 3; k > 0; --k) ring.nodes.push_back(at(bi, bk + k));
            ring.params = kv::DefaultParamSlots();
            ring.params[kv::kSlotDensity] = static_cast<double>(rng() % 1000) / 997.0;
            ring.params[kv::kSlotSuscept] = static_cast<double>(rng() % 5000) / 7.0;
            ring.params[kv::kSlotLabelText] = std::string("unit ") + std::to_string(rng() % 100);
            body.push_back(std::move(ring));
            // Every fifth ring closes a body. 208 = 41*5 + 3, so the last three rings form a 42nd
            // body.
            if (body.size() == 5) {
                m.bodies.push_back(std::move(body));
                body.clear();
            }
        }
    }
    if (!body.empty()) m.bodies.push_back(std::move(body));
    return m;
}

std::size_t RingCount(const kv::ModelState& m) {
    std::size_t n = 0;
    for (const auto& b : m.bodies) n += b.size();
    return n;
}

void SetCounters(benchmark::State& state, const kv::ModelState& m, std::size_t bytes) {
    state.counters["nodes"] = static_cast<double>(m.nodes.size());
    state.counters["rings"] = static_cast<double>(RingCount(m));
    state.counters["bytes"] = static_cast<double>(bytes);
    // The bytes counter is the size from the last iteration. The text is the same each time, so
    // iterations times bytes gives the total.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_WriteModelBlock(benchmark::State& state) {
    const kv::ModelState m = BigModel();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = kv::WriteModelBlock(m);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    SetCounters(state, m, bytes);
}
BENCHMARK(BM_WriteModelBlock)->Unit(benchmark::kMillisecond);

void BM_ReadModelBlock(benchmark::State& state) {
    const kv::ModelState m = BigModel();
    const std::string text = kv::WriteModelBlock(m);
    for (auto _ : state) {
        // The text is parsed from memory. The file name is only passed along, and its message is
        // reported if loading fails.
        kv::ModelBlockResult r = kv::ReadModelBlock(text, "bench.kvx");
        if (!r.loaded()) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r);
    }
    SetCounters(state, m, text.size());
}
BENCHMARK(BM_ReadModelBlock)->Unit(benchmark::kMillisecond);

void BM_WriteModelDescriptionFile(benchmark::State& state) {
    const kv::ModelState m = BigModel();
    // Every iteration writes to the same temporary path, replacing the previous file.
    const auto path = std::filesystem::temp_directory_path() / "kv_bench_modelblock.kvx";
    for (auto _ : state) {
        const kv::IoResult r = kv::WriteModelDescription(path, -1, m);
        if (!r.ok) state.SkipWithError(r.message.c_str());
    }
    // The size is taken from the last file written, which is then deleted.
    SetCounters(state, m, static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteModelDescriptionFile)->Unit(benchmark::kMillisecond);

void BM_ReadModelDescriptionFile(benchmark::State& state) {
    const kv::ModelState m = BigModel();
    const auto path = std::filesystem::temp_directory_path() / "kv_bench_modelblock_read.kvx";
    // The file is written once before timing, and the write result is not checked. If the write
    // fails, ReadModelDescription fails and the run is skipped with its message.
    kv::WriteModelDescription(path, -1, m);
    for (auto _ : state) {
        kv::ModelBlockResult r = kv::ReadModelDescription(path);
        if (!r.loaded()) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(r);
    }
    SetCounters(state, m, static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadModelDescriptionFile)->Unit(benchmark::kMillisecond);

} // namespace
