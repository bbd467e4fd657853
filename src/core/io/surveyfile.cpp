#include "io/surveyfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <tuple>
#include <utility>

#include "io/filelimits.h"
#include "io/foreigndata.h"
#include "io/modelblock.h"
#include "io/scitext.h"
#include "io/surveymarkers.h"
#include "io/textfile.h"
#include "io/topographyrepeats.h"
#include "numerics/numbers.h"
#include "numerics/parallel.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The magnitude of the configuration line: fixed-point with 3 decimals, no padding
// (55000 -> "55000.000"). A value that rounds to zero is written without a sign.
void AppendFixed3(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += '*';
        return;
    }
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    if (text == "-0.000") text.remove_prefix(1);
    out += text;
}

void AppendLine(std::string& out, std::string_view line) {
    out += line;
    out += kLineEnd;
}

void AppendDataSection(std::string& out, std::string_view name, const tdata& data,
                       const arofdoubleM& elevations, bool calculated) {
    std::string marker = std::string(kStartDataStem) + "_" + std::string(name);
    AppendLine(out, marker);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const ObservationRecord& r = data[i];
        AppendSciText(out, r.x);
        out += ' ';
        AppendSciText(out, calculated ? r.calculated : r.observed);
        out += ' ';
        AppendSciText(out, FileElevation(elevations, i));
        out += kLineEnd;
    }
    marker = std::string(kEndDataStem) + "_" + std::string(name);
    AppendLine(out, marker);
}

// Finds the start line of a section from the top of the text; sections are never looked for
// inside the model block. Lines of plain numbers hold no marker and are passed over at once.
template <class IsStart> bool FindStart(TextLines& lines, std::string_view& line, IsStart isStart) {
    while (lines.Next(line)) {
        if (IsPlainNumberLine(line)) continue;
        if (IsModelBlockStartLine(line)) return false;
        if (isStart(line)) return true;
    }
    return false;
}

// How a line inside a section ends it: not at all, as its own end line, or as the start of
// another section (its end line is missing).
enum class SectionEnd { None, EndLine, NextSection };

template <class IsEnd> SectionEnd EndOfSection(std::string_view line, IsEnd isEnd) {
    if (IsPlainNumberLine(line)) return SectionEnd::None;
    if (isEnd(line)) return SectionEnd::EndLine;
    if (StartsSurveySection(line)) return SectionEnd::NextSection;
    return SectionEnd::None;
}

struct DataSetRead {
    tdata records;
    arofdoubleM elevations; // one per record, or none (column table)
    bool read = false;
    std::size_t damagedLine = 0; // a line with a number too large to read (0: none)
    std::string reason;          // why that line is damaged
    bool stopped = false;        // a stop was asked before the set was read
};

constexpr std::size_t kStopCheckLines = 4096;

// The numbers of a record line, or false (with the reason) when one is too large to be read.
bool RecordNumbers(std::string_view line, arofdoubleM& v, std::string& reason) {
    std::string_view tooLarge;
    if (SplitRecordFloatsInto(line, v, tooLarge)) return true;
    reason = TooLargeNumberReason(tooLarge);
    return false;
}

DataSetRead ReadDataSection(std::string_view text, std::string_view name, const StopFlag* stop) {
    DataSetRead result;
    TextLines lines(text);
    std::string_view line;
    const auto isStart = [&](std::string_view l) {
        return ContainsNoCase(l, kStartDataStem) && ContainsNoCase(l, name);
    };
    if (!FindStart(lines, line, isStart)) return result;

    bool ended = false;
    arofdoubleM v;
    while (lines.Next(line)) {
        const SectionEnd end = EndOfSection(line, [&](std::string_view l) {
            return ContainsNoCase(l, kEndDataStem) && ContainsNoCase(l, name);
        });
        if (end != SectionEnd::None) {
            ended = end == SectionEnd::EndLine;
            break;
        }
        if (lines.LineNo() % kStopCheckLines == 0 && StopRequested(stop)) {
            result.stopped = true;
            return result;
        }
        if (!RecordNumbers(line, v, result.reason)) {
            result.damagedLine = lines.LineNo();
            return result;
        }
        if (v.size() < 3) continue;
        ObservationRecord r;
        r.x = v[0];
        r.observed = v[1];
        r.z = v[2];
        result.records.push_back(r);
        result.elevations.push_back(v[2]);
    }
    // A set whose end line is missing, or is the file's last line, needs two records: a lone
    // record there is more likely a fragment than a survey.
    const bool atEnd = !ended || lines.AtEnd();
    result.read = result.records.size() >= (atEnd ? 2u : 1u);
    return result;
}

