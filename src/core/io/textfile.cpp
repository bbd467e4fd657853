/*
 * Reads files as raw bytes within a size bound, with stop checks, and cuts text into lines.
 * ReadFileBlocks does the actual reading: it checks the path, opens the file (retrying when a
 * signal interrupts the open), then hands fixed-size blocks to a sink. ReadTextFile is that read
 * with a sink that appends every block to one string. BlockLines and TextLines cut lines by the
 * same rules: LF ends a line and a trailing CR is dropped. BlockLines works on blocks as they
 * arrive, TextLines on a whole text. The other helpers fold ASCII case for marker tests and build
 * the failure and line messages.
 */
#include "io/textfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace kv {

namespace fs = std::filesystem;

namespace {

IoResult ReadFailure(const fs::path& path, const std::string& reason) {
    return {false, "Cannot read \"" + path.string() + "\": " + reason};
}

// errno can be 0 after a failure that did not set it, so the reason reads "unknown error" instead
// of the category's text for 0.
std::string Reason(int err) {
    return err != 0 ? std::generic_category().message(err) : std::string("unknown error");
}

} // namespace

// For example, 76546012 bytes divided by 1048576 is 73.0 with one decimal, and maxBytes >> 20
// gives whole megabytes: 64 for kMaxTextFileBytes.
std::string OversizeReason(std::uintmax_t bytes, std::uintmax_t maxBytes) {
    char mb[32];
    const auto res =
        std::to_chars(mb, mb + sizeof mb, static_cast<double>(bytes) / (1024.0 * 1024.0),
                      std::chars_format::fixed, 1);
    return "the file would be " + std::to_string(bytes) + " bytes (" + std::string(mb, res.ptr) +
           " MB), larger than the " + std::to_string(maxBytes >> 20) +
           " MB a file may have to be opened";
}

IoResult ReadTextFile(const fs::path& path, std::string& contents, std::uintmax_t maxBytes,
                      const StopFlag* stop, const ReadProgress& progress) {
    contents.clear();
    FileBlockSink sink;
    sink.sized = [&](std::uintmax_t size) {
        // One reserve up front spares the appends any reallocation; an unknown size (0) reserves
        // nothing.
        if (size > 0) contents.reserve(static_cast<std::size_t>(size));
    };
    sink.take = [&](std::string_view block) { contents.append(block); };
    IoResult io = ReadFileBlocks(path, sink, maxBytes, stop, progress);
    if (!io) {
        // Releases the memory of a partial read, so a large failed read does not keep its buffer.
        contents.clear();
        contents.shrink_to_fit();
    }
    return io;
}

IoResult ReadFileBlocks(const fs::path& path, const FileBlockSink& sink, std::uintmax_t maxBytes,
                        const StopFlag* stop, const ReadProgress& progress,
                        std::size_t blockBytes) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return ReadFailure(path, "it is a folder");
    const auto tooLarge = [&] {
        return ReadFailure(path,
                           "the file is larger than " + std::to_string(maxBytes >> 20) + " MB");
    };
    // A regular file's size is known in advance; devices and pipes are read up to the bound.
    const std::uintmax_t size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (!ec && size > maxBytes) return tooLarge();

    const auto stopped = [&] { return ReadFailure(path, "stopped"); };
    // Opening a FIFO waits for its writer; a signal cuts the wait short with EINTR.
    std::FILE* f = nullptr;
    // The stop is tested before each open attempt, so a stop can end a FIFO wait once a signal
    // breaks it.
    for (;;) {
        if (StopRequested(stop)) return stopped();
        errno = 0;
        f = std::fopen(path.string().c_str(), "rb");
        if (f) break;
        if (errno != EINTR) return ReadFailure(path, Reason(errno));
    }
    if (sink.sized) sink.sized(ec ? 0 : size);
    // The max with 1 keeps a blockBytes of 0 from making reads that never progress.
    std::string buffer(std::max<std::size_t>(blockBytes, 1), '\0');
    char* const buf = buffer.data();
    std::uintmax_t total = 0;
    bool over = false;
    bool failed = false;
    bool interrupted = false;
    int err = 0;
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(buf, 1, buffer.size(), f);
        // Tested before the block is handed over, so no byte past the bound reaches the sink. With
        // maxBytes 100 and 64-byte blocks, the second block would make 128, so reading stops after
        // 64 bytes.
        if (total + n > maxBytes) {
            over = true;
            break;
        }
        total += n;
        if (n > 0 && sink.take) sink.take(std::string_view(buf, n));
        if (StopRequested(stop)) {
            interrupted = failed = true;
            break;
        }
        if (progress && n > 0) progress(total, ec ? 0 : size);
        // A full block means more may follow. A short one ends the read at end of file or on an
        // error; with neither flag set, reading goes on.
        if (n == buffer.size()) continue;
        if (std::feof(f)) break;
        if (std::ferror(f) == 0) continue;
        err = errno;
        // A wait for data cut short by a signal: go on waiting unless a stop was asked.
        if (err == EINTR && !StopRequested(stop)) {
            // Resets the stream's error flag, so the next ferror reports only a new failure.
            std::clearerr(f);
            continue;
        }
        interrupted = err == EINTR;
        failed = true;
        break;
    }
    std::fclose(f);
    if (over) return tooLarge();
    if (failed) return interrupted ? stopped() : ReadFailure(path, Reason(err));
    return {};
}

void BlockLines::Give(std::string_view line) {
    // The CR is dropped after a cut line is joined, so a CRLF split across two blocks loses its CR
    // as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line_(line, ++lineNo_)) stopped_ = true;
}

void BlockLines::Feed(std::string_view block) {
    while (!block.empty() && !stopped_) {
        const std::size_t end = block.find('\n');
        if (end == std::string_view::npos) {
            pending_.append(block);
            return;
        }
        // A line wholly inside the block goes out as a view without copying; only a line cut by a
        // block boundary is joined in pending_.
        if (pending_.empty()) {
            Give(block.substr(0, end));
        } else {
            pending_.append(block.substr(0, end));
            Give(pending_);
            pending_.clear();
        }
        block.remove_prefix(end + 1);
    }
}

void BlockLines::Finish() {
    // The final line that lacks an LF; nothing is given once the walk was stopped.
    if (!pending_.empty() && !stopped_) Give(pending_);
    pending_.clear();
}

bool TextLines::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    // When no LF follows, end + 1 wraps to 0, but the next line replaces it with the text's size,
    // so AtEnd is true afterwards.
    std::size_t next = end + 1;
    if (end == std::string_view::npos) end = next = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = next;
    ++lineNo_;
    return true;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    const char first = AsciiLower(needle[0]);
    // Candidate starts are found by comparing the first byte raw against both cases; only then is
    // the rest lowered byte by byte.
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
    // Cannot underflow, since a needle longer than the text was rejected above.
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (text[i] != first && text[i] != firstUpper) continue;
        std::size_t j = 1;
        while (j < needle.size() && AsciiLower(text[i + j]) == AsciiLower(needle[j])) ++j;
        if (j == needle.size()) return true;
    }
    return false;
}

std::string LineMessage(std::string_view fileName, std::size_t lineNo, std::string_view reason) {
    std::string m(fileName);
    m += ", line ";
    m += std::to_string(lineNo);
    m += ": ";
    m += reason;
    return m;
}

} // namespace kv
