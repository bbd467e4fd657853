/*
 * Parses one command's words against a fixed list of option specs and converts option values to
 * numbers. ParseArguments walks the words once. Each word is sorted as positional, "--", help, or
 * a "--name" option, and the result goes into an Arguments that records flags and valued options
 * apart. Has and Value look into that Arguments, and ParseArguments itself uses Has to refuse
 * repeats. ParseWhole and ParseReal convert option texts and give nullopt instead of a partial
 * number.
 */
#include "arguments.h"

#include <charconv>
#include <cmath>

#include "numerics/numbers.h"

namespace kv::cli {

bool Arguments::Has(std::string_view name) const {
    // Looks in both sets, so one name counts once whether it was a flag or a valued option.
    return flags.contains(name) || values.contains(name);
}

const std::string* Arguments::Value(std::string_view name) const {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

ArgumentsResult ParseArguments(std::span<const std::string> argv,
                               std::span<const OptionSpec> options) {
    ArgumentsResult result;
    Arguments& args = result.args;
    // Marks the result failed, stores the message and returns the result, so the caller can return
    // straight from the loop.
    const auto fail = [&](std::string message) {
        result.ok = false;
        result.message = std::move(message);
        return result;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A word shorter than two characters or not starting with '-' is positional, so "-" alone
        // is a file name. After "--" every word is positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            args.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help only sets the mark and parsing goes on; an unknown option after "-h" still fails
        // the whole parse.
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            continue;
        }
        // Any other single-dash word is refused, including a negative number such as "-5" given as
        // a positional argument.
        if (arg.rfind("--", 0) != 0) return fail("unknown option '" + arg + "'");
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // For "--out=a=b" the name is "out" and the value "a=b", because the split is at the first
        // '='.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* spec = nullptr;
        // A linear scan in which a later spec of the same name would win.
        for (const OptionSpec& o : options)
            if (o.name == name) spec = &o;
        if (spec == nullptr) return fail("unknown option '--" + name + "'");
        // Has covers flags and values, so both "--gravity --gravity" and "--out a --out b" are
        // refused.
        if (args.Has(name)) return fail("option '--" + name + "' given twice");
        if (!spec->takesValue) {
            if (inlineValue) return fail("option '--" + name + "' takes no value");
            args.flags.insert(name);
            continue;
        }
        if (inlineValue) {
            args.values.emplace(name, *inlineValue);
        } else {
            if (i + 1 >= argv.size()) return fail("option '--" + name + "' needs a value");
            // The next word is taken as the value whatever it is, so "--left -100" works, and
            // "--out --help" names a file "--help".
            args.values.emplace(name, argv[++i]);
        }
    }
    return result;
}

std::optional<long long> ParseWhole(std::string_view text) {
    // from_chars does not accept a leading '+', so one is stripped first; "+" alone is then empty
    // and refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, a number out of long long's range and any trailing characters, e.g.
    // "12x".
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseReal(std::string_view text) {
    const double v = ParseFloat(text);
    // ParseFloat signals an unreadable text with kMissing; infinities and NaN are refused as well.
    if (v == kMissing || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace kv::cli
