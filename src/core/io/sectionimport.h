#pragma once
// The section import: foreign material laid over the two charts for comparison, never part of
// the model or the saved survey.
//
// Picture descriptor (".sec"), a text file of which only two lines are read:
//   1  the full path of the picture file (any folder separator, "/" or "\")
//   2  x1 z1 x2 z2: two opposite corners of the picture in section coordinates (m, z downward)
// When no file exists at the path of line 1, the picture is looked for under the same file name
// in the descriptor's folder (a survey and its pictures moved together to another machine).
//
// Data curve (".dat"): each line with at least two numbers gives a point, x (m) and value (in
// the unit of the chart axis it is drawn against); other lines and further numbers are ignored.
//
// Numbers are read as in the survey files: blanks and tabs between them, the first "," of a
// number its decimal point, items that are not numbers dropped.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "numerics/arrays.h"
#include "numerics/status.h"

namespace kv {

inline constexpr std::string_view kPictureDescriptorMark = "sec";
inline constexpr std::string_view kImportCurveMark = "dat";

struct SectionPictureDescriptor {
    std::string picturePath; // line 1 as written
    TPoint corner1;          // (x1, z1)
    TPoint corner2;          // (x2, z2)
};

// On failure the message is "<file>, line <n>: <reason>" or a read failure; ok starts false.
struct SectionPictureResult : Status {
    SectionPictureResult() : Status{false, {}} {}
    SectionPictureDescriptor descriptor;
    std::filesystem::path picture; // the picture file found (ReadSectionPicture only)
};

// Reads a descriptor's text. Refused: no line 1 or an empty one, a line 2 that does not hold
// exactly four numbers, a corner beyond kMaxCoordinate.
SectionPictureResult ReadSectionPictureText(std::string_view text, std::string_view fileName);

// Reads the descriptor at path and finds its picture: the path of line 1, or else the file of
// that name beside the descriptor. Refused also when neither exists.
SectionPictureResult ReadSectionPicture(const std::filesystem::path& path);

// The file name of a path written on any system: what follows the last "/" or "\".
std::string ForeignFileName(std::string_view path);

// On failure the message says why (naming the file); ok starts false.
struct ImportCurveResult : Status {
    ImportCurveResult() : Status{false, {}} {}
    arofcomplexM points; // (x, value) in file order; x in `x`, the value in `z`
};

// Reads a data curve's text. Refused: fewer than two points, an x or a value beyond
// kMaxCoordinate (line named).
ImportCurveResult ReadImportCurveText(std::string_view text, std::string_view fileName);

ImportCurveResult ReadImportCurve(const std::filesystem::path& path);

// Which import a chosen file is, from its extension in lower case: one containing "sec" a
// picture descriptor, else one containing "dat" a data curve, else neither.
enum class SectionImportKind { None, Picture, Curve };
SectionImportKind SectionImportKindOf(const std::filesystem::path& path);

} // namespace kv
