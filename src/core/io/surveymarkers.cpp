#include "io/surveymarkers.h"

#include <array>
#include <cstdint>
#include <cstring>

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
    // Sixteen bytes at a time with the compiler's portable vector types: number lines are the
    // bulk of a survey file, and every search for a section passes over them.
    using Bytes = unsigned char __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 16 <= line.size(); i += 16) {
        Bytes c;
        std::memcpy(&c, line.data() + i, sizeof c);
        const auto digit = static_cast<Bytes>(c - '0') < 10;
        const auto sign = static_cast<Bytes>(c - '+') < 4; // + , - .
        const auto blank = (c == ' ') | (c == '\t') | (c == '\r');
        const auto exponent = (c | 0x20) == 'e';
        const auto plain = digit | sign | blank | exponent; // all bits set where plain
        std::uint64_t halves[2];
        std::memcpy(halves, &plain, sizeof halves);
        if ((halves[0] & halves[1]) != ~std::uint64_t{0}) return false;
    }
    for (; i < line.size(); ++i)
        if (!kNumberLineBytes[static_cast<unsigned char>(line[i])]) return false;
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
