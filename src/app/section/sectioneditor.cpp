/*
 * Implements the section editor: it builds one tool object for each editing mode and routes mouse
 * presses, moves, releases and keys to the tool of the current mode. A gesture ends either in the
 * document's commit, named for the mode, or in the document's revert to its last commit. Tools
 * call back into the editor for scale factors, node positions, edge insertion, the two work
 * series, ring redraws and the red ring highlight. The state every tool shares is m_state: the
 * mode, whether a gesture is open, whether it touched the model, and the highlighted shape with
 * its saved pen. A mode change takes setMode followed by SetEditMode, which reverts a touched
 * gesture and starts a new document step.
 */
#include "section/sectioneditor.h"

#include "model/editing.h"
#include "model/modelindex.h"
#include "model/tryedit.h"
#include "section/tools/dragtools.h"
#include "section/tools/drawtools.h"
#include "section/tools/nodetools.h"
#include "section/tools/ringtools.h"
#include "section/tpolygonchart.h"

#include <QMessageBox>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr std::int32_t kHighlightColor = 255; // red outline of the ring under the pointer

} // namespace

QString EditModeName(int mode) {
    // Indexed by mode number, so the order must follow EditMode; the text also names the history
    // step that commit writes.
    static const char* const kNames[kModeCount] = {"Add polygon",
                                                   "Add sub-polygon to other",
                                                   "Divide polygon",
                                                   "Uncouple nodes",
                                                   "Delete node",
                                                   "Move node",
                                                   "Couple nodes",
                                                   "Add node",
                                                   "Delete sub-polygon",
                                                   "Uncouple sub-polygon from polygon",
                                                   "Move polygon",
                                                   "Move sub-polygon",
                                                   "Fix node"};
    // Out-of-range numbers, kModeNone (-1) among them, get the generic name "Edit".
    if (mode < 0 || mode >= kModeCount) return QStringLiteral("Edit");
    return QString::fromLatin1(kNames[mode]);
}

// Fills all 13 slots: two draw tools, one divide tool, five node-pick tools, three drag tools and
// two ring-pick tools. dragging() and clearGestureState dereference every slot without a null
// check, so a new mode needs its tool here. Modes sharing a class still get separate instances, so
// each keeps its own gesture.
SectionEditor::SectionEditor(TPolygonChart& view) : m_view(view) {
    m_tools[kModeAddPolygon] = std::make_unique<DrawTool>(*this);
    m_tools[kModeAddSubPolygon] = std::make_unique<DrawTool>(*this);
    m_tools[kModeDividePolygon] = std::make_unique<DivideTool>(*this);
    for (int m :
         {kModeUncoupleNodes, kModeDeleteNode, kModeCoupleNodes, kModeAddNode, kModeFixNode})
        m_tools[static_cast<size_t>(m)] = std::make_unique<NodePickTool>(*this);
    for (int m : {kModeMoveNode, kModeMovePolygon, kModeMoveSubPolygon})
        m_tools[static_cast<size_t>(m)] = std::make_unique<DragTool>(*this);
    for (int m : {kModeDeleteSubPolygon, kModeUncoupleSubPolygon})
        m_tools[static_cast<size_t>(m)] = std::make_unique<RingPickTool>(*this);
}

SectionEditor::~SectionEditor() = default;

// kModeNone and every other out-of-range number give nullptr, so callers must check before use.
EditTool* SectionEditor::toolFor(int mode) const {
    if (mode < 0 || mode >= kModeCount) return nullptr;
    return m_tools[static_cast<size_t>(mode)].get();
}

ModelState& SectionEditor::model() {
    return m_view.model();
}

double SectionEditor::sx() const {
    return m_view.sx();
}

double SectionEditor::sz() const {
    return m_view.sz();
}

// Converts each world difference to pixels with its own axis scale before taking the length. With
// sx = 10 and sz = 20 px/m, points 3 m apart in x and 2 m in z give 30 and 40 px, so 50 px.
double SectionEditor::pixels(TPoint a, TPoint b) const {
    const double dx = sx() * (a.x - b.x);
    const double dz = sz() * (a.z - b.z);
    return std::sqrt(dx * dx + dz * dz);
}

// An invalid node number gives a default-constructed point instead of failing.
TPoint SectionEditor::nodePoint(int n) const {
    const Tnodes& nodes = m_view.model().nodes;
    if (!ValidNode(nodes, n)) return {};
    return NodePoint(nodes[static_cast<size_t>(n)]);
}

