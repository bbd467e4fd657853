// The section view's settings line: node colours, margins and the label font, kept in the
// settings file between runs and edited by the section setup dialog.
#include "mainwindow/appsettings.h"
#include "section/shapestyle.h"
#include "section/tpolygonchart.h"
#include "section/viewsettingstext.h"

namespace kv {

QString TPolygonChart::GetViewSettings() const {
    return ViewSettingsLine({nodeColors(),
                             chartMargins(),
                             {labelFont(), QColorToWinColor(layer(kShapesLayer).marksColor)}});
}

void TPolygonChart::SetViewSettings(const QString& text) {
    const std::int32_t color = QColorToWinColor(layer(kShapesLayer).marksColor);
    ViewSettingsValues v{nodeColors(), chartMargins(), {labelFont(), color}};
    if (!ReadViewSettingsLine(text, v)) return;
    setNodeColors(v.colors);
    setChartMargins(v.margins);
    if (v.label.font != labelFont()) setLabelFont(v.label.font);
    if (v.label.color != color) layer(kShapesLayer).marksColor = WinColorToQColor(v.label.color);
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
