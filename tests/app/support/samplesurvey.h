#pragma once
// A survey with a model for the program's tests, benchmarks and pictures: heptagonal bodies in a
// grid inside the box and, optionally, layers from side to side, under gravity and magnetic
// profiles whose observed values are the model's own field plus a little noise.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "io/surveyfile.h"
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace kv::sample {

struct SampleLayout {
    int bodies = 4;    // heptagons (7 nodes each)
    int layers = 1;    // layers of 12 nodes from the left side to the right side
    int points = 200;  // per data set
    double left = 0.0; // m
    double right = 2000.0;
    double bottom = 600.0;
};

inline void addNode(ModelState& m, double x, double z, std::int32_t border) {
    Tnode n;
    n.x = x;
    n.z = z;
    n.border = border;
    m.nodes.push_back(n);
}

// Rings run counter-clockwise in the (x, z) frame, as the editing operations store them.
inline ModelState makeSampleModel(const SampleLayout& layout) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{layout.left, layout.right, 0.0, layout.bottom});
    const double width = layout.right - layout.left;
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(layout.bodies * 2.0))));
    const int rows = std::max(1, (layout.bodies + columns - 1) / columns);
    const double bodyZone = layout.layers > 0 ? 0.55 * layout.bottom : 0.9 * layout.bottom;
    const double dx = width / columns, dz = bodyZone / rows;
    const double radius = 0.35 * std::min(dx, dz);
    for (int i = 0; i < layout.bodies; ++i) {
        const double cx = layout.left + dx * (i % columns + 0.5);
        const double cz = 0.05 * layout.bottom + dz * (i / columns + 0.5);
        Polygon ring;
        ring.params = DefaultParamSlots();
        ring.params[kSlotDensity] = (i % 2 ? -0.15 : 0.25) + 0.01 * i;
        ring.params[kSlotSuscept] = i % 3 == 0 ? 800.0 : 100.0 + 10.0 * i;
        ring.params[kSlotLabelMode] = std::int32_t{1};
        ring.params[kSlotColor] = std::int32_t{(i % 2) ? 16751001 : 6737151};
        for (int k = 0; k < 7; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 7;
            addNode(m, cx + radius * std::cos(a), cz + radius * std::sin(a), 0);
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size() - 1));
        }
        m.bodies.push_back({ring});
    }
    for (int l = 0; l < layout.layers; ++l) {
        const double top = 0.62 * layout.bottom + 0.3 * layout.bottom * l / layout.layers;
        const double thick = 0.2 * layout.bottom / layout.layers;
        Polygon ring;
        ring.params = DefaultParamSlots();
        ring.params[kSlotDensity] = 0.1;
        ring.params[kSlotSuscept] = 50.0;
        ring.params[kSlotColor] = std::int32_t{10079487};
        const auto first = static_cast<std::int32_t>(m.nodes.size());
        // Top edge from left to right, then the bottom edge back: counter-clockwise in (x, z).
        addNode(m, layout.left, top, kBorderLeft);
        for (int k = 1; k <= 4; ++k)
            addNode(m, layout.left + width * k / 5, top + 0.05 * thick * (k % 2 ? 1 : -1), 0);
        addNode(m, layout.right, top, kBorderRight);
        addNode(m, layout.right, top + thick, kBorderRight);
        for (int k = 4; k >= 1; --k) addNode(m, layout.left + width * k / 5, top + thick, 0);
        addNode(m, layout.left, top + thick, kBorderLeft);
        for (std::int32_t k = 0; k < 12; ++k) ring.nodes.push_back(first + k);
        m.bodies.push_back({ring});
    }
    m.present = true;
    return m;
}

// Both data sets on the box's width at elevation 1 m (z = -1), observed = the model's field plus
// a deterministic ripple.
inline Survey makeSampleSurvey(const SampleLayout& layout, ModelState& model) {
    Survey s;
    s.gravityPresent = s.magneticPresent = true;
    s.configurationPresent = true;
    s.inclination = 65;
    s.declination = 5;
    s.profileAzimuth = 30;
    s.magnitude = 52000.0;
    for (int i = 0; i < layout.points; ++i) {
        ObservationRecord r;
        r.x = layout.left + (layout.right - layout.left) * i / std::max(1, layout.points - 1);
        r.z = -1.0;
        s.gravity.push_back(r);
        s.magnetic.push_back(r);
    }
    s.gravityElevations.assign(s.gravity.size(), -1.0);
    s.magneticElevations.assign(s.magnetic.size(), -1.0);
    ForwardState state;
    RunForward(s, model, state);
    for (size_t i = 0; i < s.gravity.size(); ++i) {
        s.gravity[i].observed = s.gravity[i].calculated * 1.08 + 0.02 * std::sin(0.7 * i);
        s.magnetic[i].observed = s.magnetic[i].calculated * 0.93 + 3.0 * std::sin(1.3 * i);
        s.gravity[i].calculated = s.magnetic[i].calculated = 0.0;
    }
    s.calculatedValid = false;
    return s;
}

// Writes the sample as a survey file with its model; the message of a failed write.
inline IoResult writeSampleSurvey(const std::filesystem::path& path, const SampleLayout& layout) {
    ModelState model = makeSampleModel(layout);
    const Survey survey = makeSampleSurvey(layout, model);
    return SaveSurvey(path, SurveyFileVariant::ObservedWithModel, survey, model);
}

} // namespace kv::sample
