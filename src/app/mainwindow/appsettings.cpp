/*
 * Reads and writes the program's settings in an ini file through QSettings. The settings are the
 * default parameter line, the import curve format, the balanced joint fitting flag, the looks of
 * both charts' series and axes, the section view's work series and view line, and the recent
 * files. Each function opens its own QSettings on the given path. Series and axis looks are stored
 * as the text that SeriesSettingsText and AxisSettingsText produce, under keys made from a section
 * and an axis name or series type name. A missing key leaves the current value as it is.
 */
#include "mainwindow/appsettings.h"

#include "io/paramline.h"
#include "mainwindow/chartsettingstext.h"
#include "mainwindow/curvechart.h"
#include "model/model.h"
#include "plot/plotseries.h"
#include "section/shapestyle.h"
#include "section/tpolygonchart.h"

#include <QSettings>
#include <QStringList>

#include <cmath>

#include <array>
#include <utility>

namespace kv {

namespace {

const QString kDefpolparamsKey = QStringLiteral("common/Defpolparams");
const QString kImportCurveKey = QStringLiteral("Sarnov2dp_impser_serie/ser_Line");
// The number of blank-separated fields in the import curve line; a line with any other count is
// ignored when loading.
constexpr int kImportCurveFields = 9;
const QString kBalancedJointFittingKey = QStringLiteral("common/BalancedJointFitting");
const QString kChartSeriesSection = QStringLiteral("Morviskser_series");
const QString kChartAxesSection = QStringLiteral("Morviskax_axes");
const QString kSectionAxesSection = QStringLiteral("Morviskpc_axi_axes");
// Work series 1, 2 and 3 of the section view.
const std::array<QString, 3> kWorkSeriesSections{QStringLiteral("Morvisk_wl1_serie"),
                                                 QStringLiteral("Morvisk_wl2_serie"),
                                                 QStringLiteral("Morvisk_tmpsr_serie")};
const QString kViewSettingsKey = QStringLiteral("paramspolychart/common");
const QString kRecentFilesSection = QStringLiteral("FileOpen");

// The axes a chart has, with their keys ("top" names no axis of ours).
constexpr std::array<std::pair<AxisId, const char*>, 3> kAxisKeys{
    {{AxisId::Left, "left"}, {AxisId::Right, "right"}, {AxisId::Bottom, "bottom"}}};

// Builds "section/name", the group separator QSettings uses in ini files.
QString key(const QString& section, const QString& name) {
    return section + QLatin1Char('/') + name;
}

// A text value; empty when missing. A value a user wrote with a "," and no quotes reads as a
// list; it is joined back.
QString textValue(const QSettings& s, const QString& k) {
    const QVariant v = s.value(k);
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

// The upper chart's series: key "ser_<index>_<type>".
QString chartSeriesKey(int index, const PlotSeries& s) {
    // The key includes the series' current type name, so a series whose kind has changed since
    // saving finds no value and keeps its look.
    return key(kChartSeriesSection,
               QStringLiteral("ser_%1_%2").arg(index).arg(SeriesTypeName(s.kind)));
}

void loadChartSeries(const QSettings& s, Plot& plot) {
    for (int i = 0; i < plot.seriesCount(); ++i) {
        PlotSeries& series = plot.series(i);
        const QString text = textValue(s, chartSeriesKey(i, series));
        // An empty text, which also stands for a missing key, leaves the series untouched.
        if (!text.isEmpty()) ReadSeriesSettings(text, series);
    }
}

void saveChartSeries(QSettings& s, const Plot& plot) {
    for (int i = 0; i < plot.seriesCount(); ++i)
        s.setValue(chartSeriesKey(i, plot.series(i)), SeriesSettingsText(plot.series(i)));
}

void loadAxes(const QSettings& s, const QString& section, Plot& plot) {
    for (const auto& [id, name] : kAxisKeys) {
        const QString text = textValue(s, key(section, QLatin1String(name)));
        if (!text.isEmpty()) ReadAxisSettings(text, plot.axis(id));
    }
}

void saveAxes(QSettings& s, const QString& section, const Plot& plot) {
    for (const auto& [id, name] : kAxisKeys)
        s.setValue(key(section, QLatin1String(name)), AxisSettingsText(plot.axis(id)));
}

void loadChartAxes(const QSettings& s, Plot& plot) {
    loadAxes(s, kChartAxesSection, plot);
    // After their look is read, all three axes of the upper chart go back to automatic ranges, so
    // the ranges follow the data and not the file.
    for (const auto& [id, name] : kAxisKeys) plot.axis(id).automatic = true;
}

// The section view's axes take their look from the file; their ranges are its model box's.
void loadSectionAxes(const QSettings& s, Plot& plot) {
    // Copies of the three axes taken before reading, indexed by AxisId; only their range and
    // automatic flag are put back afterwards.
    std::array<PlotAxis, kAxisCount> before;
    for (const auto& [id, name] : kAxisKeys) before[size_t(id)] = plot.axis(id);
    loadAxes(s, kSectionAxesSection, plot);
    for (const auto& [id, name] : kAxisKeys) {
        PlotAxis& a = plot.axis(id);
        a.minimum = before[size_t(id)].minimum;
        a.maximum = before[size_t(id)].maximum;
        a.automatic = before[size_t(id)].automatic;
    }
}

// Work series n (1..3): key "ser_<type>".
QString workSeriesKey(int n, SeriesKind kind) {
    // n must be 1..3, since it indexes the three section names directly.
    return key(kWorkSeriesSections[size_t(n - 1)], QStringLiteral("ser_") + SeriesTypeName(kind));
}

// The work series' kinds: 1 and 2 are lines, 3 points (tpolygonchart.h's layers).
SeriesKind workSeriesKind(TPolygonChart& section, int n) {
    static constexpr TPolygonChart::Layer layers[3] = {
        TPolygonChart::kWork1Layer, TPolygonChart::kWork2Layer, TPolygonChart::kWork3Layer};
    // The kind of the series on the work layer's index in the section's plot; load and save build
    // their keys from it alike.
    return std::as_const(*section.plotWidget()).plot().series(layers[n - 1]).kind;
}

void loadWorkSeries(const QSettings& s, TPolygonChart& section) {
    for (int n = 1; n <= 3; ++n) {
        const QString text = textValue(s, workSeriesKey(n, workSeriesKind(section, n)));
        if (text.isEmpty()) continue;
        const TPolygonChart::WorkSeriesFormat f = section.workSeriesFormat(n);
        // The current format is copied into look first, so ReadSeriesSettings starts from it; only
        // pen, line visibility and marker are taken back.
        PlotSeries look;
        look.pen = f.pen;
        look.lineVisible = f.lineVisible;
        look.marker = f.marker;
        ReadSeriesSettings(text, look);
        section.setWorkSeriesFormat(n, {look.pen, look.lineVisible, look.marker});
    }
}

void saveWorkSeries(QSettings& s, TPolygonChart& section) {
    for (int n = 1; n <= 3; ++n) {
        const TPolygonChart::WorkSeriesFormat f = section.workSeriesFormat(n);
        PlotSeries look;
        // The kind is set so the key matches the one loadWorkSeries builds for the same layer.
        look.kind = workSeriesKind(section, n);
        look.pen = f.pen;
        look.lineVisible = f.lineVisible;
        look.marker = f.marker;
        s.setValue(workSeriesKey(n, look.kind), SeriesSettingsText(look));
    }
}

} // namespace

// Only the path QSettings derives for the per-user ini file is returned; nothing is read or
// written here.
QString defaultSettingsPath() {
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kortelvane"),
                      QStringLiteral("kortelvane"));
    return s.fileName();
}

// The parameter line is a byte string (a blank inside a label is the byte 0xA6, labels may hold
// UTF-8 or Windows Western bytes): it passes through the ini file one byte per character, so it
// comes back byte for byte.
void loadDefpolparams(const QString& settingsPath) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    const QVariant v = s.value(kDefpolparamsKey);
    if (!v.isValid()) return;
    // toLatin1 turns each character back into one byte, undoing the fromLatin1 in
    // saveDefpolparams.
    const QByteArray line = v.toString().toLatin1();
    // Reads into the shared Defpolparams() object, which stays as it was when the key is missing.
    ReadDefaultParameterLine(std::string_view(line.constData(), static_cast<size_t>(line.size())),
                             Defpolparams());
}

