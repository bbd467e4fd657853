// The whole forward run (copy, calculation model, both fields) on a section of 300 nodes in 40
// rings: 36 bodies of 7 nodes inside the box and 4 layers of 12 nodes from side to side, under
// 1000 gravity and 1000 magnetic points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "forward/forwardrun.h"

namespace {

using namespace kv;

// Each node is appended at the end of `m.nodes`, so the caller takes the new node's index as
// `m.nodes.size() - 1`. `border` is stored as given: 0 for free nodes, a side flag for nodes on
// the box edge.
void AddNode(ModelState& m, double x, double z, std::int32_t border) {
    Tnode n;
    n.x = x;
    n.z = z;
    n.border = border;
    m.nodes.push_back(n);
}

// The 36 small bodies form a 9 x 4 grid of heptagons of radius 40. Their centres are x = 150 +
// 200*(i%9), from 150 to 1750, and z = 80 + 120*(i/9), giving rows at 80, 200, 320 and 440. All of
// them lie above the four layers, which start at z = 600.
ModelState MakeSection() {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 2000.0, 0.0, 1000.0});
    for (int i = 0; i < 36; ++i) {
        const double cx = 100.0 + 200.0 * (i % 9) + 50.0, cz = 80.0 + 120.0 * (i / 9);
        Polygon ring;
        ring.params = DefaultParamSlots();
        // Each body gets its own values: density runs from 0.10 to 0.45 and susceptibility from 50
        // to 85 as i goes from 0 to 35.
        ring.params[kSlotDensity] = 0.1 + 0.01 * i;
        ring.params[kSlotSuscept] = 50.0 + i;
        for (int k = 0; k < 7; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 7;
            AddNode(m, cx + 40.0 * std::cos(a), cz + 40.0 * std::sin(a), 0);
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size() - 1));
        }
        m.bodies.push_back({ring});
    }
    for (int l = 0; l < 4; ++l) {
        // The last layer (l = 3) has top 870 and bottom 930, inside the 1000 m box. The layers are
        // 60 m thick with 30 m gaps between them.
        const double top = 600.0 + 90.0 * l, bottom = top + 60.0;
        Polygon ring;
        ring.params = DefaultParamSlots();
        ring.params[kSlotDensity] = 0.2;
        ring.params[kSlotSuscept] = 30.0;
        const auto first = static_cast<std::int32_t>(m.nodes.size());
        AddNode(m, 0.0, top, kBorderLeft);
        // The inner nodes zigzag: for odd k the top is 10 m lower and the bottom 10 m higher, so
        // the layer is 40 m thick at x = 400 and 1200 and 60 m elsewhere.
        for (int k = 1; k <= 4; ++k) AddNode(m, 400.0 * k, top + 10.0 * (k % 2), 0);
        AddNode(m, 2000.0, top, kBorderRight);
        AddNode(m, 2000.0, bottom, kBorderRight);
        for (int k = 4; k >= 1; --k) AddNode(m, 400.0 * k, bottom - 10.0 * (k % 2), 0);
        AddNode(m, 0.0, bottom, kBorderLeft);
        // The twelve nodes were appended in ring order (top left to right, then bottom right to
        // left), so the ring is the consecutive indices first to first + 11.
        for (std::int32_t k = 0; k < 12; ++k) ring.nodes.push_back(first + k);
        m.bodies.push_back({ring});
    }
    return m;
}

// 1000 stations evenly spaced from x = -500 to 2500 (i = 999 gives 2500), about 3 m apart,
// reaching 500 m past each side of the box. The same record goes into both fields.
Survey MakeSurvey() {
    Survey s;
    s.gravityPresent = s.magneticPresent = true;
    s.inclination = 70;
    s.declination = 10;
    s.profileAzimuth = 45;
    for (int i = 0; i < 1000; ++i) {
        ObservationRecord r;
        r.x = -500.0 + 3000.0 * i / 999.0;
        r.z = -1.0;
        s.gravity.push_back(r);
        s.magnetic.push_back(r);
    }
    return s;
}

void BM_ForwardRun(benchmark::State& st) {
    ModelState m = MakeSection();
    Survey s = MakeSurvey();
    ForwardState fs;
    std::size_t entries = 0;
    for (auto _ : st) {
        const ForwardReport r = RunForward(s, m, fs);
        benchmark::DoNotOptimize(r);
    }
    // The count is read after the loop from the calculation model that RunForward filled. Ring 0
    // of body 0 is skipped.
    for (std::size_t b = 0; b < fs.calcBodies.size(); ++b)
        for (std::size_t k = (b == 0 ? 1 : 0); k < fs.calcBodies[b].size(); ++k)
            entries += fs.calcBodies[b][k].nodes.size();
    // Each ring entry meets 1000 gravity and 1000 magnetic points, hence the factor 2000. The rate
    // counter scales this by the iterations and divides by the time.
    const double pairs = static_cast<double>(entries) * 2000.0;
    st.counters["ring_entries"] = static_cast<double>(entries);
    st.counters["pairs_per_s"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ForwardRun)->Unit(benchmark::kMillisecond);

} // namespace
