#pragma once
// The survey data file (".kvx"; ".igm" files are read the same way): the program's own text file
// with the observed or calculated data of both sets, the topography, the normal-field
// configuration and, for two of the four save variants, the model description block.
//
//   start_d_grav                  gravity data, when present: one line per record
//    x value elevation              x (m), value (mGal), file elevation (m)
//   end_d_grav
//   start_d_mag ... end_d_mag     magnetic data (nT), when present, as above
//   start_topo                    topography, when present ("start_topo#": observation
//    x elevation                    elevations are relative to the ground), elevations in m,
//   end_topo                        positive upward
//   start_config
//   inclination declination azimuth magnitude    whole degrees, and nT with 3 decimals
//   end_config
//   TeskPolyModelDescription2.0 ... EndPolyModelDescription2.0    the model (io/modelblock.h)
//
// Reals of the data and topography lines are in the 23-character scientific form of
// io/scitext.h, separated by one blank; lines end with CR LF. The third data column is always
// the elevation as read or given (Survey::gravityElevations, ...), never the model z.
//
// Reading is lenient in the ways people edit such files by hand: marker lines are found by
// containment without regard to letter case, items may be separated by any run of blanks and
// tabs, the first "," of a number is its decimal point, and items that are not numbers are
// skipped. A section without its end line ends at the start line of the next section or the
// model block (or at the end of the file); the model block itself is never read as survey data.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/survey.h"
#include "io/atomicfile.h"
#include "io/foreigndata.h"
#include "model/model.h"
#include "numerics/stopflag.h"

namespace kv {

inline constexpr std::string_view kSurveyFileExtension = ".kvx";

// The four entries of the Save dialog that write a survey data file, in dialog order.
enum class SurveyFileVariant : int {
    ObservedWithModel = 0,   // "Kortelvane observed with model"
    Observed = 1,            // "Kortelvane only observed"
    CalculatedWithModel = 2, // "Kortelvane calculated with model"
    Calculated = 3,          // "Kortelvane only calculated"
};
inline constexpr int kSurveyFileVariantCount = 4;

// The variant of a dialog entry numbered from 0; nullopt outside 0 .. 3.
std::optional<SurveyFileVariant> SurveyFileVariantAt(int index);
std::string_view SurveyFileFilterText(SurveyFileVariant variant);
bool VariantHasModel(SurveyFileVariant variant);
// The value column holds `calculated` (else `observed`).
bool VariantWritesCalculated(SurveyFileVariant variant);

// The chosen file name with its extension replaced (or added): "a/b.txt" -> "a/b.kvx".
std::filesystem::path WithExtension(const std::filesystem::path& chosen, std::string_view ext);

// The survey sections, from the gravity section to the line "end_config" with its line end.
std::string SurveyDataText(const Survey& survey, bool calculated);

// The whole file of a variant: the survey sections, then, for the variants with model, the
// model block of `model`.
std::string SurveyFileText(const Survey& survey, SurveyFileVariant variant,
                           const ModelState& model);

// Writes the file of a variant at path (the name is taken as given). The file is written beside
// the target and replaces it only once complete, so a failed save leaves the old file as it was;
// any model block the target held before is gone after a save. A variant with model refuses to
// save a model that is not present; every variant refuses a record whose x, written value or
// file elevation is not finite (a calculation that failed), which would be lost on reading.
// What is written must open again: a survey with a coordinate beyond kMaxCoordinate (of the
// data, the topography, or the model for the variants with it) or a text larger than
// kMaxTextFileBytes is refused before anything is written. The message names the file and the
// reason.
IoResult SaveSurvey(const std::filesystem::path& path, SurveyFileVariant variant,
                    const Survey& survey, const ModelState& model);

// How a file is read, from its name: an extension containing "mg2" is the profile layout, the
// extension ".dat" the column table ("GMSYS2D"), anything else the survey data file. Letter case
// of the extension does not matter.
enum class SurveyFormat { SurveyFile, ColumnTable, ProfileLayout };
SurveyFormat SurveyFormatOf(const std::filesystem::path& path);

enum class SurveyReadStatus {
    Read,   // the survey holds the file's data
    NoData, // the file holds no data set: nothing was changed, nothing needs to be shown
    Error,  // the file could not be read or a line is damaged: message must be shown
};

struct SurveyReadResult {
    SurveyReadStatus status = SurveyReadStatus::NoData;
    // Error: "Cannot read "<file>": <reason>" or "<file>, line <n>: <reason>".
    // NoData: why the file holds no data (for logs; the Open command shows nothing).
    std::string message;
    // Reports to show in order, one per duplicate topography x ("Two elevation for one point
    // 50"), at most kMaxDuplicateReports and one counting the rest.
    std::vector<std::string> reports;
    bool read() const { return status == SurveyReadStatus::Read; }
};

inline constexpr std::string_view kDuplicateTopographyReport = "Two elevation for one point ";

// Reads the data sets, the topography and the configuration of a file's text into the survey
// and places the observation points in model coordinates (PlaceObservationPoints). Only a Read
// result changes the survey; it sets the data sets with their present flags, the topography with
// its present and relative flags, the datum, the configuration with its present flag, the
// without-elevations flag (column tables), and, for the profile layout, the observation height.
// Other fields (observed loaded, the box copy, ...) are left alone.
//
// Survey file:
// - a data set is read from the line containing "start_d" and its name ("grav", "mag") to the
//   line containing "end_d" and its name; each line with at least three numbers is a record
//   (x, observed, z = file elevation), calculated 0. A set without records is absent; so is a set
//   with one record when its end line is missing or is the file's last line.
// - topography: each line with at least two numbers is a point (x, elevation); a repeated x
//   (one written alike in the file's 15-digit form) is reported and skipped, see
//   io/topographyrepeats.h. Present only when its end line was found and it has a point. The
//   points are kept in ascending x.
// - configuration: the last line with at least four numbers sets the angles (rounded, halves to
//   even) and the magnitude; present only when the end line was found and such a line was read,
//   but the values stay in any case. An angle outside the 32-bit range is a damaged line.
// Every format: a coordinate (x, elevation or z of a record, x or elevation of a topography
// point) beyond kMaxCoordinate (io/filelimits.h) refuses the file with an Error naming it. A
// record, topography or configuration line (a column table's data line) holding a number too
// large for a double refuses the file with an Error naming the line (numerics/numbers.h,
// SplitRecordFloatsInto): dropped, it would let the next number move into its column.
// A stop asked through `stop` (may be null; read every few thousand lines of the data sets and
// column tables) ends the read with an Error "Cannot read "<file>": stopped", the survey unchanged.
SurveyReadResult ReadSurveyText(std::string_view text, std::string_view fileName,
                                SurveyFormat format, Survey& survey,
                                const StopFlag* stop = nullptr);

// ReadSurveyText's result for a column table whose sets ReadColumnTableFile has read (status
// Read, so the file holds no section of the survey file): the same survey and messages as the
// read of the file's text.
SurveyReadResult ReadColumnTableInto(ColumnTableFile& table, std::string_view fileName,
                                     Survey& survey);

// A copy of the survey without its data sets and ground line (empty in the copy), the parts every
// read replaces: a read works on such a copy, so that a large survey open before is not held
// twice. The survey itself is left as it was.
Survey CopyWithoutData(Survey& survey);

// ReadSurveyText on the file's bytes, in the format its name gives.
SurveyReadResult ReadSurveyData(const std::filesystem::path& path, Survey& survey);

} // namespace kv
