#pragma once
// The change of the model box on the live model.
//
// Units: metres; z is depth and grows downward, so `bottom` is the largest z of the box.

#include "model/model.h"

namespace kv {

// Applies a new model box. Each bound is accepted only while the model still fits it, otherwise
// it silently keeps its old value:
// - `left` only if it is not greater than the smallest x of the free nodes (border 0), nor at
//   or right of a node on the bottom (border 3);
// - `right` only if it is not less than the largest free x, nor at or left of a bottom node;
// - `bottom` only if it is not less than the largest free z, nor at or above a node on the left
//   or right side (border 1, 5).
// The top of the model's box is never changed (box.top is not read: the ground surface or the
// original top bounds the area). Unless skipRebuild is set, the background is then rebuilt for the
// box being applied (RebuildBackground); finally the box is stored and the border nodes are moved
// onto it (MoveBorderNodes). After a rebuild, nodes added by editing that no ring holds any more
// are removed. Returns false, changing nothing, when the accepted bounds would leave no area (left
// >= right or bottom <= top), or when the model was well formed and the change would break it
// (CheckModelWellFormed): moved border nodes can turn a ring over, let edges cross or leave a ring
// outside the box.
bool ChangeModelBox(ModelState& model, bool skipRebuild, const ModelBox& box);

} // namespace kv
