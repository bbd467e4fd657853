// Whole `kortelvane-cli` processes of the two inversions on synthetic surveys, beside one
// `forward` of the same file:
// - the geometry inversion (`invert-geometry --mode y`, 5 steps) on 2000 gravity and 2000
//   magnetic stations over 20 bodies of 12 nodes (240 free nodes), and on twice as many stations
//   (argument: stations in all);
// - one step of the parameter inversion (`invert-params --iterations 1`) on 100 to 5000 small
//   bodies stacked in a grid under 1000 stations of each field.
// The observed values are the fields of a slightly different model, so every step has work to
// do. The files are written once into a temporary folder (kortelvane-bench-cliinversion);
// BM_WriteSurveyFiles writes them all, for timing the same files with other tools. Set
// KORTELVANE_CLI to another build's kortelvane-cli to time that one on the same files. Times are
// wall-clock (the processes use every core); on a busy machine run with repetitions and take
// the median: --benchmark_repetitions=5.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "forward/forwardrun.h"
#include "io/surveyfile.h"
#include "model/model.h"

extern char** environ;

namespace {

using namespace kv;

std::filesystem::path Folder() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "kortelvane-bench-cliinversion";
    std::filesystem::create_directories(dir);
    return dir;
}

// Gravity and magnetic stations at the same points, as the create command makes them.
Survey Stations(int perField, double left, double right) {
    Survey s;
    s.gravityPresent = s.magneticPresent = s.observedLoaded = true;
    s.configurationPresent = true;
    s.magnitude = 50000.0;
    s.inclination = 62;
    s.declination = 9;
    s.profileAzimuth = 70;
    for (int i = 0; i < perField; ++i) {
        ObservationRecord r;
        r.x = left + (right - left) * (i + 0.5) / perField;
        r.z = -1.0;
        s.gravity.push_back(r);
        s.magnetic.push_back(r);
        s.gravityElevations.push_back(r.z);
        s.magneticElevations.push_back(r.z);
    }
    return s;
}

// Observed := the fields of `truth` (with a small smooth misfit), then saved with `start`.
std::filesystem::path Save(Survey s, const ModelState& truth, const ModelState& start,
                           const std::string& name) {
    ForwardState f;
    ModelState t = truth;
    RunForward(s, t, f);
    for (std::size_t i = 0; i < s.gravity.size(); ++i) {
        s.gravity[i].observed = s.gravity[i].calculated + 0.002 * std::sin(0.37 * i);
        s.magnetic[i].observed = s.magnetic[i].calculated + 0.5 * std::sin(0.41 * i);
    }
    const std::filesystem::path path = Folder() / name;
    if (!SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, start).ok) return {};
    return path;
}

// 20 bodies of 12 nodes in a row under 0..20000 m; `wobble` m of depth change per node.
ModelState GeometryModel(double wobble) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{-2000.0, 22000.0, 0.0, 3000.0});
    for (int b = 0; b < 20; ++b) {
        Polygon ring{{}, DefaultParamSlots()};
        ring.params[kSlotDensity] = 0.1 + 0.02 * (b % 5);
        ring.params[kSlotSuscept] = 200.0 + 50.0 * (b % 7);
        const double cx = 500.0 + 1000.0 * b;
        const double cz = 600.0 + 40.0 * (b % 4);
        for (int k = 0; k < 12; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 12;
            const double r = 300.0 * (1.0 + 0.2 * std::sin(2.0 * a + b));
            Tnode n;
            n.x = cx + r * std::cos(a);
            n.z = cz + r * std::sin(a) + wobble * std::sin(1.7 * k + b);
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size()));
            m.nodes.push_back(n);
        }
        m.bodies.push_back({ring});
    }
    m.present = true;
    return m;
}

// perField stations of each field: 2000 (the survey of the comparison with `forward`) or 4000
// (8000 stations in all, the size of a long ground profile).
std::filesystem::path GeometryFile(int perField = 2000) {
    static std::map<int, std::filesystem::path> paths;
    auto [it, inserted] = paths.try_emplace(perField);
    if (inserted)
        it->second = Save(Stations(perField, -2000.0, 22000.0), GeometryModel(0.0),
                          GeometryModel(25.0),
                          "geometry-240-" + std::to_string(2 * perField) + ".kvx");
    return it->second;
}

