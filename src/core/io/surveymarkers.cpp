#include "io/surveymarkers.h"

#include <array>

#include "io/modelblock.h"
#include "io/textfile.h"

namespace kv {

namespace {

// Bytes of a line that holds numbers only.
constexpr std::array<bool, 256> kNumberLineBytes = [] {
    std::array<bool, 256> t{};
    for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = true;
    for (const char c : {' ', '\t', '\r', '.', ',', '-', '+', 'E', 'e'})
        t[static_cast<unsigned char>(c)] = true;
    return t;
}();

} // namespace

bool IsPlainNumberLine(std::string_view line) {
    for (const char c : line)
        if (!kNumberLineBytes[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool IsModelBlockStartLine(std::string_view line) {
    return !IsPlainNumberLine(line) && line.find(kModelBlockStart) != std::string_view::npos;
}

bool StartsSurveySection(std::string_view line) {
    if (IsPlainNumberLine(line)) return false;
    return ContainsNoCase(line, kStartDataStem) || ContainsNoCase(line, kStartTopo) ||
           ContainsNoCase(line, kStartConfig) || IsModelBlockStartLine(line);
}

} // namespace kv
