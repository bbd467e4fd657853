#pragma once
// Round tick values for an axis or a colour bar, spaced so that their labels fill the axis to
// a comfortable degree in the font that will draw them.

#include "numerics/arrays.h"

#include <string_view>

namespace kv {

// Pixel sizes of texts in the font of the drawing surface. The drawing layer implements it with
// its font metrics; tests use fixed sizes.
struct TextMetrics {
    virtual ~TextMetrics();
    virtual double TextHeight(std::string_view text) const = 0;
    virtual double TextWidth(std::string_view text) const = 0;
};

// Ticks for a vertical axis `axisLength` pixels long showing lo .. hi (hi > lo, both finite).
// The step is a power of ten, or twice or half of one, chosen in at most seven tries so that the
// label heights (of "0123456789") fill about 0.7 of the axis. The ticks are the multiples of the
// step within lo .. hi (with a slack of 1e-10 step at both ends), in ascending order. When three
// label heights do not fit the axis the single tick (lo + hi)/2 is returned. No ticks when
// hi <= lo or a bound is not finite.
arofdoubleM NiceTicksVertical(const TextMetrics& metrics, double axisLength, double lo, double hi);

// The same for a horizontal axis, with the width of a template label of "0" digits (enough
// integer digits for lo and hi, and the decimals the step needs) and a target fill of 0.5.
arofdoubleM NiceTicksHorizontal(const TextMetrics& metrics, double axisLength, double lo,
                                double hi);

} // namespace kv