// `count` rectangles of 4 nodes in a grid of 100 columns under 0..10000 m; `factor` scales the
// parameters.
ModelState ManyBodies(int count, double factor) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{-1000.0, 11000.0, 0.0, 3000.0});
    const int columns = 100;
    const int rows = (count + columns - 1) / columns;
    const double width = 10000.0 / columns;
    const double height = 2500.0 / rows;
    for (int i = 0; i < count; ++i) {
        const int r = i / columns, c = i % columns;
        const double x0 = c * width + 0.2 * width, x1 = x0 + 0.6 * width;
        const double z0 = 100.0 + r * height + 0.2 * height, z1 = z0 + 0.6 * height;
        Polygon ring{{}, DefaultParamSlots()};
        ring.params[kSlotDensity] = factor * (0.1 + 0.01 * ((r + c) % 7));
        ring.params[kSlotSuscept] = factor * (100.0 + 10.0 * ((r * c) % 5));
        for (const auto& [x, z] : {std::pair{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}) {
            Tnode n;
            n.x = x;
            n.z = z;
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size()));
            m.nodes.push_back(n);
        }
        m.bodies.push_back({ring});
    }
    m.present = true;
    return m;
}

std::filesystem::path ParameterFile(int bodies) {
    static std::map<int, std::filesystem::path> paths;
    auto [it, inserted] = paths.try_emplace(bodies);
    if (inserted)
        it->second = Save(Stations(1000, -1000.0, 11000.0), ManyBodies(bodies, 1.0),
                          ManyBodies(bodies, 0.8), "params-" + std::to_string(bodies) + ".kvx");
    return it->second;
}

// The program timed: this build's, or another build's (an older one, to compare) named by the
// environment variable KORTELVANE_CLI.
std::string CliPath() {
    const char* other = std::getenv("KORTELVANE_CLI");
    return other != nullptr && *other != '\0' ? other : KV_CLI_PATH;
}

int RunCli(std::vector<std::string> args) {
    std::string program = CliPath();
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Repeat(benchmark::State& state, const std::filesystem::path& file,
            const std::vector<std::string>& args) {
    if (file.empty()) {
        state.SkipWithError("the survey file could not be written");
        return;
    }
    for (auto _ : state) {
        if (RunCli(args) != 0) {
            state.SkipWithError("kortelvane-cli failed");
            break;
        }
    }
}

void BM_WriteSurveyFiles(benchmark::State& state) {
    for (auto _ : state) {
        bool ok = !GeometryFile(2000).empty() && !GeometryFile(4000).empty();
        for (int bodies : {100, 500, 1000, 5000}) ok = ok && !ParameterFile(bodies).empty();
        if (!ok) state.SkipWithError("a survey file could not be written");
    }
}
BENCHMARK(BM_WriteSurveyFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CliForwardGeometrySurvey(benchmark::State& state) {
    const std::filesystem::path file = GeometryFile();
    Repeat(state, file, {"forward", file.string(), "--out", (Folder() / "forward.dat").string()});
}
BENCHMARK(BM_CliForwardGeometrySurvey)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliInvertGeometryY(benchmark::State& state) {
    const std::filesystem::path file = GeometryFile(static_cast<int>(state.range(0)) / 2);
    Repeat(state, file,
           {"invert-geometry", file.string(), "--mode", "y", "--out",
            (Folder() / "geometry-out.kvx").string()});
}
BENCHMARK(BM_CliInvertGeometryY)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliInvertParametersOneStep(benchmark::State& state) {
    const std::filesystem::path file = ParameterFile(static_cast<int>(state.range(0)));
    Repeat(state, file,
           {"invert-params", file.string(), "--iterations", "1", "--out",
            (Folder() / "params-out.kvx").string()});
}
BENCHMARK(BM_CliInvertParametersOneStep)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
