// Every command that writes a file, against what can go wrong while it saves: a full disc, a
// read-only file, a pipe, a folder, links, a folder that may not be written. The old file stays
// byte for byte, the command fails with the reason on standard error, and no temporary file is
// left. Then the owner and group of a replaced file, and the warning when the file changes hands.
#include "cli_support.h"

#include <sys/stat.h>

#include <optional>
#include <set>

#include "../core/io/savefaults.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::ReadBytes;
using test::RunProgram;
using test::RunResult;
using test::WriteBytes;

// The command line of a writing command, with IN for its input and OUT for the file it writes.
struct WritingCommand {
    // The name labels the trace and picks the extension: forward writes a .dat table, the others
    // .kvx files.
    const char* name;
    std::vector<std::string> args;
};

// Every command that writes a file, with one iteration where an inversion runs so each case stays
// short; create reads no input.
const WritingCommand kCommands[] = {
    {"create",
     {"create", "--left", "0", "--right", "1000", "--bottom", "250", "--points", "200", "--out",
      "OUT"}},
    {"convert", {"convert", "IN", "--out", "OUT"}},
    {"convert-calculated", {"convert", "IN", "--out", "OUT", "--variant", "calculated"}},
    {"forward", {"forward", "IN", "--out", "OUT"}},
    {"invert-params", {"invert-params", "IN", "--out", "OUT", "--iterations", "1"}},
    {"invert-geometry",
     {"invert-geometry", "IN", "--mode", "y", "--out", "OUT", "--iterations", "1"}},
};

// Only whole arguments equal to IN or OUT are replaced; the list is copied, so kCommands stays
// unchanged.
std::vector<std::string> Args(const WritingCommand& c, const fs::path& in, const fs::path& out) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
        if (a == "IN") a = in.string();
        if (a == "OUT") a = out.string();
    }
    return args;
}

// The command run as the user nobody (group nogroup) where we are the administrator.
RunResult CliAsNobody(const std::vector<std::string>& args) {
    // setpriv sets the real and effective user and group and drops the supplementary groups before
    // running the tool with the given arguments.
    std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", test::kCli};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", all);
}

// The order must match the names in FaultName, which indexes them by the enum's value.
enum class Fault {
    SmallDisc,
    ReadOnlyFile,
    Pipe,
    Folder,
    LinkToFile,
    DanglingLink,
    ReadOnlyFolder
};

// Gives each instantiation a readable name instead of its index.
std::string FaultName(const ::testing::TestParamInfo<Fault>& fault) {
    static const char* const kNames[] = {"SmallDisc",  "ReadOnlyFile", "Pipe",          "Folder",
                                         "LinkToFile", "DanglingLink", "ReadOnlyFolder"};
    return kNames[static_cast<int>(fault.param)];
}

class CliSaveFault : public test::CliTest, public ::testing::WithParamInterface<Fault> {
protected:
    // The faults leave read-only files and folders behind; giving the owner every permission first
    // lets the base class remove the test folder, and errors are collected in ec, not thrown.
    void TearDown() override {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        test::CliTest::TearDown();
    }
};

