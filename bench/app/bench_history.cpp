// The window's history on a model of many stacked layers: one committed node move (the live state
// as snapshot bytes, compressed, compared with the last commit) and one UnDo (the bytes read
// back into a model). The counter `stateKB` is what the history keeps of one state.
#include "../../tests/app/support/sectionmodel.h"
#include "document/surveydocument.h"

#include <benchmark/benchmark.h>

using namespace kv;

namespace {

ModelState Layers(int count) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 1000, 0, count + 10.0});
    for (int i = 0; i < count; ++i) {
        const double top = 1.0 + i;
        const int a = sample::AddNode(m, 10, top), b = sample::AddNode(m, 990, top),
                  c = sample::AddNode(m, 990, top + 0.8), d = sample::AddNode(m, 10, top + 0.8);
        m.bodies.push_back({sample::Ring({a, b, c, d}, sample::Rgb(200, 0, 0), 1, 0, 0)});
    }
    return m;
}

void BM_CommitAndUndo(benchmark::State& state) {
    SurveyDocument document;
    document.reset(Layers(static_cast<int>(state.range(0))));
    double z = 1.0;
    for (auto _ : state) {
        document.model().nodes[4].z = (z += 1e-3);
        benchmark::DoNotOptimize(document.commit(QStringLiteral("Move node")));
        benchmark::DoNotOptimize(document.undo());
    }
    state.counters["stateKB"] = static_cast<double>(document.storedStateBytes()) / 1024.0;
}
BENCHMARK(BM_CommitAndUndo)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
