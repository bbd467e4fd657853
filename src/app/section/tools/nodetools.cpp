// Node tools: "Uncouple nodes", "Delete node", "Couple nodes", "Add node" and "Fix node". The
// pointer picks a node (or an edge) while it moves; the right press acts on the pick.
#include "section/tools/nodetools.h"
#include "model/editing.h"
#include "model/tryedit.h"
#include "section/tpolygonchart.h"

#include <algorithm>

namespace kv {

void NodePickTool::cancel() {
    m_startNode = m_endNode = m_body = -1;
}

// Every mode not listed, kModeFixNode included, gets the "Fix node" caption; instruction below
// falls back the same way.
QString NodePickTool::caption(int mode) const {
    switch (mode) {
    case kModeUncoupleNodes:
        return QStringLiteral("U&ncouple nodes");
    case kModeDeleteNode:
        return QStringLiteral("&Delete node");
    case kModeCoupleNodes:
        return QStringLiteral("&Couple nodes");
    case kModeAddNode:
        return QStringLiteral("&Add node");
    default:
        return QStringLiteral("Fi&x node");
    }
}

QString NodePickTool::instruction(int mode) const {
    switch (mode) {
    case kModeUncoupleNodes:
        return QStringLiteral("Use right-click to uncouple connected nodes of polygon");
    case kModeDeleteNode:
        return QStringLiteral("Use right-click to remove node of polygon");
    case kModeCoupleNodes:
        return QStringLiteral(
            "Use left-click to choose first node, right-click to choose second node");
    case kModeAddNode:
        return QStringLiteral("Use right-click to add new node to polygon");
    default:
        return QStringLiteral("Use right-click to fix node");
    }
}

// Runs on every move, so the right press acts on the node picked at the last move; the pick
// distance is inclusive (<=), and a miss closes the gesture and clears the highlight.
void NodePickTool::hoverNode(int mode, TPoint p) {
    const ModelState& m = m_editor.model();
    const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
    bool picked = hit.index >= 0 && hit.scaledDistance <= kNodePickPixels;
    // Border nodes cannot be fixed: they never move anyway.
    if (picked && mode == kModeFixNode && m.nodes[static_cast<size_t>(hit.index)].border != 0)
        picked = false;
    if (picked) {
        m_startNode = hit.index;
        m_editor.state().gesture = true;
        m_editor.showNodeLine(hit.index, p);
    } else {
        m_editor.state().gesture = false;
        m_startNode = -1;
        m_editor.clearWork1();
    }
}

void NodePickTool::move(int mode, TPoint p) {
    const ModelState& m = m_editor.model();
    switch (mode) {
    case kModeCoupleNodes:
        // Once a start is picked, the node or edge under the pointer is highlighted as a target
        // and band point 1 follows the pointer; before that, only the nearest node within
        // kNodePickPixels (strict here) is previewed.
        if (m_startNode >= 0) {
            const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
            if (hit.nearEnd)
                m_editor.setWork1({m_editor.nodePoint(hit.node)});
            else if (hit.body >= 0 && hit.distance < kNodePickPixels)
                m_editor.showEdge(hit.p, hit.q);
            else
                m_editor.clearWork1();
            m_editor.moveWork2Point(1, p);
        } else {
            const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
            if (hit.index >= 0 && hit.scaledDistance < kNodePickPixels)
                m_editor.showNodeLine(hit.index, p);
            else
                m_editor.clearWork1();
        }
        break;
    case kModeAddNode: {
        // Every move in this mode opens the gesture; an edge counts only when it is nearer than
        // kAddNodePixels and the pointer is not at one of its ends, and its two end nodes are kept
        // in m_startNode and m_endNode.
        m_editor.state().gesture = true;
        const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        if (hit.body < 0 || hit.nearEnd || hit.distance >= kAddNodePixels) {
            m_startNode = m_endNode = -1;
            m_editor.clearWork1();
        } else {
            m_startNode = hit.p;
            m_endNode = hit.q;
            m_body = hit.body;
            m_editor.showEdge(hit.p, hit.q);
        }
        break;
    }
    default:
        hoverNode(mode, p);
        break;
    }
}

bool NodePickTool::press(int mode, EditButton button, TPoint p) {
    ModelState& m = m_editor.model();
    if (mode == kModeCoupleNodes) {
        // When the nearest node, at any distance, is fixed or on the border, the whole press
        // returns false, even a right one; the start is picked only under kCoupleStartPixels.
        if (m_startNode < 0) {
            const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
            if (hit.index < 0) return false;
            const Tnode& n = m.nodes[static_cast<size_t>(hit.index)];
            if (n.fixed || n.border != 0) return false;
            if (hit.scaledDistance < kCoupleStartPixels) {
                m_startNode = hit.index;
                m_editor.state().gesture = true;
                const TPoint q = NodePoint(n);
                m_editor.setWork2({q, q});
                m_editor.setWork1({q});
            }
        }
        if (button != EditButton::Right || m_startNode < 0) return false;
        const NearestNodeResult hit = NearestNode(p, m.nodes, m_editor.sx(), m_editor.sz());
        // An end beyond kCoupleEndPixels becomes -1, which FinishCouple turns into a node inserted
        // on an edge.
        const int end = hit.index >= 0 && hit.scaledDistance < kCoupleEndPixels ? hit.index : -1;
        const bool ok = FinishCouple(m_startNode, end, p);
        if (!ok) m_editor.CancelGesture();
        return ok;
    }
    // The other modes act only on a right press.
    if (button != EditButton::Right) return false;
    if (mode == kModeAddNode) {
        if (m_startNode < 0 || m_endNode < 0) return false;
        // The edge ends are refreshed from the nearest edge at the press point when one is found;
        // m_body stays as the last move set it.
        const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        if (hit.body >= 0) {
            m_startNode = hit.p;
            m_endNode = hit.q;
        }
        if (!FinishAddNode(m_startNode, m_endNode, p, m_body)) return false;
        // The inserted node is the last one in nodes, so its index is size - 1.
        const int node = static_cast<int>(m.nodes.size()) - 1;
        m.nodes.back().border = BorderCode(node, m.bodies, m.nodes, m.box);
        return true;
    }
    const int n = m_startNode;
    if (n < 0) return false;
    if (mode == kModeFixNode) {
        Tnode& node = m.nodes[static_cast<size_t>(n)];
        // Toggles fixed between 0 and 1; hoverNode does not pick border nodes in this mode.
        node.fixed = node.fixed ? 0 : 1;
        m_editor.view().RebuildNodeMarkers();
        return true;
    }
    int body = -1;
    // Delete and Uncouple both need the node's body; a node in no body returns false.
    if (!FindBodyOfNode(n, m.bodies, body)) return false;
    const bool ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& nodes) {
        return mode == kModeDeleteNode ? DeleteNode(n, body, b, nodes)
                                       : UncoupleNode(n, body, b, nodes);
    });
    if (ok) m_editor.view().RebuildShapes();
    return ok;
}

