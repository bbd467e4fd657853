#include "mainwindow/tmainform.h"

#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "forward/surveysetup.h"
#include "io/curvetable.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"
#include "mainwindow/appsettings.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/splash.h"
#include "numerics/numbers.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace kv {

namespace {

const QString kTitle = QStringLiteral("Kortelvane");
constexpr int kNodeTipDelay = 300; // ms the pointer rests on a node before its tip shows
constexpr int kPanelWidths[3] = {130, 50, 50};

std::filesystem::path toPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The (x, z) points of a data set, as the section view draws them.
arofcomplexM pointsOf(const tdata& data) {
    arofcomplexM points;
    points.reserve(data.size());
    for (const ObservationRecord& r : data) points.push_back(MakePoint(r.x, r.z));
    return points;
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QString digits(int n, double v) {
    return text(NumToText(n, 1, v));
}

// The toolbar picture of "Calculate forward problem": an anomaly curve over a body.
QIcon calculateIcon() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(200, 90, 70));
    p.drawPolygon(QPolygonF({QPointF(8, 16), QPointF(16, 15), QPointF(17, 21), QPointF(7, 21)}));
    QPainterPath curve;
    curve.moveTo(1, 12);
    curve.cubicTo(8, 11, 9, 2, 12, 2);
    curve.cubicTo(15, 2, 16, 11, 23, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 200), 2));
    p.drawPath(curve);
    return QIcon(pm);
}

} // namespace

Tmainform::Tmainform(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent),
      m_settingsPath(settingsPath.isEmpty() ? defaultSettingsPath() : settingsPath) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(kTitle);

    m_chart = new CurveChart;
    m_polygonChart = new TPolygonChart;
    m_polygonChart->setObjectName(QStringLiteral("PolygonChart1"));
    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // The section view sits in a pane of its own: with equal scale it keeps to the pane's left
    // at the width that makes a metre as long across as down.
    auto* sectionPane = m_sectionPane = new QWidget;
    sectionPane->setObjectName(QStringLiteral("sectionPane"));
    // The room the pane leaves beside the view (see alignCharts) is the view's white.
    QPalette panePalette = sectionPane->palette();
    panePalette.setColor(QPalette::Window, Qt::white);
    sectionPane->setPalette(panePalette);
    sectionPane->setAutoFillBackground(true);
    auto* paneLayout = new QHBoxLayout(sectionPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(m_polygonChart);
    m_splitter->addWidget(m_chart);
    m_splitter->addWidget(sectionPane);
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setChildrenCollapsible(false);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    setCentralWidget(central);
    m_splitter->hide();

    // The dialogs that live for the whole run.
    m_boxsetup = new Tboxsetup(this);
    m_fmsetup = new TFMsetup(this);

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kNodeTipDelay);
    connect(&m_tipTimer, &QTimer::timeout, this, &Tmainform::showNodeTip);

    connect(m_polygonChart, &TPolygonChart::changemodel, this,
            &Tmainform::PolygonChart1changemodel);
    connect(m_polygonChart, &TPolygonChart::nodeHovered, this, &Tmainform::nodeHovered);
    connect(m_chart, &CurveChart::pointerMoved, this, &Tmainform::chartPointerMoved);
    connect(m_chart, &CurveChart::doubleClicked, this, &Tmainform::Chart1DblClick);
    connect(m_chart, &CurveChart::magneticPointGrabbed, this, &Tmainform::startCurveDrag);
    connect(m_chart, &CurveChart::curveReleased, this, &Tmainform::stopCurveDrag);
    m_chart->installEventFilter(this);
    m_polygonChart->installEventFilter(this);

    FormCreate();

    QSize size(1100, 760);
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
    resize(size);
}

Tmainform::~Tmainform() = default;

void Tmainform::FormCreate() {
    loadDefpolparams(m_settingsPath);
    m_currentFile.clear();
    m_survey.inclination = 0;
    m_survey.declination = 0;
    m_survey.profileAzimuth = 0;
    m_survey.magnitude = kDefaultMagnitude;
    m_survey.observationHeight = kDefaultObservationHeight;
    connect(m_polygonChart, &TPolygonChart::pointerMoved, this,
            [this](double x, double z, bool) { sectionPointerMoved(x, z); });
    m_polygonChart->setAxisTitles(QStringLiteral("<font name=arial>X,m"),
                                  QStringLiteral("<font name=arial>Z,m"));
    m_polygonChart->setDepthLabelFactor(kDepthLabelFactor);
}

