/*
 * Builds the shared model for the field-kernel benchmarks. MakeBenchModel starts from a new, empty
 * model in a box from -2000 to 2000 m and adds 100 lobed rings of 20 nodes, each with its own
 * density and susceptibility contrast. It then lays 5000 stations along a line just above the box.
 * SharedBenchModel builds this model on its first call and returns the same object after that.
 * BenchNormalField supplies the fixed normal field that the magnetic benchmarks use with it.
 */
#pragma once
// The benchmark model of the field kernels: 100 rings of 20 nodes (2000 ring entries) in a
// 10 x 10 grid under a profile of 5000 points.

#include <cmath>
#include <numbers>

#include "forward/magnetic.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv::bench {

inline constexpr int kRings = 100;
inline constexpr int kNodesPerRing = 20;
inline constexpr int kPoints = 5000;

struct BenchModel {
    AllSpolygon bodies;
    Tnodes nodes;
    arofdoubleM x, z;
};

inline BenchModel MakeBenchModel() {
    ModelState state;
    NewModel(state, {}, false, ModelBox{-2000.0, 2000.0, 0.0, 2000.0});
    // The bodies and nodes of the new model are kept, so ring node indices continue after
    // NewModel's nodes.
    BenchModel m{state.bodies, state.nodes, {}, {}};
    for (int i = 0; i < kRings; ++i) {
        // Ring i sits in column i % 10 at x from -900 to 900 m, spaced 200 m apart. Its row is i /
        // 10, at z from 60 to 1050 m, spaced 110 m apart.
        const double cx = -900.0 + 200.0 * (i % 10), cz = 60.0 + 110.0 * (i / 10);
        Polygon ring;
        ring.params = DefaultParamSlots();
        ring.params[kSlotDensity] = 0.05 * (i % 9) - 0.2;
        ring.params[kSlotSuscept] = 40.0 * (i % 13) - 200.0;
        for (int k = 0; k < kNodesPerRing; ++k) {
            const double a = 2.0 * std::numbers::pi * k / kNodesPerRing;
            // The radius varies between 31.5 and 58.5 m in three lobes, and i shifts their phase
            // from ring to ring.
            const double r = 45.0 * (1.0 + 0.3 * std::sin(3.0 * a + i));
            Tnode n;
            n.x = cx + r * std::cos(a);
            n.z = cz + r * std::sin(a);
            m.nodes.push_back(n);
            ring.nodes.push_back(static_cast<std::int32_t>(m.nodes.size() - 1));
        }
        m.bodies.push_back({ring});
    }
    for (int p = 0; p < kPoints; ++p) {
        m.x.push_back(-2000.0 + 4000.0 * p / (kPoints - 1));
        // Every station sits at z = -1, one metre off the box top at 0, and x runs evenly from
        // -2000 to 2000 m.
        m.z.push_back(-1.0);
    }
    return m;
}

// The model, built once.
inline const BenchModel& SharedBenchModel() {
    // As a function-local static, the model is built once, on the first call, and the language
    // makes that initialisation thread-safe.
    static const BenchModel model = MakeBenchModel();
    return model;
}

// The normal field of the magnetic benchmarks.
inline NormalField BenchNormalField() {
    NormalField normal;
    normal.magnitude = 50000.0;
    normal.inclination = 62;
    normal.declination = 9;
    normal.azimuth = 70;
    return normal;
}

} // namespace kv::bench
