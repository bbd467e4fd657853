// The File menu: "Open file" (and the file named on the command line), "Create survey",
// "Save file" with its entries, "Edit data" and "Exit".
#include "dialogs/tboxsetup.h"
#include "forward/surveysetup.h"
#include "io/curvetable.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>
#include <optional>

namespace kv {

namespace {

using SaveEntry = Tmainform::SaveEntry;

// The Save dialog's entries in its order.
constexpr SaveEntry kSaveEntries[] = {SaveEntry::ObservedWithModel, SaveEntry::Observed,
                                      SaveEntry::CalculatedWithModel, SaveEntry::Calculated,
                                      SaveEntry::CurveTable};

// The survey-file variant an entry writes; nullopt for an entry that writes something else.
std::optional<SurveyFileVariant> surveyVariantOf(SaveEntry entry) {
    switch (entry) {
    case SaveEntry::ObservedWithModel:
        return SurveyFileVariant::ObservedWithModel;
    case SaveEntry::Observed:
        return SurveyFileVariant::Observed;
    case SaveEntry::CalculatedWithModel:
        return SurveyFileVariant::CalculatedWithModel;
    case SaveEntry::Calculated:
        return SurveyFileVariant::Calculated;
    case SaveEntry::CurveTable:
        break;
    }
    return std::nullopt;
}

// The entry's line in the dialog's file-type list.
QString saveFilter(SaveEntry entry) {
    if (const std::optional<SurveyFileVariant> variant = surveyVariantOf(entry))
        return text(std::string(SurveyFileFilterText(*variant))) + QStringLiteral(" (*.kvx)");
    return text(std::string(kCurveTableFilterText)) + QStringLiteral(" (*.dat)");
}

} // namespace

void Tmainform::createFileMenu(QMenu* menu) {
    QAction* open = makeAction("Openfile1", QStringLiteral("Open file"));
    connect(open, &QAction::triggered, this, &Tmainform::Openfile1Click);
    QAction* create = makeAction("Userdata1", QStringLiteral("Create survey"));
    connect(create, &QAction::triggered, this, &Tmainform::Userdata1Click);
    QAction* save = makeAction("Savefile1", QStringLiteral("Save file"));
    connect(save, &QAction::triggered, this, &Tmainform::Savefile1Click);
    QAction* edit = makeAction("Editdata1", QStringLiteral("Edit data"));
    connect(edit, &QAction::triggered, this, &Tmainform::editData);
    QAction* exit = makeAction("Exit1", QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    m_surveyCommands << save << edit;

    menu->addAction(open);
    menu->addAction(create);
    menu->addAction(save);
    menu->addAction(edit);
    menu->addSeparator();
    menu->addAction(exit);
}

// Opening

void Tmainform::openWithDialog() {
    const bool wasShown = m_surveyShown;
    m_splitter->hide();
    const QString dir = m_currentFile.isEmpty() ? QString() : QFileInfo(m_currentFile).path();
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), dir,
                                     QStringLiteral("Data files (*.kvx *.igm);;GMSYS2D (*.dat)"));
    m_splitter->setVisible(wasShown);
    if (!path.isEmpty()) openSurveyFile(path);
}

