#pragma once
// The program's settings between runs: an ini file in the user's configuration folder
// (~/.config/Kortelvane/kortelvane.ini on Linux), the place where a desktop program may write.
// A user may read and edit it; a missing, empty or damaged file is not an error: whatever does
// not read keeps its built-in default.
//
// Sections and keys, in the order the window loads them at start and saves them at close:
//
//   [common]              Defpolparams       default parameter set of new polygons, a parameter
//                                            line (io/paramline.h)
//   [Morviskser_series]   ser_<i>_<type>     look of the upper chart's series i (0..5) of kind
//                                            <type> (chartsettingstext.h)
//   [Morviskax_axes]      left right bottom  the upper chart's axes (chartsettingstext.h)
//   [Morviskpc_axi_axes]  left right bottom  the section view's axes
//   [Morvisk_wl1_serie], [Morvisk_wl2_serie], [Morvisk_tmpsr_serie]
//                         ser_<type>         look of the section view's work series 1, 2, 3
//   [paramspolychart]     common             the section view's settings line
//                                            (TPolygonChart::GetViewSettings)
//   [FileOpen]            1 .. 5             recent files, the newest at 1 (recentfiles.h)
//   [Sarnov2dp_impser_serie] ser_Line        look of the upper chart's "Import" curve, kept when
//                                            a curve is imported
//   [common]              BalancedJointFitting  0 or 1, the geometry inversion's weighing
//
// A new kept value: a key here with its load and save functions (one pair per section), called
// from the window's start (Tmainform::FormCreate) and close (Tmainform::closeEvent).

#include <QString>
#include <QStringList>

namespace kv {

struct PlotSeries;
class CurveChart;
class TPolygonChart;

// The settings file used when the window is given none.
QString defaultSettingsPath();

// Loads Defpolparams from the settings file. A missing key or a line that does not read keeps
// the current set.
void loadDefpolparams(const QString& settingsPath);
// Saves Defpolparams into the settings file.
void saveDefpolparams(const QString& settingsPath);

// The look of the upper chart's "Import" curve (line pen and visibility, markers): section
// "Sarnov2dp_impser_serie", key "ser_" + the series type ("ser_Line"), one line of numbers with
// colours as Windows colour values. Loading without a stored entry, or from one that does not
// read, leaves the series as it is (false).
void saveImportCurveFormat(const QString& settingsPath, const PlotSeries& series);
bool loadImportCurveFormat(const QString& settingsPath, PlotSeries& series);
// Section "common", key "BalancedJointFitting" (0 or 1): whether the geometry inversion weighs
// the two data sets by their spread. Missing or unreadable: false, the plain sum.
bool loadBalancedJointFitting(const QString& settingsPath);
void saveBalancedJointFitting(const QString& settingsPath, bool on);
// The chart settings, every section from the upper chart's series to the section view's
// settings line, in the order of the table above. After loading, the upper chart's axes follow
// their curves (automatic range); the section view's axis ranges stay those of its model box.
void loadChartSettings(const QString& settingsPath, CurveChart& chart, TPolygonChart& section);
void saveChartSettings(const QString& settingsPath, CurveChart& chart, TPolygonChart& section);

// The section view's settings line; `fallback` when the key is missing.
QString loadViewSettingsLine(const QString& settingsPath, const QString& fallback);
void saveViewSettingsLine(const QString& settingsPath, const QString& line);

// The recent-files list: entries 1 to `count` in key order (empty entries included).
QStringList loadRecentFiles(const QString& settingsPath, int count);
// Writes entries 1 to `count` (an entry beyond the list is written empty) and removes the keys
// beyond `count`.
void saveRecentFiles(const QString& settingsPath, const QStringList& files, int count);

} // namespace kv
