#pragma once
// A model state as bytes: what a history of states keeps of each step. A model of 100 000 bodies
// takes about 90 MB as a ModelState and about a third of that as bytes, which also compress
// well, since rings of one model repeat their texts.
//
// The bytes come in two parts:
// - `state` holds everything that tells two states apart, so that two states are the same when
//   their `state` bytes are: the box, the topography, the nodes without their scratch fields,
//   every ring's nodes and parameter slots, and the values kept beside the model;
// - `extras` holds what is restored but not compared: the view's shape ids (slot kSlotShapeId,
//   renumbered at every redraw), the spare numbers, and which empty slots were the text "*"
//   (an empty slot and "*" are one stored value: the model block writes an empty slot as "*").
// Numbers are compared as bits: -0 and +0 differ, a NaN equals the same NaN.

#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace kv {

struct ModelSnapshot {
    std::string state;
    std::string extras;
};

// The bytes of a model and of values kept with it (for the window: the magnetic observed values).
ModelSnapshot EncodeModelSnapshot(const ModelState& model, const std::vector<double>& values);

// The model and values back from the bytes, node scratch fields zeroed. False (model and values
// unchanged) when the bytes are not a snapshot's.
bool DecodeModelSnapshot(std::string_view state, std::string_view extras, ModelState& model,
                         std::vector<double>& values);

} // namespace kv