void Tmainform::setMessageHandler(MessageHandler handler) {
    m_messageHandler = std::move(handler);
}

void Tmainform::setDesktopOpener(DesktopOpener opener) {
    m_desktopOpener = std::move(opener);
}

bool Tmainform::openOnDesktop(const QString& path) {
    return m_desktopOpener ? m_desktopOpener(path) : openWithDesktop(path);
}

void Tmainform::showMessage(const QString& message) {
    if (m_messageHandler)
        m_messageHandler(message);
    else
        QMessageBox::warning(this, kTitle, message);
}

QString Tmainform::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

QAction* Tmainform::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// Menus, toolbar, status bar

void Tmainform::createActions() {
    auto make = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_openFile = make("Openfile1", QStringLiteral("Open file"));
    connect(m_openFile, &QAction::triggered, this, &Tmainform::Openfile1Click);
    m_createSurvey = make("Userdata1", QStringLiteral("Create survey"));
    connect(m_createSurvey, &QAction::triggered, this, &Tmainform::Userdata1Click);
    m_saveFile = make("Savefile1", QStringLiteral("Save file"));
    connect(m_saveFile, &QAction::triggered, this, &Tmainform::Savefile1Click);
    m_editData = make("Editdata1", QStringLiteral("Edit data"));
    connect(m_editData, &QAction::triggered, this, &Tmainform::editData);
    m_exit = make("Exit1", QStringLiteral("Exit"));
    connect(m_exit, &QAction::triggered, this, &QWidget::close);

    m_legendVisible = make("Legendvisible1", QStringLiteral("Legend visible"));
    m_legendVisible->setCheckable(true);
    m_legendVisible->setChecked(true);
    connect(m_legendVisible, &QAction::toggled, this,
            [this](bool on) { m_chart->plot().setLegendVisible(on); });
    m_modelSetup = make("Boxconstrctor1", QStringLiteral("Model setup"));
    connect(m_modelSetup, &QAction::triggered, this, &Tmainform::Boxconstrctor1Click);
    m_observationSetup = make("Normalfield1", QStringLiteral("Observation setup"));
    connect(m_observationSetup, &QAction::triggered, this, &Tmainform::Normalfield1Click);
    m_realTopo = make("Realtopocoordinates1", QStringLiteral("Real topo coordinates"));
    m_realTopo->setCheckable(true);
    m_realTopo->setChecked(true);
    connect(m_realTopo, &QAction::toggled, this, &Tmainform::toggleRealTopo);
    m_modelingMode = make("Openinmodelingmode1", QStringLiteral("Open in modeling mode"));
    m_modelingMode->setCheckable(true);

    auto* colorBarGroup = new QActionGroup(this);
    const char* names[3] = {"None1", "Gravity1", "Magnetic1"};
    const QString captions[3] = {QStringLiteral("None"), QStringLiteral("Gravity"),
                                 QStringLiteral("Magnetic")};
    for (int mode = 0; mode < 3; ++mode) {
        m_colorBar[mode] = make(names[mode], captions[mode]);
        m_colorBar[mode]->setCheckable(true);
        colorBarGroup->addAction(m_colorBar[mode]);
        connect(m_colorBar[mode], &QAction::triggered, this,
                [this, mode] { m_polygonChart->setColorBarMode(mode); });
    }
    m_colorBar[0]->setChecked(true);

    m_about = make("About1", QStringLiteral("About"));
    connect(m_about, &QAction::triggered, this, &Tmainform::showAbout);
    m_context = make("Context1", QStringLiteral("Context"));
    connect(m_context, &QAction::triggered, this, &Tmainform::openContext);

    m_calculate = make("SpeedButton15", QStringLiteral("Calculate forward problem"));
    m_calculate->setIcon(calculateIcon());
    m_calculate->setToolTip(QStringLiteral("Calculate forward problem"));
    connect(m_calculate, &QAction::triggered, this, &Tmainform::SpeedButton15Click);

    // Commands that need a survey are offered only while one is shown.
    for (QAction* a : {m_saveFile, m_editData, m_modelSetup, m_observationSetup})
        a->setEnabled(false);
}

