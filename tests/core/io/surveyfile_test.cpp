/*
 * Checks writing and reading of survey files. SurveyDataText and SurveyFileText build CRLF text
 * from start_ and end_ sections for gravity, magnetic, topography and configuration, and a model
 * block may follow. SaveSurvey writes that text to disc, and when it refuses it leaves any old
 * file as it was. ReadSurveyText parses a text into a Survey in the SurveyFormat chosen from the
 * file extension. OpenSurvey and ReadSurveyData do the same starting from a file. A read either
 * replaces the survey's data, ground line and flags in full or, on NoData or Error, leaves the
 * survey unchanged.
 */
#include "io/surveyfile.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "filestest.h"
#include "io/modelblock.h"
#include "io/surveyopen.h"
#include "io/textfile.h"

namespace kv {
namespace {

using test::ReadBytes;
using test::Record;
using test::SampleSurvey;
using test::SmallModel;
using test::WriteBytes;

// Each search restarts one byte past the previous match, so overlapping matches are counted too.
std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Every text here is parsed as a survey file, and "survey.kvx" is the name that prefixes its
// messages.
SurveyReadResult Read(std::string_view text, Survey& s) {
    return ReadSurveyText(text, "survey.kvx", SurveyFormat::SurveyFile, s);
}

// A record line has three columns: x, then either the observed or the calculated value depending
// on the flag, then a column taken from Record's last argument. Each value is one blank followed
// by the 23-character SciText form, which is why a positive value shows two blanks. The magnetic
// set is not flagged present and is not written. relativeElevations adds '#' to the topography
// start line.
TEST(SurveyFileText, ExactBytesOfBothValueColumns) {
    Survey s;
    s.gravity = {Record(1000, -0.5, 2, 0)};
    s.gravityPresent = true;
    s.magnetic = {Record(5, 7, 8, 9)}; // not present: not written
    s.topography = {{0, 100}};
    s.topographyPresent = true;
    s.relativeElevations = true;
    const std::string tail = "end_d_grav\r\n"
                             "start_topo#\r\n"
                             " 0.00000000000000E+0000  1.00000000000000E+0002\r\n"
                             "end_topo\r\n"
                             "start_config\r\n"
                             "0 0 0 55000.000\r\n"
                             "end_config\r\n";
    EXPECT_EQ(SurveyDataText(s, false),
              "start_d_grav\r\n"
              " 1.00000000000000E+0003 -5.00000000000000E-0001  0.00000000000000E+0000\r\n" +
                  tail);
    EXPECT_EQ(SurveyDataText(s, true),
              "start_d_grav\r\n"
              " 1.00000000000000E+0003  2.00000000000000E+0000  0.00000000000000E+0000\r\n" +
                  tail);
}

// With no data sets, only the configuration section is written. The three angles are written as
// integers and the magnitude with three decimals. The exact tie 48000.0625 becomes 48000.062, with
// the even digit kept.
TEST(SurveyFileText, ConfigurationLineAndEmptySurvey) {
    Survey s;
    s.inclination = -72;
    s.declination = 360;
    s.profileAzimuth = 7;
    s.magnitude = 48000.0625;
    EXPECT_EQ(SurveyDataText(s, false), "start_config\r\n-72 360 7 48000.062\r\nend_config\r\n");
    s.magnitude = -0.0001; // rounds to zero: no sign
    EXPECT_EQ(SurveyDataText(s, false), "start_config\r\n-72 360 7 0.000\r\nend_config\r\n");
}

// Dialog indices 0 to 3 select the four variants. For each one the filter text, the presence of a
// model block and the choice of value column are checked. The model block start marker must appear
// once exactly when the variant has a model.
TEST(SurveyFileText, VariantsOfTheSaveDialog) {
    struct Case {
        int index;
        const char* filter;
        bool model, calculated;
    } cases[] = {{0, "Kortelvane observed with model", true, false},
                 {1, "Kortelvane only observed", false, false},
                 {2, "Kortelvane calculated with model", true, true},
                 {3, "Kortelvane only calculated", false, true}};
    for (const Case& c : cases) {
        const auto v = SurveyFileVariantAt(c.index);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(SurveyFileFilterText(*v), c.filter);
        EXPECT_EQ(VariantHasModel(*v), c.model);
        EXPECT_EQ(VariantWritesCalculated(*v), c.calculated);
        const std::string text = SurveyFileText(SampleSurvey(), *v, SmallModel());
        EXPECT_EQ(Count(text, std::string(kModelBlockStart)), c.model ? 1u : 0u);
        // The block follows "end_config" directly.
        if (c.model) {
            // The block has to begin on the line right after end_config, with no blank line
            // between them.
            EXPECT_NE(text.find("end_config\r\nTeskPolyModelDescription2.0\r\n"), text.npos);
        }
    }
    EXPECT_FALSE(SurveyFileVariantAt(-1));
    EXPECT_FALSE(SurveyFileVariantAt(4));
}

// Only .dat, in any letter case, gives a column table. An extension that contains mg2 in any case
// gives a profile layout. Everything else, including no extension and .data, is a survey file. mg2
// in the stem does not count.
TEST(SurveyFileText, FormatFollowsTheExtension) {
    struct Case {
        const char* name;
        SurveyFormat format;
    } cases[] = {{"a.kvx", SurveyFormat::SurveyFile},    {"a.igm", SurveyFormat::SurveyFile},
                 {"a", SurveyFormat::SurveyFile},        {"a.dat", SurveyFormat::ColumnTable},
                 {"A.DAT", SurveyFormat::ColumnTable},   {"a.data", SurveyFormat::SurveyFile},
                 {"a.mg2", SurveyFormat::ProfileLayout}, {"a.xMG2y", SurveyFormat::ProfileLayout},
                 {"mg2.kvx", SurveyFormat::SurveyFile}};
    for (const Case& c : cases) EXPECT_EQ(SurveyFormatOf(c.name), c.format) << c.name;
    // WithExtension replaces an existing extension or appends one when there is none.
    EXPECT_EQ(WithExtension("dir/x.txt", ".kvx"), std::filesystem::path("dir/x.kvx"));
    EXPECT_EQ(WithExtension("dir/x", ".kvx"), std::filesystem::path("dir/x.kvx"));
}

class SurveyFileOnDisc : public test::ScratchDir {};

// Write a variant, open it, save what was read with the observed variant of the same kind: the
// bytes must not change (the calculated values come back as observed values).
TEST_F(SurveyFileOnDisc, EveryVariantRoundTripsByteForByte) {
    const Survey original = SampleSurvey();
    const ModelState model = SmallModel();
    // Each variant is checked in turn: the saved bytes must equal the in-memory text, and the file
    // is then opened and saved again.
    for (int i = 0; i < kSurveyFileVariantCount; ++i) {
        SCOPED_TRACE(i);
        const SurveyFileVariant v = *SurveyFileVariantAt(i);
        const auto path = Path("round" + std::to_string(i) + ".kvx");
        ASSERT_TRUE(SaveSurvey(path, v, original, model));
        const std::string first = ReadBytes(path);
        EXPECT_EQ(first, SurveyFileText(original, v, model));

        Survey s;
        const OpenSurveyResult r = OpenSurvey(path, s);
        ASSERT_TRUE(r.opened) << r.message;
        // A file with a model block loads that model. A file without one reports that a model
        // still has to be set up.
        EXPECT_EQ(r.modelLoaded, VariantHasModel(v));
        EXPECT_EQ(r.needsModelSetup, !VariantHasModel(v));
        ASSERT_EQ(s.gravity.size(), original.gravity.size());
        for (std::size_t k = 0; k < s.gravity.size(); ++k) {
            const ObservationRecord& o = original.gravity[k];
            const double elevation = original.gravityElevations[k];
            EXPECT_EQ(s.gravity[k].observed,
                      VariantWritesCalculated(v) ? o.calculated : o.observed);
            // Calculated values are not read back from the file and start at zero.
            EXPECT_EQ(s.gravity[k].calculated, 0.0);
            EXPECT_EQ(s.gravityElevations[k], elevation);
            EXPECT_EQ(s.gravity[k].z, 120.0 - elevation); // datum 120 minus the elevation
        }
        EXPECT_EQ(s.topography, original.topography);
        EXPECT_EQ(s.magnitude, original.magnitude);
        EXPECT_TRUE(s.configurationPresent);

        const SurveyFileVariant again =
            VariantHasModel(v) ? SurveyFileVariant::ObservedWithModel : SurveyFileVariant::Observed;
        // The model that was read back is saved when there is one, so equal bytes also prove that
        // the model block round-trips.
        ASSERT_TRUE(SaveSurvey(path, again, s, r.modelLoaded ? r.model : model));
        EXPECT_EQ(ReadBytes(path), first);
    }
}

// Saving over a file that already has a model block rewrites the whole file rather than appending.
// Every marker therefore appears once, and the new observed value 42 is present.
TEST_F(SurveyFileOnDisc, SavingTwiceKeepsOneBlockAndSavingWithoutModelDropsIt) {
    const auto path = Path("twice.kvx");
    Survey s = SampleSurvey();
    ASSERT_TRUE(SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, SmallModel()));
    s.gravity[0].observed = 42.0;
    ASSERT_TRUE(SaveSurvey(path, SurveyFileVariant::ObservedWithModel, s, SmallModel()));
    const std::string twice = ReadBytes(path);
    EXPECT_EQ(Count(twice, "TeskPolyModelDescription2.0"), 1u);
    EXPECT_EQ(Count(twice, "EndPolyModelDescription2.0"), 1u);
    EXPECT_EQ(Count(twice, "start_d_grav"), 1u);
    EXPECT_NE(twice.find(" 4.20000000000000E+0001"), twice.npos);

