/*
 * Reads the two kinds of section import: a picture descriptor (a path line and a line of four
 * corner numbers) and a data curve (x and value per line). It also sorts a chosen file into one of
 * these kinds by its extension. The text readers do all the checking and build messages that name
 * the line. The file readers load the text with ReadTextFile and pass on only the file name.
 * ReadSectionPicture then also looks for the picture file itself. Every result starts with ok
 * false, and a refusal carries only its message.
 */
#include "io/sectionimport.h"

#include <system_error>

#include "io/filelimits.h"
#include "io/textfile.h"
#include "numerics/numbers.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Builds a refused result: ok stays false from the constructor, and the descriptor and picture
// stay empty.
SectionPictureResult PictureFailure(std::string message) {
    SectionPictureResult r;
    r.message = std::move(message);
    return r;
}

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing; an empty path is never a file.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

} // namespace

// Both separators count on any system, e.g. "C:\\pics\\a.png" gives "a.png"; a path ending in a
// separator gives "".
std::string ForeignFileName(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

SectionPictureResult ReadSectionPictureText(std::string_view text, std::string_view fileName) {
    TextLines lines(text);
    std::string_view first;
    if (!lines.Next(first) || first.find_first_not_of(" \t") == std::string_view::npos)
        return PictureFailure(LineMessage(fileName, 1, "the picture's path is missing"));
    std::string_view second;
    if (!lines.Next(second))
        return PictureFailure(LineMessage(fileName, 2, "the corners x1 z1 x2 z2 are missing"));
    arofdoubleM v;
    // On refusal, tooLarge holds the offending item, which TooLargeNumberReason turns into the
    // reason.
    if (std::string_view tooLarge; !SplitRecordFloatsInto(second, v, tooLarge))
        return PictureFailure(LineMessage(fileName, 2, TooLargeNumberReason(tooLarge)));
    if (v.size() != 4)
        return PictureFailure(LineMessage(
            fileName, 2, "four numbers x1 z1 x2 z2 are needed, found " + std::to_string(v.size())));
    for (const double c : v)
        if (!CoordinateInRange(c))
            return PictureFailure(LineMessage(fileName, 2, CoordinateMessage("corner", c)));
    SectionPictureResult r;
    // Blanks around the path are the editor's, not the name's.
    const std::size_t b = first.find_first_not_of(" \t");
    const std::size_t e = first.find_last_not_of(" \t");
    r.descriptor.picturePath = std::string(first.substr(b, e - b + 1));
    r.descriptor.corner1 = MakePoint(v[0], v[1]);
    r.descriptor.corner2 = MakePoint(v[2], v[3]);
    r.ok = true;
    return r;
}

SectionPictureResult ReadSectionPicture(const fs::path& path) {
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io) return PictureFailure(io.message);
    const std::string name = path.filename().string();
    SectionPictureResult r = ReadSectionPictureText(text, name);
    if (!r.ok) return r;
    const fs::path asWritten{r.descriptor.picturePath};
    const std::string file = ForeignFileName(r.descriptor.picturePath);
    // An empty file name yields an empty path, which IsFile rejects, so a path ending in a
    // separator finds nothing beside the descriptor.
    const fs::path beside = file.empty() ? fs::path() : path.parent_path() / file;
    // The path as written wins; e.g. a descriptor /s/x.sec naming "C:\\old\\p.png" falls back to
    // /s/p.png.
    if (IsFile(asWritten)) {
        r.picture = asWritten;
    } else if (IsFile(beside)) {
        r.picture = beside;
    } else {
        return PictureFailure(name + ": the picture \"" + r.descriptor.picturePath +
                              "\" is not found, nor beside the descriptor");
    }
    return r;
}

ImportCurveResult ReadImportCurveText(std::string_view text, std::string_view fileName) {
    ImportCurveResult r;
    TextLines lines(text);
    std::string_view line;
    arofdoubleM v;
    std::string_view tooLarge;
    // v is reused for each line; a line with fewer than two numbers is skipped without error, and
    // numbers after the second are ignored.
    while (lines.Next(line)) {
        if (!SplitRecordFloatsInto(line, v, tooLarge)) {
            r.points.clear();
            r.message = LineMessage(fileName, lines.LineNo(), TooLargeNumberReason(tooLarge));
            return r;
        }
        if (v.size() < 2) continue;
        if (!CoordinateInRange(v[0]) || !CoordinateInRange(v[1])) {
            r.points.clear();
            // The message names x when x is the value out of range, otherwise the value together
            // with the allowed range.
            r.message = LineMessage(fileName, lines.LineNo(),
                                    CoordinateInRange(v[0]) ? "the value " + MessageNumber(v[1]) +
                                                                  " lies outside the range of " +
                                                                  RangeText(kMaxCoordinate)
                                                            : CoordinateMessage("x", v[0]));
            return r;
        }
        r.points.push_back(MakePoint(v[0], v[1]));
    }
    if (r.points.size() < 2) {
        r.message = std::string(fileName) +
                    ": at least two lines of x and value are needed, found " +
                    std::to_string(r.points.size());
        r.points.clear();
        return r;
    }
    r.ok = true;
    return r;
}

ImportCurveResult ReadImportCurve(const fs::path& path) {
    std::string text;
    if (IoResult io = ReadTextFile(path, text); !io) {
        ImportCurveResult r;
        r.message = io.message;
        return r;
    }
    return ReadImportCurveText(text, path.filename().string());
}

SectionImportKind SectionImportKindOf(const fs::path& path) {
    // Matching is by substring after lowering, e.g. ".SEC" is a picture; "sec" is tested first, so
    // an extension holding both is a picture.
    const std::string ext = AsciiLower(path.extension().string());
    if (ext.find(kPictureDescriptorMark) != std::string::npos) return SectionImportKind::Picture;
    if (ext.find(kImportCurveMark) != std::string::npos) return SectionImportKind::Curve;
    return SectionImportKind::None;
}

} // namespace kv
