// Geometry inversion on generated sections (dipping dykes, basins under the surface, layered
// sections with a body below) and on the shipped example surveys, in all three modes: every
// pass leaves a well-formed model with counter-clockwise rings, nodes marked fixed where they
// were, and a sum of squares that never rises from step to step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "../model/fixtures.h"
#include "forward/forwardrun.h"
#include "geomscenario.h"
#include "inversion/geominversion.h"
#include "io/surveyopen.h"
#include "model/editing.h"
#include "model/modelindex.h"

namespace kv {
namespace {

using test::AddRing;
using test::AppendNode;
using test::Random;

enum class Section { Dyke, Basin, Layers };

void SetParams(Polygon& ring, double density, double suscept) {
    ring.params[kSlotDensity] = density;
    ring.params[kSlotSuscept] = suscept;
}

int AddBody(ModelState& m, arofintM ring, double density, double suscept) {
    m.bodies.emplace_back();
    const int b = static_cast<int>(m.bodies.size()) - 1;
    AddRing(m, b, std::move(ring));
    SetParams(m.bodies[b][0], density, suscept);
    return b;
}

// A dipping dyke: a thin quadrilateral from near the surface to depth, with a node half way down
// each long side.
void AddDyke(ModelState& m, Random& r) {
    const double xt = r.Uniform(300, 700), zt = r.Uniform(10, 60), w = r.Uniform(20, 60);
    const double dx = r.Uniform(-150, 150), zb = r.Uniform(150, 260);
    const double xb = xt + dx;
    arofintM ring;
    ring.push_back(AppendNode(m, xt - w / 2, zt));
    ring.push_back(AppendNode(m, xt + w / 2, zt));
    ring.push_back(AppendNode(m, (xt + xb) / 2 + w / 2, (zt + zb) / 2));
    ring.push_back(AppendNode(m, xb + w / 2, zb));
    ring.push_back(AppendNode(m, xb - w / 2, zb));
    ring.push_back(AppendNode(m, (xt + xb) / 2 - w / 2, (zt + zb) / 2));
    AddBody(m, ring, r.Uniform(0.2, 0.6), r.Uniform(500, 3000));
}

// A sedimentary basin: a flat top just under depth 0 and a bowl-shaped floor.
void AddBasin(ModelState& m, Random& r) {
    const double x0 = r.Uniform(100, 300), x1 = r.Uniform(700, 900), depth = r.Uniform(60, 160);
    const int floor = r.Int(3, 7);
    arofintM ring;
    ring.push_back(AppendNode(m, x0, 3));
    for (int i = 1; i <= floor; ++i) {
        const double t = static_cast<double>(i) / (floor + 1);
        ring.push_back(
            AppendNode(m, x0 + t * (x1 - x0),
                       3 + depth * std::sin(std::numbers::pi * t) * r.Uniform(0.7, 1.0)));
    }
    ring.push_back(AppendNode(m, x1, 3));
    AddBody(m, ring, r.Uniform(-0.4, -0.1), r.Uniform(-300, 0));
}

// A layer of the background body under the ground surface from side to side, and a body below.
void AddLayers(ModelState& m, Random& r) {
    const double z = r.Uniform(40, 70);
    const int top = LastBackgroundBuiltNode(m.bodies);
    AddNode(0, 1, 0, 1, 1, {0, z}, m.bodies, m.nodes);
    const int left = static_cast<int>(m.nodes.size()) - 1;
    AddNode(2, 3, 0, 1, 1, {1000, z + r.Uniform(-10, 10)}, m.bodies, m.nodes);
    const int right = static_cast<int>(m.nodes.size()) - 1;
    m.nodes[left].border = BorderCode(left, m.bodies, m.nodes, m.box);
    m.nodes[right].border = BorderCode(right, m.bodies, m.nodes, m.box);
    arofintM ring{left};
    for (double x = 200; x < 1000; x += 200)
        ring.push_back(AppendNode(m, x + r.Uniform(-30, 30), z + r.Uniform(-8, 8)));
    ring.push_back(right);
    ring.push_back(3);
    for (int n = 4; n <= top; ++n) ring.push_back(n); // ground surface, right to left
    ring.push_back(0);
    AddRing(m, 0, ring);
    SetParams(m.bodies[0].back(), r.Uniform(-0.3, -0.1), r.Uniform(0, 200));

    const double cx = r.Uniform(300, 700), cz = r.Uniform(150, 220);
    const int count = r.Int(4, 7);
    arofintM body;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * (i + r.Uniform(-0.2, 0.2)) / count;
        const double k = r.Uniform(0.6, 1.0);
        body.push_back(AppendNode(m, cx + k * 120 * std::cos(a), cz + k * 50 * std::sin(a)));
    }
    AddBody(m, body, r.Uniform(0.2, 0.5), r.Uniform(500, 2000));
}

ModelState MakeSection(Section kind, Random& r) {
    ModelState m;
    const bool ground = kind == Section::Layers && r.Coin();
    if (ground) {
        const arofcomplexM topo{{-50, r.Uniform(0, 10)},
                                {300, r.Uniform(0, 15)},
                                {650, r.Uniform(0, 15)},
                                {1050, r.Uniform(0, 10)}};
        NewModel(m, topo, true, ModelBox{0, 1000, 0, 300});
    } else {
        NewModel(m, {}, false, ModelBox{0, 1000, 0, 300});
    }
    switch (kind) {
    case Section::Dyke:
        AddDyke(m, r);
        break;
    case Section::Basin:
        AddBasin(m, r);
        break;
    case Section::Layers:
        AddLayers(m, r);
        break;
    }
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b)
        UpdateNodeStatuses(b, m.bodies, m.nodes);
    return m;
}

