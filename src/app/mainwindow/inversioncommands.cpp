// "Inversion parameters" (toolbar button, Space) and "Inversion geometry" (toolbar button "xy "
// with its mode menu "Y-Inversion", "X-inversion", "XY-inversion", opened by a right click or
// the button's arrow).
//
// A run works on a worker thread (inversionrun.h) on copies of the survey, the model and the
// forward state, so the window keeps repainting and the pointer read-outs keep working. While it
// runs, the status bar shows its step and sum of squares with a progress bar and a Cancel button
// (also Esc); the survey document is busy: the menus, the command buttons, the editing modes,
// the double click and a second inversion are off. A finished run is taken into the document as
// one change ("Inversion parameters", "Inversion geometry"), so one UnDo goes back to the model
// before the run; a stopped run leaves the model, the curves and the history as they were.
#include "mainwindow/curvechart.h"
#include "mainwindow/inversionrun.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <optional>

namespace kv {

namespace {

// Damping trials per step, for the progress bar: at most 16 in the parameter inversion, 19 in
// the geometry inversion.
constexpr int kParameterTrials = 16;
constexpr int kGeometryTrials = kGeometryDampingGridNodes + 1;
constexpr int kProgressSteps = 1000;

QString fieldName(InversionField f) {
    return f == InversionField::Gravity ? QStringLiteral("gravity") : QStringLiteral("magnetic");
}

QString geometryKindName(GeometryInversionKind kind) {
    switch (kind) {
    case GeometryInversionKind::X:
        return QStringLiteral("X-inversion");
    case GeometryInversionKind::XY:
        return QStringLiteral("XY-inversion");
    default:
        break;
    }
    return QStringLiteral("Y-Inversion");
}

QString counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// "misfit gravity 12.3 -> 4.5 %, magnetic 20.1 -> 8.2 %" for the fields with a misfit on both
// sides, as the misfit panel writes the numbers.
QString misfitChange(const Misfit& before, const Misfit& after) {
    QStringList parts;
    const auto add = [&](const char* name, const std::optional<double>& a,
                         const std::optional<double>& b) {
        if (a && b)
            parts << QStringLiteral("%1 %2 \u2192 %3 %")
                         .arg(QString::fromLatin1(name), digits(0, *a), digits(0, *b));
    };
    add("gravity", before.gravity, after.gravity);
    add("magnetic", before.magnetic, after.magnetic);
    return parts.isEmpty() ? QString()
                           : QStringLiteral("misfit ") + parts.join(QStringLiteral(", "));
}

// The one-line account of a finished geometry run: passes, steps kept, steps dropped because
// they would break the model, the misfit before and after.
QString geometrySummary(GeometryInversionKind kind, const GeometryRunResult& r) {
    QString line = geometryKindName(kind) + QStringLiteral(": ");
    if (!r.ran) return line + QStringLiteral("no observed data to fit");
    line += counted(static_cast<int>(r.passes.size()), "pass", "passes") + QStringLiteral(", ") +
            counted(r.StepsKept(), "step kept", "steps kept") + QStringLiteral(", ") +
            QStringLiteral("%1 dropped (would break the model)").arg(r.StepsDroppedAsBreaking());
    const QString misfit = misfitChange(r.misfitBefore, r.misfit);
    if (!misfit.isEmpty()) line += QStringLiteral("; ") + misfit;
    return line;
}

// The one-line account of a finished parameter run: the steps of each field, the misfit before
// and after.
QString parameterSummary(const ParameterSequenceOutcome& o) {
    QStringList fields;
    for (const auto* field : {&o.magnetic, &o.gravity}) {
        if (!*field) continue;
        const ParameterInversionOutcome& f = **field;
        QString what = fieldName(f.field) + QLatin1Char(' ');
        if (f.written)
            what += counted(f.steps, "step", "steps");
        else if (f.end == ParameterRunEnd::NoUnknowns)
            what += QStringLiteral("not fitted: no polygon");
        else if (f.end == ParameterRunEnd::NoSensitivity)
            what += QStringLiteral("not fitted: the data do not see the polygons");
        else
            what += QStringLiteral("not fitted");
        fields << what;
    }
    QString line = QStringLiteral("Inversion parameters: ") + fields.join(QStringLiteral(", "));
    const QString misfit = misfitChange(o.misfitBefore, o.misfit);
    if (!misfit.isEmpty()) line += QStringLiteral("; ") + misfit;
    return line;
}

} // namespace

void Tmainform::createInversionCommands() {
    QAction* parameters = makeAction("SpeedButton16", QStringLiteral("Inversion parameters"));
    parameters->setIconText(QStringLiteral("\u03c1 \u03c7"));
    parameters->setToolTip(QStringLiteral("Inversion parameters"));
    connect(parameters, &QAction::triggered, this, &Tmainform::SpeedButton16Click);
    QAction* geometry = makeAction("SpeedButton17", QStringLiteral("xy "));
    geometry->setToolTip(QStringLiteral("Inversion geometry"));
    connect(geometry, &QAction::triggered, this, &Tmainform::SpeedButton17Click);
    m_toolBar->addAction(parameters);
    m_toolBar->addAction(geometry);

    auto* modeMenu = new QMenu(this);
    modeMenu->setObjectName(QStringLiteral("GeometryModeMenu1"));
    auto* modes = new QActionGroup(this);
    const char* names[3] = {"ZInversion1", "Xinversion1", "XYinversion1"};
    const QString captions[3] = {QStringLiteral("Y-Inversion"), QStringLiteral("X-inversion"),
                                 QStringLiteral("XY-inversion")};
    const GeometryInversionKind kinds[3] = {GeometryInversionKind::Y, GeometryInversionKind::X,
                                            GeometryInversionKind::XY};
    for (int i = 0; i < 3; ++i) {
        QAction* a = makeAction(names[i], captions[i]);
        a->setCheckable(true);
        a->setChecked(i == 0);
        modes->addAction(a);
        modeMenu->addAction(a);
        const GeometryInversionKind kind = kinds[i];
        connect(a, &QAction::triggered, this, [this, kind] { m_geometryKind = kind; });
    }
    // The weighing of the two data sets sits beside the modes too (and in the Options menu).
    if (m_balancedFitting) {
        modeMenu->addSeparator();
        modeMenu->addAction(m_balancedFitting);
    }
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(geometry))) {
        button->setMenu(modeMenu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(
            button, &QWidget::customContextMenuRequested, this,
            [button, modeMenu](const QPoint& pos) { modeMenu->popup(button->mapToGlobal(pos)); });
    }

    // Space works wherever the keyboard is in the window.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    connect(space, &QShortcut::activated, this, &Tmainform::SpeedButton16Click);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &Tmainform::cancelInversion);

    // Progress, shown while a run goes on.
    m_progressText = new QLabel(statusBar());
    m_progressText->setObjectName(QStringLiteral("InversionProgressText"));
    // A fixed width: the changing text does not lay the status bar out again.
    m_progressText->setFixedWidth(m_progressText->fontMetrics().horizontalAdvance(
        QStringLiteral("Inversion: magnetic, step 10/10, sum of squares 1.2345e+05  ")));
    m_progressBar = new QProgressBar(statusBar());
    m_progressBar->setObjectName(QStringLiteral("InversionProgressBar"));
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setMaximumWidth(160);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), statusBar());
    m_cancelButton->setObjectName(QStringLiteral("InversionCancel"));
    m_cancelButton->setToolTip(QStringLiteral("Stop the inversion (Esc); the model stays as it "
                                              "was before it"));
    connect(m_cancelButton, &QPushButton::clicked, this, &Tmainform::cancelInversion);
    for (QWidget* w : {static_cast<QWidget*>(m_progressText), static_cast<QWidget*>(m_progressBar),
                       static_cast<QWidget*>(m_cancelButton)}) {
        statusBar()->addPermanentWidget(w);
        w->hide();
    }
    // The bar keeps the height the run's widgets need, so that showing them does not lay out
    // (and repaint) the charts again.
    statusBar()->setMinimumHeight(
        std::max({statusBar()->sizeHint().height(), m_cancelButton->sizeHint().height() + 4,
                  m_progressBar->sizeHint().height() + 4}));
}

