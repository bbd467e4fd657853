// The program entry: application title, splash picture, the main window, the file-type
// association, and the survey file named on the command line, opened about one second after
// start.
#include "mainwindow/desktopfiles.h"
#include "mainwindow/splash.h"
#include "mainwindow/tmainform.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSplashScreen>
#include <QStringList>

int main(int argc, char* argv[]) {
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

    // A path with blanks may arrive as several arguments (an unquoted association command):
    // they are joined back into one path.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    window.openLater(args.join(QLatin1Char(' ')));
    return QApplication::exec();
}
