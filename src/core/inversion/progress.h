#pragma once
// What a long run (the inversions) tells its caller while it works, and how the caller asks it
// to stop. The callback is called between damping trials; the program lets its message loop run
// there, the command line prints a line, tests count or cancel.

#include <functional>
#include <string>

namespace kv {

enum class InversionField { Gravity, Magnetic };

struct InversionProgress {
    InversionField field = InversionField::Gravity;
    int pass = 0;            // geometry inversion: 0 vertical (Y) pass, 1 horizontal (X); else 0
    int step = 0;            // 0-based step (iteration) of the current run
    int steps = 0;           // number of steps asked for
    int trial = 0;           // 0-based damping trial within the step
    double sumOfSquares = 0; // current residual sum of squares (field units squared)
    std::string stage;       // short description of what is being done, for a status line
};

// Return false to stop the run. A stopped run leaves the section's model as it was before the
// run started.
using ProgressCallback = std::function<bool(const InversionProgress&)>;

} // namespace kv
