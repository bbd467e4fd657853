/*
 * Skips kMissing entries: CountValid counts them out, and RobustMean keeps an enabled mask,
 * dropping one entry per pass and recomputing the mean over what remains.
 */
#include "numerics/stats.h"

#include <cmath>

namespace kv {

std::size_t CountValid(const arofdoubleM& values) {
    std::size_t count = 0;
    for (double v : values)
        if (v != kMissing) ++count;
    return count;
}

double RobustMean(const arofdoubleM& values) {
    if (CountValid(values) == 0) return kMissing;
    std::vector<char> enabled(values.size(), 1);
    double mean = kMissing;
    for (;;) {
        double sum = 0.0;
        std::size_t m = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (enabled[i] && values[i] != kMissing) {
                sum += values[i];
                ++m;
            }
        }
        // m is at least 1 here: the first pass has a valid entry, and later passes follow only
        // when m was 2 or more.
        mean = sum / static_cast<double>(m);
        if (m <= 1) break;

        // The farthest entry; none when every counted value equals the mean.
        std::size_t farthest = values.size();
        double farthestDistance = 0.0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!enabled[i] || values[i] == kMissing) continue;
            const double d = std::fabs(values[i] - mean);
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = i;
            }
        }
        if (farthest == values.size()) break;
        enabled[farthest] = 0;
        // Example: {10, 1, 2} gives mean 4.33, drops index 0 and stops, returning 4.33.
        if (farthest <= 1) break;
    }
    return mean;
}

} // namespace kv
