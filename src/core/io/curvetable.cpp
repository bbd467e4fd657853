#include "io/curvetable.h"

#include "io/scitext.h"

namespace kv {

namespace {

void AppendCurves(std::string& out, std::string_view header, const tdata& data) {
    out += header;
    out += "\r\n";
    for (const ObservationRecord& r : data) {
        AppendSciText(out, r.x);
        out += ' ';
        AppendSciText(out, r.observed);
        out += ' ';
        AppendSciText(out, r.calculated);
        out += "\r\n";
    }
}

} // namespace

std::string CurveTableText(const Survey& survey) {
    std::string out;
    out.reserve(80 + 74 * (survey.gravity.size() + survey.magnetic.size()));
    if (survey.gravityPresent) AppendCurves(out, kGravityCurveHeader, survey.gravity);
    if (survey.magneticPresent) AppendCurves(out, kMagneticCurveHeader, survey.magnetic);
    return out;
}

IoResult WriteCurveTable(const std::filesystem::path& path, const Survey& survey) {
    return ReplaceFileAtomically(path, CurveTableText(survey));
}

} // namespace kv
