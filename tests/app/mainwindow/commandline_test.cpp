// The program's own command line: what each form of it asks for, --help and --version answered
// by the built program on standard output without any display, and a file named on the command
// line that cannot be opened reported in the window.
#include "mainwindow/commandline.h"
#include "mainwindow/tmainform.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

namespace {

using Action = ProgramCommandLine::Action;

struct LineCase {
    std::vector<std::string> args;
    Action action;
    std::string file;
};

// The built program run with `args` and no display at all: neither X11, nor Wayland, nor a Qt
// platform chosen by the environment.
struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    std::string out, err;
};

ProgramRun runProgram(const QStringList& args, const QString& stdoutFile = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral(KV_PROGRAM_PATH), args);
    ProgramRun r;
    if (!p.waitForStarted(30000)) return r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace

TEST(CommandLine, EachFormAsksForItsAction) {
    const std::vector<LineCase> cases = {
        {{}, Action::Run, ""},
        {{"/data/line 12.kvx"}, Action::Run, "/data/line 12.kvx"},
        // An unquoted association command splits a path with blanks: joined back.
        {{"/data/line", "12", "north.kvx"}, Action::Run, "/data/line 12 north.kvx"},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        // The first of the options decides, wherever it stands.
        {{"survey.kvx", "--version"}, Action::Version, ""},
        {{"--version", "--help"}, Action::Version, ""},
        {{"-h", "--version"}, Action::Help, ""},
        // "--" ends the options: what follows is the file, whatever it looks like.
        {{"--", "--help"}, Action::Run, "--help"},
        {{"--", "-h", "x.kvx"}, Action::Run, "-h x.kvx"},
        {{"--", "--"}, Action::Run, "--"},
        // Not an option of the program: part of the file's path, reported when it cannot open.
        {{"--helpme"}, Action::Run, "--helpme"},
        {{"-"}, Action::Run, "-"},
    };
    for (const LineCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "]";
        const ProgramCommandLine line = parseProgramCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.file, c.file) << shown;
    }
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    struct Case {
        QStringList args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--help"}, programHelp()},
        {{"-h"}, programHelp()},
        {{"--version"}, programVersion()},
        {{"survey.kvx", "--version"}, programVersion()},
        {{"-platform", "xcb", "--help"}, programHelp()},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram(c.args);
        const std::string shown = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, QProcess::NormalExit) << shown << "\n" << r.err;
        EXPECT_EQ(r.exitCode, 0) << shown << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kortelvane [0-9]+\\.[0-9]+\\.[0-9]+\\n$"))
                    .match(QString::fromStdString(programVersion()))
                    .hasMatch())
        << programVersion();
    EXPECT_EQ(programHelp().rfind("Usage: kortelvane [FILE]\n", 0), 0u) << programHelp();
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenEndsWithAFailure) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    const ProgramRun r = runProgram({QStringLiteral("--help")}, QStringLiteral("/dev/full"));
    EXPECT_EQ(r.status, QProcess::NormalExit) << r.err;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << r.err;
}

TEST(CommandLine, AFileThatCannotBeOpenedIsReportedInTheWindow) {
    QTemporaryDir dir;
    Tmainform form(dir.filePath(QStringLiteral("settings.ini")));
    QStringList messages;
    form.setMessageHandler([&](const QString& m) { messages << m; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // A missing survey whose path with a blank came as two arguments.
    const std::string missing = dir.filePath(QStringLiteral("no such")).toStdString();
    const std::vector<std::string> args{missing, "survey.kvx"};
    const ProgramCommandLine line = parseProgramCommandLine(args);
    ASSERT_EQ(line.action, Action::Run);
    form.openLater(QString::fromStdString(line.file), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no such survey.kvx")))
        << messages[0].toStdString();
    EXPECT_FALSE(form.surveyShown());
}
