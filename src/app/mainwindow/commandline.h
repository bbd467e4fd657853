#pragma once
// The program's own command line, read before any window or display is opened:
//   kortelvane [FILE]              the window, with FILE opened shortly after it comes up
//   kortelvane --help | -h         the help on standard output, and exit
//   kortelvane --version           the version on standard output, and exit
// "--" ends the options, so that a file whose name starts with "-" can follow. Every other
// argument is part of FILE: a path with blanks may arrive as several arguments (an unquoted
// association command), and they are joined back into one path with single blanks. Qt's own
// options (-platform, -style, ...) are taken out by the application object before the file is
// read from what is left.
//
// The help text is also the source of the manual page kortelvane(1), made from it at build
// time, so that the two never disagree.

#include <span>
#include <string>

namespace kv {

struct ProgramCommandLine {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::string file; // the path to open (Run); empty when none was given
};

// `args` without the program's own name.
ProgramCommandLine parseProgramCommandLine(std::span<const std::string> args);

// "Usage: kortelvane ..." and the rest of the help, ending with a new line.
std::string programHelp();

// "kortelvane <version>" and a new line.
std::string programVersion();

} // namespace kv
