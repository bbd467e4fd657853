// Reading a file that keeps the reader waiting (a FIFO without a writer, or with a writer that
// sends nothing): a signal that interrupts the wait ends the read when a stop was asked, and is
// otherwise waited through, so that data arriving later is read whole. A long read tells how far
// it has come and ends at the next block once a stop is asked from elsewhere.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../procfile.h"
#include "io/textfile.h"
#include "numerics/stopflag.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::atomic<int> gSignals{0};

extern "C" void CountSignal(int) {
    ++gSignals; // lock-free
}

// SIGUSR1 handled without SA_RESTART while the test runs, as the command line handles Ctrl-C.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &old_);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

private:
    struct sigaction old_ {};
};

// Where in the kernel thread `tid` of this process waits ("" when it runs).
std::string WaitOf(long tid) {
    const std::string where = test::ReadProcLine("/proc/self/task/" + std::to_string(tid) + "/wchan");
    return where == "0" ? "" : where;
}

TEST(ReadTextFile, SignalEndsAWaitOnAFifoOnlyWhenAStopWasAsked) {
    struct Case {
        const char* name;
        bool writerWaits; // a writer holds the FIFO open without writing: the wait is in read
        bool stop;        // a stop is asked before the signal
    };
    const Case cases[] = {
        {"waiting to open, stopped", false, true},
        {"waiting for data, stopped", true, true},
        {"waiting to open, signal alone", false, false},
        {"waiting for data, signal alone", true, false},
    };
    const InterruptingSignal signal;
    char pattern[] = "/tmp/kv-textfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path fifo = dir / "wait.kvx";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int writer = -1;
        if (c.writerWaits) writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // does not wait
        if (c.writerWaits) {
            ASSERT_GE(writer, 0);
        }

        StopFlag stop;
        std::atomic<long> readerTid{0};
        std::atomic<bool> done{false};
        IoResult result;
        std::string contents;
        std::thread reader([&] {
            readerTid = syscall(SYS_gettid);
            result = ReadTextFile(fifo, contents, kMaxTextFileBytes, &stop);
            done = true;
        });
        const std::string waitIn = c.writerWaits ? "pipe_read" : "wait_for_partner";
        const auto waitFor = [&](const auto& condition) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!condition()) {
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::yield();
            }
            return true;
        };
        const auto readerWaits = [&] {
            const long tid = readerTid.load();
            return tid != 0 && WaitOf(tid).find(waitIn) != std::string::npos;
        };
        ASSERT_TRUE(waitFor(readerWaits)) << "the reader was never seen waiting in " << waitIn;

        if (c.stop) stop.Request();
        const int signalsBefore = gSignals.load();
        pthread_kill(reader.native_handle(), SIGUSR1);
        if (!c.stop) {
            // The reader takes up its wait again; data then comes and is read whole.
            ASSERT_TRUE(waitFor([&] { return gSignals.load() > signalsBefore; }));
            ASSERT_TRUE(waitFor(readerWaits)) << "the reader did not wait again";
            const int w = writer >= 0 ? writer : open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(w, 0);
            const std::string text = "start_d_grav\n1 2 3\n";
            ASSERT_EQ(write(w, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(w);
            writer = -1;
            reader.join();
            EXPECT_TRUE(result.ok) << result.message;
            EXPECT_EQ(contents, text);
        } else {
            reader.join();
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.message.find("stopped"), std::string::npos) << result.message;
            EXPECT_TRUE(contents.empty());
        }
        EXPECT_TRUE(done);
        if (writer >= 0) close(writer);
    }
    fs::remove_all(dir);
}

TEST(ReadTextFile, TellsBytesReadOfTheSizeAndStopsAtTheNextBlock) {
    const fs::path dir = fs::temp_directory_path() / ("kv_progress_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "big.kvx";
    const std::string body(300 * 1024 + 17, 'x'); // five blocks and a part
    std::ofstream(file, std::ios::binary) << body;

    struct Case {
        const char* name;
        int stopAfterCalls; // 0: never
        bool read;
        std::size_t calls;
    };
    for (const Case& c :
         {Case{"whole", 0, true, 5}, Case{"stopped after the 2nd block", 2, false, 2}}) {
        SCOPED_TRACE(c.name);
        StopFlag stop;
        std::vector<std::pair<std::uintmax_t, std::uintmax_t>> told;
        std::string contents = "old";
        const IoResult r = ReadTextFile(file, contents, kMaxTextFileBytes, &stop,
                                        [&](std::uintmax_t bytes, std::uintmax_t total) {
                                            told.emplace_back(bytes, total);
                                            if (static_cast<int>(told.size()) == c.stopAfterCalls)
                                                stop.Request();
                                        });
        EXPECT_EQ(r.ok, c.read);
        if (c.read) {
            EXPECT_EQ(contents, body);
            ASSERT_EQ(told.size(), c.calls);
            EXPECT_EQ(told.back().first, body.size());
        } else {
            EXPECT_TRUE(contents.empty());
            EXPECT_NE(r.message.find("stopped"), std::string::npos) << r.message;
            EXPECT_EQ(told.size(), c.calls); // nothing read after the stop
        }
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].second, body.size());
            if (i > 0) {
                EXPECT_GT(told[i].first, told[i - 1].first);
            }
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace kv