TEST_P(CliSaveFault, OldFileStaysAndTheReasonIsGiven) {
    const Fault fault = GetParam();
    // As the administrator, folder permissions do not stop writing, so the read-only folder case
    // runs the tool as another user and needs setpriv.
    const bool root = ::geteuid() == 0;
    if (fault == Fault::ReadOnlyFolder && root && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "setpriv is not installed";
    // The tool run as another user must be able to enter the test folder.
    fs::permissions(dir_, fs::perms::all);
    const fs::path in = Example("dyke.kvx");
    // At least 6000 bytes of whole CRLF lines, the content each fault must leave untouched.
    std::string old;
    while (old.size() < 6000) old += "an old line that must not be lost\r\n";

    for (const WritingCommand& c : kCommands) {
        SCOPED_TRACE(c.name);
        const std::string ext = std::string(c.name) == "forward" ? ".dat" : ".kvx";
        // Each command has its own folder, so its listing and its small disc are its own.
        const fs::path folder = Path(c.name);
        fs::create_directories(folder);
        std::optional<test::SmallDisc> disc;
        if (fault == Fault::SmallDisc) {
            // An 8k file system mounted on the folder; where it cannot be mounted, the test is
            // skipped with the reason.
            disc.emplace(folder, "8k");
            if (!disc->mounted()) GTEST_SKIP() << "no file system of our own: " << disc->why();
        }
        const fs::path out = folder / ("out" + ext);
        // The file whose old bytes must survive: the link's target for LinkToFile, none where no
        // old file exists.
        fs::path holder = out;
        switch (fault) {
        case Fault::Pipe:
            ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
            holder.clear();
            break;
        case Fault::Folder:
            fs::create_directory(out);
            holder.clear();
            break;
        case Fault::LinkToFile:
            holder = folder / ("real" + ext);
            WriteBytes(holder, old);
            // The link holds a relative name, resolved within the folder.
            fs::create_symlink(holder.filename(), out);
            break;
        case Fault::DanglingLink:
            fs::create_symlink("nowhere" + ext, out);
            holder.clear();
            break;
        default:
            WriteBytes(out, old);
            break;
        }
        if (fault == Fault::ReadOnlyFile) {
            fs::permissions(out,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        if (fault == Fault::ReadOnlyFolder) {
            // The file itself stays writable, so only the folder's missing write permission can
            // stop the save.
            fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::others_read | fs::perms::others_write);
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        }
        // Comparing the listing before and after shows nothing was added, removed or left as a
        // temporary file.
        const std::set<std::string> before = test::Listing(folder);
        const std::vector<std::string> args = Args(c, in, out);
        // Run as another user only as the administrator, whose writes the folder's permissions
        // would not stop.
        const RunResult r = fault == Fault::ReadOnlyFolder && root ? CliAsNobody(args) : Cli(args);

        const std::string name = "\"" + out.string() + "\"";
        // The message each fault must give; a folder's message has no "Cannot save" prefix, and
        // LinkToFile expects none because it must succeed.
        const std::string expected = [&]() -> std::string {
            switch (fault) {
            case Fault::SmallDisc:
                return "Cannot save " + name + ": the disc is full (No space left on device)";
            case Fault::ReadOnlyFile:
                return "Cannot save " + name + ": the file is read-only";
            case Fault::Pipe:
                return "Cannot save " + name + ": it is not a regular file";
            case Fault::Folder:
                return name + " is a folder";
            case Fault::DanglingLink:
                return "Cannot save " + name +
                       ": the link does not lead to a file (No such file or directory)";
            case Fault::ReadOnlyFolder:
                return "Cannot save " + name + ": the folder \"" + folder.string() +
                       "\" cannot be written (Permission denied)";
            default:
                return "";
            }
        }();
        // Saving through a link writes its target: the link stays a link and the target holds new
        // content.
        if (fault == Fault::LinkToFile) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out)));
            // The file reads back as a whole.
            const std::string written = ReadBytes(holder);
            EXPECT_NE(written, old);
            // A whole file ends with the CRLF of its last line, so a cut-off write would fail
            // here.
            EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
            if (ext == ".kvx") {
                // The .kvx output must also open again with info.
                EXPECT_EQ(Cli({"info", out.string()}).status, 0);
            }
        } else {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
            if (!holder.empty()) {
                EXPECT_EQ(ReadBytes(holder), old);
            }
        }
        EXPECT_EQ(test::Listing(folder), before);
        // The pipe stays a pipe, not replaced by a regular file.
        if (fault == Fault::Pipe) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out)));
        }
    }
}

// Each fault is one instantiation, and each runs all commands in kCommands.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CliSaveFault,
                         ::testing::Values(Fault::SmallDisc, Fault::ReadOnlyFile, Fault::Pipe,
                                           Fault::Folder, Fault::LinkToFile, Fault::DanglingLink,
                                           Fault::ReadOnlyFolder),
                         FaultName);

class CliSaveOwner : public test::CliTest {};

// As the administrator, every command keeps the owner, group and mode of the file it replaces;
// a user who may write someone else's file saves it and is warned that it changes hands, with
// the command's status unchanged.
TEST_F(CliSaveOwner, OwnerAndGroupAreKeptOrTheChangeIsReported) {
    // Files of another user can only be made as the administrator, and the second half runs the
    // tool as another user through setpriv.
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of another user";
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    fs::permissions(dir_, fs::perms::all);
    const fs::path in = Example("dyke.kvx");
    for (const WritingCommand& c : kCommands) {
        SCOPED_TRACE(c.name);
        const std::string ext = std::string(c.name) == "forward" ? ".dat" : ".kvx";
        // A file owned by another user with mode 0640, replaced by the administrator: owner, group
        // and mode must stay, with no warning.
        const fs::path kept = Path(std::string(c.name) + "-kept" + ext);
        WriteBytes(kept, "old");
        ASSERT_EQ(::chown(kept.c_str(), test::kNobody, test::kNogroup), 0);
        ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
        const RunResult k = Cli(Args(c, in, kept));
        EXPECT_EQ(k.status, 0) << k.err;
        EXPECT_EQ(k.err.find("warning"), std::string::npos) << k.err;
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, test::kNobody);
        EXPECT_EQ(st.st_gid, test::kNogroup);
        // 07777 keeps the permission and special bits and drops the file type bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(ReadBytes(kept), "old");

        // Created by the administrator with mode 0666 so that the other user may write it; saving
        // it as that user must succeed, warn with the old and new owner, and keep the mode.
        const fs::path taken = Path(std::string(c.name) + "-taken" + ext);
        WriteBytes(taken, "old");
        ASSERT_EQ(::chmod(taken.c_str(), 0666), 0);
        const RunResult t = CliAsNobody(Args(c, in, taken));
        EXPECT_EQ(t.status, 0) << t.err;
        EXPECT_NE(t.err.find("kortelvane-cli: warning: \"" + taken.string() +
                             "\" now belongs to nobody:nogroup (it belonged to root:root)\n"),
                  std::string::npos)
            << t.err;
        ASSERT_EQ(::stat(taken.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, test::kNobody);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_NE(ReadBytes(taken), "old");
    }
}

} // namespace
} // namespace kv