void Tmainform::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(m_openFile);
    file->addAction(m_createSurvey);
    file->addAction(m_saveFile);
    file->addAction(m_editData);
    file->addSeparator();
    file->addAction(m_exit);

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->addAction(m_legendVisible);
    options->addAction(m_modelSetup);
    options->addAction(m_observationSetup);
    QMenu* advanced = options->addMenu(QStringLiteral("Advanced"));
    advanced->addAction(m_realTopo);
    advanced->addAction(m_modelingMode);
    QMenu* colorBar = options->addMenu(QStringLiteral("ColorBar"));
    for (QAction* a : m_colorBar) colorBar->addAction(a);
    // The check marks follow the legend and the view's colouring each time the menus open.
    connect(options, &QMenu::aboutToShow, this,
            [this] { m_legendVisible->setChecked(m_chart->plot().legendVisible()); });
    connect(colorBar, &QMenu::aboutToShow, this, [this] {
        const int mode = m_polygonChart->colorBarMode();
        if (mode >= 0 && mode < 3) m_colorBar[mode]->setChecked(true);
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(m_about);
    help->addAction(m_context);
}

void Tmainform::createToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Tools"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->addAction(m_calculate);
    m_toolBar->setEnabled(false);
}

void Tmainform::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        // The last panel runs to the window's edge, as a status bar's last part does.
        if (i < 2)
            panel->setFixedWidth(kPanelWidths[i]);
        else
            panel->setMinimumWidth(kPanelWidths[i]);
        bar->addWidget(panel, i < 2 ? 0 : 1);
        m_panels[i] = panel;
    }
}

// Survey display

void Tmainform::setSurveyShown(bool shown) {
    m_surveyShown = shown;
    m_splitter->setVisible(shown);
    // Lay the charts out now: the refit of the section and the pointer mapping need their sizes.
    if (shown) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QAction* a : {m_saveFile, m_editData, m_modelSetup, m_observationSetup})
        a->setEnabled(shown);
}

void Tmainform::clearEditMode() {
    m_panels[2]->clear();
}

void Tmainform::clearCurves() {
    m_forward.gravityCurve.clear();
    m_forward.magneticCurve.clear();
    m_forward.gravityPreviousCurve.clear();
    m_forward.magneticPreviousCurve.clear();
    m_chart->clearCurves();
}

void Tmainform::refitSection() {
    m_polygonChart->FitWidthToScale(true);
    m_polygonChart->update();
}

void Tmainform::applyDepthLabelOffset(double offset) {
    m_polygonChart->setDepthLabelOffset(offset, kDepthLabelFactor);
}

