#pragma once
// A request to stop a long calculation (an inversion, the decomposition inside it, a file read
// that waits for data), set from another thread or from a signal handler and read by the
// calculation's inner loops. Reading it is one relaxed atomic load, cheap enough to be done
// once per row or column of a matrix; setting it is lock-free and so allowed in a signal handler.

#include <atomic>

namespace kv {

class StopFlag {
public:
    // Asks the calculations that read this flag to stop (any thread, a signal handler).
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    // Lets the next calculation run again.
    void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop flag");

// Whether a stop was asked; a missing flag (nullptr) never asks.
inline bool StopRequested(const StopFlag* stop) noexcept {
    return stop != nullptr && stop->Requested();
}

} // namespace kv
