// The file-type association: the desktop entry for a program path with blanks, the per-user
// registration under a temporary home folder (resolved by xdg-mime where it is installed), and
// no per-user files when the program is installed system-wide.
#include "mainwindow/desktopfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace kv;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
public:
    // Records the variable's current value before changing it, so the destructor can put it back.
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    // Puts back each recorded entry in the order it was recorded: a variable that held a value
    // gets that value again, and one that was not set is removed.
    ~EnvironmentGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    // Keeps nullopt for a variable that was not set, so a variable that was set to an empty value
    // is restored as empty rather than removed.
    void remember(const char* name) {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt);
    }
    // Stores the name pointer as given, so each name must outlive the guard, as the string
    // literals passed here do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// Gives an empty array when the file cannot be opened, so a missing file fails the comparison or
// contains() check that uses it.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool; nullopt when it is not installed.
std::optional<std::pair<int, QString>> run(const QString& tool, const QStringList& args) {
    // Searches the executable path; an empty result means the tool is absent, which the callers
    // turn into a skipped test.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return std::nullopt;
    QProcess p;
    // Merges error output into standard output, so warnings a tool prints on standard error appear
    // in the returned text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A tool that runs past the timeout yields exit code -1 and no text, which is distinct from
    // nullopt for a tool that is not installed.
    if (!p.waitForFinished(60000)) return std::make_pair(-1, QString());
    return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()).trimmed());
}

} // namespace

TEST(DesktopFiles, EntryStartsTheProgramWithTheFileAsOneArgument) {
    // The path has a blank, so it must be quoted in Exec, and its "%" must be doubled to "%%",
    // since a single "%" starts a field code such as the trailing %f.
    const QString entry = desktopEntryFor(QStringLiteral("/opt/geo tools/100%/kortelvane"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/geo tools/100%%/kortelvane\" %f\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-kortelvane;\n"));
    EXPECT_TRUE(entry.contains("\nIcon=kortelvane\n"));
    EXPECT_TRUE(QSvgRenderer(QStringLiteral(":/desktop/kortelvane.svg")).isValid());
    // A path without blanks is written unquoted.
    EXPECT_TRUE(desktopEntryFor(QStringLiteral("/usr/bin/kortelvane"))
                    .contains("\nExec=/usr/bin/kortelvane %f\n"));
    QTemporaryDir dir;
    const QString file = dir.filePath("kortelvane.desktop");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(entry.toUtf8());
    f.close();
    // The tool is run only after the in-process checks, so they still run when the validator is
    // missing and the test is skipped.
    const auto validated = run(QStringLiteral("desktop-file-validate"), {file});
    if (!validated) GTEST_SKIP() << "desktop-file-validate is not installed";
    EXPECT_EQ(validated->first, 0) << validated->second.toStdString();
    // Since the channels are merged, empty output means the validator printed no warnings as well
    // as no errors.
    EXPECT_TRUE(validated->second.isEmpty()) << validated->second.toStdString();
}

