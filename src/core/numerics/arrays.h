#pragma once
// The array types shared by every part of the core. All are zero-based, value-semantic and
// resizable; an empty array is valid everywhere.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// A point of the section: x along the profile (m), z depth (m, positive downward).
struct TPoint {
    double x = 0.0;
    double z = 0.0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

using arofintM = std::vector<std::int32_t>;
using arofdoubleM = std::vector<double>;
using arofcomplexM = std::vector<TPoint>;
using arofstrM = std::vector<std::string>;
using arofboolM = std::vector<bool>;
using ararofdoubleM = std::vector<std::vector<double>>;

// The missing-value marker: a value that is missing or failed to parse. Written as "*".
inline constexpr double kMissing = 123456789.0;

inline TPoint MakePoint(double x, double z) {
    return TPoint{x, z};
}

} // namespace kv