    // The variant without a model removes the block, and the file then ends with the configuration
    // section.
    ASSERT_TRUE(SaveSurvey(path, SurveyFileVariant::Observed, s, SmallModel()));
    const std::string without = ReadBytes(path);
    EXPECT_EQ(Count(without, "PolyModelDescription"), 0u);
    EXPECT_TRUE(without.ends_with("end_config\r\n"));
}

TEST_F(SurveyFileOnDisc, FailedSaveNamesTheFileAndKeepsTheOldOne) {
    const auto path = Path("keep.kvx");
    WriteBytes(path, "old contents\r\n");
    ModelState none; // no model built yet
    // A model variant with an empty ModelState is refused before anything is written. The message
    // contains the path, and the old bytes remain.
    const IoResult refused =
        SaveSurvey(path, SurveyFileVariant::CalculatedWithModel, SampleSurvey(), none);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message.find(path.string()), std::string::npos);
    EXPECT_EQ(ReadBytes(path), "old contents\r\n");

    // A calculated value that is not finite (a failed calculation) is never saved as "*".
    Survey nan = SampleSurvey();
    nan.gravity[1].calculated = std::numeric_limits<double>::quiet_NaN();
    // Calculated values are checked for finiteness before writing, so a NaN, which SciText would
    // print as "*", makes the save fail.
    const IoResult notFinite = SaveSurvey(path, SurveyFileVariant::Calculated, nan, none);
    EXPECT_EQ(notFinite.message,
              "Cannot save \"" + path.string() +
                  "\": a gravity record holds a value that is not a finite number");
    EXPECT_EQ(ReadBytes(path), "old contents\r\n");
    // The Observed variant does not write calculated values, so the same survey saves.
    EXPECT_TRUE(SaveSurvey(path, SurveyFileVariant::Observed, nan, none)); // observed are finite
    // Puts the old bytes back after the successful save, so the file is as before when the folder
    // is counted at the end.
    WriteBytes(path, "old contents\r\n");

