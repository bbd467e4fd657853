/*
 * Reads a list of borehole logs and every existing log file it names, then levels the logs and
 * places them for drawing. LoadCarotage reads the list text with ReadCarotageListText and resolves
 * each entry with CarotageLogPath. It reads each log file through ReadCarotageLogText into the
 * entry's record and finally levels all loaded logs together with LevelCarotage. A running byte
 * total kept across that loop caps the combined size of the log files. The placement helpers only
 * read the records, so they expect extremes already shifted by LevelCarotage.
 */
#include "io/carotage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "io/filelimits.h"
#include "io/textfile.h"
#include "numerics/numbers.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Largest magnitude of a log value: far beyond any measured quantity, and the sum of the values of
// the largest file stays finite for the mean.
constexpr double kMaxLogValue = 1e15;

// Only blanks and tabs count as blank here; an empty view has neither and is blank too.
bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A number rounded to a 32-bit integer (halves to even); false beyond the range.
bool RoundedInt(double v, std::int32_t& out) {
    const double r = RoundHalfEven(v);
    // The negated test also refuses NaN, for which both comparisons are false; the bounds are
    // exactly the int32 limits, so the cast below cannot overflow.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

CarotageListResult ListFailure(std::string_view file, std::size_t line, std::string_view reason) {
    CarotageListResult r;
    r.message = LineMessage(file, line, reason);
    return r;
}

} // namespace

CarotageListResult ReadCarotageListText(std::string_view text, std::string_view fileName) {
    CarotageListResult result;
    // Groups are found by consuming lines: after a non-blank path line the next two lines are
    // taken as name and numbers without skipping blanks, so a blank line inside a group becomes
    // the name or the numbers line.
    TextLines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        if (IsBlankLine(line)) continue;
        CarotageListEntry e;
        e.path = std::string(line);
        e.log.path = e.path;
        // The group's line number is that of its path; the message for a missing numbers line uses
        // e.line + 1, the name's line.
        e.line = lines.LineNo();
        std::string_view name;
        if (!lines.Next(name))
            return ListFailure(fileName, e.line, "the log's name and numbers lines are missing");
        e.log.name = std::string(name);
        std::string_view numbers;
        if (!lines.Next(numbers))
            return ListFailure(fileName, e.line + 1, "the log's numbers line is missing");
        const std::size_t numbersLine = lines.LineNo();
        arofdoubleM v;
        if (std::string_view tooLarge; !SplitRecordFloatsInto(numbers, v, tooLarge))
            return ListFailure(fileName, numbersLine, TooLargeNumberReason(tooLarge));
        // Numbers beyond the seventh are ignored.
        if (v.size() < 7)
            return ListFailure(fileName, numbersLine,
                               "seven numbers are needed (x, width, kind, scale mode, group, "
                               "colour, logarithmic), found " +
                                   std::to_string(v.size()));
        if (!CoordinateInRange(v[0]))
            return ListFailure(fileName, numbersLine, CoordinateMessage("borehole x", v[0]));
        if (!CoordinateInRange(v[1]))
            return ListFailure(fileName, numbersLine, "the strip width is out of range");
        e.log.x = v[0];
        e.log.widthPercent = v[1];
        // Pointers let one loop round numbers three to seven into the five integer fields in
        // order; the message counts numbers from 1, so a failure at v[2] reports "number 3".
        std::int32_t* ints[5] = {&e.log.kind, &e.log.scaleMode, &e.log.group, &e.log.color,
                                 &e.log.logarithmic};
        for (std::size_t i = 0; i < 5; ++i) {
            if (!RoundedInt(v[i + 2], *ints[i]))
                return ListFailure(fileName, numbersLine,
                                   "number " + std::to_string(i + 3) +
                                       " lies outside the 32-bit integer range");
        }
        result.entries.push_back(std::move(e));
    }
    // An empty or all-blank text succeeds with no entries.
    result.ok = true;
    return result;
}

