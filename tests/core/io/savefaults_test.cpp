// Every writer of the program's files (survey data files in their variants, a survey made from
// a foreign column table, the curve table, the model block) against what can go wrong while it
// saves: a full disc, a read-only file, a pipe, a folder, links, a folder that may not be
// written. Whatever happens, the old file stays whole until the new one is, a cut-off file is
// never reported as saved, and no temporary file is left in the folder. Then the owner and the
// group of a replaced file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "filestest.h"
#include "io/atomicfile.h"
#include "io/curvetable.h"
#include "io/foreigndata.h"
#include "io/modelblock.h"
#include "io/surveyfile.h"
#include "savefaults.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Fault;
using test::FaultName;
using test::ActAsNobody;
using test::FullDiscAfter;
using test::kNobody;
using test::kNogroup;
using test::Listing;
using test::ReadBytes;
using test::SmallDisc;
using test::WriteBytes;

// Enough records that every file written is larger than the small disc's free room.
Survey LargeSurvey() {
    Survey s = test::SampleSurvey();
    s.gravity.clear();
    s.magnetic.clear();
    for (int i = 0; i < 150; ++i) {
        s.gravity.push_back(test::Record(10.0 * i, 0.01 * i, 0.02 * i, 100 + 0.1 * i));
        s.magnetic.push_back(test::Record(10.0 * i, 3.0 * i, 2.5 * i, 100 + 0.1 * i));
    }
    s.gravityElevations = test::ElevationsOf(s.gravity);
    s.magneticElevations = test::ElevationsOf(s.magnetic);
    return s;
}

// A survey made from a foreign column table, as the Open command reads one.
Survey ColumnTableSurvey() {
    std::string table = "dist grav mag\r\n";
    for (int i = 0; i < 200; ++i)
        table += std::to_string(5 * i) + " " + std::to_string(0.5 * i) + " " +
                 std::to_string(-3 * i) + "\r\n";
    Survey s = test::SampleSurvey();
    s.gravity = ReadColumnTableText(table, "grav");
    s.magnetic = ReadColumnTableText(table, "mag");
    s.topographyPresent = false;
    s.topography.clear();
    return s;
}

struct Writer {
    const char* name;
    std::function<IoResult(const fs::path&)> save;
};

const Writer kWriters[] = {
    {"SurveyObservedWithModel",
     [](const fs::path& p) {
         return SaveSurvey(p, SurveyFileVariant::ObservedWithModel, LargeSurvey(),
                           test::SmallModel());
     }},
    {"SurveyOnlyCalculated",
     [](const fs::path& p) {
         return SaveSurvey(p, SurveyFileVariant::Calculated, LargeSurvey(), test::SmallModel());
     }},
    {"SurveyFromColumnTable",
     [](const fs::path& p) {
         return SaveSurvey(p, SurveyFileVariant::Observed, ColumnTableSurvey(), ModelState{});
     }},
    {"CurveTable", [](const fs::path& p) { return WriteCurveTable(p, LargeSurvey()); }},
    {"ModelBlock",
     [](const fs::path& p) { return WriteModelDescription(p, -1, test::SmallModel()); }},
};


// What the old file held: a survey (so that the model block writer keeps its lines), padded so
// that it fills two of the small disc's three pages.
std::string OldContent() {
    std::string old = "start_d_grav\r\n1 2 3\r\n5 6 7\r\nend_d_grav\r\nstart_config\r\n"
                      "60 5 0 50000.000\r\nend_config\r\n";
    while (old.size() < 6000) old += "an old line that must not be lost\r\n";
    return old;
}

class SaveFault : public test::ScratchDir,
                  public ::testing::WithParamInterface<std::tuple<int, Fault>> {
protected:
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        test::ScratchDir::TearDown();
    }
};

