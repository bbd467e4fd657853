// Sequences of editing operations on a model, run the way the section editor runs them: every
// gesture goes through TryEdit, so a refusal must leave the model exactly as it was (compared
// byte for byte), and every success must leave a well-formed model whose forward run gives
// finite anomalies.
//
// The input picks one of a few starting models (the background alone, a layered model, a model
// with topography), then each following group of bytes one operation and its arguments.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzcheck.h"

#include "forward/forwardrun.h"
#include "model/background.h"
#include "model/drawn.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/modelbox.h"
#include "model/tryedit.h"
#include "model/wellformed.h"

namespace {

using namespace kv;

using kv::fuzz::Bytes;

// Prints the finding and the operation log, then aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& log, const std::string& what) {
    std::fprintf(stderr, "fuzz_editing: %s\noperations:\n%s", what.c_str(), log.c_str());
    std::abort();
}

// The nodes and rings, for the report of a finding.
std::string Describe(const ModelState& m) {
    std::string out;
    char buf[160];
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        const Tnode& p = m.nodes[n];
        // %.17g prints each double with enough digits to read back the exact value.
        std::snprintf(buf, sizeof buf, "  node %zu: (%.17g, %.17g) border %d status %d\n", n, p.x,
                      p.z, p.border, p.status);
        out += buf;
    }
    for (std::size_t b = 0; b < m.bodies.size(); ++b)
        for (std::size_t s = 0; s < m.bodies[b].size(); ++s) {
            out += "  ring (" + std::to_string(b) + ", " + std::to_string(s) + "):";
            for (const std::int32_t n : m.bodies[b][s].nodes) out += " " + std::to_string(n);
            out += "\n";
        }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Byte image of the model, for "unchanged" after a refusal (scratch coordinates excluded: they
// are never copied).

template <class T> void Put(std::string& out, const T& v) {
    // Appends the raw bytes of one value. Each field is written on its own, so struct padding
    // never enters the image.
    char buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T));
    out.append(buf, sizeof(T));
}

