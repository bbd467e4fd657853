/*
 * Finds the user guide, hands files to the desktop, shows an HTML document in a window of its own,
 * and registers the survey file type for the user. Opening goes through QDesktopServices, or on
 * freedesktop systems through xdg-open (whose exit status gives a reliable answer) or through the
 * Exec command of the default text editor's desktop entry, which xdg-mime names. Registration
 * first checks the system data folders for an installed entry and MIME type. Otherwise it writes
 * the desktop entry, MIME package and icon from the program's resources into the user's data
 * folder, rewriting only those that changed, and rebuilds the caches that depend on what was
 * written.
 */
#include "mainwindow/desktopfiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kv {

namespace {

// How long xdg-open has to say that it found no application before the file counts as opened
// (ms): looking through the candidates takes it seconds on a busy machine.
constexpr int kDesktopAnswerMs = 30000;

} // namespace

// Chosen at compile time; on freedesktop systems the name is that of the opener rather than of an
// editor.
QString desktopEditorName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("NotePad.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("TextEdit");
#else
    // The desktop's opener, which starts the default text editor.
    return QStringLiteral("xdg-open");
#endif
}

QString findUserGuide() {
    return findUserGuide(QCoreApplication::applicationDirPath());
}

// The candidates are tried in order and the first folder holding the file wins; its canonical path
// resolves symbolic links and relative parts.
QString findUserGuide(const QString& programFolder) {
    const QDir programDir(programFolder);
    QStringList candidates;
#ifdef KV_DOCDIR_FROM_BINDIR
    // A relative value is resolved against the program's folder, so the same build finds its
    // documentation wherever the installation tree is moved.
    candidates << programDir.filePath(QStringLiteral(KV_DOCDIR_FROM_BINDIR));
#endif
    candidates << programDir.path();
#ifdef KV_BUILD_DOCS_DIR
    candidates << QStringLiteral(KV_BUILD_DOCS_DIR);
#endif
    for (const QString& dir : candidates) {
        const QFileInfo guide(QDir(dir).filePath(QString::fromLatin1(kUserGuideName)));
        if (guide.isFile()) return guide.canonicalFilePath();
    }
    return {};
}

bool openWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Three sources can answer: the timer (true), the process's exit (its status), and a failed start
// (false). A shared flag lets only the first one through, so a late exit after the timeout is
// ignored. All three are connected through `context`, so nothing answers once it is deleted.
void openWithDesktopChecked(const QString& path, QObject* context,
                            const std::function<void(bool)>& done) {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        // Without a desktop environment xdg-open runs the application it finds in its own
        // process, so it may go on for as long as the guide is read: the answer is taken from an
        // early exit only. The process is not the window's child, so that closing the window
        // does not end a browser started by it.
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // The flag is shared because each connection holds its own copy of the lambda.
        auto answered = std::make_shared<bool>(false);
        const auto answer = [done, answered](bool opened) {
            if (*answered) return;
            *answered = true;
            done(opened);
        };
        QTimer::singleShot(kDesktopAnswerMs, context, [answer] { answer(true); });
        QObject::connect(process, &QProcess::finished, context,
                         [answer](int exitCode, QProcess::ExitStatus status) {
                             answer(status == QProcess::NormalExit && exitCode == 0);
                         });
        QObject::connect(process, &QProcess::errorOccurred, context,
                         [answer](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) answer(false);
                         });
        // The process deletes itself after it exits or fails to start; errors other than a failed
        // start are left to the `finished` signal.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) process->deleteLater();
                         });
        process->start(xdgOpen, {path});
        return;
    }
#endif
    // On this path the answer is synchronous, so `context` plays no part.
    Q_UNUSED(context);
    done(openWithDesktop(path));
}

