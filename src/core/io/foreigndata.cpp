#include "io/foreigndata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "io/surveymarkers.h"
#include "io/textfile.h"
#include "io/topographyrepeats.h"
#include "numerics/numbers.h"

namespace kv {

namespace {

// Index of the last item containing needle (letter case ignored), or npos.
std::size_t LastItemContaining(const arofstrM& items, std::string_view needle) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (ContainsNoCase(items[i], needle)) found = i;
    return found;
}

// An item read alone; kMissing when it is not a number (or is the missing-value marker itself).
double ItemValue(std::string_view item) {
    return ParseFloat(item);
}

bool IsNumber(std::string_view item) {
    return ParseFloat(item) != kMissing;
}

// A value that is missing is not data: a record or ground point needs its numbers.
bool Known(double v) {
    return v != kMissing;
}

void SortPointsByX(arofcomplexM& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
}

enum ColumnKind { kNone, kPosition, kTopography, kIgnored, kGravity, kMagnetic };

ColumnKind KindOf(std::string_view item) {
    ColumnKind kind = kNone;
    if (ContainsNoCase(item, "x_pos")) kind = kPosition;
    if (ContainsNoCase(item, "topo")) kind = kTopography;
    if (ContainsNoCase(item, "weight")) kind = kIgnored;
    if (ContainsNoCase(item, "grav")) kind = kGravity;
    if (ContainsNoCase(item, "mag")) kind = kMagnetic;
    return kind;
}

ProfileLayoutResult Refuse(ProfileLayoutStatus status, std::string message) {
    ProfileLayoutResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

// One set of a column table as its lines go by: the header first, then the records.
struct ColumnTableSet {
    std::string_view name;
    tdata* records = nullptr;
    bool header = false;
    bool done = false; // absent, or the table has ended
    std::size_t value = 0;
    std::size_t distance = 0;
    std::size_t need = 0;

    // The header line (the first line containing the name) sets the columns; without both the
    // set is absent. Lines before it are passed over up to the model block.
    void Header(std::string_view line, std::size_t lineNo, std::size_t lines) {
        if (IsModelBlockStartLine(line)) {
            done = true;
            return;
        }
        if (!ContainsNoCase(line, name)) return;
        header = true;
        const arofstrM items = SplitWords(line);
        value = LastItemContaining(items, name);
        distance = LastItemContaining(items, "dis");
        if (value == std::string::npos || distance == std::string::npos) {
            done = true;
            return;
        }
        need = std::max(value, distance) + 1;
        // Room for a record per remaining line at once, as on the whole text (a file grown
        // since its lines were counted only has the records added as they come).
        records->reserve(lineNo <= lines ? lines - lineNo + 1 : 1);
    }

    void Record(const arofdoubleM& v) {
        if (v.size() < need) return;
        // The marker 123456789 (a missing value written out as a number) is not data.
        if (!Known(v[distance]) || !Known(v[value])) return;
        ObservationRecord r;
        r.x = v[distance];
        r.observed = v[value];
        records->push_back(r);
    }

    void Finish() {
        if (records->size() < records->capacity() / 2) records->shrink_to_fit();
    }
};

constexpr std::size_t kColumnTableStopLines = 4096;


} // namespace

tdata ReadColumnTableText(std::string_view text, std::string_view name, LineDamage* damage,
                          const StopFlag* stop) {
    tdata records;
    if (damage) *damage = {};
    ColumnTableSet set{name, &records};
    const std::size_t lineCount =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    TextLines lines(text);
    std::string_view line;
    arofdoubleM v;
    std::string_view tooLarge;
    while (!set.done && lines.Next(line)) {
        if (!set.header) {
            set.Header(line, lines.LineNo(), lineCount);
            continue;
        }
        if (lines.LineNo() % kColumnTableStopLines == 0 && StopRequested(stop)) return {};
        if (StartsSurveySection(line)) break;
        if (!SplitRecordFloatsInto(line, v, tooLarge)) {
            // A number too large to read would let the next one move into its column.
            if (damage) *damage = {lines.LineNo(), TooLargeNumberReason(tooLarge)};
            return {};
        }
        set.Record(v);
    }
    set.Finish();
    return records;
}

IoResult ReadColumnTable(const std::filesystem::path& path, std::string_view name, tdata& records) {
    records.clear();
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io) return io;
    records = ReadColumnTableText(text, name);
    return {};
}


