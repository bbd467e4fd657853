/*
 * Tests the geometry inversion, which moves free model nodes so that the forward-calculated
 * gravity and magnetic fields match the observed ones. Each scenario builds a true model and a
 * start model, takes the survey's observed values from the truth and its calculated values from
 * the start, then runs one pass (InvertGeometry) or a whole run of alternating passes
 * (RunGeometryInversion). The tests check the written nodes, the survey records and the forward
 * curves afterwards. Lower-level tests check the pieces a pass is built from: the prediction
 * vector, the Jacobian, the normal system, the spread weights, the damping interval and the node
 * bounds. The hooks let a test count progress calls, model writes and undo snapshots, and stop a
 * pass part way through.
 */
#include "inversion/geominversion.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../model/fixtures.h"
#include "geomscenario.h"

namespace kv {
namespace {

using test::At;

// One body to add to the box model: the indices of its nodes in ring order, and the values put
// into its density and susceptibility slots.
struct Ring {
    // Indices into the model's node list; indices 0 to 3 are the box's own nodes, so an extra node
    // at position i has index 4 + i.
    arofintM nodes;
    double density = 0.0;
    double suscept = 0.0;
};

// Box 0..1000 x 0..500; extra nodes from index 4 on, one body per ring.
ModelState MakeModel(const std::vector<Tnode>& extra, const std::vector<Ring>& rings) {
    std::vector<arofintM> nodeRings;
    for (const Ring& r : rings) nodeRings.push_back(r.nodes);
    ModelState m = test::BoxWithBodies(500.0, extra, nodeRings);
    // BoxWithBodies puts the background bodies first, so the bodies made from `rings` are the last
    // rings.size() entries.
    const std::size_t first = m.bodies.size() - rings.size(); // after the background
    for (std::size_t i = 0; i < rings.size(); ++i) {
        // Only the first polygon of each new body gets the parameters.
        ParamSlots& p = m.bodies[first + i][0].params;
        p[kSlotDensity] = rings[i].density;
        p[kSlotSuscept] = rings[i].suscept;
    }
    return m;
}

using Scenario = test::GeometryScenario;

// A survey whose observed values are the fields of `truth`, and the start model's forward run.
Scenario MakeScenario(const ModelState& truth, const ModelState& start, bool gravity,
                      bool magnetic) {
    // The truth supplies the observed values and the start model supplies the calculated values,
    // the view and the forward state, so the initial misfit comes only from how the two geometries
    // differ.
    return test::MakeGeometryScenario(truth, start, gravity, magnetic);
}

// Unweighted misfit over both sets: the squared differences between calculated and observed
// values, gravity first, then magnetic.
double SumOfSquares(const Survey& survey) {
    double sum = 0.0;
    for (const ObservationRecord& r : survey.gravity)
        sum += (r.calculated - r.observed) * (r.calculated - r.observed);
    for (const ObservationRecord& r : survey.magnetic)
        sum += (r.calculated - r.observed) * (r.calculated - r.observed);
    return sum;
}

// Compares only x, z and border, so the saved coordinates and the fixed flags are checked
// separately where they matter.
bool SameNodes(const Tnodes& a, const Tnodes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].border != b[i].border) return false;
    return true;
}

// A block 400..600 x 100..200, counter-clockwise in the x-z frame.
ModelState Block(double x4, double z4, double x5, double z5, double density = 0.5,
                 double suscept = 800.0) {
    // Nodes 4 and 5 form the top edge and nodes 6 and 7 the base; the caller chooses the top
    // corners, so a start model can differ from the truth in one coordinate of one node.
    return MakeModel({At(x4, z4), At(x5, z5), At(600, 200), At(400, 200)},
                     {{{4, 5, 6, 7}, density, suscept}});
}

