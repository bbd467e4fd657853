// A column table read from its file a block at a time must give what the read of its whole text
// gives: the same records, the same messages with the same line numbers, the same survey.
#include "io/foreigndata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filestest.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"

namespace kv {
namespace {

using test::WriteBytes;

// One input for both reads. sections marks files that hold a survey section after the table; for
// those the block reader reports Sections instead of reading.
struct TableCase {
    const char* name;
    std::string text;
    bool sections = false; // the file holds a survey section: read as a whole text
};

std::vector<TableCase> TableCases() {
    // 600 spaces ahead of "7 8 9" make one line span hundreds of 1-, 3- and 7-byte blocks, so the
    // block reader must join a line from many blocks.
    std::string longLine = "dist grav mag\n";
    for (int i = 0; i < 300; ++i) longLine += "  ";
    longLine += "7 8 9\n1 2 3\n";
    return {
        {"CRLF", "dist grav mag\r\n0 1.5 -3\r\n10 2.5 -4\r\n"},
        {"no final LF", "dist grav mag\n0 1 2\n10 3 4"},
        {"a last line of a lone CR", "dist grav mag\n0 1 2\n10 3 4\n\r"},
        {"header not on line 1", "profile 7\nnote\r\n Distance  Grav MAG\n0 1 2\n5,5 2 3\n"},
        {"a header per set", "dis grav\n0 1\n10 2\ndis mag\n0 5 1\n20 6 2\n"},
        {"one set", "distance grav\n0 1\n10 2\n"},
        {"missing-value marker", "dist grav mag\n0 123456789 2\n10 3 123456789\n20 * 5\n30 4 6\n"},
        {"short and empty lines", "dist grav mag\n0\n\n10 1\n20 1 2\n"},
        {"a too large number names its line", "dist grav mag\n0 1 2\n10 1e999 3\n20 1 2\n"},
        {"a too large number before the second header", "dis grav\n0 1\n1e999 2\ndis mag\n0 5 1\n"},
        {"a line longer than many blocks", longLine},
        {"no header", "0 1 2\n10 2 3\n"},
        {"header without distance", "x grav mag\n0 1 2\n"},
        {"empty file", ""},
        {"a section after the table",
         "dist grav mag\n0 1 2\n10 2 3\nstart_topo\n0 100\n10 110\nend_topo\n", true},
        {"a configuration after the table",
         "dist mag\n0 5\n10 6\nStart_Config\n60 0 0 50000\nend_config\n", true},
        {"a model block after the table", "dist grav\n0 1\n10 2\nTeskPolyModelDescription2.0\n",
         true},
    };
}

// Every member the two reads can fill is compared one by one, so a mismatch names the field.
void ExpectSameSurvey(const Survey& a, const Survey& b) {
    EXPECT_EQ(a.gravityPresent, b.gravityPresent);
    EXPECT_EQ(a.magneticPresent, b.magneticPresent);
    EXPECT_EQ(a.gravity, b.gravity);
    EXPECT_EQ(a.magnetic, b.magnetic);
    EXPECT_EQ(a.gravityElevations, b.gravityElevations);
    EXPECT_EQ(a.magneticElevations, b.magneticElevations);
    EXPECT_EQ(a.topography, b.topography);
    EXPECT_EQ(a.topographyPresent, b.topographyPresent);
    EXPECT_EQ(a.configurationPresent, b.configurationPresent);
    EXPECT_EQ(a.inclination, b.inclination);
    EXPECT_EQ(a.magnitude, b.magnitude);
    EXPECT_EQ(a.withoutElevations, b.withoutElevations);
    EXPECT_EQ(a.datum, b.datum);
}

class ColumnTableFileTest : public test::ScratchDir {};

TEST_F(ColumnTableFileTest, BlockWiseReadGivesWhatTheWholeTextGives) {
    for (const TableCase& c : TableCases()) {
        SCOPED_TRACE(c.name);
        const auto path = Path("t.dat");
        WriteBytes(path, c.text);

        Survey whole;
        // The whole-text read is the reference. For every block size, the status, the message with
        // its line number, the reports and the survey must equal it, refusals included.
        const SurveyReadResult expected =
            ReadSurveyText(c.text, path.string(), SurveyFormat::ColumnTable, whole);
        // Blocks of one byte, of a few bytes (boundaries inside lines and line ends) and large.
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 16}) {
            SCOPED_TRACE(block);
            // The last argument is the block size and kMaxTextFileBytes is the size bound.
            ColumnTableFile table =
                ReadColumnTableFile(path, kMaxTextFileBytes, nullptr, {}, block);
            // A file with sections is left to the whole-text read, so only its status is checked
            // here.
            if (c.sections) {
                EXPECT_EQ(table.status, ColumnTableFileStatus::Sections);
                continue;
            }
            ASSERT_EQ(table.status, ColumnTableFileStatus::Read) << table.io.message;
            Survey streamed;
            const SurveyReadResult r = ReadColumnTableInto(table, path.string(), streamed);
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.message, expected.message);
            EXPECT_EQ(r.reports, expected.reports);
            ExpectSameSurvey(streamed, whole);
        }