void saveDefpolparams(const QString& settingsPath) {
    QSettings s(settingsPath, QSettings::IniFormat);
    const std::string line = ParameterLine(Defpolparams());
    s.setValue(kDefpolparamsKey,
               QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

// Pen colour, width, style; line shown; marker shape, half width, half height, outline colour,
// fill colour.
void saveImportCurveFormat(const QString& settingsPath, const PlotSeries& series) {
    QSettings s(settingsPath, QSettings::IniFormat);
    // The nine fields in the order loadImportCurveFormat reads them, with colours as Windows
    // colour integers.
    const QStringList fields = {QString::number(QColorToWinColor(series.pen.color())),
                                QString::number(series.pen.widthF()),
                                QString::number(static_cast<int>(series.pen.style())),
                                QString::number(series.lineVisible ? 1 : 0),
                                QString::number(static_cast<int>(series.marker.shape)),
                                QString::number(series.marker.horizSize),
                                QString::number(series.marker.vertSize),
                                QString::number(QColorToWinColor(series.marker.pen.color())),
                                QString::number(QColorToWinColor(series.marker.brush.color()))};
    s.setValue(kImportCurveKey, fields.join(QLatin1Char(' ')));
}

bool loadImportCurveFormat(const QString& settingsPath, PlotSeries& series) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    const QStringList fields =
        s.value(kImportCurveKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A missing key gives an empty string and no fields, so the function returns false and the
    // series is left as it was.
    if (fields.size() != kImportCurveFields) return false;
    double v[kImportCurveFields];
    for (int i = 0; i < kImportCurveFields; ++i) {
        bool ok = false;
        v[i] = fields[i].toDouble(&ok);
        if (!ok) return false;
    }
    const auto color = [](double c) { return WinColorToQColor(static_cast<std::int32_t>(c)); };
    const int penStyle = static_cast<int>(v[2]);
    const int shape = static_cast<int>(v[4]);
    // Every field is checked before any is applied, so a bad line leaves the series whole: pen
    // width 0..20, style 0..5, shape up to DiagCross, marker half sizes 0..50, and colours within
    // the 32-bit range.
    if (!(v[1] >= 0 && v[1] <= 20) || penStyle < 0 || penStyle > 5 || shape < 0 ||
        shape > static_cast<int>(MarkerShape::DiagCross) || !(v[5] >= 0 && v[5] <= 50) ||
        !(v[6] >= 0 && v[6] <= 50) || std::abs(v[0]) > 2147483647.0 ||
        std::abs(v[7]) > 2147483647.0 || std::abs(v[8]) > 2147483647.0)
        return false;
    series.pen = QPen(color(v[0]), v[1], static_cast<Qt::PenStyle>(penStyle));
    series.lineVisible = v[3] != 0;
    series.marker.shape = static_cast<MarkerShape>(shape);
    series.marker.horizSize = v[5];
    series.marker.vertSize = v[6];
    // Only the marker outline's colour comes from the file; its width is kept.
    series.marker.pen = QPen(color(v[7]), series.marker.pen.widthF());
    series.marker.brush = QBrush(color(v[8]));
    return true;
}

bool loadBalancedJointFitting(const QString& settingsPath) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    // Only the text "1" counts as on; a missing key or any other value gives false.
    return s.value(kBalancedJointFittingKey).toString() == QStringLiteral("1");
}

void saveBalancedJointFitting(const QString& settingsPath, bool on) {
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kBalancedJointFittingKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void loadChartSettings(const QString& settingsPath, CurveChart& chart, TPolygonChart& section) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    loadChartSeries(s, chart.plot());
    loadChartAxes(s, chart.plot());
    loadSectionAxes(s, section.plotWidget()->plot());
    loadWorkSeries(s, section);
    section.LoadViewSettings(settingsPath);
}

void saveChartSettings(const QString& settingsPath, CurveChart& chart, TPolygonChart& section) {
    {
        QSettings s(settingsPath, QSettings::IniFormat);
        saveChartSeries(s, std::as_const(chart).plot());
        saveAxes(s, kChartAxesSection, std::as_const(chart).plot());
        saveAxes(s, kSectionAxesSection, std::as_const(*section.plotWidget()).plot());
        saveWorkSeries(s, section);
    }
    section.SaveViewSettings(settingsPath);
}

QString loadViewSettingsLine(const QString& settingsPath, const QString& fallback) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    // The fallback is used only when the key is missing; a stored empty value comes back empty.
    if (!s.contains(kViewSettingsKey)) return fallback;
    return textValue(s, kViewSettingsKey);
}

void saveViewSettingsLine(const QString& settingsPath, const QString& line) {
    QSettings s(settingsPath, QSettings::IniFormat);
    s.setValue(kViewSettingsKey, line);
}

QStringList loadRecentFiles(const QString& settingsPath, int count) {
    const QSettings s(settingsPath, QSettings::IniFormat);
    QStringList files;
    // Always returns count entries, with an empty string for each missing one.
    for (int i = 1; i <= count; ++i)
        files << textValue(s, key(kRecentFilesSection, QString::number(i)));
    return files;
}

void saveRecentFiles(const QString& settingsPath, const QStringList& files, int count) {
    QSettings s(settingsPath, QSettings::IniFormat);
    s.beginGroup(kRecentFilesSection);
    // Numbered keys above count are removed, so shrinking count from 10 to 4 drops 5..10; keys
    // that are not numbers stay.
    for (const QString& k : s.childKeys()) {
        bool ok = false;
        const int n = k.toInt(&ok);
        if (ok && n > count) s.remove(k);
    }
    for (int i = 1; i <= count; ++i)
        s.setValue(QString::number(i), i <= files.size() ? files[i - 1] : QString());
    s.endGroup();
}

} // namespace kv