// The start block's top-left node sits at z 80 instead of 100, and its base nodes are fixed, so
// only nodes 4 and 5 are variables. The pass is run with gravity alone and then with both fields.
TEST(InvertGeometry, VerticalPassLiftsALoweredNodeBackAndKeepsAFixedOne) {
    ModelState start = Block(400, 80, 600, 100);
    // Fixed nodes are left out of the inversion's variables, which is why r.variables is 2 and not
    // 4.
    start.nodes[6].fixed = 1; // the base pinned where it belongs: not variables
    start.nodes[7].fixed = 1;
    for (const bool magnetic : {false, true}) {
        SCOPED_TRACE(magnetic ? "gravity and magnetics" : "gravity");
        Scenario s = MakeScenario(Block(400, 100, 600, 100), start, true, magnetic);
        const double before = SumOfSquares(s.survey);
        int written = 0;
        GeometryInversionHooks hooks;
        // Called once for each step whose geometry is written to the view, so `written` is
        // expected to equal the step count.
        hooks.modelWritten = [&] { ++written; };
        const GeometryPassResult r = InvertGeometry(kGeometryInversionSteps, GeometryMode::Vertical,
                                                    s.survey, s.view, s.forward, hooks);
        EXPECT_EQ(r.end, GeometryEnd::Completed);
        EXPECT_EQ(r.variables, 2);
        for (const int pinned : {6, 7}) {
            EXPECT_EQ(s.view.nodes[pinned].z, start.nodes[pinned].z);
            EXPECT_EQ(s.view.nodes[pinned].x, start.nodes[pinned].x);
        }
        // A completed pass runs all of kGeometryInversionSteps, five here, and writes the model
        // after each one.
        EXPECT_EQ(r.steps, 5);
        EXPECT_EQ(written, 5);
        EXPECT_LT(SumOfSquares(s.survey), 1e-2 * before);
        // The sum a pass reports is the same unweighted misfit of the records it leaves behind.
        EXPECT_DOUBLE_EQ(r.sumOfSquares, SumOfSquares(s.survey));
        EXPECT_NEAR(s.view.nodes[4].z, 100.0, 2.0);
        // Writing a node also updates its saved coordinate, here savedz.
        EXPECT_EQ(s.view.nodes[4].savedz, s.view.nodes[4].z);
        EXPECT_EQ(s.view.nodes[4].x, 400.0); // only z moves
        EXPECT_NEAR(s.view.nodes[5].z, 100.0, 2.0);
        // The curves hold the calculated values of the final geometry.
        EXPECT_EQ(s.forward.gravityCurve.front().z, s.survey.gravity.front().calculated);
    }
}

// Node 5 starts 20 m to the right of the truth; a horizontal pass must bring x back while z stays
// exactly where it was.
TEST(InvertGeometry, HorizontalPassMovesAShiftedNodeBack) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 100, 620, 100), true, true);
    const double before = SumOfSquares(s.survey);
    const GeometryPassResult r = InvertGeometry(kGeometryInversionSteps, GeometryMode::Horizontal,
                                                s.survey, s.view, s.forward);
    EXPECT_EQ(r.end, GeometryEnd::Completed);
    EXPECT_LT(SumOfSquares(s.survey), 1e-2 * before);
    EXPECT_NEAR(s.view.nodes[5].x, 600.0, 5.0); // from 20 m off
    EXPECT_EQ(s.view.nodes[5].z, 100.0);
    // As in vertical mode, the written node's savedx follows the moved coordinate.
    EXPECT_EQ(s.view.nodes[5].savedx, s.view.nodes[5].x);
}

// A layer under a boundary from the left side (L, node 4) over two free nodes to the right
// side (R, node 7), down to the bottom corners.
ModelState Layer(double zLeft) {
    // Nodes 4 and 7 carry the left and right border flags; the ring closes through box nodes 2 and
    // 1 along the bottom.
    return MakeModel(
        {At(0, zLeft, kBorderLeft), At(300, 200), At(700, 200), At(1000, 200, kBorderRight)},
        {{{4, 5, 6, 7, 2, 1}, 0.3, 0.0}});
}

// The truth has the left side node at z 240 and the start has it at 200. All four layer-boundary
// nodes are variables in vertical mode, side nodes included, and the calculation nodes hold one
// extra copy of the left side node that must move with it.
TEST(InvertGeometry, SideNodeAndItsDuplicateMoveTogether) {
    Scenario s = MakeScenario(Layer(240), Layer(200), true, false);
    const GeometryPassResult r = InvertGeometry(kGeometryInversionSteps, GeometryMode::Vertical,
                                                s.survey, s.view, s.forward);
    EXPECT_EQ(r.variables, 4);
    EXPECT_GT(r.steps, 0);
    const Tnodes& calc = s.forward.calcNodes;
    ASSERT_GT(calc.size(), s.view.nodes.size());
    int duplicates = 0;
    // Extra calculation nodes are stored after the view's nodes. A copy shares the side node's
    // invindex, so it receives the same variable's update.
    for (std::size_t i = s.view.nodes.size(); i < calc.size(); ++i) {
        if (calc[i].invindex != calc[4].invindex) continue;
        ++duplicates;
        EXPECT_EQ(calc[i].border, kBorderSharedDuplicate);
        EXPECT_EQ(calc[i].x, 0.0);
        EXPECT_EQ(calc[i].z, calc[4].z); // the extension stays horizontal
    }
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(s.view.nodes[4].z, calc[4].z);
    EXPECT_GT(s.view.nodes[4].z, 215.0); // moved from 200 toward 240
    // The calculation copy of node 4 may have an extended x. Only z goes back to the view, so the
    // view keeps x 0 and its border flag.
    EXPECT_EQ(s.view.nodes[4].x, 0.0);   // the extended x is not written back
    EXPECT_EQ(s.view.nodes[4].border, kBorderLeft);
    EXPECT_EQ(s.view.nodes.size(), 8u); // duplicates are not written
}

