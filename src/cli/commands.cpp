/*
 * Implements the command-line tool's seven commands. Each Run*Command follows one order. Parse
 * checks the words, and every option value is checked before the input is read. The output path is
 * refused when it names the input or, for survey files, lacks the .kvx layout. Then OpenInput
 * fills a Session, the forward calculation runs, and Save writes only if no Ctrl-C or SIGTERM has
 * come. The exit statuses are kExitDone, kExitUsage, kExitCalculationProblem and kExitSignalBase
 * plus the signal number. kCommands ties command names to their runners for Commands() and
 * ToolHelp.
 */
#include "commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "arguments.h"
#include "forward/forwardrun.h"
#include "forward/surveysetup.h"
#include "interrupt.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "inversion/progress.h"
#include "io/curvetable.h"
#include "io/filelimits.h"
#include "io/surveyfile.h"
#include "model/bodyvalues.h"
#include "model/modelindex.h"
#include "numerics/numbers.h"
#include "output.h"
#include "session.h"

namespace kv::cli {

namespace {

namespace fs = std::filesystem;

// Upper bound of --iterations. It also keeps the value within int, so the cast in Iterations is
// exact.
constexpr long long kMaxIterations = 1000000;

// ---------------------------------------------------------------------------------------------
// Help texts

constexpr std::string_view kForwardHelp = R"(Usage: kortelvane-cli forward FILE [--out TABLE]

Opens FILE as the program's Open command does, runs the forward calculation and writes the
curve table ("Grapher data": x, observed and calculated value of every point, gravity first)
to TABLE, or to standard output. The misfit of each data set goes to standard error:
  misfit gravity: <value> %
  misfit magnetic: <value> %

Options:
  --out TABLE   write the table to TABLE (an existing file is replaced only once the new
                one is complete)
  -h, --help    show this help
)";

constexpr std::string_view kInvertParamsHelp =
    R"(Usage: kortelvane-cli invert-params FILE --out OUT.kvx [--iterations N]

"Inversion parameters": with the geometry held fixed, fits the susceptibility of every
sub-polygon to the magnetic data (when present), then the density of every sub-polygon to the
gravity data (when present), each by N damped least-squares steps, and saves the survey with
the fitted model ("observed with model") as OUT.kvx.

Options:
  --out OUT.kvx    the survey data file to write (never FILE itself)
  --iterations N   steps per field, 1 or more; default 10
  -h, --help       show this help

Progress (field, step, sum of squares) goes to standard error, then the misfit lines.
Ctrl-C stops the run; nothing is written then.
)";

constexpr std::string_view kInvertGeometryHelp =
    R"(Usage: kortelvane-cli invert-geometry FILE --mode y|x|xy --out OUT.kvx [--iterations N]
                                   [--weights plain|spread|G:M]

"Inversion geometry": with densities and susceptibilities held fixed, moves the nodes of the
model to fit the gravity and magnetic data together, and saves the survey with the new model
("observed with model") as OUT.kvx.
  y    "Y-Inversion": one pass moving nodes vertically
  x    "X-inversion": one pass moving nodes horizontally
  xy   "XY-inversion": four passes, vertical, horizontal, vertical, horizontal

Options:
  --mode y|x|xy    which passes to run (required)
  --out OUT.kvx    the survey data file to write (never FILE itself)
  --iterations N   steps per pass, 1 or more; default 5
  --weights W      how gravity and magnetic data weigh against each other when both are
                   present (the sum of squares fitted is G * mGal^2 + M * nT^2):
                     plain    G = M = 1, the plain sum (default); the set with the larger
                              numbers, usually the magnetic one, decides the fit
                     spread   balanced: each set weighed by 1 / (spread of its observed
                              values)^2, the spread being their root mean square deviation
                              from their mean
                     G:M      explicit positive weights, e.g. 1:0.0001
                   weights so large that the weighted sum of squares of the data would
                   not be a finite number are refused before the run
  -h, --help       show this help

A step that would let edges of the model cross, turn a ring over, close an edge or raise the
misfit is halved (up to 6 times); if none of the shortened steps will do, the pass ends with
the model as it was. Nodes marked fixed do not move.

Progress (pass, step, sum of squares, misfit) goes to standard error, then the misfit lines.
Ctrl-C stops the run; nothing is written then.
)";

constexpr std::string_view kInfoHelp = R"(Usage: kortelvane-cli info FILE

Shows what FILE holds once opened: the data sets with their point counts and x ranges, the
topography, the normal-field configuration, the model box, the bodies, sub-polygons and nodes
with each sub-polygon's density and susceptibility (and its strike extents and remanence when
it has them), and the misfit of the forward calculation.
One "key: value" line each, on standard output.

Options:
  -h, --help   show this help
)";

constexpr std::string_view kConvertHelp =
    R"(Usage: kortelvane-cli convert FILE --out OUT.kvx [--variant VARIANT]

Opens FILE (a survey data file, a ".dat" column table or an "mg2" profile layout) and saves it
as a survey data file in one of the four variants of the Save dialog:
  observed-model     "Kortelvane observed with model" (default)
  observed           "Kortelvane only observed"
  calculated-model   "Kortelvane calculated with model"
  calculated         "Kortelvane only calculated"
The calculated variants run the forward calculation first and write its values in place of
the observed ones. A file without a model gets the box derived from its data and a model of
the background alone.

Options:
  --out OUT.kvx       the survey data file to write (never FILE itself)
  --variant VARIANT   one of the four above
  -h, --help          show this help
)";

constexpr std::string_view kSetBodyHelp =
    R"(Usage: kortelvane-cli set-body FILE --body N [--polygon K] [--density D]
                            [--susceptibility S] [--strike YPLUS:YMINUS]
                            [--remanence Q:INC:DEC] --out OUT.kvx

Changes the parameters of one body of FILE's model, or of one of its sub-polygons, and saves
the survey ("observed with model") as OUT.kvx. Bodies and sub-polygons are counted as "info"
lists them ("sub-polygon N.K"); the background ring (0.0) has no parameters to set.

Options:
  --body N                 the body (required)
  --polygon K              its sub-polygon; default every sub-polygon of the body
  --density D              density contrast, g/cm3
  --susceptibility S       susceptibility, 1e-5 CGS
  --strike YPLUS:YMINUS    the body reaches from y = -YMINUS to y = +YPLUS across the profile,
                           m, each > 0 or "inf" (no end; inf:inf is the two-dimensional body)
  --remanence Q:INC:DEC    Koenigsberger ratio Q >= 0 (0: none), remanent inclination -90 to
                           90 and declination, degrees
  --out OUT.kvx            the survey data file to write (required; never FILE itself)
  -h, --help               show this help

At least one of --density, --susceptibility, --strike and --remanence is needed. Density and
susceptibility are written as the data file writes them (rounded, three decimals for values
of 1 or more); strike and remanence with every digit.
)";