// Only swaps which tool is active; the gesture is not reset. -1 is accepted and activates no tool.
// Choosing the current mode again returns early, so no tool is deactivated and reactivated.
void SectionEditor::setMode(int mode) {
    if (mode < kModeNone || mode >= kModeCount) return;
    if (mode == m_state.mode) return;
    if (EditTool* old = toolFor(m_state.mode)) old->deactivate();
    m_state.mode = mode;
    if (EditTool* now = toolFor(mode)) now->activate(mode);
}

// The highlight id is dropped before the rebuild because the saved pen belongs to shapes that the
// rebuild replaces.
void SectionEditor::restoreSnapshot() {
    m_view.document().revert();
    m_state.highlightId = -1; // the rebuild gives every shape its own outline
    m_view.RebuildShapes();
}

void SectionEditor::clearGestureState() {
    // Read before the tools are cancelled, because cancelling ends any drag; dragEnded is emitted
    // only when a drag was actually running.
    const bool wasDragging = dragging();
    m_state.gesture = false;
    m_state.touched = false;
    // Every tool forgets its gesture: a mode stored without a reset may have left one behind.
    for (const auto& tool : m_tools) tool->cancel();
    clearWork1();
    clearWork2();
    clearHighlight();
    if (wasDragging) emit m_view.dragEnded();
}

// Scales are refreshed first so that picks in the new mode measure pixels correctly. A revert
// happens only for a gesture that changed the model. The document's begin then opens the next step
// from the resulting model.
void SectionEditor::SetEditMode() {
    m_view.UpdateScales();
    if (m_state.gesture && m_state.touched) restoreSnapshot();
    clearGestureState();
    m_view.document().begin();
}

// The highlight id is cleared before clearGestureState, so clearHighlight does not write the old
// saved pen onto the shapes of a model replaced from outside.
void SectionEditor::reset() {
    m_state.highlightId = -1;
    clearGestureState();
}

// Same as SetEditMode except that scales are not refreshed and no new document step is begun.
void SectionEditor::CancelGesture() {
    if (m_state.gesture && m_state.touched) restoreSnapshot();
    clearGestureState();
}

void SectionEditor::commit() {
    // The mode is read first and names the history step; for example, mode 5 commits as "Move
    // node".
    const int mode = m_state.mode;
    clearGestureState();
    m_view.document().commit(EditModeName(mode));
}

namespace {

// The mode a modifier key switches to while held, kModeNone for other keys.
int ModeOfModifier(int key) {
    // Shift gives mode 5, Ctrl mode 4 and Alt mode 7.
    switch (key) {
    case Qt::Key_Shift:
        return kModeMoveNode;
    case Qt::Key_Control:
        return kModeDeleteNode;
    case Qt::Key_Alt:
        return kModeAddNode;
    default:
        break;
    }
    return kModeNone;
}

} // namespace

// Changes the mode, resets the gesture as a button choice would, then replays the hover so the new
// mode reacts under a resting pointer.
void SectionEditor::switchModeByKey(int mode) {
    setMode(mode);
    SetEditMode();
    m_view.hoverAgain();
}

bool SectionEditor::dragging() const {
    // Asks every tool, not only the current one, so a drag left in another mode's tool still
    // counts.
    return std::any_of(m_tools.begin(), m_tools.end(),
                       [](const std::unique_ptr<EditTool>& t) { return t->dragging(); });
}

TripleList SectionEditor::draggedRings() const {
    const EditTool* t = toolFor(m_state.mode);
    return t ? t->draggedRings() : TripleList{};
}

bool SectionEditor::keyPressed(int key) {
    // The active tool gets the first chance at the key; only keys it leaves go to the modifier
    // switch.
    if (EditTool* t = toolFor(m_state.mode); t && t->key(m_state.mode, key)) return true;
    return modifierPressed(key);
}

bool SectionEditor::modifierPressed(int key) {
    const int mode = ModeOfModifier(key);
    if (mode == kModeNone) return false;
    // No switch when the key's mode is already current or another key switch is pending. The
    // current tool only learns of the modifier and the key is not taken. For example, Shift held
    // in mode 0 switches to mode 5; pressing Ctrl then leaves mode 5 and tells its tool.
    if (mode == m_state.mode || m_modeBeforeKey != kNoModeBeforeKey) {
        if (EditTool* t = toolFor(m_state.mode)) t->modifiersChanged(m_state.mode, key, true);
        return false;
    }
    // Stored before switching so that the release can return to this mode.
    m_modeBeforeKey = m_state.mode;
    switchModeByKey(mode);
    return true;
}

