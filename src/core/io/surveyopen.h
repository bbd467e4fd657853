#pragma once
// Opening a survey: the steps of the Open command that need no window. The dialogs and drawing
// stay with the caller; what it has to do comes back in the result:
//
//   r = OpenSurvey(path, survey, options)
//   if !r.opened:  show r.message when r.showMessage; the window stays as it was
//   show every text of r.reports (one message each)
//   set the depth-axis label offset to r.depthLabelOffset
//   if r.modelLoaded:  the section view takes r.model; apply its box without rebuilding the
//                      background (survey's box copy already holds left, right, bottom)
//   else:              view's top := r.derivedBox.box.top; run Model setup (skip flag set);
//                      NewModelForSurvey(view model, survey, view's top)
//   if r.needsObservationSetup:  show Observation setup
//   if r.applyObservationHeight: ApplyObservationHeight(survey); redraw the observation points
//   clear the curves, draw the observed curves; current file := path;
//   caption := title + SurveyCaptionSuffix(path); enable the toolbar; remove the overlay

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "forward/survey.h"
#include "io/surveyfile.h"
#include "model/model.h"

namespace kv {

struct OpenSurveyOptions {
    bool realTopoCoordinates = true; // menu item "Real topo coordinates" checked
    bool modelingMode = false;       // menu item "Open in modeling mode" checked
};

struct OpenSurveyResult {
    bool opened = false;
    // Why the file was not opened: a read failure or a damaged line (file and line named) to be
    // shown, or, with showMessage false, a file holding no data set (the Open command shows
    // nothing then).
    std::string message;
    bool showMessage = false;
    // Messages to show one after the other (duplicate topography points), also when not opened.
    std::vector<std::string> reports;

    double depthLabelOffset = 0.0; // for the section view's depth axis

    bool modelLoaded = false; // the file held a model block
    ModelState model;         // the block's model when modelLoaded (present set)

    bool needsModelSetup = false; // no model block: run Model setup, then build a new model
    DerivedModelBox derivedBox;   // the box derived from the data (box.top: the view's new top)

    bool needsObservationSetup = false;  // magnetic data without a configuration section
    bool applyObservationHeight = false; // data without elevations: z follows the height
};

// Reads the file (bounded size, see io/textfile.h) once, its survey part into survey
// (ReadSurveyData's rules) and its model block, if any (io/modelblock.h), and does the
// window-free steps of opening. The survey changes only when the file is opened. A damaged model
// block refuses the whole file, with the block reader's message, so that nothing of it is lost
// by a later save.
// When opened: observed loaded := not modelling mode; with a model the survey's box copy takes
// the model's left, right and bottom; without one the model box is derived from the data, which
// sorts every present data set by x.
OpenSurveyResult OpenSurvey(const std::filesystem::path& path, Survey& survey,
                            const OpenSurveyOptions& options = {});

// The same on a file's text already in memory; fileName names it in messages.
OpenSurveyResult OpenSurveyText(std::string_view text, std::string_view fileName,
                                SurveyFormat format, Survey& survey,
                                const OpenSurveyOptions& options = {});

// The new model after Model setup for a file without a model: the survey's box copy, the
// view's top, and the survey topography as the section's ground line (SectionTopography).
void NewModelForSurvey(ModelState& model, const Survey& survey, double top);

// " [<file name without folder>]", to follow the application title in the window caption.
std::string SurveyCaptionSuffix(const std::filesystem::path& path);

} // namespace kv
