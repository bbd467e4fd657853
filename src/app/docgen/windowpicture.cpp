// Build-time picture of the main window for the user guide: opens a survey in the window as a
// user would (offscreen), runs the forward calculation a second time so that the previous
// curves show, and saves the window as a PNG file. So the guide's picture is the window of the
// build that installs it. Overlay files after the size are loaded as the Import/Export commands
// load them: a ".crt" list as borehole logs, a ".sec" picture descriptor or a ".dat" data curve
// as a section import.
//
//   kv_window_picture SURVEY.kvx OUTPUT.png [WIDTH HEIGHT [OVERLAY...]]

#include "mainwindow/tmainform.h"

#include <QApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Lets the window finish its queued layout work (the charts line their plotting areas up once
// they have their sizes).
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kortelvane"));
    if (argc != 3 && argc < 5) {
        std::fprintf(stderr, "usage: kv_window_picture SURVEY.kvx OUTPUT.png [WIDTH HEIGHT "
                             "[OVERLAY...]]\n");
        return 2;
    }
    const QString survey = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QSize size = argc >= 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : QSize(960, 640);
    if (size.width() < 200 || size.height() < 150) {
        std::fprintf(stderr, "kv_window_picture: the window must be at least 200 x 150\n");
        return 2;
    }

    // A settings file of its own: the picture shows the window as first started.
    QTemporaryDir settingsDir;
    kv::Tmainform window(settingsDir.filePath(QStringLiteral("settings.ini")));
    int messages = 0;
    window.setMessageHandler([&messages](const QString& m) {
        std::fprintf(stderr, "kv_window_picture: %s\n", qPrintable(m));
        ++messages;
    });
    window.resize(size);
    window.show();
    settle();
    if (!window.openSurveyFile(survey)) return 1;
    window.SpeedButton15Click();
    settle();
    for (int i = 5; i < argc; ++i) {
        const QString overlay = QString::fromLocal8Bit(argv[i]);
        const bool loaded = overlay.endsWith(QStringLiteral(".crt"), Qt::CaseInsensitive)
                                ? window.loadBoreholes(overlay)
                                : window.importSectionFile(overlay);
        if (!loaded) {
            std::fprintf(stderr, "kv_window_picture: %s\n", qPrintable(window.statusNote()));
            return 1;
        }
    }
    settle();
    if (messages > 0) return 1;

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || !window.grab().save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "kv_window_picture: cannot save \"%s\"\n", qPrintable(output));
        return 2;
    }
    return 0;
}