void Tmainform::SpeedButton16Click() {
    // Without observed data the command does nothing (no snapshot either).
    if (!m_surveyShown || m_inversion || !m_survey.observedLoaded) return;
    startInversion(false);
}

void Tmainform::SpeedButton17Click() {
    if (!m_surveyShown || m_inversion) return;
    startInversion(true);
}

void Tmainform::startInversion(bool geometry) {
    // Weights whose sums overflow would leave the misfit nowhere finite on every step: the run is
    // refused before it starts, with the reason.
    if (geometry) {
        const std::string why = GeometryWeightsProblem(geometryWeights(), m_survey);
        if (!why.empty()) {
            showMessage(QStringLiteral("Inversion geometry: ") + QString::fromStdString(why));
            return;
        }
    }
    // The run starts from the calculation model of the live model (a forward run follows every
    // change, so this one only makes sure).
    m_inversion = std::make_unique<InversionRun>(
        geometry ? InversionRun::Kind::Geometry : InversionRun::Kind::Parameters, m_geometryKind,
        m_survey, std::as_const(*m_polygonChart).model(), m_forward);
    connect(m_inversion.get(), &InversionRun::progress, this, &Tmainform::showInversionProgress);
    connect(m_inversion.get(), &InversionRun::finished, this, &Tmainform::finishInversion);
    m_inversion->setObserver(m_inversionObserver);
    m_inversion->setGeometryWeights(geometryWeights());
    m_inversionStepShown = false;
    setInversionUi(true);
    m_progressText->setText(QStringLiteral("Inversion: starting"));
    m_inversion->start();
}