CarotageLogResult ReadCarotageLogText(std::string_view text, std::string_view fileName,
                                      carotagedata& log) {
    // The record is reset before reading, so a second read never appends to old samples; fail
    // resets it again so a refused file leaves no partial samples, while the list's fields (name,
    // x, modes) stay as they were.
    log.samples.clear();
    log.firstCodes.clear();
    log.secondCodes.clear();
    // The extremes start beyond any allowed value (at most 1e15), so the first sample sets both; a
    // log without samples keeps them inverted.
    log.valueMinimum = 1e19;
    log.valueMaximum = -1e19;
    CarotageLogResult result;
    const auto fail = [&](std::size_t line, std::string_view reason) {
        log.samples.clear();
        log.firstCodes.clear();
        log.secondCodes.clear();
        log.valueMinimum = 1e19;
        log.valueMaximum = -1e19;
        result.message = LineMessage(fileName, line, reason);
        return result;
    };
    // Codes carry over between lines: a sample whose code is absent or outside the int32 range
    // keeps the previous sample's code, -1 before the first readable one.
    std::int32_t first = -1;
    std::int32_t second = -1;
    TextLines lines(text);
    std::string_view line;
    arofdoubleM v;
    std::string_view tooLarge;
    while (lines.Next(line)) {
        if (!SplitRecordFloatsInto(line, v, tooLarge))
            return fail(lines.LineNo(), TooLargeNumberReason(tooLarge));
        // Lines with fewer than two numbers, such as headers, are skipped but still counted for
        // line numbers.
        if (v.size() < 2) continue;
        if (!CoordinateInRange(v[0])) return fail(lines.LineNo(), CoordinateMessage("depth", v[0]));
        double value = v[1];
        // The negated test also refuses NaN; for example a value of 2e15 refuses the whole file.
        if (!(std::abs(value) <= kMaxLogValue))
            return fail(lines.LineNo(), "the value " + MessageNumber(value) +
                                            " lies outside the range of " +
                                            RangeText(kMaxLogValue));
        // The bound is checked before the logarithm, so a stored logarithmic value is at most
        // ln(1e15), about 34.5.
        if (log.logarithmic != 0) {
            if (!(value > 0))
                return fail(lines.LineNo(), "a logarithmic log needs positive values, found " +
                                                MessageNumber(value));
            value = std::log(value);
        }
        std::int32_t code = 0;
        if (v.size() > 2 && RoundedInt(v[2], code)) first = code;
        if (v.size() > 3 && RoundedInt(v[3], code)) second = code;
        // The three arrays grow together so that index i of samples matches index i of both code
        // arrays, which CarotageRowAt relies on.
        log.samples.push_back(MakePoint(v[0], value));
        log.firstCodes.push_back(first);
        log.secondCodes.push_back(second);
        log.valueMinimum = std::min(log.valueMinimum, value);
        log.valueMaximum = std::max(log.valueMaximum, value);
    }
    result.ok = true;
    return result;
}

fs::path CarotageLogPath(const fs::path& listPath, std::string_view entryPath) {
    const fs::path p{std::string(entryPath)};
    if (p.is_absolute()) return p;
    return listPath.parent_path() / p;
}

CarotageLoadResult LoadCarotage(const fs::path& listPath) {
    CarotageLoadResult result;
    std::string text;
    if (IoResult io = ReadTextFile(listPath, text); !io) {
        result.message = io.message;
        return result;
    }
    const std::string listName = listPath.filename().string();
    CarotageListResult list = ReadCarotageListText(text, listName);
    if (!list.ok) {
        result.message = list.message;
        return result;
    }
    std::uintmax_t total = 0;
    for (CarotageListEntry& e : list.entries) {
        const fs::path path = CarotageLogPath(listPath, e.path);
        std::error_code ec;
        // An error from exists also sets ec and returns false, so an unreachable file is counted
        // as missing rather than failing the load.
        if (!fs::exists(path, ec)) {
            ++result.missing;
            continue;
        }
        std::string log;
        // Each read is capped at the smaller of the bytes left in the combined budget and the
        // per-file limit; because every read stays within left, total never exceeds
        // kMaxCarotageBytes and left cannot wrap below zero.
        const std::uintmax_t left = kMaxCarotageBytes - total;
        if (IoResult io = ReadTextFile(path, log, std::min(left, kMaxTextFileBytes)); !io) {
            // Logs read so far are dropped so a failed load returns none of them.
            result.logs.clear();
            // The combined-size message is chosen only when an earlier log was read and the
            // remaining budget, not the per-file limit, was the cap in force; otherwise the read's
            // own message is passed on.
            result.message = total > 0 && left < kMaxTextFileBytes
                                 ? listName + ": the logs together are larger than " +
                                       std::to_string(kMaxCarotageBytes >> 20) + " MB"
                                 : io.message;
            return result;
        }
        total += log.size();
        // e.log brings the list's fields into the reader; it is moved into the result only when
        // the read succeeds.
        CarotageLogResult r = ReadCarotageLogText(log, path.filename().string(), e.log);
        if (!r.ok) {
            result.logs.clear();
            result.message = r.message;
            return result;
        }
        result.logs.push_back(std::move(e.log));
    }
    // Levelling waits until every log is read, because each group's mean needs all of its logs.
    LevelCarotage(result.logs);
    result.ok = true;
    return result;
}

void LevelCarotage(std::vector<carotagedata>& logs) {
    // A plain mean: the robust mean's repeated passes take time of the square of the samples.
    for (carotagedata& log : logs) {
        double sum = 0.0;
        for (const TPoint& s : log.samples) sum += s.z;
        log.level = log.samples.empty() ? 0.0 : sum / static_cast<double>(log.samples.size());
    }
    // Group sums and counts include logs of every scale mode and logs without samples (level 0),
    // so an empty log pulls its group's mean toward 0.
    std::map<std::int32_t, std::pair<double, std::size_t>> groups;
    for (const carotagedata& log : logs) {
        auto& g = groups[log.group];
        g.first += log.level;
        ++g.second;
    }
    for (carotagedata& log : logs) {
        if (log.scaleMode != kCarotageGroupScaleLevelled &&
            log.scaleMode != kCarotageOwnScaleLevelled)
            continue;
        const auto& g = groups[log.group];
        // All levels are computed before any shift, so shifting one log does not change another's.
        // Example: levels 10 and 20 in one group give a mean of 15; a levelled log at 20 shifts by
        // 5, moving its samples and extremes down by 5.
        const double shift = log.level - g.first / static_cast<double>(g.second);
        log.valueMinimum -= shift;
        log.valueMaximum -= shift;
        for (TPoint& s : log.samples) s.z -= shift;
    }
}

