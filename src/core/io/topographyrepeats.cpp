/*
 * Finds topography points whose x repeats. Repeated compares x by the value its written text reads
 * back as, keeps the first repeats for Report and counts the rest.
 */
#include "io/topographyrepeats.h"

#include "io/filelimits.h"
#include "io/scitext.h"
#include "io/surveyfile.h"
#include "numerics/numbers.h"

namespace kv {

bool TopographyRepeats::Repeated(double x) {
    // The value the file's text of x reads back as (-0 is written as 0).
    const double written = ParseFloat(SciText(x));
    // The insert succeeds only for a new written value, so the first point with a given x is never
    // a repeat.
    if (seen_.insert(written).second) return false;
    if (repeats_.size() < kMaxDuplicateReports) {
        repeats_.push_back(x);
    } else {
        ++more_;
    }
    return true;
}

void TopographyRepeats::Report(std::vector<std::string>& reports) const {
    for (double x : repeats_)
        reports.push_back(std::string(kDuplicateTopographyReport) + NumToText(0, 0, x));
    if (more_ > 0) {
        std::string last(kDuplicateTopographyReport);
        // The prefix's last character is dropped before ": " and the count are appended.
        last.pop_back();
        reports.push_back(last + ": " + std::to_string(more_) +
                          (more_ == 1 ? " more repeated point was skipped"
                                      : " more repeated points were skipped"));
    }
}

} // namespace kv
