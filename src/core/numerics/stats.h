#pragma once
// Statistics over arrays that may hold the missing-value marker kMissing; marked entries are
// skipped.

#include "numerics/arrays.h"

#include <cstddef>

namespace kv {

// The number of entries that are not kMissing.
std::size_t CountValid(const arofdoubleM& values);

// A central value that sheds outliers: the mean of the valid entries, then repeatedly the entry
// farthest from the current mean (the first of equal distances) is dropped and the mean taken
// again. The repetition stops when fewer than two entries were averaged, when no entry lies off
// the mean, or when the entry just dropped stood at index 0 or 1; the result is the last mean
// taken before that drop, so it is always the mean of entries still counted.
// kMissing when there is no valid entry.
double RobustMean(const arofdoubleM& values);

} // namespace kv
