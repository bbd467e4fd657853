// The parameter inversion of a section of 50 sub-polygons (20 nodes each) under a profile of
// 2000 points, 10 damped steps: the whole run (sensitivity, steps, write-back, forward run),
// and the damped steps alone on the sensitivity matrix.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "forward/forwardrun.h"
#include "forward/gravity.h"
#include "forward/magnetic.h"
#include "inversion/paraminversion.h"

namespace {

constexpr int kRings = 50;
constexpr int kNodesPerRing = 20;
constexpr int kPoints = 2000;

struct Setup {
    kv::ModelState model;
    kv::Survey survey;
    kv::ForwardState state;
};

// 50 irregular rings in a 10 x 5 grid under the box -1000..1000 x 0..1000; observed data from
// the model with a little deterministic noise, and a start with every parameter disturbed.
Setup MakeSetup() {
    Setup s;
    kv::NewModel(s.model, {}, false, kv::ModelBox{-1000.0, 1000.0, 0.0, 1000.0});
    for (int i = 0; i < kRings; ++i) {
        const double cx = -900.0 + 200.0 * (i % 10), cz = 80.0 + 180.0 * (i / 10);
        kv::Polygon ring;
        ring.params = kv::DefaultParamSlots();
        ring.params[kv::kSlotDensity] = 0.05 * (i % 9) - 0.2;
        ring.params[kv::kSlotSuscept] = 40.0 * (i % 13) - 200.0;
        for (int k = 0; k < kNodesPerRing; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kNodesPerRing;
            const double r = 60.0 * (1.0 + 0.3 * std::sin(3.0 * a + i));
            kv::Tnode n;
            n.x = cx + r * std::cos(a);
            n.z = cz + r * std::sin(a);
            s.model.nodes.push_back(n);
            ring.nodes.push_back(static_cast<std::int32_t>(s.model.nodes.size() - 1));
        }
        s.model.bodies.push_back({ring});
    }
    s.model.present = true;

    for (kv::tdata* data : {&s.survey.gravity, &s.survey.magnetic}) {
        data->resize(kPoints);
        for (int p = 0; p < kPoints; ++p) {
            (*data)[static_cast<std::size_t>(p)].x = -1500.0 + 3000.0 * p / (kPoints - 1);
            (*data)[static_cast<std::size_t>(p)].z = -1.0;
        }
    }
    s.survey.gravityPresent = s.survey.magneticPresent = true;
    s.survey.observedLoaded = true;
    s.survey.inclination = 65;
    s.survey.declination = 5;
    s.survey.profileAzimuth = 90;
    kv::RunForward(s.survey, s.model, s.state);
    for (std::size_t p = 0; p < kPoints; ++p) {
        const double noise = std::sin(37.0 * static_cast<double>(p));
        s.survey.gravity[p].observed = s.survey.gravity[p].calculated + 0.01 * noise;
        s.survey.magnetic[p].observed = s.survey.magnetic[p].calculated + 2.0 * noise;
    }
    for (std::size_t b = 1; b < s.model.bodies.size(); ++b) {
        kv::ParamSlots& params = s.model.bodies[b][0].params;
        params[kv::kSlotDensity] = kv::ParamAsNumber(params[kv::kSlotDensity]) * 0.5 + 0.05;
        params[kv::kSlotSuscept] = kv::ParamAsNumber(params[kv::kSlotSuscept]) * 0.5 + 20.0;
    }
    kv::RunForward(s.survey, s.model, s.state);
    return s;
}

// One iteration: a fresh copy of the start (the run writes into it), then the whole run.
void BM_InvertParameters(benchmark::State& st) {
    const auto field =
        st.range(0) == 0 ? kv::InversionField::Gravity : kv::InversionField::Magnetic;
    const Setup start = MakeSetup();
    for (auto _ : st) {
        Setup s = start;
        const kv::ParameterInversionOutcome out =
            kv::InvertParameters(field, kv::kParameterInversionSteps, s.survey, s.model, s.state);
        if (!out.written) st.SkipWithError("the run wrote nothing");
        benchmark::DoNotOptimize(s.model.bodies.data());
    }
}
BENCHMARK(BM_InvertParameters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 10 damped steps alone, on a sensitivity matrix computed beforehand.
void BM_SolveParameterSystem(benchmark::State& st) {
    const Setup s = MakeSetup();
    kv::arofdoubleM x, z, obs, m0;
    kv::ObservationArrays(s.survey.gravity, x, z);
    for (const kv::ObservationRecord& r : s.survey.gravity) obs.push_back(r.observed);
    kv::ararofdoubleM j;
    kv::GravitySensitivity(s.state.calcBodies, s.state.calcNodes, x, z, j);
    for (std::size_t b = 1; b < s.model.bodies.size(); ++b)
        m0.push_back(kv::ParamAsNumber(s.model.bodies[b][0].params[kv::kSlotDensity]));
    for (auto _ : st) {
        const kv::ParameterRunResult r =
            kv::SolveParameterSystem(j, obs, m0, kv::kParameterInversionSteps);
        benchmark::DoNotOptimize(r.m.data());
    }
}
BENCHMARK(BM_SolveParameterSystem)->Unit(benchmark::kMillisecond);

} // namespace
