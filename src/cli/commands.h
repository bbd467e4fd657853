#pragma once
// The commands of kortelvane-cli. Each takes its own arguments (after the command name), prints
// its messages and returns the exit status (output.h).

#include <span>
#include <string>
#include <string_view>

namespace kv::cli {

struct CommandInfo {
    std::string_view name;
    std::string_view summary; // one line for the tool's help
    int (*run)(std::span<const std::string> args);
};

std::span<const CommandInfo> Commands();

// The help of the whole tool.
std::string ToolHelp();

} // namespace kv::cli
