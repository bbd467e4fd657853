#include "mainwindow/tmainform.h"

#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "forward/surveysetup.h"
#include "mainwindow/appsettings.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/inversionrun.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/splash.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kPanelWidths[3] = {Tmainform::kReadOutPanelWidth, 50, 50};
constexpr int kSectionLeftMargin = 30;  // pixels
constexpr int kSectionRightMargin = 60; // pixels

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
      m_settingsPath(settingsPath.isEmpty() ? defaultSettingsPath() : settingsPath),
      m_document(new SurveyDocument(this)), m_survey(m_document->survey()),
      m_forward(m_document->forward()) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(kWindowTitle);

    createPanes();
    m_boxsetup = new Tboxsetup(this);
    m_fmsetup = new TFMsetup(this);

    createFileMenu(menuBar()->addMenu(QStringLiteral("&File")));
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    createOptionsMenu(options);
    createJointFittingCommand(options);
    createHelpMenu(menuBar()->addMenu(QStringLiteral("&Help")));
    createToolBar();
    // Every toolbar command in a menu too, before the Options menu.
    auto* modelMenu = new QMenu(QStringLiteral("&Model"), this);
    menuBar()->insertMenu(options->menuAction(), modelMenu);
    createModelMenu(modelMenu);
    createStatusBar();
    createSectionCommands();
    createPictureCommands();
    // Commands that need a survey are offered only while one is shown.
    for (QAction* a : m_surveyCommands) a->setEnabled(false);

    connect(m_document, &SurveyDocument::modelChanged, this, &Tmainform::documentChanged);
    connect(m_document, &SurveyDocument::observedChanged, this, &Tmainform::drawObservedCurves);
    connect(m_document, &SurveyDocument::modifiedChanged, this, &Tmainform::updateTitle);
    connect(m_chart, &CurveChart::doubleClicked, this, &Tmainform::Chart1DblClick);
    // One x range for both charts: a zoom or pan of either moves the other.
    m_chart->linkXAxis(m_polygonChart->plotWidget());
    connect(m_polygonChart, &TPolygonChart::xRangeChanged, this, &Tmainform::syncXRange);
    connectPointerReadOuts();
    m_chart->installEventFilter(this);
    m_polygonChart->installEventFilter(this);
    // Any new layout of either chart (legend shown or hidden, labels, a resize) lines the
    // plotting areas up again.
    for (PlotWidget* plot : {static_cast<PlotWidget*>(m_chart), m_polygonChart->plotWidget()})
        connect(plot, &PlotWidget::plotRectChanged, this, &Tmainform::alignCharts,
                Qt::QueuedConnection);

    FormCreate();

    QSize size(1100, 760);
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
    resize(size);
}

Tmainform::~Tmainform() {
    // A running inversion is stopped and waited for; the views go before the document whose
    // model they draw.
    m_inversion.reset();
    stopSurveyReads();
    delete takeCentralWidget();
}

void Tmainform::createPanes() {
    m_chart = new CurveChart;
    m_polygonChart = new TPolygonChart(nullptr, m_document);
    m_polygonChart->setObjectName(QStringLiteral("PolygonChart1"));
    // The window's layout of the section view: wider on the left for the depth labels, less
    // room on the right than the view takes by itself.
    QMargins margins = m_polygonChart->chartMargins();
    margins.setLeft(kSectionLeftMargin);
    margins.setRight(kSectionRightMargin);
    m_polygonChart->setChartMargins(margins);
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
}