// False (with the message in result) for a damaged topography line.
bool ReadTopography(std::string_view text, std::string_view fileName, Survey& s,
                    SurveyReadResult& result) {
    std::vector<std::string>& reports = result.reports;
    s.relativeElevations = false;
    s.topographyPresent = false;
    TextLines lines(text);
    std::string_view line;
    if (!FindStart(lines, line, [](std::string_view l) { return ContainsNoCase(l, kStartTopo); })) {
        s.topography.clear();
        return true;
    }
    if (line.find(kRelativeTopoMark) != std::string_view::npos) s.relativeElevations = true;

    arofcomplexM points;
    arofdoubleM v;
    TopographyRepeats repeats;
    bool ended = false;
    while (lines.Next(line)) {
        const SectionEnd end =
            EndOfSection(line, [](std::string_view l) { return ContainsNoCase(l, kEndTopo); });
        if (end != SectionEnd::None) {
            ended = end == SectionEnd::EndLine;
            break;
        }
        std::string reason;
        if (!RecordNumbers(line, v, reason)) {
            result.status = SurveyReadStatus::Error;
            result.message = LineMessage(fileName, lines.LineNo(), reason);
            result.reports.clear();
            return false;
        }
        if (v.size() < 2) continue;
        if (repeats.Repeated(v[0])) continue;
        points.push_back(MakePoint(v[0], v[1]));
    }
    repeats.Report(reports);
    s.topographyPresent = ended && !points.empty();
    if (s.topographyPresent) {
        // Interpolation and the model's ground line need ascending x.
        std::stable_sort(points.begin(), points.end(),
                         [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
        s.topography = std::move(points);
    } else {
        s.topography.clear();
    }
    return true;
}

// False (with the message in result) for a damaged configuration line.
bool ReadConfiguration(std::string_view text, std::string_view fileName, Survey& s,
                       SurveyReadResult& result) {
    s.configurationPresent = false;
    TextLines lines(text);
    std::string_view line;
    if (!FindStart(lines, line, [](std::string_view l) { return ContainsNoCase(l, kStartConfig); }))
        return true;

    bool any = false;
    bool ended = false;
    while (lines.Next(line)) {
        const SectionEnd end =
            EndOfSection(line, [](std::string_view l) { return ContainsNoCase(l, kEndConfig); });
        if (end != SectionEnd::None) {
            ended = end == SectionEnd::EndLine;
            break;
        }
        arofdoubleM v;
        if (std::string reason; !RecordNumbers(line, v, reason)) {
            result.status = SurveyReadStatus::Error;
            result.message = LineMessage(fileName, lines.LineNo(), reason);
            return false;
        }
        if (v.size() < 4) continue;
        std::int32_t angle[3];
        for (int i = 0; i < 3; ++i) {
            const double a = RoundHalfEven(v[static_cast<std::size_t>(i)]);
            if (!(a >= std::numeric_limits<std::int32_t>::min() &&
                  a <= std::numeric_limits<std::int32_t>::max())) {
                result.status = SurveyReadStatus::Error;
                result.message = LineMessage(fileName, lines.LineNo(),
                                             "an angle of the configuration is out of range");
                return false;
            }
            angle[i] = static_cast<std::int32_t>(a);
        }
        s.inclination = angle[0];
        s.declination = angle[1];
        s.profileAzimuth = angle[2];
        s.magnitude = v[3];
        any = true;
    }
    s.configurationPresent = ended && any;
    return true;
}

// The first coordinate of the survey outside the readable range, as a message; empty when all
// lie within it.
std::string CoordinateOutOfRange(const Survey& s) {
    const auto data = [](const tdata& records, const arofdoubleM& elevations,
                         std::string_view name) -> std::string {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const ObservationRecord& r = records[i];
            if (!CoordinateInRange(r.x)) return CoordinateMessage(std::string(name) + " x", r.x);
            if (const double e = FileElevation(elevations, i); !CoordinateInRange(e))
                return CoordinateMessage(std::string(name) + " elevation", e);
            if (!CoordinateInRange(r.z)) return CoordinateMessage(std::string(name) + " z", r.z);
        }
        return {};
    };
    for (const TPoint& p : s.topography) {
        if (!CoordinateInRange(p.x)) return CoordinateMessage("topography point's x", p.x);
        if (!CoordinateInRange(p.z)) return CoordinateMessage("topography elevation", p.z);
    }
    // The section puts the ground at depth highest - elevation: elevations within the range may
    // still span more than it, and the model's ground could then not be saved and read again.
    for (const TPoint& p : SectionTopography(s.topography))
        if (!CoordinateInRange(p.z)) return CoordinateMessage("topography point's depth", p.z);
    if (std::string m = data(s.gravity, s.gravityElevations, "gravity point's"); !m.empty())
        return m;
    return data(s.magnetic, s.magneticElevations, "magnetic point's");
}

SurveyReadResult NoData(std::string message) {
    SurveyReadResult r;
    r.status = SurveyReadStatus::NoData;
    r.message = std::move(message);
    return r;
}

SurveyReadResult FinishSurveyRead(DataSetRead& grav, DataSetRead& mag, std::string_view text,
                                  std::string_view fileName, SurveyFormat format, Survey& next,
                                  Survey& survey);

SurveyReadResult ReadProfileLayoutInto(std::string_view text, std::string_view fileName,
                                       Survey& next) {
    ProfileLayoutResult p = ReadProfileLayoutText(text, fileName);
    if (!p.read()) {
        SurveyReadResult r = NoData(std::move(p.message));
        if (p.status == ProfileLayoutStatus::Error) r.status = SurveyReadStatus::Error;
        return r;
    }
    ProfileLayoutData& d = p.data;
    next.gravityPresent = !d.gravity.empty();
    next.magneticPresent = !d.magnetic.empty();
    next.gravity = std::move(d.gravity);
    next.magnetic = std::move(d.magnetic);
    next.gravityElevations.clear();
    next.magneticElevations.clear();
    next.topography = std::move(d.topography);
    next.topographyPresent = d.topographyPresent;
    std::vector<std::string> reports = std::move(d.reports);
    next.configurationPresent = false;
    next.relativeElevations = false;
    if (d.hasHeader) next.observationHeight = d.lineTwoHeight;
    // The layout's reader has placed the points already (z from the topography and the height
    // of line 2, file elevations 0); placing them again from those would put every point at
    // depth 0. Only the datum is worked out, as for any survey with topography.
    next.datum = 0.0;
    if (next.topographyPresent) {
        double highest = -1e100;
        for (const TPoint& t : next.topography) highest = std::max(highest, t.z);
        next.datum = highest;
    }
    SurveyReadResult r;
    r.status = SurveyReadStatus::Read;
    r.reports = std::move(reports);
    return r;
}

// Refuses a survey read with a coordinate the program cannot compute with.
bool CheckCoordinates(const Survey& s, std::string_view fileName, SurveyReadResult& r) {
    const std::string why = CoordinateOutOfRange(s);
    if (why.empty()) return true;
    r.status = SurveyReadStatus::Error;
    r.message = std::string(fileName) + ": " + why;
    r.reports.clear();
    return false;
}

} // namespace

