#pragma once
// The limits the readers of survey files, foreign tables and model blocks enforce, so that
// nothing a file holds can make the program take unbounded memory or compute with numbers
// the field formulas cannot take. The size of a file is bounded by kMaxTextFileBytes
// (io/textfile.h).

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// Largest magnitude of a coordinate (m) a file may give: x and elevations of observation points
// and topography, the model box and the nodes. A million kilometres is far beyond any survey;
// within it the gravity and magnetic formulas stay finite (their squares and products of
// coordinates are far from the range of a double, which ends near 1e308).
inline constexpr double kMaxCoordinate = 1e9;

inline bool CoordinateInRange(double v) {
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

// A bound as people write it: a power of ten from 1e4 on as "1e9" ("-1e9"), anything else as
// MessageNumber writes it ("2000").
std::string LimitText(double v);

// "-<limit> .. <limit>" for a symmetric range, a power of ten written short ("-1e9 .. 1e9").
std::string RangeText(double limit);

// "the <what> <v> m lies outside the coordinate range of -1e9 .. 1e9 m", v written in full
// (MessageNumber: 1000000000.1, 1e+308).
std::string CoordinateMessage(std::string_view what, double v);

// A model block may make the reader take at most this many bytes of memory per byte of the
// block's text (plus kModelMemorySlack). Blocks of the program's own writer take at most about
// 17 (a ring with 3 nodes and 20 items "*": 50 bytes of text, 850 of memory); a block of
// many tiny rings is refused instead of taking gigabytes.
inline constexpr std::size_t kModelMemoryPerByte = 32;
inline constexpr std::size_t kModelMemorySlack = 1u << 20;

// Duplicate topography points reported one by one; further ones are counted in one last report.
inline constexpr std::size_t kMaxDuplicateReports = 20;

} // namespace kv