// Only the first line that starts with "Exec=" anywhere in the text is used.
QStringList desktopEntryCommand(const QString& entryText, const QString& file) {
    static const QRegularExpression execLine(QStringLiteral("^Exec=(.*)$"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = execLine.match(entryText);
    if (!m.hasMatch()) return {};
    // The value's string escapes, then the command line's own quoting.
    QString value = m.captured(1).trimmed();
    // Doubled backslashes are parked as \x01 so that "\\s" stays a backslash followed by "s"
    // instead of becoming a space. For example, a\\sb becomes a\sb, while a\sb becomes "a b".
    value.replace(QStringLiteral("\\\\"), QStringLiteral("\x01"))
        .replace(QStringLiteral("\\s"), QStringLiteral(" "))
        .replace(QStringLiteral("\\t"), QStringLiteral("\t"))
        .replace(QStringLiteral("\x01"), QStringLiteral("\\"));
    // The form that %u and %U receive, with every character percent-encoded that needs it.
    const QString url = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    QStringList command;
    bool named = false;
    // QProcess::splitCommand undoes the command line's quoting, so a quoted path with spaces
    // arrives as one argument.
    for (const QString& arg : QProcess::splitCommand(value)) {
        if (arg == QLatin1String("%f") || arg == QLatin1String("%F")) {
            command << file;
            named = true;
            continue;
        }
        if (arg == QLatin1String("%u") || arg == QLatin1String("%U")) {
            command << url;
            named = true;
            continue;
        }
        QString a;
        // A "%" followed by another character drops both, unless that character is also "%":
        // "--x=%c" becomes "--x=", "100%%" becomes "100%", and a final lone "%" is kept.
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != QLatin1Char('%') || i + 1 == arg.size()) {
                a += arg[i];
            } else if (arg[++i] == QLatin1Char('%')) {
                a += QLatin1Char('%');
            }
        }
        // An argument that was a field code alone (say "%i") leaves nothing and is skipped.
        if (!a.isEmpty()) command << a;
    }
    // No program word is left, so the caller falls back to openWithDesktop.
    if (command.isEmpty()) return {};
    if (!named) command << file;
    return command;
}

// Each step can fail: xdg-mime missing or slower than 5 s, no default desktop id, an entry that is
// not found or cannot be read, no Exec command, or a failed detached start. Any failure falls
// through to openWithDesktop.
bool openTextWithDesktop(const QString& path) {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("text/plain")});
        if (query.waitForFinished(5000) && query.exitCode() == 0) {
            const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
            const QString entry =
                id.isEmpty() ? QString()
                             : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
            QFile f(entry);
            if (!entry.isEmpty() && f.open(QIODevice::ReadOnly)) {
                const QStringList command =
                    desktopEntryCommand(QString::fromUtf8(f.readAll()), path);
                if (!command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1)))
                    return true;
            }
        }
    }
#endif
    return openWithDesktop(path);
}

// The window is deleted when closed; `parent` only keeps it in front and takes it down with
// itself. External links open in the desktop's browser.
void showDocumentWindow(const QString& path, QWidget* parent) {
    auto* window = new QDialog(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QFileInfo(path).fileName());
    auto* browser = new QTextBrowser(window);
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(900, 700);
    window->showMaximized();
}

} // namespace kv

// ---- file-type association ------------------------------------------------------------------

