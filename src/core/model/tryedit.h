#pragma once
// Runs a model operation on the live model and puts the model back when the operation refuses.
// The operations of model/editing.h may change the model before they refuse; this is the one
// place that takes the copies and restores them.

#include <functional>
#include <utility>

#include "model/model.h"

namespace kv {

// op(bodies, nodes) -> bool. On false, bodies and nodes are restored from copies taken before
// the call (CopyModel, CopyNodes) and false is returned.
template <class Op> bool TryEdit(AllSpolygon& bodies, Tnodes& nodes, Op&& op) {
    AllSpolygon savedBodies = CopyModel(bodies);
    Tnodes savedNodes = CopyNodes(nodes);
    if (std::invoke(std::forward<Op>(op), bodies, nodes)) return true;
    bodies = std::move(savedBodies);
    nodes = std::move(savedNodes);
    return false;
}

// op(model) -> bool. On false the whole model state (bodies, nodes, box, topography) is restored.
template <class Op> bool TryEdit(ModelState& model, Op&& op) {
    ModelState saved = model;
    saved.nodes = CopyNodes(model.nodes);
    if (std::invoke(std::forward<Op>(op), model)) return true;
    model = std::move(saved);
    return false;
}

} // namespace kv
