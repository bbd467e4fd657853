/*
 * Formats numbers and writes the tool's messages: errors, notes and warnings each go to stderr as
 * one line prefixed with the program name, and misfits and forward-run problems are printed
 * through them. RefuseOutput checks an output path before anything is saved and returns the reason
 * for refusing it, or nothing. WriteStdout tells whether all the text reached stdout.
 */
#include "output.h"

#include <array>
#include <charconv>
#include <system_error>

#include "numerics/numbers.h"

namespace kv::cli {

namespace fs = std::filesystem;

std::string Num(double v) {
    return MessageNumber(v);
}

// Writes v with `digits` significant digits in fixed or scientific form, whichever is shorter; for
// example, 12.3456 with 3 digits gives "12.3".
std::string Sig(double v, int digits) {
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, digits);
    return std::string(buf.data(), r.ptr);
}

// The newline is appended first so the whole line goes out in a single fwrite.
void ErrLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Error(std::string_view text) {
    ErrLine(std::string(kProgramName) + ": " + std::string(text));
}

void Note(std::string_view text) {
    ErrLine(std::string(kProgramName) + ": note: " + std::string(text));
}

void Warning(std::string_view text) {
    ErrLine(std::string(kProgramName) + ": warning: " + std::string(text));
}

void PrintMisfit(std::FILE* to, const Misfit& misfit) {
    std::string text;
    if (misfit.gravity) text += "misfit gravity: " + Sig(*misfit.gravity) + " %\n";
    if (misfit.magnetic) text += "misfit magnetic: " + Sig(*misfit.magnetic) + " %\n";
    std::fwrite(text.data(), 1, text.size(), to);
}

void PrintForwardProblems(const ForwardReport& report) {
    if (report.gravityProblem) Error("gravity: " + report.gravityProblem->message);
    if (report.magneticProblem) Error("magnetic: " + report.magneticProblem->message);
}

std::optional<std::string> RefuseOutput(const fs::path& in, const fs::path& out) {
    const std::string name = out.string();
    if (name.empty()) return "the output file name is empty";
    std::error_code ec;
    if (!in.empty()) {
        // Either test suffices. A failing filesystem call only counts as "not the same", so an
        // output file that does not exist yet is still compared through its canonical form.
        const bool same = fs::equivalent(in, out, ec) && !ec;
        ec.clear();
        const fs::path a = fs::weakly_canonical(in, ec);
        const bool aOk = !ec;
        ec.clear();
        const fs::path b = fs::weakly_canonical(out, ec);
        const bool bOk = !ec;
        if (same || (aOk && bOk && a == b))
            return "\"" + name + "\" is the input file; choose another output file";
    }
    ec.clear();
    if (fs::is_directory(out, ec)) return "\"" + name + "\" is a folder";
    fs::path folder = out.parent_path();
    // A bare file name is checked against the current folder.
    if (folder.empty()) folder = ".";
    ec.clear();
    if (!fs::is_directory(folder, ec))
        return "cannot save \"" + name + "\": the folder \"" + folder.string() +
               "\" does not exist";
    return std::nullopt;
}

bool WriteStdout(std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    // The flush makes a buffered write error show up here instead of going unseen at exit.
    return written == text.size() && std::fflush(stdout) == 0;
}

} // namespace kv::cli