    const auto folder = Path("folder.kvx");
    std::filesystem::create_directory(folder);
    // A directory at the target path makes the save fail, names the path and stays a directory.
    const IoResult onFolder = SaveSurvey(folder, SurveyFileVariant::Observed, SampleSurvey(), none);
    EXPECT_FALSE(onFolder);
    EXPECT_NE(onFolder.message.find(folder.string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const auto nowhere = Path("no/such/folder/x.kvx");
    // A path whose parent folders do not exist fails and is named in the message.
    const IoResult missing = SaveSurvey(nowhere, SurveyFileVariant::Observed, SampleSurvey(), none);
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.message.find(nowhere.string()), std::string::npos);
    // Nothing but the old file and the folder is left behind (no temporary file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(SurveyFileOnDisc, ReadErrorsNameTheFileAndTheReason) {
    Survey s = SampleSurvey();
    const Survey before = s;
    const auto missing = Path("missing.kvx");
    // A missing file is an Error whose message holds both the path and the system's "No such file"
    // text.
    SurveyReadResult r = ReadSurveyData(missing, s);
    EXPECT_EQ(r.status, SurveyReadStatus::Error);
    EXPECT_NE(r.message.find(missing.string()), std::string::npos);
    EXPECT_NE(r.message.find("No such file"), std::string::npos);

    // Reading a folder fails with "folder" in the message and leaves the gravity records as they
    // were.
    r = ReadSurveyData(dir_, s);
    EXPECT_EQ(r.status, SurveyReadStatus::Error);
    EXPECT_NE(r.message.find("folder"), std::string::npos);
    EXPECT_EQ(s.gravity, before.gravity);

    const auto big = Path("big.kvx");
    WriteBytes(big, std::string(5000, '1'));
    std::string text;
    // The limit is inclusive. The 5000-byte file is refused at 4096, with the output left empty
    // and the path named, and it is accepted at 5000.
    const IoResult tooLarge = ReadTextFile(big, text, 4096);
    EXPECT_FALSE(tooLarge);
    EXPECT_NE(tooLarge.message.find(big.string()), std::string::npos);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(ReadTextFile(big, text, 5000));
    EXPECT_EQ(text.size(), 5000u);
}

// Reading rules, on texts

TEST(SurveyFileReader, DataSectionWithoutEndLineNeedsTwoRecords) {
    Survey s;
    // The middle column is the observed value and the last is the elevation. Without end_d_grav,
    // two records are enough to make a data set.
    auto r = Read("start_d_grav\r\n0 1 2\r\n10 2 3\r\n", s);
    ASSERT_TRUE(r.read());
    EXPECT_TRUE(s.gravityPresent);
    EXPECT_FALSE(s.magneticPresent);
    ASSERT_EQ(s.gravity.size(), 2u);
    EXPECT_EQ(s.gravity[1].x, 10.0);
    EXPECT_EQ(s.gravity[1].observed, 2.0);
    EXPECT_EQ(s.gravityElevations[1], 3.0);
    EXPECT_EQ(s.gravity[1].calculated, 0.0);

    Survey t = SampleSurvey();
    const Survey before = t;
    // A single record with no end line gives NoData, and the survey is not modified.
    r = Read("start_d_grav\r\n0 1 2\r\n", t);
    EXPECT_EQ(r.status, SurveyReadStatus::NoData);
    EXPECT_EQ(t.gravity, before.gravity); // untouched, the datum included
    EXPECT_EQ(t.datum, before.datum);

    // An end line that is the file's last line counts like a missing one ...
    EXPECT_EQ(Read("start_d_grav\r\n0 1 2\r\nend_d_grav\r\n", t).status, SurveyReadStatus::NoData);
    // ... but with any line after it one record is a data set.
    EXPECT_TRUE(Read("start_d_grav\r\n0 1 2\r\nend_d_grav\r\n\r\n", t).read());
    EXPECT_EQ(t.gravity.size(), 1u);
}

TEST(SurveyFileReader, RecordLinesAndNumberForms) {
    Survey s;
    // Markers match regardless of letter case, and LF-only lines read like CRLF. A line with fewer
    // than three numbers is skipped. Otherwise the first three numbers among its items are used,
    // so "note 20 x 1e1 -3 4" gives x 20, observed 10, elevation -3, and the 4 is ignored.
    const auto r = Read("START_D_GRAV\r\n"
                        "5 6\r\n"                // two numbers: skipped
                        "10,5\t 0,3   2\r\n"     // decimal commas, blanks and tabs
                        "note 20 x 1e1 -3 4\r\n" // items that are not numbers drop out
                        "End_D_Grav\r\n"
                        "Start_Config\n1 2 3 4\nEND_CONFIG\n",
                        s);
    ASSERT_TRUE(r.read());
    ASSERT_EQ(s.gravity.size(), 2u);
    EXPECT_EQ(s.gravity[0].x, 10.5);
    EXPECT_EQ(s.gravity[0].observed, 0.3);
    // With no topography section, z equals the elevation column.
    EXPECT_EQ(s.gravity[0].z, 2.0);
    EXPECT_EQ(s.gravity[1].x, 20.0);
    EXPECT_EQ(s.gravity[1].observed, 10.0);
    EXPECT_EQ(s.gravityElevations[1], -3.0);
    EXPECT_TRUE(s.configurationPresent); // capitals and LF-only lines are read the same
}

TEST(SurveyFileReader, DuplicateTopographyIsReportedAndSkipped) {
    Survey s;
    // The second x 50 line is dropped and reported, and the first elevation, 110, is kept.
    // start_topo without '#' means absolute elevations.
    const auto r = Read("start_d_grav\n0 1 200\n50 1 200\nend_d_grav\n"
                        "start_topo\n0 100\n50 110\n50 111\nend_topo\nstart_config\nend_config\n",
                        s);
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.reports, std::vector<std::string>{"Two elevation for one point 50"});
    EXPECT_EQ(s.topography, (arofcomplexM{{0, 100}, {50, 110}}));
    EXPECT_TRUE(s.topographyPresent);
    EXPECT_FALSE(s.relativeElevations);
    EXPECT_EQ(s.datum, 110.0);
}

