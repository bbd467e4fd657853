#pragma once
// The desktop's part in two commands: "Edit data" hands the survey file to the desktop's default
// application for it (a text editor for a plain-text file), and "Context" opens the user guide.
// Files are handed over as URLs (QDesktopServices), never through a shell command line.

#include <QString>

class QWidget;

namespace kv {

// The user guide's file name as installed: one HTML page made from docs/user-guide.md.
inline constexpr const char* kUserGuideName = "user-guide.html";

// The name shown in "File not found - <name>" when the desktop cannot open a data file.
QString desktopEditorName();

// Where the user guide is: the documentation folder of the installation (share/doc/Kortelvane
// beside the program's bin folder), the program's own folder, then the build tree's docs folder
// (a program run from its build folder). Empty when none holds it.
QString findUserGuide();

// Asks the desktop to open a local file with its default application; false when it cannot.
bool openWithDesktop(const QString& path);

// Shows a Markdown document in a window of the program (when the desktop has no viewer).
void showDocumentWindow(const QString& path, QWidget* parent);

} // namespace kv