// Three ways a pass ends before its first step, each leaving the nodes and the records as they
// were.
TEST(InvertGeometry, EarlyEndsLeaveTheGeometry) {
    // U = 0: a layer of side nodes only, in horizontal mode.
    {
        const ModelState layer = MakeModel({At(0, 200, kBorderLeft), At(1000, 200, kBorderRight)},
                                           {{{4, 5, 2, 1}, 0.3, 0}});
        Scenario s = MakeScenario(layer, layer, true, false);
        // Disturbing one observed value means the start is not a perfect fit, so the end is due to
        // having no variables: side nodes give none in horizontal mode.
        s.survey.gravity[3].observed += 1.0;
        const Survey survey = s.survey;
        const GeometryPassResult r =
            InvertGeometry(5, GeometryMode::Horizontal, s.survey, s.view, s.forward);
        EXPECT_EQ(r.end, GeometryEnd::NoVariables);
        EXPECT_EQ(r.steps, 0);
        EXPECT_TRUE(SameNodes(s.view.nodes, layer.nodes));
        EXPECT_EQ(s.survey.gravity, survey.gravity);
    }
    // A perfect fit at the start, and data that do not see the nodes (zero density).
    for (const double density : {0.5, 0.0}) {
        const ModelState block = Block(400, 100, 600, 100, density, 0.0);
        Scenario s = MakeScenario(block, block, true, false);
        // With zero density the data do not depend on the nodes. The misfit is made non-zero so
        // that the check for a perfect fit does not end the pass first, and the Jacobian's zero
        // diagonal then leaves no damping interval.
        if (density == 0.0) s.survey.gravity[3].observed = 1.0;
        const GeometryPassResult r =
            InvertGeometry(5, GeometryMode::Vertical, s.survey, s.view, s.forward);
        // Density 0.5 with the truth as the start gives a zero misfit, and so PerfectFit.
        EXPECT_EQ(r.end, density == 0.0 ? GeometryEnd::NoDamping : GeometryEnd::PerfectFit);
        EXPECT_EQ(r.steps, 0);
        EXPECT_TRUE(SameNodes(s.view.nodes, block.nodes));
    }
}

// A copy of the whole scenario taken before the pass is what a stopped pass must return to: nodes,
// saved coordinates, records, curves and calculation nodes.
TEST(InvertGeometry, StopByTheCallbackRestoresTheModelAndTheCurves) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, true);
    const Scenario before = s;
    // Each step takes 19 progress calls. Stopping at call 1 ends the first trial, 25 falls in the
    // second step, and 95 = 19 * 5 is the last call of the fifth step, after all five writes.
    for (const int stopAt : {1, 25, 19 * 5}) { // first trial, second step, after the last step
        SCOPED_TRACE(stopAt);
        int calls = 0;
        int written = 0;
        GeometryInversionHooks hooks;
        hooks.progress = [&](const InversionProgress& p) {
            EXPECT_EQ(p.pass, 0);
            EXPECT_EQ(p.steps, 5);
            return ++calls < stopAt;
        };
        hooks.modelWritten = [&] { ++written; };
        const GeometryPassResult r =
            InvertGeometry(5, GeometryMode::Vertical, s.survey, s.view, s.forward, hooks);
        EXPECT_EQ(r.end, GeometryEnd::Stopped);
        EXPECT_EQ(calls, stopAt);
        // Integer division counts the steps completed before the stop: 1/19 = 0, 25/19 = 1, 95/19
        // = 5. Even written steps are then undone.
        EXPECT_EQ(written, stopAt / 19);
        EXPECT_TRUE(SameNodes(s.view.nodes, before.view.nodes));
        EXPECT_EQ(s.view.nodes[4].savedz, before.view.nodes[4].savedz);
        EXPECT_EQ(s.survey.gravity, before.survey.gravity);
        EXPECT_EQ(s.survey.magnetic, before.survey.magnetic);
        EXPECT_EQ(s.forward.gravityCurve, before.forward.gravityCurve);
        EXPECT_EQ(s.forward.gravityPreviousCurve, before.forward.gravityPreviousCurve);
        EXPECT_TRUE(SameNodes(s.forward.calcNodes, before.forward.calcNodes));
    }
}

// An observation point added at node 5's position, (600, 100), must end the pass before any step
// and be reported against its one-based point number.
TEST(InvertGeometry, ObservationPointOnANodeAtTheStart) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, false);
    ObservationRecord inside;
    inside.x = 600.0;
    inside.z = 100.0; // on node 5
    s.survey.gravity.push_back(inside);
    const Scenario before = s;
    const GeometryPassResult r =
        InvertGeometry(5, GeometryMode::Vertical, s.survey, s.view, s.forward);
    EXPECT_EQ(r.end, GeometryEnd::ObservationOnNode);
    ASSERT_TRUE(r.report.gravityProblem);
    EXPECT_EQ(r.report.gravityProblem->message,
              "Gravimeter in the Earth? You must elevate observation level, point 42");
    EXPECT_EQ(r.steps, 0);
    EXPECT_TRUE(SameNodes(s.view.nodes, before.view.nodes));
    EXPECT_EQ(s.survey.gravity, before.survey.gravity);
}