TEST(SurveyFileReader, RepeatedTopographyAsWrittenAndReportsBounded) {
    const std::string data = "start_d_grav\n0 1 200\n50 1 200\nend_d_grav\n";
    // x values that differ beyond 15 significant digits are written alike: the same point, so
    // that the saved file opens with the same points.
    Survey s;
    // 10 and 10.0000000000000001 are the same double. The two 12.345... values differ only beyond
    // 15 significant digits. That gives two reports and three kept points: 10, one 12.345... and
    // -0.
    auto r = Read(data + "start_topo\n10 100\n10.0000000000000001 101\n12.3456789012345678 5\n"
                         "12.3456789012345679 6\n-0 1\nend_topo\n",
                  s);
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.reports.size(), 2u);
    EXPECT_EQ(s.topography.size(), 3u);
    Survey again;
    // Writing the kept points and reading them back gives no further reports and the same text.
    const SurveyReadResult reread = Read(SurveyDataText(s, false), again);
    ASSERT_TRUE(reread.read());
    EXPECT_TRUE(reread.reports.empty());
    EXPECT_EQ(SurveyDataText(again, false), SurveyDataText(s, false));

    // A million repeated points give 20 reports and one that counts the rest.
    std::string many = data + "start_topo\n";
    // 999 repeats of x 7 follow the first point. The first 20 are reported one by one, and a final
    // report counts the remaining 979, that is 999 minus 20.
    for (int i = 0; i < 1000; ++i) many += "7 1\n";
    r = Read(many + "end_topo\n", s);
    ASSERT_TRUE(r.read());
    ASSERT_EQ(r.reports.size(), 21u);
    EXPECT_EQ(r.reports[19], "Two elevation for one point 7");
    EXPECT_EQ(r.reports[20], "Two elevation for one point: 979 more repeated points were skipped");
}

