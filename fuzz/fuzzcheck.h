#pragma once
// What the fuzz targets share: a failed property prints what went wrong and aborts, so that
// libFuzzer records the input as a finding; and the open + save + reopen round trip of a survey.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forward/survey.h"
#include "forward/surveysetup.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"
#include "model/model.h"

namespace kv::fuzz {

// Reads the input front to back; past its end every read gives 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    int Pick(int count) { return count <= 0 ? 0 : static_cast<int>(U16() % count); }
    bool Flag() { return (U8() & 1) != 0; }
    double Unit() { return U16() / 65535.0; }               // 0 .. 1
    double Signed() { return (U16() - 32767.5) / 32767.5; } // -1 .. 1

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "\n*** property violated: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::abort();
}

inline void Check(bool ok, std::string_view what, std::string_view detail = {}) {
    if (!ok) Fail(what, detail);
}

// The first line where two texts differ, both versions, for the report of a failed round trip.
inline std::string FirstDifference(std::string_view a, std::string_view b) {
    std::size_t line = 1;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
        ++i;
    }
    const auto lineOf = [&](std::string_view t) {
        const std::size_t end = t.find('\n', start);
        return std::string(t.substr(start, end == std::string_view::npos ? t.npos : end - start));
    };
    return "line " + std::to_string(line) + ":\n  first:  " + lineOf(a) +
           "\n  second: " + lineOf(b);
}

// Opens the text as the Open command does (without modelling mode); when the file is opened, the
// survey with its model (the file's, or the background alone in the derived box) is saved as
// "observed with model", and the saved text must open again, without reports, and save to the
// same text: what the program accepts it keeps.
inline void CheckOpenSaveReopen(std::string_view text, SurveyFormat format) {
    Survey survey;
    OpenSurveyResult opened = OpenSurveyText(text, "input", format, survey);
    if (!opened.opened) return;
    const ModelBox box = opened.box; // Model setup left as it was
    const ModelState model = FinishOpenSurvey(opened, survey, box);

    const std::string first = SurveyFileText(survey, SurveyFileVariant::ObservedWithModel, model);
    Survey again;
    OpenSurveyResult reopened = OpenSurveyText(first, "saved", SurveyFormat::SurveyFile, again);
    Check(reopened.opened, "a saved survey does not open again", reopened.message + "\n" + first);
    Check(reopened.modelLoaded, "the saved model block is not found again", first);
    Check(reopened.reports.empty(), "reopening a saved survey reports",
          reopened.reports.empty() ? std::string() : reopened.reports.front());
    Check(again.gravity.size() == survey.gravity.size() &&
              again.magnetic.size() == survey.magnetic.size() &&
              again.topography.size() == survey.topography.size(),
          "reopening a saved survey changes a point count", first);
    const std::string second =
        SurveyFileText(again, SurveyFileVariant::ObservedWithModel, reopened.model);
    Check(first == second, "saving the reopened survey writes other text",
          FirstDifference(first, second));
}

} // namespace kv::fuzz
