// The program entry: --help and --version answered without a window, then the application
// title, splash picture, the main window, the file-type association, and the survey file named
// on the command line, opened as soon as the window is up (its curves show within a few frames
// of the start).
#include "mainwindow/commandline.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/splash.h"
#include "mainwindow/tmainform.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QSplashScreen>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// Milliseconds since the process started, from the kernel's start time of the process (in clock
// ticks since boot); -1 when it cannot be read.
double MillisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // Field 22, counted after the command name's closing parenthesis (field 2).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    bool ok = false;
    const double ticks = fields[19].toDouble(&ok);
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ok || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return (static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9 - ticks / perSecond) * 1000.0;
}

// With KV_REPORT_STARTUP set in the environment, the time from the process start to the end of
// the first paint of the curve chart with curves is written to standard error: the start-up as
// a user sees it, for measuring.
class FirstCurvesReport : public QObject {
public:
    explicit FirstCurvesReport(kv::Tmainform& window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_window.surveyShown() && !m_done) {
            m_done = true;
            // After the paint event has been handled.
            QMetaObject::invokeMethod(
                watched,
                [] {
                    // The processor time besides: on a busy machine the wall time waits for it.
                    std::fprintf(stderr,
                                 "kortelvane: first curves painted %.0f ms after start (%.0f ms "
                                 "of processor time)\n",
                                 MillisecondsSinceProcessStart(),
                                 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    kv::Tmainform& m_window;
    bool m_done = false;
};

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

#ifdef __GLIBC__
    // As in the command-line tool: an inversion step's work buffers stay in the heap, so their
    // pages are not faulted in anew at every step; blocks of 16 MB and more are still mapped.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif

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
    FirstCurvesReport report(window);
    if (qEnvironmentVariableIsSet("KV_REPORT_STARTUP"))
        if (auto* curves = window.findChild<kv::CurveChart*>()) curves->installEventFilter(&report);
    window.openLater(QString::fromStdString(line.file), 0);
    return QApplication::exec();
}
