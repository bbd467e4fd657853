// The editing modes of the section view: the thirteen checkable, mutually exclusive toolbar
// buttons with their hints and status texts, the modifier keys that switch modes while held
// (Shift "Move node", Ctrl "Delete node", Alt "Add node"), Esc, the double click that opens the
// Body parameters of a polygon, and the live curves: while nodes are dragged the forward
// calculation follows the dragged model (the dragged rings alone are calculated on each step,
// forward/dragfield.h), and the committed curves come back when the drag ends.
#include "mainwindow/tmainform.h"

#include "mainwindow/curvechart.h"
#include "section/tools/edittool.h"
#include "section/tpolygonchart.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

// The icons live in the application library's resource, which a static library must load.
static void loadModeIcons() {
    Q_INIT_RESOURCE(kv_icons);
}

namespace kv {

namespace {

// How long the note of a refused edit stays, unless the next change or drag takes it away.
constexpr int kRefusalNoteMs = 8000;

// The buttons in their order on the toolbar; their hints, status texts, Model menu captions and
// icons are those of the modes' tools (section/tools/).
struct ModeButton {
    const char* name; // the button's object name
    int mode;
};

const ModeButton kModeButtons[] = {
    {"SpeedButton1", 0},   {"SpeedButton9", 8},   {"SpeedButton2", 1},   {"SpeedButton10", 9},
    {"SpeedButton3", 2},   {"SpeedButton12", 11}, {"SpeedButton11", 10}, {"SpeedButton8", 7},
    {"SpeedButton5", 4},   {"SpeedButton6", 5},   {"SpeedButton4", 3},   {"SpeedButton7", 6},
    {"SpeedButton14", 12},
};

// The accessible face of an editing-mode button. The toolkit's own face of a checkable tool
// button offers only "Toggle", and toggling never reaches the button's action, so the mode did
// not follow; here "Press" and "Toggle" both act as a click: the mode is chosen, and the button
// of the mode in use stays down.
class ModeButtonAccessible : public QAccessibleWidget {
public:
    explicit ModeButtonAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (s.isEmpty() && t == QAccessible::Name) s = button()->toolTip();
        return s;
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled()) return {};
        return {pressAction(), toggleAction()};
    }
    void doAction(const QString& name) override {
        if (widget()->isEnabled() && (name == pressAction() || name == toggleAction()))
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

} // namespace

// The Model menu: every toolbar command, for the keyboard and for assistive technology. Its
// entries stand for the toolbar's own actions (which keep their captions, the buttons' names):
// choosing one triggers that action, and each follows its action's enabled and checked state.
void Tmainform::createModelMenu(QMenu* menu) {
    menu->setObjectName(QStringLiteral("ModelMenu1"));
    const auto addStandIn = [this, menu](const QString& sourceName, const QString& caption) {
        QAction* source = action(sourceName);
        Q_ASSERT(source);
        auto* standIn = new QAction(caption, menu);
        standIn->setObjectName(sourceName + QStringLiteral("Menu"));
        // The entry takes over the button's keys, so that the menu shows them and one action
        // holds each key: two actions with one key are ambiguous once the menu has been open,
        // and then neither acts. The menu bar stays when the toolbar is off, so do the keys.
        standIn->setShortcuts(source->shortcuts());
        source->setShortcuts({});
        standIn->setCheckable(source->isCheckable());
        const auto follow = [standIn, source] {
            standIn->setEnabled(source->isEnabled());
            standIn->setChecked(source->isChecked());
        };
        follow();
        connect(source, &QAction::changed, standIn, follow);
        connect(standIn, &QAction::triggered, source, [source, follow] {
            source->trigger();
            follow();
        });
        menu->addAction(standIn);
        return standIn;
    };
    const SectionEditor& editor = m_polygonChart->editor();
    for (const ModeButton& b : kModeButtons)
        addStandIn(QString::fromLatin1(b.name), editor.tool(b.mode)->caption(b.mode));
    menu->addSeparator();
    addStandIn(QStringLiteral("SpeedButton15"), QStringLiteral("Calculate for&ward problem"));
    addStandIn(QStringLiteral("SpeedButton13"), QStringLiteral("&UnDo"));
    addStandIn(QStringLiteral("Redo1"), QStringLiteral("&Redo"));
    menu->addSeparator();
    addStandIn(QStringLiteral("SpeedButton16"), QStringLiteral("&Inversion parameters"));
    addStandIn(QStringLiteral("SpeedButton17"), QStringLiteral("Inversion &geometry"));
    // The geometry run's modes, the same entries as the pop-up menu of its button.
    if (auto* modes = findChild<QMenu*>(QStringLiteral("GeometryModeMenu1"))) {
        QMenu* sub = menu->addMenu(QStringLiteral("Geometry inversion mod&e"));
        sub->setObjectName(QStringLiteral("GeometryModeMenu2"));
        sub->addActions(modes->actions());
    }
    m_surveyCommands << menu->menuAction();
}

QString Tmainform::editModeStatusText(int mode) const {
    const EditTool* tool = m_polygonChart->editor().tool(mode);
    return tool ? tool->statusText(mode) : QString();
}

void Tmainform::createEditModeButtons() {
    loadModeIcons();
    m_modeGroup = new QActionGroup(this);
    m_modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const SectionEditor& editor = m_polygonChart->editor();
    for (const ModeButton& b : kModeButtons) {
        const EditTool* tool = editor.tool(b.mode);
        QAction* a = makeAction(b.name, tool->hint(b.mode));
        a->setCheckable(true);
        a->setToolTip(tool->hint(b.mode));
        a->setIcon(tool->icon(b.mode));
        a->setData(b.mode);
        m_modeGroup->addAction(a);
        m_toolBar->addAction(a);
        const int mode = b.mode;
        // A second press on the pressed button keeps it down.
        connect(a, &QAction::triggered, this, [this, a, mode] {
            a->setChecked(true);
            selectEditMode(mode);
        });
        // Assistive technology presses or toggles it through its own face (above), made before
        // anything asks for one.
        if (auto* button = qobject_cast<QAbstractButton*>(m_toolBar->widgetForAction(a)))
            QAccessible::registerAccessibleInterface(new ModeButtonAccessible(button));
    }
    // The upper chart keeps Esc for itself when it has the keyboard: a gesture ends there too.
    connect(m_chart, &CurveChart::escapePressed, this, [this] {
        if (m_polygonChart->gestureOpen()) m_polygonChart->CancelGesture();
    });
    connect(m_polygonChart, &TPolygonChart::dragStepped, this, &Tmainform::scheduleLiveCurves);
    connect(m_polygonChart, &TPolygonChart::dragEnded, this, &Tmainform::endLiveCurves);
    connect(m_polygonChart, &TPolygonChart::editRefused, this, &Tmainform::showRefusal);
    connect(m_polygonChart, &TPolygonChart::changemodel, this, &Tmainform::clearRefusal);
    connect(m_polygonChart, &TPolygonChart::dragStepped, this, &Tmainform::clearRefusal);
}

void Tmainform::showRefusal(const QString& note) {
    m_refusalNote = note;
    showStatusNote(note, kRefusalNoteMs);
}

void Tmainform::clearRefusal() {
    if (!m_refusalNote.isEmpty() && statusNote() == m_refusalNote) clearStatusNote();
    m_refusalNote.clear();
}

void Tmainform::selectEditMode(int mode) {
    clearRefusal();
    m_polygonChart->editor().forgetSwitchedMode();
    m_polygonChart->setEditModeNumber(mode);
    m_polygonChart->SetEditMode();
    m_panels[2]->setText(editModeStatusText(mode));
}

void Tmainform::clearEditMode() {
    if (m_modeGroup) {
        if (QAction* a = m_modeGroup->checkedAction()) a->setChecked(false);
    }
    m_polygonChart->editor().forgetSwitchedMode();
    m_polygonChart->setEditModeNumber(kModeNone);
    m_polygonChart->SetEditMode();
    m_panels[2]->clear();
}

int Tmainform::editMode() const {
    return m_polygonChart->editMode();
}

// The modifier keys switch the editing mode while held (the section editor keeps the mode to
// return to); the buttons and the status text stay as they are.
void Tmainform::keyPressEvent(QKeyEvent* event) {
    // While the document is busy the keys choose no editing mode.
    if (!event->isAutoRepeat() && m_surveyShown && !m_document->busy()) {
        if (event->key() == Qt::Key_Escape && m_polygonChart->gestureOpen()) {
            m_polygonChart->CancelGesture();
            event->accept();
            return;
        }
        if (m_polygonChart->editor().keyPressed(event->key())) {
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void Tmainform::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && m_polygonChart->editor().modifierReleased(event->key())) {
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

void Tmainform::PolygonChart1DblClick() {
    // Body parameters would change the model: not while the document is busy.
    if (m_document->busy()) return;
    m_polygonChart->DoubleClick();
}

// ---- live curves ----------------------------------------------------------------------------

void Tmainform::scheduleLiveCurves() {
    // At most one run per turn of the event loop: the moves that arrive meanwhile are drawn by
    // the run that follows them.
    if (m_livePending) return;
    m_livePending = true;
    QTimer::singleShot(0, this, &Tmainform::runLiveCurves);
}

void Tmainform::runLiveCurves() {
    m_livePending = false;
    if (!m_surveyShown || !m_polygonChart->gestureOpen()) return;
    const ModelState& dragged = std::as_const(*m_polygonChart).model();
    if (!m_liveActive) {
        // The committed values come back when the drag ends.
        m_liveActive = true;
        m_liveCalculatedValid = m_survey.calculatedValid;
        m_liveGravity.clear();
        m_liveMagnetic.clear();
        for (const ObservationRecord& r : m_survey.gravity) m_liveGravity.push_back(r.calculated);
        for (const ObservationRecord& r : m_survey.magnetic) m_liveMagnetic.push_back(r.calculated);
        // The rings that do not move are calculated once: each step calculates the dragged
        // rings alone (they hold every node the drag moves).
        m_dragField.Begin(m_survey, dragged, m_polygonChart->editor().draggedRings());
    }
    ForwardState live;
    m_dragField.Step(m_survey, dragged);
    m_survey.calculatedValid = true;
    // The previous curves show the committed ones while the dragged ones follow the mouse.
    live.gravityCurve = m_forward.gravityCurve;
    live.magneticCurve = m_forward.magneticCurve;
    UpdateCurves(m_survey, live);
    m_chart->setCalculatedCurves(live);
    showMisfit();
}

void Tmainform::endLiveCurves() {
    if (!m_liveActive) return;
    m_liveActive = false;
    m_dragField.End();
    for (size_t i = 0; i < m_survey.gravity.size() && i < m_liveGravity.size(); ++i)
        m_survey.gravity[i].calculated = m_liveGravity[i];
    for (size_t i = 0; i < m_survey.magnetic.size() && i < m_liveMagnetic.size(); ++i)
        m_survey.magnetic[i].calculated = m_liveMagnetic[i];
    m_survey.calculatedValid = m_liveCalculatedValid;
    m_chart->setCalculatedCurves(m_forward);
    showMisfit();
}

} // namespace kv
