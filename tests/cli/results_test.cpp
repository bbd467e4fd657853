// The tool's results against the core's, computed in-process as the program's window computes
// them: the curve table and misfit of the forward run, the files the inversions and conversions
// write, the created survey and the information shown.

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "cli_support.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "io/curvetable.h"
#include "io/surveyfile.h"
#include "model/drawn.h"
#include "model/wellformed.h"

namespace kv::test {
namespace {

// The example files that several tests below run every command on.
const std::vector<std::string> kExampleNames = {"basin.kvx", "dyke.kvx", "layers.kvx"};

// For every example the forward table on standard output must equal the core's CurveTableText, the
// misfits on standard error must match CalcEps, and --out must write the same bytes with the same
// standard error.
TEST_F(CliTest, ForwardTableIsTheCoresByteForByte) {
    for (const std::string& name : kExampleNames) {
        SCOPED_TRACE(name);
        const fs::path in = Example(name);
        const Opened o = OpenLikeTheWindow(in);
        ASSERT_TRUE(o.ok);
        ASSERT_TRUE(o.report.ok());
        // Computed once from the survey as opened in-process, and compared both with standard
        // output and with the written file.
        const std::string expected = CurveTableText(o.survey);

        const RunResult r = Cli({"forward", in.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        const Misfit m = CalcEps(o.survey);
        // At least one data set must have a misfit, or the checks below would test nothing.
        ASSERT_TRUE(m.gravity || m.magnetic);
        if (m.gravity) {
            // The printed misfit is rounded text, so the tolerance is relative: a misfit of 2.0
            // may differ by 2e-5.
            EXPECT_NEAR(MisfitIn(r.err, "gravity"), *m.gravity, 1e-5 * *m.gravity);
        }
        if (m.magnetic) {
            EXPECT_NEAR(MisfitIn(r.err, "magnetic"), *m.magnetic, 1e-5 * *m.magnetic);
        }
        // A misfit line appears on standard error exactly when the core gives a value for that
        // data set.
        EXPECT_EQ(m.gravity.has_value(), r.err.find("misfit gravity: ") != std::string::npos);
        EXPECT_EQ(m.magnetic.has_value(), r.err.find("misfit magnetic: ") != std::string::npos);

        const fs::path table = Path("table.dat");
        const RunResult t = Cli({"forward", in.string(), "--out", table.string()});
        EXPECT_EQ(t.status, 0) << t.err;
        // With --out the table goes only to the file; standard error must be the same as without
        // it.
        EXPECT_EQ(t.out, "");
        EXPECT_EQ(ReadBytes(table), expected);
        EXPECT_EQ(t.err, r.err);
    }
}

// A file without a model: the box derived from the data as Model setup shows it, the background
// alone, so every calculated value is 0; magnetic data without a configuration keep the default
// normal field (noted on standard error). A column table has no elevations: the points lie at
// the observation height.
TEST_F(CliTest, FilesWithoutAModelGetTheDerivedBox) {
    // CRLF line ends and the decimal commas in "250,5" and "333,3" are accepted; info later shows
    // the largest x as 333.3.
    const fs::path table = Path("profile.dat");
    WriteBytes(table, "dist  grav  mag\r\n"
                      "0 1.5 20\r\n"
                      "100 2.5 30\r\n"
                      "250,5 3.5 40\r\n"
                      "333,3 2.0 10\r\n");
    const Opened o = OpenLikeTheWindow(table);
    ASSERT_TRUE(o.ok);
    const RunResult r = Cli({"forward", table.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CurveTableText(o.survey));
    EXPECT_NE(r.err.find("magnetic data without a configuration section"), std::string::npos);
    // With every calculated value 0 the expected gravity misfit is 100, checked to 1e-9.
    EXPECT_NEAR(MisfitIn(r.err, "gravity"), 100.0, 1e-9);

    const RunResult info = Cli({"info", table.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    // 333.3 / 4 = 83.325, shown by Model setup as 83.3.
    EXPECT_NE(info.out.find("model box: left 0, right 333.3, top 0, bottom 83.3 m\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("model: none in the file; box derived from the data\n"),
              std::string::npos);
    EXPECT_NE(info.out.find("gravity: 4 points, x 0 .. 333.3 m\n"), std::string::npos);
    EXPECT_NE(info.out.find("observation elevations: none in the file"), std::string::npos);

    // Saved with its model, it opens with that box and the same values.
    const fs::path kvx = Path("profile.kvx");
    // convert's default variant writes the model, so the derived box is saved and read back.
    ASSERT_EQ(Cli({"convert", table.string(), "--out", kvx.string()}).status, 0);
    const Opened back = OpenLikeTheWindow(kvx);
    ASSERT_TRUE(back.ok);
    // The box reopens as shown, 83.3 rather than 83.325, so saving keeps the rounded value.
    EXPECT_EQ(back.model.box, (ModelBox{0, 333.3, 0, 83.3}));
    EXPECT_EQ(back.survey.gravity.size(), 4u);
}

// Data at one x give the box no width: the box is not derived from them, and info says so.
TEST_F(CliTest, InfoSaysTheBoxWasDerivedOnlyWhenItWas) {
    // Two gravity points at x = 300 and no model section give the zero-width case.
    const fs::path file = Path("one.kvx");
    WriteBytes(file, "start_d_grav\r\n300 5 0\r\n300 6 0\r\nend_d_grav\r\n");
    const RunResult info = Cli({"info", file.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.find("box derived from the data"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("model: none in the file; the data span no width, so the box is the "
                            "default one\n"),
              std::string::npos)
        << info.out;
}

// The inversions write exactly the file the core's own sequence gives.
TEST_F(CliTest, InversionsWriteWhatTheCoresSequenceGives) {
    // Each case names the example, the command line after FILE, and what the core sequence needs
    // to repeat it: which inversion, the geometry kind, the iteration count and the weights.
    struct Case {
        std::string example;
        std::vector<std::string> args; // after FILE
        // True selects the parameter inversion; kind is then unused.
        bool parameters;
        GeometryInversionKind kind;
        // The count the core is run with; it must equal what the command uses, given or defaulted.
        int iterations;
        bool spread = false;       // --weights spread
        GeometryWeights weights{}; // else these
    };
    // Without --iterations the parameter runs use kParameterInversionSteps and the geometry runs 5
    // passes; "1:0,001" uses a decimal comma and gives weights 1 and 0.001.
    const std::vector<Case> cases = {
        {"basin.kvx", {"invert-params"}, true, {}, kParameterInversionSteps},
        {"dyke.kvx", {"invert-params", "--iterations", "3"}, true, {}, 3},
        {"layers.kvx", {"invert-params"}, true, {}, kParameterInversionSteps},
        {"basin.kvx", {"invert-geometry", "--mode", "y"}, false, GeometryInversionKind::Y, 5},
        {"dyke.kvx", {"invert-geometry", "--mode", "x"}, false, GeometryInversionKind::X, 5},
        {"layers.kvx",
         {"invert-geometry", "--mode", "xy", "--iterations", "2"},
         false,
         GeometryInversionKind::XY,
         2},
        {"layers.kvx",
         {"invert-geometry", "--mode", "y", "--weights", "spread"},
         false,
         GeometryInversionKind::Y,
         5,
         true},
        {"layers.kvx",
         {"invert-geometry", "--mode", "xy", "--iterations", "2", "--weights", "1:0,001"},
         false,
         GeometryInversionKind::XY,
         2,
         false,
         {1.0, 0.001}},
    };
    for (const Case& c : cases) {
        // The trace shows example, command and last argument, enough to tell the cases apart.
        SCOPED_TRACE(c.example + " " + c.args[0] + " " + c.args.back());
        const fs::path in = Example(c.example);
        const fs::path out = Path("out.kvx");
        // Removed first so a file left by an earlier case cannot pass as this case's output.
        fs::remove(out);

        // Not const: the inversions change the survey and model in place, and the expected file is
        // written from that changed state.
        Opened o = OpenLikeTheWindow(in);
        ASSERT_TRUE(o.ok);
        const Misfit before = CalcEps(o.survey);
        Misfit after;
        if (c.parameters) {
            after =
                RunParameterInversion(o.survey, o.model, o.forward, {}, {}, c.iterations).misfit;
        } else {
            GeometryInversionHooks hooks;
            // Spread weights are taken from the survey as opened, before the inversion changes it.
            hooks.weights = c.spread ? SpreadWeights(o.survey) : c.weights;
            after = RunGeometryInversion(c.kind, o.survey, o.model, o.forward, hooks, c.iterations)
                        .misfit;
        }
        // The file the command must write, byte for byte: the inverted survey with its model.
        const std::string expected =
            SurveyFileText(o.survey, SurveyFileVariant::ObservedWithModel, o.model);

        // FILE and --out come right after the command and the case's own options follow, so
        // options are accepted after --out.
        std::vector<std::string> args{c.args[0], in.string(), "--out", out.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(out), expected);
        // Progress lines, then the misfit reached; the starting model is improved.
        EXPECT_NE(r.err.find(c.parameters ? " step 1/" : " pass, step 1/"), std::string::npos)
            << r.err;
        // The weights line is printed only for spread weights or weights that differ from
        // unweighted; "1:0,001" prints it, the default cases do not.
        const bool weighed = c.spread || !c.weights.Unweighted();
        EXPECT_EQ(r.err.find("weights: gravity ") != std::string::npos, weighed) << r.err;
        // Missing data sets are skipped; each present one must match the core's misfit and fall
        // below its starting value.
        for (const auto& [field, value, start] :
             {std::tuple{"gravity", after.gravity, before.gravity},
              std::tuple{"magnetic", after.magnetic, before.magnetic}}) {
            if (!value) continue;
            EXPECT_NEAR(MisfitIn(r.err, field), *value, 1e-5 * *value) << field;
            EXPECT_LT(*value, *start) << field;
        }
    }
}

// The sub-polygon parameters after "Inversion parameters" come back from the file as they were
// written (3 decimals), and the model moves towards the data in every example.
TEST_F(CliTest, InvertedFilesOpenAndFitBetter) {
    // invert-geometry reads the file invert-params wrote, so the chain also checks that each
    // written file opens again.
    for (const std::string& name : kExampleNames) {
        SCOPED_TRACE(name);
        const fs::path in = Example(name);
        const fs::path params = Path("p.kvx");
        const fs::path both = Path("pg.kvx");
        ASSERT_EQ(Cli({"invert-params", in.string(), "--out", params.string()}).status, 0);
        ASSERT_EQ(Cli({"invert-geometry", params.string(), "--mode", "xy", "--out", both.string()})
                      .status,
                  0);
        const Opened start = OpenLikeTheWindow(in);
        const Opened fitted = OpenLikeTheWindow(both);
        ASSERT_TRUE(start.ok && fitted.ok);
        // The fitted model must still be a well-formed set of polygons after both inversions.
        const WellFormedResult shape =
            CheckModelWellFormed(fitted.model.bodies, fitted.model.nodes);
        EXPECT_TRUE(shape.ok) << shape.message;
        const Misfit a = CalcEps(start.survey);
        const Misfit b = CalcEps(fitted.survey);
        // Each present misfit must fall below the start after both commands.
        if (a.gravity) {
            EXPECT_LT(*b.gravity, *a.gravity);
        }
        if (a.magnetic) {
            EXPECT_LT(*b.magnetic, *a.magnetic);
        }
    }
}

// Every --variant name must give exactly the core's SurveyFileText for its variant.
TEST_F(CliTest, ConvertWritesTheFourVariants) {
    const fs::path in = Example("layers.kvx");
    const Opened o = OpenLikeTheWindow(in);
    ASSERT_TRUE(o.ok);
    // Pairs each command-line name with the variant the core writes.
    const struct {
        const char* name;
        SurveyFileVariant variant;
    } variants[] = {{"observed-model", SurveyFileVariant::ObservedWithModel},
                    {"observed", SurveyFileVariant::Observed},
                    {"calculated-model", SurveyFileVariant::CalculatedWithModel},
                    {"calculated", SurveyFileVariant::Calculated}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const fs::path out = Path(std::string(v.name) + ".kvx");
        const RunResult r =
            Cli({"convert", in.string(), "--out", out.string(), "--variant", v.name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadBytes(out), SurveyFileText(o.survey, v.variant, o.model));
    }
    // The default is "observed with model", which gives the example back unchanged.
    const fs::path copy = Path("copy.kvx");
    ASSERT_EQ(Cli({"convert", in.string(), "--out", copy.string()}).status, 0);
    // The example must already be in the exact form the writer produces, so converting it changes
    // no byte.
    EXPECT_EQ(ReadBytes(copy), ReadBytes(in));
}

// The created file must open with its model: 101 gravity points, no magnetic set, the
// configuration given and the box from the options.
TEST_F(CliTest, CreateMakesTheSyntheticSurvey) {
    const fs::path out = Path("synthetic.kvx");
    const RunResult r =
        Cli({"create",    "--left", "0",           "--right",       "1000",  "--bottom",      "250",
             "--points",  "101",    "--gravity",   "--inclination", "60",    "--declination", "-5",
             "--azimuth", "30",     "--magnitude", "48000,5",       "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Survey s;
    const OpenSurveyResult opened = OpenSurvey(out, s);
    ASSERT_TRUE(opened.opened);
    ASSERT_TRUE(opened.modelLoaded);
    EXPECT_TRUE(s.gravityPresent);
    EXPECT_FALSE(s.magneticPresent);
    ASSERT_EQ(s.gravity.size(), 101u);
    for (std::size_t i = 0; i < s.gravity.size(); ++i) {
        // 101 points from 0 to 1000 m are 100 intervals, so point i sits at 10 * i m.
        EXPECT_DOUBLE_EQ(s.gravity[i].x, 10.0 * static_cast<double>(i));
        // Without --height the points sit at z = -1; with it, z is the height negated, as -2.5
        // below shows.
        EXPECT_EQ(s.gravity[i].z, -1.0);
        EXPECT_EQ(s.gravity[i].observed, 0.0);
    }
    EXPECT_EQ(s.inclination, 60);
    EXPECT_EQ(s.declination, -5);
    EXPECT_EQ(s.profileAzimuth, 30);
    // "48000,5" uses a decimal comma and reads as 48000.5.
    EXPECT_EQ(s.magnitude, 48000.5);
    EXPECT_EQ(opened.model.box, (ModelBox{0, 1000, 0, 250}));
    // The created model holds one body and four nodes.
    EXPECT_EQ(opened.model.bodies.size(), 1u);
    EXPECT_EQ(opened.model.nodes.size(), 4u);

    // Without a data-set flag both sets are made, as the dialog starts; the height places them.
    const fs::path both = Path("both.kvx");
    ASSERT_EQ(Cli({"create", "--left", "-500", "--right", "500", "--bottom", "100", "--points", "3",
                   "--height", "2,5", "--out", both.string()})
                  .status,
              0);
    Survey t;
    ASSERT_TRUE(OpenSurvey(both, t).opened);
    ASSERT_EQ(t.gravity.size(), 3u);
    ASSERT_EQ(t.magnetic.size(), 3u);
    // Three points from -500 to 500 m are 500 m apart, so the middle one sits at x = 0.
    EXPECT_EQ(t.magnetic[1].x, 0.0);
    EXPECT_EQ(t.magnetic[2].z, -2.5);
    // No --magnitude given, so kDefaultMagnitude is written.
    EXPECT_EQ(t.magnitude, kDefaultMagnitude);
}

// An observation point on a node: the calculation reports it (status 1, the message for the
// user on standard error) and nothing is written.
TEST_F(CliTest, AnObservationPointOnANodeEndsWithStatus1) {
    // The survey is built by hand: 11 gravity points every 100 m at z = -1, each elevation equal
    // to its z.
    Survey s;
    for (int i = 0; i <= 10; ++i) {
        ObservationRecord r;
        r.x = 100.0 * i;
        r.z = i == 4 ? 50.0 : -1.0; // the fifth point sits on the node (400, 50)
        r.observed = 0.1 * i;
        s.gravity.push_back(r);
        s.gravityElevations.push_back(r.z);
    }
    s.gravityPresent = true;
    ModelState m;
    // A new model with the given box; the rectangle added next is expected at bodies[1][0], after
    // the background body.
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 250});
    ASSERT_TRUE(AddPolygon({{400, 50}, {600, 50}, {600, 150}, {400, 150}}, m.bodies, m.nodes));
    m.bodies[1][0].params[kSlotDensity] = 0.5;
    // The space in the name also checks that such a path reaches each command as one argument.
    const fs::path in = Path("on node.kvx");
    ASSERT_TRUE(SaveSurvey(in, SurveyFileVariant::ObservedWithModel, s, m).ok);

    const fs::path out = Path("out.kvx");
    // Every command that must calculate fails the same way: status 1, the message naming point 5
    // (the point with i = 4, counted from 1), nothing on standard output and no file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"forward", in.string()},
          {"forward", in.string(), "--out", out.string()},
          {"invert-params", in.string(), "--out", out.string()},
          {"invert-geometry", in.string(), "--mode", "y", "--out", out.string()},
          {"convert", in.string(), "--out", out.string(), "--variant", "calculated"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Gravimeter in the Earth? You must elevate observation level, "
                             "point 5"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
    // Info shows what the file holds, then the problem.
    const RunResult info = Cli({"info", in.string()});
    // Status 1 even though the contents were printed.
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("gravity: 11 points"), std::string::npos);
    EXPECT_NE(info.err.find("Gravimeter in the Earth?"), std::string::npos);
    // Saving the observed values needs no calculation.
    EXPECT_EQ(Cli({"convert", in.string(), "--out", out.string(), "--variant", "observed"}).status,
              0);
}

// A density of 1.7e308 over a rectangle from 50 to 150 km across and 1 to 100 km deep gives a
// non-finite field; forward, convert to calculated values and info must all end with status 1 and
// a message naming the x.
TEST_F(CliTest, ANonFiniteCalculationIsNeverAResult) {
    // A density near the largest double over a body of a hundred kilometres: the field is not a
    // finite number. No command reports it as a result or saves it.
    Survey s;
    for (int i = 0; i <= 4; ++i) {
        ObservationRecord r;
        // Five points, 50 km apart, span 0 to 200 km, inside the 200 km wide box.
        r.x = 50000.0 * i;
        r.z = -1.0;
        s.gravity.push_back(r);
        s.gravityElevations.push_back(r.z);
    }
    s.gravityPresent = true;
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 200000, 0, 250000});
    ASSERT_TRUE(AddPolygon({{50000, 1000}, {150000, 1000}, {150000, 100000}, {50000, 100000}},
                           m.bodies, m.nodes));
    m.bodies[1][0].params[kSlotDensity] = 1.7e308;
    const fs::path in = Path("huge density.kvx");
    ASSERT_TRUE(SaveSurvey(in, SurveyFileVariant::ObservedWithModel, s, m).ok);

    const fs::path out = Path("out.kvx");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"forward", in.string()},
          {"convert", in.string(), "--out", out.string(), "--variant", "calculated"},
          {"info", in.string()}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("gravity: the calculated field at x = "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is not a finite number"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("*"), std::string::npos);
        EXPECT_FALSE(fs::exists(out));
    }
    // Coordinates beyond the readers' limit are refused when the file is opened.
    WriteBytes(Path("far.kvx"), "start_d_grav\r\n1e152 1 0\r\n2e152 1 0\r\nend_d_grav\r\n");
    // Status 2, as for refused input, unlike the status 1 of the failed calculation above.
    const RunResult far = Cli({"forward", Path("far.kvx").string()});
    EXPECT_EQ(far.status, 2);
    EXPECT_NE(far.err.find("the gravity point's x 1e+152 m lies outside the coordinate range"),
              std::string::npos)
        << far.err;
}

// Info on layers.kvx must give each listed line exactly, and its misfits on standard output must
// match the core's.
TEST_F(CliTest, InfoShowsWhatTheSurveyHolds) {
    const fs::path in = Example("layers.kvx");
    const RunResult r = Cli({"info", in.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Opened o = OpenLikeTheWindow(in);
    const Misfit m = CalcEps(o.survey);
    for (const std::string& line :
         {"file: " + in.string() + " (survey data file)\n",
          std::string("gravity: 61 points, x 0 .. 6000 m\n"),
          std::string("magnetic: 121 points, x 0 .. 6000 m\n"), std::string("topography: none\n"),
          std::string("configuration: from the file, inclination 72, declination 4, profile "
                      "azimuth 45 degrees, magnitude 52000 nT\n"),
          std::string("model box: left 0, right 6000, top 0, bottom 2500 m\n"),
          std::string("bodies: 3 (with the background body)\n"),
          std::string("sub-polygons: 6 (besides the background ring)\n"),
          std::string("nodes: 26\n"),
          std::string(
              "sub-polygon 0.1: 7 nodes, density -0.25 g/cm3, susceptibility 0 (1e-5 CGS)\n")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Unlike forward, info prints the misfits on standard output.
    EXPECT_NEAR(MisfitIn(r.out, "gravity"), *m.gravity, 1e-5 * *m.gravity);
    EXPECT_NEAR(MisfitIn(r.out, "magnetic"), *m.magnetic, 1e-5 * *m.magnetic);

    const RunResult basin = Cli({"info", Example("basin.kvx").string()});
    // basin.kvx has topography, and its observation elevations follow it.
    EXPECT_NE(basin.out.find("topography: 21 points, x 0 .. 5000 m"), std::string::npos);
    EXPECT_NE(basin.out.find("observation elevations: elevations, like the topography"),
              std::string::npos);
}

} // namespace
} // namespace kv::test
