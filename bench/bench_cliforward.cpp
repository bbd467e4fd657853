// The whole `kortelvane-cli forward` process on a large survey: 100 bodies of 20 nodes (2000
// nodes) under 5000 gravity and 5000 magnetic stations at the same positions. Each iteration
// starts the program, which reads the file, builds the calculation model, computes both fields
// and writes the curve table; the time is wall-clock time (the process uses every core).
//
// The same with every body of finite strike length (2.75-D: 600 m one way, 900 m the other), each
// ring then a prism with end faces: its cost against the all-2-D survey is the figure to watch.
//
// The survey files are written once into a temporary folder. Run with repetitions and take the
// minimum on a busy machine: --benchmark_repetitions=10.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "forward_bench_model.h"
#include "io/surveyfile.h"

extern char** environ;

namespace {

using namespace kv;

std::filesystem::path WriteSurvey(bool finiteStrike) {
    bench::BenchModel m = bench::MakeBenchModel();
    if (finiteStrike)
        for (auto& body : m.bodies)
            for (Polygon& ring : body) SetStrike(ring.params, {600.0, 900.0});
    ModelState model;
    NewModel(model, {}, false, ModelBox{-2000.0, 2000.0, 0.0, 2000.0});
    model.bodies = m.bodies;
    model.nodes = m.nodes;
    model.present = true;

    Survey s;
    s.gravityPresent = s.magneticPresent = s.observedLoaded = true;
    s.configurationPresent = true;
    s.magnitude = 50000.0;
    s.inclination = 62;
    s.declination = 9;
    s.profileAzimuth = 70;
    for (std::size_t i = 0; i < m.x.size(); ++i) {
        ObservationRecord r;
        r.x = m.x[i];
        r.z = m.z[i];
        s.gravity.push_back(r);
        s.magnetic.push_back(r);
        s.gravityElevations.push_back(r.z);
        s.magneticElevations.push_back(r.z);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "kortelvane-bench-cliforward";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (finiteStrike ? "large-finite.kvx" : "large.kvx");
    if (!SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, model).ok) return {};
    return path;
}

int RunCli(const std::string& survey, const std::string& table) {
    std::string program = KV_CLI_PATH;
    std::string command = "forward";
    std::string out = "--out";
    std::string tableArg = table;
    std::string surveyArg = survey;
    char* argv[] = {program.data(), command.data(),  surveyArg.data(),
                    out.data(),     tableArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CliForward(benchmark::State& state, const std::filesystem::path& survey) {
    if (survey.empty()) {
        state.SkipWithError("the survey file could not be written");
        return;
    }
    const std::string table = (survey.parent_path() / survey.stem()).string() + ".dat";
    for (auto _ : state) {
        if (RunCli(survey.string(), table) != 0) {
            state.SkipWithError("kortelvane-cli forward failed");
            break;
        }
    }
}
void BM_CliForwardLargeSurvey(benchmark::State& state) {
    static const std::filesystem::path survey = WriteSurvey(false);
    CliForward(state, survey);
}
BENCHMARK(BM_CliForwardLargeSurvey)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliForwardLargeSurveyFiniteStrike(benchmark::State& state) {
    static const std::filesystem::path survey = WriteSurvey(true);
    CliForward(state, survey);
}
BENCHMARK(BM_CliForwardLargeSurveyFiniteStrike)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