void Tmainform::syncXRange() {
    // Both charts show the same x range unless the section view is zoomed.
    if (m_polygonChart->isZoomed()) return;
    const auto [lo, hi] = m_polygonChart->xRange();
    m_chart->setXRange(lo, hi);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    // A chart changed size: line the plotting areas up again once the views have laid out.
    if (event->type() == QEvent::Resize && (watched == m_chart || watched == m_polygonChart) &&
        !m_alignPending) {
        m_alignPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_alignPending = false;
                alignCharts();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::alignCharts() {
    // The two plotting areas span the same pixels across, so that a point of a curve stands
    // above the same x in the section. Each side is moved in to the larger of the two charts'
    // own insets (axis labels, titles, legend, colour bar): the curve chart through its margins,
    // the section view through its pane's margins.
    if (!m_surveyShown || m_aligning) return;
    m_aligning = true;
    TPolygonChart* section = m_polygonChart;
    const double width = m_splitter->width();
    const QRectF chartRect = m_chart->transform().plotRect();
    const QRectF sectionRect = section->plottingRect();
    const double chartLeft = m_chart->mapTo(m_splitter, chartRect.topLeft()).x();
    const double chartRight = width - m_chart->mapTo(m_splitter, chartRect.topRight()).x();
    const double sectionLeft = section->mapTo(m_splitter, sectionRect.topLeft()).x();
    const double sectionRight = width - section->mapTo(m_splitter, sectionRect.topRight()).x();
    const QMargins pane = m_sectionPane->layout()->contentsMargins();
    // Insets without the extra room given before.
    const int ownChartLeft = static_cast<int>(std::lround(chartLeft)) - m_chartExtra.left();
    const int ownChartRight = static_cast<int>(std::lround(chartRight)) - m_chartExtra.right();
    const int ownSectionLeft = static_cast<int>(std::lround(sectionLeft)) - pane.left();
    const int ownSectionRight = static_cast<int>(std::lround(sectionRight)) - pane.right();
    const int left = std::max(ownChartLeft, ownSectionLeft);
    const int right = std::max(ownChartRight, ownSectionRight);
    const QMargins chartExtra(std::max(0, left - ownChartLeft), 0,
                              std::max(0, right - ownChartRight), 0);
    const QMargins paneMargins(std::max(0, left - ownSectionLeft), 0,
                               std::max(0, right - ownSectionRight), 0);
    if (chartExtra != m_chartExtra) {
        m_chartExtra = chartExtra;
        m_chart->setExtraMargins(chartExtra);
    }
    if (paneMargins != pane) {
        m_sectionPane->layout()->setContentsMargins(paneMargins);
        m_sectionPane->layout()->activate();
    }
    m_aligning = false;
}

void Tmainform::drawObservedCurves() {
    if (!m_survey.observedLoaded) return;
    syncXRange();
    m_chart->setObservedCurves(m_survey);
    alignCharts();
}

void Tmainform::showCurves() {
    syncXRange();
    m_chart->setCalculatedCurves(m_forward);
    alignCharts();
}

void Tmainform::updateChartTitle() {
    m_chart->setDataTitle(m_survey.gravityPresent, m_survey.magneticPresent);
}

void Tmainform::updateObservationPoints() {
    m_polygonChart->setObservationPoints(
        m_survey.gravityPresent ? pointsOf(m_survey.gravity) : arofcomplexM{},
        m_survey.magneticPresent ? pointsOf(m_survey.magnetic) : arofcomplexM{});
}

// The forward run

void Tmainform::runForward() {
    const ForwardReport report = RunForward(m_survey, m_polygonChart->model(), m_forward);
    showCurves();
    m_panels[1]->setText(text(CalcEps(m_survey).text));
    if (report.gravityProblem) showMessage(text(report.gravityProblem->message));
    if (report.magneticProblem) showMessage(text(report.magneticProblem->message));
}

// Opening and saving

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
    setWindowTitle(kTitle + text(SurveyCaptionSuffix(toPath(path))));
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

void Tmainform::saveWithDialog() {
    if (!m_surveyShown) return;
    QStringList filters;
    for (int i = 0; i < kSurveyFileVariantCount; ++i)
        filters << text(std::string(SurveyFileFilterText(*SurveyFileVariantAt(i)))) +
                       QStringLiteral(" (*.kvx)");
    filters << text(std::string(kCurveTableFilterText)) + QStringLiteral(" (*.dat)");
    QString selected = filters.first();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save file"),
                                                      m_currentFile, filters.join(";;"), &selected);
    if (path.isEmpty()) return;
    saveSurveyFile(path, std::max<qsizetype>(0, filters.indexOf(selected)));
}

bool Tmainform::saveSurveyFile(const QString& path, int entry) {
    IoResult result;
    if (const std::optional<SurveyFileVariant> variant = SurveyFileVariantAt(entry)) {
        result = SaveSurvey(WithExtension(toPath(path), kSurveyFileExtension), *variant, m_survey,
                            m_polygonChart->model());
    } else if (entry == kSurveyFileVariantCount) {
        result = WriteCurveTable(WithExtension(toPath(path), kCurveTableExtension), m_survey);
    } else {
        return false;
    }
    if (!result) showMessage(text(result.message));
    return result.ok;
}

// Creating a survey and the setup dialogs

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
    setWindowTitle(kTitle + QStringLiteral(" [Syntetic survey]"));
    m_toolBar->setEnabled(true);
    clearEditMode();
    updateChartTitle();
    updateObservationPoints();
    refitSection();
    SpeedButton15Click();
}

void Tmainform::runModelSetup(bool skipRebuild) {
    m_boxsetup->fill(ModelSetupFill(m_survey));
    m_boxsetup->exec(); // whatever closes the dialog, its entries are read
    const ModelSetupResult result = ApplyModelSetup(m_survey, m_boxsetup->entries());
    if (result.accepted) {
        m_polygonChart->ChangeModelBox(skipRebuild, m_survey.bottom, m_polygonChart->modelBox().top,
                                       m_survey.right, m_survey.left);
    }
    refitSection();
}