TEST(InvertGeometry, ObservationPointReachedByATrialStepEndsThePassWithoutWriting) {
    // The block's top at 100 m lies under a zero-density slab whose base at 60 m bounds the step
    // to 80 m; the data want the top at 40 m, so the weakly damped trials are clamped to 80 m,
    // and the top-left node lands on an observation point placed there.
    const auto model = [](double zTop) {
        // Nodes 8 to 11 form the zero-density slab from z 50 to 60 above the block. The block's
        // top nodes 4 and 5 are the only free ones above its base.
        return MakeModel({At(400, zTop), At(600, zTop), At(600, 200), At(400, 200), At(300, 60),
                          At(700, 60), At(700, 50), At(300, 50)},
                         {{{4, 5, 6, 7}, 0.5, 0.0}, {{8, 9, 10, 11}, 0.0, 0.0}});
    };
    Scenario s = MakeScenario(model(40), model(100), true, false);
    ObservationRecord inside;
    inside.x = 400.0;
    inside.z = 80.0;
    s.survey.gravity.push_back(inside);
    const ModelState truth = model(40);
    {
        ModelState t = truth;
        ForwardState f;
        Survey copy = s.survey;
        RunForward(copy, t, f);
        // The new point's observed value comes from a forward run on copies of the truth, so it
        // agrees with the rest of the observed data.
        s.survey.gravity.back().observed = copy.gravity.back().calculated;
    }
    // Recomputes the start model's calculated values, including the appended point, so the pass
    // starts from a consistent state.
    RunForward(s.survey, s.view, s.forward);
    const Scenario before = s;
    int written = 0;
    int trials = 0;
    GeometryInversionHooks hooks;
    hooks.modelWritten = [&] { ++written; };
    // Always continues; it only counts the progress calls made before the pass ends.
    hooks.progress = [&](const InversionProgress&) { return ++trials > 0; };
    const GeometryPassResult r =
        InvertGeometry(5, GeometryMode::Vertical, s.survey, s.view, s.forward, hooks);
    EXPECT_EQ(r.end, GeometryEnd::ObservationOnNode);
    ASSERT_TRUE(r.report.gravityProblem);
    EXPECT_EQ(r.report.gravityProblem->point, 42);
    EXPECT_EQ(r.steps, 0);
    EXPECT_EQ(written, 0);
    // More than one call shows the point was met after the start. Fewer than 18 keeps it within
    // the first step's calls, which is why no step was written.
    EXPECT_GT(trials, 1); // it was a trial, not the start, that met the point
    EXPECT_LT(trials, 18);
    // Nothing is written; the calculation model and the records are back at the step's start.
    EXPECT_TRUE(SameNodes(s.view.nodes, before.view.nodes));
    EXPECT_EQ(s.survey.gravity, before.survey.gravity);
    for (std::size_t i = 4; i < s.view.nodes.size(); ++i)
        EXPECT_EQ(s.forward.calcNodes[i].z, s.view.nodes[i].z);
}

// Checks the layout the geometry pass uses: the observed and predicted vectors hold the gravity
// values first, then the magnetic ones.
TEST(ComputePrediction, GravityThenMagneticInOneSum) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, true);
    GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
    // 41 gravity and 41 magnetic points, so the magnetic set starts at index 41.
    ASSERT_EQ(pass.obs.size(), 82u);
    EXPECT_EQ(pass.obs[0], s.survey.gravity[0].observed);
    EXPECT_EQ(pass.obs[41], s.survey.magnetic[0].observed);
    arofdoubleM pred;
    EXPECT_TRUE(ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pred).ok());
    ASSERT_EQ(pred.size(), 82u);
    EXPECT_EQ(pred[40], s.survey.gravity[40].calculated);
    EXPECT_EQ(pred[81], s.survey.magnetic[40].calculated);
    // Without weights the pass's sum over the vectors equals the records' own misfit.
    EXPECT_DOUBLE_EQ(GeometrySumOfSquares(pred, pass.obs), SumOfSquares(s.survey));

    // The Jacobian has one column per value in the same order.
    pass.pred = pred;
    // Fills j with one row per variable (four here: nodes 4 to 7) and one column per predicted
    // value, and builds the normal matrix n and the vector g from it.
    GeometryJacobian(pass);
    ASSERT_EQ(pass.j.size(), 4u);
    ASSERT_EQ(pass.j[0].size(), 82u);
    EXPECT_NE(pass.j[0][0], 0.0);
    EXPECT_NE(pass.j[0][41], 0.0);
    double g0 = 0.0;
    // Rebuilds g[0] by hand as the residuals (observed minus predicted) times the first variable's
    // row of the Jacobian.
    for (std::size_t c = 0; c < 82; ++c) g0 += (pass.obs[c] - pred[c]) * pass.j[0][c];
    EXPECT_DOUBLE_EQ(pass.g[0], g0);
    // The normal matrix is symmetric.
    EXPECT_EQ(pass.n[0][1], pass.n[1][0]);
}

