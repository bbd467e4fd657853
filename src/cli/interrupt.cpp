#include "interrupt.h"

#include <csignal>

namespace kv::cli {

namespace {

volatile std::sig_atomic_t gSignal = 0;
StopFlag gStop;

extern "C" void OnSignal(int sig) {
    gSignal = sig;
    gStop.Request(); // a lock-free atomic store
}

} // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART: a call that waits (opening a FIFO, reading from one) returns EINTR, and
    // the reader looks at the stop flag instead of waiting on for data that may never come.
    // Writes to files are not interrupted by a signal, and nothing is written after one.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() {
    return gSignal;
}

const StopFlag* InterruptStop() {
    return &gStop;
}

} // namespace kv::cli
