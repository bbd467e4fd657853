// kortelvane-cli: the program's calculations (forward run, both inversions, file conversion,
// synthetic surveys) for scripts, on the core library alone.

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "commands.h"
#include "interrupt.h"
#include "output.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

namespace {

// Work buffers of a few megabytes (an inversion's matrices and trial fields, a forward run's
// field buffers) are freed and asked for again at every step. Served from the heap instead of
// being mapped anew each time, their pages are not faulted in again: a tenth of a geometry
// inversion's time. Blocks of 16 MB and more (a large file's text) are still mapped, and freed
// memory over 64 MB is still given back.
void KeepWorkBuffersInTheHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace

int main(int argc, char** argv) {
    using namespace kv::cli;
    KeepWorkBuffersInTheHeap();
    InstallInterruptHandler();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Error("a command is missing");
        ErrLine("Try '" + std::string(kProgramName) + " --help'.");
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        if (args.size() > 1 && command == "help") {
            for (const CommandInfo& c : Commands())
                if (c.name == args[1]) {
                    const std::vector<std::string> help{"--help"};
                    return c.run(help);
                }
        }
        return WriteStdout(ToolHelp()) ? kExitDone : kExitUsage;
    }
    if (command == "--version") {
        return WriteStdout(std::string(kProgramName) + " " + KV_VERSION + "\n") ? kExitDone
                                                                                : kExitUsage;
    }
    for (const CommandInfo& c : Commands()) {
        if (c.name != command) continue;
        try {
            return c.run(std::span<const std::string>(args).subspan(1));
        } catch (const std::exception& e) {
            Error(std::string(command) + ": " + e.what());
            return kExitUsage;
        }
    }
    Error("unknown command '" + command + "'");
    ErrLine("Try '" + std::string(kProgramName) + " --help'.");
    return kExitUsage;
}
