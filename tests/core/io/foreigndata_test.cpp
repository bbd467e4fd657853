#include "io/foreigndata.h"

#include <gtest/gtest.h>

#include <string>

#include "filestest.h"
#include "io/curvetable.h"
#include "io/surveyfile.h"

namespace kv {
namespace {

using test::ReadBytes;
using test::Record;
using test::SampleSurvey;
using test::WriteBytes;

std::vector<TPoint> XObserved(const tdata& d) {
    std::vector<TPoint> v;
    for (const ObservationRecord& r : d) v.push_back({r.x, r.observed});
    return v;
}

// Column table

TEST(ColumnTable, HeaderWithDistanceAndBothSets) {
    const std::string text = "dist grav mag\r\n0 10.5 -3\r\n";
    const tdata grav = ReadColumnTableText(text, "grav");
    const tdata mag = ReadColumnTableText(text, "mag");
    ASSERT_EQ(grav.size(), 1u);
    ASSERT_EQ(mag.size(), 1u);
    EXPECT_EQ(grav[0], Record(0, 10.5, 0, 0));
    EXPECT_EQ(mag[0], Record(0, -3, 0, 0));
}

TEST(ColumnTable, ColumnsAndLines) {
    // The header is the first line holding the name, in any letter case; the last matching items
    // are the columns.
    const std::string text = "GMSYS2D export\n"
                             "Distance Grav_obs Elev GRAV_calc Magnetic\n"
                             "0 1 2 3 4\n"
                             "10 n/a 12 13 14\n" // a word before the value column shifts it
                             "20 21 22\n"        // too few numbers: skipped
                             "30,5 31 32 33 34\n";
    EXPECT_EQ(XObserved(ReadColumnTableText(text, "grav")),
              (std::vector<TPoint>{{0, 3}, {10, 14}, {30.5, 33}}));
    EXPECT_EQ(XObserved(ReadColumnTableText(text, "mag")),
              (std::vector<TPoint>{{0, 4}, {30.5, 34}}));
    // No distance column, or no line with the name: no set.
    EXPECT_TRUE(ReadColumnTableText("x grav\n0 1\n", "grav").empty());
    EXPECT_TRUE(ReadColumnTableText("dist grav\n0 1\n", "mag").empty());
    EXPECT_TRUE(ReadColumnTableText("dist grav\n", "grav").empty());
}

TEST(ColumnTable, ReadAsSurveyWithTopographyAndConfiguration) {
    Survey s;
    const auto r = ReadSurveyText("dis mag\n0 5\n10 6\nstart_topo\n0 10\n10 20\nend_topo\n"
                                  "start_config\n60 0 0 50000\nend_config\n",
                                  "t.dat", SurveyFormat::ColumnTable, s);
    ASSERT_TRUE(r.read()) << r.message;
    EXPECT_FALSE(s.gravityPresent);
    EXPECT_EQ(XObserved(s.magnetic), (std::vector<TPoint>{{0, 5}, {10, 6}}));
    EXPECT_TRUE(s.withoutElevations);
    EXPECT_TRUE(s.topographyPresent);
    EXPECT_TRUE(s.configurationPresent);
    EXPECT_EQ(s.inclination, 60);
}

// Profile layout

TEST(ProfileLayout, HeaderLayoutWithTopography) {
    const std::string text = "any first line\n"
                             "100 7\n"
                             "X_POS Grav mag weight topo\n"
                             "0 1.5 10 1 200\n"
                             "10 2.5 20 1 210\n"
                             "bad line\n"
                             "5 2.0 15 1 205\n";
    const ProfileLayoutResult r = ReadProfileLayoutText(text, "p.mg2");
    ASSERT_TRUE(r.read()) << r.message;
    const ProfileLayoutData& d = r.data;
    EXPECT_TRUE(d.hasHeader);
    EXPECT_EQ(XObserved(d.gravity), (std::vector<TPoint>{{0, 1.5}, {5, 2.0}, {10, 2.5}}));
    EXPECT_EQ(XObserved(d.magnetic), (std::vector<TPoint>{{0, 10}, {5, 15}, {10, 20}}));
    // Items -200, -205, -210, smallest m = -210, each v becomes m - v.
    EXPECT_TRUE(d.topographyPresent);
    EXPECT_EQ(d.topography, (arofcomplexM{{0, -10}, {5, -5}, {10, 0}}));
    // z = topography height at x minus the first number of line 2.
    EXPECT_EQ(d.gravity[0].z, -110.0);
    EXPECT_EQ(d.gravity[1].z, -105.0);
    EXPECT_EQ(d.magnetic[2].z, -100.0);

    Survey s;
    ASSERT_TRUE(ReadSurveyText(text, "p.mg2", SurveyFormat::ProfileLayout, s).read());
    // No elevations: the file elevation of every record is 0.
    EXPECT_TRUE(s.gravityElevations.empty());
    EXPECT_TRUE(s.magneticElevations.empty());
    EXPECT_EQ(s.observationHeight, 100.0);
    EXPECT_FALSE(s.configurationPresent);
    EXPECT_FALSE(s.relativeElevations);
    EXPECT_EQ(s.datum, 0.0);
    EXPECT_EQ(s.gravity[0].z, -110.0); // the layout's own placing is kept
}

TEST(ProfileLayout, GroundPointsTakeTheRecordsXWhereverThePositionColumnStands) {
    const struct {
        const char* text;
        arofcomplexM topography;
        std::vector<std::string> reports;
    } cases[] = {
        // The topography column before the position column.
        {"a\n0\ntopo grav x_pos\n200 1 0\n210 2 10\n", {{0, -10}, {10, 0}}, {}},
        {"a\n0\ntopo x_pos mag\n200 0 1\n210 10 2\n", {{0, -10}, {10, 0}}, {}},
        // Two ground points at one x: the later is skipped and reported, as in the survey file;
        // so are x values that the survey file writes alike.
        {"a\n0\nx_pos grav topo\n0 1 200\n0 1 205\n10 2 210\n",
         {{0, -10}, {10, 0}},
         {"Two elevation for one point 0"}},
        {"\n2\n\n20 5 0 30\n20.00000000000000001 4 0 10\n10 6 0 40\n",
         {{10, -10}, {20, 0}},
         {"Two elevation for one point 20"}},
    };
    for (const auto& c : cases) {
        const ProfileLayoutResult r = ReadProfileLayoutText(c.text, "p.mg2");
        ASSERT_TRUE(r.read()) << c.text;
        EXPECT_EQ(r.data.topography, c.topography) << c.text;
        EXPECT_EQ(r.data.reports, c.reports) << c.text;
        Survey s;
        const SurveyReadResult read =
            ReadSurveyText(c.text, "p.mg2", SurveyFormat::ProfileLayout, s);
        EXPECT_EQ(read.reports, c.reports);
    }
}

TEST(ProfileLayout, ModesWithoutHeader) {
    // Mode 2, K = 2 numbers on line 2: a line needs 2*2 + 2 = 6 items; magnetic from item 2,
    // gravity from item K + 2 = 4; with exactly 7 items the last is a topography value.
    const std::string text = "config 2\n"
                             "1.5 0\n"
                             "line three is not data 1 2 3 4 5 6 7\n"
                             "10 20 21 2.5 2.6 0 100\n"
                             "0 10 11 1.5 1.6 0 100\n"
                             "x 10 11 1.5 1.6 0 100\n" // first item not a number
                             "5 1 2 3 4\n"             // too few items
                             "7 1 2 3 4 5 6 7 8\n"     // more items: data, no topography
                             "model follows\n"
                             "99 1 2 3 4 5 6\n";
    const ProfileLayoutResult r = ReadProfileLayoutText(text, "p.mg2");
    ASSERT_TRUE(r.read()) << r.message;
    const ProfileLayoutData& d = r.data;
    EXPECT_FALSE(d.hasHeader);
    EXPECT_EQ(XObserved(d.magnetic), (std::vector<TPoint>{{0, 10}, {7, 1}, {10, 20}}));
    EXPECT_EQ(XObserved(d.gravity), (std::vector<TPoint>{{0, 1.5}, {7, 3}, {10, 2.5}}));
    // Equal topography values: dropped; every z stays minus the height.
    EXPECT_FALSE(d.topographyPresent);
    EXPECT_TRUE(d.topography.empty());
    for (const ObservationRecord& rec : d.magnetic) EXPECT_EQ(rec.z, -1.5);

    struct Case {
        const char* text;
        std::size_t grav, mag;
    } cases[] = {
        {"x\n3\nno header\n0 5 9\n1 6\n", 0, 1},            // mode 0, K 1: 3 items needed
        {"CONFIG 1\n3\nno header\n0 5 9\n1 6 7 8\n", 2, 0}, // mode 1
        {"config 1.4\n3\n\n0 5 9\n", 1, 0},                 // mode rounded
        {"config\n3\n\n0 5 9\n", 0, 1},                     // no number: mode 0
    };
    for (const Case& c : cases) {
        const ProfileLayoutResult e = ReadProfileLayoutText(c.text, "p.mg2");
        ASSERT_TRUE(e.read()) << c.text;
        EXPECT_EQ(e.data.gravity.size(), c.grav) << c.text;
        EXPECT_EQ(e.data.magnetic.size(), c.mag) << c.text;
    }
}

TEST(ProfileLayout, TopographyWithoutHeader) {
    // Mode 0, K 1: exactly 4 items with a number last add the point (item 1, last item).
    const ProfileLayoutResult r =
        ReadProfileLayoutText("\n2\n\n20 5 0 30\n0 4 0 10\n10 6 0 40\n", "p.mg2");
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.data.topography, (arofcomplexM{{0, 0}, {10, -30}, {20, -20}}));
    EXPECT_EQ(r.data.magnetic[1].z, -30.0 - 2.0);
}

TEST(ProfileLayout, RefusedFiles) {
    struct Case {
        const char* text;
        ProfileLayoutStatus status;
    } cases[] = {
        {"", ProfileLayoutStatus::NoData},
        {"only one line\n", ProfileLayoutStatus::Error},
        {"a\nno numbers\nx_pos grav\n0 1\n", ProfileLayoutStatus::Error},
        {"a\n1\nx grav mag\n0 1 2\n", ProfileLayoutStatus::NoData}, // no position column
        {"a\n1\nweight_grav_weight topo\n0 1\n", ProfileLayoutStatus::NoData},
        {"a\n1\nx_pos grav\n0 1 2\n", ProfileLayoutStatus::NoData},    // no line fits the header
        {"config 3\n1\n\n0 1 2 3 4 5\n", ProfileLayoutStatus::NoData}, // unknown mode
        {"config -1e300\n1\n\n0 1 2 3 4 5\n", ProfileLayoutStatus::NoData},
        {"a\n1\n", ProfileLayoutStatus::NoData},
    };
    for (const Case& c : cases) {
        const ProfileLayoutResult r = ReadProfileLayoutText(c.text, "p.mg2");
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_FALSE(r.message.empty());
        if (c.status == ProfileLayoutStatus::Error) {
            EXPECT_EQ(r.message.rfind("p.mg2, line 2: ", 0), 0u) << r.message;
        }
    }
    // A refused layout leaves the survey loaded before as it was.
    Survey s = SampleSurvey();
    const auto r = ReadSurveyText("a\n1\nx grav\n0 1\n", "p.mg2", SurveyFormat::ProfileLayout, s);
    EXPECT_EQ(r.status, SurveyReadStatus::NoData);
    EXPECT_EQ(s.gravity, SampleSurvey().gravity);
}

// Missing values

TEST(ForeignData, AValueThatIsMissingIsNotData) {
    // An item that is not a number, or the missing-value marker written as a number, never
    // becomes an observed value (it would be written back as 1.23456789E+0008).
    using Points = std::vector<TPoint>;
    struct Case {
        const char* name;
        const char* text;
        bool layout; // profile layout, else column table
        Points grav, mag;
    } cases[] = {
        {"column table, marker as value",
         "dist grav mag\n0 1 5\n10 1.23456789E+0008 6\n",
         false,
         {{0, 1}},
         {{0, 5}, {10, 6}}},
        {"column table, marker as distance",
         "dist grav\n123456789 5\n10 6\n",
         false,
         {{10, 6}},
         {}},
        {"layout with header",
         "a\n0\nx_pos grav mag\n0 1 10\n10 n/a 20\n20 3 *\nxx 4 40\n30 5 50\n",
         true,
         {{0, 1}, {20, 3}, {30, 5}},
         {{0, 10}, {10, 20}, {30, 50}}},
        {"layout without header, mode 2",
         "config 2\n1 0\n\n0 10 0 1.5 0 0\n5 n/a 0 2.5 0 0\n7 8 0 * 0 0\n",
         true,
         {{0, 1.5}, {5, 2.5}},
         {{0, 10}, {7, 8}}},
        {"layout without header, mode 0", "\n1\n\n0 4 9\n5 - 9\n", true, {}, {{0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.layout) {
            const ProfileLayoutResult r = ReadProfileLayoutText(c.text, "p.mg2");
            ASSERT_TRUE(r.read()) << r.message;
            EXPECT_EQ(XObserved(r.data.gravity), c.grav);
            EXPECT_EQ(XObserved(r.data.magnetic), c.mag);
        } else {
            EXPECT_EQ(XObserved(ReadColumnTableText(c.text, "grav")), c.grav);
            EXPECT_EQ(XObserved(ReadColumnTableText(c.text, "mag")), c.mag);
        }
    }
    // Ground points with a missing value are left out; a file of missing values holds no data.
    const ProfileLayoutResult t =
        ReadProfileLayoutText("a\n0\nx_pos grav topo\n0 1 200\n10 2 ?\n20 3 210\n", "p.mg2");
    ASSERT_TRUE(t.read()) << t.message;
    EXPECT_EQ(t.data.topography, (arofcomplexM{{0, -10}, {20, 0}}));
    EXPECT_EQ(ReadProfileLayoutText("a\n0\nx_pos grav\n0 ?\nx 1\n", "p.mg2").status,
              ProfileLayoutStatus::NoData);
}

// Curve table

class CurveTableTest : public test::ScratchDir {};

TEST_F(CurveTableTest, BothSetsGravityFirst) {
    Survey s;
    s.gravity = {Record(0, 1.5, -2, 9)};
    s.magnetic = {Record(10, 100, 1000, 9)};
    s.gravityPresent = s.magneticPresent = true;
    const auto path = Path("curves.dat");
    ASSERT_TRUE(WriteCurveTable(path, s));
    EXPECT_EQ(ReadBytes(path),
              "pos,x   grav_obs,mg   grav_calc,mg\r\n"
              " 0.00000000000000E+0000  1.50000000000000E+0000 -2.00000000000000E+0000\r\n"
              "pos,x   mag_obs,mg   mag_calc,mg\r\n"
              " 1.00000000000000E+0001  1.00000000000000E+0002  1.00000000000000E+0003\r\n");
    // Only magnetic data: only the magnetic block.
    s.gravityPresent = false;
    EXPECT_EQ(CurveTableText(s),
              "pos,x   mag_obs,mg   mag_calc,mg\r\n"
              " 1.00000000000000E+0001  1.00000000000000E+0002  1.00000000000000E+0003\r\n");
    EXPECT_EQ(WithExtension("dir/curves.kvx", kCurveTableExtension),
              std::filesystem::path("dir/curves.dat"));
}

} // namespace
} // namespace kv