// The truth with every free node and every side node moved at random, one free node marked
// fixed and left where it belongs; a perturbation that breaks the model is tried again smaller.
ModelState Perturb(const ModelState& truth, Random& r) {
    std::vector<int> free;
    for (int n = 4; n < static_cast<int>(truth.nodes.size()); ++n)
        if (truth.nodes[n].border == kBorderFree) free.push_back(n);
    const int pinned = free.empty() ? -1 : free[r.Int(0, static_cast<int>(free.size()) - 1)];
    for (double size = 25.0;; size *= 0.5) {
        ModelState m = truth;
        for (int n = 4; n < static_cast<int>(m.nodes.size()); ++n) {
            Tnode& p = m.nodes[n];
            if (n == pinned) {
                p.fixed = 1;
            } else if (p.border == kBorderFree) {
                p.x += r.Uniform(-size, size);
                p.z += r.Uniform(-size, size);
            } else if (p.border == kBorderLeft || p.border == kBorderRight) {
                p.z += r.Uniform(-size, size) / 2;
            }
            p.savedx = p.x;
            p.savedz = p.z;
        }
        if (CheckModelWellFormed(m).ok || size < 1.0) return m;
    }
}

using Scenario = test::GeometryScenario;

double WeightedSum(const Survey& survey, const GeometryWeights& w) {
    double g = 0.0, m = 0.0;
    for (const ObservationRecord& r : survey.gravity)
        g += (r.calculated - r.observed) * (r.calculated - r.observed);
    for (const ObservationRecord& r : survey.magnetic)
        m += (r.calculated - r.observed) * (r.calculated - r.observed);
    return w.gravity * g + w.magnetic * m;
}

// Twice the signed area by the shoelace formula: positive for a ring counter-clockwise in the
// x-z frame, as rings are stored.
double TwiceArea(const arofintM& ring, const Tnodes& nodes) {
    double a = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const Tnode& p = nodes[ring[k]];
        const Tnode& q = nodes[ring[(k + 1) % ring.size()]];
        a += p.x * q.z - q.x * p.z;
    }
    return a;
}

std::vector<GeometryMode> PassesOf(GeometryInversionKind kind) {
    switch (kind) {
    case GeometryInversionKind::Y:
        return {GeometryMode::Vertical};
    case GeometryInversionKind::X:
        return {GeometryMode::Horizontal};
    case GeometryInversionKind::XY:
        break;
    }
    return {GeometryMode::Vertical, GeometryMode::Horizontal, GeometryMode::Vertical,
            GeometryMode::Horizontal};
}