TEST_P(SaveFault, OldFileStaysUntilTheNewOneIsWhole) {
    const Writer& writer = kWriters[std::get<0>(GetParam())];
    const Fault fault = std::get<1>(GetParam());
    const std::string old = OldContent();

    // What the writer gives over the old file when nothing goes wrong.
    fs::create_directories(Path("reference"));
    const fs::path reference = Path("reference") / "file.kvx";
    WriteBytes(reference, old);
    ASSERT_TRUE(writer.save(reference));
    const std::string expected = ReadBytes(reference);
    ASSERT_GT(expected.size(), 4096u) << "larger than the small disc's free page";

    const fs::path folder = Path("case");
    fs::create_directories(folder);
    std::optional<SmallDisc> disc;
    if (fault == Fault::SmallDisc || fault == Fault::ReadOnlyMount) {
        disc.emplace(folder, "12k");
        if (!disc->mounted()) GTEST_SKIP() << "no file system of our own: " << disc->why();
    }
    fs::path target = folder / "file.kvx";
    fs::path holder = target; // the regular file that holds the old content, if any
    switch (fault) {
    case Fault::Pipe:
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        holder.clear();
        break;
    case Fault::Folder:
        fs::create_directory(target);
        holder.clear();
        break;
    case Fault::LinkToFile:
        holder = folder / "real.kvx";
        WriteBytes(holder, old);
        fs::create_symlink("real.kvx", target);
        break;
    case Fault::DanglingLink:
        fs::create_symlink("nowhere.kvx", target);
        holder.clear();
        break;
    default:
        WriteBytes(target, old);
        break;
    }
    if (fault == Fault::ReadOnlyFile) {
        fs::permissions(target,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // The administrator may write any folder: the save is then made as the user nobody, for
    // whom the file may be written but the folder may not.
    std::optional<ActAsNobody> nobody;
    if (fault == Fault::ReadOnlyFolder) {
        fs::permissions(target, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                    ~fs::perms::others_exec);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        if (::geteuid() == 0) {
            nobody.emplace();
            ASSERT_TRUE(nobody->ok());
        }
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0)
            GTEST_SKIP() << "the folder stays writable for a privileged user";
    }
    if (fault == Fault::ReadOnlyMount && !disc->makeReadOnly()) GTEST_SKIP() << disc->why();
    const std::set<std::string> before = Listing(folder);

    IoResult r;
    if (fault == Fault::DiscFull) {
        const FullDiscAfter full(expected.size() / 2);
        r = writer.save(target);
    } else if (fault == Fault::ShortWrites) {
        const FullDiscAfter slow(expected.size() * 2, 7);
        r = writer.save(target);
    } else {
        r = writer.save(target);
    }
    nobody.reset();

    const bool saves = fault == Fault::ShortWrites || fault == Fault::LinkToFile;
    const std::string reason = SaveRefusalReason(fault, folder.string());
    if (saves) {
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_EQ(ReadBytes(holder), expected);
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "Cannot save \"" + target.string() + "\": " + reason);
        if (!holder.empty()) {
            EXPECT_EQ(ReadBytes(holder), old);
        }
    }
    EXPECT_TRUE(r.warning.empty()) << r.warning;
    // Nothing added, nothing taken away: no temporary file, the link and the pipe in place.
    EXPECT_EQ(Listing(folder), before);
    const fs::file_status left = fs::symlink_status(target);
    if (fault == Fault::LinkToFile || fault == Fault::DanglingLink) {
        EXPECT_TRUE(fs::is_symlink(left));
    }
    if (fault == Fault::Pipe) {
        EXPECT_TRUE(fs::is_fifo(left));
    }
    if (fault == Fault::Folder) {
        EXPECT_TRUE(fs::is_directory(left));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, SaveFault,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kWriters))),
                       ::testing::Values(Fault::DiscFull, Fault::SmallDisc, Fault::ShortWrites,
                                         Fault::ReadOnlyFile, Fault::Pipe, Fault::Folder,
                                         Fault::LinkToFile, Fault::DanglingLink,
                                         Fault::ReadOnlyFolder, Fault::ReadOnlyMount)),
    [](const ::testing::TestParamInfo<std::tuple<int, Fault>>& param) {
        return std::string(kWriters[std::get<0>(param.param)].name) + "_" +
               FaultName(std::get<1>(param.param));
    });

// Owner and group of a replaced file.

struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

class SaveOwner : public test::ScratchDir {};

// The administrator's save over another user's private file leaves it with that user and group
// and its permissions, for every writer.
TEST_F(SaveOwner, AdministratorKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator may give a file away";
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path p = Path(std::string(w.name) + ".kvx");
        WriteBytes(p, OldContent());
        ASSERT_EQ(::chown(p.c_str(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
        const IoResult r = w.save(p);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.warning.empty()) << r.warning;
        const struct stat st = StatOf(p);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNogroup);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(ReadBytes(p), OldContent());
    }
}

// A user who may write another user's file saves it, and is told that it is now theirs.
TEST_F(SaveOwner, FileOfAnotherUserIsSavedAndTheChangeOfHandsIsReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user that we may write";
    fs::permissions(dir_, fs::perms::all);
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path p = Path(std::string(w.name) + ".kvx");
        WriteBytes(p, OldContent());
        ASSERT_EQ(::chown(p.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
        IoResult r;
        {
            const ActAsNobody nobody;
            ASSERT_TRUE(nobody.ok());
            r = w.save(p);
        }
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.warning.rfind("\"" + p.string() + "\" now belongs to nobody:", 0), 0u)
            << r.warning;
        EXPECT_NE(r.warning.find("(it belonged to root:root)"), std::string::npos) << r.warning;
        const struct stat st = StatOf(p);
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_NE(ReadBytes(p), OldContent());
        EXPECT_EQ(Listing(dir_).size(), static_cast<std::size_t>(&w - kWriters + 1));
    }
}

// An ordinary user's file in one of the user's other groups stays in that group.
TEST_F(SaveOwner, UserKeepsTheGroupOfTheFile) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(static_cast<std::size_t>(
        std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data()))));
    gid_t other = ::getegid();
    for (gid_t g : groups) {
        if (g != ::getegid()) other = g;
    }
    if (::geteuid() == 0) other = kNogroup; // the administrator may use any group
    if (other == ::getegid()) GTEST_SKIP() << "the user is in one group only";
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const fs::path p = Path(std::string(w.name) + ".kvx");
        WriteBytes(p, OldContent());
        ASSERT_EQ(::chown(p.c_str(), static_cast<uid_t>(-1), other), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0664), 0);
        const IoResult r = w.save(p);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.warning.empty()) << r.warning;
        EXPECT_EQ(StatOf(p).st_gid, other);
        EXPECT_EQ(StatOf(p).st_uid, ::geteuid());
        EXPECT_EQ(StatOf(p).st_mode & 07777, 0664u);
    }
}

} // namespace
} // namespace kv
