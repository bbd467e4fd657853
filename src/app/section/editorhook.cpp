// Stand-ins for the editing gesture until the section editor provides it: no gesture is ever
// open, and the lock is only remembered.
#include "section/tpolygonchart.h"

namespace kv {

bool TPolygonChart::gestureOpen() const {
    return false;
}

void TPolygonChart::CancelGesture() {}

void TPolygonChart::setEditingLocked(bool locked) {
    m_editingLocked = locked;
}

} // namespace kv