// Serialises, field by field, every model value an operation can change: nodes, rings, parameters,
// box, topography and the trailing flags. Two images are equal only when all of these match bit
// for bit. Counts are written before each list, so a ring losing a node cannot be mistaken for its
// neighbour gaining one.
std::string Image(const ModelState& m) {
    std::string out;
    Put(out, m.nodes.size());
    for (const Tnode& n : m.nodes) {
        Put(out, n.x);
        Put(out, n.z);
        Put(out, n.fixed);
        Put(out, n.status);
        Put(out, n.border);
        Put(out, n.invindex);
    }
    Put(out, m.bodies.size());
    for (const SPolygon& body : m.bodies) {
        Put(out, body.size());
        for (const Polygon& ring : body) {
            Put(out, ring.nodes.size());
            for (const std::int32_t n : ring.nodes) Put(out, n);
            for (const ParamValue& v : ring.params) {
                // The variant's alternative index comes before its value, so a slot that changes
                // type counts as a change even when its bytes are equal.
                Put(out, v.index());
                if (const auto* i = std::get_if<std::int32_t>(&v)) Put(out, *i);
                if (const auto* d = std::get_if<double>(&v)) Put(out, *d);
                if (const auto* s = std::get_if<SlotText>(&v)) {
                    // The text length is written before the characters, so splitting "ab" and "c"
                    // differs from splitting "a" and "bc".
                    Put(out, s->size());
                    out += s->view();
                }
            }
        }
    }
    Put(out, m.box.left);
    Put(out, m.box.right);
    Put(out, m.box.top);
    Put(out, m.box.bottom);
    Put(out, m.topoPresent);
    Put(out, m.topo.size());
    for (const TPoint& p : m.topo) {
        Put(out, p.x);
        Put(out, p.z);
    }
    Put(out, m.spare[0]);
    Put(out, m.spare[1]);
    Put(out, m.present);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Starting models, built with the operations themselves.

void Must(bool ok, const char* what) {
    // The starting models are fixed, so a failure here points at the operations themselves. It is
    // reported with an empty operation log.
    if (!ok) Fail("", std::string("a starting model could not be built: ") + what);
}

// Inserts a node on the side edge a-b at p and gives it its border code; returns its index.
int SideNode(ModelState& m, int a, int b, TPoint p) {
    // AddNode is called with scale factors 1 and 1 and body 0. The inserted node is the last one,
    // so its index is size - 1.
    Must(AddNode(a, b, 0, 1, 1, p, m.bodies, m.nodes), "side node");
    const int n = static_cast<int>(m.nodes.size()) - 1;
    m.nodes[n].border = BorderCode(n, m.bodies, m.nodes, m.box);
    return n;
}

// A layer of the background from the left side to the right side, taking the area above the
// drawn line.
void AddLayer(ModelState& m, double zl, double zr, const arofcomplexM& inner) {
    // The layer ends are inserted into the box side edges, between nodes 0 and 1 on the left and
    // nodes 2 and 3 on the right.
    const int left = SideNode(m, 0, 1, {m.box.left, zl});
    const int right = SideNode(m, 2, 3, {m.box.right, zr});
    arofcomplexM line{{m.box.left, zl}};
    line.insert(line.end(), inner.begin(), inner.end());
    line.push_back({m.box.right, zr});
    const ModelState before = m;
    // Both closing directions are tried from the same copy. The one kept is the one whose new last
    // ring of the background contains a point 1 m inside the left side and 1 m above the line's
    // left end; z grows downward from the box top.
    for (const bool direction : {true, false}) {
        m = before;
        if (AddSubPolygonWithBorders(left, right, 0, direction, line, m.bodies, m.nodes, m.box) &&
            PointInNodePolygon({m.box.left + 1, zl - 1}, m.bodies[0].back().nodes, m.nodes))
            return;
    }
    // Neither direction produced a ring containing that point.
    Must(false, "layer");
}

ModelState StartingModel(int which) {
    ModelState m;
    switch (which) {
    case 0: // the background alone
        NewModel(m, {}, false, ModelBox{0, 1000, 0, 300});
        break;
    case 1: { // a layer, a body of one ring and a body divided into two rings
        NewModel(m, {}, false, ModelBox{0, 1000, 0, 300});
        AddLayer(m, 100, 120, {{500, 90}});
        Must(AddPolygon({{200, 180}, {400, 180}, {400, 250}, {200, 250}}, m.bodies, m.nodes),
             "body");
        Must(AddPolygon({{600, 170}, {800, 170}, {800, 260}, {600, 260}}, m.bodies, m.nodes),
             "second body");
        // The second body's corners are the last four nodes added. Dividing between the first and
        // the third of them splits that body into two rings.
        const int first = static_cast<int>(m.nodes.size()) - 4;
        std::int32_t shape = 0;
        Must(DividePolygon(first, first + 2, static_cast<int>(m.bodies.size()) - 1, shape, m.bodies,
                           m.nodes),
             "divide");
        break;
    }
    default: { // a ground surface, a layer under it, a pocket hanging from it and a body
        const arofcomplexM topo{{-100, 10}, {150, 14}, {400, 8}, {650, 16}, {900, 12}, {1100, 10}};
        NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
        // Nodes 4, 5, 6, 7 are the surface points at x 900, 650, 400, 150.
        const arofcomplexM pocket{{650, 16}, {520, 60}, {400, 8}};
        // The pocket joins surface nodes 5 and 6 (x 650 and 400) through a point 60 m down. It
        // closes in the false direction.
        Must(AddSubPolygonWithBorders(5, 6, 0, false, pocket, m.bodies, m.nodes, m.box), "pocket");
        AddLayer(m, 150, 170, {{300, 130}, {700, 140}});
        Must(AddPolygon({{300, 200}, {450, 190}, {420, 270}}, m.bodies, m.nodes), "body");
        break;
    }
    }
    return m;
}

// ---------------------------------------------------------------------------------------------
// Picks.

struct EdgePick {
    // -1 in every field means no edge was found.
    int body = -1, sub = -1, u = -1, v = -1;
};

EdgePick PickEdge(const ModelState& m, Bytes& in) {
    EdgePick e;
    e.body = in.Pick(static_cast<int>(m.bodies.size()));
    e.sub = in.Pick(static_cast<int>(m.bodies[e.body].size()));
    const arofintM& ring = m.bodies[e.body][e.sub].nodes;
    // The edge index is bounded by the walk length, not by ring.size(). The last walked node
    // closes back to ring[0]: with len = 4, k = 3 gives the edge ring[3]-ring[0].
    const int len = RingWalkLength(m.bodies, e.body, e.sub);
    if (len < 2) return EdgePick{};
    const int k = in.Pick(len);
    e.u = ring[k];
    e.v = ring[k + 1 < len ? k + 1 : 0];
    return e;
}

// A point near the edge: t along it (beyond the ends too) and an offset across it, in metres.
TPoint NearEdge(const ModelState& m, const EdgePick& e, Bytes& in) {
    const TPoint a = NodePoint(m.nodes[e.u]);
    const TPoint b = NodePoint(m.nodes[e.v]);
    // t = -0.2 + 1.4 * Unit, so a unit value of 0.5 gives the midpoint. The offset is added to x
    // and subtracted from z, which moves the point diagonally by up to 3 m times Signed.
    const double t = -0.2 + 1.4 * in.Unit();
    const double off = 3.0 * in.Signed();
    return {a.x + t * (b.x - a.x) + off, a.z + t * (b.z - a.z) - off};
}

// A point in the box (strictly inside when `inside`), or sometimes exactly on a node.
TPoint BoxPoint(const ModelState& m, Bytes& in, bool inside) {
    const std::uint8_t kind = in.U8();
    // Byte values below 32 (one in eight) aim at a node's exact position, to reach
    // coincident-point cases. When a point strictly inside the box is required, a node on or
    // outside the box edge falls through to a box fraction instead.
    if (kind < 32) {
        const Tnode& n = m.nodes[in.Pick(static_cast<int>(m.nodes.size()))];
        const bool strictlyInside =
            n.x > m.box.left && n.x < m.box.right && n.z > m.box.top && n.z < m.box.bottom;
        if (!inside || strictlyInside) return {n.x, n.z};
    }
    // Inside fractions run from 0.001 to 0.999, which keeps points off the edges: in a box from 0
    // to 1000 m, x lies between 1 and 999.
    const double fx = inside ? 0.001 + 0.998 * in.Unit() : in.Unit();
    const double fz = inside ? 0.001 + 0.998 * in.Unit() : in.Unit();
    return {m.box.left + fx * (m.box.right - m.box.left),
            m.box.top + fz * (m.box.bottom - m.box.top)};
}

double ScaleFactor(Bytes& in) {
    // The scale factors reach the extremes of 1000 and 0.001 as well as near-unit values.
    static const double kScales[] = {1.0, 3.0, 0.25, 1000.0, 0.001};
    return kScales[in.Pick(5)];
}

// ---------------------------------------------------------------------------------------------
// Operations, each the whole gesture of the editor.

enum Op {
    kAddNode,
    kDeleteNode,
    kMoveNode,
    kMoveBody,
    kMoveRing,
    kCouple,
    kUncouple,
    kDivide,
    kDeleteRing,
    kUncoupleRing,
    kDrawPolygon,
    kDrawSubPolygon,
    kBox,
    kFix,
    // kOpCount sizes kOpNames and bounds the operation pick, so the names must follow the order of
    // the enumerators.
    kOpCount
};
const char* const kOpNames[kOpCount] = {"add node",           "delete node",
                                        "move node",          "move body",
                                        "move sub-polygon",   "couple",
                                        "uncouple",           "divide",
                                        "delete sub-polygon", "uncouple sub-polygon",
                                        "draw polygon",       "draw sub-polygon",
                                        "model box",          "fix node"};

bool AddNodeGesture(ModelState& m, Bytes& in) {
    const EdgePick e = PickEdge(m, in);
    // A ring with fewer than two walked nodes has no edge. The gesture is refused before anything
    // is touched.
    if (e.u < 0) return false;
    const TPoint p = NearEdge(m, e, in);
    const double sx = ScaleFactor(in);
    const double sz = ScaleFactor(in);
    return TryEdit(m, [&](ModelState& s) {
        if (!AddNode(e.u, e.v, e.body, sx, sz, p, s.bodies, s.nodes)) return false;
        const int added = static_cast<int>(s.nodes.size()) - 1;
        s.nodes[added].border = BorderCode(added, s.bodies, s.nodes, s.box);
        return true;
    });
}

bool DeleteNodeGesture(ModelState& m, Bytes& in) {
    const int n = in.Pick(static_cast<int>(m.nodes.size()));
    int body = -1;
    // A node found in no body is refused without TryEdit, so the model stays as it was.
    if (!FindBodyOfNode(n, m.bodies, body)) return false;
    return TryEdit(m, [&](ModelState& s) { return DeleteNode(n, body, s.bodies, s.nodes); });
}

bool MoveNodeGesture(ModelState& m, Bytes& in) {
    const int n = in.Pick(static_cast<int>(m.nodes.size()));
    const TPoint to =
        in.Flag() ? BoxPoint(m, in, false)
                  : TPoint{m.nodes[n].x + 80 * in.Signed(), m.nodes[n].z + 40 * in.Signed()};
    if (m.nodes[n].fixed) return false;
    int body = -1;
    if (!FindBodyOfNode(n, m.bodies, body)) return false;
    bool borderDrag = false;
    // A border node is first clamped at its current position. If that fails, the drag is refused;
    // otherwise the target is clamped again inside TryEdit, on the copy.
    if (m.nodes[n].border != kBorderFree) {
        double x = m.nodes[n].x, z = m.nodes[n].z;
        if (!ClampBorderNode(n, m.topo, m.topoPresent != 0, m.bodies, m.nodes, x, z, m.box))
            return false;
        borderDrag = true;
    }
    return TryEdit(m, [&](ModelState& s) {
        double x = to.x, z = to.z;
        if (borderDrag)
            ClampBorderNode(n, s.topo, s.topoPresent != 0, s.bodies, s.nodes, x, z, s.box);
        s.nodes[n].x = x;
        s.nodes[n].z = z;
        return PlaceMovedNodes({n}, body, kMovedCheckFull, s.topoPresent != 0, s.bodies, s.nodes);
    });
}

bool MoveRingGesture(ModelState& m, Bytes& in, bool wholeBody) {
    const int body = in.Pick(static_cast<int>(m.bodies.size()));
    const int sub = in.Pick(static_cast<int>(m.bodies[body].size()));
    // Body 0, ring 0 is the background ring. Picking it is refused, as the editor offers no way to
    // pick it.
    if (body == 0 && sub == 0) return false; // the background ring is never picked
    const MovableNodes moved = wholeBody
                                   ? MovableNodesOfBody(true, body, m.bodies, m.nodes)
                                   : MovableNodesOfSubPolygon(true, body, sub, m.bodies, m.nodes);
    // The outer check alone is used only for a whole body whose nodes are all free. A single ring,
    // or a body with any tied node, gets the full check.
    const int mode = wholeBody && moved.allFree ? kMovedCheckOuter : kMovedCheckFull;
    const double dx = 200 * in.Signed(), dz = 100 * in.Signed();
    return TryEdit(m, [&](ModelState& s) {
        for (const std::int32_t n : moved.nodes) {
            s.nodes[n].x += dx;
            s.nodes[n].z += dz;
        }
        return PlaceMovedNodes(moved.nodes, body, mode, s.topoPresent != 0, s.bodies, s.nodes);
    });
}

bool CoupleGesture(ModelState& m, Bytes& in) {
    const int a = in.Pick(static_cast<int>(m.nodes.size()));
    const int b = in.Pick(static_cast<int>(m.nodes.size()));
    // Only node a moves, so it must be unfixed and free of the border. It is placed onto b,
    // checked, and then merged with b.
    if (m.nodes[a].fixed || m.nodes[a].border != kBorderFree) return false;
    int bodyA = -1, bodyB = -1;
    if (!FindBodyOfNode(a, m.bodies, bodyA) || !FindBodyOfNode(b, m.bodies, bodyB)) return false;
    return TryEdit(m, [&](ModelState& s) {
        s.nodes[a].x = s.nodes[b].x;
        s.nodes[a].z = s.nodes[b].z;
        if (!CheckMovedNodes({a}, bodyA, kMovedCheckFull, s.bodies, s.nodes)) return false;
        if (!CoupleNodes(a, b, bodyA, bodyB, s.bodies, s.nodes)) return false;
        // Removing a shifts every higher index down by one. For example, a = 3 and b = 7 leave the
        // kept node at index 6, while a = 7 and b = 3 leave it at 3.
        const int kept = a < b ? b - 1 : b;
        s.nodes[kept].border = BorderCode(kept, s.bodies, s.nodes, s.box);
        return true;
    });
}

bool UncoupleGesture(ModelState& m, Bytes& in) {
    const int n = in.Pick(static_cast<int>(m.nodes.size()));
    int body = -1;
    if (!FindBodyOfNode(n, m.bodies, body)) return false;
    return TryEdit(m, [&](ModelState& s) { return UncoupleNode(n, body, s.bodies, s.nodes); });
}

bool DivideGesture(ModelState& m, Bytes& in) {
    const int body = in.Pick(static_cast<int>(m.bodies.size()));
    const int sub = in.Pick(static_cast<int>(m.bodies[body].size()));
    const arofintM& ring = m.bodies[body][sub].nodes;
    // The two ends are drawn independently from the ring, so they may be the same node.
    const int a = ring[in.Pick(static_cast<int>(ring.size()))];
    const int b = ring[in.Pick(static_cast<int>(ring.size()))];
    return TryEdit(m, [&](ModelState& s) {
        std::int32_t shape = 0;
        return DividePolygon(a, b, body, shape, s.bodies, s.nodes);
    });
}

bool RingGesture(ModelState& m, Bytes& in, bool remove) {
    const int body = in.Pick(static_cast<int>(m.bodies.size()));
    const int sub = in.Pick(static_cast<int>(m.bodies[body].size()));
    return TryEdit(m, [&](ModelState& s) {
        return remove ? DeleteSubPolygon(sub, body, s.bodies, s.nodes)
                      : UncoupleSubPolygon(sub, body, s.bodies, s.nodes);
    });
}

// "Add polygon": clicks strictly inside the box, each tested while drawing; the ring closes by
// a click on its first point (no test of the closing segment) or by a right press (tested).
bool DrawPolygonGesture(ModelState& m, Bytes& in) {
    const int clicks = 2 + in.Pick(6);
    arofcomplexM pts;
    for (int i = 0; i < clicks; ++i) {
        pts.push_back(BoxPoint(m, in, true));
        // A click that fails the drawing test is dropped, as the editor ignores it. The closing
        // segment is tested only on a right press, inside TryEdit.
        if (!CheckPolygonPoint(pts, m.bodies, m.nodes, false)) pts.pop_back();
    }
    const bool rightPress = in.Flag();
    return TryEdit(m, [&](ModelState& s) {
        if (rightPress && !CheckPolygonPoint(pts, s.bodies, s.nodes, true)) return false;
        return AddPolygon(pts, s.bodies, s.nodes);
    });
}

// The start or end node of "Add sub-polygon to other": an outline node of the body, or a node
// inserted into one of its outer edges. -1 when there is none.
int OutlineNode(ModelState& s, int body, Bytes& in) {
    // Runs on the copy inside TryEdit because it may insert a node, and a refusal must discard
    // that insertion.
    const int sub = in.Pick(static_cast<int>(s.bodies[body].size()));
    const arofintM& ring = s.bodies[body][sub].nodes;
    const int len = RingWalkLength(s.bodies, body, sub);
    if (len < 2) return -1;
    const int k = in.Pick(len);
    const int u = ring[k];
    const int v = ring[k + 1 < len ? k + 1 : 0];
    // An edge with a node of status 2 or higher gives no start or end node.
    if (s.nodes[u].status >= 2 || s.nodes[v].status >= 2) return -1;
    if (in.Flag()) return u;
    // t from 0.05 to 0.95 keeps the inserted node at least 5 % of the edge away from either end.
    const double t = 0.05 + 0.9 * in.Unit();
    const TPoint p{s.nodes[u].x + t * (s.nodes[v].x - s.nodes[u].x),
                   s.nodes[u].z + t * (s.nodes[v].z - s.nodes[u].z)};
    if (!AddNode(u, v, body, 1, 1, p, s.bodies, s.nodes)) return -1;
    return static_cast<int>(s.nodes.size()) - 1;
}

bool DrawSubPolygonGesture(ModelState& m, Bytes& in) {
    const int body = in.Pick(static_cast<int>(m.bodies.size()));
    // Only the point count is read here. The remaining bytes are consumed inside the lambda
    // through the captured reader.
    const int points = in.Pick(5);
    return TryEdit(m, [&](ModelState& s) {
        const int a = OutlineNode(s, body, in);
        if (a < 0) return false;
        arofcomplexM pts{NodePoint(s.nodes[a])};
        for (int i = 0; i < points; ++i) {
            pts.push_back(BoxPoint(s, in, true));
            if (!CheckPolygonPoint(pts, s.bodies, s.nodes, false)) pts.pop_back();
        }
        // The node count is recorded so that a node inserted by the second OutlineNode is
        // detected. Only in that case is the new last segment tested.
        const std::size_t before = s.nodes.size();
        const int b = OutlineNode(s, body, in);
        if (b < 0 || b == a) return false;
        pts.push_back(NodePoint(s.nodes[b]));
        if (s.nodes.size() != before && !CheckPolygonPoint(pts, s.bodies, s.nodes, false))
            return false;
        // Non-background bodies are closed in one fixed direction, with no choice offered.
        if (body > 0) return AddSubPolygonToOther(a, b, body, false, pts, s.bodies, s.nodes);

        // The background closes either way: both are tried, the user picks one.
        const ModelState copy = s;
        const bool d = AddSubPolygonWithBorders(a, b, 0, true, pts, s.bodies, s.nodes, s.box);
        s = copy;
        const bool r = AddSubPolygonWithBorders(a, b, 0, false, pts, s.bodies, s.nodes, s.box);
        const bool answerNo = in.Flag();
        // When both directions succeed, answerNo selects the true direction; when only the true
        // direction succeeds, it is taken. Otherwise the false result stands. Example: r = false
        // and d = true reruns the true direction on the restored copy.
        if ((r && d && answerNo) || (!r && d)) {
            s = copy;
            return AddSubPolygonWithBorders(a, b, 0, true, pts, s.bodies, s.nodes, s.box);
        }
        return r;
    });
}

bool BoxGesture(ModelState& m, Bytes& in) {
    // Byte values below 64 (a quarter of them) skip the rebuild. The box top is kept, while left,
    // right and bottom move by up to 300, 300 and 200 m.
    const bool skipRebuild = in.U8() < 64;
    const double left = m.box.left + 300 * in.Signed();
    const double right = m.box.right + 300 * in.Signed();
    const double bottom = m.box.bottom + 200 * in.Signed();
    return TryEdit(m, [&](ModelState& s) {
        return ChangeModelBox(s, skipRebuild, ModelBox{left, right, s.box.top, bottom});
    });
}

bool FixGesture(ModelState& m, Bytes& in) {
    const int n = in.Pick(static_cast<int>(m.nodes.size()));
    // The toggle is applied directly and returns true, so the refusal comparison never runs for
    // it. The next step's image includes the new flag.
    m.nodes[n].fixed = m.nodes[n].fixed ? 0 : 1;
    return true;
}

bool RunOp(Op op, ModelState& m, Bytes& in) {
    switch (op) {
    case kAddNode:
        return AddNodeGesture(m, in);
    case kDeleteNode:
        return DeleteNodeGesture(m, in);
    case kMoveNode:
        return MoveNodeGesture(m, in);
    case kMoveBody:
        return MoveRingGesture(m, in, true);
    case kMoveRing:
        return MoveRingGesture(m, in, false);
    case kCouple:
        return CoupleGesture(m, in);
    case kUncouple:
        return UncoupleGesture(m, in);
    case kDivide:
        return DivideGesture(m, in);
    case kDeleteRing:
        return RingGesture(m, in, true);
    case kUncoupleRing:
        return RingGesture(m, in, false);
    case kDrawPolygon:
        return DrawPolygonGesture(m, in);
    case kDrawSubPolygon:
        return DrawSubPolygonGesture(m, in);
    case kBox:
        return BoxGesture(m, in);
    case kFix:
        return FixGesture(m, in);
    default:
        return false;
    }
}

// The forward run on a copy of the model: finite anomalies at points above the ground.
void CheckForward(const ModelState& m, const std::string& log) {
    Survey survey;
    survey.gravityPresent = true;
    survey.magneticPresent = true;
    survey.inclination = 60;
    survey.declination = 10;
    survey.profileAzimuth = 30;
    survey.topographyPresent = m.topoPresent != 0;
    survey.topography = m.topo;
    // Eleven stations are placed from 50 m left of the box to 50 m right of it, 1 m above the box
    // top. For a box from 0 to 1000 m, x runs -50, 60, and so on up to 1050.
    for (int i = 0; i <= 10; ++i) {
        ObservationRecord r;
        r.x = m.box.left - 50 + i * (m.box.right - m.box.left + 100) / 10;
        r.z = m.box.top - 1;
        survey.gravity.push_back(r);
        survey.magnetic.push_back(r);
    }
    // RunForward takes a non-const model, so it runs on a copy and the edited model is left
    // untouched.
    ModelState view = m;
    ForwardState state;
    const ForwardReport report = RunForward(survey, view, state);
    // A report that is not ok ends the check without testing the values.
    if (!report.ok()) return; // an observation point on a node: reported, not a result
    for (const tdata* set : {&survey.gravity, &survey.magnetic})
        for (const ObservationRecord& r : *set)
            if (!std::isfinite(r.calculated)) Fail(log, "the forward run gave a non-finite value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser sets the default parameter slots once per process, before any model
    // is built, so rings added by the operations get nonzero contrasts.
    static const bool defaults = [] {
        // Contrasts that make every body count in the forward run.
        Defpolparams()[kSlotDensity] = 0.3;
        Defpolparams()[kSlotSuscept] = 150.0;
        return true;
    }();
    (void)defaults;

    Bytes in(data, size);
    // Pick(3) selects starting model 0, 1 or 2, and the default case builds model 2.
    ModelState m = StartingModel(in.Pick(3));
    std::string log;
    {
        const WellFormedResult start = CheckModelWellFormed(m);
        if (!start.ok) Fail(log, "the starting model is not well formed: " + start.message);
    }
    // Runs at most 48 operations, stopping early when the input runs out.
    for (int step = 0; step < 48 && !in.Done(); ++step) {
        const auto op = static_cast<Op>(in.Pick(kOpCount));
        // The image is taken before the operation, so a refusal can be compared against it.
        const std::string before = Image(m);
        // The model dump is added to the log only when FUZZ_EDITING_SHOW is set, because building
        // it on every step is costly.
        const std::string shown = std::getenv("FUZZ_EDITING_SHOW") ? Describe(m) : std::string();
        const bool ok = RunOp(op, m, in);
        log += shown + std::to_string(step) + ": " + kOpNames[op] + (ok ? " done\n" : " refused\n");
        if (!ok) {
            if (Image(m) != before) Fail(log, "a refusal changed the model");
            continue;
        }
        const WellFormedResult r = CheckModelWellFormed(m);
        // On this failure the final model is appended to the log, so the report shows the
        // malformed nodes and rings.
        if (!r.ok) Fail(log + Describe(m), "not well formed: " + r.message);
        CheckForward(m, log);
    }
    return 0;
}
