// Build-time pictures of the editing gestures for the user guide: opens a survey in the window
// (offscreen), selects an editing mode with its toolbar button, moves and presses the mouse of
// the section view at world positions as a user would, and saves the section (or the whole
// window, for a drag with its live curves) as PNG files in the output folder. So the guide shows
// the editor of the build that installs it.
//
//   kv_editing_pictures SURVEY.kvx OUTPUT-FOLDER
//
// The positions are those of examples/layers.kvx (box 0 .. 6000 m by 0 .. 2500 m).

#include "dialogs/tbsetup.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using kv::EditButton;
using kv::TPoint;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

struct Picture {
    const char* file;
    const char* button; // the mode button
    bool wholeWindow;
    std::function<void(kv::SectionEditor&)> gesture;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kortelvane"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: kv_editing_pictures SURVEY.kvx OUTPUT-FOLDER\n");
        return 2;
    }
    const QString survey = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    auto press = [](kv::SectionEditor& e, TPoint p, EditButton b = EditButton::Left) {
        e.mouseMove(p);
        e.mousePress(b, p);
    };
    const Picture pictures[] = {
        {"edit-add-polygon.png", "SpeedButton1", false,
         [&](kv::SectionEditor& e) {
             press(e, {900, 1500});
             press(e, {1700, 1480});
             press(e, {1850, 2100});
             e.mouseMove({1150, 2250});
         }},
        {"edit-add-sub-polygon.png", "SpeedButton2", false,
         [&](kv::SectionEditor& e) {
             press(e, {900, 1040});
             press(e, {1000, 1450});
             press(e, {1450, 1500});
             e.mouseMove({1500, 1150});
         }},
        {"edit-divide.png", "SpeedButton3", false,
         [&](kv::SectionEditor& e) {
             press(e, {3000, 950});
             e.mouseMove({3020, 1300});
         }},
        {"edit-delete-node.png", "SpeedButton5", false,
         [&](kv::SectionEditor& e) {
             e.mouseMove({3640, 1080});
         }},
        {"edit-ring-pick.png", "SpeedButton9", false,
         [&](kv::SectionEditor& e) {
             e.mouseMove({1500, 600});
         }},
        {"edit-move-node.png", "SpeedButton6", true,
         [&](kv::SectionEditor& e) {
             press(e, {4700, 1350});
             e.mouseMove({4450, 1750});
         }},
    };

    for (const Picture& picture : pictures) {
        // A settings file of its own: the pictures show the window as first started.
        QTemporaryDir settingsDir;
        kv::Tmainform window(settingsDir.filePath(QStringLiteral("settings.ini")));
        int messages = 0;
        window.setMessageHandler([&messages](const QString& m) {
            std::fprintf(stderr, "kv_editing_pictures: %s\n", qPrintable(m));
            ++messages;
        });
        window.resize(960, 640);
        window.show();
        settle();
        if (!window.openSurveyFile(survey)) return 1;
        settle();
        window.action(QString::fromLatin1(picture.button))->trigger();
        picture.gesture(window.polygonChart()->editor());
        settle();
        if (messages > 0) return 1;
        QWidget* shot = picture.wholeWindow ? static_cast<QWidget*>(&window)
                                            : static_cast<QWidget*>(window.polygonChart());
        if (!shot->grab().save(out.filePath(QString::fromLatin1(picture.file)), "PNG")) {
            std::fprintf(stderr, "kv_editing_pictures: cannot save %s\n", picture.file);
            return 2;
        }
    }

    // The Body parameters dialog of the first layer.
    QTemporaryDir settingsDir;
    kv::Tmainform window(settingsDir.filePath(QStringLiteral("settings.ini")));
    window.resize(960, 640);
    window.show();
    settle();
    if (!window.openSurveyFile(survey)) return 1;
    kv::TPolygonChart& chart = *window.polygonChart();
    kv::TBsetup dialog(&window);
    dialog.open(chart, chart.FindShapeOf(1, 0), 1, 0);
    dialog.show();
    settle();
    if (!dialog.grab().save(out.filePath(QStringLiteral("body-parameters.png")), "PNG")) {
        std::fprintf(stderr, "kv_editing_pictures: cannot save body-parameters.png\n");
        return 2;
    }
    return 0;
}
