#pragma once
// What the "Model setup" and "Observation setup" dialogs show and which of their entries are
// accepted, and the offset of the section view's depth-axis labels ("Real topo coordinates").
// The dialogs parse their texts; a text that did not parse arrives here as kMissing. Refused
// entries leave the old values; nothing here is shown to the user.

#include <cstdint>
#include <string>
#include <string_view>

#include "forward/survey.h"

namespace kv {

// Model setup

inline constexpr int kPointsNumberMin = 0;
inline constexpr int kPointsNumberMax = 10000;
inline constexpr int kDefaultPointsNumber = 100;

// What the Model setup dialog opens with.
struct ModelSetupForm {
    double left = 0.0; // m
    double right = 0.0;
    double bottom = 0.0;
    int pointsNumber = kDefaultPointsNumber;
    bool gravity = true;     // "Gravity" checked
    bool magnetic = true;    // "Magnetic" checked
    bool dataEnabled = true; // points number and check boxes can be changed
};

// The box fields show left, right and bottom of `box`. With observed data loaded the points
// number is the number of records and the check boxes show the present flags, all disabled;
// otherwise 100 points, both boxes checked, all enabled.
ModelSetupForm ModelSetupFill(const Survey& survey, const ModelBox& box);

// The text a box field of Model setup shows for a bound (1 digit, NumToText mode 1).
std::string ModelSetupText(double v);

// The three box entries as parsed (kMissing: did not parse).
struct ModelSetupEntries {
    double left = kMissing;
    double right = kMissing;
    double bottom = kMissing;
};

struct ModelSetupResult {
    bool accepted = false;
    // Which entries are at fault (an entry that did not parse, or the pair left/right when
    // left >= right, or bottom when it is not above 0).
    bool leftRefused = false;
    bool rightRefused = false;
    bool bottomRefused = false;
    std::string reason; // for logs and tests; empty when accepted
    // The box entries as accepted (meaningful only when accepted).
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// Accepts the box only as a whole: every entry parsed and finite, left < right, bottom > 0.
ModelSetupResult CheckModelSetup(const ModelSetupEntries& entries);

// Checks the entries and, when accepted, stores left, right and bottom in `box` (its top is
// kept). The caller then applies the box to the model (ChangeModelBox, or a new model).
ModelSetupResult ApplyModelSetup(ModelBox& box, const ModelSetupEntries& entries);

// The three edit texts read with ParseFloat, no bounds.
ModelSetupEntries ParseModelSetupEntries(std::string_view left, std::string_view right,
                                         std::string_view bottom);

// The entries the command-line tool takes for a Model setup closed without typing: each bound
// of `box` written with 1 decimal (NumToText mode 0) and read back. (The dialog's fields show
// ModelSetupText, which keeps 2 decimals from 1 on.)
ModelSetupEntries OneDecimalModelSetupEntries(const ModelBox& box);

// Observation setup

inline constexpr double kMagnitudeLimit = 120000.0;       // |magnitude| accepted up to, nT
inline constexpr double kObservationHeightLimit = 2000.0; // height accepted up to, m
inline constexpr std::int32_t kAngleLimit = 360;          // spin boxes take -360 .. 360

// What the Observation setup dialog opens with (and, as entries, what it hands back: magnitude
// and height as parsed without bounds, kMissing when they did not parse; the angles from the
// spin boxes).
struct ObservationSetupValues {
    double magnitude = kMissing; // nT
    std::int32_t inclination = 0;
    std::int32_t declination = 0;
    std::int32_t profileAzimuth = 0;
    double observationHeight = kMissing; // m
};

ObservationSetupValues ObservationSetupFill(const Survey& survey);

struct ObservationSetupResult {
    bool magnitudeAccepted = false;
    bool heightAccepted = false;
    std::string reason; // for logs and tests; empty when both were accepted
};

// "Apply": stores the magnitude when it lies within -120000 .. 120000 (inclusive), the three
// angles (held to -360 .. 360 as the spin boxes are), and the observation height when it is not
// above 2000 m. Heights below 0 pass (no lower bound is applied). A refused entry keeps its old
// value.
ObservationSetupResult ApplyObservationSetup(Survey& survey, const ObservationSetupValues& entries);

// The magnitude and height edit texts read with ParseFloat (magnitude inclusive within
// -120000 .. 120000, height up to 2000 with a lower bound of 0 that is not tested), with the
// angles as the spin boxes hold them.
ObservationSetupValues ParseObservationSetupEntries(std::string_view magnitude,
                                                    std::int32_t inclination,
                                                    std::int32_t declination,
                                                    std::int32_t profileAzimuth,
                                                    std::string_view observationHeight);

// "Real topo coordinates"

// When the depth-axis label offset is worked out: the menu item toggled (one topography point
// suffices), a file opened (at least two points needed), a survey created (no topography).
enum class LabelOffsetOccasion { Toggle, Open, Create };

// The depth axis labels a depth d as (d + offset) * factor, factor -1.
inline constexpr double kDepthLabelFactor = -1.0;

// Minus the highest survey elevation while "Real topo coordinates" is checked and the survey
// has enough topography points for the occasion; 0 otherwise. Labels then read as elevations
// with topography and as negative depths without it.
double DepthLabelOffset(const Survey& survey, bool realTopoCoordinates, LabelOffsetOccasion when);

// The value a depth-axis tick shows.
double DepthAxisLabel(double depth, double offset, double factor = kDepthLabelFactor);

} // namespace kv
