// Ctrl-C during an inversion: the run stops at its next damping trial, the model is put back,
// the tool ends with 128 + SIGINT and the output file is not written (an existing one is left
// as it was).

#include <signal.h>

#include <string>
#include <vector>

#include "cli_support.h"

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

} // namespace
} // namespace kv::test
