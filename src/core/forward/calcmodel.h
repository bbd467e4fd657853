#pragma once
// The calculation model: a working copy of the section's model in which bodies that touch the
// sides or the bottom of the model box are extended far beyond it, so that the box edges do not
// act as density or susceptibility contrasts.

#include <map>
#include <utility>

#include "model/model.h"

namespace kv {

// Tolerance (m) for "on a side or on the bottom" in the edge scan.
inline constexpr double kCalcEdgeTolerance = 1e-7;
// The extension factor of the forward run: 5 box diagonals sideways, 5 box heights downward.
inline constexpr double kForwardExtensionFactor = 5.0;

// The extended coordinates of one node (box of the section's model, diag its diagonal):
// border 1 or 2: x - factor*diag; border 4 or 5: x + factor*diag; otherwise x.
// border 2, 3 or 4: z + factor*(bottom - top); otherwise z.
double ExtendedX(const Tnode& node, const ModelBox& box, double factor);
double ExtendedZ(const Tnode& node, const ModelBox& box, double factor);

// Turns plain copies of the section's model (bodies, nodes: CopyModel/CopyNodes of
// view.bodies/view.nodes) into the calculation model.
//
// Edges that leave a side or the bottom (one end on it within kCalcEdgeTolerance, the other
// strictly inside the line) get duplicates of their end nodes on that line (border -1), inserted
// between the edge's entries in every ring holding the edge, so that the shape inside the box
// is kept; edges ending in a bottom corner are never split. Then every node with a border code
// 1..5 moves outward (ExtendedX/ExtendedZ), the old position kept in savedx/savedz.
// With topography the background ring is cut to its ground-surface run (3, 4, ..., H, 0) and
// takes part without its closing edge; without topography, or when it is not of the standard
// shape, it takes no part. `view` itself is never changed.
void BuildCalculationModel(const ModelState& view, double factor, AllSpolygon& bodies,
                           Tnodes& nodes);
// The same with the topography flag given (the forward run takes the survey's), not the model's.
void BuildCalculationModel(const ModelState& view, bool topoPresent, double factor,
                           AllSpolygon& bodies, Tnodes& nodes);

// What BuildCalculationModel changes in the rings, without copies of the others: the new entries
// of every ring it changes, by (body, ring). `nodes` (a copy of view.nodes) gets the duplicated
// nodes and the extension as BuildCalculationModel gives them.
using CalculationRingChanges = std::map<std::pair<int, int>, arofintM>;
CalculationRingChanges ExtendCalculationNodes(const ModelState& view, bool topoPresent,
                                              double factor, Tnodes& nodes);

} // namespace kv
