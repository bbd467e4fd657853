#pragma once
// The restorable state of a model as text, for tests that compare states: the model block
// without the shape ids, which the section view renumbers at every redraw.

#include "io/modelblock.h"
#include "model/model.h"

#include <string>

namespace kv::test {

inline std::string ModelText(ModelState model) {
    for (SPolygon& body : model.bodies)
        for (Polygon& ring : body) ring.params[kSlotShapeId] = std::int32_t{-1};
    return WriteModelBlock(model);
}

} // namespace kv::test
