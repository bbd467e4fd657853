#pragma once
// Small routines on the shared arrays: filling, copying and swapping. (MakePoint is in arrays.h.)

#include "numerics/arrays.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kv {

// An entry of a list of texts that carry an integer each (a name and its index), as sorted by
// the lists of the program.
struct TextItem {
    std::string text;
    std::int32_t value = 0;
    friend bool operator==(const TextItem&, const TextItem&) = default;
};

inline void FillBools(arofboolM& values, bool value) {
    values.assign(values.size(), value);
}

inline void FillInts(arofintM& values, std::int32_t value) {
    values.assign(values.size(), value);
}

inline arofintM CopyInts(const arofintM& values) {
    return values;
}

inline arofcomplexM CopyPoints(const arofcomplexM& points) {
    return points;
}

inline void SwapInt(std::int32_t& a, std::int32_t& b) {
    std::swap(a, b);
}

inline void SwapPoints(TPoint& a, TPoint& b) {
    std::swap(a, b);
}

// Exchanges two entries of a list being sorted, text and integer together.
inline void SwapItems(TextItem& a, TextItem& b) {
    std::swap(a, b);
}

} // namespace kv
