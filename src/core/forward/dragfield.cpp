/*
 * Speeds up the forward run during a drag by splitting the calculation model into the dragged
 * rings and the rest. Begin computes the rest's field once, on a copy of the survey, and stores it
 * per record. Each Step then computes only the dragged rings into the survey and adds the stored
 * values. Begin must precede Step. Rings are matched by (body, sub) index, so the model's ring
 * structure has to stay the same between the calls.
 */
#include "forward/dragfield.h"

#include "forward/calcmodel.h"
#include "model/modelindex.h"

#include <algorithm>

namespace kv {

namespace {

bool Listed(const std::vector<std::pair<int, int>>& rings, int body, int sub) {
    return std::find(rings.begin(), rings.end(), std::make_pair(body, sub)) != rings.end();
}

// The calculation model's bodies split into the rings that move and the others. Both keep the
// background ring (0, 0) in its place, where it never contributes.
void Split(const AllSpolygon& calc, const std::vector<std::pair<int, int>>& rings,
           AllSpolygon* moving, AllSpolygon* rest) {
    // The moving model has two bodies: body 0 holds the background ring, and body 1 gathers every
    // listed ring.
    if (moving) {
        moving->assign(2, {});
        if (!calc.empty() && !calc[0].empty()) (*moving)[0].push_back(calc[0][0]);
    }
    // The rest keeps the original body numbering with the listed rings left out, so body indices
    // stay as in the calculation model.
    if (rest) rest->assign(calc.size(), {});
    for (size_t j = 0; j < calc.size(); ++j) {
        for (size_t k = 0; k < calc[j].size(); ++k) {
            const bool background = IsBackgroundRing(static_cast<int>(j), static_cast<int>(k));
            const bool listed =
                !background && Listed(rings, static_cast<int>(j), static_cast<int>(k));
            if (listed && moving) (*moving)[1].push_back(calc[j][k]);
            if (!listed && rest) (*rest)[j].push_back(calc[j][k]);
        }
    }
}

arofdoubleM Calculated(const tdata& data) {
    arofdoubleM v;
    v.reserve(data.size());
    for (const ObservationRecord& r : data) v.push_back(r.calculated);
    return v;
}

void AddInto(tdata& data, const arofdoubleM& rest) {
    // Adds only over the shorter of the two lengths; a record beyond the stored values keeps the
    // moving rings' field alone.
    for (size_t i = 0; i < data.size() && i < rest.size(); ++i) data[i].calculated += rest[i];
}

} // namespace

void DragField::Begin(const Survey& survey, const ModelState& view, const TripleList& moving) {
    m_rings.clear();
    for (size_t i = 0; i < moving.size(); ++i)
        m_rings.emplace_back(moving.bodies[i], moving.subs[i]);
    AllSpolygon bodies, rest;
    Tnodes nodes;
    MakeCalculationModel(survey, view, kForwardExtensionFactor, bodies, nodes);
    Split(bodies, m_rings, nullptr, &rest);
    Survey work = survey;
    ComputeFields(work, rest, nodes);
    // An absent data set stores nothing, so Step adds nothing for it.
    m_gravityRest = survey.gravityPresent ? Calculated(work.gravity) : arofdoubleM{};
    m_magneticRest = survey.magneticPresent ? Calculated(work.magnetic) : arofdoubleM{};
    m_active = true;
}

ForwardReport DragField::Step(Survey& survey, const ModelState& view) const {
    AllSpolygon bodies, moving;
    Tnodes nodes;
    MakeCalculationModel(survey, view, kForwardExtensionFactor, bodies, nodes);
    Split(bodies, m_rings, &moving, nullptr);
    const ForwardReport report = ComputeFields(survey, moving, nodes);
    if (survey.gravityPresent) AddInto(survey.gravity, m_gravityRest);
    if (survey.magneticPresent) AddInto(survey.magnetic, m_magneticRest);
    return report;
}

} // namespace kv