void Tmainform::setInversionUi(bool running) {
    m_document->setBusy(running);
    m_polygonChart->setEditingLocked(running);
    // The menus and the commands that change the survey or the model are off, the editing-mode
    // buttons with them. Switching single actions keeps the window from polishing and
    // repainting every child of the bars, which held up its events.
    // Every entry of the menus is switched off one by one (with the menus, their keys would still
    // work) and the ones that were on come back.
    if (running) {
        m_lockedMenuActions.clear();
        std::function<void(const QList<QAction*>&)> lock = [&](const QList<QAction*>& actions) {
            for (QAction* a : actions) {
                if (a->menu()) lock(a->menu()->actions());
                if (!a->isEnabled()) continue;
                m_lockedMenuActions << a;
                a->setEnabled(false);
            }
        };
        lock(menuBar()->actions());
    } else {
        for (const QPointer<QAction>& a : std::as_const(m_lockedMenuActions))
            if (a) a->setEnabled(true);
        m_lockedMenuActions.clear();
    }
    for (const char* name : {"SpeedButton15", "SpeedButton13", "SpeedButton16", "SpeedButton17"})
        if (QAction* a = action(QString::fromLatin1(name))) a->setEnabled(!running);
    m_modeGroup->setEnabled(!running);
    m_redo->setEnabled(!running && m_polygonChart->canRedo());
    m_escape->setEnabled(running);
    m_progressBar->setValue(0);
    m_cancelButton->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(m_progressText), static_cast<QWidget*>(m_progressBar),
                       static_cast<QWidget*>(m_cancelButton)})
        w->setVisible(running);
}