constexpr std::string_view kCreateHelp =
    R"(Usage: kortelvane-cli create --left L --right R --bottom B --points N [--gravity]
                          [--magnetic] [--height H] [--inclination I] [--declination D]
                          [--azimuth A] [--magnitude T] --out OUT.kvx

"Create survey": a synthetic survey for modelling. N equally spaced observation points from L
to R (m) at the height H above depth 0 for each data set chosen, observed values 0, the model
box L .. R by 0 .. B (m) holding the background alone, no topography.

Options:
  --left L, --right R, --bottom B   the model box, m: L < R, B > 0, all within
                      -1e9 .. 1e9 (required)
  --points N          points per data set, 0 to 10000 (required)
  --gravity           a gravity data set
  --magnetic          a magnetic data set (neither flag: both, as the dialog starts)
  --height H          observation height, m, from -1e9 to 2000; default 1
  --inclination I     normal field inclination, whole degrees, -360 to 360; default 0
  --declination D     normal field declination, whole degrees, -360 to 360; default 0
  --azimuth A         profile azimuth, whole degrees, -360 to 360; default 0
  --magnitude T       normal field magnitude, nT, -120000 to 120000; default 55000
  --out OUT.kvx       the survey data file to write (required)
  -h, --help          show this help
)";

// ---------------------------------------------------------------------------------------------
// Shared steps

int UsageError(std::string_view command, std::string_view message) {
    // Prints "command: message" and a hint pointing at the command's --help. It always returns
    // kExitUsage, so callers can return its result directly.
    Error(std::string(command) + ": " + std::string(message));
    ErrLine("Try '" + std::string(kProgramName) + " " + std::string(command) + " --help'.");
    return kExitUsage;
}

int ShowHelp(std::string_view text) {
    // Help that cannot be written to standard output counts as a usage failure.
    return WriteStdout(text) ? kExitDone : kExitUsage;
}

