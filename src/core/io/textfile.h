#pragma once
// Text files as bytes. Survey files and foreign tables are read and written byte for byte: no
// transcoding, letter case folded for ASCII letters only, so texts in any 8-bit code page or in
// UTF-8 pass through unchanged.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "io/atomicfile.h"
#include "numerics/stopflag.h"

namespace kv {

// Largest file a reader takes in. A survey of 10 000 points with a model of a few thousand nodes
// takes about 1 MB; the bound keeps a wrong choice in the Open dialog (a disc image, a device)
// from exhausting memory.
inline constexpr std::uintmax_t kMaxTextFileBytes = 64u * 1024u * 1024u;

// Why a text of `bytes` cannot be written where it must read back: "the file would be 76546012
// bytes (73.0 MB), larger than the 64 MB a file may have to be opened".
std::string OversizeReason(std::uintmax_t bytes, std::uintmax_t maxBytes = kMaxTextFileBytes);

// Told after each block read: the bytes read so far and the file's size (0 when it is not known
// in advance: a pipe or a device). Called on the reading thread.
using ReadProgress = std::function<void(std::uintmax_t bytesRead, std::uintmax_t bytesTotal)>;

// Reads the whole file into contents, refusing files larger than maxBytes. Fails with
// "Cannot read "<file>": <reason>" and leaves contents empty.
// Opening a FIFO waits for a writer, and reading one waits for data. A wait cut short by a signal
// (EINTR, for a handler installed without SA_RESTART) is taken up again, unless a stop was asked
// through `stop`: then the read fails with the reason "stopped". The flag is also read after
// every block, so a stop asked from another thread ends a long read at the next block.
IoResult ReadTextFile(const std::filesystem::path& path, std::string& contents,
                      std::uintmax_t maxBytes = kMaxTextFileBytes, const StopFlag* stop = nullptr,
                      const ReadProgress& progress = {});

// The same read, its bytes handed over a block at a time instead of kept: `sized` is told the
// file's size first (0 when not known in advance), then `take` every block of at most
// blockBytes bytes, in order; progress follows each block as for ReadTextFile. Failures, their
// messages and the size bound are those of ReadTextFile; the blocks handed over before a failure
// are then to be dropped.
struct FileBlockSink {
    std::function<void(std::uintmax_t size)> sized;
    std::function<void(std::string_view block)> take;
};
IoResult ReadFileBlocks(const std::filesystem::path& path, const FileBlockSink& sink,
                        std::uintmax_t maxBytes = kMaxTextFileBytes, const StopFlag* stop = nullptr,
                        const ReadProgress& progress = {},
                        std::size_t blockBytes = std::size_t{1} << 16);

// Cuts a text handed over in blocks into the lines of TextLines (LF ends a line, a CR at its end
// is not part of it, a final line without LF counts): Feed the blocks in order, then Finish.
// Each line goes to `line(text, number)`, numbered from 1; a false answer stops the walk
// (Stopped() then tells so, and later blocks are passed over).
class BlockLines {
public:
    using LineFn = std::function<bool(std::string_view line, std::size_t lineNo)>;
    explicit BlockLines(LineFn line) : line_(std::move(line)) {}
    void Feed(std::string_view block);
    void Finish();
    bool Stopped() const { return stopped_; }
    std::size_t Lines() const { return lineNo_; } // lines given so far

private:
    void Give(std::string_view line);
    LineFn line_;
    std::string pending_; // the start of a line that a block boundary cut
    std::size_t lineNo_ = 0;
    bool stopped_ = false;
};

// Walks the lines of a text. A line ends at LF; a CR at its end is not part of it. A
// final line without LF counts; the empty remainder after a final LF does not. Lines are numbered
// from 1.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}

    // The next line; false at the end of the text.
    bool Next(std::string_view& line);
    // True when no line follows the last one returned.
    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t LineNo() const { return lineNo_; } // number of the last line returned
    std::size_t RemainingBytes() const { return text_.size() - pos_; } // after the last line

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t lineNo_ = 0;
};

// ASCII letters A-Z to a-z; every other byte unchanged.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);

// Whether text contains needle, ASCII letters compared without regard to case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

// "<file>, line <n>: <reason>": a damaged line.
std::string LineMessage(std::string_view fileName, std::size_t lineNo, std::string_view reason);

} // namespace kv