// A set's weight is the reciprocal of the mean squared deviation of its observed values from their
// mean.
TEST(GeometryWeights, SpreadOfTheObservedValues) {
    Survey s;
    s.gravityPresent = s.magneticPresent = true;
    for (const double v : {1.0, 3.0}) s.gravity.push_back({0, v, 0, 0});
    for (const double v : {0.0, 10.0, 20.0}) s.magnetic.push_back({0, v, 0, 0});
    GeometryWeights w = SpreadWeights(s);
    EXPECT_DOUBLE_EQ(w.gravity, 1.0);          // mean 2, mean squared deviation 1
    // Magnetic {0, 10, 20}: mean 10, squared deviations 100, 0 and 100, mean 200/3, weight 3/200.
    EXPECT_DOUBLE_EQ(w.magnetic, 3.0 / 200.0); // mean 10, mean squared deviation 200/3
    EXPECT_FALSE(w.Unweighted());
    // Absent, empty or flat sets keep 1.
    s.magneticPresent = false;
    for (ObservationRecord& r : s.gravity) r.observed = 7.0;
    w = SpreadWeights(s);
    EXPECT_EQ(w.gravity, 1.0);
    EXPECT_EQ(w.magnetic, 1.0);
    EXPECT_TRUE(w.Unweighted());
}

// Weights scale each set's share of the sum of squares and of the normal system.
TEST(GeometryWeights, WeighTheSumAndTheSystemBySet) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, true);
    GeometryPass pass = MakeGeometryPass(s.survey, s.view, s.forward, GeometryMode::Vertical);
    ComputePrediction(s.survey, s.forward.calcBodies, s.forward.calcNodes, pass.pred);
    double g = 0.0, m = 0.0;
    for (const ObservationRecord& r : s.survey.gravity)
        g += (r.calculated - r.observed) * (r.calculated - r.observed);
    for (const ObservationRecord& r : s.survey.magnetic)
        m += (r.calculated - r.observed) * (r.calculated - r.observed);
    EXPECT_EQ(GeometrySumOfSquares(pass), GeometrySumOfSquares(pass.pred, pass.obs));
    GeometryJacobian(pass);
    const ararofdoubleM plainN = pass.n;
    const arofdoubleM plainG = pass.g;

    // Gravity weighted by 2 and magnetics by 0.5, so the sum becomes 2g + 0.5m up to rounding.
    pass.weights = {2.0, 0.5};
    EXPECT_NEAR(GeometrySumOfSquares(pass), 2.0 * g + 0.5 * m, 1e-12 * (g + m));
    GeometryJacobian(pass);
    // Only gravity then: N and g of a gravity-only system, weighted by 2.
    Scenario grav = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, false);
    GeometryPass gp =
        MakeGeometryPass(grav.survey, grav.view, grav.forward, GeometryMode::Vertical);
    ComputePrediction(grav.survey, grav.forward.calcBodies, grav.forward.calcNodes, gp.pred);
    GeometryJacobian(gp);
    // A zero magnetic weight must reproduce the N and g of a gravity-only pass on the same model.
    pass.weights = {1.0, 0.0};
    GeometryJacobian(pass);
    for (std::size_t k = 0; k < pass.n.size(); ++k) {
        EXPECT_NEAR(pass.g[k], gp.g[k], 1e-9 * std::fabs(gp.g[k]) + 1e-300);
        for (std::size_t l = 0; l < pass.n.size(); ++l)
            EXPECT_NEAR(pass.n[k][l], gp.n[k][l], 1e-9 * std::fabs(gp.n[k][l]) + 1e-300);
    }
    // The weighted system differs from the one built with unit weights.
    EXPECT_NE(pass.n[0][0], plainN[0][0]);
    EXPECT_NE(pass.g[0], plainG[0]);
}

// One weight for both sets, 4 here, multiplies the sum of squares, the damping interval and the
// normal system by the same factor, so each step reaches the same nodes and only the reported sum
// is four times larger.
TEST(GeometryWeights, EqualWeightsScaleTheSumAndKeepTheSteps) {
    // Both sets weighed alike by 4: every sum four times as large, the damping interval and the
    // system scaled alike, so the same nodes are reached.
    const ModelState truth = Block(400, 100, 600, 100);
    const ModelState start = Block(400, 80, 600, 100);
    Scenario plain = MakeScenario(truth, start, true, true);
    Scenario weighed = MakeScenario(truth, start, true, true);
    const GeometryPassResult a = InvertGeometry(kGeometryInversionSteps, GeometryMode::Vertical,
                                                plain.survey, plain.view, plain.forward);
    GeometryInversionHooks hooks;
    hooks.weights = {4.0, 4.0};
    const GeometryPassResult b =
        InvertGeometry(kGeometryInversionSteps, GeometryMode::Vertical, weighed.survey,
                       weighed.view, weighed.forward, hooks);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_NEAR(b.sumOfSquares, 4.0 * a.sumOfSquares, 1e-6 * a.sumOfSquares + 1e-12);
    for (std::size_t i = 0; i < plain.view.nodes.size(); ++i)
        EXPECT_NEAR(weighed.view.nodes[i].z, plain.view.nodes[i].z, 1e-6) << i;
}

