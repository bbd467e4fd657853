/*
 * Reads the program's arguments into an action and a file path, and supplies the texts printed for
 * --help and --version.
 */
#include "mainwindow/commandline.h"

#ifndef KV_VERSION
// KV_VERSION is expected from the build; without it the version line reads "kortelvane unknown".
#define KV_VERSION "unknown"
#endif

namespace kv {

// Scans left to right. The first --help, -h or --version seen before "--" ends the scan and drops
// any file words gathered so far. For example, {"my", "file.kvx"} gives Run with "my file.kvx",
// {"a", "--version"} gives Version with an empty file, and {"--", "--help"} gives Run with file
// "--help". Unknown options such as "-x" become part of the file. No arguments at all gives Run
// with an empty file.
ProgramCommandLine parseProgramCommandLine(std::span<const std::string> args) {
    ProgramCommandLine line;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && (arg == "--help" || arg == "-h")) {
            line.action = ProgramCommandLine::Action::Help;
            line.file.clear();
            return line;
        }
        if (options && arg == "--version") {
            line.action = ProgramCommandLine::Action::Version;
            line.file.clear();
            return line;
        }
        // Words are joined with single blanks, so doubled blanks in the original path are not
        // rebuilt.
        if (!line.file.empty()) line.file += ' ';
        line.file += arg;
    }
    return line;
}

// The text ends with a line break because the closing delimiter sits on its own line.
std::string programHelp() {
    return R"(Usage: kortelvane [FILE]
       kortelvane --help | --version

Two-dimensional modelling and inversion of gravity and magnetic anomalies along one survey
profile. The cross-section under the profile is drawn as polygons sharing nodes, each with a
density contrast (g/cm3) and a magnetic susceptibility (1e-5 CGS); the program computes the
vertical gravity anomaly (mGal) and the induced total-field magnetic anomaly (nT) of the
bodies, compares them with the observed curves and fits them with two least-squares
inversions. The user guide (Help > Context) describes the window, its commands and the file
formats.

FILE, a survey data file with the extension ".kvx", is opened about one second after the
window comes up, as the Open command opens it, and joins the recent files; a file that cannot
be opened is reported in the window. Other files are opened from the window (File > Open file).
A path with blanks may be given as several arguments: they are joined with single blanks. "--"
ends the options, so that a file whose name begins with "-" can follow.

Options:
  -h, --help     show this help and exit
  --version      show the version and exit
The options of every Qt program (-platform, -style, ...) are taken as Qt takes them.

Files:
  ~/.config/Kortelvane/kortelvane.ini
                 the settings: the default parameters of new polygons, the look of both
                 charts, the section setup and the five recent files ($XDG_CONFIG_HOME
                 in place of ~/.config when that is set)
  ~/.local/share/applications, ~/.local/share/mime, ~/.local/share/icons
                 the file-type association of "*.kvx" and "*.igm" with the program, written
                 at start-up for the user when the program is not installed system-wide
  /usr/share/doc/kortelvane/
                 the user guide (user-guide.html, opened by Help > Context), the file
                 formats and the example surveys; share/doc/kortelvane/ of the installation
                 when the program is installed elsewhere

See also:
  kortelvane-cli(1)   the program's calculations for scripts, with the same results
)";
}

// Ends with a line break, as the help text does.
std::string programVersion() {
    return std::string("kortelvane ") + KV_VERSION + "\n";
}

} // namespace kv