bool SectionEditor::modifierReleased(int key) {
    if (ModeOfModifier(key) == kModeNone) return false;
    // Without a pending switch the release is only reported to the current tool.
    if (m_modeBeforeKey == kNoModeBeforeKey) {
        if (EditTool* t = toolFor(m_state.mode)) t->modifiersChanged(m_state.mode, key, false);
        return false;
    }
    // Any of the three modifier keys ends a pending switch, not only the one that made it; the
    // stored mode is cleared before switching back.
    const int before = m_modeBeforeKey;
    m_modeBeforeKey = kNoModeBeforeKey;
    switchModeByKey(before);
    return true;
}

bool SectionEditor::ask(const QString& text) const {
    // A replaced question answers in place of the dialog; otherwise a modal Yes/No box on the view
    // gives true only for Yes.
    if (m_question) return m_question(text);
    return QMessageBox::question(&m_view, QStringLiteral("Confirm"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool SectionEditor::EditStep(int mode, EditPhase phase, EditButton button, TPoint p) {
    EditTool* tool = toolFor(mode);
    // Nothing happens without a tool or while no model is present.
    if (!tool || !model().present) return false;
    // Moves never report a change to commit; only presses can.
    if (phase == EditPhase::Move) {
        tool->move(mode, p);
        return false;
    }
    return tool->press(mode, button, p);
}

void SectionEditor::mousePress(EditButton button, TPoint p) {
    // Presses are ignored while editing is locked.
    if (m_locked) return;
    // The result of a left press is dropped: left-button changes are committed when the button is
    // released.
    if (button == EditButton::Left) {
        EditStep(m_state.mode, EditPhase::Press, button, p);
        return;
    }
    // A right press the tool reports is committed. rightPressDone follows in every case, committed
    // or not, and goes to the tool of the mode current after the commit.
    if (EditStep(m_state.mode, EditPhase::Press, button, p)) commit();
    if (EditTool* t = toolFor(m_state.mode)) t->rightPressDone();
}

void SectionEditor::mouseMove(TPoint p) {
    EditStep(m_state.mode, EditPhase::Move, EditButton::Left, p);
}

void SectionEditor::mouseRelease(EditButton button, TPoint p) {
    // Releases are ignored while locked or when no model is present; the tool's true result
    // commits.
    if (m_locked || !model().present) return;
    EditTool* t = toolFor(m_state.mode);
    if (t && t->release(m_state.mode, button, p)) commit();
}

int SectionEditor::insertNodeOnEdge(const EdgeHit& hit, TPoint p) {
    ModelState& m = model();
    if (hit.body < 0) return -1;
    // TryEdit leaves bodies and nodes unchanged when AddNode refuses, so a -1 result needs no
    // revert.
    const bool ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& n) {
        return AddNode(hit.p, hit.q, hit.body, sx(), sz(), p, b, n);
    });
    if (!ok) return -1;
    // The inserted node is the last one appended, so its number is the new size minus one.
    const int node = static_cast<int>(m.nodes.size()) - 1;
    // The border code is computed only after insertion, because it depends on the bodies that now
    // hold the node.
    m.nodes.back().border = BorderCode(node, m.bodies, m.nodes, m.box);
    // Marks the gesture as having changed the model, so a cancel reverts the insertion.
    m_state.touched = true;
    return node;
}

int SectionEditor::nodeOnEdge(const EdgeHit& hit, TPoint p, double pixels) {
    // A hit near an edge end always yields that end node, whatever the distance. Otherwise a node
    // is inserted only when the edge is closer than the tolerance: with 3 px, a distance of 2.5
    // inserts and 3.0 does not.
    if (hit.nearEnd) return hit.node;
    if (hit.body >= 0 && hit.distance < pixels) return insertNodeOnEdge(hit, p);
    return -1;
}

// ---- work series ----------------------------------------------------------------------------

void SectionEditor::setWork1(const arofcomplexM& points) {
    // Replaces the whole series; world x and z become the series' x and y.
    PlotSeries& s = m_view.workSeries(1);
    s.clear();
    for (const TPoint& q : points) s.addPoint(q.x, q.z);
}

void SectionEditor::appendWork1(TPoint p) {
    m_view.workSeries(1).addPoint(p.x, p.z);
}

void SectionEditor::removeLastWork1() {
    PlotSeries& s = m_view.workSeries(1);
    // x and y are popped together so the two arrays keep equal length.
    if (s.x.empty()) return;
    s.x.pop_back();
    s.y.pop_back();
}

void SectionEditor::showNodeLine(int node, TPoint pointer) {
    setWork1({nodePoint(node), pointer});
}

void SectionEditor::showEdge(int a, int b) {
    setWork1({nodePoint(a), nodePoint(b)});
}

void SectionEditor::clearWork1() {
    PlotSeries& s = m_view.workSeries(1);
    if (!s.x.empty()) s.clear();
}

void SectionEditor::setWork2(const arofcomplexM& points) {
    PlotSeries& s = m_view.workSeries(2);
    s.clear();
    for (const TPoint& q : points) s.addPoint(q.x, q.z);
}

int SectionEditor::work2Size() const {
    // std::as_const selects the const overload of workSeries, so reading the size cannot alter the
    // series.
    return static_cast<int>(std::as_const(m_view).workSeries(2).x.size());
}

void SectionEditor::moveWork2Point(int index, TPoint p) {
    // Indexes outside the current series are ignored.
    if (index < 0 || index >= work2Size()) return;
    PlotSeries& s = m_view.workSeries(2);
    s.x[static_cast<size_t>(index)] = p.x;
    s.y[static_cast<size_t>(index)] = p.z;
}

void SectionEditor::clearWork2() {
    PlotSeries& s = m_view.workSeries(2);
    if (!s.x.empty()) s.clear();
}

// ---- redraws --------------------------------------------------------------------------------

void SectionEditor::refreshRings(const TripleList& a) {
    arofintM positions;
    positions.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        positions.push_back(m_view.FindShapeOf(a.bodies[i], a.subs[i]));
    m_view.RefreshShapes(a.bodies, a.subs, positions);
}

void SectionEditor::outlineRefused(const TripleList& a) {
    // One dashed pen, shared by all the given rings; rings without a shape are skipped.
    const QPen pen(kRefusedOutlineColor, kRefusedOutlineWidth, Qt::DashLine);
    PlotSeries& shapes = m_view.shapeSeries();
    for (size_t i = 0; i < a.size(); ++i) {
        const int pos = m_view.FindShapeOf(a.bodies[i], a.subs[i]);
        if (pos >= 0) shapes.shapes[static_cast<size_t>(pos)].pen = pen;
    }
}

void SectionEditor::reportRefusal(const QString& what, MoveRefusal reason) {
    // kNone means nothing was refused, so no message is sent.
    if (reason == MoveRefusal::kNone) return;
    emit m_view.editRefused(what + QStringLiteral(": ") +
                            QString::fromLatin1(MoveRefusalText(reason)));
}

void SectionEditor::refreshBody(int body) {
    // Collects every ring of the body and redraws them as refreshRings does.
    const TripleList rings = CollectPolygonsOfBody(body, model().bodies);
    arofintM positions;
    for (size_t i = 0; i < rings.size(); ++i)
        positions.push_back(m_view.FindShapeOf(rings.bodies[i], rings.subs[i]));
    m_view.RefreshShapes(rings.bodies, rings.subs, positions);
}

void SectionEditor::dragStepped() {
    emit m_view.dragStepped();
}

void SectionEditor::clearHighlight() {
    // Nothing is outlined when the id is -1. Otherwise only the first shape with the stored id
    // gets its saved pen back.
    if (m_state.highlightId < 0) return;
    PlotSeries& shapes = m_view.shapeSeries();
    for (PlotShape& s : shapes.shapes) {
        if (s.id == m_state.highlightId) {
            s.pen = m_state.highlightSaved;
            break;
        }
    }
    m_state.highlightId = -1;
}

RingRef SectionEditor::highlightRingAt(TPoint p) {
    const ModelState& m = model();
    const RingRef ring = FindPolygonAt(p, m.bodies, m.nodes);
    // Id -1 when the pointer is over no ring or the ring has no shape.
    const int pos = ring.body >= 0 ? m_view.FindShapeOf(ring.body, ring.sub) : -1;
    const std::vector<PlotShape>& shapes = std::as_const(m_view).shapeSeries().shapes;
    const int id = pos >= 0 ? shapes[static_cast<size_t>(pos)].id : -1;
    // Pointing at the ring already outlined (or at nothing, with nothing outlined) changes no pen,
    // so repeated moves do not keep saving and restoring.
    if (id == m_state.highlightId) return ring;
    clearHighlight();
    if (pos < 0) return ring;
    PlotShape& s = m_view.shapeSeries().shapes[static_cast<size_t>(pos)];
    const QColor red = WinColorToQColor(kHighlightColor);
    // A shape already drawn red with a visible pen, such as a pick, is left alone and not
    // recorded, so a later clearHighlight cannot overwrite it.
    if (s.pen.color() == red && s.pen.style() != Qt::NoPen) return ring;
    m_state.highlightSaved = s.pen;
    // Keeps the shape's own width but never less than 1 px, so a hairline ring shows its
    // highlight.
    s.pen = QPen(red, std::max(1.0, s.pen.widthF()));
    m_state.highlightId = id;
    return ring;
}

} // namespace kv