        // The shared open path, whichever way it reads the file.
        Survey opened, openedText;
        // OpenSurvey reads the file itself, whichever way it chooses. It must agree with
        // OpenSurveyText on the outcome, the message, the setup flags, the box and the survey.
        const OpenSurveyResult a = OpenSurvey(path, opened);
        const OpenSurveyResult b =
            OpenSurveyText(c.text, path.string(), SurveyFormat::ColumnTable, openedText);
        EXPECT_EQ(a.opened, b.opened);
        EXPECT_EQ(a.message, b.message);
        EXPECT_EQ(a.showMessage, b.showMessage);
        EXPECT_EQ(a.needsObservationSetup, b.needsObservationSetup);
        EXPECT_EQ(a.applyObservationHeight, b.applyObservationHeight);
        EXPECT_EQ(a.box.left, b.box.left);
        EXPECT_EQ(a.box.right, b.box.right);
        EXPECT_EQ(a.box.bottom, b.box.bottom);
        ExpectSameSurvey(opened, openedText);
    }
}

TEST_F(ColumnTableFileTest, DamagedLineAndMissingValuesAsRead) {
    // The cases above compare the two reads; this pins what both give.
    const auto path = Path("d.dat");
    WriteBytes(path, "note\r\ndist grav mag\r\n0 1 2\r\n10 123456789 3\r\n20 1e999 4\r\n");
    Survey s;
    const OpenSurveyResult r = OpenSurvey(path, s);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.showMessage);
    EXPECT_EQ(r.message.rfind(path.string() + ", line 5: ", 0), 0u) << r.message;

    WriteBytes(path, "note\r\ndist grav mag\r\n0 1 2\r\n10 123456789 3\r\n20 5 4");
    ASSERT_TRUE(OpenSurvey(path, s).opened);
    // 123456789 marks the gravity value at 10 as missing, so gravity keeps x 0 and 20 while
    // magnetic keeps all three records. The last line needs no line end.
    ASSERT_EQ(s.gravity.size(), 2u);
    EXPECT_EQ(s.gravity[1].x, 20.0);
    EXPECT_EQ(s.gravity[1].observed, 5.0);
    ASSERT_EQ(s.magnetic.size(), 3u);
    EXPECT_TRUE(s.gravityElevations.empty()); // no elevations: 0 at every record
    EXPECT_TRUE(s.withoutElevations);
}

TEST_F(ColumnTableFileTest, StopAndProgress) {
    const auto path = Path("p.dat");
    std::string text = "dist grav mag\r\n";
    for (int i = 0; i < 20000; ++i) text += std::to_string(i) + " 0.5 -3\r\n";
    WriteBytes(path, text);

    // Progress over both passes: never backwards, ending at the file's size.
    std::vector<std::uintmax_t> told;
    OpenSurveyOptions options;
    // Each report gives the bytes read so far and the file's size.
    options.readProgress = [&](std::uintmax_t read, std::uintmax_t total) {
        EXPECT_EQ(total, text.size());
        told.push_back(read);
    };
    Survey s;
    ASSERT_TRUE(OpenSurvey(path, s, options).opened);
    EXPECT_EQ(s.gravity.size(), 20000u);
    ASSERT_GE(told.size(), 2u);
    for (std::size_t i = 1; i < told.size(); ++i) EXPECT_LE(told[i - 1], told[i]);
    EXPECT_EQ(told.back(), text.size());

    // A stop asked while the file is read: not opened, the survey as it was.
    StopFlag stop;
    options.stop = &stop;
    // Asking for the stop inside the first progress report stops the read part-way. The result is
    // a refusal with showMessage set, and the survey keeps its earlier gravity.
    options.readProgress = [&](std::uintmax_t, std::uintmax_t) { stop.Request(); };
    const tdata before = s.gravity;
    const OpenSurveyResult r = OpenSurvey(path, s, options);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.showMessage);
    EXPECT_EQ(r.message, "Cannot read \"" + path.string() + "\": stopped");
    EXPECT_EQ(s.gravity, before);
}

TEST_F(ColumnTableFileTest, FailuresAsForTheWholeRead) {
    // A file over the size bound and a missing file fail with the whole read's messages.
    const auto path = Path("big.dat");
    // The file's 19 bytes exceed the bound of 8, so the block reader must fail with ReadTextFile's
    // own message.
    WriteBytes(path, "dist grav\n0 1\n10 2\n");
    std::string whole;
    const IoResult expected = ReadTextFile(path, whole, 8);
    ColumnTableFile table = ReadColumnTableFile(path, 8);
    EXPECT_EQ(table.status, ColumnTableFileStatus::Failed);
    EXPECT_EQ(table.io.message, expected.message);

    const auto missing = Path("missing.dat");
    Survey s;
    std::string none;
    // A missing file gives the plain text read's message unchanged.
    EXPECT_EQ(OpenSurvey(missing, s).message, ReadTextFile(missing, none).message);
}

} // namespace
} // namespace kv
