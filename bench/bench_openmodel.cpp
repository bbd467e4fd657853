// Opening a survey whose model holds many bodies: the file's text read into a survey and a model
// (OpenSurveyText) and the model's own box applied to it (FinishOpenSurvey; it moves no node, so
// the model is not checked again). The model is a stack of thin layers across the whole box, one rectangle of
// four nodes to a body, about 340 bytes a body: every layer overlaps every other one along x.
// Also the check of the model alone (CheckModelWellFormed).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "io/scitext.h"
#include "io/surveyopen.h"
#include "model/wellformed.h"

namespace {

std::string Sci(double v) {
    std::string s;
    kv::AppendSciText(s, v);
    return s;
}

// A survey file of 21 gravity stations and `bodies` stacked layers, 1 m apart, 0.8 m thick.
std::string StackedLayersFile(int bodies) {
    const char* crlf = "\r\n";
    std::string t = "start_d_grav\r\n";
    for (int i = 0; i <= 20; ++i)
        t += Sci(i * 50.0) + " " + Sci(-0.3) + " " + Sci(-1.0) + crlf;
    t += "end_d_grav\r\nstart_config\r\n90 0 0 50000.000\r\nend_config\r\n";
    const double bottom = bodies + 10.0;
    t += "TeskPolyModelDescription2.0\r\n" + Sci(0) + " " + Sci(0) + crlf;
    t += Sci(0) + " " + Sci(1000) + " " + Sci(0) + " " + Sci(bottom) + crlf;
    t += "0 0\r\n\r\n" + std::to_string(4 + 4 * bodies) + crlf;
    const double corners[4][3] = {{0, 0, 1}, {0, bottom, 2}, {1000, bottom, 4}, {1000, 0, 5}};
    for (const auto& c : corners)
        t += Sci(c[0]) + " " + Sci(c[1]) + " 0 0 " + std::to_string(static_cast<int>(c[2])) +
             crlf;
    for (int i = 0; i < bodies; ++i) {
        const double z0 = 1.0 + i, z1 = z0 + 0.8;
        const double pts[4][2] = {{10, z0}, {990, z0}, {990, z1}, {10, z1}};
        for (const auto& p : pts) t += Sci(p[0]) + " " + Sci(p[1]) + " 0 0 0" + crlf;
    }
    t += std::to_string(1 + bodies) + crlf;
    t += "1\r\n-1 * * * * * * * * * * * * * * * * * * * \r\n0 1 2 3 0 3 2 1 \r\n";
    for (int i = 0; i < bodies; ++i) {
        const int b = 4 + 4 * i;
        t += "1\r\n" + std::to_string(i + 1) +
             " 8576240#0 8421504&0&0&1&0&4&1 50$0$0$65535$16711680$0$255$0 8576240 * * layer 1 * "
             "0.250 0 1 0 * * * * * * \r\n";
        t += std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + " " +
             std::to_string(b + 3) + " \r\n";
    }
    t += "EndPolyModelDescription2.0\r\n";
    return t;
}

void BM_OpenStackedLayers(benchmark::State& state) {
    const std::string text = StackedLayersFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kv::Survey survey;
        kv::OpenSurveyResult r =
            kv::OpenSurveyText(text, "layers.kvx", kv::SurveyFormat::SurveyFile, survey, {});
        if (!r.opened || !r.modelLoaded) state.SkipWithError("not opened");
        kv::ModelState m = kv::FinishOpenSurvey(r, survey, r.box);
        benchmark::DoNotOptimize(m.nodes.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_OpenStackedLayers)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CheckStackedLayers(benchmark::State& state) {
    const std::string text = StackedLayersFile(static_cast<int>(state.range(0)));
    kv::Survey survey;
    kv::OpenSurveyResult r =
        kv::OpenSurveyText(text, "layers.kvx", kv::SurveyFormat::SurveyFile, survey, {});
    const kv::ModelState m = kv::FinishOpenSurvey(r, survey, r.box);
    for (auto _ : state) {
        const kv::WellFormedResult w = kv::CheckModelWellFormed(m);
        if (!w.ok) state.SkipWithError(w.message.c_str());
        benchmark::DoNotOptimize(w.ok);
    }
}
BENCHMARK(BM_CheckStackedLayers)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
