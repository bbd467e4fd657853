// Writing and opening a survey data file of 10 000 observation points per data set (gravity and
// magnetic), 10 000 topography points and a model of 2 000 nodes, through the file system.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "io/surveyfile.h"
#include "io/surveyopen.h"

namespace {

using namespace kv;

// Each of the gravity, magnetic and topography series gets this many points, and so do the two
// elevation lists that follow the gravity and magnetic records.
constexpr int kPoints = 10000;
// Each body is a rectangle of four nodes, so the 100 bodies bring 400 nodes to the model.
constexpr int kBodies = 100; // 4 nodes each
constexpr int kModelNodes = 2000;

// The generator has the fixed seed 1, so every run of the benchmark writes the same survey.
Survey BigSurvey() {
    Survey s;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < kPoints; ++i) {
        // The stations are evenly spaced from 0 to 10000 m: i = 0 gives x = 0 and i = 9999 gives x
        // = 10000.
        const double x = 10000.0 * i / (kPoints - 1);
        ObservationRecord r;
        r.x = x;
        r.observed = std::sin(x / 700.0) * 3.2 + noise(rng) * 0.01;
        r.calculated = std::sin(x / 700.0) * 3.1;
        // The observation height is one metre off the topography curve pushed at the end of this
        // loop.
        r.z = 250.0 + 20.0 * std::cos(x / 1300.0) + 1.0;
        s.gravity.push_back(r);
        s.gravityElevations.push_back(r.z);
        // The same record is reused for the magnetic set, its values multiplied by 150. The
        // gravity copy was pushed first, so it keeps the unscaled values.
        r.observed *= 150.0;
        r.calculated *= 150.0;
        s.magnetic.push_back(r);
        s.magneticElevations.push_back(r.z);
        s.topography.push_back({x, 250.0 + 20.0 * std::cos(x / 1300.0)});
    }
    s.gravityPresent = s.magneticPresent = s.topographyPresent = true;
    s.configurationPresent = true;
    s.inclination = 70;
    s.magnitude = 51234.5;
    return s;
}

ModelState BigModel(const Survey& s) {
    // The ground line provides the nodes the bodies do not.
    const int groundNodes = kModelNodes - 4 - 4 * kBodies;
    arofcomplexM ground;
    for (int i = 1; i <= groundNodes; ++i) {
        // Because i runs from 1 to groundNodes and divides by groundNodes + 1, every x lies
        // strictly between 0 and 10000. For example, i = 1 gives about 6.26 m.
        const double x = 10000.0 * i / (groundNodes + 1);
        ground.push_back({x, 20.0 + 20.0 * std::cos(x / 1300.0)});
    }
    ModelState m;
    NewModel(m, ground, true, ModelBox{0.0, 10000.0, 0.0, 3000.0});
    for (int b = 0; b < kBodies; ++b) {
        // This is the index the body's first corner will get, taken before its four nodes are
        // appended.
        const auto first = static_cast<std::int32_t>(m.nodes.size());
        // Bodies start every 100 m and are 80 m wide, which leaves 20 m between neighbours. The
        // last body, b = 99, spans x from 9910 to 9990.
        const double x0 = 100.0 * b + 10.0;
        for (const TPoint p :
             {TPoint{x0, 500}, TPoint{x0 + 80, 500}, TPoint{x0 + 80, 900}, TPoint{x0, 900}}) {
            Tnode n;
            n.x = p.x;
            n.z = p.z;
            m.nodes.push_back(n);
        }
        Polygon ring;
        // The ring lists the four corners in the reverse of the order they were appended.
        ring.nodes = {first, first + 3, first + 2, first + 1};
        ring.params = DefaultParamSlots();
        // The density contrast rises by 0.01 per body, from 0 for body 0 to 0.99 for body 99.
        ring.params[kSlotDensity] = 0.01 * b;
        m.bodies.push_back(SPolygon{ring});
    }
    (void)s;
    return m;
}

std::filesystem::path BenchFile() {
    return std::filesystem::temp_directory_path() / "kv_bench_surveyfile.kvx";
}

void BM_SaveSurvey(benchmark::State& state) {
    const Survey s = BigSurvey();
    const ModelState m = BigModel(s);
    const auto path = BenchFile();
    for (auto _ : state) {
        // Every iteration rewrites the same temporary file, so the measured time includes the
        // file-system writes.
        const IoResult r = SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, m);
        if (!r) state.SkipWithError(r.message.c_str());
    }
    // The counters are read after the loop, from the file the last iteration wrote, which is then
    // deleted.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["nodes"] = static_cast<double>(m.nodes.size());
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveSurvey)->Unit(benchmark::kMillisecond);

void BM_OpenSurvey(benchmark::State& state) {
    const Survey s = BigSurvey();
    const ModelState m = BigModel(s);
    const auto path = BenchFile();
    // The file is written once, before the loop, so only the opening is timed.
    if (!SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, m)) state.SkipWithError("save");
    for (auto _ : state) {
        Survey read;
        const OpenSurveyResult r = OpenSurvey(path, read);
        // An open that succeeds without loading the model is also reported as an error.
        if (!r.opened || !r.modelLoaded) state.SkipWithError(r.message.c_str());
        benchmark::DoNotOptimize(read.gravity.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenSurvey)->Unit(benchmark::kMillisecond);

} // namespace
