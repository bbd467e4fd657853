#pragma once
// A survey fitted by the geometry inversion tests: by default 41 gravity points every 25 m from
// 0 to 1000 m and 41 magnetic points between them, 1 m above depth 0, whose observed values are
// the fields of a known model, and the forward run of the model the inversion starts from.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "model/model.h"

namespace kv::test {

struct GeometryScenario {
    Survey survey;
    ModelState view;
    ForwardState forward;
};

// Stations: `points` per data set, gravity every `spacing` m from 0, magnetic `offset` m beyond
// each gravity point.
struct ScenarioStations {
    int points = 41;
    double spacing = 25.0;
    double offset = 12.5;
};

inline GeometryScenario MakeGeometryScenario(const ModelState& truth, const ModelState& start,
                                             bool gravity = true, bool magnetic = true,
                                             const ScenarioStations& stations = {}) {
    GeometryScenario s;
    s.survey.gravityPresent = gravity;
    s.survey.magneticPresent = magnetic;
    s.survey.observedLoaded = true;
    s.survey.magnitude = 50000.0;
    s.survey.inclination = 60;
    s.survey.declination = 10;
    s.survey.profileAzimuth = 80;
    for (int i = 0; i < stations.points; ++i) {
        ObservationRecord r;
        r.x = stations.spacing * i;
        r.z = -1.0;
        if (gravity) s.survey.gravity.push_back(r);
        r.x += stations.offset;
        if (magnetic) s.survey.magnetic.push_back(r);
    }
    ForwardState f;
    RunForward(s.survey, truth, f);
    for (ObservationRecord& r : s.survey.gravity) r.observed = r.calculated;
    for (ObservationRecord& r : s.survey.magnetic) r.observed = r.calculated;
    s.view = start;
    RunForward(s.survey, s.view, s.forward);
    return s;
}

} // namespace kv::test
