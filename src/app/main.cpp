// The program entry: --help and --version answered without a window, then the application
// title, splash picture, the main window, the file-type association, and the survey file named
// on the command line, opened about one second after start.
#include "mainwindow/commandline.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/splash.h"
#include "mainwindow/tmainform.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSplashScreen>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes an answer to standard output; 0, or 1 when it could not be written (a closed pipe, a
// full disc).
int answer(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        std::fputs("kortelvane: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

std::vector<std::string> argumentsOf(const QStringList& list) {
    std::vector<std::string> args;
    for (const QString& arg : list) args.push_back(arg.toStdString());
    return args;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before the application object, which needs a display.
    {
        const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
        const kv::ProgramCommandLine line = kv::parseProgramCommandLine(raw);
        if (line.action == kv::ProgramCommandLine::Action::Help) return answer(kv::programHelp());
        if (line.action == kv::ProgramCommandLine::Action::Version)
            return answer(kv::programVersion());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kortelvane"));
    QApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/kortelvane.svg")));

    // The splash closes itself (or on a click) once the start-up is over.
    const QPointer<QSplashScreen> splash = kv::showSplash(kv::kStartupSplashMs);
    QApplication::processEvents();

    kv::Tmainform window;
    window.show();
    // The file-type association for this user, unless installed system-wide.
    kv::registerFileTypeForUser();
    // The splash stays over the window that came up after it (not every desktop keeps a splash
    // on top by itself).
    if (splash) splash->raise();

    // What the application object left of the command line (Qt's own options are taken out):
    // a path with blanks may arrive as several arguments (an unquoted association command), and
    // they are joined back into one path.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const kv::ProgramCommandLine line = kv::parseProgramCommandLine(argumentsOf(args));
    window.openLater(QString::fromStdString(line.file));
    return QApplication::exec();
}