std::optional<SurveyFileVariant> SurveyFileVariantAt(int index) {
    if (index < 0 || index >= kSurveyFileVariantCount) return std::nullopt;
    return static_cast<SurveyFileVariant>(index);
}

std::string_view SurveyFileFilterText(SurveyFileVariant variant) {
    switch (variant) {
    case SurveyFileVariant::ObservedWithModel:
        return "Kortelvane observed with model";
    case SurveyFileVariant::Observed:
        return "Kortelvane only observed";
    case SurveyFileVariant::CalculatedWithModel:
        return "Kortelvane calculated with model";
    case SurveyFileVariant::Calculated:
        return "Kortelvane only calculated";
    }
    return {};
}

bool VariantHasModel(SurveyFileVariant variant) {
    return variant == SurveyFileVariant::ObservedWithModel ||
           variant == SurveyFileVariant::CalculatedWithModel;
}

bool VariantWritesCalculated(SurveyFileVariant variant) {
    return variant == SurveyFileVariant::CalculatedWithModel ||
           variant == SurveyFileVariant::Calculated;
}

fs::path WithExtension(const fs::path& chosen, std::string_view ext) {
    fs::path p = chosen;
    p.replace_extension(fs::path(std::string(ext)));
    return p;
}

std::string SurveyDataText(const Survey& survey, bool calculated) {
    std::string out;
    // Three reals of 23 characters, two blanks and a line end per record.
    out.reserve(128 + 74 * (survey.gravity.size() + survey.magnetic.size()) +
                49 * survey.topography.size());
    if (survey.gravityPresent)
        AppendDataSection(out, kGravityName, survey.gravity, survey.gravityElevations, calculated);
    if (survey.magneticPresent)
        AppendDataSection(out, kMagneticName, survey.magnetic, survey.magneticElevations,
                          calculated);
    if (survey.topographyPresent) {
        std::string start(kStartTopo);
        if (survey.relativeElevations) start += kRelativeTopoMark;
        AppendLine(out, start);
        for (const TPoint& p : survey.topography) {
            AppendSciText(out, p.x);
            out += ' ';
            AppendSciText(out, p.z);
            out += kLineEnd;
        }
        AppendLine(out, kEndTopo);
    }
    AppendLine(out, kStartConfig);
    out += std::to_string(survey.inclination);
    out += ' ';
    out += std::to_string(survey.declination);
    out += ' ';
    out += std::to_string(survey.profileAzimuth);
    out += ' ';
    AppendFixed3(out, survey.magnitude);
    out += kLineEnd;
    AppendLine(out, kEndConfig);
    return out;
}

