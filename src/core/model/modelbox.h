#pragma once
// The change of the model box on the live model.
//
// Units: metres; z is depth and grows downward, so `bottom` is the largest z of the box.

#include <functional>

#include "model/model.h"

namespace kv {

// Rebuilds the background ring and the box and topography nodes for a changed box (the
// background operation RebuildBackground does this). It is called with the model still holding
// the old box, the old box and the box being applied, before any node is moved.
using BackgroundRebuild =
    std::function<void(ModelState& model, const ModelBox& oldBox, const ModelBox& newBox)>;

// Applies a new model box. Each bound is accepted only while the model still fits it, otherwise
// it silently keeps its old value:
// - `left` only if it is not greater than the smallest x of the free nodes (border 0), nor at
//   or right of a node on the bottom (border 3);
// - `right` only if it is not less than the largest free x, nor at or left of a bottom node;
// - `bottom` only if it is not less than the largest free z, nor at or above a node on the left
//   or right side (border 1, 5).
// The top of the model's box is never changed (box.top is not read: the ground surface or the
// original top bounds the area). Unless skipRebuild is set, `rebuild` (when given) then rebuilds
// the background for the box being applied; finally the box is stored and the border nodes are
// moved onto it (MoveBorderNodes). Returns false, changing nothing, when the accepted bounds
// would leave no area (left >= right or bottom <= top).
bool ChangeModelBox(ModelState& model, bool skipRebuild, const ModelBox& box,
                    const BackgroundRebuild& rebuild = {});

} // namespace kv
