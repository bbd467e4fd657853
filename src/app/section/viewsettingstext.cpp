/*
 * Writes and reads the section view's settings line. ViewSettingsLine appends each field after a
 * blank: four colours, four margins in the order left, right, top, bottom, then the font text.
 * ReadViewSettingsLine splits a line into words and takes each field by its position in the Field
 * enum. A value whose word is absent or does not read keeps its old value. intField is the one
 * number reader for colours and margins.
 */
#include "section/viewsettingstext.h"

#include "numerics/numbers.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kv {

namespace {

// A margin beyond this (pixels) is a damaged value.
constexpr int kMaxMargin = 1000;

// Fields of the line, numbered from 0.
enum Field : int {
    // These positions must follow the write order in ViewSettingsLine; a mismatch would read each
    // field into its neighbour.
    kExternal = 0,
    kFixed,
    kInternal,
    kBorder,
    kLeft,
    kRight,
    kTop,
    kBottom,
    kFont,
};

// Reads word i as a number rounded to the nearest int, e.g. "12.6" gives 13. It gives nullopt when
// i is past the last word, when ParseFloat reports kMissing, or when the value is not finite or
// lies outside int's range.
std::optional<int> intField(const arofstrM& words, int i) {
    if (i >= static_cast<int>(words.size())) return std::nullopt;
    const double v = ParseFloat(words[static_cast<size_t>(i)]);
    if (v == kMissing || !std::isfinite(v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(std::lround(v));
}

} // namespace

QString ViewSettingsLine(const ViewSettingsValues& values) {
    const NodeColors& c = values.colors;
    const QMargins& m = values.margins;
    QString line;
    // The loop's order is the Field enum's order, which is what lets the reader find each field by
    // position.
    for (int v :
         {c.external, c.fixed, c.internal, c.border, m.left(), m.right(), m.top(), m.bottom()})
        line += QLatin1Char(' ') + QString::number(v);
    line += QLatin1Char(' ') + FontText(values.label.font, values.label.color);
    return line;
}

bool ReadViewSettingsLine(const QString& text, ViewSettingsValues& values) {
    const arofstrM words = SplitWords(text.toStdString());
    if (words.empty()) return false;
    NodeColors& c = values.colors;
    // Colours take any int that reads.
    for (auto [field, target] : {std::pair{kExternal, &c.external}, std::pair{kFixed, &c.fixed},
                                 std::pair{kInternal, &c.internal}, std::pair{kBorder, &c.border}})
        if (const auto v = intField(words, field)) *target = *v;
    QMargins& m = values.margins;
    // A margin counts only when it reads and lies within 0 .. kMaxMargin; otherwise the old margin
    // stays.
    auto margin = [&words](int field) {
        const std::optional<int> v = intField(words, field);
        return v && *v >= 0 && *v <= kMaxMargin ? v : std::nullopt;
    };
    // kRight is never read, so word 5 is passed over and the right margin keeps its value.
    if (const auto v = margin(kLeft)) m.setLeft(*v);
    if (const auto v = margin(kTop)) m.setTop(*v);
    if (const auto v = margin(kBottom)) m.setBottom(*v);
    // More than kFont words means the word at index 8 exists; a shorter line leaves the label font
    // untouched.
    if (static_cast<int>(words.size()) > kFont)
        ReadFontText(QString::fromStdString(words[kFont]), values.label);
    // True for any line with at least one word, even when no field read; "abc" returns true and
    // changes nothing.
    return true;
}

} // namespace kv
