#pragma once
// Splitting a loop over independent items (observation points, columns of a matrix) across the
// processor's cores with standard library threads.
//
// Every item is computed by the same code whichever thread runs it, so a split loop gives the
// same numbers, bit for bit, as the loop on one thread. Small loops stay on the calling thread:
// starting a thread costs tens of microseconds, more than a small forward run of the editor.

#include <cstddef>
#include <functional>

#include "numerics/stopflag.h"

namespace kv {

// How many threads a split may use at most, and whether small loops may be split as well.
// Process-wide; tests and benchmarks change it to compare a split loop with one thread.
struct ParallelPolicy {
    unsigned maxThreads = 0;     // 0: one per hardware thread the system reports
    bool splitSmallWork = false; // split even below the minimum work per thread
};

// The policy in force.
ParallelPolicy CurrentParallelPolicy();
// Sets the policy and returns the previous one.
ParallelPolicy SetParallelPolicy(const ParallelPolicy& policy);

// While an object of this class lives, ParallelThreadsFor gives 1 on the thread that made it:
// for a task that already has a core of its own beside others (nested splits would only add
// threads to cores that are busy).
class SerialScope {
public:
    SerialScope();
    ~SerialScope();
    SerialScope(const SerialScope&) = delete;
    SerialScope& operator=(const SerialScope&) = delete;
};

// The number of threads worth using for `items` items that cost `work` in total, when each
// thread should get at least `minWorkPerThread`: between 1 and the policy's maximum (never more
// than items); 1 within a SerialScope.
std::size_t ParallelThreadsFor(std::size_t items, double work, double minWorkPerThread);

// Calls body(begin, end, chunk) for `threads` contiguous ranges [begin, end) that cover
// [0, items) in order, chunk = 0 .. threads - 1, and returns when all are done. The calling
// thread runs chunk 0; with threads <= 1 it runs the whole range itself. An exception thrown by
// any chunk is thrown again here (the first one by chunk order) after all chunks have ended.
void ParallelRanges(
    std::size_t items, std::size_t threads,
    const std::function<void(std::size_t begin, std::size_t end, std::size_t chunk)>& body);

// Whether reading or formatting a text of `bytes` bytes is worth two threads: from a few hundred
// kilobytes (a survey of thousands of stations) under the policy in force.
bool SplitLargeText(std::size_t bytes);

// Calls body(begin, end, worker) for consecutive blocks [begin, end) of at most `block` items
// that cover [0, items), handing the next block to whichever of `threads` workers is free
// (worker = 0 .. threads - 1; the calling thread is worker 0), and returns when all are done.
// Where one core is slower or busier, the others take over its share. With threads <= 1 the
// calling thread runs the blocks in order. After an exception no further block is started; the
// first one by worker order is thrown again here once all workers have ended. Nor is one once a
// stop was asked through `stop` (the blocks done stand, the rest are left as they are).
void ParallelBlocks(
    std::size_t items, std::size_t threads, std::size_t block,
    const std::function<void(std::size_t begin, std::size_t end, std::size_t worker)>& body,
    const StopFlag* stop = nullptr);

// Runs first() and second() at the same time on two threads when `split` is true (first() on the
// calling thread), else one after the other, and returns when both are done. An exception is
// thrown again here: first()'s when both threw; unsplit, one of first() ends the call.
void ParallelPair(bool split, const std::function<void()>& first,
                  const std::function<void()>& second);

} // namespace kv
