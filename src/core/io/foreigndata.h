#pragma once
// Observed data in two foreign layouts, read by the Open command beside the survey data file:
// the column table ("GMSYS2D", extension ".dat") and the profile layout (any extension containing
// "mg2"). Both give observation records in the units of the survey: x in m, gravity in mGal,
// magnetic field in nT.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "forward/survey.h"
#include "io/atomicfile.h"
#include "io/textfile.h"
#include "numerics/stopflag.h"

namespace kv {

inline constexpr std::string_view kColumnTableFilterText = "GMSYS2D";
inline constexpr std::string_view kColumnTableExtension = ".dat";
inline constexpr std::string_view kProfileLayoutMark = "mg2";

// Column table, one data set (name "grav" or "mag"):
// - the header is the first line containing the name (letter case ignored); split at blanks
//   and tabs, its last item containing the name is the value column and its last item
//   containing "dis" the distance column; without both the set is absent;
// - every later line is read as a list of numbers (items that are not numbers are dropped, so
//   later numbers move up); a line with more numbers than the larger column index gives a record
//   x = number at the distance column, observed = number at the value column, the rest 0;
//   either being the missing-value marker 123456789, the line gives nothing.
// The table ends at the end of the file or at a line that starts a section of the survey file
// (a data set, the topography, the configuration or the model block). No records: absent.
// A line holding a number too large for a double (io: NumberForm::TooLarge) is damaged: the
// set gives no records and, when damage is given, it names the line and the reason.
struct LineDamage {
    std::size_t line = 0; // 0: no damaged line
    std::string reason;
};
// A stop asked through `stop` (may be null; read every few thousand lines) ends the read with
// no records.
tdata ReadColumnTableText(std::string_view text, std::string_view name,
                          LineDamage* damage = nullptr, const StopFlag* stop = nullptr);

// The same on a file; records is empty when the set is absent or the file cannot be read.
IoResult ReadColumnTable(const std::filesystem::path& path, std::string_view name, tdata& records);

// Both sets of a column table read from a regular file a block at a time, so that the file's
// text is never held whole: a first pass counts the lines and looks for a line that starts a
// section of the survey file (or the model block), a second fills both sets, each the records
// ReadColumnTableText gives on the whole text.
enum class ColumnTableFileStatus {
    Read,     // gravity and magnetic hold the sets (empty: absent), or damage names a line
    Sections, // the file holds survey sections: it is to be read whole, as a survey text
    Failed,   // the file could not be read (io), or a stop was asked (stopped)
};
struct ColumnTableFile {
    ColumnTableFileStatus status = ColumnTableFileStatus::Failed;
    IoResult io;          // Failed: the read failure ("Cannot read "<file>": <reason>")
    bool stopped = false; // Failed: a stop asked through `stop` ended the read between lines
    tdata gravity;
    tdata magnetic;
    // The first line, in file order, holding a number too large for a double within either
    // set's table: both sets are then empty.
    LineDamage damage;
};
// progress is told each block of both passes, the first pass as the first half of the file's
// bytes and the second as the second half. blockBytes is the size of the blocks read.
ColumnTableFile ReadColumnTableFile(const std::filesystem::path& path,
                                    std::uintmax_t maxBytes = kMaxTextFileBytes,
                                    const StopFlag* stop = nullptr,
                                    const ReadProgress& progress = {},
                                    std::size_t blockBytes = std::size_t{1} << 16);

// What the profile layout gives.
struct ProfileLayoutData {
    tdata gravity;  // ascending x
    tdata magnetic; // ascending x
    // Ascending x. Kept only when its values differ; then shifted so that the smallest
    // value m of the file becomes 0 and every value v becomes m - v.
    arofcomplexM topography;
    bool topographyPresent = false;
    // "Two elevation for one point <x>" per ground point skipped for its repeated x (see
    // io/topographyrepeats.h).
    std::vector<std::string> reports;
    // The first number of line 2. With a header line it is also the survey's observation height.
    double lineTwoHeight = 0.0;
    bool hasHeader = false;
};

enum class ProfileLayoutStatus { Read, NoData, Error };

struct ProfileLayoutResult {
    ProfileLayoutStatus status = ProfileLayoutStatus::NoData;
    std::string message; // NoData: why; Error: "<file>, line <n>: <reason>" or a read failure
    ProfileLayoutData data;
    bool read() const { return status == ProfileLayoutStatus::Read; }
};

// Profile layout. All lines are compared in lower case.
//   line 1   "config" in it: its first number, rounded, is the layout mode; otherwise mode 0
//   line 2   numbers; the first is the observation height (m); none is a damaged line
//   line 3   a header when it contains "grav" or "mag", otherwise not used
//   rest     data lines, to the end of the file or up to and including the first line that
//            contains "model"
// With a header: items containing "x_pos", "topo", "weight", "grav", "mag" are position,
// topography, ignored, gravity and magnetic columns (a later test wins). Without a position
// column or any value column the file is refused. A data line with exactly as many items as the
// header gives a new record in each set that has a column; its x is the item of the (last)
// position column, wherever that stands, the other items are taken in column order, each read
// alone; a topography item adds the point (x of the new record, minus the item). An item that
// is not a number (or is the marker 123456789) is a missing value, and a missing value is not
// data: a line whose position is missing gives nothing, a missing gravity or magnetic value
// leaves out that record, a missing topography value that ground point. A ground point whose x
// repeats one read before (as the survey file writes x) is skipped and reported. Without a header:
// H = max(mode, 1), K = count of numbers on line 2; a line with at least H*K + 2 items whose first
// item is a number gives, by mode, 0: magnetic (item 1, item 2); 1: gravity (item 1, item 2); 2:
// both, gravity observed = item K + 2 (items counted from 1); a value item that is not a number
// leaves out its record. Every record gets z = -height. A line of exactly H*K + 3 items whose last
// item is a number adds the topography point (item 1, last item). Other modes give no records.
// Afterwards: the file is refused without records; sets and topography are sorted by x (equal x
// keep their order); topography of equal values is dropped, otherwise shifted as above and every
// record gets z = topography height at its x - height.
ProfileLayoutResult ReadProfileLayoutText(std::string_view text, std::string_view fileName);

ProfileLayoutResult ReadProfileLayout(const std::filesystem::path& path);

} // namespace kv