bool Tmainform::openSurveyFile(const QString& path) {
    const bool wasShown = m_surveyShown;
    m_splitter->hide();
    OpenSurveyOptions options;
    options.realTopoCoordinates = m_realTopo->isChecked();
    options.modelingMode = m_modelingMode->isChecked();
    OpenSurveyResult r = OpenSurvey(toPath(path), m_survey, options);
    if (!r.opened) {
        if (r.showMessage) showMessage(text(r.message));
        for (const std::string& report : r.reports) showMessage(text(report));
        m_splitter->setVisible(wasShown);
        return false;
    }
    for (const std::string& report : r.reports) showMessage(text(report));
    applyDepthLabelOffset(r.depthLabelOffset);
    if (r.modelLoaded) {
        m_polygonChart->setModel(r.model);
        const ModelBox& b = r.model.box;
        m_polygonChart->ChangeModelBox(true, b.bottom, b.top, b.right, b.left);
    } else {
        const double top = r.derivedBox.box.top;
        m_polygonChart->setModelBoxTop(top);
        runModelSetup(true);
        m_polygonChart->NewModel(SectionTopography(m_survey.topography), m_survey.topographyPresent,
                                 m_survey.bottom, top, m_survey.right, m_survey.left);
    }
    if (r.needsObservationSetup) runObservationSetup();
    if (r.applyObservationHeight) ApplyObservationHeight(m_survey);
    updateObservationPoints();

    clearCurves();
    m_currentFile = path;
    setWindowTitle(kWindowTitle + text(SurveyCaptionSuffix(toPath(path))));
    m_toolBar->setEnabled(true);
    setSurveyShown(true);
    refitSection();
    drawObservedCurves();
    updateChartTitle();
    clearEditMode();
    SpeedButton15Click();
    return true;
}

void Tmainform::openLater(const QString& path, int milliseconds) {
    if (path.isEmpty()) return;
    QTimer::singleShot(milliseconds, this, [this, path] {
        if (QFileInfo(path).suffix().toLower() == QLatin1String("kvx")) openSurveyFile(path);
    });
}

// Saving

void Tmainform::saveWithDialog() {
    if (!m_surveyShown) return;
    QStringList filters;
    for (SaveEntry entry : kSaveEntries) filters << saveFilter(entry);
    QString selected = filters.first();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save file"),
                                                      m_currentFile, filters.join(";;"), &selected);
    if (path.isEmpty()) return;
    const qsizetype index = std::max<qsizetype>(0, filters.indexOf(selected));
    saveSurveyFile(path, kSaveEntries[static_cast<size_t>(index)]);
}

bool Tmainform::saveSurveyFile(const QString& path, SaveEntry entry) {
    IoResult result;
    if (const std::optional<SurveyFileVariant> variant = surveyVariantOf(entry)) {
        result = SaveSurvey(WithExtension(toPath(path), kSurveyFileExtension), *variant, m_survey,
                            m_polygonChart->model());
    } else if (entry == SaveEntry::CurveTable) {
        result = WriteCurveTable(WithExtension(toPath(path), kCurveTableExtension), m_survey);
    } else {
        return false;
    }
    if (!result) showMessage(text(result.message));
    return result.ok;
}

// Creating a survey

void Tmainform::createSurvey() {
    ResetForSyntheticSurvey(m_survey);
    applyDepthLabelOffset(
        DepthLabelOffset(m_survey, m_realTopo->isChecked(), LabelOffsetOccasion::Create));
    setSurveyShown(false);
    clearCurves();
    const ModelBox& box = m_polygonChart->modelBox();
    m_survey.left = box.left;
    m_survey.right = box.right;
    m_survey.bottom = box.bottom;
    runModelSetup(true);
    m_survey.gravityPresent = m_boxsetup->gravityChecked();
    m_survey.magneticPresent = m_boxsetup->magneticChecked();
    runObservationSetup();
    FillSyntheticSurvey(m_survey, m_boxsetup->pointsNumber());
    m_polygonChart->NewModel({}, false, m_survey.bottom, 0.0, m_survey.right, m_survey.left);

    setSurveyShown(true);
    setWindowTitle(kWindowTitle + QStringLiteral(" [Syntetic survey]"));
    m_toolBar->setEnabled(true);
    clearEditMode();
    updateChartTitle();
    updateObservationPoints();
    refitSection();
    SpeedButton15Click();
}

// Editing the survey file

void Tmainform::editData() {
    if (!m_surveyShown || m_currentFile.isEmpty() || !QFileInfo(m_currentFile).isFile()) return;
    if (!openOnDesktop(m_currentFile))
        showMessage(QStringLiteral("File not found - ") + desktopEditorName());
}

} // namespace kv