// GeometryWeightsProblem returns an empty string when the weights may be used, and otherwise a
// reason that starts with the expected text.
TEST(GeometryWeights, WeightsWhoseSumsOverflowAreRefusedBeforeARun) {
    const ModelState truth = Block(400, 100, 600, 100);
    const ModelState start = Block(400, 80, 600, 100);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        GeometryWeights weights;
        const char* problem; // the start of the reason, empty when the run may go
    };
    for (const Case& c :
         {Case{{1.0, 1.0}, ""}, Case{{1e-300, 1e-300}, ""}, Case{{1e6, 1e-6}, ""},
          Case{{1e308, 1e308}, "the gravity weight 1e+308 is too large for these data"},
          Case{{1.0, 1e306}, "the magnetic weight 1e+306 is too large for these data"},
          Case{{1.0, inf}, "the magnetic weight inf is not a positive finite number"},
          Case{{-1.0, 1.0}, "the gravity weight -1 is not a positive finite number"},
          Case{{0.0, 1.0}, "the gravity weight 0 is not a positive finite number"},
          Case{{std::nan(""), 1.0}, "the gravity weight nan is not a positive finite number"}}) {
        SCOPED_TRACE(std::to_string(c.weights.gravity) + ":" + std::to_string(c.weights.magnetic));
        Scenario s = MakeScenario(truth, start, true, true);
        const std::string why = GeometryWeightsProblem(c.weights, s.survey);
        EXPECT_EQ(why.rfind(c.problem, 0), 0u) << why;
        EXPECT_EQ(why.empty(), std::string(c.problem).empty()) << why;
        // Only equal weights of at least 1 are run: {1, 1} must run normally and {1e308, 1e308}
        // must end as NotFinite. Every other case is skipped here.
        if (c.weights.gravity != c.weights.magnetic || c.weights.gravity < 1.0) continue;
        // What the check guards against: such weights leave the misfit nowhere finite.
        GeometryInversionHooks hooks;
        hooks.weights = c.weights;
        const GeometryPassResult r = InvertGeometry(kGeometryInversionSteps, GeometryMode::Vertical,
                                                    s.survey, s.view, s.forward, hooks);
        EXPECT_EQ(r.end == GeometryEnd::NotFinite, !why.empty());
    }

    // Balanced weights of a set whose spread is too small for its reciprocal: refused too.
    Survey tiny;
    tiny.gravityPresent = true;
    // Values alternate between 0 and 2e-155: mean 1e-155, each squared deviation 1e-310, so the
    // reciprocal, about 1e310, overflows to infinity.
    for (const double v : {0.0, 2e-155, 0.0, 2e-155}) tiny.gravity.push_back({0, v, 0, 0});
    const GeometryWeights spread = SpreadWeights(tiny);
    EXPECT_FALSE(std::isfinite(spread.gravity));
    EXPECT_EQ(GeometryWeightsProblem(spread, tiny).rfind("the gravity weight inf is not", 0), 0u);
    // A set that is not present does not count, but its weight must still be usable.
    tiny.gravityPresent = false;
    // Weights of a set that is not present do not depend on its data and only have to be positive
    // and finite.
    EXPECT_EQ(GeometryWeightsProblem({1.0, 1.0}, tiny), "");
}

