// Ring tools: "Delete sub-polygon" and "Uncouple sub-polygon from polygon". The ring under the
// pointer is outlined in red; the right press acts on it.
#include "section/tools/ringtools.h"
#include "model/editing.h"
#include "model/tryedit.h"
#include "section/tpolygonchart.h"

namespace kv {

QString RingPickTool::caption(int mode) const {
    return mode == kModeDeleteSubPolygon ? QStringLiteral("Dele&te sub-polygon")
                                         : QStringLiteral("Uncouple sub-polygon &from polygon");
}

QString RingPickTool::instruction(int mode) const {
    return mode == kModeDeleteSubPolygon ? QStringLiteral("Use right-click to remove polygon")
                                         : QStringLiteral("Use right-click to uncouple polygon");
}

void RingPickTool::move(int /*mode*/, TPoint p) {
    m_ring = m_editor.highlightRingAt(p);
}

bool RingPickTool::press(int mode, EditButton button, TPoint /*p*/) {
    if (button != EditButton::Right || m_ring.body < 0 || m_ring.sub < 0) return false;
    ModelState& m = m_editor.model();
    const int body = m_ring.body, sub = m_ring.sub;
    const bool ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& n) {
        return mode == kModeDeleteSubPolygon ? DeleteSubPolygon(sub, body, b, n)
                                             : UncoupleSubPolygon(sub, body, b, n);
    });
    if (ok) {
        m_editor.forgetHighlight(); // the rebuild gives every shape its own outline
        m_editor.view().RebuildShapes();
    }
    return ok;
}

} // namespace kv
