// Reading a file under /proc about a process or thread that may end while it is read.
#pragma once

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <string>

namespace kv::test {

// The whole text of `path`, or what was read before the process went away: a file under /proc
// fails with ESRCH once its process has ended, where a stream would throw from the middle of a
// read. "" when it cannot be opened.
inline std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    return text;
}

// The first line of `path` (see ReadProcFile).
inline std::string ReadProcLine(const std::string& path) {
    std::string text = ReadProcFile(path);
    const auto end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

} // namespace kv::test
