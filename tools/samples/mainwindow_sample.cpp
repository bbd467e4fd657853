// Pictures of the main window, its setup dialogs and the section setup, for looking at them by eye
// (not a test): writes a sample survey, opens it in windows of 1280 x 800 and 760 x 480 pixels and
// grabs them into PNG files. Usage: kv_mainwindow_sample [output folder] [survey file]
#include "dialogs/colorbutton.h"
#include "dialogs/seriesformatdialog.h"
#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "dialogs/tpolysetupform.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/tmainform.h"
#include "support/samplesurvey.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <functional>

using namespace kv;

namespace {

void save(QWidget& w, const QString& path) {
    QTest::qWait(50);
    w.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kortelvane"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QString survey = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (survey.isEmpty()) {
        survey = out.filePath(QStringLiteral("sample.kvx"));
        sample::SampleLayout layout;
        layout.bodies = 5;
        if (!sample::writeSampleSurvey(survey.toStdString(), layout)) return 1;
    }
    const QString settings = out.filePath(QStringLiteral("sample-settings.ini"));

    const QSize sizes[] = {QSize(1280, 800), QSize(760, 480)};
    for (const QSize size : sizes) {
        Tmainform window(settings);
        window.setMessageHandler(
            [](const QString& m) { std::printf("message: %s\n", qPrintable(m)); });
        window.resize(size);
        window.show();
        window.openSurveyFile(survey);
        window.SpeedButton15Click(); // the previous curves appear beside the calculated ones
        save(window,
             out.filePath(
                 QStringLiteral("mainwindow-%1x%2.png").arg(size.width()).arg(size.height())));
        if (size.width() == 1280) {
            window.boxSetup()->fill(ModelSetupFill(window.survey(), window.modelBox()));
            window.boxSetup()->show();
            save(*window.boxSetup(), out.filePath(QStringLiteral("model-setup.png")));
            window.boxSetup()->hide();
            window.fmSetup()->fill(ObservationSetupFill(window.survey()));
            window.fmSetup()->show();
            save(*window.fmSetup(), out.filePath(QStringLiteral("observation-setup.png")));
            window.fmSetup()->hide();
            // Section setup, a colour button's palette and the work-series editor.
            TPolysetupForm sectionSetup(window.polygonChart(), &window);
            sectionSetup.show();
            save(sectionSetup, out.filePath(QStringLiteral("section-setup.png")));
            QMenu* palette =
                sectionSetup.findChild<ColorButton*>(QStringLiteral("dfsColorButton1"))
                    ->presetMenu();
            palette->popup(QPoint(0, 0));
            save(*palette, out.filePath(QStringLiteral("color-palette.png")));
            palette->hide();
            sectionSetup.hide();
            SeriesFormatDialog editor(window.polygonChart()->workSeriesFormat(1), &window);
            editor.show();
            save(editor, out.filePath(QStringLiteral("graphic-editor.png")));
            editor.hide();
            // Every menu and submenu, opened one at a time.
            int n = 0;
            std::function<void(QMenu*)> grabMenu = [&](QMenu* menu) {
                menu->popup(QPoint(0, 0));
                save(*menu, out.filePath(QStringLiteral("menu-%1.png").arg(++n)));
                menu->hide();
                for (QAction* a : menu->actions())
                    if (a->menu()) grabMenu(a->menu());
            };
            for (QAction* a : window.menuBar()->actions()) grabMenu(a->menu());
            // The user guide as the program shows it when the desktop has no viewer.
            showDocumentWindow(findUserGuide(), &window);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowTitle() == QLatin1String(kUserGuideName)) {
                    top->resize(900, 600);
                    save(*top, out.filePath(QStringLiteral("user-guide.png")));
                    top->close();
                }
            }
        }
    }
    {
        Tmainform empty(settings);
        empty.resize(800, 500);
        empty.show();
        save(empty, out.filePath(QStringLiteral("mainwindow-empty.png")));
    }
    return 0;
}
