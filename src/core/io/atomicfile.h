#pragma once
// Crash-safe replacement of a file (reading is in io/textfile.h).

#include "numerics/status.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// A file read or written: on failure the message names the file and the reason.
struct IoResult : Status {
    IoResult() = default;
    IoResult(bool success, std::string text, std::string note = {})
        : Status{success, std::move(text)}, warning(std::move(note)) {}

    // On success: something the user should know about the file written (empty when nothing),
    // e.g. that it now belongs to another owner or group than before.
    std::string warning;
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
// <reason>", the reason naming what stood in the way: a full disc, a folder that may not be
// written (with the folder), a read-only file, a folder or another kind of file in the way.
// Other hard links to the target keep the old content (the name gets a new file).
//
// The new file takes over the old one's owner and group where the user may set them (always
// for the administrator; the group for a user in it). Where not, the file is saved all the same
// and the result's warning says who it belongs to now and who it belonged to.
IoResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

// The call that writes the new file's bytes: ::write, unless a test puts another in its place
// (e.g. one that fails with ENOSPC after some bytes, to see a full disc). It returns the number
// of bytes written or -1 with errno set, as ::write does. Returns the call it replaces; an empty
// function restores ::write.
using FileWriteCall = std::function<long(int fd, const char* data, std::size_t size)>;
FileWriteCall SetFileWriteCall(FileWriteCall call);

} // namespace kv
