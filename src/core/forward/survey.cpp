#include "forward/survey.h"

#include <algorithm>
#include <cmath>

#include "numerics/interpolate.h"

namespace kv {

namespace {

double HighestElevation(const arofcomplexM& topography) {
    double highest = -1e100;
    for (const TPoint& p : topography) highest = std::max(highest, p.z);
    return highest;
}

bool HasTopography(const Survey& survey) {
    return survey.topographyPresent && !survey.topography.empty();
}

// f(record, its file elevation) for every record of the present sets.
template <class F> void ForEachPresentRecord(Survey& survey, F f) {
    const auto each = [&](tdata& data, const arofdoubleM& elevations) {
        for (std::size_t i = 0; i < data.size(); ++i) f(data[i], FileElevation(elevations, i));
    };
    if (survey.gravityPresent) each(survey.gravity, survey.gravityElevations);
    if (survey.magneticPresent) each(survey.magnetic, survey.magneticElevations);
}

} // namespace

double TopographyHeight(const arofcomplexM& topography, double x) {
    // The same rule as InterpolatePoints (the first point with x <= its x, the end values held
    // outside), found by bisection: placing a survey asks this once per observation point, and
    // a long profile with a dense topography must not take quadratic time.
    if (topography.empty()) return 0.0;
    if (std::isnan(x)) return topography.back().z;
    const auto it = std::lower_bound(topography.begin(), topography.end(), x,
                                     [](const TPoint& p, double v) { return p.x < v; });
    if (it == topography.begin()) return it->z;
    if (it == topography.end()) return topography.back().z;
    const TPoint& a = *(it - 1);
    return LinearInterpolate(x, a.x, it->x, a.z, it->z);
}

void PlaceObservationPoints(Survey& survey) {
    if (!HasTopography(survey)) {
        // The third column is a model z already (negative above depth 0).
        survey.datum = 0.0;
        ForEachPresentRecord(survey, [](ObservationRecord& r, double e) { r.z = e; });
        return;
    }

    const arofcomplexM& topo = survey.topography;
    survey.datum = HighestElevation(topo);
    const double datum = survey.datum;

    if (survey.relativeElevations) {
        // The file elevation is a depth below the ground at the point (negative above it).
        ForEachPresentRecord(survey, [&](ObservationRecord& r, double e) {
            r.z = datum - TopographyHeight(topo, r.x) + e;
        });
        return;
    }

    // A single point under the ground means the file already holds model z: convert nothing.
    auto belowGround = [&](const tdata& data, const arofdoubleM& elevations) {
        for (std::size_t i = 0; i < data.size(); ++i)
            if (TopographyHeight(topo, data[i].x) > FileElevation(elevations, i)) return true;
        return false;
    };
    const bool inModelCoordinates = belowGround(survey.gravity, survey.gravityElevations) ||
                                    belowGround(survey.magnetic, survey.magneticElevations);
    ForEachPresentRecord(
        survey, [&](ObservationRecord& r, double e) { r.z = inModelCoordinates ? e : datum - e; });
}

void ApplyObservationHeight(Survey& survey) {
    const double z = -survey.observationHeight;
    for (ObservationRecord& r : survey.gravity) r.z = z;
    for (ObservationRecord& r : survey.magnetic) r.z = z;
}

ObservationPointSeries ObservationPoints(const Survey& survey) {
    auto points = [](bool present, const tdata& data) {
        arofcomplexM p;
        if (!present) return p;
        p.reserve(data.size());
        for (const ObservationRecord& r : data) p.push_back(MakePoint(r.x, r.z));
        return p;
    };
    return {points(survey.gravityPresent, survey.gravity),
            points(survey.magneticPresent, survey.magnetic)};
}

arofcomplexM ObservedCurve(const tdata& data) {
    arofcomplexM curve;
    curve.reserve(data.size());
    for (const ObservationRecord& r : data) curve.push_back(MakePoint(r.x, r.observed));
    return curve;
}

arofcomplexM SectionTopography(const arofcomplexM& surveyTopography) {
    // A single point is no exception: kept as an elevation it would put the ground that far
    // below depth 0 (the datum) while the stations stand at datum - elevation.
    arofcomplexM line = surveyTopography;
    if (!line.empty()) {
        const double highest = HighestElevation(line);
        for (TPoint& p : line) p.z = highest - p.z;
    }
    return line;
}

void SortByX(tdata& data, arofdoubleM& elevations) {
    // Same order as repeated passes of neighbour swaps while x decreases: stable, ascending.
    const auto byX = [](const ObservationRecord& a, const ObservationRecord& b) {
        return a.x < b.x;
    };
    // Data already in order (the usual case) are left alone: the sort would take a buffer of up
    // to the data's size.
    if (std::is_sorted(data.begin(), data.end(), byX)) return;
    if (elevations.empty()) {
        std::stable_sort(data.begin(), data.end(), byX);
        return;
    }
    // With elevations: the order as record numbers, then both arrays put in it.
    std::vector<std::size_t> order(data.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return data[a].x < data[b].x; });
    tdata sorted;
    sorted.reserve(data.size());
    for (std::size_t i : order) sorted.push_back(data[i]);
    data = std::move(sorted);
    arofdoubleM sortedElevations;
    sortedElevations.reserve(elevations.size());
    for (std::size_t i : order) sortedElevations.push_back(elevations[i]);
    elevations = std::move(sortedElevations);
}

