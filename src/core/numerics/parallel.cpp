/*
 * Splits index ranges over standard threads under a process-wide policy held in atomics and a
 * per-thread serial depth that SerialScope raises and lowers. ParallelThreadsFor turns a work
 * estimate into a thread count. ParallelRanges then cuts [0, items) into fixed contiguous chunks,
 * while ParallelBlocks hands out blocks from a shared atomic counter. When they split, the calling
 * thread takes a share, each worker's exception is kept in its own slot and rethrown after all
 * joins, and a thread that cannot be started means less parallelism, not failure.
 */
#include "numerics/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kv {

namespace {

std::atomic<unsigned> gMaxThreads{0};
// thread_local, so a SerialScope serialises only the splits asked for on its own thread; a
// counter, so nested scopes undo correctly.
thread_local int tSerialDepth = 0;
std::atomic<bool> gSplitSmallWork{false};

// Asked once: the system's answer reads a file each time, three system calls, and the splits of
// an inversion ask thousands of times.
unsigned HardwareThreads() {
    // Initialised once, thread-safely; a report of 0 (unknown) becomes 1.
    static const unsigned threads = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : n;
    }();
    return threads;
}

} // namespace

ParallelPolicy CurrentParallelPolicy() {
    return {gMaxThreads.load(), gSplitSmallWork.load()};
}

ParallelPolicy SetParallelPolicy(const ParallelPolicy& policy) {
    const ParallelPolicy previous = CurrentParallelPolicy();
    gMaxThreads.store(policy.maxThreads);
    gSplitSmallWork.store(policy.splitSmallWork);
    return previous;
}

SerialScope::SerialScope() {
    ++tSerialDepth;
}

SerialScope::~SerialScope() {
    --tSerialDepth;
}

std::size_t ParallelThreadsFor(std::size_t items, double work, double minWorkPerThread) {
    if (tSerialDepth > 0) return 1;
    const ParallelPolicy policy = CurrentParallelPolicy();
    std::size_t threads = policy.maxThreads == 0 ? HardwareThreads() : policy.maxThreads;
    if (!policy.splitSmallWork && minWorkPerThread > 0.0) {
        // Example: work 300000 with 131072 per thread gives worth 2.29, so at most 2 threads;
        // worth 1.5 gives 1.
        const double worth = work / minWorkPerThread;
        threads = worth < 2.0 ? 1 : std::min(threads, static_cast<std::size_t>(worth));
    }
    // Never more threads than items, and never 0, even for 0 items.
    return std::max<std::size_t>(1, std::min(threads, items));
}

void ParallelRanges(std::size_t items, std::size_t threads,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& body) {
    threads = std::min(threads, items);
    if (threads <= 1) {
        body(0, items, 0);
        return;
    }
    // Ranges as even as they come: the first items % threads ranges take one item more.
    const std::size_t base = items / threads;
    const std::size_t extra = items % threads;
    auto range = [&](std::size_t chunk, std::size_t& begin, std::size_t& end) {
        // Example: items 10, threads 3 gives base 3, extra 1, and the ranges [0,4), [4,7), [7,10).
        begin = chunk * base + std::min(chunk, extra);
        end = begin + base + (chunk < extra ? 1 : 0);
    };

    // One slot per chunk, so workers store without a lock; scanning in chunk order makes the first
    // chunk's exception win.
    std::vector<std::exception_ptr> errors(threads);
    auto run = [&](std::size_t chunk) {
        std::size_t begin = 0;
        std::size_t end = 0;
        range(chunk, begin, end);
        try {
            body(begin, end, chunk);
        } catch (...) {
            errors[chunk] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (std::size_t chunk = 1; chunk < threads; ++chunk) {
        try {
            workers.emplace_back(run, chunk);
        } catch (const std::system_error&) {
            // The chunk runs here before later threads are started, so the coverage of [0, items)
            // stays complete.
            run(chunk); // no thread to be had: this one does the chunk
        }
    }
    run(0);
    // Joining before rethrowing is required: the workers use locals captured by reference.
    for (std::thread& t : workers) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

bool SplitLargeText(std::size_t bytes) {
    constexpr double kMinBytesPerThread = 128.0 * 1024.0;
    // With 2 items the answer is 1 or 2: 200 KiB gives worth 1.56, one thread; 256 KiB gives 2.
    return ParallelThreadsFor(2, static_cast<double>(bytes), kMinBytesPerThread) >= 2;
}

void ParallelBlocks(std::size_t items, std::size_t threads, std::size_t block,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& body,
                    const StopFlag* stop) {
    block = std::max<std::size_t>(1, block);
    // Rounded-up division: 10 items in blocks of 4 give 3 blocks.
    const std::size_t blocks = items / block + (items % block != 0 ? 1 : 0);
    threads = std::max<std::size_t>(1, std::min(threads, blocks));
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(threads);
    auto run = [&](std::size_t worker) {
        try {
            for (;;) {
                if (StopRequested(stop)) break;
                // Each claim returns a distinct begin; the joins, not this counter, make the
                // blocks' results visible to the caller.
                const std::size_t begin = next.fetch_add(block, std::memory_order_relaxed);
                if (begin >= items) break;
                body(begin, std::min(items, begin + block), worker);
            }
        } catch (...) {
            errors[worker] = std::current_exception();
            // Others see begin >= items at their next claim; blocks already running still finish.
            next.store(items, std::memory_order_relaxed); // start no further block
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (std::size_t worker = 1; worker < threads; ++worker) {
        try {
            workers.emplace_back(run, worker);
        } catch (const std::system_error&) {
            // Slots of workers never started stay empty and are skipped by the rethrow loop.
            break; // no thread to be had: the others share the blocks
        }
    }
    run(0);
    for (std::thread& t : workers) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void ParallelPair(bool split, const std::function<void()>& first,
                  const std::function<void()>& second) {
    // Unsplit, the single range [0, 2) runs first then second, so a throw from first() skips
    // second().
    ParallelRanges(2, split ? 2 : 1, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t task = begin; task < end; ++task) (task == 0 ? first : second)();
    });
}

} // namespace kv
