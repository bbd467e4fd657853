// What a command writes must open again, and a failure is never reported as success: options
// beyond the ranges the reader takes, a survey too large for it, weights whose sums overflow and
// misfits that are nowhere finite all end with a failure status, a message saying why, and
// nothing written.

#include <string>
#include <vector>

#include "cli_support.h"
#include "io/filelimits.h"
#include "io/surveyfile.h"
#include "io/textfile.h"

namespace kv::test {
namespace {

// Puts a space after each argument; it serves only as the SCOPED_TRACE label, so a failing case
// shows its whole command line.
std::string Joined(const std::vector<std::string>& args) {
    std::string t;
    for (const std::string& a : args) t += a + " ";
    return t;
}

// Each case must end with status 2, its message after the "create:" prefix and no output file;
// then the help and the limits themselves are checked.
TEST_F(CliTest, CreateTakesOnlyCoordinatesASurveyFileMayHold) {
    const std::string out = Path("new.kvx").string();
    // Built from kMaxCoordinate, so the expected messages follow the limit constant.
    const std::string range = RangeText(kMaxCoordinate);
    struct Case {
        std::vector<std::string> args; // after "create"
        std::string message;
    };
    // 1e308 is finite yet far outside the range; -1.0000000001e9 misses -1e9 by only 0.1 m and is
    // echoed as -1000000000.1; only the first height case also checks that the raw argument is
    // quoted.
    const std::vector<Case> cases = {
        {{"--left", "0", "--right", "1e308", "--bottom", "250"},
         "--right 1e+308 m lies outside the coordinate range of " + range + " m"},
        {{"--left", "-1.0000000001e9", "--right", "1000", "--bottom", "250"},
         "--left -1000000000.1 m lies outside the coordinate range of " + range + " m"},
        {{"--left", "0", "--right", "1000", "--bottom", "1e10"},
         "--bottom 1e+10 m lies outside the coordinate range of " + range + " m"},
        {{"--left", "0", "--right", "1000", "--bottom", "250", "--height", "-1e10"},
         "--height must be a number of m from -1e9 to 2000, not '-1e10'"},
        {{"--left", "0", "--right", "1000", "--bottom", "250", "--height", "-1000000000.5"},
         "--height must be a number of m from -1e9 to 2000"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--points", "11", "--out", out});
        SCOPED_TRACE(Joined(args));
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("kortelvane-cli: create: " + c.message), std::string::npos) << r.err;
        // 1e308 and 1e10 are finite, so a range failure must not be worded as a finiteness
        // failure.
        EXPECT_EQ(r.err.find("not a finite number"), std::string::npos) << r.err;
        // Every case writes to the same path, so a file left by one case would fail every later
        // one too.
        EXPECT_FALSE(fs::exists(out));
    }
    // The help gives the same ranges.
    const RunResult help = Cli({"create", "--help"});
    // The help wraps the range onto its own indented line, so this spacing must match the help's
    // layout.
    EXPECT_NE(help.out.find("within\n                      " + range), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("from " + LimitText(-kMaxCoordinate) + " to 2000"), std::string::npos);

    // The ends of the ranges are taken, and what is written opens again.
    const RunResult made = Cli({"create", "--left", "-1e9", "--right", "1e9", "--bottom", "1e9",
                                "--height", "-1e9", "--points", "3", "--gravity", "--out", out});
    // The values sit exactly on the limits; ASSERT stops here because info on a missing file would
    // only add misleading failures.
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult info = Cli({"info", out});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("gravity: 3 points, x -1e+09 .. 1e+09 m"), std::string::npos)
        << info.out;
}

TEST_F(CliTest, ConvertRefusesASurveyLargerThanOpenReads) {
    // A compact column table: 2 records per line of about 14 bytes, 73 bytes each once written.
    const std::size_t lines = kMaxTextFileBytes / (2 * 73) + 2000;
    // With 2 * 73 = 146 written bytes per line, the extra 2000 lines put the output about 292000
    // bytes over kMaxTextFileBytes.
    std::string table = "dist grav mag\n";
    table.reserve(lines * 16);
    for (std::size_t i = 0; i < lines; ++i) table += std::to_string(i) + " 1.5 -2\n";
    const fs::path in = Path("big.dat");
    WriteBytes(in, table);
    // The input stays under a quarter of the limit, so the refusal can only come from the size
    // that saving would write.
    ASSERT_LT(table.size(), kMaxTextFileBytes / 4);
    const std::string out = Path("big.kvx").string();
    for (const char* variant : {"observed-model", "observed"}) {
        SCOPED_TRACE(variant);
        const RunResult r = Cli({"convert", in.string(), "--out", out, "--variant", variant});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("kortelvane-cli: Cannot save \"" + out + "\": the file would be "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("larger than the 64 MB a file may have to be opened"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out));
        // The test folder holds only big.dat, so one entry shows that neither the output nor a
        // temporary file stayed behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1); // no temporary file left
    }
}

TEST_F(CliTest, NumberTooLargeInADataLineRefusesTheFile) {
    // "50 1e309 0.2 7" once gave the record (50, 0.2, 7).
    const fs::path in = Path("over.kvx");
    WriteBytes(in, "start_d_grav\r\n0 1 2\r\n50 1e309 0.2 7\r\n100 3 4\r\nend_d_grav\r\n");
    const std::string out = Path("out.kvx").string();
    // info and convert read the file the same way; both must refuse it as a whole rather than keep
    // its other lines.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", in.string()}, {"convert", in.string(), "--out", out}}) {
        SCOPED_TRACE(Joined(args));
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(in.string() + ", line 3: the number 1e309 is too large to be read"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

// Weights are checked against the data before any pass: a too-large weight ends with status 2,
// names itself, and no progress line appears.
TEST_F(CliTest, WeightsWhoseSumsOverflowAreRefusedBeforeTheRun) {
    const std::string layers = Example("layers.kvx").string();
    const std::string basin = Example("basin.kvx").string();
    const std::string out = Path("out.kvx").string();
    struct Case {
        std::string file;
        std::string weights;
        std::string message;
    };
    const std::vector<Case> cases = {
        {layers, "1e308:1e308",
         "--weights 1e308:1e308: the gravity weight 1e+308 is too large for these data"},
        {layers, "1:1e307", "--weights 1:1e307: the magnetic weight 1e+307 is too large"},
        {basin, "1e308:1", "--weights 1e308:1: the gravity weight 1e+308 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weights);
        const RunResult r = Cli({"invert-geometry", c.file, "--mode", "y", "--iterations", "1",
                                 "--weights", c.weights, "--out", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("kortelvane-cli: invert-geometry: " + c.message), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("nowhere finite"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("pass 1"), std::string::npos) << r.err; // no run
        EXPECT_FALSE(fs::exists(out));
    }
    // Large weights whose sums stay finite still run.
    const RunResult ok = Cli({"invert-geometry", basin, "--mode", "y", "--iterations", "1",
                              "--weights", "1e250:1", "--out", out});
    // 1e250 passes the same check on basin.kvx, so a weight is not refused merely for being large.
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(fs::exists(out));
}

// Scaling the observed values by 1e300 keeps the file readable but overflows each misfit; every
// command must then end with status 1 and leave no output file.
TEST_F(CliTest, AMisfitThatIsNotFiniteEndsWithStatus1AndWritesNothing) {
    // Observed values so large that their squares overflow: the forward run is finite, the
    // misfit of either inversion is not.
    Opened o = OpenLikeTheWindow(kExamples / "layers.kvx");
    ASSERT_TRUE(o.ok);
    for (ObservationRecord& r : o.survey.gravity) r.observed *= 1e300;
    for (ObservationRecord& r : o.survey.magnetic) r.observed *= 1e300;
    const fs::path in = Path("huge.kvx");
    // Saved with its model, so the commands reopen the scaled values together with the bodies to
    // invert.
    ASSERT_TRUE(SaveSurvey(in, SurveyFileVariant::ObservedWithModel, o.survey, o.model).ok);
    const std::string out = Path("out.kvx").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // With default weights the geometry inversion still reports the gravity weight of 1 as too
    // large for these data; the spread case is matched only on its message's prefix.
    const std::vector<Case> cases = {
        {{"invert-params", in.string(), "--iterations", "1", "--out", out},
         "the misfit was not a finite number"},
        {{"invert-geometry", in.string(), "--mode", "y", "--iterations", "1", "--out", out},
         "the gravity weight 1 is too large for these data"},
        {{"invert-geometry", in.string(), "--mode", "xy", "--iterations", "1", "--weights",
          "spread", "--out", out},
         "--weights spread: the "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
} // namespace kv::test
