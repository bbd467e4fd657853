#pragma once
// The survey of the open profile: the gravity and magnetic observation points, the ground
// topography, the normal magnetic field with the profile's orientation and the observation
// height, and how a survey is placed in the coordinates of the model.
//
// Units: metres for positions and elevations, mGal for gravity, nT for the magnetic field,
// whole degrees for angles. Model z is depth and grows downward; survey elevations grow upward.
// With topography, depth 0 of the model is the datum, the highest ground elevation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// One observation point. Its file elevation is held beside the records, in the survey
// (Survey::gravityElevations, Survey::magneticElevations): a large survey has millions of
// records, and a set that came without elevations needs none.
struct ObservationRecord {
    double x = 0.0;          // position along the profile, m
    double observed = 0.0;   // observed value: mGal (gravity) or nT (magnetic)
    double calculated = 0.0; // written by the forward run
    double z = 0.0;          // model z of the point, m (negative above depth 0)
    friend bool operator==(const ObservationRecord&, const ObservationRecord&) = default;
};
using tdata = std::vector<ObservationRecord>;

// The file elevation of record i of a set whose elevations are `elevations` (see Survey): 0 for a
// set without them.
inline double FileElevation(const arofdoubleM& elevations, std::size_t i) {
    return i < elevations.size() ? elevations[i] : 0.0;
}

// Defaults of the normal field and of the observation plane.
inline constexpr double kDefaultMagnitude = 55000.0;     // nT
inline constexpr double kDefaultObservationHeight = 1.0; // m

// The one survey held by the main window.
struct Survey {
    tdata gravity;  // ascending x once a model box has been derived from the data
    tdata magnetic; // likewise
    // The elevation of each record as read or given, written back unchanged: one per record of
    // the set, in step with it, or empty when the set came without elevations (column table,
    // profile layout), which stands for 0 at every record.
    arofdoubleM gravityElevations;
    arofdoubleM magneticElevations;
    bool gravityPresent = false;
    bool magneticPresent = false;
    bool observedLoaded = false; // real observations (opened from a file, not in modelling mode)
    bool calculatedValid = false;

    // Ground surface as (x, elevation): elevations positive upward, ascending x, no x repeated.
    arofcomplexM topography;
    bool topographyPresent = false;
    // Observation elevations are given relative to the ground (file topography marked "#").
    bool relativeElevations = false;
    // The data came without elevations (foreign column table); their z follow the observation
    // height once it is known.
    bool withoutElevations = false;
    double datum = 0.0; // highest topography elevation, m: depth 0 of the model with topography
    bool configurationPresent = false;

    double magnitude = kDefaultMagnitude;                 // total intensity of the normal field, nT
    std::int32_t inclination = 0;                         // degrees, downward from horizontal
    std::int32_t declination = 0;                         // degrees, clockwise from north
    std::int32_t profileAzimuth = 0;                      // degrees, clockwise from north
    double observationHeight = kDefaultObservationHeight; // height of the observation plane, m

    // The model box is not held here: the section's model owns it (ModelState::box).
};

// Ground elevation at x from the survey topography: linear between neighbouring points, the end
// point's elevation outside the range; 0 without points. Precondition: ascending x, as the survey
// holds its topography.
double TopographyHeight(const arofcomplexM& topography, double x);

// Places the observation points of a survey just read in model coordinates (sets z and datum):
// - without topography z is the file elevation taken directly as model z, datum 0;
// - with topography datum is the highest ground elevation, and
//   - with relative elevations z = datum - ground(x) + e (e, the file elevation, is then a depth
//     below ground),
//   - otherwise z = datum - e, unless any point of either data set lies below the ground
//     (ground(x) > e): the whole file is then taken as already in model coordinates and
//     every z is its e.
void PlaceObservationPoints(Survey& survey);

// For data that came without elevations: every point of both data sets gets z = minus the
// observation height.
void ApplyObservationHeight(Survey& survey);

// The section view's observation-point series: (x, z) of every record of each data set, empty
// for a set that is not present.
struct ObservationPointSeries {
    arofcomplexM gravity;
    arofcomplexM magnetic;
};
ObservationPointSeries ObservationPoints(const Survey& survey);

// The observed curve of one data set: (x, observed) per record.
arofcomplexM ObservedCurve(const tdata& data);

// The section view's topography line from survey elevations: each z is the highest elevation
// minus the point's elevation (the highest point at depth 0), also for a single point, which
// thus lies at depth 0 like the datum the stations are placed from.
arofcomplexM SectionTopography(const arofcomplexM& surveyTopography);

// Sorts a data set by ascending x, keeping records of equal x in their order; its elevations
// (one per record, or empty) are kept in step. Precondition: no x is NaN.
void SortByX(tdata& data, arofdoubleM& elevations);
void SortByX(tdata& data);

// Result of deriving a model box from the data.
struct DerivedModelBox {
    // False when the present data sets hold no records or all share one x: left, right and
    // bottom of the current box are then kept (a box of zero width would be no modelling area).
    bool derived = false;
    // left, right, bottom: derived, or the current box's; top: 0, the depth of the highest
    // ground point.
    ModelBox box;
};

// Derives a model box from the data for a file without a model: sorts every present data set by
// x, spans the box from the smallest to the largest x of the present sets and makes it a quarter
// of its width deep. `current` is the model box held so far.
DerivedModelBox DeriveModelBox(Survey& survey, const ModelBox& current = {});

// "Create survey", the state part before the dialogs: clears the topography with its flags, the
// datum, the relative-elevation flag and observed loaded.
void ResetForSyntheticSurvey(Survey& survey);

// count equally spaced points from left to |left - right| further on, with observed and
// calculated 0 and z = -|observationHeight| (also their file elevation, see
// FillSyntheticSurvey). One point lies at left; count <= 0 gives none.
tdata SyntheticPoints(double left, double right, int count, double observationHeight);

// "Create survey", after the dialogs: fills every present data set with pointsNumber synthetic
// points from box.left to box.right at the survey's observation height, each with its z as file
// elevation; absent sets are emptied.
void FillSyntheticSurvey(Survey& survey, const ModelBox& box, int pointsNumber);

} // namespace kv
