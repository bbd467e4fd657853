#include "session.h"

#include "forward/surveysetup.h"
#include "io/surveyopen.h"
#include "model/modelbox.h"
#include "numerics/numbers.h"

namespace kv::cli {

OpenOutcome OpenAsWindow(const std::filesystem::path& path, Session& session) {
    OpenOutcome outcome;
    Survey& survey = session.survey;
    OpenSurveyResult r = OpenSurvey(path, survey, OpenSurveyOptions{});
    for (const std::string& report : r.reports)
        outcome.notes.push_back(path.string() + ": " + report);
    if (!r.opened) {
        outcome.message = r.message.empty() ? "cannot open \"" + path.string() + "\"" : r.message;
        return outcome;
    }
    outcome.opened = true;

    ModelState& model = session.model;
    if (r.modelLoaded) {
        model = std::move(r.model);
        session.modelFromFile = true;
        const ModelBox box = model.box;
        ChangeModelBox(model, true, box.bottom, box.top, box.right, box.left);
    } else {
        const double top = r.derivedBox.box.top;
        // Model setup opens with the box each bound written with 1 decimal; OK reads them back.
        const ModelSetupEntries entries =
            ParseModelSetupEntries(NumToText(1, 0, survey.left), NumToText(1, 0, survey.right),
                                   NumToText(1, 0, survey.bottom));
        ApplyModelSetup(survey, entries);
        NewModelForSurvey(model, survey, top);
    }
    session.normalFieldDefaulted = r.needsObservationSetup;
    if (r.applyObservationHeight) ApplyObservationHeight(survey);
    return outcome;
}

} // namespace kv::cli