// A command stopped by Ctrl-C or SIGTERM before it wrote its output.
int Interrupted(std::string_view what) {
    // The status encodes which signal stopped the command, so SIGINT and SIGTERM give different
    // exit codes.
    Error("interrupted; " + std::string(what) + " was not written");
    return kExitSignalBase + InterruptSignal();
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The command's arguments; `exit` is set when the command ends here (help shown, bad usage).
struct Parsed {
    Arguments args;
    // Holds the exit status the command must return at once; when it is empty, args is valid.
    std::optional<int> exit; // set when the command is done (help shown, usage error)
};

// The checks run in a fixed order. A parse error comes first, then help, then the count of
// positional arguments, which must equal `positional` exactly, then the required options. So
// "invert-params --help" shows help without FILE or --out, but an unknown option still beats
// --help. With positional 1, "info a b" fails with "unexpected argument 'b'".
Parsed Parse(std::string_view command, std::string_view help, std::span<const std::string> argv,
             std::span<const OptionSpec> options, std::size_t positional,
             std::span<const std::string_view> required) {
    Parsed p;
    ArgumentsResult r = ParseArguments(argv, options);
    if (!r.ok) {
        p.exit = UsageError(command, r.message);
        return p;
    }
    if (r.args.help) {
        p.exit = ShowHelp(help);
        return p;
    }
    if (r.args.positional.size() < positional) {
        p.exit =
            UsageError(command, positional == 1 ? "FILE is missing" : "an argument is missing");
        return p;
    }
    if (r.args.positional.size() > positional) {
        p.exit = UsageError(command, "unexpected argument '" + r.args.positional[positional] + "'");
        return p;
    }
    // Required options are checked only after help, so a help request never fails on them.
    for (std::string_view name : required) {
        if (!r.args.Has(name)) {
            p.exit = UsageError(command, "option '--" + std::string(name) + "' is required");
            return p;
        }
    }
    p.args = std::move(r.args);
    return p;
}

// The number of steps of --iterations, or the default; nullopt (message printed) when refused.
std::optional<int> Iterations(std::string_view command, const Arguments& args, int fallback,
                              int& exitStatus) {
    // An absent option gives the command's default; exitStatus is written only on refusal.
    const std::string* text = args.Value("iterations");
    if (text == nullptr) return fallback;
    const std::optional<long long> n = ParseWhole(*text);
    // "0", "1.5" and "2000000" are all refused; ParseWhole takes no fraction.
    if (!n || *n < 1 || *n > kMaxIterations) {
        exitStatus =
            UsageError(command, "--iterations must be a whole number from 1 to " +
                                    std::to_string(kMaxIterations) + ", not '" + *text + "'");
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

// The output of a command that writes a survey data file: refused when it names the input, and
// when its extension would have it read back in another layout.
std::optional<std::string> RefuseSurveyOutput(const fs::path& in, const fs::path& out) {
    // RefuseOutput decides first. The extension check then makes sure Open would read the file
    // back as a survey data file rather than as a column table or profile layout.
    if (auto why = RefuseOutput(in, out)) return why;
    if (SurveyFormatOf(out) != SurveyFormat::SurveyFile)
        return "\"" + out.string() +
               "\" would be read back as a foreign table (its extension); name it .kvx";
    return std::nullopt;
}

// Opens FILE into the session. The exit status when the command ends here (message printed):
// the file cannot be opened, or a signal came while it was opened or read (a FIFO waits for its
// writer and its data), in which case `what` is named as not written.
std::optional<int> OpenInput(const std::string& file, Session& session, std::string_view what) {
    // The signal check comes before notes and errors, so a Ctrl-C while a FIFO is waiting reports
    // an interruption, not an open failure.
    OpenOutcome opened = OpenAsWindow(file, session);
    if (InterruptSignal() != 0) return Interrupted(what);
    for (const std::string& note : opened.notes) Note(note);
    if (!opened.opened) {
        Error(opened.message);
        return kExitUsage;
    }
    // The note gives the defaults actually used, so a script can see which normal field the
    // results rest on.
    if (session.normalFieldDefaulted) {
        const Survey& s = session.survey;
        Note(file + ": magnetic data without a configuration section; the normal field is " +
             "inclination " + std::to_string(s.inclination) + ", declination " +
             std::to_string(s.declination) + ", profile azimuth " +
             std::to_string(s.profileAzimuth) + " degrees, magnitude " + Num(s.magnitude) + " nT");
    }
    return std::nullopt;
}

// False (message printed) when a calculated value is not finite: the model's numbers (densities,
// susceptibilities, the normal field) are too large for the formulas. Never reported as a
// result.
bool CalculatedFinite(const Survey& survey) {
    // Gravity is checked before magnetic. Only the first non-finite value is reported, with its x.
    for (const auto& [present, data, name] :
         {std::tuple{survey.gravityPresent, &survey.gravity, "gravity"},
          std::tuple{survey.magneticPresent, &survey.magnetic, "magnetic"}}) {
        if (!present) continue;
        for (const ObservationRecord& r : *data) {
            if (std::isfinite(r.calculated)) continue;
            Error(std::string(name) + ": the calculated field at x = " + Num(r.x) +
                  " m is not a finite number; the model's values are too large to compute with");
            return false;
        }
    }
    return true;
}

// The forward run after opening, as the window makes it; false (messages printed) when an
// observation point lies on a node or a calculated value is not finite.
bool Forward(Session& session) {
    // The forward problems, such as an observation point on a node, are printed by
    // PrintForwardProblems. Finiteness is checked only when the report is clean.
    const ForwardReport report = RunForward(session.survey, session.model, session.forward);
    if (!report.ok()) {
        PrintForwardProblems(report);
        return false;
    }
    return CalculatedFinite(session.survey);
}

// The last step of the commands that write a survey data file: nothing once a signal came.
int Save(const std::string& out, SurveyFileVariant variant, const Session& session) {
    // The last signal check before writing; once it passes, the file is saved.
    if (InterruptSignal() != 0) return Interrupted(Quoted(out));
    const IoResult io = SaveSurvey(out, variant, session.survey, session.model);
    if (!io) {
        Error(io.message);
        return kExitUsage;
    }
    // A warning from the save does not change the exit status.
    if (!io.warning.empty()) Warning(io.warning);
    return kExitDone;
}

std::string FieldName(InversionField field) {
    return field == InversionField::Gravity ? "gravity" : "magnetic";
}

std::string PassName(int pass) {
    // Pass 1 is horizontal and any other number vertical; PrintGeometryPass maps the pass's mode
    // onto these two numbers.
    return pass == 1 ? "horizontal" : "vertical";
}

// ---------------------------------------------------------------------------------------------
// forward

int RunForwardCommand(std::span<const std::string> argv) {
    // Unlike the other writing commands, forward may write its table to standard output. Its
    // output is refused only by RefuseOutput, not by the .kvx check, because a curve table is not
    // a survey file.
    constexpr std::string_view kName = "forward";
    static constexpr std::array<OptionSpec, 1> kOptions{{{"out", true}}};
    Parsed p = Parse(kName, kForwardHelp, argv, kOptions, 1, {});
    if (p.exit) return *p.exit;
    const std::string& file = p.args.positional[0];
    const std::string* out = p.args.Value("out");
    if (out) {
        if (auto why = RefuseOutput(file, *out)) return UsageError(kName, *why);
    }

    Session session;
    // The text handed on names what would not be written on interruption: the quoted file, or "the
    // table" for standard output.
    if (const auto end = OpenInput(file, session, out ? Quoted(*out) : "the table")) return *end;
    if (!Forward(session)) return kExitCalculationProblem;

    // Checked after the calculation, so a signal during a long forward run writes nothing.
    if (InterruptSignal() != 0) return Interrupted(out ? Quoted(*out) : "the table");
    if (out) {
        const IoResult io = WriteCurveTable(*out, session.survey);
        if (!io) {
            Error(io.message);
            return kExitUsage;
        }
        if (!io.warning.empty()) Warning(io.warning);
    } else if (!WriteStdout(CurveTableText(session.survey))) {
        Error("cannot write the table to standard output");
        return kExitUsage;
    }
    // The misfit goes to standard error, so standard output holds only the table when no --out is
    // given.
    PrintMisfit(stderr, CalcEps(session.survey));
    return kExitDone;
}

// ---------------------------------------------------------------------------------------------
// invert-params

void PrintParameterRun(const ParameterInversionOutcome& o) {
    // One line per field run; each ParameterRunEnd gets its own wording, and every case is
    // handled.
    std::string line = FieldName(o.field) + ": ";
    switch (o.end) {
    case ParameterRunEnd::Completed:
        line += std::to_string(o.steps) + " steps, sum of squares " + Sig(o.sumOfSquares);
        break;
    case ParameterRunEnd::PerfectFit:
        line += "exact fit after " + std::to_string(o.steps) + " steps";
        break;
    case ParameterRunEnd::NotFinite:
        line += "the misfit stopped being finite after " + std::to_string(o.steps) +
                " steps; the last good parameters were kept";
        break;
    case ParameterRunEnd::NoUnknowns:
        line += "no sub-polygon besides the background; nothing changed";
        break;
    case ParameterRunEnd::NoSensitivity:
        line += "the data do not see the sub-polygons; nothing changed";
        break;
    case ParameterRunEnd::Stopped:
        line += "stopped";
        break;
    case ParameterRunEnd::Refused:
        line += "refused; nothing changed";
        break;
    }
    ErrLine(line);
}

// The only option it requires is --out; the number of steps falls back to
// kParameterInversionSteps.
int RunInvertParamsCommand(std::span<const std::string> argv) {
    constexpr std::string_view kName = "invert-params";
    static constexpr std::array<OptionSpec, 2> kOptions{{{"out", true}, {"iterations", true}}};
    static constexpr std::array<std::string_view, 1> kRequired{"out"};
    Parsed p = Parse(kName, kInvertParamsHelp, argv, kOptions, 1, kRequired);
    if (p.exit) return *p.exit;
    const std::string& file = p.args.positional[0];
    const std::string& out = *p.args.Value("out");
    int status = kExitDone;
    const std::optional<int> iterations =
        Iterations(kName, p.args, kParameterInversionSteps, status);
    if (!iterations) return status;
    // Refusing the output comes after the option checks but before opening, so a bad --out never
    // costs a file read.
    if (auto why = RefuseSurveyOutput(file, out)) return UsageError(kName, *why);

    Session session;
    if (const auto end = OpenInput(file, session, Quoted(out))) return *end;
    if (!Forward(session)) return kExitCalculationProblem;

    // Returning false asks the run to stop at a signal. A step's line is printed only when
    // info.trial is 0, so each step prints once.
    const ProgressCallback progress = [](const InversionProgress& info) {
        if (InterruptSignal() != 0) return false;
        if (info.trial == 0)
            ErrLine(FieldName(info.field) + " step " + std::to_string(info.step + 1) + "/" +
                    std::to_string(info.steps) + ": sum of squares " + Sig(info.sumOfSquares));
        return true;
    };
    ParameterInversionHooks hooks;
    // InterruptStop lets the run stop on a signal between the progress calls as well.
    hooks.stop = InterruptStop();
    const ParameterSequenceOutcome outcome = RunParameterInversion(
        session.survey, session.model, session.forward, hooks, progress, *iterations);
    // Either way of stopping, the run's own report or a signal seen here, leads to the interrupted
    // exit and no file.
    if (outcome.stopped || InterruptSignal() != 0) return Interrupted(Quoted(out));

    bool problem = false;
    // Magnetic is reported before gravity. An empty optional means that field was not run, and
    // nothing is printed for it.
    for (const auto* run : {&outcome.magnetic, &outcome.gravity}) {
        if (!*run) continue;
        const ParameterInversionOutcome& o = **run;
        // A run with a problem prints only its message, not the usual summary line.
        if (o.problem) {
            Error(FieldName(o.field) + ": " + o.problem->message);
            problem = true;
            continue;
        }
        PrintParameterRun(o);
        // The misfit stopped being finite: the values are too large to compute with.
        if (o.end == ParameterRunEnd::NotFinite) {
            Error(FieldName(o.field) +
                  ": the misfit was not a finite number; the model's values "
                  "are too large to compute with, and \"" +
                  out + "\" was not written");
            problem = true;
        }
        // Forward problems are reported only for a run that wrote its parameters into the model.
        if (o.written && !o.forward.ok()) {
            PrintForwardProblems(o.forward);
            problem = true;
        }
    }
    // Every run is reported before this point, so all problems show at once; then nothing is
    // saved.
    if (problem) return kExitCalculationProblem;
    PrintMisfit(stderr, outcome.misfit);
    return Save(out, SurveyFileVariant::ObservedWithModel, session);
}

// ---------------------------------------------------------------------------------------------
// invert-geometry

std::string MisfitNow(const Survey& survey) {
    // Each part starts with ", " so the text can be appended to a progress line. The text is empty
    // when neither data set gives a misfit.
    std::string text;
    if (survey.gravityPresent)
        if (const auto m = DataMisfit(survey.gravity)) text += ", misfit gravity " + Sig(*m) + " %";
    if (survey.magneticPresent)
        if (const auto m = DataMisfit(survey.magnetic))
            text += ", misfit magnetic " + Sig(*m) + " %";
    return text;
}

void PrintGeometryPass(std::size_t index, const GeometryPassResult& pass, bool weighted) {
    // Pass numbers are printed from 1. "weighted" marks the sum when non-unit weights are in use.
    std::string line = "pass " + std::to_string(index + 1) + " (" +
                       PassName(pass.mode == GeometryMode::Horizontal ? 1 : 0) +
                       "): " + std::to_string(pass.steps) + " steps, " +
                       (weighted ? "weighted " : "") + "sum of squares " + Sig(pass.sumOfSquares);
    switch (pass.end) {
    case GeometryEnd::Completed:
    // A completed or stopped pass needs no remark beyond its step count and sum.
    case GeometryEnd::Stopped:
        break;
    case GeometryEnd::PerfectFit:
        line += "; exact fit";
        break;
    case GeometryEnd::NotFinite:
        line += "; the misfit was nowhere finite, the last step was dropped";
        break;
    case GeometryEnd::NoVariables:
        line += "; no node can move in this direction";
        break;
    case GeometryEnd::NoDamping:
        line += "; the data do not see the nodes";
        break;
    case GeometryEnd::ObservationOnNode:
        line += "; an observation point lies on a node";
        break;
    case GeometryEnd::EdgesCross:
        line += "; the next step, however shortened, would have broken the model (edges "
                "crossing, a ring turned over or an edge closed); it was dropped";
        break;
    case GeometryEnd::NoDescent:
        line += "; the next step, however shortened, would have raised the misfit; it was dropped";
        break;
    }
    ErrLine(line);
}

// The weighing asked for by --weights, before the survey is known: plain, spread (resolved once
// the data are read) or two explicit weights "G:M".
struct WeightsChoice {
    // Spread weights depend on the observed values, so they are worked out only after the file is
    // read.
    bool spread = false;
    bool given = false; // two explicit weights "G:M"
    GeometryWeights weights;
};

// No option or "plain" gives default-constructed weights, and "spread" only marks the choice.
// Anything else must be two positive numbers around the first colon; "1:0.0001" gives gravity 1
// and magnetic 0.0001. A text without a colon, or with a side that does not read, is refused with
// a usage error.
std::optional<WeightsChoice> ParseWeights(std::string_view command, const Arguments& args,
                                          int& exitStatus) {
    const std::string* text = args.Value("weights");
    WeightsChoice choice;
    if (text == nullptr || *text == "plain") return choice;
    if (*text == "spread") {
        choice.spread = true;
        return choice;
    }
    const std::size_t colon = text->find(':');
    if (colon != std::string::npos) {
        const std::optional<double> g = ParseReal(std::string_view(*text).substr(0, colon));
        const std::optional<double> m = ParseReal(std::string_view(*text).substr(colon + 1));
        if (g && m && *g > 0.0 && *m > 0.0 && std::isfinite(*g) && std::isfinite(*m)) {
            choice.weights = {*g, *m};
            choice.given = true;
            return choice;
        }
    }
    exitStatus = UsageError(command, "--weights must be plain, spread or two positive numbers "
                                     "G:M, not '" +
                                         *text + "'");
    return std::nullopt;
}

int RunInvertGeometryCommand(std::span<const std::string> argv) {
    constexpr std::string_view kName = "invert-geometry";
    static constexpr std::array<OptionSpec, 4> kOptions{
        {{"mode", true}, {"out", true}, {"iterations", true}, {"weights", true}}};
    static constexpr std::array<std::string_view, 2> kRequired{"mode", "out"};
    Parsed p = Parse(kName, kInvertGeometryHelp, argv, kOptions, 1, kRequired);
    if (p.exit) return *p.exit;
    const std::string& file = p.args.positional[0];
    const std::string& out = *p.args.Value("out");
    const std::string& modeText = *p.args.Value("mode");
    // The first value is only a starting point; every accepted mode text sets kind, and any other
    // text returns.
    GeometryInversionKind kind = GeometryInversionKind::Y;
    // The mode is accepted in lower or upper case.
    if (modeText == "y" || modeText == "Y")
        kind = GeometryInversionKind::Y;
    else if (modeText == "x" || modeText == "X")
        kind = GeometryInversionKind::X;
    else if (modeText == "xy" || modeText == "XY")
        kind = GeometryInversionKind::XY;
    else
        return UsageError(kName, "--mode must be y, x or xy, not '" + modeText + "'");
    int status = kExitDone;
    const std::optional<int> iterations =
        Iterations(kName, p.args, kGeometryInversionSteps, status);
    if (!iterations) return status;
    const std::optional<WeightsChoice> weights = ParseWeights(kName, p.args, status);
    if (!weights) return status;
    if (auto why = RefuseSurveyOutput(file, out)) return UsageError(kName, *why);

    Session session;
    if (const auto end = OpenInput(file, session, Quoted(out))) return *end;
    if (!Forward(session)) return kExitCalculationProblem;

    GeometryInversionHooks hooks;
    hooks.stop = InterruptStop();
    const Survey& survey = session.survey;
    // Spread weights are worked out from the survey just read; otherwise the parsed (or default)
    // weights are used.
    hooks.weights = weights->spread ? SpreadWeights(survey) : weights->weights;
    // Weights whose sums overflow would leave the misfit nowhere finite on every pass.
    if (const std::string why = GeometryWeightsProblem(hooks.weights, survey); !why.empty()) {
        if (weights->given)
            return UsageError(kName, "--weights " + *p.args.Value("weights") + ": " + why);
        Error((weights->spread ? "--weights spread: " : "the misfit cannot be computed: ") + why +
              "; " + Quoted(out) + " was not written");
        return kExitCalculationProblem;
    }
    // The weights line is printed only when it tells something beyond the plain sum.
    if (!hooks.weights.Unweighted())
        ErrLine("weights: gravity " + Sig(hooks.weights.gravity) + " per mGal^2, magnetic " +
                Sig(hooks.weights.magnetic) + " per nT^2");
    const std::string sumName =
        hooks.weights.Unweighted() ? "sum of squares " : "weighted sum of squares ";
    // The lambda holds survey and sumName by reference. Both outlive the run, and MisfitNow reads
    // the survey as the inversion changes it. A line is printed only at the StepWritten stage.
    hooks.progress = [&survey, &sumName](const InversionProgress& info) {
        if (InterruptSignal() != 0) return false;
        if (info.stage == InversionStage::StepWritten)
            ErrLine(PassName(info.pass) + " pass, step " + std::to_string(info.step + 1) + "/" +
                    std::to_string(info.steps) + ": " + sumName + Sig(info.sumOfSquares) +
                    MisfitNow(survey));
        return true;
    };
    const GeometryRunResult result = RunGeometryInversion(kind, session.survey, session.model,
                                                          session.forward, hooks, *iterations);
    // Nothing is saved after a stop; the passes run so far are not even reported.
    if (result.stopped || InterruptSignal() != 0) return Interrupted(Quoted(out));
    // Every pass is reported before any failure check, so the log shows how far the run went.
    for (std::size_t i = 0; i < result.passes.size(); ++i)
        PrintGeometryPass(i, result.passes[i], !hooks.weights.Unweighted());
    if (!result.report.ok()) {
        PrintForwardProblems(result.report);
        return kExitCalculationProblem;
    }
    // A pass whose misfit was nowhere finite computed nothing: the run failed, whatever the
    // other passes did.
    for (const GeometryPassResult& pass : result.passes) {
        if (pass.end != GeometryEnd::NotFinite) continue;
        Error("the misfit was nowhere finite; the model's or the weights' values are too large "
              "to compute with, and \"" +
              out + "\" was not written");
        return kExitCalculationProblem;
    }
    PrintMisfit(stderr, result.misfit);
    return Save(out, SurveyFileVariant::ObservedWithModel, session);
}

// ---------------------------------------------------------------------------------------------
// info

std::string DataLine(std::string_view name, bool present, const tdata& data) {
    // Each line ends in "\n", ready to be appended to InfoText's text.
    std::string line = std::string(name) + ": ";
    if (!present) return line + "none\n";
    line += std::to_string(data.size()) + " points";
    if (!data.empty()) {
        double lo = data.front().x, hi = data.front().x;
        // The data need not be sorted by x, so the range is the minimum and maximum over all
        // points; points at x 300, 100 and 200 give "x 100 .. 300 m".
        for (const ObservationRecord& r : data) lo = std::min(lo, r.x), hi = std::max(hi, r.x);
        line += ", x " + Num(lo) + " .. " + Num(hi) + " m";
    }
    return line + "\n";
}

// The rule of placing observation points: one point below the ground makes the whole file's
// third column model z.
bool AnyPointBelowGround(const Survey& s) {
    // Elevation i of each set belongs to point i of that set. One point whose file elevation lies
    // below the topography height at its x is enough to return true.
    for (const auto& [set, elevations] : {std::pair{&s.gravity, &s.gravityElevations},
                                          std::pair{&s.magnetic, &s.magneticElevations}})
        for (std::size_t i = 0; i < set->size(); ++i)
            if (TopographyHeight(s.topography, (*set)[i].x) > FileElevation(*elevations, i))
                return true;
    return false;
}

// ", strike Y+ 1500 m, Y- inf m" and ", remanence Q 0.5, inclination -60, declination 10
// degrees" for a ring that has them; nothing for the two-dimensional body without remanence.
// Every digit, as the values are stored.
std::string StrikeAndRemanenceText(const ParamSlots& params) {
    // Each part is added only when it departs from the plain case: a finite strike, or remanence
    // that is not None.
    std::string t;
    const Strike strike = StrikeOf(params);
    if (!strike.Infinite())
        t += ", strike Y+ " + ExactNumberText(strike.plus) + " m, Y- " +
             ExactNumberText(strike.minus) + " m";
    const Remanence r = RemanenceOf(params);
    if (!r.None())
        t += ", remanence Q " + ExactNumberText(r.q) + ", inclination " +
             ExactNumberText(r.inclination) + ", declination " + ExactNumberText(r.declination) +
             " degrees";
    return t;
}

// Builds the whole info text as "key: value" lines. The format comes from the file's extension,
// the same rule Open uses.
std::string InfoText(const std::string& file, const Session& session) {
    const Survey& s = session.survey;
    const ModelState& m = session.model;
    std::string t;
    std::string format = "survey data file";
    switch (SurveyFormatOf(file)) {
    case SurveyFormat::SurveyFile:
        break;
    case SurveyFormat::ColumnTable:
        format = "column table";
        break;
    case SurveyFormat::ProfileLayout:
        format = "profile layout";
        break;
    }
    t += "file: " + file + " (" + format + ")\n";
    t += DataLine("gravity", s.gravityPresent, s.gravity);
    t += DataLine("magnetic", s.magneticPresent, s.magnetic);
    if (s.topographyPresent && !s.topography.empty()) {
        // The front and back are only starting values; the loop takes the true extremes, since the
        // x values are not assumed sorted.
        double xlo = s.topography.front().x, xhi = s.topography.back().x;
        double zlo = s.topography.front().z, zhi = zlo;
        for (const TPoint& q : s.topography) {
            xlo = std::min(xlo, q.x), xhi = std::max(xhi, q.x);
            zlo = std::min(zlo, q.z), zhi = std::max(zhi, q.z);
        }
        t += "topography: " + std::to_string(s.topography.size()) + " points, x " + Num(xlo) +
             " .. " + Num(xhi) + " m, elevation " + Num(zlo) + " .. " + Num(zhi) + " m, datum " +
             Num(s.datum) + " m\n";
    } else {
        t += "topography: none\n";
    }
    // The first matching case wins. The profile layout's meaning beats the flags, and the
    // below-ground test applies only to absolute elevations with topography.
    std::string elevations = "model z as in the file";
    if (SurveyFormatOf(file) == SurveyFormat::ProfileLayout)
        elevations = "the observation height over the ground, as the profile layout gives it";
    else if (s.withoutElevations)
        elevations = "none in the file; the points lie at the observation height";
    else if (s.topographyPresent && s.relativeElevations)
        elevations = "relative to the ground";
    else if (s.topographyPresent)
        elevations = AnyPointBelowGround(s)
                         ? "model z as in the file (a point lies below the ground)"
                         : "elevations, like the topography";
    t += "observation elevations: " + elevations + "\n";
    t += std::string("configuration: ") +
         (s.configurationPresent ? "from the file" : "none in the file (defaults)") +
         ", inclination " + std::to_string(s.inclination) + ", declination " +
         std::to_string(s.declination) + ", profile azimuth " + std::to_string(s.profileAzimuth) +
         " degrees, magnitude " + Num(s.magnitude) + " nT\n";
    t += "observation height: " + Num(s.observationHeight) + " m\n";
    std::string model = "from the file";
    // Without a model in the file, boxDerived tells whether the data gave the box or the default
    // one stands.
    if (!session.modelFromFile)
        model = session.boxDerived ? "none in the file; box derived from the data"
                                   : "none in the file; the data span no width, so the box "
                                     "is the default one";
    t += "model: " + model + "\n";
    t += "model box: left " + Num(m.box.left) + ", right " + Num(m.box.right) + ", top " +
         Num(m.box.top) + ", bottom " + Num(m.box.bottom) + " m\n";
    std::size_t rings = 0;
    // Counts the rings of all bodies; the background ring is then taken off when body 0 has any.
    // Bodies holding 2 and 1 rings give 3, then 2.
    for (std::size_t b = 0; b < m.bodies.size(); ++b) rings += m.bodies[b].size();
    if (!m.bodies.empty() && !m.bodies[0].empty()) --rings; // the background ring
    t += "bodies: " + std::to_string(m.bodies.size()) + " (with the background body)\n";
    t += "sub-polygons: " + std::to_string(rings) + " (besides the background ring)\n";
    t += "nodes: " + std::to_string(m.nodes.size()) + "\n";
    // Only ordinary rings are listed, numbered "body.ring" as set-body counts them.
    ForEachOrdinaryRing(m.bodies, [&](int b, int r, const Polygon& ring) {
        t += "sub-polygon " + std::to_string(b) + "." + std::to_string(r) + ": " +
             std::to_string(ring.nodes.size()) + " nodes, density " +
             Num(ParamAsNumber(ring.params[kSlotDensity])) + " g/cm3, susceptibility " +
             Num(ParamAsNumber(ring.params[kSlotSuscept])) + " (1e-5 CGS)" +
             StrikeAndRemanenceText(ring.params) + "\n";
    });
    return t;
}

// Info takes no options besides help.
int RunInfoCommand(std::span<const std::string> argv) {
    constexpr std::string_view kName = "info";
    Parsed p = Parse(kName, kInfoHelp, argv, {}, 1, {});
    if (p.exit) return *p.exit;
    const std::string& file = p.args.positional[0];
    Session session;
    if (const auto end = OpenInput(file, session, "the information")) return *end;
    // The values alone: info shows no curves and keeps no calculation model (as large as the
    // model itself).
    const ForwardReport report = RunForwardValues(session.survey, session.model);
    // The signal check comes before printing, so an interrupted info prints nothing at all.
    if (InterruptSignal() != 0) return Interrupted("the information");
    std::string text = InfoText(file, session);
    // The text is written even when the calculation had problems; the misfit is then left out and
    // the status shows the problem.
    if (!WriteStdout(text)) {
        Error("cannot write to standard output");
        return kExitUsage;
    }
    if (!report.ok()) {
        PrintForwardProblems(report);
        return kExitCalculationProblem;
    }
    if (!CalculatedFinite(session.survey)) return kExitCalculationProblem;
    // Unlike the other commands, info sends the misfit to standard output, after the text, and
    // flushes it.
    PrintMisfit(stdout, CalcEps(session.survey));
    std::fflush(stdout);
    return kExitDone;
}

// ---------------------------------------------------------------------------------------------
// convert

int RunConvertCommand(std::span<const std::string> argv) {
    // The variant defaults to "observed with model"; --out is required.
    constexpr std::string_view kName = "convert";
    static constexpr std::array<OptionSpec, 2> kOptions{{{"out", true}, {"variant", true}}};
    static constexpr std::array<std::string_view, 1> kRequired{"out"};
    Parsed p = Parse(kName, kConvertHelp, argv, kOptions, 1, kRequired);
    if (p.exit) return *p.exit;
    const std::string& file = p.args.positional[0];
    const std::string& out = *p.args.Value("out");
    SurveyFileVariant variant = SurveyFileVariant::ObservedWithModel;
    if (const std::string* v = p.args.Value("variant")) {
        static constexpr std::array<std::pair<std::string_view, SurveyFileVariant>, 4> kVariants{
            {{"observed-model", SurveyFileVariant::ObservedWithModel},
             {"observed", SurveyFileVariant::Observed},
             {"calculated-model", SurveyFileVariant::CalculatedWithModel},
             {"calculated", SurveyFileVariant::Calculated}}};
        // Only the four exact names are accepted; the match is case-sensitive.
        const auto it = std::find_if(kVariants.begin(), kVariants.end(),
                                     [&](const auto& e) { return e.first == *v; });
        if (it == kVariants.end())
            return UsageError(kName, "--variant must be observed-model, observed, "
                                     "calculated-model or calculated, not '" +
                                         *v + "'");
        variant = it->second;
    }
    if (auto why = RefuseSurveyOutput(file, out)) return UsageError(kName, *why);

    Session session;
    if (const auto end = OpenInput(file, session, Quoted(out))) return *end;
    // The calculated values are those of the forward run the window makes after opening.
    if (VariantWritesCalculated(variant) && !Forward(session)) return kExitCalculationProblem;
    return Save(out, variant, session);
}

// ---------------------------------------------------------------------------------------------
// set-body

// The parts of a "A:B[:C]" option value, split at ":".
std::vector<std::string> SplitColons(const std::string& text) {
    // Each colon adds one part: "a:b" gives {"a","b"}, "a:" gives {"a",""} and "" gives {""}. With
    // colon equal to npos, substr takes the rest of the text.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? colon : colon - from));
        if (colon == std::string::npos) return parts;
        from = colon + 1;
    }
}

// Every value is checked before the file is read. Body and ring numbers can be checked only
// against the opened model, so those checks come after OpenInput.
int RunSetBodyCommand(std::span<const std::string> argv) {
    constexpr std::string_view kName = "set-body";
    static constexpr std::array<OptionSpec, 7> kOptions{{{"body", true},
                                                         {"polygon", true},
                                                         {"density", true},
                                                         {"susceptibility", true},
                                                         {"strike", true},
                                                         {"remanence", true},
                                                         {"out", true}}};
    static constexpr std::array<std::string_view, 2> kRequired{"body", "out"};
    Parsed p = Parse(kName, kSetBodyHelp, argv, kOptions, 1, kRequired);
    if (p.exit) return *p.exit;
    const Arguments& a = p.args;
    const std::string& file = a.positional[0];
    const std::string& out = *a.Value("out");

    // The values, each checked before the file is read.
    std::optional<double> density, suscept;
    // Density and susceptibility accept any finite real, with "," as the decimal point.
    for (const auto& [name, value] : {std::pair{"density", &density},
                                      std::pair{"susceptibility", &suscept}}) {
        const std::string* text = a.Value(name);
        if (text == nullptr) continue;
        *value = ParseReal(*text);
        if (!*value)
            return UsageError(kName, "--" + std::string(name) + " must be a number, not '" +
                                         *text + "'");
    }
    std::optional<Strike> strike;
    if (const std::string* text = a.Value("strike")) {
        const std::vector<std::string> parts = SplitColons(*text);
        // "1500:inf" has two parts; "1500" or "1:2:3" are refused.
        if (parts.size() != 2)
            return UsageError(kName, "--strike must be YPLUS:YMINUS (m, each > 0 or inf), not '" +
                                         *text + "'");
        Strike s;
        for (const auto& [part, side, value] :
             {std::tuple{&parts[0], "YPLUS", &s.plus}, std::tuple{&parts[1], "YMINUS", &s.minus}}) {
            // Each side is read separately, and the error names the side and the reader's own
            // problem text.
            const EntryReading r = ReadStrikeExtent(*part, false);
            if (!r.value)
                return UsageError(kName, "--strike: " + std::string(side) + " '" + *part + "' " +
                                             r.problem);
            *value = *r.value;
        }
        strike = s;
    }
    std::optional<Remanence> remanence;
    if (const std::string* text = a.Value("remanence")) {
        const std::vector<std::string> parts = SplitColons(*text);
        // Exactly three parts are needed: ratio, inclination, declination.
        if (parts.size() != 3)
            return UsageError(kName, "--remanence must be Q:INC:DEC (ratio, degrees, degrees), "
                                     "not '" +
                                         *text + "'");
        Remanence r;
        using Reader = EntryReading (*)(std::string_view, bool);
        for (const auto& [part, field, read, value] :
             {std::tuple{&parts[0], "Q", Reader{ReadKoenigsbergerRatio}, &r.q},
              std::tuple{&parts[1], "INC", Reader{ReadRemanentInclination}, &r.inclination},
              std::tuple{&parts[2], "DEC", Reader{ReadRemanentDeclination}, &r.declination}}) {
            // Each part goes through its own reader, which holds that field's allowed range.
            const EntryReading e = read(*part, false);
            if (!e.value)
                return UsageError(kName, "--remanence: " + std::string(field) + " '" + *part +
                                             "' " + e.problem);
            *value = *e.value;
        }
        remanence = r;
    }
    // Without any value to set, the command stops before opening the file.
    if (!density && !suscept && !strike && !remanence)
        return UsageError(kName, "nothing to set: give --density, --susceptibility, --strike or "
                                 "--remanence");
    const std::optional<long long> body = ParseWhole(*a.Value("body"));
    // Only whole numbers from 0 up are accepted here; the upper bound waits for the model.
    if (!body || *body < 0)
        return UsageError(kName, "--body must be a whole number from 0, not '" +
                                     *a.Value("body") + "'");
    std::optional<long long> polygon;
    if (const std::string* text = a.Value("polygon")) {
        polygon = ParseWhole(*text);
        if (!polygon || *polygon < 0)
            return UsageError(kName,
                              "--polygon must be a whole number from 0, not '" + *text + "'");
    }
    if (auto why = RefuseSurveyOutput(file, out)) return UsageError(kName, *why);

    Session session;
    if (const auto end = OpenInput(file, session, Quoted(out))) return *end;
    AllSpolygon& bodies = session.model.bodies;
    // Refused once the model shows how many bodies it holds, naming the valid range.
    if (*body >= static_cast<long long>(bodies.size()))
        return UsageError(kName, "--body " + std::to_string(*body) + ": the model has bodies 0 to " +
                                     std::to_string(bodies.size() - 1) + " (see 'info')");
    const int b = static_cast<int>(*body);
    SPolygon& rings = bodies[static_cast<size_t>(b)];
    std::vector<int> chosen;
    if (polygon) {
        if (*polygon >= static_cast<long long>(rings.size()))
            return UsageError(kName, "--polygon " + std::to_string(*polygon) + ": body " +
                                         std::to_string(b) + " has sub-polygons 0 to " +
                                         std::to_string(rings.size() - 1) + " (see 'info')");
        // Only ring 0 of body 0 is the background; asking for it by number is refused.
        if (IsBackgroundRing(b, static_cast<int>(*polygon)))
            return UsageError(kName, "--polygon 0 of body 0 is the background ring, which has "
                                     "no parameters to set");
        chosen.push_back(static_cast<int>(*polygon));
    } else {
        // Without --polygon, every ring of the body except the background ring is chosen.
        for (int k = 0; k < static_cast<int>(rings.size()); ++k)
            if (!IsBackgroundRing(b, k)) chosen.push_back(k);
        if (chosen.empty())
            return UsageError(kName, "--body 0 holds no sub-polygon besides the background ring");
    }
    // The same values go to each chosen ring; parameters not given keep their old values.
    for (const int k : chosen) {
        ParamSlots& params = rings[static_cast<size_t>(k)].params;
        if (density) params[kSlotDensity] = *density;
        if (suscept) params[kSlotSuscept] = *suscept;
        if (strike) SetStrike(params, *strike);
        if (remanence) SetRemanence(params, *remanence);
    }
    return Save(out, SurveyFileVariant::ObservedWithModel, session);
}

// ---------------------------------------------------------------------------------------------
// create

int RunCreateCommand(std::span<const std::string> argv) {
    // Create reads no input file, so it takes no positional argument and starts from a reset
    // survey rather than OpenInput.
    constexpr std::string_view kName = "create";
    static constexpr std::array<OptionSpec, 12> kOptions{{{"left", true},
                                                          {"right", true},
                                                          {"bottom", true},
                                                          {"points", true},
                                                          {"gravity", false},
                                                          {"magnetic", false},
                                                          {"height", true},
                                                          {"inclination", true},
                                                          {"declination", true},
                                                          {"azimuth", true},
                                                          {"magnitude", true},
                                                          {"out", true}}};
    static constexpr std::array<std::string_view, 5> kRequired{"left", "right", "bottom", "points",
                                                               "out"};
    Parsed p = Parse(kName, kCreateHelp, argv, kOptions, 0, kRequired);
    if (p.exit) return *p.exit;
    const Arguments& a = p.args;
    const std::string& out = *a.Value("out");

    Session session;
    Survey& survey = session.survey;
    ResetForSyntheticSurvey(survey);

    // Model setup: the box as a whole, and the points number of its spin box.
    ModelBox box = session.model.box;
    const ModelSetupEntries boxEntries =
        ParseModelSetupEntries(*a.Value("left"), *a.Value("right"), *a.Value("bottom"));
    // The box must lie within the coordinates a survey file may hold, or the survey written
    // would not open again.
    for (const auto& [name, value] :
         {std::pair{"left", boxEntries.left}, std::pair{"right", boxEntries.right},
          std::pair{"bottom", boxEntries.bottom}}) {
        // An entry that did not read (kMissing) is not refused here; ApplyModelSetup decides on
        // it.
        if (value == kMissing || CoordinateInRange(value)) continue;
        return UsageError(kName, "--" + std::string(name) + " " + MessageNumber(value) +
                                     " m lies outside the coordinate range of " +
                                     RangeText(kMaxCoordinate) + " m that a survey file may hold");
    }
    const ModelSetupResult setup = ApplyModelSetup(box, boxEntries);
    if (!setup.accepted) return UsageError(kName, "the model box is refused: " + setup.reason);
    const std::optional<long long> points = ParseWhole(*a.Value("points"));
    if (!points || *points < kPointsNumberMin || *points > kPointsNumberMax)
        return UsageError(kName, "--points must be a whole number from " +
                                     std::to_string(kPointsNumberMin) + " to " +
                                     std::to_string(kPointsNumberMax) + ", not '" +
                                     *a.Value("points") + "'");
    // Neither flag means both data sets, as the dialog starts.
    const bool both = !a.Has("gravity") && !a.Has("magnetic");
    survey.gravityPresent = both || a.Has("gravity");
    survey.magneticPresent = both || a.Has("magnetic");

    // Observation setup: the angles as its spin boxes take them, magnitude and height as "Apply"
    // accepts them.
    ObservationSetupValues entries = ObservationSetupFill(survey);
    static constexpr std::array<std::pair<std::string_view, std::int32_t ObservationSetupValues::*>,
                                3>
        kAngles{{{"inclination", &ObservationSetupValues::inclination},
                 {"declination", &ObservationSetupValues::declination},
                 {"azimuth", &ObservationSetupValues::profileAzimuth}}};
    for (const auto& [name, field] : kAngles) {
        const std::string* text = a.Value(name);
        if (text == nullptr) continue;
        const std::optional<long long> v = ParseWhole(*text);
        // Each angle must be a whole number within ±kAngleLimit; "45.5" is refused.
        if (!v || *v < -kAngleLimit || *v > kAngleLimit)
            return UsageError(kName, "--" + std::string(name) +
                                         " must be whole degrees from -360 to 360, not '" + *text +
                                         "'");
        // Writes through the member pointer into the field the table names.
        entries.*field = static_cast<std::int32_t>(*v);
    }
    if (const std::string* text = a.Value("magnitude"))
        entries.magnitude = ParseObservationSetupEntries(*text, 0, 0, 0, "0").magnitude;
    if (const std::string* text = a.Value("height"))
        entries.observationHeight =
            ParseObservationSetupEntries("0", 0, 0, 0, *text).observationHeight;
    // ApplyObservationSetup judges magnitude and height as "Apply" does and reports each one
    // separately.
    const ObservationSetupResult field = ApplyObservationSetup(survey, entries);
    if (!field.magnitudeAccepted)
        return UsageError(kName,
                          "--magnitude must be a number of nT from -120000 to 120000, not '" +
                              *a.Value("magnitude") + "'");
    // The points lie at depth -|height|, which must be a coordinate a survey file may hold; the
    // dialog's upper bound stands.
    if (!field.heightAccepted || !CoordinateInRange(survey.observationHeight))
        return UsageError(
            kName, "--height must be a number of m from " + LimitText(-kMaxCoordinate) + " to " +
                       LimitText(kObservationHeightLimit) + ", not '" + *a.Value("height") + "'");
    // There is no input to clash with, so an empty path is given; the extension rule still
    // applies.
    if (auto why = RefuseSurveyOutput({}, out)) return UsageError(kName, *why);

    // Zero points is allowed and saved, with a note that Open will not read it back.
    if (*points == 0)
        Note("the survey has no observation points: Open does not read such a file back as a "
             "survey");
    FillSyntheticSurvey(survey, box, static_cast<int>(*points));
    // The model is the background alone in the box from depth 0 down to the bottom given.
    NewModel(session.model, {}, false, ModelBox{box.left, box.right, 0.0, box.bottom});
    // Fills the calculated values before saving; with observed values of 0, the model decides
    // them.
    if (!Forward(session)) return kExitCalculationProblem;
    return Save(out, SurveyFileVariant::ObservedWithModel, session);
}

// The order here is the order in which ToolHelp lists the commands.
constexpr std::array<CommandInfo, 7> kCommands{{
    {"forward", "forward calculation: the curve table and the misfit", RunForwardCommand},
    {"invert-params", "\"Inversion parameters\": susceptibilities, then densities",
     RunInvertParamsCommand},
    {"invert-geometry", "\"Inversion geometry\": move nodes (y, x or xy)",
     RunInvertGeometryCommand},
    {"info", "what a survey holds: data, topography, configuration, model, misfit", RunInfoCommand},
    {"convert", "save a survey in one of the four data-file variants", RunConvertCommand},
    {"set-body", "change a body's density, susceptibility, strike or remanence",
     RunSetBodyCommand},
    {"create", "\"Create survey\": a synthetic survey for modelling", RunCreateCommand},
}};

} // namespace

std::span<const CommandInfo> Commands() {
    // The span views the static table, so it stays valid for the program's life.
    return kCommands;
}

std::string ToolHelp() {
    std::string t = R"(Usage: kortelvane-cli COMMAND [ARGUMENTS]
       kortelvane-cli COMMAND --help

Gravity and magnetic modelling along one survey profile: the calculations of the Kortelvane
program, with the same results, for scripts.

Commands:
)";
    // Each name is padded with blanks to 17 columns so the summaries line up; "info" gets 13
    // blanks.
    for (const CommandInfo& c : kCommands) {
        std::string name(c.name);
        name.resize(17, ' ');
        t += "  " + name + std::string(c.summary) + "\n";
    }
    t += R"(
FILE is read as the program's Open command reads it: ".dat" as a column table (GMSYS2D), an
extension containing "mg2" as a profile layout, anything else (".kvx", ".igm") as a survey data
file. Output files are written only when the command succeeds, beside their target first and
then renamed over it; the input file is never written.

Units: x, z and elevations in m (z grows downward), gravity in mGal, magnetic field in nT,
density contrast in g/cm3, susceptibility in 1e-5 CGS, angles in whole degrees.

Exit status:
  0     done
  1     the calculation met a problem (an observation point on a node, a result or a
        misfit that is not a finite number); nothing written
  2     bad usage, or a file that cannot be read or written
  130   interrupted by Ctrl-C (143 by SIGTERM); nothing written

Options:
  -h, --help     show this help
  --version      show the version
)";
    return t;
}

} // namespace kv::cli
