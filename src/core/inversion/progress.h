#pragma once
// What a long run (the inversions) tells its caller while it works, and how the caller asks it
// to stop. The callback is called between damping trials; the program lets its message loop run
// there, the command line prints a line, tests count or cancel.

#include <functional>

namespace kv {

enum class InversionField { Gravity, Magnetic };

// Where in a run the callback is called.
enum class InversionStage {
    Trial,       // before a damping trial of a step (both inversions)
    StepWritten, // geometry inversion: a step was written into the section's model
    Start,       // geometry inversion: before the first pass
    PassDone,    // geometry inversion, "XY-inversion": a pass has ended
};

struct InversionProgress {
    InversionField field = InversionField::Gravity;
    int pass = 0;            // geometry inversion: 0 vertical (Y) pass, 1 horizontal (X); else 0
    int passIndex = 0;       // geometry inversion: 0-based pass of the run ("XY-inversion": 0..3)
    int passes = 1;          // geometry inversion: passes of the run (1, or 4 for "XY-inversion")
    int step = 0;            // 0-based step (iteration) of the current run
    int steps = 0;           // number of steps asked for
    int trial = 0;           // 0-based damping trial within the step
    double sumOfSquares = 0; // current residual sum of squares (field units squared)
    InversionStage stage = InversionStage::Trial;
};

// Return false to stop the run. A stopped run leaves the section's model as it was before the
// run started.
using ProgressCallback = std::function<bool(const InversionProgress&)>;

} // namespace kv
