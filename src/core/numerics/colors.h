#pragma once
// Colour ramps for palettes and colour scales. A colour is a Windows colour value 0x00BBGGRR:
// red + 256·green + 65536·blue.

#include "numerics/arrays.h"

#include <cstdint>
#include <functional>

namespace kv {

// Turns a colour that may name a system colour into plain RGB; supplied by the drawing layer.
using ColorToRgbFn = std::function<std::int32_t(std::int32_t)>;

// A ramp of n+1 colours through the key colours keys[0 .. k], spread evenly: key i sits at entry
// floor(n·i/k), and each channel between two keys is interpolated linearly and rounded (halves
// to even). When n <= k the result is keys[0 .. n] unchanged.
//
// Keys are passed through `toRgb` before they are mixed (without it only their low 24 bits
// count). The result always has n+1 entries for n >= 0 (none for n < 0): k is limited to the
// last key, a single key fills the ramp, and without keys the ramp is black.
arofintM InterpolateColors(int n, const arofintM& keys, int k, const ColorToRgbFn& toRgb = {});

} // namespace kv