ColumnTableFile ReadColumnTableFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                    const StopFlag* stop, const ReadProgress& progress,
                                    std::size_t blockBytes) {
    ColumnTableFile result;
    const auto failed = [&](IoResult io) {
        ColumnTableFile f;
        f.io = std::move(io);
        return f;
    };
    const auto stoppedBetweenLines = [&] {
        ColumnTableFile f = failed({false, "Cannot read \"" + path.string() + "\": stopped"});
        f.stopped = true;
        return f;
    };
    // Each pass reports half of the file's bytes; the second ends at the whole size.
    const auto half = [&](bool second) -> ReadProgress {
        if (!progress) return {};
        return [&progress, second](std::uintmax_t read, std::uintmax_t total) {
            progress(second ? total / 2 + (read + 1) / 2 : read / 2, total);
        };
    };

    // First pass: the number of lines, and whether any starts a section.
    bool sections = false;
    bool stopped = false;
    BlockLines counter([&](std::string_view line, std::size_t lineNo) {
        if (lineNo % kColumnTableStopLines == 0 && StopRequested(stop)) {
            stopped = true;
            return false;
        }
        if (StartsSurveySection(line)) {
            sections = true;
            return false;
        }
        return true;
    });
    FileBlockSink count;
    count.take = [&](std::string_view block) { counter.Feed(block); };
    if (IoResult io = ReadFileBlocks(path, count, maxBytes, stop, half(false), blockBytes); !io)
        return failed(std::move(io));
    counter.Finish();
    if (stopped) return stoppedBetweenLines();
    if (sections) {
        result.status = ColumnTableFileStatus::Sections;
        return result;
    }
    const std::size_t lines = counter.Lines();

    // Second pass: both sets at once; a line's numbers are read once for both.
    ColumnTableSet sets[2] = {{kGravityName, &result.gravity}, {kMagneticName, &result.magnetic}};
    arofdoubleM v;
    std::string_view tooLarge;
    BlockLines reader([&](std::string_view line, std::size_t lineNo) {
        bool numbers = false;
        for (ColumnTableSet& set : sets) {
            if (set.done) continue;
            if (!set.header) {
                set.Header(line, lineNo, lines);
                continue;
            }
            if (lineNo % kColumnTableStopLines == 0 && StopRequested(stop)) {
                stopped = true;
                return false;
            }
            // The file changed since the first pass: the table still ends at a section.
            if (StartsSurveySection(line)) {
                set.done = true;
                continue;
            }
            if (!numbers) {
                if (!SplitRecordFloatsInto(line, v, tooLarge)) {
                    // A number too large to read would let the next one move into its column.
                    result.damage = {lineNo, TooLargeNumberReason(tooLarge)};
                    return false;
                }
                numbers = true;
            }
            set.Record(v);
        }
        return true;
    });
    FileBlockSink fill;
    fill.take = [&](std::string_view block) { reader.Feed(block); };
    if (IoResult io = ReadFileBlocks(path, fill, maxBytes, stop, half(true), blockBytes); !io)
        return failed(std::move(io));
    reader.Finish();
    if (stopped) return stoppedBetweenLines();
    result.status = ColumnTableFileStatus::Read;
    if (result.damage.line != 0) {
        result.gravity = {};
        result.magnetic = {};
        return result;
    }
    for (ColumnTableSet& set : sets) set.Finish();
    return result;
}

