#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a command: the handler only records the signal and sets the
// stop flag that the core's long loops and its file reader look at, so an inversion stops within
// a fraction of a second (the core puts the model back) and a command waiting to open or read a
// file (a FIFO nobody writes) gives up at once; nothing is written. A second signal ends the
// program at once (the handler is reset to the default after the first one).

#include "numerics/stopflag.h"

namespace kv::cli {

void InstallInterruptHandler();

// The signal number received, 0 while none was.
int InterruptSignal();

// Set by the first signal; for the core's calculations and reads.
const StopFlag* InterruptStop();

} // namespace kv::cli
