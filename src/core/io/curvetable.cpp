/*
 * Builds the curve table text and writes it to a file. CurveTableText reserves room for every
 * record of both sets, and AppendCurves writes each present set's header and its records through
 * AppendLines. For a large set, ParallelRanges formats the two halves into the output string and
 * into a second buffer, which is appended afterwards so record order holds. WriteCurveTable hands
 * the finished text to ReplaceFileAtomically.
 */
#include "io/curvetable.h"

#include "io/scitext.h"
#include "numerics/parallel.h"

namespace kv {

namespace {

// Bytes per record line: three fixed-width numbers, two blanks and CR LF.
constexpr std::size_t kLineBytes = 3 * kSciTextWidth + 4;

void AppendLines(std::string& out, const tdata& data, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const ObservationRecord& r = data[i];
        AppendSciText(out, r.x);
        out += ' ';
        AppendSciText(out, r.observed);
        out += ' ';
        AppendSciText(out, r.calculated);
        out += "\r\n";
    }
}

// A large set is formatted in two halves on two threads.
void AppendCurves(std::string& out, std::string_view header, const tdata& data) {
    out += header;
    out += "\r\n";
    // When the set is not split, the whole set is formatted on the calling thread.
    if (!SplitLargeText(kLineBytes * data.size())) {
        AppendLines(out, data, 0, data.size());
        return;
    }
    std::string second;
    // The first half appends straight to out, which already holds the header, so only the second
    // half needs its own buffer; each half writes to a different string.
    ParallelRanges(data.size(), 2, [&](std::size_t begin, std::size_t end, std::size_t half) {
        if (half == 0) {
            AppendLines(out, data, begin, end);
        } else {
            second.reserve(kLineBytes * (end - begin));
            AppendLines(second, data, begin, end);
        }
    });
    out += second;
}

} // namespace

std::string CurveTableText(const Survey& survey) {
    std::string out;
    // 80 bytes cover both headers and their line ends.
    out.reserve(80 + kLineBytes * (survey.gravity.size() + survey.magnetic.size()));
    if (survey.gravityPresent) AppendCurves(out, kGravityCurveHeader, survey.gravity);
    if (survey.magneticPresent) AppendCurves(out, kMagneticCurveHeader, survey.magnetic);
    return out;
}

IoResult WriteCurveTable(const std::filesystem::path& path, const Survey& survey) {
    return ReplaceFileAtomically(path, CurveTableText(survey));
}

} // namespace kv
