// The tool's help, its refusals of bad usage and of input it cannot read, and the rule that
// nothing is written unless the command succeeded, and never the input file.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli_support.h"

namespace kv::test {
namespace {

// The tool's help can be asked for in three ways. Each command listed has three help forms,
// including one with a stray argument "x" before -h, which still prints help with status 0 and
// nothing on stderr.
TEST_F(CliTest, HelpOfTheToolAndOfEveryCommand) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: kortelvane-cli COMMAND"), std::string::npos);
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    }
    for (const std::string command :
         {"forward", "invert-params", "invert-geometry", "info", "convert", "create"}) {
        SCOPED_TRACE(command);
        for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                     {"help", command},
                                                     {command, "x", "-h"}}) {
            const RunResult r = Cli(args);
            EXPECT_EQ(r.status, 0);
            // rfind(..., 0) == 0 is a prefix test: the help must begin with that command's usage
            // line.
            EXPECT_EQ(r.out.rfind("Usage: kortelvane-cli " + command, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
    const RunResult v = Cli({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version output must begin with the tool name and a space.
    EXPECT_EQ(v.out.rfind("kortelvane-cli ", 0), 0u);
}

// Each case's message only needs to occur somewhere in stderr. stdout must stay empty and the
// output path must not exist after any case.
TEST_F(CliTest, BadUsageIsRefusedWithStatus2AndWritesNothing) {
    const std::string in = Example("dyke.kvx").string();
    const std::string out = Path("out.kvx").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Notes on the cases. --iterations refuses zero, words and fractions. --weights needs two
    // positive numbers, so "1:0" fails. A .dat or .mg2 output is refused because it would read
    // back as a foreign table. A folder and a path under a missing folder are refused. A switch
    // such as --gravity takes no value.
    const std::vector<Case> cases = {
        {{}, "a command is missing"},
        {{"invert"}, "unknown command 'invert'"},
        {{"forward"}, "FILE is missing"},
        {{"forward", in, "extra"}, "unexpected argument 'extra'"},
        {{"forward", in, "--table", out}, "unknown option '--table'"},
        {{"forward", in, "--out"}, "option '--out' needs a value"},
        {{"info", in, "-x"}, "unknown option '-x'"},
        {{"invert-params", in}, "option '--out' is required"},
        {{"invert-params", in, "--out", out, "--out", out}, "given twice"},
        {{"invert-params", in, "--out", out, "--iterations", "0"}, "--iterations must be"},
        {{"invert-params", in, "--out", out, "--iterations", "ten"}, "--iterations must be"},
        {{"invert-params", in, "--out", out, "--iterations", "2.5"}, "--iterations must be"},
        {{"invert-geometry", in, "--out", out}, "option '--mode' is required"},
        {{"invert-geometry", in, "--mode", "z", "--out", out}, "--mode must be y, x or xy"},
        {{"invert-geometry", in, "--mode", "y", "--out", out, "--weights", "even"},
         "--weights must be plain, spread or two positive numbers G:M"},
        {{"invert-geometry", in, "--mode", "y", "--out", out, "--weights", "1:0"},
         "--weights must be"},
        {{"invert-geometry", in, "--mode", "y", "--out", out, "--weights", "1:x"},
         "--weights must be"},
        {{"convert", in, "--out", out, "--variant", "model"}, "--variant must be"},
        {{"convert", in, "--out", Path("out.dat").string()}, "read back as a foreign table"},
        {{"convert", in, "--out", Path("out.mg2").string()}, "read back as a foreign table"},
        {{"convert", in, "--out", dir_.string()}, "is a folder"},
        {{"convert", in, "--out", Path("no such folder/out.kvx").string()}, "does not exist"},
        {{"create", "--left", "0", "--right", "1000", "--bottom", "100", "--out", out},
         "option '--points' is required"},
        {{"create", "--left", "0", "--right", "1000", "--bottom", "100", "--points", "3",
          "--gravity=yes", "--out", out},
         "takes no value"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        const RunResult r = Cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The same output path serves every case, so this also shows that no earlier case left a
        // file behind.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Field limits for create: --points 0 to 10000, so 10001 and -1 fail, and angles must be whole
// degrees, so 7.5 and 400 fail.
TEST_F(CliTest, CreateRefusesWhatTheDialogsRefuse) {
    const std::string out = Path("new.kvx").string();
    const std::vector<std::string> box{"create", "--left",   "0",  "--right",
                                       "1000",   "--bottom", "250"};
    struct Case {
        std::vector<std::string> extra;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--points", "10001"}, "--points must be a whole number from 0 to 10000"},
        {{"--points", "-1"}, "--points must be"},
        {{"--points", "50", "--magnitude", "130000"}, "--magnitude must be"},
        {{"--points", "50", "--magnitude", "big"}, "--magnitude must be"},
        {{"--points", "50", "--height", "2500"}, "--height must be"},
        {{"--points", "50", "--inclination", "400"}, "--inclination must be whole degrees"},
        {{"--points", "50", "--declination", "7.5"}, "--declination must be whole degrees"},
        {{"--points", "50", "--azimuth", "-361"}, "--azimuth must be whole degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = box;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Every case ends with the same --out, after its own extra options.
        args.insert(args.end(), {"--out", out});
        const RunResult r = Cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // The box as a whole: left < right, bottom > 0, each a number.
    const std::vector<std::vector<std::string>> boxes = {
        {"500", "500", "100"}, {"600", "500", "100"}, {"0", "1000", "0"}, {"0", "x", "100"}};
    // Each box breaks one rule: equal sides, left beyond right, bottom zero, or right not a
    // number.
    for (const auto& b : boxes) {
        const RunResult r = Cli({"create", "--left", b[0], "--right", b[1], "--bottom", b[2],
                                 "--points", "10", "--out", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the model box is refused"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Input that cannot be read: every command that reads FILE stops with status 2, names the file
// (and the line, where there is one) and writes nothing.
TEST_F(CliTest, UnreadableInputIsRefusedByEveryCommand) {
    // Both damaged copies start from the same example bytes, so each has only one fault.
    const std::string dyke = ReadBytes(kExamples / "dyke.kvx");
    // A model block whose topography line has lost its numbers.
    std::string damagedModel = dyke;
    const std::size_t block = damagedModel.find("TeskPolyModelDescription2.0");
    ASSERT_NE(block, std::string::npos);
    std::size_t line = block;
    // Starting from the header text, three steps past '\n' land on the start of the third line
    // after the header line.
    for (int i = 0; i < 3; ++i) line = damagedModel.find('\n', line) + 1;
    // The replacement stops at '\r', so the CRLF line end stays and only that line's content
    // becomes "flag".
    damagedModel.replace(line, damagedModel.find('\r', line) - line, "flag");
    WriteBytes(Path("damaged model.kvx"), damagedModel);
    // A configuration line with an angle no integer holds.
    std::string damagedConfig = dyke;
    const std::size_t config = damagedConfig.find("68 7 97 ");
    ASSERT_NE(config, std::string::npos);
    damagedConfig.replace(config, 2, "1e20");
    WriteBytes(Path("damaged config.kvx"), damagedConfig);
    // Only a topography block, so the file holds neither gravity nor magnetic data.
    WriteBytes(Path("no data.kvx"), "start_topo\r\n0 10\r\nend_topo\r\n");
    WriteBytes(Path("empty.dat"), "");

    struct Input {
        std::string name;
        std::string message;
    };
    // A missing file is reported as "Cannot read" with the path in quotes. Parse errors start with
    // the path, and with the line where there is one.
    const std::vector<Input> inputs = {
        {"missing.kvx", "Cannot read \"" + Path("missing.kvx").string() + "\""},
        {"damaged model.kvx", Path("damaged model.kvx").string() + ", line "},
        {"damaged config.kvx", Path("damaged config.kvx").string() + ", line 205: "},
        {"no data.kvx", Path("no data.kvx").string() + " holds no gravity or magnetic data"},
        {"empty.dat", Path("empty.dat").string()},
    };
    const std::string out = Path("out.kvx").string();
    // Each command's FILE is put in as its second argument, before the remaining options.
    const std::vector<std::vector<std::string>> commands = {
        {"forward"},
        {"forward", "--out", Path("table.dat").string()},
        {"info"},
        {"convert", "--out", out},
        {"invert-params", "--out", out},
        {"invert-geometry", "--mode", "xy", "--out", out},
    };
    for (const Input& input : inputs) {
        for (const auto& command : commands) {
            SCOPED_TRACE(input.name + " " + command[0]);
            std::vector<std::string> args{command[0], Path(input.name).string()};
            args.insert(args.end(), command.begin() + 1, command.end());
            const RunResult r = Cli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(input.message), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(fs::exists(out));
            // forward with --out would write table.dat, so both possible outputs are checked after
            // every run.
            EXPECT_FALSE(fs::exists(Path("table.dat")));
        }
    }
}

// OUT naming FILE, however it is spelled or linked, is refused before anything is read, and the
// input stays as it was, byte for byte and untouched in time.
TEST_F(CliTest, OutputNamingTheInputIsRefused) {
    // The spellings below assume the example lies directly in dir_, reached through "sub/.." and
    // "." as well as directly.
    const fs::path in = Example("basin.kvx");
    const std::string before = ReadBytes(in);
    // The modification time is taken before any run, to show afterwards that the input was not
    // rewritten even with the same bytes.
    struct stat st0 {};
    ASSERT_EQ(stat(in.c_str(), &st0), 0);
    fs::create_directory(Path("sub"));
    fs::create_symlink(in, Path("link.kvx"));
    // hard.kvx reaches the same file under a second name, with no link to follow and no path text
    // in common.
    fs::create_hard_link(in, Path("hard.kvx"));
    const std::vector<std::string> spellings = {
        in.string(), (dir_ / "sub" / ".." / "basin.kvx").string(), Path("link.kvx").string(),
        Path("hard.kvx").string(), (dir_ / "." / "basin.kvx").string()};
    for (const std::string& out : spellings) {
        SCOPED_TRACE(out);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"forward", in.string(), "--out", out},
              {"convert", in.string(), "--out", out, "--variant", "calculated"},
              {"invert-params", in.string(), "--out", out},
              {"invert-geometry", in.string(), "--mode", "y", "--out", out}}) {
            const RunResult r = Cli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(ReadBytes(in), before);
    struct stat st1 {};
    ASSERT_EQ(stat(in.c_str(), &st1), 0);
    // Seconds and nanoseconds both have to match, so even a rewrite within the same second would
    // show.
    EXPECT_EQ(st1.st_mtim.tv_sec, st0.st_mtim.tv_sec);
    EXPECT_EQ(st1.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
}

// A failing command leaves an existing output file exactly as it was.
TEST_F(CliTest, AFailedCommandLeavesAnExistingOutputAlone) {
    const fs::path out = Path("keep.kvx");
    // A known content, so any rewrite or truncation by a failing command shows.
    WriteBytes(out, "precious");
    WriteBytes(Path("bad.kvx"), "nothing here\r\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", Path("bad.kvx").string(), "--out", out.string()},
          {"invert-params", Path("bad.kvx").string(), "--out", out.string()},
          {"forward", Path("bad.kvx").string(), "--out", out.string()},
          {"invert-params", Example("dyke.kvx").string(), "--out", out.string(), "--iterations",
           "-3"}}) {
        // The last case fails on a negative --iterations before anything is read; the others fail
        // on reading bad.kvx.
        EXPECT_EQ(Cli(args).status, 2);
        EXPECT_EQ(ReadBytes(out), "precious");
    }
}

// Each target is refused with "Cannot save" and its path: a read-only file, a FIFO, a symlink to a
// missing file, and a loop of two symlinks.
TEST_F(CliTest, SaveTargetsThatMustNotBeReplacedAreRefused) {
    const fs::path in = Example("dyke.kvx");
    const fs::path readOnly = Path("readonly.kvx");
    WriteBytes(readOnly, "read-only");
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(mkfifo(Path("fifo.kvx").c_str(), 0644), 0);
    fs::create_symlink("absent.kvx", Path("dangling.kvx"));
    fs::create_symlink("loop2.kvx", Path("loop1.kvx"));
    // loop1 and loop2 point at each other, so resolving either one never reaches a file.
    fs::create_symlink("loop1.kvx", Path("loop2.kvx"));
    for (const char* name : {"readonly.kvx", "fifo.kvx", "dangling.kvx", "loop1.kvx"}) {
        SCOPED_TRACE(name);
        const RunResult r = Cli({"convert", in.string(), "--out", Path(name).string()});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("Cannot save \"" + Path(name).string() + "\": "), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(ReadBytes(readOnly), "read-only");
    EXPECT_TRUE(fs::is_fifo(Path("fifo.kvx")));
    // The dangling link's target must not have been created through the link.
    EXPECT_FALSE(fs::exists(Path("absent.kvx")));
    // Nothing was left beside the targets.
    std::size_t files = 0;
    std::error_code ec;
    // is_regular_file follows symlinks, and the error code swallows the loop's resolution error.
    // So the FIFO, the dangling link and both loop links count 0, leaving 2 if nothing else was
    // written.
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file(ec) ? 1 : 0;
    EXPECT_EQ(files, 2u); // dyke.kvx and readonly.kvx
}

} // namespace
} // namespace kv::test