bool Tmainform::runObservationSetup() {
    m_fmsetup->fill(ObservationSetupFill(m_survey));
    if (m_fmsetup->exec() != QDialog::Accepted) return false;
    ApplyObservationSetup(m_survey, m_fmsetup->entries());
    return true;
}

void Tmainform::modelSetupFromMenu() {
    if (!m_surveyShown) return;
    runModelSetup(false);
    syncXRange();
    // The view may have refused a bound: the window's copy follows the view.
    const ModelBox& box = m_polygonChart->modelBox();
    m_survey.left = box.left;
    m_survey.right = box.right;
    m_survey.bottom = box.bottom;
    SpeedButton15Click();
    QCoreApplication::processEvents();
    refitSection();
}

void Tmainform::observationSetupFromMenu() {
    if (!m_surveyShown) return;
    runObservationSetup();
    SpeedButton15Click();
}

// Pointer, tips and the curve drag

void Tmainform::chartPointerMoved(double x, double gravity, double magnetic) {
    m_panels[0]->setText(digits(1, x) + QLatin1Char(' ') + digits(1, gravity) + QLatin1Char(' ') +
                         digits(1, magnetic));
    if (!m_curveDrag || m_curveDragIndex < 0 ||
        m_curveDragIndex >= static_cast<int>(m_survey.magnetic.size()))
        return;
    // The clicked point follows the pointer and the whole observed curve moves with it.
    const double shift =
        magnetic - m_survey.magnetic[static_cast<size_t>(m_curveDragIndex)].observed;
    for (ObservationRecord& r : m_survey.magnetic) r.observed += shift;
    drawObservedCurves();
}

void Tmainform::startCurveDrag(int index) {
    m_curveDrag = true;
    m_curveDragIndex = index;
    // The nT axis holds still while the curve moves against it.
    m_chart->holdAxisRange(AxisId::Right, true);
}

void Tmainform::stopCurveDrag() {
    if (!m_curveDrag) return;
    m_curveDrag = false;
    m_curveDragIndex = -1;
    m_chart->holdAxisRange(AxisId::Right, false);
    // The misfit shown belongs to the curves shown.
    m_panels[1]->setText(text(CalcEps(m_survey).text));
}

void Tmainform::sectionPointerMoved(double x, double z) {
    QString s = digits(0, x) + QLatin1Char(' ') + digits(0, z);
    if (m_survey.topographyPresent) {
        const double depth = z - (m_survey.datum - TopographyHeight(m_survey.topography, x));
        s += QLatin1Char(' ') + digits(0, depth);
    }
    m_panels[0]->setText(s);
}

void Tmainform::nodeHovered(int node) {
    m_tipNode = node;
    if (node < 0) {
        m_tipTimer.stop();
        m_nodeTipText.clear();
        QToolTip::hideText();
        return;
    }
    m_tipTimer.start();
}

void Tmainform::showNodeTip() {
    const std::optional<TPoint> node = m_polygonChart->nodePosition(m_tipNode);
    if (!node) return;
    m_nodeTipText = digits(0, node->x) + QLatin1Char(' ') + digits(0, node->z);
    QToolTip::showText(QCursor::pos(), m_nodeTipText, m_polygonChart);
}

void Tmainform::toggleRealTopo(bool on) {
    applyDepthLabelOffset(DepthLabelOffset(m_survey, on, LabelOffsetOccasion::Toggle));
    m_polygonChart->update();
}

// Help and the desktop

void Tmainform::editData() {
    if (!m_surveyShown || m_currentFile.isEmpty() || !QFileInfo(m_currentFile).isFile()) return;
    if (!openOnDesktop(m_currentFile))
        showMessage(QStringLiteral("File not found - ") + desktopEditorName());
}

void Tmainform::openContext() {
    const QString guide = findUserGuide();
    if (guide.isEmpty()) {
        showMessage(QStringLiteral("File not found - ") + QString::fromLatin1(kUserGuideName));
        return;
    }
    if (!openOnDesktop(guide)) showDocumentWindow(guide, this);
}

void Tmainform::showAbout() {
    showSplash(20000);
}

void Tmainform::closeEvent(QCloseEvent* event) {
    saveDefpolparams(m_settingsPath);
    QMainWindow::closeEvent(event);
}

} // namespace kv