// Runs the passes of `kind` one by one and checks every kept step. Returns the number of steps
// written.
int CheckPasses(Scenario& s, GeometryInversionKind kind, const GeometryWeights& weights) {
    const ModelState start = s.view;
    int written = 0;
    for (const GeometryMode mode : PassesOf(kind)) {
        SCOPED_TRACE(mode == GeometryMode::Vertical ? "vertical pass" : "horizontal pass");
        const double atStart = WeightedSum(s.survey, weights);
        const ModelState before = s.view;
        std::vector<double> sums;
        GeometryInversionHooks hooks;
        hooks.weights = weights;
        hooks.progress = [&](const InversionProgress& p) {
            if (p.stage == InversionStage::StepWritten) sums.push_back(p.sumOfSquares);
            return true;
        };
        const GeometryPassResult r =
            InvertGeometry(kGeometryInversionSteps, mode, s.survey, s.view, s.forward, hooks);
        EXPECT_NE(r.end, GeometryEnd::ObservationOnNode);
        written += r.steps;

        const WellFormedResult wf = CheckModelWellFormed(s.view);
        EXPECT_TRUE(wf.ok) << wf.message;
        ForEachOrdinaryRing(s.view.bodies, [&](int b, int k, const Polygon& ring) {
            EXPECT_GT(TwiceArea(ring.nodes, s.view.nodes), 0.0) << "ring " << b << "." << k;
        });
        for (std::size_t n = 0; n < s.view.nodes.size(); ++n) {
            const Tnode& p = s.view.nodes[n];
            if (start.nodes[n].fixed) {
                EXPECT_EQ(p.x, start.nodes[n].x) << "fixed node " << n;
                EXPECT_EQ(p.z, start.nodes[n].z) << "fixed node " << n;
            }
            // Only the pass's own coordinate moves.
            const bool vertical = mode == GeometryMode::Vertical;
            EXPECT_EQ(vertical ? p.x : p.z, vertical ? before.nodes[n].x : before.nodes[n].z) << n;
        }
        double last = atStart;
        for (const double sum : sums) {
            EXPECT_LE(sum, last * (1 + 1e-12));
            last = sum;
        }
        EXPECT_LE(r.sumOfSquares, atStart * (1 + 1e-12));
        // The curves hold the model kept.
        EXPECT_NEAR(WeightedSum(s.survey, weights), r.sumOfSquares, 1e-9 * (1 + atStart));
    }
    return written;
}

struct PropertyCase {
    Section section;
    GeometryInversionKind kind;
};

class GeneratedSections : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(GeneratedSections, EveryPassKeepsTheModelValidAndTheMisfitFalling) {
    const PropertyCase c = GetParam();
    int written = 0;
    int fit = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random r(seed * 7919u + static_cast<unsigned>(c.section) * 31u);
        const ModelState truth = MakeSection(c.section, r);
        ASSERT_TRUE(CheckModelWellFormed(truth).ok) << CheckModelWellFormed(truth).message;
        const ModelState start = Perturb(truth, r);
        ASSERT_TRUE(CheckModelWellFormed(start).ok);
        Scenario s = test::MakeGeometryScenario(truth, start);
        const double before = WeightedSum(s.survey, {});
        // Odd seeds fit the plain sum, even seeds the balanced one.
        const GeometryWeights weights = seed % 2 ? GeometryWeights{} : SpreadWeights(s.survey);
        written += CheckPasses(s, c.kind, weights);
        if (WeightedSum(s.survey, {}) < before) ++fit;
    }
    // The runs are not idle: steps are taken, and most runs improve the fit.
    EXPECT_GT(written, 12);
    EXPECT_GE(fit, 6);
}

INSTANTIATE_TEST_SUITE_P(Sections, GeneratedSections,
                         ::testing::Values(PropertyCase{Section::Dyke, GeometryInversionKind::Y},
                                           PropertyCase{Section::Dyke, GeometryInversionKind::X},
                                           PropertyCase{Section::Dyke, GeometryInversionKind::XY},
                                           PropertyCase{Section::Basin, GeometryInversionKind::Y},
                                           PropertyCase{Section::Basin, GeometryInversionKind::X},
                                           PropertyCase{Section::Basin, GeometryInversionKind::XY},
                                           PropertyCase{Section::Layers, GeometryInversionKind::Y},
                                           PropertyCase{Section::Layers, GeometryInversionKind::X},
                                           PropertyCase{Section::Layers,
                                                        GeometryInversionKind::XY}));

// The model with every node's status computed afresh from its rings.
ModelState WithFreshStatuses(ModelState m) {
    for (int b = 0; b < static_cast<int>(m.bodies.size()); ++b)
        UpdateNodeStatuses(b, m.bodies, m.nodes);
    return m;
}

