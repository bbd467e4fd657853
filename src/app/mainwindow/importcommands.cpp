// Options, Import/Export: "Carotage data" (borehole logs drawn into the section), "Import
// section/data" (a picture laid under the section, or a data curve in the upper chart) and
// "Remove import" (every import: pictures, the curve and the borehole logs). These are display
// overlays: they take no part in the model, the calculations or the saved survey; the logs belong
// to the survey they were loaded for and go when another one is opened or created. Each command
// says in the status bar what it added or removed; a failure adds nothing, keeps what is shown and
// says why.
#include "io/carotage.h"
#include "io/sectionimport.h"
#include "mainwindow/appsettings.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace kv {

namespace {

// How long a note stays in the status bar, ms.

// "1 log", "2 logs".
QString counted(qsizetype n, const char* singular, const char* plural) {
    // The number comes first and the word is chosen only by n == 1, so 0 gives "0 logs", 1 gives
    // "1 log" and 2 gives "2 logs".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

} // namespace

// The three commands join m_surveyCommands, the same list that holds Save file and Edit data in
// the File menu.
void Tmainform::createImportMenu(QMenu* menu) {
    QAction* carotage = makeAction("Carotagedata1", QStringLiteral("&Carotage data"));
    connect(carotage, &QAction::triggered, this, &Tmainform::Carotagedata1Click);
    QAction* import = makeAction("Importpicture1", QStringLiteral("&Import section/data"));
    connect(import, &QAction::triggered, this, &Tmainform::Importpicture1Click);
    QAction* remove = makeAction("Killpicture1", QStringLiteral("&Remove import"));
    connect(remove, &QAction::triggered, this, &Tmainform::Killpicture1Click);
    m_surveyCommands << carotage << import << remove;
    menu->addAction(carotage);
    menu->addAction(import);
    menu->addAction(remove);
}

void Tmainform::showStatusNote(const QString& note, int milliseconds) {
    QString line = note;
    // Line breaks become blanks so a note stays on the label's single line; a note made only of
    // line breaks thus becomes blanks and is still shown.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // An empty note clears the bar rather than showing an empty label over the hidden panel.
    if (line.isEmpty()) {
        clearStatusNote();
        return;
    }
    m_noteLabel->setText(line);
    m_noteLabel->setToolTip(line);
    // The note label takes the place of panel 2 while it shows; clearStatusNote brings the panel
    // back.
    m_panels[2]->hide();
    m_noteLabel->show();
    // Starting a running QTimer restarts it, so a new note gets its full time even if an older one
    // was still showing.
    m_noteTimer->start(milliseconds);
}

// Undoes each step of showStatusNote in turn, so after a note the bar looks as it did before.
void Tmainform::clearStatusNote() {
    m_noteTimer->stop();
    m_noteLabel->clear();
    m_noteLabel->setToolTip(QString());
    m_noteLabel->hide();
    m_panels[2]->show();
}

QString Tmainform::statusNote() const {
    return m_noteLabel->text();
}

// Borehole logs

void Tmainform::Carotagedata1Click() {
    if (!m_surveyShown) return;
    const QString dir = currentFile().isEmpty() ? QString() : QFileInfo(currentFile()).path();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Carotage data"), dir,
                                                      QStringLiteral("Carotage (*.crt)"));
    if (!path.isEmpty()) loadBoreholes(path);
}

bool Tmainform::loadBoreholes(const QString& listPath) {
    if (!m_surveyShown) return false;
    // Logs are a check of a model against data: they need observed or calculated values.
    if (!m_survey.observedLoaded && !m_survey.calculatedValid) {
        showStatusNote(QStringLiteral("Carotage data: the survey has neither observed nor "
                                      "calculated values"));
        return false;
    }
    CarotageLoadResult r = LoadCarotage(toPath(listPath));
    const QString name = QFileInfo(listPath).fileName();
    if (!r.ok) {
        showStatusNote(text(r.message));
        return false;
    }
    // r.missing tells the two empty cases apart: a list whose every named log file is absent, or a
    // list that names none.
    if (r.logs.empty()) {
        showStatusNote(r.missing > 0 ? name + QStringLiteral(": none of its log files is found")
                                     : name + QStringLiteral(": the list names no log"));
        return false;
    }
    // The count is taken before the logs are moved into the overlay, since r.logs is left
    // moved-from afterwards.
    const auto count = static_cast<qsizetype>(r.logs.size());
    SectionOverlay& overlay = m_polygonChart->overlay();
    // Only a successful, non-empty load reaches this point, so every failure above keeps the logs
    // shown so far.
    overlay.setBoreholes(std::move(r.logs));
    const auto [xMin, xMax] = m_polygonChart->xRange();
    overlay.DrawBoreholes(xMax, xMin);
    qsizetype outside = 0;
    // A log whose placement is not placed falls outside the section's current x range. For
    // example, 3 logs with 1 unplaced and 2 missing files give "wells.crt: 3 logs loaded, 1
    // outside the x range shown, 2 log files not found".
    for (std::size_t i = 0; i < overlay.boreholes().size(); ++i)
        outside += overlay.placement(i).placed ? 0 : 1;
    QString note =
        name + QStringLiteral(": ") + counted(count, "log", "logs") + QStringLiteral(" loaded");
    if (outside > 0) note += QStringLiteral(", %1 outside the x range shown").arg(outside);
    if (r.missing > 0)
        note += QStringLiteral(", ") +
                counted(static_cast<qsizetype>(r.missing), "log file", "log files") +
                QStringLiteral(" not found");
    showStatusNote(note);
    return true;
}

