// Ring tools: "Delete sub-polygon" and "Uncouple sub-polygon from polygon". The ring under the
// pointer is outlined in red; the right press acts on it.
#include "model/editing.h"
#include "model/tryedit.h"
#include "section/tools/edittool.h"
#include "section/tpolygonchart.h"

namespace kv {

void RingPickTool::move(int /*mode*/, TPoint p) {
    m_editor.highlightRingAt(p);
}

bool RingPickTool::press(int mode, EditButton button, TPoint /*p*/) {
    EditState& s = m_editor.state();
    if (button != EditButton::Right || s.body < 0 || s.sub < 0) return false;
    ModelState& m = m_editor.model();
    const int body = s.body, sub = s.sub;
    const bool ok = TryEdit(m.bodies, m.nodes, [&](AllSpolygon& b, Tnodes& n) {
        return mode == kModeDeleteSubPolygon ? DeleteSubPolygon(sub, body, b, n)
                                             : UncoupleSubPolygon(sub, body, b, n);
    });
    if (ok) {
        s.highlightId = -1; // the rebuild gives every shape its own outline
        m_editor.view().RebuildShapes();
    }
    return ok;
}

} // namespace kv
