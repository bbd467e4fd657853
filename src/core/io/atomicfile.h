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

// Writes contents to a new file with a unique name in the target's folder, syncs it to the disc
// and closes it, and only then renames it over the target (a symbolic link is followed to the
// file it names). The rename replaces the target in one step, so a reader sees the old file or
// the new one, never a part. An existing target's permissions are carried over to the new file,
// which is private to its owner until then. Refused, with the target left as it was: a target
// that is not a regular file (folder, device, pipe, socket), a link that leads to no file (to
// nothing, or a loop), an existing file the user may not write or
// that has no write permission at all (read-only also for a privileged user). Signals that end the
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are held back during the save and delivered after it.
// On any failure the temporary file is removed and the result says "Cannot save "<file>":
// <reason>". Other hard links to the target keep the old content (the name gets a new file).
IoResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

} // namespace kv
