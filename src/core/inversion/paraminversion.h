#pragma once
// The parameter inversion: the density (gravity) or susceptibility (magnetics) of every
// sub-polygon is fitted to the observed curve, with the geometry held fixed, by damped
// Gauss-Newton steps (inversion/paramsystem.h). Also the "Inversion parameters" command, the
// sequence the program's button and Space key and the command line all run.
//
// Units: densities in g/cm3, susceptibilities in 1e-5 CGS, gravity in mGal, the magnetic field
// in nT, coordinates in m with z growing downward.

#include <functional>
#include <optional>

#include "forward/forwardrun.h"
#include "forward/polygonfield.h"
#include "forward/survey.h"
#include "inversion/paramsystem.h"
#include "inversion/progress.h"
#include "model/model.h"

namespace kv {

// How one field's run ended.
struct ParameterInversionOutcome {
    InversionField field = InversionField::Gravity;
    // How the steps ended. Completed, PerfectFit and NotFinite write the parameters reached;
    // NoUnknowns (no sub-polygon besides the background ring), NoSensitivity (no positive
    // diagonal of J*J^T, for instance no observation points) and Stopped write nothing.
    // Refused writes nothing either: the sensitivity stopped at a point on a node (`problem`
    // set), or the calculation model no longer has the section's sub-polygons (no forward run
    // since the model changed).
    ParameterRunEnd end = ParameterRunEnd::Completed;
    // The sensitivity routine met an observation point lying on a node: the message for the
    // user ("Gravimeter in the Earth? ..." or "Magnetometer in the Earth? ...").
    std::optional<FieldResult> problem;
    bool written = false;      // parameters written into the section's model, forward run made
    int steps = 0;             // damped steps completed
    double sumOfSquares = 0.0; // residual sum of squares at the parameters reached
    ForwardReport forward;     // of the closing forward run (when written)
};

// One field's run: reads the parameter of every sub-polygon (all but the background ring, in
// body and sub-polygon order) from the calculation model of the last forward run
// (state.calcBodies: `suscept` for magnetics, `density` for gravity, as numbers), computes the
// sensitivity of the field's observation points on that model, runs `iterations` damped steps
// (SolveParameterSystem), then writes the parameters into the section's model (view.bodies) as
// doubles and makes a forward run (RunForward), which refreshes the calculation model, the
// records' calculated values and the curves. The program then rebuilds its section shapes.
// Nothing is changed unless the outcome says `written`; in particular a run stopped by the
// callback or through `stop` leaves view, survey and state as they were; a stop through `stop`
// acts within milliseconds, also inside the sensitivity, the normal matrix or a decomposition.
// Precondition: state holds the calculation model of view (a forward run after the last edit).
ParameterInversionOutcome InvertParameters(InversionField field, int iterations, Survey& survey,
                                           ModelState& view, ForwardState& state,
                                           const ProgressCallback& progress = {},
                                           const StopFlag* stop = nullptr);

struct ParameterSequenceOutcome;

// Where the program does its own part of the command. Every hook is optional.
struct ParameterInversionHooks {
    // Before the first run: the program takes an undo snapshot (PushUndo), then disables the
    // main window (no re-entry while the callback lets its message loop run).
    std::function<void()> begin;
    // The section's parameters changed (written by a run, or put back after a stop): the
    // program rebuilds the section's shapes (RebuildShapes), whose fills may show parameters.
    std::function<void()> modelChanged;
    // After both fields, also after a stop: the program enables the main window, takes the
    // second undo snapshot (PushUndo) and shows the misfit of the outcome and any message.
    std::function<void(const ParameterSequenceOutcome&)> end;
    // Asked from another thread or a signal handler: stops the command as the progress callback
    // does, but at once, inside a long step too. May be null.
    const StopFlag* stop = nullptr;
};

struct ParameterSequenceOutcome {
    bool ran = false;     // false: no observed data loaded; nothing was done, no hook called
    bool stopped = false; // the callback stopped a run: view, survey and state are as before
    std::optional<ParameterInversionOutcome> magnetic; // when magnetic data are present
    std::optional<ParameterInversionOutcome> gravity;  // when gravity data are present (and
                                                       // the magnetic run was not stopped)
    Misfit misfitBefore;                               // CalcEps before the runs
    Misfit misfit;                                     // CalcEps after the runs
};

// The "Inversion parameters" command: nothing unless observed data are loaded; otherwise
// hooks.begin, the magnetic run (when magnetic data are present), then the gravity run (when
// gravity data are present), each with `iterations` steps, then CalcEps and hooks.end. When the
// callback stops either run, the gravity run is not started and whatever the magnetic run wrote
// is put back (model parameters, calculated values, curves and calculation model). When a run
// wrote its parameters, the previous curves of both fields are those from before the command
// (each run's closing forward run would otherwise leave the gravity run's start as the
// magnetic previous curve, which is the magnetic result itself).
ParameterSequenceOutcome RunParameterInversion(Survey& survey, ModelState& view,
                                               ForwardState& state,
                                               const ParameterInversionHooks& hooks = {},
                                               const ProgressCallback& progress = {},
                                               int iterations = kParameterInversionSteps);

} // namespace kv
