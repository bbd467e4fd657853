#include "model/modelbox.h"

#include <utility>
#include <vector>

#include "model/background.h"
#include "model/editing.h"
#include "model/geometry.h"
#include "model/wellformed.h"

namespace kv {

namespace {

// Removes the nodes added by editing that no ring holds any more (a ground-surface node the
// rebuilt outline left out because it lies outside the new box), renumbering the rings.
void DropLaterOrphans(ModelState& model) {
    std::vector<char> held(model.nodes.size(), 0);
    for (const SPolygon& body : model.bodies)
        for (const Polygon& ring : body)
            for (const std::int32_t n : ring.nodes)
                if (n >= 0 && n < static_cast<std::int32_t>(held.size())) held[n] = 1;
    const int built = LastBackgroundBuiltNode(model.bodies);
    for (int n = static_cast<int>(model.nodes.size()) - 1; n > built; --n)
        if (!held[n]) DeleteNodeAndRenumber(n, model.bodies, model.nodes);
}

} // namespace

bool ChangeModelBox(ModelState& model, bool skipRebuild, const ModelBox& requested) {
    const double left = requested.left;
    const double right = requested.right;
    const double bottom = requested.bottom;
    const InteriorExtents free = InteriorExtent(model.nodes);
    ModelBox box = model.box;
    bool leftFits = left <= free.minX;
    bool rightFits = right >= free.maxX;
    bool bottomFits = bottom >= free.maxZ;
    // Nodes that MoveBorderNodes moves along one coordinate only must stay strictly inside the
    // other: a side node at or below the new bottom, or a bottom node at or past a new side,
    // would fold the outline of the modelling area.
    for (const Tnode& n : model.nodes) {
        if ((n.border == kBorderLeft || n.border == kBorderRight) && n.z >= bottom)
            bottomFits = false;
        if (n.border == kBorderBottom) {
            if (n.x <= left) leftFits = false;
            if (n.x >= right) rightFits = false;
        }
    }
    if (leftFits) box.left = left;
    if (rightFits) box.right = right;
    if (bottomFits) box.bottom = bottom;
    if (!(box.left < box.right) || !(box.top < box.bottom)) return false;

    if (skipRebuild) {
        // Only the nodes change: the rings are judged in place, and only the nodes are kept to
        // put back on a refusal (a copy of every ring would double a large model's memory).
        const bool wasWellFormed = CheckModelWellFormed(model).ok;
        Tnodes before = model.nodes;
        const ModelBox oldBox = model.box;
        model.box = box;
        MoveBorderNodes(model.nodes, box);
        if (wasWellFormed && !CheckModelWellFormed(model).ok) {
            model.nodes = std::move(before);
            model.box = oldBox;
            return false;
        }
        return true;
    }

    // Rebuilt for the box actually applied, so that the ground surface and the box corners
    // agree with the bounds kept. Worked on a copy: the rings that hold border nodes are judged
    // after the move, and a refusal leaves the model as it was.
    ModelState changed = model;
    RebuildBackground(changed, model.box, box);
    DropLaterOrphans(changed);
    changed.box = box;
    MoveBorderNodes(changed.nodes, box);
    // Moving border nodes (a node coupled onto a corner, a ground-surface node kept outside the
    // new box) can turn a ring over, let edges cross or leave a ring outside the box: a change
    // that would break a well-formed model is refused.
    if (CheckModelWellFormed(model).ok && !CheckModelWellFormed(changed).ok) return false;
    model = std::move(changed);
    return true;
}

} // namespace kv
