#pragma once
// The marker lines of the survey data file. A marker line is recognised by containment, letter
// case ignored (ASCII): "START_D_GRAV" and "  start_d_grav data" both start the gravity section.
// The data sections are told apart by the stem and the set's name, both contained in the line.

#include <string_view>

namespace kv {

inline constexpr std::string_view kStartDataStem = "start_d";
inline constexpr std::string_view kEndDataStem = "end_d";
inline constexpr std::string_view kGravityName = "grav";
inline constexpr std::string_view kMagneticName = "mag";
inline constexpr std::string_view kStartTopo = "start_topo";
inline constexpr std::string_view kRelativeTopoMark = "#"; // "start_topo#": relative elevations
inline constexpr std::string_view kEndTopo = "end_topo";
inline constexpr std::string_view kStartConfig = "start_config";
inline constexpr std::string_view kEndConfig = "end_config";

// The line holds nothing but numbers, blanks and separators, so no marker: the readers skip
// their marker tests on such lines, which are nearly all lines of a file.
bool IsPlainNumberLine(std::string_view line);

// The line opens the model description block (letter case counts, as for the block's reader).
bool IsModelBlockStartLine(std::string_view line);

// The line opens any section: a data set, the topography, the configuration or the model block.
// A section whose end line is missing ends here, so that the lines of the next section are never
// taken for its own.
bool StartsSurveySection(std::string_view line);

} // namespace kv
