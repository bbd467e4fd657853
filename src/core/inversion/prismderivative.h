#pragma once
// The geometry inversion's derivatives for a ring of finite strike length: the exact derivative
// of the prism's field (forward/prism.h) with respect to one coordinate of one of its nodes.
//
// The ring's field is the field of the ring without the node plus that of the triangle (previous
// node, the node, next node), so the derivative is the triangle's. It is carried through the
// closed-form field by forward-mode differentiation (dual numbers): exact to rounding, no step.

#include <cstddef>

#include "inversion/edgederivative.h"
#include "model/model.h"

namespace kv {

// As AddNodeFieldDerivative, for a source with Finite(): adds d(field)/d(coordinate) of the node
// at `position` of the ring (mGal/m or nT/m) at the points (x[i], z[i]), i < count, into out.
void AddPrismNodeDerivative(const EdgeFieldSource& source, GeometryMode mode, const Polygon& ring,
                            std::size_t position, const Tnodes& nodes, const double* x,
                            const double* z, std::size_t count, double* out);

} // namespace kv
