#pragma once
// The desktop's part in two commands: "Edit data" hands the survey file to the desktop's default
// application for plain text (a text editor), and "Context" opens the user guide. Files are
// handed over as URLs (QDesktopServices) or as arguments of the editor's own command, never
// through a shell command line.
//
// And the file-type association (freedesktop): the desktop entry kortelvane.desktop with
// MimeType=application/x-kortelvane, the shared-mime-info package kortelvane.xml (globs *.kvx
// and *.igm) and the icon kortelvane.svg, installed under share/ by cmake --install (the files
// are in the source tree's desktop/ folder and built into the program). A program that is not
// installed system-wide registers them for its user at start-up.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace kv {

// The user guide's file name as installed: one HTML page made from docs/user-guide.md.
inline constexpr const char* kUserGuideName = "user-guide.html";

// The name shown in "File not found - <name>" when the desktop cannot open a data file.
QString desktopEditorName();

// Where the user guide is: the documentation folder of the installation (share/doc/kortelvane
// beside the program's bin folder), the program's own folder, then the build tree's docs folder
// (a program run from its build folder). Empty when none holds it.
QString findUserGuide();
// The same for a program in `programFolder`.
QString findUserGuide(const QString& programFolder);

// Asks the desktop to open a local file with its default application; false when it cannot.
bool openWithDesktop(const QString& path);

// The same, with an answer that can be relied on: on the freedesktop desktops the file goes to
// xdg-open, whose exit status says whether it found an application (the desktop services only
// say that xdg-open started). `done` is called once on `context`'s thread with false when no
// application could open the file, and with true when one did (or xdg-open still runs after half
// a minute: without a desktop environment it runs the application itself, which can take a while
// to look for); it is not called once `context` is gone. Elsewhere, and without xdg-open, as
// openWithDesktop, with `done` called at once.
void openWithDesktopChecked(const QString& path, QObject* context,
                            const std::function<void(bool)>& done);

// "Edit data": opens a survey file with the desktop's default application for plain text (the
// default for the survey type itself is this program, once the association is in place), as
// the freedesktop MIME defaults name it (xdg-mime); otherwise as openWithDesktop.
bool openTextWithDesktop(const QString& path);

// The command line that opens `file` with the application of a desktop entry: its Exec value
// split into arguments, %f and %F replaced by the file, %u and %U by its URL, "%%" by "%",
// other field codes dropped; the file appended when the value names none. Empty when the entry
// has no Exec line.
QStringList desktopEntryCommand(const QString& entryText, const QString& file);

// Shows a Markdown document in a window of the program (when the desktop has no viewer).
void showDocumentWindow(const QString& path, QWidget* parent);

// The MIME type of survey files.
inline constexpr const char* kSurveyMimeType = "application/x-kortelvane";

// The user's own file-type association for the program at `programPath`, under `dataHome`
// (~/.local/share): applications/kortelvane.desktop (Exec: the program's full path, the file
// as one argument), mime/packages/kortelvane.xml and icons/hicolor/scalable/apps/kortelvane.svg.
// Nothing is written when one of `systemDataDirs` (/usr/share, /usr/local/share, ...) holds
// the desktop entry and knows the type in its MIME database (installed system-wide). Files already
// as they should be are left alone; when any was written, the user's MIME database is refreshed
// (update-mime-database) and the desktop entries' MIME cache (update-desktop-database), where
// these tools exist. Any failure is silent: the association is a convenience.
struct UserRegistration {
    bool systemWide = false; // installed system-wide: nothing written
    bool written = false;    // a file was written
    bool refreshed = false;  // the user's MIME database was rebuilt
};
UserRegistration registerFileTypeForUser(const QString& dataHome, const QStringList& systemDataDirs,
                                         const QString& programPath);
// The same for the running program, the user's data folder and the system's (XDG data dirs).
UserRegistration registerFileTypeForUser();

// The installed desktop entry rewritten to start the program at `programPath`.
QString desktopEntryFor(const QString& programPath);

} // namespace kv
