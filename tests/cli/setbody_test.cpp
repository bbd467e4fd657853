// set-body: a body's or a sub-polygon's density, susceptibility, strike extents and remanence
// changed without the window; info lists strike and remanence; convert keeps them.
#include <limits>
#include <string>
#include <vector>

#include "cli_support.h"
#include "io/surveyfile.h"
#include "model/model.h"

namespace kv::test {
namespace {

// The "inf" written for a strike extent reads back as positive infinity, and EXPECT_EQ treats two
// positive infinities as equal, so exact comparison works.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the body and sub-polygon as ints, as the tests count them, and indexes without a range
// check, so callers pass only indices that the opened model holds.
const ParamSlots& Ring(const Opened& o, int body, int sub) {
    return o.model.bodies[static_cast<size_t>(body)][static_cast<size_t>(sub)].params;
}

// Each case picks rings with --body and optionally --polygon, and the same four values are written
// each time. Every ring listed in "changed" must carry them, and every other ring must equal the
// one read before the run.
TEST_F(CliTest, SetBodyChangesTheChosenRingsAndNothingElse) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::pair<int, int>> changed; // the rings that take the values
    };
    // Body 1 without --polygon takes all three of its sub-polygons. Body 0 without it takes only
    // 0.1 and 0.2, because 0.0 is the background ring. The last case uses the --opt=value
    // spelling.
    const Case cases[] = {
        {{"--body", "1"}, {{1, 0}, {1, 1}, {1, 2}}},
        {{"--body", "1", "--polygon", "2"}, {{1, 2}}},
        {{"--body", "0"}, {{0, 1}, {0, 2}}},
        {{"--body=0", "--polygon=1"}, {{0, 1}}},
    };
    const fs::path in = Example("layers.kvx");
    // Read once and kept as the reference for every case, since the input file itself is never
    // rewritten.
    const Opened before = OpenLikeTheWindow(in);
    ASSERT_TRUE(before.ok);
    for (const Case& c : cases) {
        // Shows the first two options, e.g. "--body 1", or "--body=0 --polygon=1" for the joined
        // spelling.
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        const fs::path out = Path("out.kvx");
        std::vector<std::string> args{"set-body", in.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The density is given with a decimal comma ("0,35") and must still read as 0.35. "--out"
        // is the last item so that the output path pushed next becomes its value.
        for (const char* a : {"--density", "0,35", "--susceptibility", "-12.5", "--strike",
                              "1500.25:inf", "--remanence", "0.5:-62.5:351", "--out"})
            args.emplace_back(a);
        args.push_back(out.string());
        const RunResult r = Cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Opened after = OpenLikeTheWindow(out);
        ASSERT_TRUE(after.ok);
        ASSERT_EQ(after.model.bodies.size(), before.model.bodies.size());
        for (size_t b = 0; b < after.model.bodies.size(); ++b) {
            for (size_t k = 0; k < after.model.bodies[b].size(); ++k) {
                const int bi = static_cast<int>(b), ki = static_cast<int>(k);
                const ParamSlots& p = Ring(after, bi, ki);
                // A ring is changed only if its (body, sub-polygon) pair appears in the case's
                // list.
                const bool changed = std::find(c.changed.begin(), c.changed.end(),
                                               std::pair{bi, ki}) != c.changed.end();
                SCOPED_TRACE(std::to_string(b) + "." + std::to_string(k));
                if (changed) {
                    // The comparison is exact, not approximate, so "0,35" must parse to the same
                    // double as the literal 0.35.
                    EXPECT_EQ(ParamAsNumber(p[kSlotDensity]), 0.35);
                    EXPECT_EQ(ParamAsNumber(p[kSlotSuscept]), -12.5);
                    // The strike is given as YPLUS:YMINUS, so "1500.25:inf" gives Y+ 1500.25 and
                    // Y- infinity.
                    EXPECT_EQ(StrikeOf(p), (Strike{1500.25, kInf}));
                    // The remanence is given as Q:INC:DEC, in that order.
                    EXPECT_EQ(RemanenceOf(p), (Remanence{0.5, -62.5, 351}));
                } else {
                    // The whole parameter slot set is compared, so no other field of an untouched
                    // ring may change.
                    EXPECT_EQ(p, Ring(before, bi, ki));
                }
            }
        }
        // Setting parameters must neither add nor drop nodes.
        EXPECT_EQ(after.model.nodes.size(), before.model.nodes.size());
    }

    // One value alone leaves the others as they were.
    const fs::path out = Path("q.kvx");
    // Only --remanence is given for ring 2.0. The strike and density it had before must survive.
    ASSERT_EQ(Cli({"set-body", in.string(), "--body", "2", "--remanence", "2:45:0", "--out",
                   out.string()})
                  .status,
              0);
    const Opened after = OpenLikeTheWindow(out);
    EXPECT_EQ(RemanenceOf(Ring(after, 2, 0)), (Remanence{2, 45, 0}));
    // Strike{} is what a ring with no strike extents yields, as in the unmodified example.
    EXPECT_EQ(StrikeOf(Ring(after, 2, 0)), Strike{});
    EXPECT_EQ(Ring(after, 2, 0)[kSlotDensity], Ring(before, 2, 0)[kSlotDensity]);
}

// Each bad option gives status 2 and exactly one stderr message, prefixed with the tool and
// command and followed by the help hint. The output file, filled with "kept" beforehand, must
// still hold just that.
TEST_F(CliTest, SetBodyRefusesEachBadValueNamingTheOptionAndWritesNothing) {
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // Notes on the cases. "inf" is accepted as a strike extent but not as a susceptibility. Strike
    // extents must be above zero and neither side may be empty. INC must lie in -90..90. A nan DEC
    // is refused. layers.kvx has bodies 0 to 2, and body 2 has a single sub-polygon.
    const Case cases[] = {
        {{"--body", "1", "--density", "heavy"}, "--density must be a number, not 'heavy'"},
        {{"--body", "1", "--susceptibility", "inf"},
         "--susceptibility must be a number, not 'inf'"},
        {{"--body", "1", "--strike", "1500"},
         "--strike must be YPLUS:YMINUS (m, each > 0 or inf), not '1500'"},
        {{"--body", "1", "--strike", "0:inf"},
         "--strike: YPLUS '0' is not a strike extent (a number of m > 0, or inf)"},
        {{"--body", "1", "--strike", "inf:-3"},
         "--strike: YMINUS '-3' is not a strike extent (a number of m > 0, or inf)"},
        {{"--body", "1", "--strike", "100:"},
         "--strike: YMINUS '' is not a strike extent (a number of m > 0, or inf)"},
        {{"--body", "1", "--remanence", "1:2"},
         "--remanence must be Q:INC:DEC (ratio, degrees, degrees), not '1:2'"},
        {{"--body", "1", "--remanence", "-1:0:0"},
         "--remanence: Q '-1' is not a Koenigsberger ratio (a number >= 0)"},
        {{"--body", "1", "--remanence", "1:91:0"},
         "--remanence: INC '91' is not an inclination (a number of degrees from -90 to 90)"},
        {{"--body", "1", "--remanence", "1:0:nan"},
         "--remanence: DEC 'nan' is not a declination (a number of degrees)"},
        {{"--body", "1"},
         "nothing to set: give --density, --susceptibility, --strike or --remanence"},
        {{"--body", "-1", "--density", "1"}, "--body must be a whole number from 0, not '-1'"},
        {{"--body", "3", "--density", "1"},
         "--body 3: the model has bodies 0 to 2 (see 'info')"},
        {{"--body", "2", "--polygon", "1", "--density", "1"},
         "--polygon 1: body 2 has sub-polygons 0 to 0 (see 'info')"},
        {{"--body", "0", "--polygon", "0", "--density", "1"},
         "--polygon 0 of body 0 is the background ring, which has no parameters to set"},
        {{"--polygon", "0", "--density", "1"}, "option '--body' is required"},
    };
    const fs::path in = Example("layers.kvx");
    const fs::path out = Path("out.kvx");
    // Pre-filling the output lets the check at the end of each case catch truncation or
    // replacement, not just creation.
    WriteBytes(out, "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"set-body", in.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("--out");
        args.push_back(out.string());
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 2);
        // The whole of stderr is compared, so any extra line would fail the case.
        EXPECT_EQ(r.err, "kortelvane-cli: set-body: " + std::string(c.message) +
                             "\nTry 'kortelvane-cli set-body --help'.\n");
        EXPECT_EQ(ReadBytes(out), "kept");
    }
    // The input is never the output.
    const RunResult same =
        Cli({"set-body", in.string(), "--body", "1", "--density", "1", "--out", in.string()});
    // Naming the input as --out is refused with usage status 2.
    EXPECT_EQ(same.status, 2);
}