std::string SurveyFileText(const Survey& survey, SurveyFileVariant variant,
                           const ModelState& model) {
    std::string text = SurveyDataText(survey, VariantWritesCalculated(variant));
    if (VariantHasModel(variant)) text += WriteModelBlock(model);
    return text;
}

IoResult SaveSurvey(const fs::path& path, SurveyFileVariant variant, const Survey& survey,
                    const ModelState& model) {
    if (VariantHasModel(variant) && !model.present)
        return {false, "Cannot save \"" + path.string() + "\": there is no model to save"};
    // A value that is not finite would be written as "*" and the record lost on reading.
    const bool calculated = VariantWritesCalculated(variant);
    for (const auto& [present, data, elevations, name] :
         {std::tuple{survey.gravityPresent, &survey.gravity, &survey.gravityElevations, "gravity"},
          std::tuple{survey.magneticPresent, &survey.magnetic, &survey.magneticElevations,
                     "magnetic"}}) {
        if (!present) continue;
        for (std::size_t i = 0; i < data->size(); ++i) {
            const ObservationRecord& r = (*data)[i];
            const double value = calculated ? r.calculated : r.observed;
            if (std::isfinite(r.x) && std::isfinite(value) &&
                std::isfinite(FileElevation(*elevations, i)))
                continue;
            return {false, "Cannot save \"" + path.string() + "\": a " + name +
                               " record holds a value that is not a finite number"};
        }
    }
    // What is written must open again: no coordinate the reader refuses, no text larger than
    // it takes in.
    std::string why = CoordinateOutOfRange(survey);
    if (why.empty() && VariantHasModel(variant)) why = ModelCoordinateOutOfRange(model);
    if (!why.empty()) return {false, "Cannot save \"" + path.string() + "\": " + why};
    std::string text = SurveyFileText(survey, variant, model);
    if (text.size() > kMaxTextFileBytes)
        return {false, "Cannot save \"" + path.string() + "\": " + OversizeReason(text.size())};
    return ReplaceFileAtomically(path, text);
}

SurveyFormat SurveyFormatOf(const fs::path& path) {
    const std::string ext = AsciiLower(path.extension().string());
    if (ext.find(AsciiLower(kProfileLayoutMark)) != std::string::npos)
        return SurveyFormat::ProfileLayout;
    if (ext == kColumnTableExtension) return SurveyFormat::ColumnTable;
    return SurveyFormat::SurveyFile;
}

SurveyReadResult ReadSurveyText(std::string_view text, std::string_view fileName,
                                SurveyFormat format, Survey& survey, const StopFlag* stop) {
    // Everything is read into a copy: the survey changes only when the file could be read.
    Survey next = CopyWithoutData(survey);
    next.datum = 0.0;
    next.withoutElevations = false;

    if (format == SurveyFormat::ProfileLayout) {
        SurveyReadResult r = ReadProfileLayoutInto(text, fileName, next);
        if (r.read() && CheckCoordinates(next, fileName, r)) survey = std::move(next);
        return r;
    }

    DataSetRead grav;
    DataSetRead mag;
    if (format == SurveyFormat::ColumnTable) {
        for (auto& [set, name] : {std::pair{&grav, kGravityName}, std::pair{&mag, kMagneticName}}) {
            LineDamage damage;
            set->records = ReadColumnTableText(text, name, &damage, stop);
            set->stopped = StopRequested(stop);
            set->read = !set->records.empty();
            set->damagedLine = damage.line;
            set->reason = std::move(damage.reason);
        }
    } else {
        ParallelPair(
            SplitLargeText(text.size()), [&] { grav = ReadDataSection(text, kGravityName, stop); },
            [&] { mag = ReadDataSection(text, kMagneticName, stop); });
    }
    return FinishSurveyRead(grav, mag, text, fileName, format, next, survey);
}

