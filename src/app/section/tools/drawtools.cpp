// Drawing tools: "Add polygon" (a closed polyline becomes a new body), "Add sub-polygon to other"
// (a polyline from a body's outline back to it adds the enclosed area to that body) and
// "Divide polygon" (a chord between two nodes of a ring splits it).
#include "section/tools/drawtools.h"
#include "io/styletext.h"
#include "model/drawn.h"
#include "model/editing.h"
#include "model/modelindex.h"
#include "model/tryedit.h"
#include "section/tpolygonchart.h"

namespace kv {

namespace {

// A press exactly on the box's edge counts as outside; top is the smaller z, so only top < z <
// bottom passes.
bool strictlyInsideBox(TPoint p, const ModelBox& b) {
    return b.left < p.x && p.x < b.right && b.top < p.z && p.z < b.bottom;
}

// The modelling area: the background ring from its start up to the next occurrence of node 0.
bool insideModellingArea(TPoint p, const ModelState& m) {
    // With no bodies or an empty background body there is no area: the answer is false, so in
    // pressSubPolygon any later press ends the polyline.
    if (m.bodies.empty() || m.bodies[0].empty()) return false;
    const arofintM& ring = m.bodies[0][0].nodes;
    arofintM outline;
    for (size_t i = 0; i < ring.size(); ++i) {
        // Index 0 is kept even though it holds node 0; the walk stops at the next node 0, so a
        // ring of nodes 0, 5, 7, 0, 9 gives the outline 0, 5, 7.
        if (i > 0 && ring[i] == 0) break;
        outline.push_back(ring[i]);
    }
    return PointInNodePolygon(p, outline, m.nodes);
}

} // namespace

void DrawTool::cancel() {
    m_polyline.clear();
    m_startNode = m_endNode = m_body = -1;
}

QString DrawTool::caption(int mode) const {
    return mode == kModeAddPolygon ? QStringLiteral("Add &polygon")
                                   : QStringLiteral("Add sub-polygon to &other");
}

QString DrawTool::instruction(int /*mode*/) const {
    return QString::fromLatin1(kDrawInstruction);
}

bool DrawTool::press(int mode, EditButton button, TPoint p) {
    return mode == kModeAddPolygon ? pressPolygon(button, p) : pressSubPolygon(button, p);
}

// The mode is read from the editor, not the argument; in sub-polygon mode the band moves only
// after a start node has begun the polyline.
void DrawTool::move(int /*mode*/, TPoint p) {
    // Mode 0: the rubber band runs from the first vertex over the pointer to the last vertex;
    // mode 1: from the last vertex to the pointer.
    if (m_editor.work2Size() >= 2 && (m_editor.mode() == kModeAddPolygon || !m_polyline.empty()))
        m_editor.moveWork2Point(1, p);
}

// ---- mode 0 ---------------------------------------------------------------------------------

bool DrawTool::closePolygon() {
    ModelState& m = m_editor.model();
    const arofcomplexM ring = m_polyline;
    const bool ok = TryEdit(m.bodies, m.nodes,
                            [&](AllSpolygon& b, Tnodes& n) { return AddPolygon(ring, b, n); });
    // On success the new body is taken to be the last one, and its ring 0 is added to the view.
    if (ok) m_editor.view().AddShape(static_cast<int>(m.bodies.size()) - 1, 0);
    return ok;
}

// Steps run in order: box test, merge with the previous vertex, closing on the first vertex, then
// the vertex check; the tested point is pushed first and popped on each refusal.
bool DrawTool::pressPolygon(EditButton button, TPoint p) {
    ModelState& m = m_editor.model();
    if (!strictlyInsideBox(p, m.box)) return false;
    m_polyline.push_back(p);
    const size_t n = m_polyline.size();
    // A vertex within kVertexMergePixels of the previous one is dropped; with n == 2 the previous
    // vertex is the first one, so this test catches it, and closing by a press on the first vertex
    // needs two vertices already drawn.
    if (n >= 2 && m_editor.pixels(p, m_polyline[n - 2]) <= kVertexMergePixels) {
        m_polyline.pop_back();
        return false;
    }
    if (n >= 2 && m_editor.pixels(p, m_polyline.front()) <= kVertexMergePixels) {
        // A press on the first vertex closes the polygon; the change is committed here.
        m_polyline.pop_back();
        // The closing press's own point is not kept; when closePolygon fails, the vertices stay
        // and the polygon stays open.
        if (closePolygon()) m_editor.commit();
        return false;
    }
    bool result = false;
    if (!CheckPolygonPoint(m_polyline, m.bodies, m.nodes, false)) {
        m_polyline.pop_back();
    } else {
        // The first accepted vertex opens the gesture and seeds the three-point band with copies
        // of p.
        m_editor.state().gesture = true;
        m_editor.appendWork1(p);
        if (m_polyline.size() == 1) m_editor.setWork2({p, p, p});
        if (button == EditButton::Right) {
            // A right press adds its vertex and then tries to close; only a vertex that also
            // passes the second check (with true) and a successful AddPolygon return true for the
            // caller to commit.
            if (CheckPolygonPoint(m_polyline, m.bodies, m.nodes, true) && closePolygon())
                return true;
            // The closing is refused: the vertex goes again and the polygon stays open.
            m_polyline.pop_back();
            m_editor.removeLastWork1();
        }
    }
    if (!m_polyline.empty()) {
        m_editor.moveWork2Point(0, m_polyline.front());
        m_editor.moveWork2Point(2, m_polyline.back());
    }
    return result;
}

// ---- mode 1 ---------------------------------------------------------------------------------

bool DrawTool::pressSubPolygon(EditButton button, TPoint p) {
    ModelState& m = m_editor.model();
    // Three phases share one press: add a vertex to a started polyline, pick the start node when
    // none is set, then try to finish; the press that picks the start adds no vertex, since the
    // first phase ran before the pick.
    bool finishes = button == EditButton::Right;
    // A press outside the modelling area ends the polyline as a right press would.
    if (!m_polyline.empty() && !insideModellingArea(p, m)) finishes = true;

    if (m_startNode >= 0 && !finishes) {
        m_polyline.push_back(p);
        if (!CheckPolygonPoint(m_polyline, m.bodies, m.nodes, false)) {
            m_polyline.pop_back();
        } else {
            const size_t n = m_polyline.size();
            if (n >= 2 && m_editor.pixels(p, m_polyline[n - 2]) <= kVertexMergePixels) {
                m_polyline.pop_back();
                return false;
            }
            m_editor.appendWork1(p);
        }
    }

    if (m_startNode < 0) {
        // Only outer edges can start the polyline, and it restarts at the picked node's exact
        // point rather than at the press point.
        const EdgeHit hit = NearestOuterEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        const int start = m_editor.nodeOnEdge(hit, p, kStartEdgePixels);
        if (start >= 0) {
            m_startNode = start;
            m_editor.state().gesture = true;
            m_body = hit.body;
            m_polyline = {m_editor.nodePoint(start)};
            m_editor.setWork1(m_polyline);
        }
    }

    bool result = false;
    if (finishes && m_startNode >= 0) {
        const EdgeHit hit = NearestOuterEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        int end = -1;
        // An end is an edge endpoint of the same body, or a node inserted on that body's edge
        // within kEndEdgePixels; the copies let a refused last segment undo the insertion.
        if (hit.nearEnd && hit.body == m_body) {
            end = hit.node;
        } else if (hit.body == m_body && hit.distance < kEndEdgePixels) {
            const AllSpolygon bodies = CopyModel(m.bodies);
            const Tnodes nodes = CopyNodes(m.nodes);
            end = m_editor.insertNodeOnEdge(hit, p);
            if (end >= 0) {
                arofcomplexM test = m_polyline;
                test.push_back(m_editor.nodePoint(end));
                if (!CheckPolygonPoint(test, m.bodies, m.nodes, false)) {
                    // The last segment is refused: the inserted node goes again.
                    m.bodies = bodies;
                    m.nodes = nodes;
                    end = -1;
                }
            }
        }
        // With no end found, the press falls through to the band update and the polyline stays
        // open; m_polyline takes the end point only when FinishSubPolygon succeeds.
        if (end >= 0) {
            m_endNode = end;
            const TPoint endPoint = m_editor.nodePoint(end);
            arofcomplexM polyline = m_polyline;
            polyline.push_back(endPoint);
            result = FinishSubPolygon(m_startNode, end, polyline, m_body);
            if (result) {
                m_polyline = polyline;
                m_editor.appendWork1(endPoint);
            } else {
                m_editor.CancelGesture(); // restores the snapshot
            }
            return result;
        }
    }
    updateRubberBand();
    return result;
}

void DrawTool::updateRubberBand() {
    // The first update after the start seeds a two-point band; later ones move point 0 to the last
    // vertex.
    if (m_polyline.size() == 1 && m_editor.work2Size() == 0)
        m_editor.setWork2({m_polyline[0], m_polyline[0]});
    else if (m_polyline.size() >= 2 && m_editor.work2Size() > 0)
        m_editor.moveWork2Point(0, m_polyline.back());
}

bool DrawTool::FinishSubPolygon(int start, int end, const arofcomplexM& polyline, int body) {
    ModelState& m = m_editor.model();
    bool result = false;
    if (body > 0) {
        result = AddSubPolygonToOther(start, end, body, false, polyline, m.bodies, m.nodes);
    } else {
        // On the background body the new ring may close along the outline either way: both are
        // tried, and when both are valid the user chooses.
        const AllSpolygon bodies = CopyModel(m.bodies);
        const Tnodes nodes = CopyNodes(m.nodes);
        // d is the try with direction true and r the try with false, each on a fresh copy; after
        // both, the model holds r's outcome, so r alone needs no redo, while d alone sets other
        // and is rebuilt from the copies. With both valid, a "no" also picks d; with neither,
        // result stays false.
        const bool d =
            AddSubPolygonWithBorders(start, end, body, true, polyline, m.bodies, m.nodes, m.box);
        m.bodies = CopyModel(bodies);
        m.nodes = CopyNodes(nodes);
        const bool r =
            AddSubPolygonWithBorders(start, end, body, false, polyline, m.bodies, m.nodes, m.box);
        bool other = r == false && d;
        if (r || !d) {
            // The empty check guards back(); hatching happens whenever r succeeded, even with no
            // question to ask, and the ring's own brush is put back right after the rebuild.
            if (r && !m.bodies[0].empty()) {
                // The candidate ring is shown hatched while the question is open.
                ParamValue& brush = m.bodies[0].back().params[kSlotBrush];
                const ParamValue own = brush;
                brush = EncodeBrush(BrushText{16777215, kBrushBackwardDiagonal});
                m_editor.view().RebuildShapes();
                brush = own;
            }
            if (r && d) other = !m_editor.ask(QStringLiteral("Correct polygon?"));
        }
        if (other) {
            m.bodies = CopyModel(bodies);
            m.nodes = CopyNodes(nodes);
            result = AddSubPolygonWithBorders(start, end, body, true, polyline, m.bodies, m.nodes,
                                              m.box);
        } else {
            result = r;
        }
    }
    if (!result) m_editor.view().document().revert();
    m_editor.view().RebuildShapes();
    return result;
}

// ---- mode 2 ---------------------------------------------------------------------------------

void DivideTool::cancel() {
    m_startNode = m_endNode = m_body = -1;
}

QString DivideTool::caption(int /*mode*/) const {
    return QStringLiteral("Di&vide polygon");
}

QString DivideTool::instruction(int /*mode*/) const {
    return QStringLiteral(
        "Use left-click to select polygons border, right-click to divide polygon");
}

// The first press picks a node on any edge, not only an outer one, within kEndEdgePixels; a right
// press can pick the start and then try the end at the same point.
bool DivideTool::press(int /*mode*/, EditButton button, TPoint p) {
    ModelState& m = m_editor.model();
    if (m_startNode < 0) {
        const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
        const int start = m_editor.nodeOnEdge(hit, p, kEndEdgePixels);
        if (start >= 0) {
            m_startNode = start;
            m_editor.state().gesture = true;
            m_body = hit.body;
            const TPoint q = m_editor.nodePoint(start);
            m_editor.setWork2({q, q});
            m_editor.setWork1({q});
        }
    }
    if (button != EditButton::Right || m_startNode < 0) return false;
    const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
    const int end = hit.body == m_body ? m_editor.nodeOnEdge(hit, p, kEndEdgePixels) : -1;
    if (end < 0) return false; // no end node: the gesture stays open
    m_endNode = end;
    const bool ok = FinishDivide(m_startNode, end, m_body);
    if (!ok) m_editor.CancelGesture();
    return ok;
}

// The band follows the pointer only after a start is picked, but the node or edge under the
// pointer is highlighted either way.
void DivideTool::move(int /*mode*/, TPoint p) {
    const ModelState& m = m_editor.model();
    if (m_startNode >= 0) m_editor.moveWork2Point(1, p);
    const EdgeHit hit = NearestEdge(p, m.bodies, m.nodes, m_editor.sx(), m_editor.sz());
    if (hit.nearEnd)
        m_editor.setWork1({m_editor.nodePoint(hit.node)});
    else if (hit.body >= 0 && hit.distance < kEndEdgePixels)
        m_editor.showEdge(hit.p, hit.q);
    else
        m_editor.clearWork1();
}

bool DivideTool::FinishDivide(int start, int end, int body) {
    ModelState& m = m_editor.model();
    std::int32_t shapeId = -1;
    if (!DividePolygon(start, end, body, shapeId, m.bodies, m.nodes)) {
        m_editor.restoreSnapshot();
        return false;
    }
    m.nodes[static_cast<size_t>(start)].border = BorderCode(start, m.bodies, m.nodes, m.box);
    m.nodes[static_cast<size_t>(end)].border = BorderCode(end, m.bodies, m.nodes, m.box);
    m_editor.view().RebuildShapes();
    return true;
}

} // namespace kv