bool NodePickTool::FinishCouple(int a, int b, TPoint p) {
    ModelState& m = m_editor.model();
    // The press is clamped into the box first, so a press past box.right is taken at x =
    // box.right; only an edge within kEndEdgePixels and away from its ends gets the node.
    if (b < 0) {
        // No node under the second press: a node is made on the edge there.
        const ModelBox& box = m.box;
        const TPoint q{std::clamp(p.x, box.left, box.right), std::clamp(p.z, box.top, box.bottom)};
        const EdgeHit hit = NearestEdge(q, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        if (hit.body < 0 || hit.nearEnd || hit.distance >= kEndEdgePixels) return false;
        b = m_editor.insertNodeOnEdge(hit, q);
        if (b < 0) return false;
    }
    int bodyA = -1, bodyB = -1;
    if (!FindBodyOfNode(a, m.bodies, bodyA) || !FindBodyOfNode(b, m.bodies, bodyB)) return false;
    // Node a is moved onto b and the move is checked in full before coupling; on a refusal or a
    // failed CoupleNodes its old position is restored, while a node inserted above is not removed
    // here.
    Tnode& na = m.nodes[static_cast<size_t>(a)];
    const TPoint old = NodePoint(na);
    na.x = m.nodes[static_cast<size_t>(b)].x;
    na.z = m.nodes[static_cast<size_t>(b)].z;
    const MoveRefusal refusal = MovedNodesRefusal({a}, bodyA, kMovedCheckFull, m.bodies, m.nodes);
    m_editor.reportRefusal(QStringLiteral("Not coupled"), refusal);
    bool ok = refusal == MoveRefusal::kNone;
    if (ok) {
        ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
            return CoupleNodes(a, b, bodyA, bodyB, bodies, nodes);
        });
    }
    if (!ok) {
        m.nodes[static_cast<size_t>(a)].x = old.x;
        m.nodes[static_cast<size_t>(a)].z = old.z;
        return false;
    }
    // After coupling, b's index is lowered by one when a < b, so with a = 3 and b = 7 node b is
    // then read at 6; the decrement relies on the coupling dropping a's slot.
    if (a < b) --b;
    m.nodes[static_cast<size_t>(b)].border = BorderCode(b, m.bodies, m.nodes, m.box);
    m_editor.view().RebuildShapes();
    return true;
}

bool NodePickTool::FinishAddNode(int a, int b, TPoint p, int body) {
    ModelState& m = m_editor.model();
    // AddNode appends the new node, so the last node's index names the rings to refresh.
    const bool ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& bodies, Tnodes& nodes) {
        return AddNode(a, b, body, m_editor.sx(), m_editor.sz(), p, bodies, nodes);
    });
    if (!ok) return false;
    m_editor.refreshRings(
        CollectPolygonsOfNodes({static_cast<std::int32_t>(m.nodes.size()) - 1}, body, m.bodies));
    return true;
}

} // namespace kv