TEST(SurveyFileReader, CoordinatesBeyondTheLimitRefuseTheFile) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"start_d_grav\n1e152 1 0\n2 1 0\nend_d_grav\n", "the gravity point's x 1e+152 m"},
        {"start_d_mag\n-1.5e9 1 0\n2 1 0\nend_d_mag\n", "the magnetic point's x -1.5e+09 m"},
        {"start_d_grav\n1 1 2e9\n2 1 0\nend_d_grav\n", "the gravity point's elevation 2e+09 m"},
        {"start_d_grav\n1 1 0\n2 1 0\nend_d_grav\nstart_topo\n1.7e308 0\nend_topo\n",
         "the topography point's x 1.7e+308 m"},
        {"start_d_grav\n1 1 0\n2 1 0\nend_d_grav\nstart_topo\n0 -1e10\nend_topo\n",
         "the topography elevation -1e+10 m"},
        // Elevations within the range that span more than it: the ground's depth leaves it.
        {"start_d_grav\n1 1 0\n2 1 0\nend_d_grav\nstart_topo\n0 1e9\n5 -1\nend_topo\n",
         "the topography point's depth 1000000001 m"},
    };
    // Each case must fail with this exact message and leave the sample survey's records in place.
    for (const auto& c : cases) {
        Survey s = test::SampleSurvey();
        const Survey before = s;
        const SurveyReadResult r = Read(c.text, s);
        EXPECT_EQ(r.status, SurveyReadStatus::Error) << c.text;
        EXPECT_EQ(r.message, std::string("survey.kvx: ") + c.reason +
                                 " lies outside the coordinate range of -1e9 .. 1e9 m");
        EXPECT_EQ(s.gravity.size(), before.gravity.size());
    }
    // The limit itself is read.
    Survey s;
    // Exactly -1e9 and 1e9, in both x and elevation, are accepted, so both ends of the range
    // belong to it.
    ASSERT_TRUE(Read("start_d_grav\n-1e9 1 1e9\n1e9 1 -1e9\nend_d_grav\n", s).read());
    // A profile layout's observation height places the points beyond it.
    const SurveyReadResult layout =
        ReadSurveyText("x\n2e9\nno header\n0 5 9\n", "p.mg2", SurveyFormat::ProfileLayout, s);
    EXPECT_EQ(layout.status, SurveyReadStatus::Error);
    EXPECT_EQ(layout.message, "p.mg2: the magnetic point's z -2e+09 m lies outside the coordinate "
                              "range of -1e9 .. 1e9 m");
}

