#pragma once
// Sets the process-wide parallel policy for the life of the object, so that a test can compute
// the same thing on one thread and split across several.

#include "numerics/parallel.h"

namespace kv::test {

class PolicyGuard {
public:
    explicit PolicyGuard(ParallelPolicy policy) : previous_(SetParallelPolicy(policy)) {}
    ~PolicyGuard() { SetParallelPolicy(previous_); }
    PolicyGuard(const PolicyGuard&) = delete;
    PolicyGuard& operator=(const PolicyGuard&) = delete;

private:
    ParallelPolicy previous_;
};

inline constexpr ParallelPolicy kOneThread{1, false};
// More threads than the machine may have, and splits of small runs as well, so that the chunk
// borders fall everywhere.
inline constexpr ParallelPolicy kSplitEverything{5, true};

} // namespace kv::test
