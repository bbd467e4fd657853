#pragma once
// The survey, the section's model and the forward state of one command, opened from a file as
// the program's Open command opens it, with the dialogs of that command answered as a user who
// only presses OK would answer them.

#include <filesystem>
#include <string>
#include <vector>

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "model/model.h"

namespace kv::cli {

struct Session {
    Survey survey;
    ModelState model;     // the section's model
    ForwardState forward; // calculation model and curves of the last forward run
    bool modelFromFile = false;
    bool boxDerived = false;           // no model in the file, and the data gave the box a width
    bool normalFieldDefaulted = false; // magnetic data without a configuration section
};

struct OpenOutcome {
    bool opened = false;
    std::string message;            // why not: names the file, the line where known, the reason
    std::vector<std::string> notes; // things the window would have shown (duplicate topography)
};

// The Open command without a window:
// - the file is read by OpenSurvey (survey data file, ".dat" column table or "mg2" profile
//   layout), not in modelling mode;
// - with a model block the model is taken and its box applied without rebuilding the
//   background;
// - without one, the box derived from the data goes through Model setup as the dialog shows it
//   (each bound with 1 decimal, OneDecimalModelSetupEntries) and is accepted unchanged; the model
//   is the background alone;
// - magnetic data without a configuration section keep the normal field the survey had (the
//   Observation setup dialog closed without "Apply");
// - data without elevations take z from the observation height.
OpenOutcome OpenAsWindow(const std::filesystem::path& path, Session& session);

} // namespace kv::cli
