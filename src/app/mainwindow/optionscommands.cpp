// The Options menu: "Legend visible", "Model setup", "Observation setup", "Advanced" ("Real topo
// coordinates", "Open in modeling mode") and "ColorBar" ("None", "Gravity", "Magnetic", "Setup").
#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "dialogs/tokbottomdlg.h"
#include "forward/surveysetup.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <array>

namespace kv {

void Tmainform::createOptionsMenu(QMenu* menu) {
    QAction* legendVisible = makeAction("Legendvisible1", QStringLiteral("&Legend visible"));
    legendVisible->setCheckable(true);
    legendVisible->setChecked(true);
    connect(legendVisible, &QAction::toggled, this,
            [this](bool on) { m_chart->plot().setLegendVisible(on); });
    QAction* modelSetup = makeAction("Boxconstrctor1", QStringLiteral("&Model setup"));
    connect(modelSetup, &QAction::triggered, this, &Tmainform::Boxconstrctor1Click);
    QAction* observationSetup = makeAction("Normalfield1", QStringLiteral("O&bservation setup"));
    connect(observationSetup, &QAction::triggered, this, &Tmainform::Normalfield1Click);
    m_surveyCommands << modelSetup << observationSetup;
    m_realTopo = makeAction("Realtopocoordinates1", QStringLiteral("&Real topo coordinates"));
    m_realTopo->setCheckable(true);
    m_realTopo->setChecked(true);
    connect(m_realTopo, &QAction::toggled, this, &Tmainform::toggleRealTopo);
    m_modelingMode = makeAction("Openinmodelingmode1", QStringLiteral("Open in &modeling mode"));
    m_modelingMode->setCheckable(true);

    // The colour bar's modes 0, 1, 2: shapes in their own colours, by density, by susceptibility.
    auto* colorBarGroup = new QActionGroup(this);
    const char* names[3] = {"None1", "Gravity1", "Magnetic1"};
    const QString captions[3] = {QStringLiteral("&None"), QStringLiteral("&Gravity"),
                                 QStringLiteral("&Magnetic")};
    std::array<QAction*, 3> colorBar{};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* a = colorBar[static_cast<size_t>(mode)] = makeAction(names[mode], captions[mode]);
        a->setCheckable(true);
        colorBarGroup->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, mode] { m_polygonChart->setColorBarMode(mode); });
    }
    colorBar[0]->setChecked(true);

    menu->addAction(legendVisible);
    menu->addAction(modelSetup);
    menu->addAction(observationSetup);
    QMenu* advanced = menu->addMenu(QStringLiteral("&Advanced"));
    advanced->addAction(m_realTopo);
    advanced->addAction(m_modelingMode);
    createImportMenu(menu->addMenu(QStringLiteral("&Import/Export")));
    QMenu* colorBarMenu = menu->addMenu(QStringLiteral("&ColorBar"));
    for (QAction* a : colorBar) colorBarMenu->addAction(a);
    QAction* colorBarSetup = makeAction("Setup2", QStringLiteral("&Setup"));
    connect(colorBarSetup, &QAction::triggered, this, &Tmainform::Setup2Click);
    colorBarMenu->addAction(colorBarSetup);
    // The check marks follow the legend and the view's colouring each time the menus open.
    connect(menu, &QMenu::aboutToShow, this,
            [this, legendVisible] { legendVisible->setChecked(m_chart->plot().legendVisible()); });
    connect(colorBarMenu, &QMenu::aboutToShow, this, [this, colorBar] {
        const int mode = m_polygonChart->colorBarMode();
        if (mode >= 0 && mode < 3) colorBar[static_cast<size_t>(mode)]->setChecked(true);
    });
}

// The setup dialogs

Tmainform::SetupAnswer Tmainform::askModelBox(ModelBox& box, const Survey& survey) {
    m_boxsetup->fill(ModelSetupFill(survey, box));
    if (m_boxsetup->exec() != QDialog::Accepted) return SetupAnswer::Cancelled;
    return ApplyModelSetup(box, m_boxsetup->entries()).accepted ? SetupAnswer::Accepted
                                                                : SetupAnswer::Refused;
}

bool Tmainform::runObservationSetup(Survey& survey) {
    m_fmsetup->fill(ObservationSetupFill(survey));
    if (m_fmsetup->exec() != QDialog::Accepted) return false;
    ApplyObservationSetup(survey, m_fmsetup->entries());
    return true;
}

void Tmainform::modelSetupFromMenu() {
    if (!m_surveyShown) return;
    ModelBox box = modelBox();
    // Cancel changes nothing: no new box, no refit, no forward run.
    const SetupAnswer answer = askModelBox(box, m_survey);
    if (answer == SetupAnswer::Cancelled) return;
    if (answer == SetupAnswer::Accepted) m_polygonChart->ChangeModelBox(false, box);
    // A new box is one change of the document, which the forward run follows.
    const bool changed = m_document->commit(QStringLiteral("Model setup"));
    refitSection();
    syncXRange();
    if (!changed) SpeedButton15Click();
    QCoreApplication::processEvents();
    refitSection();
}

void Tmainform::observationSetupFromMenu() {
    if (!m_surveyShown) return;
    const Survey before = m_survey;
    // Cancel changes nothing, not even the previous curves of a forward run.
    if (!runObservationSetup(m_survey)) return;
    // The normal field and the observation height are stored in the survey file.
    if (m_survey.magnitude != before.magnitude || m_survey.inclination != before.inclination ||
        m_survey.declination != before.declination ||
        m_survey.profileAzimuth != before.profileAzimuth ||
        m_survey.observationHeight != before.observationHeight)
        setModified(true);
    SpeedButton15Click();
}

// Real topo coordinates

void Tmainform::toggleRealTopo(bool on) {
    applyDepthLabelOffset(DepthLabelOffset(m_survey, on, LabelOffsetOccasion::Toggle));
    m_polygonChart->update();
}

// The colour bar's setup

void Tmainform::Setup2Click() {
    TOKBottomDlg dialog(this);
    dialog.fill(m_polygonChart->colorScaleMinimum(), m_polygonChart->colorScaleMaximum(),
                m_polygonChart->paletteColors());
    // The range of the quantity coloured now (density unless the bar shows susceptibility).
    const int quantity = m_polygonChart->colorQuantity();
    dialog.setQuantity(quantity == TPolygonChart::kColorSuscept
                           ? QStringLiteral("Susceptibility (\u03c7), 10\u207b\u2075 CGS")
                           : QStringLiteral("Density (\u03c3), g/cm\u00b3"));
    dialog.setModelRange(m_polygonChart->modelColorRange(quantity),
                         m_polygonChart->colorScaleFollowsModel());
    // The palette changes at once, also when the dialog is cancelled afterwards.
    connect(&dialog, &TOKBottomDlg::paletteChanged, this,
            [this](const arofintM& keys) { m_polygonChart->setPaletteKeys(keys); });
    if (dialog.exec() != QDialog::Accepted) return;
    // The bounds as typed (an entry that does not parse is the missing-value marker); a range
    // of no width is refused by the view, which keeps its range.
    if (dialog.followsModel())
        m_polygonChart->followModelColorRange();
    else
        m_polygonChart->setColorScaleRange(dialog.minimum(), dialog.maximum());
    m_polygonChart->setPaletteColors(m_polygonChart->paletteColors());
}

} // namespace kv