std::pair<double, double> CarotageStrip(const carotagedata& log, double visibleMin,
                                        double visibleMax) {
    // Example: a visible range 0..1000 and width 5 give w = 50, a strip x - 50 .. x + 50; the
    // absolute value makes a reversed range give the same strip.
    const double w = std::abs(visibleMax - visibleMin) * log.widthPercent / 100.0;
    return {log.x - w, log.x + w};
}

bool CarotageVisible(const carotagedata& log, double visibleMin, double visibleMax) {
    return log.x >= std::min(visibleMin, visibleMax) && log.x <= std::max(visibleMin, visibleMax);
}

std::pair<double, double> CarotageValueScale(const std::vector<carotagedata>& logs, std::size_t i,
                                             double visibleMin, double visibleMax) {
    // at() throws std::out_of_range for an index past the logs.
    const carotagedata& self = logs.at(i);
    // The log's own extremes always take part, even when it is not visible itself; an own-scale
    // log, or a group with no other visible log, gets just these.
    double lo = self.valueMinimum;
    double hi = self.valueMaximum;
    if (self.scaleMode == kCarotageGroupScale || self.scaleMode == kCarotageGroupScaleLevelled) {
        for (const carotagedata& other : logs) {
            // The log itself passes or fails this filter like any other and adds nothing new
            // either way.
            if (other.group != self.group || other.samples.empty() ||
                !CarotageVisible(other, visibleMin, visibleMax))
                continue;
            lo = std::min(lo, other.valueMinimum);
            hi = std::max(hi, other.valueMaximum);
        }
    }
    return {lo, hi};
}

double CarotageStripX(double value, std::pair<double, double> strip,
                      std::pair<double, double> scale) {
    const double range = scale.second - scale.first;
    // A zero, negative, NaN or infinite range puts the value at the strip's middle; for example a
    // log without samples has extremes 1e19 and -1e19, a range of -2e19.
    if (!(range > 0) || !std::isfinite(range)) return (strip.first + strip.second) / 2.0;
    // Example: strip 100..200, scale 0..10 and value 2.5 give 125; values outside the scale land
    // outside the strip.
    return strip.first + (strip.second - strip.first) * (value - scale.first) / range;
}

CarotageRowCodes CarotageRowAt(const carotagedata& log, double depth) {
    CarotageRowCodes codes;
    // Kinds other than 2, and logs without samples, get the default -1 codes.
    if (log.kind != kCarotageColumn2 || log.samples.empty()) return codes;
    const std::size_t n = log.samples.size();
    if (n == 1) return {log.firstCodes[0], log.secondCodes[0]};
    // The default k = n - 2 keeps the reads of samples k and k + 1 below within bounds when no
    // pair encloses the depth.
    std::size_t k = n - 2;
    bool found = false;
    // Pairs are searched in file order and the first that encloses the depth in either order wins,
    // so depths may descend; at a depth shared by two pairs the earlier pair is taken.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = log.samples[i].x;
        const double b = log.samples[i + 1].x;
        if ((depth >= a && depth <= b) || (depth >= b && depth <= a)) {
            k = i;
            found = true;
            break;
        }
    }
    const double a = log.samples[k].x;
    const double b = log.samples[k + 1].x;
    // Equal depths would divide by zero below, so the first sample's codes are used.
    if (found && a == b) return {log.firstCodes[k], log.secondCodes[k]};
    if (!found) {
        // Outside every pair of samples: the nearer end's codes.
        const std::size_t end =
            std::abs(depth - log.samples.front().x) <= std::abs(depth - log.samples.back().x)
                ? 0
                : n - 1;
        return {log.firstCodes[end], log.secondCodes[end]};
    }
    // t lies in 0..1. Example: depths 10 and 20 with colour codes 4 and 8, at depth 13, give t =
    // 0.3 and 4 + 0.3 * 4 = 5.2, rounded to 5.
    const double t = (depth - a) / (b - a);
    const auto lerp = [t](std::int32_t p, std::int32_t q) {
        const double v = RoundHalfEven(static_cast<double>(p) + t * (static_cast<double>(q) - p));
        // Clamping before the cast keeps the conversion within the int32 range.
        return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    codes.color = lerp(log.firstCodes[k], log.firstCodes[k + 1]);
    codes.pattern = lerp(log.secondCodes[k], log.secondCodes[k + 1]);
    return codes;
}

} // namespace kv