SurveyReadResult ReadColumnTableInto(ColumnTableFile& table, std::string_view fileName,
                                     Survey& survey) {
    Survey next = CopyWithoutData(survey);
    next.datum = 0.0;
    next.withoutElevations = false;
    DataSetRead grav;
    DataSetRead mag;
    for (auto& [set, records] :
         {std::pair{&grav, &table.gravity}, std::pair{&mag, &table.magnetic}}) {
        set->records = std::move(*records);
        set->read = !set->records.empty();
        set->damagedLine = table.damage.line;
        set->reason = table.damage.reason;
    }
    // Without any section line the file has no topography and no configuration: the readers
    // of those find nothing in it, as in an empty text.
    return FinishSurveyRead(grav, mag, {}, fileName, SurveyFormat::ColumnTable, next, survey);
}

namespace {

SurveyReadResult FinishSurveyRead(DataSetRead& grav, DataSetRead& mag, std::string_view text,
                                  std::string_view fileName, SurveyFormat format, Survey& next,
                                  Survey& survey) {
    if (grav.stopped || mag.stopped) {
        SurveyReadResult r;
        r.status = SurveyReadStatus::Error;
        r.message = "Cannot read \"" + std::string(fileName) + "\": stopped";
        return r;
    }
    // A damaged line refuses the file; of two, the one met first in the file is named.
    const DataSetRead* damaged = nullptr;
    for (const DataSetRead* set : {&grav, &mag})
        if (set->damagedLine != 0 && (!damaged || set->damagedLine < damaged->damagedLine))
            damaged = set;
    if (damaged) {
        SurveyReadResult r;
        r.status = SurveyReadStatus::Error;
        r.message = LineMessage(fileName, damaged->damagedLine, damaged->reason);
        return r;
    }
    if (!grav.read && !mag.read)
        return NoData(std::string(fileName) + " holds no gravity or magnetic data");

    next.gravityPresent = grav.read;
    next.magneticPresent = mag.read;
    next.gravity = grav.read ? std::move(grav.records) : tdata{};
    next.magnetic = mag.read ? std::move(mag.records) : tdata{};
    next.gravityElevations = grav.read ? std::move(grav.elevations) : arofdoubleM{};
    next.magneticElevations = mag.read ? std::move(mag.elevations) : arofdoubleM{};
    // A column table has no elevations: the points follow the observation height once the
    // Observation setup dialog has been shown.
    next.withoutElevations = format == SurveyFormat::ColumnTable;

    SurveyReadResult result;
    if (!ReadTopography(text, fileName, next, result)) return result;
    if (!ReadConfiguration(text, fileName, next, result)) return result;
    PlaceObservationPoints(next);
    if (!CheckCoordinates(next, fileName, result)) return result;

    survey = std::move(next);
    result.status = SurveyReadStatus::Read;
    return result;
}

} // namespace

Survey CopyWithoutData(Survey& survey) {
    tdata gravity = std::move(survey.gravity);
    tdata magnetic = std::move(survey.magnetic);
    arofdoubleM gravityElevations = std::move(survey.gravityElevations);
    arofdoubleM magneticElevations = std::move(survey.magneticElevations);
    arofcomplexM topography = std::move(survey.topography);
    Survey copy = survey;
    survey.gravity = std::move(gravity);
    survey.magnetic = std::move(magnetic);
    survey.gravityElevations = std::move(gravityElevations);
    survey.magneticElevations = std::move(magneticElevations);
    survey.topography = std::move(topography);
    return copy;
}

SurveyReadResult ReadSurveyData(const fs::path& path, Survey& survey) {
    // A column table is read a block at a time unless it holds survey sections.
    std::error_code ec;
    if (SurveyFormatOf(path) == SurveyFormat::ColumnTable && fs::is_regular_file(path, ec)) {
        ColumnTableFile table = ReadColumnTableFile(path);
        if (table.status == ColumnTableFileStatus::Read)
            return ReadColumnTableInto(table, path.string(), survey);
        if (table.status == ColumnTableFileStatus::Failed) {
            SurveyReadResult r;
            r.status = SurveyReadStatus::Error;
            r.message = std::move(table.io.message);
            return r;
        }
    }
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io) {
        SurveyReadResult r;
        r.status = SurveyReadStatus::Error;
        r.message = std::move(io.message);
        return r;
    }
    return ReadSurveyText(text, path.string(), SurveyFormatOf(path), survey);
}

} // namespace kv