// With topography the background calculation ring runs along the ground surface and is left open
// for the bounds, so a free node just below the surface is bounded by the surface itself.
TEST(MakeGeometryPass, GroundSurfaceRunIsAnOpenLineForTheBounds) {
    // With topography the background ring is cut to its ground-surface run, right corner, hill
    // top, left corner. Closing it would draw a line between the corners at 33.3 m, under the
    // free node at 20 m below the hill top, and hold that node above it.
    ModelState m;
    // Topography points at x -100, 500 and 1100 over the box; at the box's side x 0 the surface
    // lies at 40 - 40 * 100/600, about 33.3 m, as in the comment above.
    NewModel(m, {{-100, 40}, {500, 0}, {1100, 40}}, true, ModelBox{0.0, 1000.0, 0.0, 500.0});
    ASSERT_EQ(m.nodes.size(), 5u);
    for (const Tnode& n : {At(500, 20), At(540, 50), At(540, 30)}) m.nodes.push_back(n);
    Polygon p{{5, 6, 7}, DefaultParamSlots()};
    p.params[kSlotDensity] = 0.5;
    m.bodies.push_back({p});
    Survey survey;
    survey.topographyPresent = true;
    survey.gravityPresent = true;
    ForwardState forward;
    GeometryPass pass = MakeGeometryPass(survey, m, forward, GeometryMode::Vertical);
    // The open background run goes from node 3 at one end to node 0 at the other, which the next
    // two checks confirm.
    EXPECT_TRUE(pass.backgroundOpen);
    EXPECT_EQ(forward.calcBodies[0][0].nodes.front(), 3);
    EXPECT_EQ(forward.calcBodies[0][0].nodes.back(), 0);
    ASSERT_EQ(pass.variables, 3);
    const auto bounds = GeometryBounds(pass.mode, pass.box, forward.calcBodies, forward.calcNodes,
                                       pass.variables, pass.backgroundOpen);
    // Node 5 at z 20 is bounded half way toward the hill top at z 0, giving 10.
    EXPECT_DOUBLE_EQ(bounds[0].lo, 10.0); // half way up to the hill top at 0
    // Its other bound lies half way toward 499.999, just short of the box bottom at 500.
    EXPECT_DOUBLE_EQ(bounds[0].hi, (20.0 + 499.999) / 2.0);

    // Without topography the whole ring stays, closed.
    survey.topographyPresent = false;
    ModelState flat;
    NewModel(flat, {}, false, ModelBox{0.0, 1000.0, 0.0, 500.0});
    EXPECT_FALSE(MakeGeometryPass(survey, flat, forward, GeometryMode::Vertical).backgroundOpen);
}

// The expectations fit lo as a fifth of the smallest positive diagonal entry and hi as ten times
// the largest one.
TEST(GeometryDampingInterval, FromTheDiagonal) {
    double lo = 0, hi = 0;
    // Diagonal 0 and 4: lo 0.2 * 4 = 0.8, hi 10 * 4 = 40. The zero entry is passed over.
    EXPECT_TRUE(GeometryDampingInterval({{0, 1}, {1, 4}}, lo, hi));
    EXPECT_DOUBLE_EQ(lo, 0.8);
    EXPECT_DOUBLE_EQ(hi, 40.0);
    // Diagonal 3, 9 and 0: lo 0.2 * 3 = 0.6, hi 10 * 9 = 90.
    EXPECT_TRUE(GeometryDampingInterval({{3, 0, 0}, {0, 9, 0}, {0, 0, 0}}, lo, hi));
    EXPECT_DOUBLE_EQ(lo, 0.6);
    EXPECT_DOUBLE_EQ(hi, 90.0);
    lo = hi = -1;
    // An all-zero or empty matrix has no interval, returns false and leaves lo and hi untouched.
    EXPECT_FALSE(GeometryDampingInterval({{0, 0}, {0, 0}}, lo, hi));
    EXPECT_FALSE(GeometryDampingInterval({}, lo, hi));
    EXPECT_EQ(lo, -1);
}

// The XY kind alternates vertical and horizontal passes, four in all, and each writes five steps.
TEST(RunGeometryInversion, XYRunsFourPassesOfFiveSteps) {
    Scenario s = MakeScenario(Block(400, 100, 610, 100), Block(400, 80, 600, 100), true, true);
    int written = 0, undo = 0, calls = 0;
    std::vector<int> passOfStep; // the pass index reported with each step written
    const ForwardState previous = s.forward;
    GeometryInversionHooks hooks;
    hooks.modelWritten = [&] {
        ++written;
        // From the first step on, the previous curves are those from before the run.
        EXPECT_EQ(s.forward.gravityPreviousCurve, previous.gravityCurve);
        EXPECT_EQ(s.forward.magneticPreviousCurve, previous.magneticCurve);
    };
    hooks.pushUndo = [&] { ++undo; };
    hooks.progress = [&](const InversionProgress& p) {
        EXPECT_EQ(p.passes, 4);
        if (p.stage == InversionStage::StepWritten) {
            passOfStep.push_back(p.passIndex);
            // p.pass follows the mode, 0 for the vertical passes and 1 for the horizontal ones,
            // while passIndex counts all passes.
            EXPECT_EQ(p.pass, p.passIndex % 2);
        }
        return ++calls > 0;
    };
    const Misfit misfitBefore = CalcEps(s.survey);
    const GeometryRunResult r =
        RunGeometryInversion(GeometryInversionKind::XY, s.survey, s.view, s.forward, hooks);
    EXPECT_TRUE(r.ran);
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(r.passes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.passes[i].mode, i % 2 == 0 ? GeometryMode::Vertical : GeometryMode::Horizontal);
        EXPECT_EQ(r.passes[i].steps, 5);
    }
    EXPECT_EQ(written, 20);
    // Three undo snapshots for four passes.
    EXPECT_EQ(undo, 3);
    // One first call, 19 calls for each of the 20 written steps, and four more.
    EXPECT_EQ(calls, 1 + 20 * 19 + 4);
    EXPECT_EQ(passOfStep,
              (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3}));
    EXPECT_EQ(r.StepsKept(), 20);
    EXPECT_EQ(r.StepsDroppedAsBreaking(), 0);
    EXPECT_NE(s.forward.gravityCurve, previous.gravityCurve);
    EXPECT_EQ(s.forward.gravityPreviousCurve, previous.gravityCurve);
    EXPECT_EQ(s.forward.magneticPreviousCurve, previous.magneticCurve);
    ASSERT_TRUE(r.misfitBefore.gravity && r.misfitBefore.magnetic);
    EXPECT_EQ(*r.misfitBefore.gravity, *misfitBefore.gravity);
    EXPECT_EQ(*r.misfitBefore.magnetic, *misfitBefore.magnetic);
    EXPECT_TRUE(r.misfit.magnetic.has_value());
    EXPECT_NEAR(s.view.nodes[4].z, 100.0, 5.0); // from 20 m off
    EXPECT_NEAR(s.view.nodes[5].x, 610.0, 5.0); // from 10 m off
}

