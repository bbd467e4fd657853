/*
 * Converts brush, pen and gradient settings to one-line lists of integers joined by a separator
 * for each form, and back. Each encoder passes its struct's members to Join in declaration order.
 * Each decoder reads the same count with Split and builds the struct by position, so reordering
 * the members of a struct breaks both directions.
 */
#include "io/styletext.h"

#include <array>
#include <cstddef>

#include "numerics/numbers.h"

namespace kv {

namespace {

// Puts the separator only between fields: {16777215, 1} with '#' gives "16777215#1".
template <std::size_t N>
std::string Join(const std::array<std::int32_t, N>& fields, char separator) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += separator;
        text += std::to_string(fields[i]);
    }
    return text;
}

// The first N integers of the text once every separator is a blank; false when there are fewer.
template <std::size_t N>
bool Split(std::string_view text, char separator, std::array<std::int32_t, N>& fields) {
    // The copy is needed because the view cannot be changed when separators are turned into
    // blanks.
    std::string line(text);
    for (char& c : line) {
        if (c == separator) c = ' ';
    }
    const arofintM values = SplitInts(line, 0);
    // On failure nothing is written to fields.
    if (values.size() < N) return false;
    for (std::size_t i = 0; i < N; ++i) fields[i] = values[i];
    return true;
}

} // namespace

std::string EncodeBrush(const BrushText& b) {
    return Join(std::array<std::int32_t, 2>{b.color, b.style}, '#');
}

std::string EncodePen(const PenText& p) {
    return Join(std::array<std::int32_t, 7>{p.color, p.smallDots, p.endStyle, p.visible, p.style,
                                            p.mode, p.width},
                '&');
}

std::string EncodeGradient(const GradientText& g) {
    return Join(std::array<std::int32_t, 8>{g.balance, g.direction, g.radialX, g.midColor,
                                            g.endColor, g.radialY, g.startColor, g.visible},
                '$');
}

std::optional<BrushText> DecodeBrush(std::string_view text) {
    std::array<std::int32_t, 2> f{};
    if (!Split(text, '#', f)) return std::nullopt;
    return BrushText{f[0], f[1]};
}

std::optional<PenText> DecodePen(std::string_view text) {
    std::array<std::int32_t, 7> f{};
    if (!Split(text, '&', f)) return std::nullopt;
    // Positions follow PenText's member order, the order EncodePen writes, so a decoded pen equals
    // the pen that was encoded.
    return PenText{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

std::optional<GradientText> DecodeGradient(std::string_view text) {
    std::array<std::int32_t, 8> f{};
    if (!Split(text, '$', f)) return std::nullopt;
    return GradientText{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

} // namespace kv
