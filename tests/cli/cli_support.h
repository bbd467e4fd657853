#pragma once
// Running kortelvane-cli from the tests: fork/exec with the arguments as they are (no shell, so
// no quoting), standard output and error captured, the exit status (128 + the signal for a
// program ended by a signal). Plus a temporary folder per test and the in-process opening that
// the program's window does, to compare the tool's results with.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/surveysetup.h"
#include "io/surveyopen.h"

namespace kv::test {

namespace fs = std::filesystem;

inline const std::string kCli = KV_CLI_PATH;
inline const fs::path kExamples = KV_EXAMPLES_DIR;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Called with the child's id and the standard error read so far, after every read; returns true
// once it has done what it wanted (it is not called again then).
using ErrWatcher = std::function<bool(pid_t, std::string_view)>;

// Called with the child's id as soon as it is started (from the test's thread).
using StartWatcher = std::function<void(pid_t)>;

inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const ErrWatcher& watch = {}, const StartWatcher& started = {}) {
    RunResult r;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return r;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        signal(SIGINT, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        ADD_FAILURE() << "fork failed";
        return r;
    }
    if (started) started(pid);
    bool watching = static_cast<bool>(watch);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int openPipes = 2;
    char buf[4096];
    while (openPipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
                if (i == 1 && watching && watch(pid, r.err)) watching = false;
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline RunResult Cli(const std::vector<std::string>& args, const ErrWatcher& watch = {}) {
    return RunProgram(kCli, args, watch);
}

inline std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh folder for each test, removed afterwards. Its name holds blanks and quotes, so every
// path handed to the tool tests that no shell quoting is involved.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv cli 'test' XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path Path(std::string_view name) const { return dir_ / name; }
    // An example copied into the folder (the tests never touch examples/ itself).
    fs::path Example(std::string_view name) const {
        const fs::path to = Path(name);
        fs::copy_file(kExamples / name, to, fs::copy_options::overwrite_existing);
        return to;
    }

    fs::path dir_;
};

// What the program's window holds after opening a file and its forward run: the open sequence
// (io/surveyopen.h) with Model setup closed as it opened and Observation setup without "Apply".
struct Opened {
    bool ok = false;
    Survey survey;
    ModelState model;
    ForwardState forward;
    ForwardReport report;
};

inline Opened OpenLikeTheWindow(const fs::path& path) {
    Opened o;
    OpenSurveyResult r = OpenSurvey(path, o.survey);
    if (!r.opened) return o;
    ModelBox box = r.box;
    if (r.needsModelSetup) ApplyModelSetup(box, OneDecimalModelSetupEntries(box));
    o.model = FinishOpenSurvey(r, o.survey, box);
    o.report = RunForward(o.survey, o.model, o.forward);
    o.ok = true;
    return o;
}

// The value of a "misfit <field>: <value> %" line, or a negative number when there is none.
inline double MisfitIn(std::string_view text, std::string_view field) {
    const std::string key = "misfit " + std::string(field) + ": ";
    const auto at = text.find(key);
    if (at == std::string_view::npos) return -1.0;
    return std::strtod(std::string(text.substr(at + key.size())).c_str(), nullptr);
}

} // namespace kv::test
