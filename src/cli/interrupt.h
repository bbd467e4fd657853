#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a command: the handler only records the signal; the
// inversions' progress callback reads it and asks the run to stop, so the core can put the
// model back and nothing is written. A second signal ends the program at once (the handler is
// reset to the default after the first one).

namespace kv::cli {

void InstallInterruptHandler();

// The signal number received, 0 while none was.
int InterruptSignal();

} // namespace kv::cli
