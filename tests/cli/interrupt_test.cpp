// Ctrl-C during an inversion: the run stops at once, also inside a long step, the model is put
// back, the tool ends with 128 + SIGINT and the output file is not written (an existing one is
// left as it was). A command waiting to open or read its file (a FIFO nobody writes) ends at the
// first signal likewise.

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../procfile.h"
#include "cli_support.h"
#include "io/surveyfile.h"

namespace kv::test {
namespace {

// Sends `sig` once the first progress line of a run has appeared on standard error.
ErrWatcher SignalAfter(std::string marker, int sig, bool& sent) {
    return [marker, sig, &sent](pid_t pid, std::string_view err) {
        if (err.find(marker) == std::string_view::npos) return false;
        sent = kill(pid, sig) == 0;
        return true;
    };
}

TEST_F(CliTest, InterruptedInversionWritesNothing) {
    const fs::path in = Example("layers.kvx");
    struct Case {
        std::vector<std::string> args; // after FILE and --out
        std::string marker;            // a progress line of the run under way
        int sig;
        bool outExists;
    };
    // A million steps run for hours: only the signal ends them.
    const std::vector<Case> cases = {
        {{"invert-geometry", "--mode", "xy", "--iterations", "1000000"},
         "pass, step 1/",
         SIGINT,
         false},
        {{"invert-geometry", "--mode", "y", "--iterations", "1000000"},
         "pass, step 2/",
         SIGINT,
         true},
        {{"invert-params", "--iterations", "1000000"}, "magnetic step 1/", SIGINT, false},
        {{"invert-params", "--iterations", "1000000"}, "magnetic step 1/", SIGTERM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.marker + " " + std::to_string(c.sig));
        const fs::path out = Path("out.kvx");
        fs::remove(out);
        if (c.outExists) WriteBytes(out, "the old file");
        std::vector<std::string> args{c.args[0], in.string(), "--out", out.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        bool sent = false;
        const RunResult r = Cli(args, SignalAfter(c.marker, c.sig, sent));
        ASSERT_TRUE(sent) << r.err;
        EXPECT_EQ(r.status, 128 + c.sig) << r.err;
        EXPECT_NE(r.err.find("interrupted; \"" + out.string() + "\" was not written"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("misfit gravity: "), std::string::npos);
        if (c.outExists) {
            EXPECT_EQ(ReadBytes(out), "the old file");
        } else {
            EXPECT_FALSE(fs::exists(out));
        }
        // No temporary file is left beside the target.
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, c.outExists ? 2u : 1u);
    }
}

// A survey of `columns` x `rows` small blocks (one body each) under `points` gravity stations,
// whose observed values differ from the model's: thousands of unknowns, so that each damping
// trial of the parameter inversion decomposes a matrix of that order (minutes of work).
void WriteManyBodySurvey(const fs::path& path, int columns, int rows, int points) {
    ModelState model;
    NewModel(model, {}, false, ModelBox{0.0, 10000.0, 0.0, 2000.0});
    const double width = 10000.0 / columns;
    const double height = 1800.0 / rows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x0 = c * width + 0.2 * width, x1 = x0 + 0.6 * width;
            const double z0 = 100.0 + r * height + 0.2 * height, z1 = z0 + 0.6 * height;
            Polygon ring;
            ring.params = DefaultParamSlots();
            ring.params[kSlotDensity] = 0.1 + 0.01 * ((r + c) % 7);
            for (const auto& [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}) {
                Tnode n;
                n.x = x;
                n.z = z;
                model.nodes.push_back(n);
                ring.nodes.push_back(static_cast<std::int32_t>(model.nodes.size() - 1));
            }
            model.bodies.push_back({ring});
        }
    model.present = true;
    Survey survey;
    survey.gravityPresent = true;
    survey.observedLoaded = true;
    for (int i = 0; i < points; ++i) {
        ObservationRecord rec;
        rec.x = 10000.0 * i / (points - 1);
        rec.z = -1.0;
        rec.observed = 5.0 + 0.01 * (i % 13);
        survey.gravity.push_back(rec);
        survey.gravityElevations.push_back(1.0);
    }
    ASSERT_TRUE(SaveSurvey(path, SurveyFileVariant::ObservedWithModel, survey, model).ok);
}

TEST_F(CliTest, StopInsideALongParameterStepActsWithinSeconds) {
    const fs::path in = Path("many.kvx");
    WriteManyBodySurvey(in, 100, 50, 200);
    const fs::path out = Path("out.kvx");
    // The progress line comes right before the first damping trial, whose decomposition of the
    // 5000 x 5000 normal matrix alone would take minutes.
    using Clock = std::chrono::steady_clock;
    Clock::time_point sentAt{};
    bool sent = false;
    const RunResult r = Cli({"invert-params", in.string(), "--out", out.string()},
                            [&](pid_t pid, std::string_view err) {
                                if (err.find("gravity step 1/") == std::string_view::npos)
                                    return false;
                                sentAt = Clock::now();
                                sent = kill(pid, SIGINT) == 0;
                                return true;
                            });
    const auto took = Clock::now() - sentAt;
    ASSERT_TRUE(sent) << r.err;
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_NE(r.err.find("interrupted; \"" + out.string() + "\" was not written"),
              std::string::npos)
        << r.err;
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(fs::exists(out));
}

// The state of a process ('S' sleeping, 'R' running, ...) and where in the kernel it waits.
struct ProcessWait {
    char state = '?';
    std::string wchan;
};

ProcessWait WaitOf(pid_t pid) {
    ProcessWait w;
    const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) w.state = text[close + 2];
    w.wchan = ReadProcLine("/proc/" + std::to_string(pid) + "/wchan");
    return w;
}

TEST_F(CliTest, SignalEndsACommandWaitingForItsFile) {
    // The file is a FIFO: opening it waits for a writer; with a writer that writes nothing,
    // reading it waits for data. Either wait ends at the first signal, with the command's
    // status and message, and nothing is written.
    struct Case {
        std::vector<std::string> command; // the command, then its options after FILE
        bool withWriter;                  // a writer holds the FIFO open: the command waits in read
        int sig;
        std::string waitIn; // the kernel function the wait is seen in
    };
    const std::vector<Case> cases = {
        {{"info"}, false, SIGINT, "wait_for_partner"},
        {{"info"}, true, SIGTERM, "pipe_read"},
        {{"invert-params", "--out", "OUT"}, false, SIGTERM, "wait_for_partner"},
        {{"invert-geometry", "--out", "OUT", "--mode", "y"}, true, SIGINT, "pipe_read"},
        {{"forward"}, true, SIGINT, "pipe_read"},
        {{"convert", "--out", "OUT"}, false, SIGINT, "wait_for_partner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0] + (c.withWriter ? " reading" : " opening") + " " +
                     std::to_string(c.sig));
        const fs::path fifo = Path("wait.kvx");
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // O_RDWR on a FIFO does not wait (Linux): the test holds a writer that writes nothing.
        const int writer = c.withWriter ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (c.withWriter) {
            ASSERT_GE(writer, 0);
        }
        const fs::path out = Path("out.kvx");
        std::vector<std::string> args{c.command[0], fifo.string()};
        bool takesOut = false;
        for (std::size_t i = 1; i < c.command.size(); ++i) {
            takesOut = takesOut || c.command[i] == "OUT";
            args.push_back(c.command[i] == "OUT" ? out.string() : c.command[i]);
        }

        // The watcher is called on standard error output only; the command prints nothing while
        // it waits, so the signal goes from a second thread once the wait is seen.
        std::atomic<bool> sent{false};
        std::thread signaller;
        const RunResult r = RunProgram(kCli, args, {}, [&](pid_t pid) {
            signaller = std::thread([&, pid] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until) {
                    const ProcessWait w = WaitOf(pid);
                    if (w.state == 'Z' || w.state == '?') return; // ended by itself
                    // Where the kernel hides the wait's place, a sleeping process must do.
                    const bool hidden = w.wchan.empty() || w.wchan == "0";
                    if (w.state == 'S' && (hidden || w.wchan.find(c.waitIn) != std::string::npos)) {
                        sent = kill(pid, c.sig) == 0;
                        // A command that went on waiting would hold the test for good.
                        const auto limit =
                            std::chrono::steady_clock::now() + std::chrono::seconds(10);
                        while (std::chrono::steady_clock::now() < limit) {
                            const char state = WaitOf(pid).state;
                            if (state == 'Z' || state == '?') return;
                            std::this_thread::yield();
                        }
                        kill(pid, SIGKILL);
                        return;
                    }
                    std::this_thread::yield();
                }
                kill(pid, SIGKILL); // never seen waiting: end it, the test fails below
            });
        });
        if (signaller.joinable()) signaller.join();
        if (writer >= 0) close(writer);
        ASSERT_TRUE(sent) << "never seen waiting in " << c.waitIn << "; " << r.err;
        EXPECT_EQ(r.status, 128 + c.sig) << r.err;
        const std::string what = takesOut                 ? "\"" + out.string() + "\""
                                 : c.command[0] == "info" ? "the information"
                                                          : "the table";
        EXPECT_NE(r.err.find("interrupted; " + what + " was not written"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

} // namespace
} // namespace kv::test
