#pragma once
// What the command line prints and where it may write.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "forward/forwardrun.h"

namespace kv::cli {

inline constexpr std::string_view kProgramName = "kortelvane-cli";

// Exit statuses. An interrupted command ends with 128 + the signal number (130 for Ctrl-C).
inline constexpr int kExitDone = 0;
inline constexpr int kExitCalculationProblem = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128;

// A number in the shortest text that reads back to the same double ("0.1", "2500", "1e-07"),
// "." as the decimal point whatever the locale.
std::string Num(double v);
// A number with `digits` significant digits ("12.3457", "1.23457e+06").
std::string Sig(double v, int digits = 6);

// "kortelvane-cli: <text>" on standard error.
void Error(std::string_view text);
// "kortelvane-cli: note: <text>" on standard error.
void Note(std::string_view text);
// "kortelvane-cli: warning: <text>" on standard error (the exit status stays as it is).
void Warning(std::string_view text);
// A line on standard error as it stands.
void ErrLine(std::string_view text);

// "misfit gravity: <value> %" / "misfit magnetic: <value> %" for each field that has one.
void PrintMisfit(std::FILE* to, const Misfit& misfit);

// The messages of a forward run that met an observation point on a node.
void PrintForwardProblems(const ForwardReport& report);

// Why `out` may not be written as the output of a command that reads `in` (empty `in`: a
// command without input): it names the input file itself (also through a link or another
// spelling), it is a folder, or its folder does not exist. nullopt when it may.
std::optional<std::string> RefuseOutput(const std::filesystem::path& in,
                                        const std::filesystem::path& out);

// Writes text to standard output; false when it could not be written completely.
bool WriteStdout(std::string_view text);

} // namespace kv::cli
