// Stand-ins for the undo store's hooks of the section view until the store is built: a committed
// change keeps no snapshot and a step back does nothing.
#include "section/tpolygonchart.h"

namespace kv {

void TPolygonChart::PushUndo() {}

void TPolygonChart::Undo() {}

} // namespace kv