// A read works on a copy of the survey without its data: the new file's data, ground line and
// flags replace the old ones in full, whichever format is read, and a refused file leaves the
// survey, data included, as it was.
TEST(SurveyFileReader, AReadReplacesTheDataOfTheSurveyBeforeOrLeavesItWhole) {
    Survey before = SampleSurvey();
    before.observationHeight = 7.5;
    // CopyWithoutData empties the data lists, keeps settings such as magnitude and observation
    // height, and leaves its argument unchanged.
    Survey copy = CopyWithoutData(before);
    EXPECT_TRUE(copy.gravity.empty() && copy.magnetic.empty() && copy.topography.empty());
    EXPECT_EQ(copy.magnitude, before.magnitude);
    EXPECT_EQ(copy.observationHeight, 7.5);
    EXPECT_EQ(before.gravity, SampleSurvey().gravity); // the survey keeps its data
    EXPECT_EQ(before.topography, SampleSurvey().topography);

    struct Case {
        const char* name;
        std::string text;
        SurveyFormat format;
        bool read;
        std::size_t gravity, magnetic;
    };
    // 1e999 overflows a double, so the damaged text is refused. The sample keeps its three gravity
    // records, its two magnetic records and its topography.
    const Case cases[] = {
        {"survey file", "start_d_grav\n5 1 0\n6 2 0\nend_d_grav\n", SurveyFormat::SurveyFile, true,
         2, 0},
        {"column table", "dist mag\n1 50000\n2 50001\n3 50002\n", SurveyFormat::ColumnTable, true,
         0, 3},
        {"damaged", "start_d_grav\n5 1 0\n6 1e999 0\nend_d_grav\n", SurveyFormat::SurveyFile, false,
         3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Survey s = SampleSurvey();
        const SurveyReadResult r = ReadSurveyText(c.text, "next", c.format, s);
        EXPECT_EQ(r.read(), c.read) << r.message;
        EXPECT_EQ(s.gravity.size(), c.gravity);
        EXPECT_EQ(s.magnetic.size(), c.magnetic);
        // None of the texts has a topography section, so a successful read in either format clears
        // the old ground line.
        EXPECT_EQ(s.topography.empty(), c.read);
        EXPECT_EQ(s.topographyPresent, !c.read);
        EXPECT_EQ(s.gravityPresent, c.gravity > 0);
        EXPECT_EQ(s.magneticPresent, c.magnetic > 0);
    }
}

TEST(SurveyFileReader, TopographyRules) {
    const std::string data = "start_d_grav\n0 1 -2\n50 1 -2\nend_d_grav\n";
    Survey s;
    // Without its end line the section is ignored as a whole.
    ASSERT_TRUE(Read(data + "start_topo\n0 100\n50 110\n", s).read());
    EXPECT_FALSE(s.topographyPresent);
    EXPECT_TRUE(s.topography.empty());
    EXPECT_EQ(s.gravity[0].z, -2.0); // no topography: the elevation is the model z

    // "#" marks relative elevations; points are kept in ascending x.
    ASSERT_TRUE(Read(data + "start_topo#\n50 110\n0 100\nend_topo\n", s).read());
    EXPECT_TRUE(s.relativeElevations);
    EXPECT_EQ(s.topography, (arofcomplexM{{0, 100}, {50, 110}}));
    // With '#', z at x 0 is 110 minus 100 minus 2, which is 8. Here 110 and 100 are the two
    // topography elevations and -2 is the record's elevation column.
    EXPECT_EQ(s.gravity[0].z, 110.0 - 100.0 - 2.0);

    // An empty section is no topography.
    ASSERT_TRUE(Read(data + "start_topo\nend_topo\n", s).read());
    EXPECT_FALSE(s.topographyPresent);
}

TEST(SurveyFileReader, ConfigurationRules) {
    const std::string data = "start_d_mag\n0 1 -2\n50 1 -2\nend_d_mag\n";
    Survey s;
    // The line "1 2 3" has only three numbers and is skipped. The last full line sets the values,
    // so the inclination comes from 60.5. The magnitude accepts a decimal comma.
    ASSERT_TRUE(Read(data + "start_config\n59.5 -0.5 2.5 50000\n1 2 3\n60.5 7 8 51000,5\n"
                            "end_config\n",
                     s)
                    .read());
    EXPECT_TRUE(s.configurationPresent);
    EXPECT_EQ(s.inclination, 60); // halves to even
    EXPECT_EQ(s.declination, 7);
    EXPECT_EQ(s.profileAzimuth, 8);
    EXPECT_EQ(s.magnitude, 51000.5);

    // Without the end line: not present, values kept.
    Survey t;
    // A full line is applied even without end_config, and only the present flag stays false. -0.5
    // becomes 0 and 2.5 becomes 2.
    ASSERT_TRUE(Read(data + "start_config\n59.5 -0.5 2.5 50000\n", t).read());
    EXPECT_FALSE(t.configurationPresent);
    EXPECT_EQ(t.inclination, 60);
    EXPECT_EQ(t.declination, 0);
    EXPECT_EQ(t.profileAzimuth, 2);
    EXPECT_EQ(t.magnitude, 50000.0);

    // A section without any full line is not present either.
    ASSERT_TRUE(Read(data + "start_config\n1 2 3\nend_config\n", t).read());
    EXPECT_FALSE(t.configurationPresent);

    // An angle beyond the integers is a damaged line: file and line are named.
    Survey u = SampleSurvey();
    const auto r = Read(data + "start_config\n1e12 0 0 50000\nend_config\n", u);
    EXPECT_EQ(r.status, SurveyReadStatus::Error);
    EXPECT_EQ(r.message, "survey.kvx, line 6: an angle of the configuration is out of range");
    EXPECT_EQ(u.magnitude, SampleSurvey().magnitude);
}

// A section whose end line is missing stops at the next section: neither the magnetic records,
// nor the configuration line, nor the model's node lines become gravity records.
TEST(SurveyFileReader, SectionsWithoutEndLineStopAtTheNextSection) {
    std::string text = "start_d_grav\n0 1 2\n10 1 2\n"
                       "start_d_mag\n0 50 2\n10 60 2\nend_d_mag\n"
                       "start_config\n10 20 30 50000\n";
    // The model block is appended after a configuration section that has no end line.
    text += WriteModelBlock(SmallModel());
    Survey s;
    ASSERT_TRUE(Read(text, s).read());
    EXPECT_EQ(s.gravity.size(), 2u);
    EXPECT_EQ(s.magnetic.size(), 2u);
    EXPECT_EQ(s.inclination, 10);
    EXPECT_EQ(s.magnitude, 50000.0);
    EXPECT_FALSE(s.configurationPresent);

    // A lone record before the next section is no data set (its end line is missing).
    Survey t;
    // Two magnetic records, "0 50 2" and "7 1 1", make a set even without end_d_mag.
    ASSERT_TRUE(Read("start_d_grav\n0 1 2\nstart_d_mag\n0 50 2\n7 1 1\n", t).read());
    EXPECT_FALSE(t.gravityPresent);
    EXPECT_TRUE(t.magneticPresent);

    // Sections are never looked for inside the model block.
    Survey u;
    std::string onlyModel = "start_config\n0 0 0 1\nend_config\n" + WriteModelBlock(SmallModel());
    onlyModel += "start_d_grav\n0 1 2\n1 1 2\nend_d_grav\n";
    // The configuration alone is not data, and the gravity section after the block is never
    // reached, so the read gives NoData.
    EXPECT_EQ(Read(onlyModel, u).status, SurveyReadStatus::NoData);
}

TEST(SurveyFileReader, MarkerTextIsFoundAnywhereInTheLine) {
    Survey s;
    // The blank line after the end marker keeps the end line from being the last line, so two
    // records are enough.
    ASSERT_TRUE(
        Read("  -- Start_D_Grav (observed) --\r\n1 2 3\r\n4 5 6\r\nxx END_D_GRAV\r\n\r\n", s)
            .read());
    EXPECT_EQ(s.gravity.size(), 2u);
}

TEST(SurveyFileReader, NoDataLeavesTheSurveyAlone) {
    Survey s = SampleSurvey();
    s.datum = 120.0;
    const Survey before = s;
    // No text here holds a data set. They are an empty text, a lone line break, only a
    // configuration, and an empty gravity section followed by a magnetic section whose only line
    // has two numbers.
    for (const char* text : {"", "\r\n", "start_config\n1 2 3 4\nend_config\n",
                             "start_d_grav\nend_d_grav\nstart_d_mag\n1 2\nend_d_mag\nx\n"}) {
        const auto r = Read(text, s);
        EXPECT_EQ(r.status, SurveyReadStatus::NoData) << text;
        // NoData still carries a message that names the file.
        EXPECT_NE(r.message.find("survey.kvx"), std::string::npos);
        EXPECT_EQ(s.gravity, before.gravity);
        EXPECT_EQ(s.topography, before.topography);
        EXPECT_EQ(s.datum, 120.0);
        EXPECT_EQ(s.magnitude, before.magnitude);
    }
}

// Bytes other than ASCII letters pass through untouched: a marker is still found next to them,
// and letter case is folded for ASCII only.
TEST(SurveyFileReader, BytesAreNotTranscoded) {
    EXPECT_TRUE(ContainsNoCase("\xC4\xD6 START_TOPO \xFF", "start_topo"));
    // A non-ASCII byte never matches an ASCII letter.
    EXPECT_FALSE(ContainsNoCase("st\xC1rt", "start"));
    EXPECT_EQ(AsciiLower("A\xC4z\xE4"), "a\xC4z\xE4");
    Survey s;
    // A byte order mark and other non-ASCII bytes on the marker line do not hide the marker.
    ASSERT_TRUE(Read("\xEF\xBB\xBFstart_d_grav \xE9t\xE9\n1 2 3\n4 5 6\nend_d_grav\n\n", s).read());
    EXPECT_EQ(s.gravity.size(), 2u);
}

TEST(TextLines, LineEndsAndNumbers) {
    // CRLF, LF and a lone CR each end a line, and the final CR does not add an empty fifth line.
    TextLines lines("a\r\nb\n\r\nc\r");
    std::string_view l;
    std::vector<std::string> got;
    while (lines.Next(l)) got.emplace_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "", "c"}));
    // LineNo counts the lines returned so far.
    EXPECT_EQ(lines.LineNo(), 4u);
    EXPECT_TRUE(lines.AtEnd());
    TextLines last("x\n");
    ASSERT_TRUE(last.Next(l));
    // AtEnd is already true once the last line has been returned, before Next reports false.
    EXPECT_TRUE(last.AtEnd());
    EXPECT_FALSE(last.Next(l));
}

} // namespace
} // namespace kv
