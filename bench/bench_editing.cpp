// Editing checks on a model of about 300 nodes in 40 rings: four bodies, each a row of ten
// cells sharing their sides, with two nodes on every horizontal and one on every vertical cell
// edge, under a ground surface of four topography points.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "model/editing.h"
#include "model/geometry.h"
#include "model/model.h"

namespace {

using namespace kv;

struct RowModel {
    ModelState model;
    std::vector<int> interior; // per row: a node on a shared cell side (status 2)
    std::vector<int> outer;    // per row: a node on the row's top edge (status 0)
};

int Append(ModelState& m, double x, double z) {
    Tnode n;
    n.x = x;
    n.z = z;
    m.nodes.push_back(n);
    return static_cast<int>(m.nodes.size()) - 1;
}

RowModel BuildRowModel() {
    RowModel r;
    ModelState& m = r.model;
    NewModel(m, {{150, 5}, {400, 2}, {650, 8}, {900, 3}}, true, ModelBox{0, 1000, 0, 300});
    const int cells = 10;
    const double width = 90, height = 45;
    for (int row = 0; row < 4; ++row) {
        const double x0 = 50, z0 = 30 + row * 65;
        std::vector<int> corner[2];
        std::vector<std::array<int, 2>> hmid[2];
        std::vector<int> vmid;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i <= cells; ++i)
                corner[k].push_back(Append(m, x0 + i * width, z0 + k * height));
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < cells; ++i)
                hmid[k].push_back({Append(m, x0 + (i + 1.0 / 3) * width, z0 + k * height),
                                   Append(m, x0 + (i + 2.0 / 3) * width, z0 + k * height)});
        for (int i = 0; i <= cells; ++i) vmid.push_back(Append(m, x0 + i * width, z0 + height / 2));

        SPolygon body;
        for (int i = 0; i < cells; ++i) {
            Polygon ring;
            ring.params = Defpolparams();
            ring.nodes = {corner[0][i], hmid[0][i][0],    hmid[0][i][1], corner[0][i + 1],
                          vmid[i + 1],  corner[1][i + 1], hmid[1][i][1], hmid[1][i][0],
                          corner[1][i], vmid[i]};
            if (NodePolygonIsClockwise(ring.nodes, m.nodes))
                std::reverse(ring.nodes.begin(), ring.nodes.end());
            body.push_back(std::move(ring));
        }
        m.bodies.push_back(std::move(body));
        UpdateNodeStatuses(static_cast<int>(m.bodies.size()) - 1, m.bodies, m.nodes);
        r.interior.push_back(vmid[cells / 2]);
        r.outer.push_back(hmid[0][cells / 2][0]);
    }
    UpdateNodeStatuses(0, m.bodies, m.nodes);
    return r;
}

const RowModel& Model() {
    static const RowModel model = BuildRowModel();
    return model;
}

void SetCounters(benchmark::State& state, const ModelState& m) {
    std::size_t rings = 0;
    for (const SPolygon& b : m.bodies) rings += b.size();
    state.counters["nodes"] = static_cast<double>(m.nodes.size());
    state.counters["rings"] = static_cast<double>(rings - 1); // without the background ring
}

// One node on a shared side moved by 1 m (the "Move node" check).
void BM_CheckMovedNodes_OneNode(benchmark::State& state) {
    ModelState m = Model().model;
    const int n = Model().interior[2];
    m.nodes[n].x += 1;
    const arofintM moved{n};
    for (auto _ : state) {
        const bool ok = CheckMovedNodes(moved, 3, kMovedCheckFull, m.bodies, m.nodes);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the move was refused");
    }
    SetCounters(state, m);
}
BENCHMARK(BM_CheckMovedNodes_OneNode)->Unit(benchmark::kMicrosecond);

// Every node of a row body moved by 1 m (a whole body checked in mode 0).
void BM_CheckMovedNodes_WholeBody(benchmark::State& state) {
    ModelState m = Model().model;
    const MovableNodes moved = MovableNodesOfBody(true, 3, m.bodies, m.nodes);
    for (const std::int32_t n : moved.nodes) m.nodes[n].z += 1;
    for (auto _ : state) {
        const bool ok = CheckMovedNodes(moved.nodes, 3, kMovedCheckFull, m.bodies, m.nodes);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the move was refused");
    }
    SetCounters(state, m);
}
BENCHMARK(BM_CheckMovedNodes_WholeBody)->Unit(benchmark::kMicrosecond);

// DeleteNode on a fresh copy each time (the copy is not timed).
void DeleteNodeBench(benchmark::State& state, int n, int body) {
    for (auto _ : state) {
        state.PauseTiming();
        AllSpolygon bodies = CopyModel(Model().model.bodies);
        Tnodes nodes = CopyNodes(Model().model.nodes);
        state.ResumeTiming();
        const bool ok = DeleteNode(n, body, bodies, nodes);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("the deletion was refused");
    }
    SetCounters(state, Model().model);
}

void BM_DeleteNode_Interior(benchmark::State& state) {
    DeleteNodeBench(state, Model().interior[1], 2);
}
BENCHMARK(BM_DeleteNode_Interior)->Unit(benchmark::kMicrosecond);

void BM_DeleteNode_Outer(benchmark::State& state) {
    DeleteNodeBench(state, Model().outer[1], 2);
}
BENCHMARK(BM_DeleteNode_Outer)->Unit(benchmark::kMicrosecond);

} // namespace