void SortByX(tdata& data) {
    arofdoubleM none;
    SortByX(data, none);
}

DerivedModelBox DeriveModelBox(Survey& survey, const ModelBox& current) {
    if (survey.gravityPresent) SortByX(survey.gravity, survey.gravityElevations);
    if (survey.magneticPresent) SortByX(survey.magnetic, survey.magneticElevations);

    DerivedModelBox result;
    // The ground's highest point lies at depth 0 however many points the topography has; an
    // elevation taken as the top would put it below the bottom of a shallow box.
    result.box.top = 0.0;

    // A present set without records takes no part in the span.
    bool any = false;
    double left = 0.0;
    double right = 0.0;
    auto span = [&](bool present, const tdata& data) {
        if (!present || data.empty()) return;
        const double first = data.front().x;
        const double last = data.back().x;
        left = any ? std::min(left, first) : first;
        right = any ? std::max(right, last) : last;
        any = true;
    };
    span(survey.gravityPresent, survey.gravity);
    span(survey.magneticPresent, survey.magnetic);

    result.derived = any && left < right;
    result.box.left = result.derived ? left : current.left;
    result.box.right = result.derived ? right : current.right;
    result.box.bottom = result.derived ? (right - left) / 4.0 : current.bottom;
    return result;
}

void ResetForSyntheticSurvey(Survey& survey) {
    survey.topography.clear();
    survey.topographyPresent = false;
    survey.relativeElevations = false;
    survey.withoutElevations = false;
    survey.datum = 0.0;
    survey.observedLoaded = false;
}

tdata SyntheticPoints(double left, double right, int count, double observationHeight) {
    tdata points;
    if (count <= 0) return points;
    points.resize(static_cast<std::size_t>(count));
    const double width = std::abs(left - right);
    const double z = -std::abs(observationHeight);
    for (int i = 0; i < count; ++i) {
        ObservationRecord& r = points[static_cast<std::size_t>(i)];
        // A single point has no spacing: it sits at left.
        r.x = count == 1 ? left : left + width * i / (count - 1);
        r.z = z;
    }
    return points;
}

void FillSyntheticSurvey(Survey& survey, const ModelBox& box, int pointsNumber) {
    auto fill = [&](bool present) {
        return present
                   ? SyntheticPoints(box.left, box.right, pointsNumber, survey.observationHeight)
                   : tdata{};
    };
    survey.gravity = fill(survey.gravityPresent);
    survey.magnetic = fill(survey.magneticPresent);
    // Each point's z is its elevation too, written back as given.
    const auto elevations = [](const tdata& data) {
        arofdoubleM e;
        e.reserve(data.size());
        for (const ObservationRecord& r : data) e.push_back(r.z);
        return e;
    };
    survey.gravityElevations = elevations(survey.gravity);
    survey.magneticElevations = elevations(survey.magnetic);
}

} // namespace kv