ProfileLayoutResult ReadProfileLayoutText(std::string_view text, std::string_view fileName) {
    const std::string name(fileName);
    TextLines lines(text);
    std::string_view line;

    // Line 1: the layout mode. Only modes 0, 1 and 2 make records; any other value (also one
    // too large for an integer) is kept as "other".
    if (!lines.Next(line)) return Refuse(ProfileLayoutStatus::NoData, name + " is empty");
    int mode = 0;
    arofdoubleM lineOne;
    std::string_view tooLarge;
    if (ContainsNoCase(line, "config")) {
        if (!SplitRecordFloatsInto(line, lineOne, tooLarge))
            return Refuse(ProfileLayoutStatus::Error,
                          LineMessage(name, 1, TooLargeNumberReason(tooLarge)));
        if (!lineOne.empty()) {
            const double m = RoundHalfEven(lineOne.front());
            mode = (m >= 0.0 && m <= 2.0) ? static_cast<int>(m) : -1;
        }
    }

    // Line 2: the observation height and the count K of numbers per data group.
    if (!lines.Next(line))
        return Refuse(ProfileLayoutStatus::Error,
                      LineMessage(name, 2, "the line with the observation height is missing"));
    arofdoubleM lineTwo;
    if (!SplitRecordFloatsInto(line, lineTwo, tooLarge))
        return Refuse(ProfileLayoutStatus::Error,
                      LineMessage(name, 2, TooLargeNumberReason(tooLarge)));
    if (lineTwo.empty())
        return Refuse(ProfileLayoutStatus::Error,
                      LineMessage(name, 2, "the observation height is missing"));
    const double height = lineTwo.front();
    const std::size_t k = lineTwo.size();

    ProfileLayoutResult result;
    ProfileLayoutData& d = result.data;
    d.lineTwoHeight = height;

    // Line 3: a header, or a line that is not used.
    if (!lines.Next(line)) return Refuse(ProfileLayoutStatus::NoData, name + " holds no data");
    d.hasHeader = ContainsNoCase(line, "grav") || ContainsNoCase(line, "mag");

    std::vector<ColumnKind> kinds;
    bool hasGravity = false;
    bool hasMagnetic = false;
    if (d.hasHeader) {
        bool hasPosition = false;
        for (const std::string& item : SplitWords(line)) {
            kinds.push_back(KindOf(item));
            hasPosition = hasPosition || kinds.back() == kPosition;
            hasGravity = hasGravity || kinds.back() == kGravity;
            hasMagnetic = hasMagnetic || kinds.back() == kMagnetic;
        }
        if (!hasPosition || !(hasGravity || hasMagnetic))
            return Refuse(ProfileLayoutStatus::NoData,
                          name + ": the header has no x_pos column or no grav or mag column");
    } else if (mode < 0) {
        return Refuse(ProfileLayoutStatus::NoData, name + ": unknown layout mode");
    }
    const std::size_t h = static_cast<std::size_t>(std::max(mode, 1));

    // A ground point at an x seen before is skipped and reported, as in the survey file.
    TopographyRepeats repeats;
    const auto addGround = [&](double x, double value) {
        if (!repeats.Repeated(x)) d.topography.push_back(MakePoint(x, value));
    };
    bool last = false;
    while (!last && lines.Next(line)) {
        last = ContainsNoCase(line, "model");
        const arofstrM items = SplitWords(line);
        if (d.hasHeader) {
            if (items.size() != kinds.size()) continue;
            ObservationRecord grav;
            ObservationRecord mag;
            // The position comes first, wherever its column stands: a topography column before
            // it needs the record's x (the last position column holds it).
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (kinds[i] == kPosition) grav.x = mag.x = ItemValue(items[i]);
            }
            // An item that is not a number is a missing value: a line without a position gives
            // nothing, a missing value leaves out its own record or ground point only.
            if (!Known(grav.x)) continue;
            bool gravKnown = true;
            bool magKnown = true;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const double v = ItemValue(items[i]);
                switch (kinds[i]) {
                case kGravity:
                    grav.observed = v;
                    gravKnown = Known(v);
                    break;
                case kMagnetic:
                    mag.observed = v;
                    magKnown = Known(v);
                    break;
                case kTopography:
                    if (Known(v)) addGround(grav.x, -v);
                    break;
                default:
                    break;
                }
            }
            if (hasMagnetic && magKnown) d.magnetic.push_back(mag);
            if (hasGravity && gravKnown) d.gravity.push_back(grav);
            continue;
        }
        // Without a header: groups of K numbers, H groups per line after x.
        if (items.size() < h * k + 2 || !IsNumber(items[0])) continue;
        ObservationRecord r;
        r.x = ItemValue(items[0]);
        r.z = -height;
        // A value item that is not a number leaves out its record only.
        const auto add = [&](tdata& set, double observed) {
            if (!Known(observed)) return;
            r.observed = observed;
            set.push_back(r);
        };
        if (mode == 0 || mode == 2) add(d.magnetic, ItemValue(items[1]));
        if (mode == 1) add(d.gravity, ItemValue(items[1]));
        if (mode == 2) add(d.gravity, ItemValue(items[k + 1]));
        if (items.size() == h * k + 3 && IsNumber(items.back()))
            addGround(r.x, ItemValue(items.back()));
    }

    if (d.gravity.empty() && d.magnetic.empty())
        return Refuse(ProfileLayoutStatus::NoData, name + " holds no usable data line");
    repeats.Report(d.reports);

    SortByX(d.gravity);
    SortByX(d.magnetic);
    SortPointsByX(d.topography);

    const auto [lo, hi] =
        std::minmax_element(d.topography.begin(), d.topography.end(),
                            [](const TPoint& a, const TPoint& b) { return a.z < b.z; });
    if (d.topography.empty() || lo->z == hi->z) {
        d.topography.clear();
        d.topographyPresent = false;
    } else {
        const double m = lo->z;
        for (TPoint& p : d.topography) p.z = m - p.z;
        d.topographyPresent = true;
        const auto place = [&](tdata& data) {
            for (ObservationRecord& r : data) r.z = TopographyHeight(d.topography, r.x) - height;
        };
        place(d.gravity);
        place(d.magnetic);
    }
    result.status = ProfileLayoutStatus::Read;
    return result;
}

ProfileLayoutResult ReadProfileLayout(const std::filesystem::path& path) {
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io)
        return Refuse(ProfileLayoutStatus::Error, io.message);
    return ReadProfileLayoutText(text, path.string());
}

} // namespace kv
