#include "io/atomicfile.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) {
    return err != 0 ? std::generic_category().message(err) : std::string("unknown error");
}

IoResult SaveFailure(const fs::path& path, const std::string& reason) {
    return {false, "Cannot save \"" + path.string() + "\": " + reason};
}

// What a failed write or sync means to the user, with the system's own words.
std::string WriteReason(int err) {
    if (err == ENOSPC) return "the disc is full (" + Reason(err) + ")";
    if (err == EDQUOT) return "the disc quota is used up (" + Reason(err) + ")";
    return Reason(err);
}

// The folder that holds `target`, as the user would look for it.
fs::path FolderOf(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    return ec ? folder : absolute.lexically_normal();
}

// Why no new file could be made beside `target`: mostly the folder's doing.
std::string CreateReason(const fs::path& target, int err) {
    const std::string folder = "the folder \"" + FolderOf(target).string() + "\"";
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return folder + " cannot be written (" + Reason(err) + ")";
    case ENOENT:
        return folder + " does not exist (" + Reason(err) + ")";
    case ENOTDIR:
        return folder + " is not a folder (" + Reason(err) + ")";
    default:
        return WriteReason(err);
    }
}

std::string UserName(uid_t uid) {
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buf(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buf.data(), buf.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

std::string Owners(uid_t uid, gid_t gid) {
    return UserName(uid) + ":" + GroupName(gid);
}

// Gives the open new file the old file's owner and group, as far as the user may: the owner
// only the administrator may give away; the group any user in it. Returns the warning to show
// when the file changes hands (empty when it does not).
std::string KeepOwners(int fd, const fs::path& path, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return {};
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return {};
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fstat(fd, &now) != 0) return {};
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return {};
    return "\"" + path.string() + "\" now belongs to " + Owners(now.st_uid, now.st_gid) +
           " (it belonged to " + Owners(old.st_uid, old.st_gid) + ")";
}

FileWriteCall& WriteCall() {
    static FileWriteCall call;
    return call;
}

// Creates a file that did not exist before (exclusive open) beside target, with the permissions
// `mode` (less the umask).
int CreateUniqueBeside(const fs::path& target, mode_t mode, fs::path& created, int& err) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    const fs::path folder = target.parent_path();
    std::string base(1, '.');
    base += target.filename().string();
    base += '.';
    static constexpr char kHex[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::uint64_t r = rng();
        std::string name = base;
        for (int i = 0; i < 12; ++i, r >>= 4) name += kHex[r & 15];
        name += ".tmp";
        created = folder.empty() ? fs::path(name) : folder / name;
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        err = errno;
        if (err != EEXIST) return -1;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view contents, int& err) {
    const FileWriteCall& call = WriteCall();
    while (!contents.empty()) {
        const long n = call ? call(fd, contents.data(), contents.size())
                            : static_cast<long>(::write(fd, contents.data(), contents.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Holds back the signals that end a program (Ctrl-C, kill, hang-up) while the new file is written
// and put in place, so that a signal cannot leave the temporary file behind; they are delivered
// once the save is over.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
        active_ = ::pthread_sigmask(SIG_BLOCK, &held, &old_) == 0;
    }
    ~SignalsHeld() {
        if (active_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_{};
    bool active_ = false;
};

} // namespace

FileWriteCall SetFileWriteCall(FileWriteCall call) {
    return std::exchange(WriteCall(), std::move(call));
}

IoResult ReplaceFileAtomically(const fs::path& path, std::string_view contents) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        // The file the link names is replaced, the link stays. A link to nothing or a loop of
        // links is refused: a new file there would not be where the link points.
        const fs::path resolved = fs::canonical(path, ec);
        if (ec) return SaveFailure(path, "the link does not lead to a file (" + ec.message() + ")");
        target = resolved;
    }
    if (target.filename().empty()) return SaveFailure(path, "the name is not a file name");

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return SaveFailure(path, Reason(errno));
    if (exists) {
        if (S_ISDIR(old.st_mode)) return SaveFailure(path, "it is a folder");
        // A device, a pipe or a socket would be replaced by a plain file.
        if (!S_ISREG(old.st_mode)) return SaveFailure(path, "it is not a regular file");
        // The rename would replace a file the user may not write: the old file is kept. A file
        // without any write permission is read-only for a privileged user too.
        if ((old.st_mode & 0222) == 0) return SaveFailure(path, "the file is read-only");
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            const int err = errno;
            if (err == EROFS) return SaveFailure(path, CreateReason(target, err));
            return SaveFailure(path, "the file may not be written (" + Reason(err) + ")");
        }
    }

    const SignalsHeld held;
    fs::path temp;
    int err = 0;
    // A new file gets the usual permissions (0666 less the umask) from the start; a replacement
    // is private to its owner until it takes the old file's permissions, so that a private file's
    // new content is never readable by others.
    const int fd = CreateUniqueBeside(target, exists ? 0600 : 0666, temp, err);
    if (fd < 0) return SaveFailure(path, CreateReason(target, err));

    // The content reaches the disc before the rename, so that a crash cannot leave the name on an
    // empty file. Owner and group come before the permissions: a change of owner clears the
    // set-user-ID and set-group-ID bits.
    bool ok = WriteAll(fd, contents, err);
    std::string warning;
    if (ok && exists) warning = KeepOwners(fd, path, old);
    if (ok && exists && ::fchmod(fd, old.st_mode & 07777) != 0) ok = false, err = errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
        ::unlink(temp.c_str());
        return SaveFailure(path, CreateReason(target, err));
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return SaveFailure(path, WriteReason(err));
    }
    // The rename itself is made durable with the folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {true, {}, warning};
}

} // namespace kv
