#pragma once
// The forward run: the section's model is copied, extended into the calculation model, and the
// gravity and magnetic anomalies are computed at the observation points of the data sets that
// are present. Also the misfit of the calculated against the observed values.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forward/calcmodel.h"
#include "forward/magnetic.h"
#include "forward/polygonfield.h"
#include "forward/survey.h"
#include "model/model.h"
#include "numerics/arrays.h"

namespace kv {

// What the main window keeps between runs: the calculation model of the last run (what the
// parameter inversion reads) and the calculated and previous curves of both fields as
// (x, value) points in record order.
struct ForwardState {
    AllSpolygon calcBodies;
    Tnodes calcNodes;
    arofcomplexM gravityCurve, magneticCurve;                 // calculated
    arofcomplexM gravityPreviousCurve, magneticPreviousCurve; // calculated of the run before
};

// An observation point on a node of a contributing ring stops that field's sum (the partial
// sums stay); the message is shown once per field and run.
struct ForwardReport {
    std::optional<FieldResult> gravityProblem;
    std::optional<FieldResult> magneticProblem;
    bool ok() const { return !gravityProblem && !magneticProblem; }
};

// The normal field and profile orientation of the survey.
NormalField SurveyNormalField(const Survey& survey);

// The calculation model of the section's model: copies of its bodies and nodes extended by
// BuildCalculationModel with `factor`, with the survey's topography flag. `view` is not changed.
void MakeCalculationModel(const Survey& survey, const ModelState& view, double factor,
                          AllSpolygon& bodies, Tnodes& nodes);

// The calculation model as the field formulas take it, without a copy of every ring: the
// extended nodes, copies of the rings the extension changes, and the contributing rings in order,
// each the copy where there is one, else the section's own ring. Points into `view` and into
// itself: used while the view stays as it was, and not copied.
struct CalculationRings {
    Tnodes nodes;
    std::map<std::pair<int, int>, Polygon> changed;
    std::vector<const Polygon*> rings;
    CalculationRings() = default;
    CalculationRings(const CalculationRings&) = delete;
    CalculationRings& operator=(const CalculationRings&) = delete;
};
// The same nodes and rings as MakeCalculationModel's.
void MakeCalculationRings(const Survey& survey, const ModelState& view, double factor,
                          CalculationRings& calc);

// Point arrays of a data set: x and z of every record.
void ObservationArrays(const tdata& data, arofdoubleM& x, arofdoubleM& z);

// Stations of a data set handed to the field routines at a time (the point arrays and values of
// all stations of a large survey would take 32 bytes a station beside the records).
inline constexpr std::size_t kForwardStationBlock = std::size_t{1} << 16;

// Computes the fields of the present data sets on the given model and stores them in the
// records' `calculated` (the whole run, for a calculation model built beforehand). A stop asked
// through `stop` leaves the values unfinished, for the caller to drop.
ForwardReport ComputeFields(Survey& survey, const AllSpolygon& bodies, const Tnodes& nodes,
                            const StopFlag* stop = nullptr);
// The same on the contributing rings given in order.
ForwardReport ComputeFields(Survey& survey, const std::vector<const Polygon*>& rings,
                            const Tnodes& nodes, const StopFlag* stop = nullptr);

// The whole run: calculation model (factor 5), both fields into `calculated`, calculated valid
// set, then UpdateCurves. The section's model is only read. The fields are computed on the
// calculation rings (MakeCalculationRings); the state's calculation model (what
// MakeCalculationModel gives) is made after, when the field routine's buffers are gone, and the
// one of the run before is dropped first: a large model is then held at most twice at a time.
ForwardReport RunForward(Survey& survey, const ModelState& view, ForwardState& state);

// The calculated values of the run alone (into `calculated`, calculated valid set), for a caller
// that wants neither the calculation model nor the curves afterwards: the model is held once and
// its calculation rings beside it, no more. The same values as RunForward.
ForwardReport RunForwardValues(Survey& survey, const ModelState& view);

// The values and the curves of the run, as RunForward gives them, with the state's calculation
// model left empty: for a caller that builds it (MakeCalculationModel, the same model) only when
// it needs it, such as the window, which holds a large model already twice (the model and the
// state its undo starts from).
ForwardReport RunForwardCurves(Survey& survey, const ModelState& view, ForwardState& state);

// The calculated curves become the previous ones and the records' calculated values the new
// calculated ones (only once a run has made them valid, and only for present data sets).
void UpdateCurves(const Survey& survey, ForwardState& state);

// Misfit of one data set, percent: 100/N * sum |cal - obs| / max(1e-10, |obs|, |cal|).
// Empty when the set has no records.
std::optional<double> DataMisfit(const tdata& data);

// The misfit of both fields and the status-bar text: empty unless observed data are loaded;
// the gravity misfit followed by one blank, replaced by the magnetic misfit without a blank
// when magnetic data are present (so with both the magnetic one is shown).
struct Misfit {
    std::optional<double> gravity;
    std::optional<double> magnetic;
    std::string text;
};
Misfit CalcEps(const Survey& survey);

} // namespace kv
