#pragma once
// Topography points with a repeated x, as the readers of the survey file and of the profile
// layout find them. Two x values are the same point when they are written alike in the file's
// 15-digit scientific form (io/scitext.h), so that a survey the program opened keeps all its
// points when it is saved and opened again.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kv {

class TopographyRepeats {
public:
    // True when x was seen before (the point is skipped and counted for a report).
    bool Repeated(double x);
    // "Two elevation for one point <x>" for the first kMaxDuplicateReports repeats (x with 0
    // digits), then one report counting the rest:
    // "Two elevation for one point: <n> more repeated points were skipped".
    void Report(std::vector<std::string>& reports) const;

private:
    std::set<double> seen_; // x as written
    std::vector<double> repeats_;
    std::size_t more_ = 0;
};

} // namespace kv
