/*
 * These tests check the model description file on disk. Writing keeps the file's first lines up to
 * a given count (-1 keeps all of them), drops the rest, appends a fresh block, and leaves only the
 * named file in the folder, even when the write fails. Reading tells apart a missing file, a file
 * with no block and a damaged block. Each test gets its own temporary folder from SetUp, and
 * TearDown deletes it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "io/atomicfile.h"
#include "io/modelblock.h"
#include "samplemodel.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::SampleModel;

// Binary mode keeps CR LF pairs and bytes above 127 as they are, so comparisons are byte for byte.
// A missing file yields an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" in "aaa" gives 2.
std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

ModelState FlatModel() {
    ModelState m;
    // This model differs from SampleModel, so a test can tell which block ended up in the file.
    NewModel(m, {}, false, ModelBox{-500.0, 500.0, 0.0, 200.0});
    return m;
}

class ModelFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random suffix keeps runs that share the temp folder from colliding.
        dir_ = fs::temp_directory_path() / ("kv_modelfile_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // One test makes the folder read-only, so owner rights are restored before remove_all. The
        // error_code overloads keep cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // Nothing but the named files is left in the folder (no temporary files).
    std::size_t FilesInDir() const {
        // Exactly one entry after a save means no temporary file was left behind.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    fs::path dir_;
};

TEST_F(ModelFile, NewFileHoldsTheBlockAndReadsBack) {
    const fs::path p = dir_ / "new.kvx";
    ASSERT_TRUE(WriteModelDescription(p, -1, SampleModel()));
    EXPECT_EQ(Slurp(p), WriteModelBlock(SampleModel()));
    const ModelBlockResult r = ReadModelDescription(p);
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_EQ(WriteModelBlock(r.model), Slurp(p));
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(ModelFile, KeepsTheSurveyLinesAndReplacesAnEarlierBlock) {
    const fs::path p = dir_ / "survey.kvx";
    const std::string survey = "start_d_grav\r\n10 0.5 0\r\nend_d_grav\r\nend_config\r\n";
    Spit(p, survey + WriteModelBlock(FlatModel()) + "trailing junk\r\n");

    // A count of 4 keeps exactly the four survey lines, so the earlier block and the trailing junk
    // are dropped.
    ASSERT_TRUE(WriteModelDescription(p, 4, SampleModel()));
    EXPECT_EQ(Slurp(p), survey + WriteModelBlock(SampleModel()));

    // Keeping every line (-1) twice still leaves one block, the new one.
    ASSERT_TRUE(WriteModelDescription(p, -1, FlatModel()));
    ASSERT_TRUE(WriteModelDescription(p, -1, FlatModel()));
    const std::string text = Slurp(p);
    EXPECT_EQ(text, survey + WriteModelBlock(FlatModel()));
    EXPECT_EQ(Count(text, "TeskPolyModelDescription2.0"), 1u);

    // Fewer lines kept than the file has: the rest is dropped.
    ASSERT_TRUE(WriteModelDescription(p, 1, FlatModel()));
    EXPECT_EQ(Slurp(p), "start_d_grav\r\n" + WriteModelBlock(FlatModel()));
    ASSERT_TRUE(WriteModelDescription(p, 0, FlatModel()));
    EXPECT_EQ(Slurp(p), WriteModelBlock(FlatModel()));
}

TEST_F(ModelFile, KeptLinesStayByteForByte) {
    const fs::path p = dir_ / "lf.kvx";
    // The lines end with bare LF and one holds a byte above 127. The expected result shows they
    // are kept as they are, and only the unterminated last line gains a CR LF before the block.
    Spit(p, "a\nb \t\xE9\nlast line without end");
    ASSERT_TRUE(WriteModelDescription(p, -1, FlatModel()));
    EXPECT_EQ(Slurp(p), "a\nb \t\xE9\nlast line without end\r\n" + WriteModelBlock(FlatModel()));
}

TEST_F(ModelFile, SaveIntoAMissingFolderReportsFileAndReason) {
    const fs::path p = dir_ / "no such folder" / "x.kvx";
    const IoResult r = WriteModelDescription(p, -1, SampleModel());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(p.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("No such file or directory"), std::string::npos) << r.message;
    // A failed save must not create the missing folder.
    EXPECT_FALSE(fs::exists(p.parent_path()));
}

TEST_F(ModelFile, SaveOverAFolderIsRefused) {
    const fs::path p = dir_ / "folder.kvx";
    fs::create_directory(p);
    const IoResult r = WriteModelDescription(p, -1, SampleModel());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("folder.kvx"), std::string::npos) << r.message;
    EXPECT_TRUE(fs::is_directory(p));
}

// A write that fails halfway (here: the process may not write files that large) must leave the
// old file as it was and no temporary file behind.
TEST_F(ModelFile, FailedWriteLeavesTheOldFileIntact) {
    const fs::path p = dir_ / "keep.kvx";
    const std::string old =
        "start_d_grav\r\n1 2 3\r\nend_d_grav\r\n" + WriteModelBlock(FlatModel());
    Spit(p, old);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    // With SIGXFSZ ignored, going over the size limit makes the write fail with an error instead
    // of killing the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const IoResult r = WriteModelDescription(p, -1, SampleModel());
    // Limit and handler are restored right after the call, before any assertion can return early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Cannot save \"" + p.string() + "\": "), std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("File too large"), std::string::npos) << r.message;
    EXPECT_EQ(Slurp(p), old);
    EXPECT_EQ(FilesInDir(), 1u);
    ASSERT_TRUE(ReadModelDescription(p).loaded());
}

TEST_F(ModelFile, ReadOnlyFolderLeavesTheOldFileIntact) {
    const fs::path p = dir_ / "ro.kvx";
    const std::string old = WriteModelBlock(FlatModel());
    Spit(p, old);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // A privileged user can still write into the folder, so the test would prove nothing and is
    // skipped.
    if (access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "folder stays writable (privileged user)";
    const IoResult r = WriteModelDescription(p, -1, SampleModel());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Permission denied"), std::string::npos) << r.message;
    EXPECT_EQ(Slurp(p), old);
}

TEST_F(ModelFile, PermissionsAndLinksSurviveTheReplacement) {
    const fs::path real = dir_ / "real.kvx";
    const fs::path link = dir_ / "link.kvx";
    Spit(real, "end_config\r\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link target is relative, so it resolves inside the test folder.
    fs::create_symlink(real.filename(), link);

    // Saving through the link must update its target, leave the link a link and keep the target's
    // permission bits.
    ASSERT_TRUE(WriteModelDescription(link, -1, FlatModel()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(real), "end_config\r\n" + WriteModelBlock(FlatModel()));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ModelFile, ReadingReportsMissingFilesAndFilesWithoutABlock) {
    const ModelBlockResult missing = ReadModelDescription(dir_ / "absent.kvx");
    EXPECT_EQ(missing.status, ModelBlockStatus::Error);
    EXPECT_NE(
        missing.message.find("Cannot read \"" + (dir_ / "absent.kvx").string() + "\": No such"),
        std::string::npos)
        << missing.message;

    // Reading a folder is an error, not an empty file.
    const ModelBlockResult folder = ReadModelDescription(dir_);
    EXPECT_EQ(folder.status, ModelBlockStatus::Error);

    Spit(dir_ / "plain.kvx", "start_d_grav\r\n1 2 3\r\nend_d_grav\r\n");
    EXPECT_EQ(ReadModelDescription(dir_ / "plain.kvx").status, ModelBlockStatus::NoBlock);

    // The header follows end_config but the block after it is incomplete.
    Spit(dir_ / "bad.kvx", "end_config\r\nTeskPolyModelDescription2.0\r\n0 0\r\n");
    const ModelBlockResult bad = ReadModelDescription(dir_ / "bad.kvx");
    EXPECT_EQ(bad.status, ModelBlockStatus::Error);
    // rfind starting at position 0 checks that the message begins with the path and the line
    // number.
    EXPECT_EQ(bad.message.rfind((dir_ / "bad.kvx").string() + ", line 4: ", 0), 0u) << bad.message;
}

} // namespace
} // namespace kv
