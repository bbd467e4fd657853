// How long the window's event loop waits while "Inversion geometry" runs (not a test): opens a
// survey (examples/basin.kvx by default), runs the geometry inversion in the given mode a number
// of times through the window's button, and measures the longest gap between the ticks of a
// 10 ms timer during the runs. For comparison it also times one run of the same command on the
// window's thread, which is the gap the window would see without the worker thread.
//
// Usage: kv_eventgap_sample [FILE] [y|x|xy] [RUNS]
#include "inversion/geominversion.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace kv;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KV_EXAMPLES_DIR "/basin.kvx");
    const QString mode = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("y");
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 20;

    Tmainform form(QStringLiteral("/tmp/kv_eventgap_settings.ini"));
    form.setMessageHandler([](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    form.resize(1100, 760);
    form.show();
    if (!form.openSurveyFile(file)) return 2;
    const char* item = mode == "x" ? "Xinversion1" : mode == "xy" ? "XYinversion1" : "ZInversion1";
    form.action(item)->trigger();
    const GeometryInversionKind kind = form.geometryInversionKind();

    // The same command on this thread: the gap it would leave.
    {
        Survey s = form.survey();
        ModelState m = std::as_const(*form.polygonChart()).model();
        ForwardState f = form.forwardState();
        QElapsedTimer t;
        t.start();
        RunGeometryInversion(kind, s, m, f);
        std::printf("one run on the window's thread: %.1f ms\n", t.nsecsElapsed() / 1e6);
    }

    QElapsedTimer clock;
    qint64 last = 0, longest = 0, ticks = 0;
    bool measuring = false;
    QTimer timer;
    timer.setInterval(10);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring) {
            longest = std::max(longest, now - last);
            ++ticks;
        }
        last = now;
    });
    clock.start();
    timer.start();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < runs; ++i) {
        QEventLoop loop;
        QObject::connect(&form, &Tmainform::inversionFinished, &loop, &QEventLoop::quit);
        last = clock.nsecsElapsed();
        measuring = true;
        form.action("SpeedButton17")->trigger();
        if (form.inversionRunning()) loop.exec();
        measuring = false;
    }
    std::printf("%d runs (%s) through the window: %.1f ms in all, %lld ticks, longest gap "
                "between ticks %.1f ms\n",
                runs, qPrintable(mode), total.nsecsElapsed() / 1e6, ticks, longest / 1e6);
    return 0;
}
