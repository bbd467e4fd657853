/*
 * Opens a survey file into the session the way the windowed Open command would. The file's reports
 * become notes prefixed with its path. On success the session's flags record what the file
 * supplied, and the model is finished from the opened box. That box first passes through the
 * one-decimal Model setup entries when the open asks for it.
 */
#include "session.h"

#include "forward/surveysetup.h"
#include "interrupt.h"
#include "io/surveyopen.h"

namespace kv::cli {

OpenOutcome OpenAsWindow(const std::filesystem::path& path, Session& session) {
    OpenOutcome outcome;
    OpenSurveyOptions options;
    options.currentBox = session.model.box;
    options.stop = InterruptStop();
    OpenSurveyResult r = OpenSurvey(path, session.survey, options);
    for (const std::string& report : r.reports)
        outcome.notes.push_back(path.string() + ": " + report);
    if (!r.opened) {
        // An empty message from OpenSurvey falls back to one naming the path; the session's flags
        // and model keep their earlier values.
        outcome.message = r.message.empty() ? "cannot open \"" + path.string() + "\"" : r.message;
        return outcome;
    }
    outcome.opened = true;
    session.modelFromFile = r.modelLoaded;
    session.boxDerived = r.boxDerived;
    session.normalFieldDefaulted = r.needsObservationSetup;

    // Model setup closed as it opened; Observation setup closed without "Apply".
    ModelBox box = r.box;
    if (r.needsModelSetup) ApplyModelSetup(box, OneDecimalModelSetupEntries(box));
    session.model = FinishOpenSurvey(r, session.survey, box);
    return outcome;
}

} // namespace kv::cli
