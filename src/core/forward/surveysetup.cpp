/*
 * Builds what the Model setup and Observation setup dialogs show, judges the entries they hand
 * back, and works out the depth-axis label offset. The parse functions turn edit texts into
 * entries, with kMissing for a text that did not parse. CheckModelSetup judges the three box
 * bounds, and ApplyModelSetup writes them into the box only when all three pass.
 * ApplyObservationSetup stores each observation field on its own. Every refusal adds a reason to
 * one string.
 */
#include "forward/surveysetup.h"

#include <algorithm>
#include <cmath>

#include "numerics/numbers.h"

namespace kv {

namespace {

// An entry that did not parse is the missing-value marker; an infinite or NaN value is no
// usable coordinate either.
bool Usable(double v) {
    return v != kMissing && std::isfinite(v);
}

// Reasons are joined with "; ", e.g. "left is not a number; bottom is not a number".
void AddReason(std::string& reason, const char* text) {
    if (!reason.empty()) reason += "; ";
    reason += text;
}

} // namespace

ModelSetupForm ModelSetupFill(const Survey& survey, const ModelBox& box) {
    ModelSetupForm form;
    form.left = box.left;
    form.right = box.right;
    form.bottom = box.bottom;
    if (survey.observedLoaded) {
        const std::size_t records = survey.gravity.size() + survey.magnetic.size();
        // Clamped before the cast so the int cannot overflow: 8000 gravity and 5000 magnetic
        // records show 10000.
        form.pointsNumber = static_cast<int>(std::min<std::size_t>(records, kPointsNumberMax));
        form.gravity = survey.gravityPresent;
        form.magnetic = survey.magneticPresent;
        form.dataEnabled = false;
    }
    return form;
}

ModelSetupResult CheckModelSetup(const ModelSetupEntries& entries) {
    ModelSetupResult result;
    const bool leftOk = Usable(entries.left);
    const bool rightOk = Usable(entries.right);
    const bool bottomOk = Usable(entries.bottom);
    if (!leftOk) {
        result.leftRefused = true;
        AddReason(result.reason, "left is not a number");
    }
    if (!rightOk) {
        result.rightRefused = true;
        AddReason(result.reason, "right is not a number");
    }
    if (!bottomOk) {
        result.bottomRefused = true;
        AddReason(result.reason, "bottom is not a number");
    }
    // The order test runs only when both bounds are usable, so an unparsed bound gives its own
    // reason alone. Equal bounds, e.g. 5 and 5, refuse both fields.
    if (leftOk && rightOk && !(entries.left < entries.right)) {
        result.leftRefused = result.rightRefused = true;
        AddReason(result.reason, "left is not less than right");
    }
    // Written as a negated comparison, so 0 and every negative depth are refused.
    if (bottomOk && !(entries.bottom > 0.0)) {
        result.bottomRefused = true;
        AddReason(result.reason, "bottom is not greater than 0");
    }
    // Any refused field rejects the whole box; left, right and bottom of the result then stay 0.
    result.accepted = !result.leftRefused && !result.rightRefused && !result.bottomRefused;
    if (result.accepted) {
        result.left = entries.left;
        result.right = entries.right;
        result.bottom = entries.bottom;
    }
    return result;
}

std::string ModelSetupText(double v) {
    return NumToText(1, 1, v);
}

ModelSetupResult ApplyModelSetup(ModelBox& box, const ModelSetupEntries& entries) {
    // A refused check leaves the box untouched, and its top is never written here.
    ModelSetupResult result = CheckModelSetup(entries);
    if (result.accepted) {
        box.left = result.left;
        box.right = result.right;
        box.bottom = result.bottom;
    }
    return result;
}

ModelSetupEntries ParseModelSetupEntries(std::string_view left, std::string_view right,
                                         std::string_view bottom) {
    return ModelSetupEntries{ParseFloat(left), ParseFloat(right), ParseFloat(bottom)};
}

ModelSetupEntries OneDecimalModelSetupEntries(const ModelBox& box) {
    // Writing each bound as text and parsing it back yields the rounded value the text shows, not
    // the exact double.
    return ParseModelSetupEntries(NumToText(1, 0, box.left), NumToText(1, 0, box.right),
                                  NumToText(1, 0, box.bottom));
}

ObservationSetupValues ObservationSetupFill(const Survey& survey) {
    ObservationSetupValues values;
    values.magnitude = survey.magnitude;
    values.inclination = survey.inclination;
    values.declination = survey.declination;
    values.profileAzimuth = survey.profileAzimuth;
    values.observationHeight = survey.observationHeight;
    return values;
}

ObservationSetupResult ApplyObservationSetup(Survey& survey,
                                             const ObservationSetupValues& entries) {
    ObservationSetupResult result;
    const double m = entries.magnitude;
    // Both bounds are inclusive, and NaN and kMissing fail Usable. A refused magnitude does not
    // stop the angles and height below from being stored.
    result.magnitudeAccepted = Usable(m) && m >= -kMagnitudeLimit && m <= kMagnitudeLimit;
    if (result.magnitudeAccepted)
        survey.magnitude = m;
    else
        AddReason(result.reason, "magnitude is not a number within -120000 .. 120000");

    // The angles are always stored, held to the spin-box range: 400 becomes 360 and -500 becomes
    // -360.
    auto angle = [](std::int32_t a) { return std::clamp(a, -kAngleLimit, kAngleLimit); };
    survey.inclination = angle(entries.inclination);
    survey.declination = angle(entries.declination);
    survey.profileAzimuth = angle(entries.profileAzimuth);

    const double h = entries.observationHeight;
    // Only the upper bound is tested, so a height of -5 is accepted.
    result.heightAccepted = Usable(h) && h <= kObservationHeightLimit;
    if (result.heightAccepted)
        survey.observationHeight = h;
    else
        AddReason(result.reason, "observation height is not a number up to 2000");
    return result;
}

ObservationSetupValues ParseObservationSetupEntries(std::string_view magnitude,
                                                    std::int32_t inclination,
                                                    std::int32_t declination,
                                                    std::int32_t profileAzimuth,
                                                    std::string_view observationHeight) {
    ObservationSetupValues values;
    values.magnitude = ParseFloat(magnitude, true, -kMagnitudeLimit, kMagnitudeLimit);
    values.inclination = inclination;
    values.declination = declination;
    values.profileAzimuth = profileAzimuth;
    values.observationHeight = ParseFloat(observationHeight, true, 0.0, kObservationHeightLimit);
    return values;
}

double DepthLabelOffset(const Survey& survey, bool realTopoCoordinates, LabelOffsetOccasion when) {
    std::size_t needed = 0;
    switch (when) {
    case LabelOffsetOccasion::Toggle:
        needed = 1;
        break;
    case LabelOffsetOccasion::Open:
        needed = 2;
        break;
    case LabelOffsetOccasion::Create:
        return 0.0; // a created survey has no topography
    }
    // With too few points for the occasion the offset is 0, e.g. a file opened with a single
    // topography point.
    if (!realTopoCoordinates || survey.topography.size() < needed) return 0.0;
    double highest = -1e19;
    for (const TPoint& p : survey.topography) highest = std::max(highest, p.z);
    // Example: a highest elevation of 120 gives offset -120, so depth 20 is labelled (20 - 120) *
    // -1 = 100, the elevation of that depth.
    return -highest;
}

double DepthAxisLabel(double depth, double offset, double factor) {
    return (depth + offset) * factor;
}

} // namespace kv
