#include "model/modelbox.h"

#include "model/geometry.h"

namespace kv {

bool ChangeModelBox(ModelState& model, bool skipRebuild, const ModelBox& requested,
                    const BackgroundRebuild& rebuild) {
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

    // Rebuilt for the box actually applied, so that the ground surface and the box corners
    // agree with the bounds kept.
    if (!skipRebuild && rebuild) rebuild(model, model.box, box);
    model.box = box;
    MoveBorderNodes(model.nodes, box);
    return true;
}

} // namespace kv