// The optional last argument sets the steps per pass, and the progress reports carry that count.
TEST(RunGeometryInversion, StepsPerPassFollowTheCountAskedFor) {
    Scenario s = MakeScenario(Block(400, 100, 610, 100), Block(400, 80, 600, 100), true, true);
    int written = 0;
    std::vector<int> steps;
    GeometryInversionHooks hooks;
    hooks.modelWritten = [&] { ++written; };
    hooks.progress = [&](const InversionProgress& p) {
        steps.push_back(p.steps);
        return true;
    };
    const GeometryRunResult r =
        RunGeometryInversion(GeometryInversionKind::XY, s.survey, s.view, s.forward, hooks, 2);
    ASSERT_EQ(r.passes.size(), 4u);
    for (const GeometryPassResult& pass : r.passes) EXPECT_EQ(pass.steps, 2);
    EXPECT_EQ(written, 8);
    ASSERT_FALSE(steps.empty());
    for (const int n : steps) EXPECT_EQ(n, 2);
}

// Without observed data nothing is inverted: the two undo snapshots are still taken, no pass runs,
// the misfit text is empty and node 4 stays at its start z of 80.
TEST(RunGeometryInversion, WithoutObservedDataOnlyTheSnapshotsAndTheMisfit) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, false);
    s.survey.observedLoaded = false;
    int undo = 0;
    GeometryInversionHooks hooks;
    hooks.pushUndo = [&] { ++undo; };
    const GeometryRunResult r =
        RunGeometryInversion(GeometryInversionKind::Y, s.survey, s.view, s.forward, hooks);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(undo, 2);
    EXPECT_TRUE(r.passes.empty());
    EXPECT_EQ(r.misfit.text, "");
    EXPECT_EQ(s.view.nodes[4].z, 80.0);
}

// A stop during the second pass undoes the first pass's five written steps as well, returning to
// the state before the run.
TEST(RunGeometryInversion, StopInTheSecondPassRestoresTheStateBeforeTheRun) {
    Scenario s = MakeScenario(Block(400, 100, 610, 100), Block(400, 80, 600, 100), true, false);
    const Scenario before = s;
    int calls = 0;
    GeometryInversionHooks hooks;
    hooks.progress = [&](const InversionProgress& p) {
        ++calls;
        // Continues throughout pass 0 and on PassDone reports, so the first report of the
        // horizontal pass that is not PassDone stops the run.
        return p.pass == 0 || p.stage == InversionStage::PassDone;
    };
    const GeometryRunResult r =
        RunGeometryInversion(GeometryInversionKind::XY, s.survey, s.view, s.forward, hooks);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(r.passes.size(), 2u);
    EXPECT_EQ(r.passes[0].steps, 5);
    EXPECT_EQ(r.passes[1].end, GeometryEnd::Stopped);
    EXPECT_TRUE(SameNodes(s.view.nodes, before.view.nodes));
    EXPECT_EQ(s.survey.gravity, before.survey.gravity);
    EXPECT_EQ(s.forward.gravityCurve, before.forward.gravityCurve);
}

// A gravity point on node 7 (400, 200) ends the run in its first pass, with the problem reported
// once and no stop, and node 4 stays at its start z of 80.
TEST(RunGeometryInversion, ObservationOnANodeIsReportedOnceAndEndsTheRun) {
    Scenario s = MakeScenario(Block(400, 100, 600, 100), Block(400, 80, 600, 100), true, false);
    ObservationRecord inside;
    inside.x = 400.0;
    inside.z = 200.0; // on node 7
    s.survey.gravity.push_back(inside);
    const GeometryRunResult r =
        RunGeometryInversion(GeometryInversionKind::XY, s.survey, s.view, s.forward);
    EXPECT_EQ(r.passes.size(), 1u);
    ASSERT_TRUE(r.report.gravityProblem);
    EXPECT_EQ(r.report.gravityProblem->point, 42);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(s.view.nodes[4].z, 80.0);
}

} // namespace
} // namespace kv
