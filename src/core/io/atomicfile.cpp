#include "io/atomicfile.h"

#include <cerrno>
#include <cstdio>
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

// Creates a file that did not exist before (exclusive open) beside target.
std::FILE* CreateUniqueBeside(const fs::path& target, fs::path& created, int& err) {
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
        errno = 0;
        if (std::FILE* f = std::fopen(created.string().c_str(), "wbx")) return f;
        err = errno;
        if (err != EEXIST) return nullptr;
    }
    return nullptr;
}

} // namespace

IoResult ReplaceFileAtomically(const fs::path& path, std::string_view contents) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return SaveFailure(path, "the name is not a file name");
    if (fs::is_directory(target, ec)) return SaveFailure(path, "it is a folder");

    fs::path temp;
    int err = 0;
    std::FILE* f = CreateUniqueBeside(target, temp, err);
    if (!f) return SaveFailure(path, Reason(err));

    errno = 0;
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    ok = ok && std::fflush(f) == 0;
    err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        fs::remove(temp, ec);
        return SaveFailure(path, Reason(err));
    }

    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);

    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return SaveFailure(path, ec.message());
    }
    return {};
}

} // namespace kv