TEST(GeneratedSections, ModelFailingTheCheckAtTheStartIsStillGuarded) {
    // The start fails CheckModelWellFormed: for a node's cached status alone (as a file written
    // by hand or by another program may carry it), or for a clockwise ring of its own far from
    // the others. Every step must still bring no new fault of the shape: no crossing edges, no
    // ring turned clockwise, no edge of length zero.
    enum class Spoil { StaleStatus, ClockwiseRing };
    int guarded = 0;
    for (const Spoil spoil : {Spoil::StaleStatus, Spoil::ClockwiseRing})
        for (const Section section : {Section::Dyke, Section::Basin, Section::Layers})
            for (const GeometryInversionKind kind :
                 {GeometryInversionKind::Y, GeometryInversionKind::X, GeometryInversionKind::XY})
                for (unsigned seed = 1; seed <= 12; ++seed) {
                    SCOPED_TRACE(
                        std::string(spoil == Spoil::StaleStatus ? "stale status" : "clockwise") +
                        " section " + std::to_string(static_cast<int>(section)) + " mode " +
                        std::to_string(static_cast<int>(kind)) + " seed " + std::to_string(seed));
                    Random r(seed * 7919u + static_cast<unsigned>(section) * 31u);
                    const ModelState truth = MakeSection(section, r);
                    ModelState start = Perturb(truth, r);
                    ASSERT_TRUE(CheckModelWellFormed(start).ok);
                    std::pair<int, int> clockwise{-1, -1};
                    if (spoil == Spoil::StaleStatus) {
                        Tnode& spoilt = start.nodes[4];
                        spoilt.status = spoilt.status == 0 ? 2 : 0;
                    } else {
                        // A small triangle near the right bottom corner, its nodes turned to
                        // clockwise order.
                        const ModelBox& box = start.box;
                        arofintM ring{AppendNode(start, box.right - 20, box.bottom - 20),
                                      AppendNode(start, box.right - 40, box.bottom - 5),
                                      AppendNode(start, box.right - 5, box.bottom - 5)};
                        clockwise = {AddBody(start, ring, 0.0, 0.0), 0};
                        arofintM& added = start.bodies[clockwise.first][0].nodes;
                        std::reverse(added.begin(), added.end());
                        start = WithFreshStatuses(start);
                        ASSERT_FALSE(FindShapeFaults(start.bodies, start.nodes).clockwise.empty());
                    }
                    ASSERT_FALSE(CheckModelWellFormed(start).ok);
                    Scenario s = test::MakeGeometryScenario(truth, start);
                    for (const GeometryMode mode : PassesOf(kind)) {
                        const GeometryPassResult pass = InvertGeometry(
                            kGeometryInversionSteps, mode, s.survey, s.view, s.forward);
                        guarded += pass.end == GeometryEnd::EdgesCross ? 1 : 0;
                        const ShapeFaults faults = FindShapeFaults(s.view.bodies, s.view.nodes);
                        EXPECT_TRUE(faults.crossings.empty());
                        EXPECT_TRUE(faults.zeroEdges.empty());
                        ForEachOrdinaryRing(s.view.bodies, [&](int b, int k, const Polygon& ring) {
                            if (std::pair{b, k} == clockwise) return;
                            EXPECT_GT(TwiceArea(ring.nodes, s.view.nodes), 0.0)
                                << "ring " << b << "." << k;
                        });
                        if (spoil == Spoil::StaleStatus) {
                            const WellFormedResult wf =
                                CheckModelWellFormed(WithFreshStatuses(s.view));
                            EXPECT_TRUE(wf.ok) << wf.message;
                        }
                    }
                }
    // The guard had work to do: some steps would have broken the model.
    EXPECT_GT(guarded, 0);
}

TEST(ShippedExamples, EveryModeKeepsTheModelValidAndTheMisfitFalling) {
    for (const char* name : {"dyke.kvx", "basin.kvx", "layers.kvx"}) {
        for (const GeometryInversionKind kind :
             {GeometryInversionKind::Y, GeometryInversionKind::X, GeometryInversionKind::XY}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(kind)));
            Scenario s;
            OpenSurveyResult r = OpenSurvey(std::string(KV_EXAMPLES_DIR) + "/" + name, s.survey);
            ASSERT_TRUE(r.opened) << r.message;
            ASSERT_TRUE(r.modelLoaded);
            s.view = FinishOpenSurvey(r, s.survey, r.box);
            ASSERT_TRUE(CheckModelWellFormed(s.view).ok) << CheckModelWellFormed(s.view).message;
            RunForward(s.survey, s.view, s.forward);
            CheckPasses(s, kind, {});
        }
    }
}

} // namespace
} // namespace kv
