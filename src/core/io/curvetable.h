#pragma once
// The curve table ("Grapher data"): observed and calculated curves of both data sets as plain
// columns for plotting programs. Gravity first, when present: the header
// "pos,x   grav_obs,mg   grav_calc,mg" and one line "x observed calculated" per record; then
// the magnetic set, when present, under "pos,x   mag_obs,mg   mag_calc,mg". Reals in the
// 23-character scientific form of io/scitext.h, separated by one blank; lines end with CR LF.
// Units are those of the survey: x in m, gravity in mGal, magnetic field in nT.

#include <filesystem>
#include <string>
#include <string_view>

#include "forward/survey.h"
#include "io/atomicfile.h"

namespace kv {

inline constexpr std::string_view kCurveTableFilterText = "Grapher data";
inline constexpr std::string_view kCurveTableExtension = ".dat";
inline constexpr std::string_view kGravityCurveHeader = "pos,x   grav_obs,mg   grav_calc,mg";
inline constexpr std::string_view kMagneticCurveHeader = "pos,x   mag_obs,mg   mag_calc,mg";

std::string CurveTableText(const Survey& survey);

// Writes the table at path (the name as given; see WithExtension in io/surveyfile.h), replacing
// any file there only once the new one is complete.
IoResult WriteCurveTable(const std::filesystem::path& path, const Survey& survey);

} // namespace kv
