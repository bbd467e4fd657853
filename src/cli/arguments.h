#pragma once
// The command line of one command: positional arguments and "--name value" / "--name=value"
// options from a fixed list, "--help" (or "-h") anywhere, "--" ending the options.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::cli {

struct OptionSpec {
    std::string_view name; // without the leading "--"
    bool takesValue = false;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> values;
    std::set<std::string, std::less<>> flags;
    bool help = false;

    bool Has(std::string_view name) const;
    const std::string* Value(std::string_view name) const;
};

struct ArgumentsResult {
    bool ok = true;
    std::string message; // what is wrong, for the usage error
    Arguments args;
};

// Refuses an unknown option, an option given twice, a value missing after an option that takes
// one, and a value given to a flag ("--gravity=1").
ArgumentsResult ParseArguments(std::span<const std::string> argv,
                               std::span<const OptionSpec> options);

// Whole numbers and reals of option values. The reals accept "," as the decimal point, as the
// program's dialogs do; nullopt when the text is not such a number.
std::optional<long long> ParseWhole(std::string_view text);
std::optional<double> ParseReal(std::string_view text);

} // namespace kv::cli
