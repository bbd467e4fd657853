#pragma once
// The program's settings between runs: an ini file in the user's configuration folder
// (~/.config/Kortelvane/kortelvane.ini on Linux), the place where a desktop program may write.
// Section "common", key "Defpolparams": the default parameter set of new polygons as a
// parameter line (io/paramline.h).

#include <QString>

namespace kv {

struct PlotSeries;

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

} // namespace kv
