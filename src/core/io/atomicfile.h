#pragma once
// Crash-safe replacement of a file (reading is in io/textfile.h).

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

struct IoResult {
    bool ok = true;
    std::string message; // on failure: names the file and the reason
    explicit operator bool() const { return ok; }
};

// Writes contents to a new file with a unique name in the target's folder, flushes and closes it,
// and only then renames it over the target (a symbolic link is followed to the file it names).
// The rename replaces the target in one step, so a reader sees the old file or the new one,
// never a part. On any failure the temporary file is removed, the target is left as it was and
// the result says "Cannot save "<file>": <reason>". An existing target's permissions are carried
// over to the new file.
IoResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

} // namespace kv
