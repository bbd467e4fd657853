#pragma once
// Faults a save must survive, for the tests of every writer: a full disc (a write call that
// fails after some bytes, and where the test may mount one, a small real file system), a folder
// that may not be written (by permissions, or mounted read-only), and the folder's listing to see
// that no temporary file is left behind.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "io/atomicfile.h"

namespace kv::test {

// The faults of the writers' tests, and the reason a refused save gives for each ("" where the
// save is made all the same).
enum class Fault {
    DiscFull,       // the write call fails with ENOSPC halfway
    SmallDisc,      // a real 12 KB file system without room for the new file
    ShortWrites,    // the disc takes a few bytes per write: still saved whole
    ReadOnlyFile,   // mode 0444
    Pipe,           // a FIFO where the file should be
    Folder,         // a folder of that name
    LinkToFile,     // a link to a file: the file is replaced, the link stays
    DanglingLink,   // a link to nothing
    ReadOnlyFolder, // the folder's permissions forbid writing
    ReadOnlyMount,  // the folder lies on a file system mounted read-only
};

inline const char* FaultName(Fault f) {
    switch (f) {
    case Fault::DiscFull:
        return "DiscFull";
    case Fault::SmallDisc:
        return "SmallDisc";
    case Fault::ShortWrites:
        return "ShortWrites";
    case Fault::ReadOnlyFile:
        return "ReadOnlyFile";
    case Fault::Pipe:
        return "Pipe";
    case Fault::Folder:
        return "Folder";
    case Fault::LinkToFile:
        return "LinkToFile";
    case Fault::DanglingLink:
        return "DanglingLink";
    case Fault::ReadOnlyFolder:
        return "ReadOnlyFolder";
    case Fault::ReadOnlyMount:
        return "ReadOnlyMount";
    }
    return "";
}

inline std::string SaveRefusalReason(Fault fault, const std::string& folder) {
    const std::string folderText = "the folder \"" + folder + "\" cannot be written (";
    switch (fault) {
    case Fault::DiscFull:
    case Fault::SmallDisc:
        return "the disc is full (No space left on device)";
    case Fault::ReadOnlyFile:
        return "the file is read-only";
    case Fault::Pipe:
        return "it is not a regular file";
    case Fault::Folder:
        return "it is a folder";
    case Fault::DanglingLink:
        return "the link does not lead to a file (No such file or directory)";
    case Fault::ReadOnlyFolder:
        return folderText + "Permission denied)";
    case Fault::ReadOnlyMount:
        return folderText + "Read-only file system)";
    default:
        return "";
    }
}


// While alive, the new file's writes fail with ENOSPC once `room` bytes are written; the writes
// before come in pieces of at most `piece` bytes (short writes, as a nearly full disc gives).
class FullDiscAfter {
public:
    explicit FullDiscAfter(std::size_t room, std::size_t piece = 4096) {
        old_ = SetFileWriteCall([this, room, piece](int fd, const char* data, std::size_t size) {
            if (written_ >= room) {
                errno = ENOSPC;
                return -1L;
            }
            const std::size_t n = std::min({size, piece, room - written_});
            const ssize_t done = ::write(fd, data, n);
            if (done > 0) written_ += static_cast<std::size_t>(done);
            return static_cast<long>(done);
        });
    }
    ~FullDiscAfter() { SetFileWriteCall(old_); }
    FullDiscAfter(const FullDiscAfter&) = delete;
    FullDiscAfter& operator=(const FullDiscAfter&) = delete;
    std::size_t written() const { return written_; }

private:
    FileWriteCall old_;
    std::size_t written_ = 0;
};

// The names in a folder (hidden ones included, so that a temporary file shows).
inline std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

// The process gets mount points of its own (a private mount namespace), so that a file system
// mounted by a test is seen by it alone and goes away with it. Done once; false (with the
// reason) where the process may not (not the administrator, or other threads share its
// folders). Must be called before the process starts threads.
inline bool PrivateMounts(std::string& why) {
    static int state = 0; // 0 untried, 1 done, -1 refused
    static std::string reason;
    if (state == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            reason = std::string("unshare: ") + std::strerror(errno);
            state = -1;
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("private mounts: ") + std::strerror(errno);
            state = -1;
        } else {
            state = 1;
        }
    }
    why = reason;
    return state == 1;
}

// A small file system (tmpfs of `size`, e.g. "12k") mounted on an existing folder while alive;
// mounted() is false, with the reason, where that is not allowed. With readOnly the file
// system is made read-only once `prepare` has put the files in it.
class SmallDisc {
public:
    SmallDisc(const std::filesystem::path& at, const char* size) : at_(at) {
        if (!PrivateMounts(why_)) return;
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisc() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisc(const SmallDisc&) = delete;
    SmallDisc& operator=(const SmallDisc&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The file system becomes read-only (files in it stay as they are).
    bool makeReadOnly() {
        if (!mounted_) return false;
        if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            why_ = std::string("remount read-only: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// While alive, the process acts as the user nobody (group nogroup); the administrator only.
class ActAsNobody {
public:
    ActAsNobody() { ok_ = ::setegid(kNogroup) == 0 && ::seteuid(kNobody) == 0; }
    ~ActAsNobody() {
        (void)::seteuid(0);
        (void)::setegid(0);
    }
    ActAsNobody(const ActAsNobody&) = delete;
    ActAsNobody& operator=(const ActAsNobody&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace kv::test