// Two set-body runs are chained: set.kvx gives ring 1.1 a strike, and set2.kvx is built from it,
// adding strike and remanence to 2.0. Both survive convert in each variant, show up in info, and
// read back unchanged.
TEST_F(CliTest, InfoListsStrikeAndRemanenceAndConvertKeepsThem) {
    const fs::path in = Example("layers.kvx");
    const fs::path set = Path("set.kvx");
    ASSERT_EQ(Cli({"set-body", in.string(), "--body", "1", "--polygon", "1", "--strike",
                   "1500:1500", "--out", set.string()})
                  .status,
              0);
    const fs::path set2 = Path("set2.kvx");
    ASSERT_EQ(Cli({"set-body", set.string(), "--body", "2", "--strike", "inf:0.125",
                   "--remanence", "0.35:-60:10", "--out", set2.string()})
                  .status,
              0);
    for (const char* variant : {"observed-model", "calculated-model"}) {
        SCOPED_TRACE(variant);
        const fs::path converted = Path("converted.kvx");
        const RunResult c =
            Cli({"convert", set2.string(), "--out", converted.string(), "--variant", variant});
        ASSERT_EQ(c.status, 0) << c.err;
        const RunResult r = Cli({"info", converted.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Each expected line ends in "\n", so ring 1.0 must be listed with nothing after its
        // susceptibility. An infinite extent is printed as "inf m".
        for (const std::string line :
             {"sub-polygon 1.0: 5 nodes, density 0.2 g/cm3, susceptibility 60 (1e-5 CGS)\n",
              "sub-polygon 1.1: 3 nodes, density 0.2 g/cm3, susceptibility 60 (1e-5 CGS), "
              "strike Y+ 1500 m, Y- 1500 m\n",
              "sub-polygon 2.0: 4 nodes, density 0.1 g/cm3, susceptibility 40 (1e-5 CGS), "
              "strike Y+ inf m, Y- 0.125 m, remanence Q 0.35, inclination -60, declination 10 "
              "degrees\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
        const Opened o = OpenLikeTheWindow(converted);
        // Y+ read back as infinity after convert, while Y- keeps 0.125.
        EXPECT_EQ(StrikeOf(Ring(o, 2, 0)), (Strike{kInf, 0.125}));
        EXPECT_EQ(RemanenceOf(Ring(o, 2, 0)), (Remanence{0.35, -60, 10}));
    }
    // A model without them is listed as before: no strike, no remanence.
    const RunResult plain = Cli({"info", in.string()});
    // Neither word may appear anywhere in the listing of the unmodified example.
    EXPECT_EQ(plain.out.find("strike"), std::string::npos);
    EXPECT_EQ(plain.out.find("remanence"), std::string::npos);
}

} // namespace
} // namespace kv::test
