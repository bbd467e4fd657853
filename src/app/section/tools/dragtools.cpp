// Drag tools: "Move node", "Move polygon" and "Move sub-polygon". A left press picks up the node
// or the free nodes of the body (ring); they follow the pointer, only the rings holding them
// are redrawn, and the right press places them: the result is checked then, and a refused
// placement returns the model to the last commit and says why. On every step of the drag the
// same check runs, and while it would refuse, the dragged rings are outlined in the refused
// colour; on a model where the check takes longer than its budget (checkBudget), it runs once
// at the end of the event-loop turn, for the position the pointer reached by then. Fixed and border nodes of a moved body stay where they are (a border node dragged
// alone slides along its line).
#include "section/tools/dragtools.h"
#include "model/background.h"
#include "model/editing.h"
#include "section/tpolygonchart.h"

#include <QElapsedTimer>
#include <QTimer>

namespace kv {

namespace {
std::chrono::nanoseconds g_checkBudget = std::chrono::milliseconds(4);
} // namespace

std::chrono::nanoseconds DragTool::checkBudget() {
    return g_checkBudget;
}

void DragTool::setCheckBudget(std::chrono::nanoseconds budget) {
    g_checkBudget = budget;
}

void DragTool::startNodeDrag(TPoint p) {
    const ModelState& m = m_editor.model();
    const int n = m_startNode;
    if (n < 0) return;
    m_borderDrag = false;
    const Tnode& node = m.nodes[static_cast<size_t>(n)];
    if (node.fixed) return;
    if (node.border != 0) {
        double x = p.x, z = p.z;
        if (!ClampBorderNode(n, m.topo, m.topoPresent, m.bodies, m.nodes, x, z, m.box)) return;
        m_borderDrag = true;
    }
    int body = -1;
    if (!FindBodyOfNode(n, m.bodies, body)) return;
    m_editor.state().gesture = true;
    m_dragging = true;
    m_editor.clearWork1(); // the dragged node itself shows where it is
    m_body = body;
    m_movedNodes = {n};
    m_affected = CollectPolygonsOfNodes(m_movedNodes, body, m.bodies);
}

void DragTool::startRingDrag(int mode, TPoint p) {
    const ModelState& m = m_editor.model();
    if (m_ring.body < 0) return;
    m_body = m_ring.body;
    const MovableNodes movable =
        mode == kModeMovePolygon
            ? MovableNodesOfBody(true, m_body, m.bodies, m.nodes)
            : MovableNodesOfSubPolygon(true, m_body, m_ring.sub, m.bodies, m.nodes);
    m_editor.state().gesture = true;
    m_dragging = true;
    m_movedNodes = movable.nodes;
    m_allFree = movable.allFree;
    m_affected = CollectPolygonsOfNodes(m_movedNodes, m_body, m.bodies);
    m_anchor = p;
}

bool DragTool::press(int mode, EditButton button, TPoint p) {
    if (button == EditButton::Left) {
        if (mode == kModeMoveNode) {
            if (!m_editor.state().gesture) startNodeDrag(p);
        } else if (m_ring.body >= 0 && (mode == kModeMovePolygon || !m_editor.state().gesture)) {
            // "Move polygon" starts over on a press during the move.
            startRingDrag(mode, p);
        }
        return false;
    }
    if (!m_editor.state().gesture || !m_dragging) return false;
    const bool ok = place(mode);
    // A refused placement ends the drag with the model back at the last commit.
    if (!ok) m_editor.CancelGesture();
    return ok;
}

int DragTool::checkMode(int mode) const {
    return mode == kModeMovePolygon && m_allFree ? kMovedCheckOuter : kMovedCheckFull;
}

MoveRefusal DragTool::judge(int mode) {
    ModelState& m = m_editor.model();
    const bool surfaceNode = m_movedNodes.size() == 1 &&
                             m.nodes[static_cast<size_t>(m_movedNodes[0])].border == kBorderSurface;
    if (!surfaceNode) // nothing to re-thread: the check leaves the model as it is
        return PlaceMovedNodesRefusal(m_movedNodes, m_body, checkMode(mode), m.topoPresent,
                                      m.bodies, m.nodes);
    AllSpolygon bodies = CopyModel(m.bodies);
    Tnodes nodes = CopyNodes(m.nodes);
    return PlaceMovedNodesRefusal(m_movedNodes, m_body, checkMode(mode), m.topoPresent, bodies,
                                  nodes);
}

bool DragTool::place(int mode) {
    ModelState& m = m_editor.model();
    const MoveRefusal refusal = PlaceMovedNodesRefusal(m_movedNodes, m_body, checkMode(mode),
                                                       m.topoPresent, m.bodies, m.nodes);
    if (refusal != MoveRefusal::kNone) {
        m_editor.restoreSnapshot();
        m_editor.reportRefusal(QStringLiteral("Not placed"), refusal);
        return false;
    }
    // Re-threading the surface may change the rings of the background: draw them all.
    if (mode == kModeMoveNode && m_borderDrag)
        m_editor.view().RebuildShapes();
    else
        m_editor.refreshRings(m_affected);
    return true;
}

void DragTool::judgeStep(int mode) {
    QElapsedTimer clock;
    clock.start();
    m_dragRefusal = judge(mode);
    m_lastCheck = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (m_dragRefusal != MoveRefusal::kNone) m_editor.outlineRefused(m_affected);
}

void DragTool::cancel() {
    ++m_dragNumber;
    m_lastCheck = {};
    m_startNode = -1;
    m_ring = {};
    m_body = -1;
    m_movedNodes.clear();
    m_affected = {};
    m_dragging = false;
    m_dragRefusal = MoveRefusal::kNone;
}

QString DragTool::caption(int mode) const {
    switch (mode) {
    case kModeMoveNode:
        return QStringLiteral("&Move node");
    case kModeMovePolygon:
        return QStringLiteral("Move pol&ygon");
    default:
        return QStringLiteral("Move su&b-polygon");
    }
}

QString DragTool::instruction(int mode) const {
    if (mode == kModeMoveNode)
        return QStringLiteral(
            "Use left-click dragging for nodes moving, right-click for new position placing");
    return QString::fromLatin1(kMoveInstruction);
}

void DragTool::move(int mode, TPoint p) {
    ModelState& m = m_editor.model();
    if (!m_dragging) {
        // Hover: the node (mode 5) or the ring (modes 10, 11) under the pointer.
        if (mode == kModeMoveNode) {
            m_editor.clearWork1();
            const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
            if (hit.index < 0 || hit.scaledDistance > kNodePickPixels) {
                m_startNode = -1;
            } else {
                m_startNode = hit.index;
                m_editor.showNodeLine(hit.index, p);
            }
        } else {
            m_ring = m_editor.highlightRingAt(p);
        }
        return;
    }
    if (mode == kModeMoveNode) {
        const int n = m_startNode;
        double x = p.x, z = p.z;
        if (m_borderDrag) ClampBorderNode(n, m.topo, m.topoPresent, m.bodies, m.nodes, x, z, m.box);
        m.nodes[static_cast<size_t>(n)].x = x;
        m.nodes[static_cast<size_t>(n)].z = z;
    } else {
        const double dx = p.x - m_anchor.x, dz = p.z - m_anchor.z;
        for (std::int32_t n : m_movedNodes) {
            m.nodes[static_cast<size_t>(n)].x += dx;
            m.nodes[static_cast<size_t>(n)].z += dz;
        }
        m_anchor = p;
    }
    m_editor.state().touched = true;
    m_editor.refreshRings(m_affected);
    if (m_lastCheck <= checkBudget()) {
        judgeStep(mode);
    } else {
        // Until the check has run, the rings keep the last verdict's outline.
        if (m_dragRefusal != MoveRefusal::kNone) m_editor.outlineRefused(m_affected);
        if (!m_checkQueued) {
            m_checkQueued = true;
            QTimer::singleShot(0, &m_editor.view(), [this, mode, drag = m_dragNumber] {
                m_checkQueued = false;
                if (!m_dragging || drag != m_dragNumber) return;
                m_editor.refreshRings(m_affected);
                judgeStep(mode);
            });
        }
    }
    m_editor.dragStepped();
}

} // namespace kv
