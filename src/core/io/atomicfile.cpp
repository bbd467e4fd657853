#include "io/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) {
    return err != 0 ? std::generic_category().message(err) : std::string("unknown error");
}

IoResult SaveFailure(const fs::path& path, const std::string& reason) {
    return {false, "Cannot save \"" + path.string() + "\": " + reason};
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
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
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
        if (::access(target.c_str(), W_OK) != 0) return SaveFailure(path, Reason(errno));
        if ((old.st_mode & 0222) == 0) return SaveFailure(path, "the file is read-only");
    }

    const SignalsHeld held;
    fs::path temp;
    int err = 0;
    // A new file gets the usual permissions (0666 less the umask) from the start; a replacement
    // is private to its owner until it takes the old file's permissions, so that a private file's
    // new content is never readable by others.
    const int fd = CreateUniqueBeside(target, exists ? 0600 : 0666, temp, err);
    if (fd < 0) return SaveFailure(path, Reason(err));

    // The content reaches the disc before the rename, so that a crash cannot leave the name on an
    // empty file.
    bool ok = WriteAll(fd, contents, err);
    if (ok && exists && ::fchmod(fd, old.st_mode & 07777) != 0) ok = false, err = errno;
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return SaveFailure(path, Reason(err));
    }
    // The rename itself is made durable with the folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace kv
