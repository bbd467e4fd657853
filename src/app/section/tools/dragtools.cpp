// Drag tools: "Move node", "Move polygon" and "Move sub-polygon". A left press picks up the node
// or the free nodes of the body (ring); they follow the pointer, only the rings holding them
// are redrawn, and the right press places them: the result is checked then, and a refused
// placement returns the model to the last commit and says why. On every step of the drag the
// same check runs, and while it would refuse, the dragged rings are outlined in the refused
// colour. Fixed and border nodes of a moved body stay where they are (a border node dragged
// alone slides along its line).
#include "model/background.h"
#include "model/editing.h"
#include "section/tools/edittool.h"
#include "section/tpolygonchart.h"

namespace kv {

void DragTool::startNodeDrag(TPoint p) {
    EditState& s = m_editor.state();
    const ModelState& m = m_editor.model();
    const int n = s.startNode;
    if (n < 0) return;
    s.borderDrag = false;
    const Tnode& node = m.nodes[static_cast<size_t>(n)];
    if (node.fixed) return;
    if (node.border != 0) {
        double x = p.x, z = p.z;
        if (!ClampBorderNode(n, m.topo, m.topoPresent, m.bodies, m.nodes, x, z, m.box)) return;
        s.borderDrag = true;
    }
    int body = -1;
    if (!FindBodyOfNode(n, m.bodies, body)) return;
    s.gesture = true;
    s.dragging = true;
    m_editor.clearWork1(); // the dragged node itself shows where it is
    s.body = body;
    s.movedNodes = {n};
    s.affected = CollectPolygonsOfNodes(s.movedNodes, body, m.bodies);
}

void DragTool::startRingDrag(int mode, TPoint p) {
    EditState& s = m_editor.state();
    const ModelState& m = m_editor.model();
    if (s.body < 0) return;
    const MovableNodes movable =
        mode == kModeMovePolygon ? MovableNodesOfBody(true, s.body, m.bodies, m.nodes)
                                 : MovableNodesOfSubPolygon(true, s.body, s.sub, m.bodies, m.nodes);
    s.gesture = true;
    s.dragging = true;
    s.movedNodes = movable.nodes;
    s.allFree = movable.allFree;
    s.affected = CollectPolygonsOfNodes(s.movedNodes, s.body, m.bodies);
    s.anchor = p;
}

bool DragTool::press(int mode, EditButton button, TPoint p) {
    EditState& s = m_editor.state();
    if (button == EditButton::Left) {
        if (mode == kModeMoveNode) {
            if (!s.gesture) startNodeDrag(p);
        } else if (s.body >= 0 && (mode == kModeMovePolygon || !s.gesture)) {
            // "Move polygon" starts over on a press during the move.
            startRingDrag(mode, p);
        }
        return false;
    }
    if (!s.gesture || !s.dragging) return false;
    const bool ok = place(mode);
    // A refused placement ends the drag with the model back at the last commit.
    if (!ok) m_editor.CancelGesture();
    return ok;
}

int DragTool::checkMode(int mode) const {
    return mode == kModeMovePolygon && m_editor.state().allFree ? kMovedCheckOuter
                                                                : kMovedCheckFull;
}

MoveRefusal DragTool::judge(int mode) {
    EditState& s = m_editor.state();
    ModelState& m = m_editor.model();
    const bool surfaceNode = s.movedNodes.size() == 1 &&
                             m.nodes[static_cast<size_t>(s.movedNodes[0])].border == kBorderSurface;
    if (!surfaceNode) // nothing to re-thread: the check leaves the model as it is
        return PlaceMovedNodesRefusal(s.movedNodes, s.body, checkMode(mode), m.topoPresent,
                                      m.bodies, m.nodes);
    AllSpolygon bodies = CopyModel(m.bodies);
    Tnodes nodes = CopyNodes(m.nodes);
    return PlaceMovedNodesRefusal(s.movedNodes, s.body, checkMode(mode), m.topoPresent, bodies,
                                  nodes);
}

bool DragTool::place(int mode) {
    EditState& s = m_editor.state();
    ModelState& m = m_editor.model();
    const MoveRefusal refusal = PlaceMovedNodesRefusal(s.movedNodes, s.body, checkMode(mode),
                                                       m.topoPresent, m.bodies, m.nodes);
    if (refusal != MoveRefusal::kNone) {
        m_editor.restoreSnapshot();
        m_editor.reportRefusal(QStringLiteral("Not placed"), refusal);
        return false;
    }
    // Re-threading the surface may change the rings of the background: draw them all.
    if (mode == kModeMoveNode && s.borderDrag)
        m_editor.view().RebuildShapes();
    else
        m_editor.refreshAffected();
    return true;
}

void DragTool::move(int mode, TPoint p) {
    EditState& s = m_editor.state();
    ModelState& m = m_editor.model();
    if (!s.dragging) {
        // Hover: the node (mode 5) or the ring (modes 10, 11) under the pointer.
        if (mode == kModeMoveNode) {
            m_editor.clearWork1();
            const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
            if (hit.index < 0 || hit.scaledDistance > kNodePickPixels) {
                s.startNode = -1;
            } else {
                s.startNode = hit.index;
                m_editor.showNodeLine(hit.index, p);
            }
        } else {
            m_editor.highlightRingAt(p);
        }
        return;
    }
    if (mode == kModeMoveNode) {
        const int n = s.startNode;
        double x = p.x, z = p.z;
        if (s.borderDrag) ClampBorderNode(n, m.topo, m.topoPresent, m.bodies, m.nodes, x, z, m.box);
        m.nodes[static_cast<size_t>(n)].x = x;
        m.nodes[static_cast<size_t>(n)].z = z;
    } else {
        const double dx = p.x - s.anchor.x, dz = p.z - s.anchor.z;
        for (std::int32_t n : s.movedNodes) {
            m.nodes[static_cast<size_t>(n)].x += dx;
            m.nodes[static_cast<size_t>(n)].z += dz;
        }
        s.anchor = p;
    }
    s.touched = true;
    s.dragRefusal = judge(mode);
    m_editor.refreshAffected();
    if (s.dragRefusal != MoveRefusal::kNone) m_editor.outlineAffectedRefused();
    m_editor.dragStepped();
}

} // namespace kv
