// The section view's settings line: node colours, margins and the label font, kept in the
// settings file between runs and edited by the section setup dialog.
#include "mainwindow/appsettings.h"
#include "numerics/numbers.h"
#include "section/fonttext.h"
#include "section/shapestyle.h"
#include "section/tpolygonchart.h"

#include <cmath>
#include <limits>
#include <optional>

namespace kv {

namespace {

// A margin beyond this (pixels) is a damaged value.
constexpr int kMaxMargin = 1000;

// Fields of the line, numbered from 0.
enum Field : int {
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

std::optional<int> intField(const arofstrM& words, int i) {
    if (i >= static_cast<int>(words.size())) return std::nullopt;
    const double v = ParseFloat(words[static_cast<size_t>(i)]);
    if (v == kMissing || !std::isfinite(v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(std::lround(v));
}

} // namespace

QString TPolygonChart::GetViewSettings() const {
    const NodeColors c = nodeColors();
    const QMargins m = chartMargins();
    QString line;
    for (int v :
         {c.external, c.fixed, c.internal, c.border, m.left(), m.right(), m.top(), m.bottom()})
        line += QLatin1Char(' ') + QString::number(v);
    line +=
        QLatin1Char(' ') + FontText(labelFont(), QColorToWinColor(layer(kShapesLayer).marksColor));
    return line;
}

void TPolygonChart::SetViewSettings(const QString& text) {
    const arofstrM words = SplitWords(text.toStdString());
    if (words.empty()) return;
    NodeColors c = nodeColors();
    for (auto [field, target] : {std::pair{kExternal, &c.external}, std::pair{kFixed, &c.fixed},
                                 std::pair{kInternal, &c.internal}, std::pair{kBorder, &c.border}})
        if (const auto v = intField(words, field)) *target = *v;
    setNodeColors(c);
    QMargins m = chartMargins();
    auto margin = [&words](int field) {
        const std::optional<int> v = intField(words, field);
        return v && *v >= 0 && *v <= kMaxMargin ? v : std::nullopt;
    };
    if (const auto v = margin(kLeft)) m.setLeft(*v);
    if (const auto v = margin(kTop)) m.setTop(*v);
    if (const auto v = margin(kBottom)) m.setBottom(*v);
    setChartMargins(m);
    if (static_cast<int>(words.size()) > kFont) {
        FontWithColor font{labelFont(), QColorToWinColor(layer(kShapesLayer).marksColor)};
        if (ReadFontText(QString::fromStdString(words[kFont]), font)) {
            setLabelFont(font.font);
            layer(kShapesLayer).marksColor = WinColorToQColor(font.color);
        }
    }
}

void TPolygonChart::ResetViewSettings() {
    SetViewSettings(m_defaultViewSettings);
}

void TPolygonChart::SaveViewSettings(const QString& settingsPath) const {
    saveViewSettingsLine(settingsPath, GetViewSettings());
}

void TPolygonChart::LoadViewSettings(const QString& settingsPath) {
    SetViewSettings(loadViewSettingsLine(settingsPath, GetViewSettings()));
}

} // namespace kv
