#pragma once
// The forward run while the editor drags nodes: only the rings holding the dragged nodes change,
// and the fields are sums over rings, so the field of every other ring is computed once when the
// drag begins and each step computes the dragged rings alone and adds the two. A step gives the
// values a whole forward run (RunForward) would give on the dragged model, up to rounding.
//
// Units as the forward run: mGal and nT at the observation records.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "model/geometry.h"
#include "model/model.h"

#include <utility>
#include <vector>

namespace kv {

class DragField {
public:
    // The model at the start of the drag and the rings that move with it (TripleList of
    // CollectPolygonsOfNodes: bodies and sub-polygons; the background ring is ignored). The
    // survey is only read.
    void Begin(const Survey& survey, const ModelState& view, const TripleList& moving);
    bool active() const { return m_active; }
    void End() { m_active = false; }
    // The fields of the dragged model into the records' `calculated` of the present data sets.
    // The ring structure must be that of Begin (a drag moves nodes only).
    ForwardReport Step(Survey& survey, const ModelState& view) const;

private:
    bool m_active = false;
    std::vector<std::pair<int, int>> m_rings; // (body, sub) of the moving rings
    arofdoubleM m_gravityRest;                // field of the other rings at each record
    arofdoubleM m_magneticRest;
};

} // namespace kv
