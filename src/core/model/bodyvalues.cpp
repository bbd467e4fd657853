/*
 * Reads the entries for a ring's strike extent, Koenigsberger ratio and remanent inclination and
 * declination, and writes numbers back as text. Each reader trims the entry and settles an empty
 * one by its flag. It then parses the rest with FiniteNumber and checks the field's range. It
 * returns either the value or the reason the entry was refused.
 */
#include "model/bodyvalues.h"

#include "numerics/numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

bool IsInfinityWord(std::string_view t) {
    // Only a leading '+' is dropped, so "-inf" is not taken as infinity here and goes on to
    // FiniteNumber.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t == "\xE2\x88\x9E") return true; // the sign for infinity
    std::string lower(t);
    // Lowercasing lets "INF" and "Infinity" match as well.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "inf" || lower == "infinity";
}

// A finite number as the dialogs read one (ParseFloat: "," as the decimal point), or nullopt.
std::optional<double> FiniteNumber(std::string_view t) {
    const double v = ParseFloat(t);
    if (v == kMissing && t != "123456789") return std::nullopt;
    // NaN and infinities are refused here, so an infinite strike extent can come only through
    // IsInfinityWord or the empty-entry flag.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

EntryReading Refused(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

} // namespace

EntryReading ReadStrikeExtent(std::string_view text, bool emptyIsInfinite) {
    const std::string_view t = Trimmed(text);
    constexpr const char* kWhy = "is not a strike extent (a number of m > 0, or inf)";
    if (t.empty()) return emptyIsInfinite ? EntryReading{kInfinity, {}} : Refused(kWhy);
    if (IsInfinityWord(t)) return {kInfinity, {}};
    const std::optional<double> v = FiniteNumber(t);
    // Zero and negative extents are refused, so "0" fails while "2,5" gives 2.5.
    if (!v || *v <= 0.0) return Refused(kWhy);
    return {v, {}};
}

EntryReading ReadKoenigsbergerRatio(std::string_view text, bool emptyIsDefault) {
    const std::string_view t = Trimmed(text);
    constexpr const char* kWhy = "is not a Koenigsberger ratio (a number >= 0)";
    if (t.empty()) return emptyIsDefault ? EntryReading{0.0, {}} : Refused(kWhy);
    const std::optional<double> v = FiniteNumber(t);
    // Zero is a valid ratio; only negative values are refused.
    if (!v || *v < 0.0) return Refused(kWhy);
    return {v, {}};
}

EntryReading ReadRemanentInclination(std::string_view text, bool emptyIsDefault) {
    const std::string_view t = Trimmed(text);
    constexpr const char* kWhy = "is not an inclination (a number of degrees from -90 to 90)";
    if (t.empty()) return emptyIsDefault ? EntryReading{0.0, {}} : Refused(kWhy);
    const std::optional<double> v = FiniteNumber(t);
    // Both bounds are inclusive, so 90 passes and 90.5 is refused.
    if (!v || *v < -90.0 || *v > 90.0) return Refused(kWhy);
    return {v, {}};
}

EntryReading ReadRemanentDeclination(std::string_view text, bool emptyIsDefault) {
    const std::string_view t = Trimmed(text);
    constexpr const char* kWhy = "is not a declination (a number of degrees)";
    if (t.empty()) return emptyIsDefault ? EntryReading{0.0, {}} : Refused(kWhy);
    const std::optional<double> v = FiniteNumber(t);
    // Any finite angle passes and is not brought into a range, so 400 stays 400.
    if (!v) return Refused(kWhy);
    return {v, {}};
}

std::string ExactNumberText(double v, std::string_view infinity) {
    // Negative infinity gets a '-' before the given word, as in "-inf".
    if (std::isinf(v)) return (v < 0 ? "-" : "") + std::string(infinity);
    if (v == 0.0) return "0"; // also -0
    char buf[32];
    // to_chars without a format gives the shortest text that parses back to the same double.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

} // namespace kv