TEST(DesktopFiles, EditorCommandFromADesktopEntry) {
    const QString file = QStringLiteral("/data/my survey.kvx");
    struct Case {
        const char* entry;
        QStringList command;
    };
    // %F passes the plain path, and %U passes a file URL with the blank encoded as %20.
    const Case cases[] = {
        {"[Desktop Entry]\nName=Editor\nExec=mousepad %F\n", {"mousepad", file}},
        {"[Desktop Entry]\nExec=gnome-text-editor --new-window %U\nIcon=x\n",
         {"gnome-text-editor", "--new-window", "file:///data/my%20survey.kvx"}},
        // Quoted program path, "%%", dropped field codes, no file code: the file goes last.
        {"[Desktop Entry]\nExec=\"/opt/my editor/ed\" --title=100%% %i %c\n",
         {"/opt/my editor/ed", "--title=100%", file}},
        {"[Desktop Entry]\nName=No command\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopEntryCommand(QString::fromLatin1(c.entry), file), c.command) << c.entry;
}

TEST(DesktopFiles, PerUserRegistrationUnderTheHomeFolder) {
    QTemporaryDir home;
    QTemporaryDir systemDir; // an empty system data folder
    EnvironmentGuard env;
    // With HOME set to a temporary folder and XDG_DATA_HOME unset, per-user data goes under
    // HOME/.local/share. An empty XDG_DATA_DIRS folder means no system-wide installation is found.
    env.set("HOME", QFile::encodeName(home.path()));
    env.unset("XDG_DATA_HOME");
    env.set("XDG_DATA_DIRS", QFile::encodeName(systemDir.path()));

    const UserRegistration r = registerFileTypeForUser();
    EXPECT_FALSE(r.systemWide);
    EXPECT_TRUE(r.written);
    const QDir data(home.filePath(".local/share"));
    EXPECT_EQ(readAll(data.filePath("applications/kortelvane.desktop")),
              desktopEntryFor(QCoreApplication::applicationFilePath()).toUtf8());
    EXPECT_TRUE(readAll(data.filePath("mime/packages/kortelvane.xml"))
                    .contains("<glob pattern=\"*.kvx\"/>"));
    EXPECT_TRUE(
        readAll(data.filePath("icons/hicolor/scalable/apps/kortelvane.svg")).contains("<svg"));
    // A second start finds everything in place.
    EXPECT_FALSE(registerFileTypeForUser().written);

    // The skip comes after the checks on the written files, so those checks still run when the
    // tool is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    // The result is expected to be refreshed only when the MIME database tool exists to rebuild
    // globs2.
    EXPECT_TRUE(r.refreshed);
    EXPECT_TRUE(readAll(data.filePath("mime/globs2")).contains("application/x-kortelvane:*.kvx"));
    // The desktop's own look-up (generic desktop: File::MimeInfo over the same database).
    const QString survey = home.filePath("my survey.kvx");
    QFile f(survey);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x z observed\n0 0 1\n");
    f.close();
    env.unset("XDG_CURRENT_DESKTOP");
    // Points the system data at the shared database, so the look-up sees both it and the per-user
    // database under HOME.
    env.set("XDG_DATA_DIRS", "/usr/share");
    // A copy with the same content under another extension, also expected to resolve to the survey
    // type.
    const QString old = home.filePath("old.igm");
    ASSERT_TRUE(QFile::copy(survey, old));
    for (const QString& file : {survey, old}) {
        const auto type = run(QStringLiteral("xdg-mime"), {"query", "filetype", file});
        if (!type) GTEST_SKIP() << "xdg-mime is not installed";
        EXPECT_EQ(type->second, kSurveyMimeType) << file.toStdString();
    }
}

TEST(DesktopFiles, NothingWrittenWhenInstalledSystemWide) {
    QTemporaryDir home;
    QTemporaryDir system;
    const QDir s(system.path());
    // A system data folder that already holds the desktop entry and the MIME type counts as a
    // system-wide installation.
    ASSERT_TRUE(s.mkpath("applications") && s.mkpath("mime/application"));
    for (const char* name :
         {"applications/kortelvane.desktop", "mime/application/x-kortelvane.xml"}) {
        QFile f(s.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Passes the home folder, the data folders and the program path explicitly. The first data
    // folder does not exist and is passed over.
    const UserRegistration r =
        registerFileTypeForUser(home.path(), {QStringLiteral("/nowhere"), system.path()},
                                QStringLiteral("/usr/bin/kortelvane"));
    EXPECT_TRUE(r.systemWide);
    EXPECT_FALSE(r.written);
    // Not even the .local folders may be created in the home folder.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// "Context" finds the user guide where an installation puts it, share/doc/kortelvane above the
// program's bin folder (not the project's capitalised name, which Debian would not keep), in
// the program's own folder, or else in the build folder's docs.
TEST(DesktopFiles, UserGuideIsFoundWhereTheInstallationAndTheBuildPutIt) {
    // canonicalFilePath returns an empty string for a missing file, which the assertion below
    // catches.
    const QString built = QFileInfo(QStringLiteral(KV_BUILD_DOCS_DIR "/") +
                                    QString::fromLatin1(kUserGuideName))
                              .canonicalFilePath();
    ASSERT_FALSE(built.isEmpty()) << "the build made no user guide in " KV_BUILD_DOCS_DIR;
    struct Case {
        const char* guideAt; // folder of the guide under the prefix; nullptr: none
        const char* expected; // where it is found: under the prefix, or "build"
    };
    const std::vector<Case> cases = {
        {"share/doc/kortelvane", "share/doc/kortelvane"},
        {"bin", "bin"},
        {"share/doc/Kortelvane", "build"},
        {"share/kortelvane", "build"},
        {nullptr, "build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guideAt ? c.guideAt : "no guide");
        // Each case gets a fresh prefix, so a guide written for one case cannot be found in the
        // next.
        QTemporaryDir prefix;
        const QDir root(prefix.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
        if (c.guideAt) {
            const QString dir = root.filePath(QString::fromLatin1(c.guideAt));
            ASSERT_TRUE(QDir().mkpath(dir));
            QFile guide(QDir(dir).filePath(QString::fromLatin1(kUserGuideName)));
            ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
            guide.write("<html></html>\n");
        }
        // The expected path is taken in canonical form, with links in the temporary folder
        // resolved, so that it matches the path findUserGuide returns.
        const QString expected =
            QString::fromLatin1(c.expected) == QLatin1String("build")
                ? built
                : QFileInfo(root.filePath(QString::fromLatin1(c.expected)) + QLatin1Char('/') +
                            QString::fromLatin1(kUserGuideName))
                      .canonicalFilePath();
        // The prefix's bin folder stands as the program's own folder. For example,
        // "share/doc/kortelvane" is found as prefix/bin/../share/doc/kortelvane.
        EXPECT_EQ(findUserGuide(root.filePath(QStringLiteral("bin"))), expected);
    }
}
