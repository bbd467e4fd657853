#pragma once
// A signed logarithmic scale that passes through zero, for colour scales of values of both signs.

namespace kv {

// s·log10(|v|/c + 1) with s = 1 for v >= 0 and -1 otherwise. The scale c > 0 is the magnitude
// where the scale turns from nearly linear to logarithmic; it has the unit of v.
double SymLog(double v, double c);

// The inverse of SymLog for the same c: s·(10^|y| - 1)·c with s the sign of y (1 for y >= 0).
double SymLogInverse(double y, double c);

} // namespace kv