namespace kv {

namespace {

const QString kDesktopEntryName = QStringLiteral("kortelvane.desktop");
const QString kMimePackageName = QStringLiteral("kortelvane.xml");
const QString kIconName = QStringLiteral("kortelvane.svg");
const QString kDesktopEntryDir = QStringLiteral("applications");
const QString kMimePackageDir = QStringLiteral("mime/packages");
const QString kIconDir = QStringLiteral("icons/hicolor/scalable/apps");
// What update-mime-database makes of the package: the type is known to that MIME database.
const QString kInstalledMimeType = QStringLiteral("mime/application/x-kortelvane.xml");
// Used for each helper tool; a tool that runs longer counts as failed.
constexpr int kToolTimeoutMs = 20000;

// Reads a file built into the program's resources under :/desktop/; empty when it is missing.
QByteArray resource(const QString& name) {
    QFile f(QStringLiteral(":/desktop/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's path as the first word of an Exec value: quoted when it holds a character the
// desktop's command line treats specially, "%" doubled.
QString execArgument(const QString& path) {
    // Example: /opt/My App/kv is wrapped as "/opt/My App/kv". The path a\b is quoted to "a\\b",
    // and the final doubling turns that into "a\\\\b". The path /x/50% has no reserved character
    // and only becomes /x/50%%.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = path;
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (std::any_of(path.begin(), path.end(), [](QChar c) { return reserved.contains(c); })) {
        QString quoted;
        for (QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The value is a desktop-entry string, where a backslash is written doubled.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return arg;
}

// Writes the file unless it already holds exactly `content`; true when written.
bool writeIfChanged(const QString& path, const QByteArray& content) {
    // False both when the content is already the same and on any failure, so callers read true as
    // "really changed on disk".
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    // QSaveFile replaces the file only on a successful commit, so a failed write leaves the old
    // file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(content);
    return f.commit();
}

// Standard output is discarded and errors go to the program's own stderr. False when the tool is
// not found, times out, crashes or exits non-zero.
bool runTool(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(kToolTimeoutMs) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

} // namespace

// Every Exec line of the entry has its first word, the program, replaced; the rest of the line,
// such as the file's field code, stays as written.
QString desktopEntryFor(const QString& programPath) {
    QString entry = QString::fromUtf8(resource(kDesktopEntryName));
    static const QRegularExpression exec(QStringLiteral("^Exec=\\S+"),
                                         QRegularExpression::MultilineOption);
    entry.replace(exec, QStringLiteral("Exec=") + execArgument(programPath));
    return entry;
}

UserRegistration registerFileTypeForUser(const QString& dataHome, const QStringList& systemDataDirs,
                                         const QString& programPath) {
    UserRegistration r;
    // Counts as installed only when one folder holds both the desktop entry and the installed MIME
    // type.
    for (const QString& dir : systemDataDirs) {
        const QDir d(dir);
        if (QFileInfo::exists(
                d.filePath(kDesktopEntryDir + QLatin1Char('/') + kDesktopEntryName)) &&
            QFileInfo::exists(d.filePath(kInstalledMimeType))) {
            r.systemWide = true;
            return r;
        }
    }
    // Without a user data folder nothing can be written, and all three flags stay false.
    if (dataHome.isEmpty()) return r;
    const QDir home(dataHome);
    const bool mimeWritten =
        writeIfChanged(home.filePath(kMimePackageDir + QLatin1Char('/') + kMimePackageName),
                       resource(kMimePackageName));
    const bool entryWritten =
        writeIfChanged(home.filePath(kDesktopEntryDir + QLatin1Char('/') + kDesktopEntryName),
                       desktopEntryFor(programPath).toUtf8());
    const bool iconWritten =
        writeIfChanged(home.filePath(kIconDir + QLatin1Char('/') + kIconName), resource(kIconName));
    r.written = mimeWritten || entryWritten || iconWritten;
    // The MIME database is also rebuilt when its cache is missing, even if nothing was written;
    // `refreshed` tells only whether that run succeeded.
    if (mimeWritten || !QFileInfo::exists(home.filePath(QStringLiteral("mime/mime.cache"))))
        r.refreshed = runTool(QStringLiteral("update-mime-database"),
                              {home.filePath(QStringLiteral("mime"))});
    // Needed only for a new or changed entry; the tool's result is not reported.
    if (entryWritten)
        runTool(QStringLiteral("update-desktop-database"), {home.filePath(kDesktopEntryDir)});
    return r;
}

UserRegistration registerFileTypeForUser() {
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Removes the user's own folder from the system list, so that the user's earlier registration
    // is not taken for a system-wide one.
    dirs.removeAll(dataHome);
    return registerFileTypeForUser(dataHome, dirs, QCoreApplication::applicationFilePath());
}

} // namespace kv