// Section import

void Tmainform::Importpicture1Click() {
    if (!m_surveyShown) return;
    const QString dir = currentFile().isEmpty() ? QString() : QFileInfo(currentFile()).path();
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import section/data"), dir,
                                     QStringLiteral("Import data (*.dat *.sec)"));
    if (!path.isEmpty()) importSectionFile(path);
}

bool Tmainform::importSectionFile(const QString& path) {
    if (!m_surveyShown) return false;
    const std::filesystem::path file = toPath(path);
    // The file's kind decides the branch; SectionImportKind::None falls through to the message at
    // the end.
    switch (SectionImportKindOf(file)) {
    case SectionImportKind::Picture: {
        const SectionPictureResult r = ReadSectionPicture(file);
        if (!r.ok) {
            showStatusNote(text(r.message));
            return false;
        }
        SectionPicture picture;
        // The descriptor names the picture file; decodeName turns the path's bytes into the
        // QString that QImageReader opens.
        picture.path = QFile::decodeName(r.picture.string().c_str());
        QImageReader reader(picture.path);
        // Auto-transform applies the image's own orientation data, so a rotated photo is laid
        // under the section upright.
        reader.setAutoTransform(true);
        picture.image = reader.read();
        if (picture.image.isNull()) {
            showStatusNote(QFileInfo(path).fileName() + QStringLiteral(": the picture \"") +
                           picture.path + QStringLiteral("\" cannot be read: ") +
                           reader.errorString());
            return false;
        }
        // The descriptor's two corners place the image in section coordinates.
        picture.corner1 = r.descriptor.corner1;
        picture.corner2 = r.descriptor.corner2;
        const QString pictureName = QFileInfo(picture.path).fileName();
        m_polygonChart->overlay().addPicture(std::move(picture));
        showStatusNote(QFileInfo(path).fileName() + QStringLiteral(": picture ") + pictureName +
                       QStringLiteral(" laid under the section"));
        return true;
    }
    case SectionImportKind::Curve: {
        ImportCurveResult r = ReadImportCurve(file);
        if (!r.ok) {
            showStatusNote(text(r.message));
            return false;
        }
        // The look of the curve shown so far is kept for the next one.
        if (const PlotSeries* old = m_chart->importCurve())
            saveImportCurveFormat(m_settingsPath, *old);
        // The window keeps its own copy of the points; Remove import clears both it and the
        // chart's curve.
        m_importPoints = std::move(r.points);
        PlotSeries& curve =
            m_chart->newImportCurve(m_survey.gravityPresent ? AxisId::Right : AxisId::Left);
        loadImportCurveFormat(m_settingsPath, curve);
        m_chart->fillImportCurve(m_importPoints, QFileInfo(path).fileName());
        showStatusNote(QFileInfo(path).fileName() + QStringLiteral(": curve of ") +
                       counted(static_cast<qsizetype>(m_importPoints.size()), "point", "points") +
                       QStringLiteral(" drawn in the upper chart"));
        return true;
    }
    case SectionImportKind::None:
        break;
    }
    showStatusNote(QFileInfo(path).fileName() +
                   QStringLiteral(": neither a picture descriptor (.sec) nor a data curve (.dat)"));
    return false;
}

void Tmainform::Killpicture1Click() {
    if (!m_surveyShown) return;
    SectionOverlay& overlay = m_polygonChart->overlay();
    // The removed list is built before anything is cleared, because the counts read after clearing
    // would all be zero.
    QStringList removed;
    if (!overlay.pictures().empty())
        removed << counted(static_cast<qsizetype>(overlay.pictures().size()), "picture",
                           "pictures");
    if (m_chart->importCurve()) removed << QStringLiteral("the import curve");
    if (!overlay.boreholes().empty())
        removed << counted(static_cast<qsizetype>(overlay.boreholes().size()), "borehole log",
                           "borehole logs");
    // Clearing runs even when nothing is imported, so the overlay, the chart and m_importPoints
    // end empty in every case.
    overlay.clearPictures();
    overlay.clearBoreholes();
    m_chart->removeImportCurve();
    m_importPoints.clear();
    if (removed.isEmpty()) {
        showStatusNote(QStringLiteral("Remove import: nothing is imported"));
        return;
    }
    // The last item is joined with "and", the others with commas. For example, ["2 pictures", "the
    // import curve", "1 borehole log"] gives "Removed 2 pictures, the import curve and 1 borehole
    // log", while a single item gives "Removed 1 picture".
    const QString last = removed.takeLast();
    showStatusNote(QStringLiteral("Removed ") +
                   (removed.isEmpty()
                        ? last
                        : removed.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last));
}

} // namespace kv
