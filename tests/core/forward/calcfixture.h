#pragma once
// The calculation model of a live model, built on copies so that the live model stays as it is.

#include "forward/calcmodel.h"
#include "model/model.h"

namespace kv::test {

struct Calc {
    AllSpolygon bodies;
    Tnodes nodes;
};

inline Calc BuildCalc(const ModelState& m, double factor = kForwardExtensionFactor) {
    Calc c{CopyModel(m.bodies), CopyNodes(m.nodes)};
    BuildCalculationModel(m, factor, c.bodies, c.nodes);
    return c;
}

} // namespace kv::test
