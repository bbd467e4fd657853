#pragma once
// The program's settings between runs: an ini file in the user's configuration folder
// (~/.config/Kortelvane/kortelvane.ini on Linux), the place where a desktop program may write.
// Section "common", key "Defpolparams": the default parameter set of new polygons as a
// parameter line (io/paramline.h).

#include <QString>

namespace kv {

// The settings file used when the window is given none.
QString defaultSettingsPath();

// Loads Defpolparams from the settings file. A missing key or a line that does not read keeps
// the current set.
void loadDefpolparams(const QString& settingsPath);
// Saves Defpolparams into the settings file.
void saveDefpolparams(const QString& settingsPath);

// Section "common", key "BalancedJointFitting" (0 or 1): whether the geometry inversion weighs
// the two data sets by their spread. Missing or unreadable: false, the plain sum.
bool loadBalancedJointFitting(const QString& settingsPath);
void saveBalancedJointFitting(const QString& settingsPath, bool on);

} // namespace kv
