#pragma once
// Opening a survey: the one sequence of the Open command, shared by the window, the command-line
// tool and the tests. The dialogs and drawing stay with the caller; what it has to do comes back
// in the result:
//
//   r = OpenSurvey(path, survey, options)           options.currentBox: the model's box now
//   if !r.opened:  show r.message when r.showMessage, then every text of r.reports; stop (the
//                  survey and the model are as they were)
//   show every text of r.reports (one message each)
//   set the depth-axis label offset to r.depthLabelOffset
//   box := r.box; if r.needsModelSetup: Model setup on box (ApplyModelSetup; refused: unchanged)
//   if r.needsObservationSetup: Observation setup on the survey
//   the section's model := FinishOpenSurvey(r, survey, box)
//   draw the observation points, clear the curves, draw the observed curves; current file :=
//   path; caption := title + SurveyCaptionSuffix(path); enable the toolbar; run the forward
//   calculation

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "forward/survey.h"
#include "io/surveyfile.h"
#include "io/textfile.h"
#include "model/model.h"
#include "numerics/stopflag.h"

namespace kv {

struct OpenSurveyOptions {
    bool realTopoCoordinates = true; // menu item "Real topo coordinates" checked
    bool modelingMode = false;       // menu item "Open in modeling mode" checked
    // The model box held before opening: a file without a model whose data give no width keeps
    // its left, right and bottom.
    ModelBox currentBox;
    // A stop asked through it ends a read that waits (a FIFO without a writer or without data)
    // when a signal interrupts the wait (ReadTextFile), a long read at its next block, and the
    // reading of the data sets and the model block after it: the file is then not opened, with
    // the message "Cannot read "<file>": stopped". May be null.
    const StopFlag* stop = nullptr;
    // Told how far the read of the file has come (ReadTextFile); may be empty.
    ReadProgress readProgress{};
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

    // No model block: Model setup runs on `box`, and a new model is built for the box it leaves.
    bool needsModelSetup = false;
    bool boxDerived = false; // the box came from the data (DeriveModelBox)
    // The model box of the opened survey: the block's, or the one derived from the data with the
    // new top (0, the depth of the highest ground point).
    ModelBox box;

    bool needsObservationSetup = false;  // magnetic data without a configuration section
    bool applyObservationHeight = false; // data without elevations: z follows the height
};

// Reads the file (bounded size, see io/textfile.h) once, its survey part into survey
// (ReadSurveyData's rules) and its model block, if any (io/modelblock.h), and does the
// window-free steps of opening. The survey changes only when the file is opened. A damaged model
// block refuses the whole file, with the block reader's message, so that nothing of it is lost
// by a later save.
// When opened: observed loaded := not modelling mode; without a model the box is derived from
// the data, which sorts every present data set by x.
OpenSurveyResult OpenSurvey(const std::filesystem::path& path, Survey& survey,
                            const OpenSurveyOptions& options = {});

// The same on a file's text already in memory; fileName names it in messages.
OpenSurveyResult OpenSurveyText(std::string_view text, std::string_view fileName,
                                SurveyFormat format, Survey& survey,
                                const OpenSurveyOptions& options = {});

// The last step, after the dialogs: observation z from the height for data that came without
// elevations, and the model the section takes. A loaded model gets its box applied (the border
// nodes onto the box, no rebuild of the background); without one the model is new for `box`
// (r.box after Model setup) with the survey topography as its ground line (SectionTopography).
// The model's topography flag follows the survey's, as the forward run reads it. Takes r.model.
// Precondition: r.opened.
ModelState FinishOpenSurvey(OpenSurveyResult& r, Survey& survey, const ModelBox& box);

// " [<file name without folder>]", to follow the application title in the window caption.
std::string SurveyCaptionSuffix(const std::filesystem::path& path);

} // namespace kv
