#pragma once
// Borehole ("carotage") logs: the list file (".crt") and the log files it names, read into
// records that the section view draws as curves across a narrow strip around each borehole or
// as coloured columns, and the placement of a log in the view (its strip and value scale).
//
// List file, read to its end as groups of three lines (blank lines between groups are passed
// over):
//   1  the path of a log file; a relative path is taken from the list's folder
//   2  the log's name
//   3  x (m)  width-percent  kind  scale-mode  group  colour  logarithmic
// The numbers of line 3 are read as in the survey files (blanks and tabs between them, the first
// "," of a number its decimal point, items that are not numbers dropped); all but the first two
// are rounded to integers (halves to even).
//
// Log file: each line with at least two numbers is a sample: depth (m), value, and optionally a
// colour code and a pattern code (rounded). A sample without a code repeats the previous
// sample's code; before the first code it is -1. Lines with fewer than two numbers are skipped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/status.h"

namespace kv {

inline constexpr std::string_view kCarotageExtension = ".crt";

// The look of a log in the section view.
enum CarotageKind : std::int32_t {
    kCarotageCurve = 0, // a curve across the strip
    kCarotageColumn1 = 1,
    kCarotageColumn2 = 2, // rows coloured and patterned by the samples' codes
    kCarotageColumn3 = 3,
};
// Scale modes: the value scale of the group; the group's scale and levelled to the group's mean;
// an own scale and levelled.
enum CarotageScaleMode : std::int32_t {
    kCarotageGroupScale = 0,
    kCarotageGroupScaleLevelled = 1,
    kCarotageOwnScaleLevelled = 2,
};

// One log.
struct carotagedata {
    std::string path;                   // the log file as named by the list (line 1)
    std::string name;                   // its title (line 2)
    double x = 0.0;                     // profile position of the borehole, m
    double widthPercent = 0.0;          // half-width of the strip, percent of the visible x range
    std::int32_t kind = kCarotageCurve; // CarotageKind; other values are not shown
    std::int32_t scaleMode = kCarotageGroupScale;
    std::int32_t group = 0;
    std::int32_t color = 0;       // curve colour, a Windows colour value 0x00BBGGRR
    std::int32_t logarithmic = 0; // non-zero: values are stored as their natural logarithm
    arofcomplexM samples;         // (depth m, value) in file order; x holds the depth
    arofintM firstCodes;          // colour code per sample
    arofintM secondCodes;         // pattern code per sample
    double valueMinimum = 1e19;   // over the stored values (after levelling)
    double valueMaximum = -1e19;
    double level = 0.0; // the mean of the stored values before levelling

    bool shown() const { return kind >= kCarotageCurve && kind <= kCarotageColumn3; }
};

// One group of the list, before its log file is read.
struct CarotageListEntry {
    std::string path;     // as written in the list
    std::size_t line = 0; // line number of the path in the list
    carotagedata log;     // name and the numbers of line 3, no samples
};

// On failure the message is "<file>, line <n>: <reason>". Not read until it is filled: ok
// starts false.
struct CarotageListResult : Status {
    CarotageListResult() : Status{false, {}} {}
    std::vector<CarotageListEntry> entries;
};

// Reads the list's text. A group cut short (a path without its name or numbers line), a numbers
// line with fewer than seven numbers, an x or a width beyond kMaxCoordinate, or an integer beyond
// the 32-bit range refuses the whole list.
CarotageListResult ReadCarotageListText(std::string_view text, std::string_view fileName);

// On failure the message is "<file>, line <n>: <reason>"; ok starts false.
struct CarotageLogResult : Status {
    CarotageLogResult() : Status{false, {}} {}
};

// Reads the samples of a log file's text into `log` (samples, codes, value minimum and maximum;
// the logarithm of every value when `log.logarithmic`). A depth beyond kMaxCoordinate, a value
// beyond 1e15 in magnitude, or a value that is not positive in a logarithmic log, refuses the
// file; `log` then holds no samples.
CarotageLogResult ReadCarotageLogText(std::string_view text, std::string_view fileName,
                                      carotagedata& log);

// The list's log files together may hold at most this many bytes (each one also at most
// kMaxTextFileBytes), so a list naming one large file many times cannot exhaust memory.
inline constexpr std::uintmax_t kMaxCarotageBytes = 64u * 1024u * 1024u;

// On failure the message gives the reason, naming the file (and line); ok starts false.
struct CarotageLoadResult : Status {
    CarotageLoadResult() : Status{false, {}} {}
    std::vector<carotagedata> logs; // in list order, levelled
    std::size_t missing = 0;        // groups skipped because their log file does not exist
};

// Reads the list at listPath and every log it names; a log whose file does not exist is skipped
// (counted in `missing`). An unreadable or damaged list or log file refuses the whole load, so a
// caller keeps what it showed before. The logs are levelled (LevelCarotage).
CarotageLoadResult LoadCarotage(const std::filesystem::path& listPath);

// The path a list entry names: as written when absolute, otherwise from the list's folder.
std::filesystem::path CarotageLogPath(const std::filesystem::path& listPath,
                                      std::string_view entryPath);

// level := mean of the stored values of each log (0 without samples); then every log of scale
// mode 1 or 2 is shifted by its level minus the mean level of its group (all logs of the group
// counted): the shift is subtracted from its values, minimum and maximum.
void LevelCarotage(std::vector<carotagedata>& logs);

// The strip of a log in a view showing [visibleMin, visibleMax] of x: x -/+ w with
// w = |visibleMax - visibleMin| * widthPercent / 100.
std::pair<double, double> CarotageStrip(const carotagedata& log, double visibleMin,
                                        double visibleMax);

// Whether the log's x lies within the visible range (bounds included, in either order).
bool CarotageVisible(const carotagedata& log, double visibleMin, double visibleMax);

// The value scale (vmin, vmax) of log i: for scale modes 0 and 1 the smallest minimum and largest
// maximum over it and every other visible log of its group, for mode 2 its own. A log without
// samples takes no part in its group's scale.
std::pair<double, double> CarotageValueScale(const std::vector<carotagedata>& logs, std::size_t i,
                                             double visibleMin, double visibleMax);

// Horizontal position of a value in a strip: left + (right - left) * (value - vmin) /
// (vmax - vmin); the middle of the strip when vmax equals vmin.
double CarotageStripX(double value, std::pair<double, double> strip,
                      std::pair<double, double> scale);

// Colour and pattern of a row of an image column at `depth` (between the first and the last
// sample's depth): kind 2 interpolates the codes of the two samples that enclose the depth
// linearly and rounds them; kinds 1 and 3 give pattern -1 and colour -1 (a plain row).
struct CarotageRowCodes {
    std::int32_t color = -1;
    std::int32_t pattern = -1;
};
CarotageRowCodes CarotageRowAt(const carotagedata& log, double depth);

} // namespace kv