void Tmainform::showInversionProgress(const InversionProgress& info) {
    if (!m_inversion) return;
    const bool geometry = m_inversion->kind() == InversionRun::Kind::Geometry;
    const int steps = std::max(1, info.steps);
    double done = 0;
    int parts = 1;
    QString what;
    if (geometry) {
        parts = std::max(1, info.passes);
        done = info.passIndex * steps + info.step +
               std::min(info.trial, kGeometryTrials) / double(kGeometryTrials);
        if (info.stage == InversionStage::PassDone) done = (info.passIndex + 1) * steps;
        what = QStringLiteral("%1 pass %2/%3")
                   .arg(info.pass == 0 ? QLatin1Char('Y') : QLatin1Char('X'))
                   .arg(info.passIndex + 1)
                   .arg(parts);
    } else {
        parts = (m_survey.magneticPresent ? 1 : 0) + (m_survey.gravityPresent ? 1 : 0);
        const int index = info.field == InversionField::Gravity && m_survey.magneticPresent ? 1 : 0;
        done = index * steps + info.step +
               std::min(info.trial, kParameterTrials) / double(kParameterTrials);
        what = fieldName(info.field);
    }
    parts = std::max(1, parts);
    const double fraction = std::clamp(done / (parts * steps), 0.0, 1.0);
    m_progressBar->setValue(static_cast<int>(fraction * kProgressSteps));
    if (info.stage == InversionStage::PassDone)
        m_progressText->setText(QStringLiteral("Inversion: %1 done").arg(what));
    else if (info.stage != InversionStage::Start)
        m_progressText->setText(QStringLiteral("Inversion: %1, step %2/%3, sum of squares %4")
                                    .arg(what)
                                    .arg(std::min(info.step + 1, steps))
                                    .arg(steps)
                                    .arg(QString::number(info.sumOfSquares, 'g', 5)));
    // The geometry inversion's steps are shown as they come (the section's nodes, the curves and
    // the misfit); a stopped run puts the state before it back.
    InversionRun::Step step;
    if (geometry && m_inversion->takeStep(step) &&
        step.nodes.size() == std::as_const(*m_polygonChart).model().nodes.size()) {
        m_polygonChart->model().nodes = step.nodes;
        m_polygonChart->RefreshShapes();
        m_chart->setCalculatedCurves(step.curves);
        m_panels[1]->setText(text(step.misfit.text));
        m_inversionStepShown = true;
    }
    emit inversionProgress(info);
}

void Tmainform::cancelInversion() {
    if (!m_inversion) return;
    m_inversion->stop();
    m_cancelButton->setEnabled(false);
    m_progressText->setText(QStringLiteral("Inversion: stopping"));
}

void Tmainform::finishInversion() {
    if (!m_inversion) return;
    const std::unique_ptr<InversionRun> run = std::move(m_inversion);
    run->join();
    setInversionUi(false);
    // The steps shown go back first: the document's last commit is the model before the run.
    if (m_inversionStepShown) m_document->revert();
    if (run->stopped() || run->stopRequested()) {
        // Nothing of the run is taken: the window's survey and forward state never changed.
        if (m_inversionStepShown) {
            m_chart->setCalculatedCurves(m_forward);
            showMisfit();
        }
        showStatusNote(QStringLiteral("Inversion stopped: the model is as it was before it"));
        emit inversionFinished(true);
        return;
    }
    ForwardReport report;
    QString summary;
    QString label;
    if (run->kind() == InversionRun::Kind::Parameters) {
        const ParameterSequenceOutcome& o = run->parameterOutcome();
        if (!o.ran) {
            emit inversionFinished(false);
            return;
        }
        summary = parameterSummary(o);
        label = QStringLiteral("Inversion parameters");
        for (const auto* field : {&o.magnetic, &o.gravity}) {
            if (!*field || !(*field)->problem) continue;
            FieldResult problem = *(*field)->problem;
            if ((*field)->field == InversionField::Gravity)
                report.gravityProblem = problem;
            else
                report.magneticProblem = problem;
        }
    } else {
        const GeometryRunResult& r = run->geometryResult();
        report = r.report;
        summary = geometrySummary(run->geometryKind(), r);
        label = QStringLiteral("Inversion geometry");
    }
    // The run's results become the document's: parameters or nodes as one change, with the
    // calculated values, curves and calculation model that belong to them.
    ModelState& model = m_document->model();
    model.bodies = run->model().bodies;
    model.nodes = run->model().nodes;
    m_survey = run->survey();
    m_forward = run->forward();
    // As after every forward run, the window keeps no calculation model (a large model's copy).
    m_forward.calcBodies = AllSpolygon{};
    m_forward.calcNodes = Tnodes{};
    if (!m_document->commit(label, SurveyDocument::Curves::Current)) {
        m_polygonChart->RebuildShapes();
        showCurves();
        showMisfit();
    }
    showStatusNote(summary);
    if (report.gravityProblem) showMessage(text(report.gravityProblem->message));
    if (report.magneticProblem) showMessage(text(report.magneticProblem->message));
    emit inversionFinished(false);
}

} // namespace kv