void Tmainform::FormCreate() {
    loadDefpolparams(m_settingsPath);
    m_document->setCurrentFile({});
    m_survey.inclination = 0;
    m_survey.declination = 0;
    m_survey.profileAzimuth = 0;
    m_survey.magnitude = kDefaultMagnitude;
    m_survey.observationHeight = kDefaultObservationHeight;
    connect(m_polygonChart, &TPolygonChart::pointerMoved, this,
            [this](double x, double z, bool) { sectionPointerMoved(x, z); });
    loadChartSettings(m_settingsPath, *m_chart, *m_polygonChart);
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

void Tmainform::showMessage(const QString& message) {
    if (m_messageHandler) {
        m_messageHandler(message);
        return;
    }
    // A message in the middle of busy work is read and answered with the normal pointer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox::warning(this, kWindowTitle, message);
    if (busy) QApplication::restoreOverrideCursor();
}

const ModelBox& Tmainform::modelBox() const {
    return m_polygonChart->modelBox();
}

QString Tmainform::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

QAction* Tmainform::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QAction* Tmainform::makeAction(const char* name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

void Tmainform::createToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Tools"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    createEditModeButtons();
    m_toolBar->addSeparator();
    // The command buttons.
    QAction* calculate = makeAction("SpeedButton15", QStringLiteral("Calculate forward problem"));
    calculate->setIcon(calculateIcon());
    calculate->setToolTip(QStringLiteral("Calculate forward problem"));
    connect(calculate, &QAction::triggered, this, &Tmainform::SpeedButton15Click);
    m_toolBar->addAction(calculate);
    createUndoCommands();
    createInversionCommands();
    // Assistive technology names each button by its command's full name, not by its caption
    // ("ρ χ", "xy ") or icon.
    for (QAction* a : m_toolBar->actions()) {
        QWidget* button = m_toolBar->widgetForAction(a);
        if (button && !a->isSeparator()) button->setAccessibleName(a->toolTip());
    }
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
        // The read-out grows with its text (showReadOut); the last panel runs to the window's
        // edge, as a status bar's last part does.
        if (i == 1)
            panel->setFixedWidth(kPanelWidths[i]);
        else
            panel->setMinimumWidth(kPanelWidths[i]);
        bar->addWidget(panel, i < 2 ? 0 : 1);
        m_panels[i] = panel;
    }
    // Notes are not the status bar's own temporary messages: those hide every panel, the
    // read-out and the misfit with them.
    m_noteLabel = new QLabel(bar);
    m_noteLabel->setObjectName(QStringLiteral("StatusNote"));
    m_noteLabel->setAccessibleName(QStringLiteral("Status note"));
    m_noteLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_noteLabel->setContentsMargins(2, 0, 2, 0);
    m_noteLabel->setMinimumWidth(kPanelWidths[2]);
    m_noteLabel->hide();
    bar->addWidget(m_noteLabel, 1);
    m_noteTimer = new QTimer(this);
    m_noteTimer->setObjectName(QStringLiteral("StatusNoteTimer"));
    m_noteTimer->setSingleShot(true);
    connect(m_noteTimer, &QTimer::timeout, this, &Tmainform::clearStatusNote);
}

// The Help menu

void Tmainform::createHelpMenu(QMenu* menu) {
    QAction* about = makeAction("About1", QStringLiteral("&About"));
    connect(about, &QAction::triggered, this, &Tmainform::showAbout);
    QAction* context = makeAction("Context1", QStringLiteral("&Context"));
    connect(context, &QAction::triggered, this, &Tmainform::openContext);
    menu->addAction(about);
    menu->addAction(context);
}

void Tmainform::openContext() {
    const QString guide = findUserGuide();
    if (guide.isEmpty()) {
        showMessage(QStringLiteral("File not found - ") + QString::fromLatin1(kUserGuideName));
        return;
    }
    // Without a browser the guide is shown in a window of the program, and the message names
    // the file so that it can be opened by hand.
    const auto answer = [this, guide](bool opened) {
        if (opened) return;
        showMessage(QStringLiteral("No browser was found to open the user guide; it is shown in a "
                                   "window of Kortelvane. The guide is the file\n%1")
                        .arg(QDir::toNativeSeparators(guide)));
        showDocumentWindow(guide, this);
    };
    // Looking for a browser can take the desktop a few seconds.
    showStatusNote(
        QStringLiteral("Opening the user guide: %1").arg(QDir::toNativeSeparators(guide)));
    if (m_desktopOpener)
        answer(m_desktopOpener(guide));
    else
        openWithDesktopChecked(guide, this, answer);
}

void Tmainform::showAbout() {
    showSplash(20000);
}

void Tmainform::closeEvent(QCloseEvent* event) {
    // A running inversion is dropped: the survey stays as it was before it.
    if (m_inversion) {
        cancelInversion();
        finishInversion();
    }
    // Without unsaved changes the window closes without a question.
    if (!maySetAsideSurvey()) {
        event->ignore();
        return;
    }
    saveChartSettings(m_settingsPath, *m_chart, *m_polygonChart);
    saveDefpolparams(m_settingsPath);
    QMainWindow::closeEvent(event);
}

} // namespace kv
