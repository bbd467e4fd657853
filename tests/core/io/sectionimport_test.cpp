/*
 * Checks the readers for imported section files: a picture descriptor, whose first line names a
 * picture and whose second line holds two corner points, and a curve file of x and value pairs.
 * The text readers take the file content plus a display name. That name starts every error
 * message, as "name, line N:" or "name:", and a failure comes back with ok false. The disc reader
 * resolves the picture path as written. If nothing is there, it looks for the path's last
 * component in the descriptor's own folder. SectionImportKindOf chooses between the two readers
 * from the extension alone.
 */
#include "io/sectionimport.h"

#include <gtest/gtest.h>

#include <string>

#include "filestest.h"

namespace kv {
namespace {

using test::WriteBytes;

TEST(PictureDescriptor, PathAndCorners) {
    // The path line loses its leading blanks and the CR but keeps its inner space. "100,5" reads
    // as 100.5, blanks and tabs both separate numbers, and nothing from the third line onwards is
    // read.
    const SectionPictureResult r = ReadSectionPictureText(
        "  C:\\scans\\line 7.png \r\n100,5\t-20 900 1500\r\nignored\n", "a.sec");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.descriptor.picturePath, "C:\\scans\\line 7.png");
    EXPECT_EQ(r.descriptor.corner1, MakePoint(100.5, -20));
    EXPECT_EQ(r.descriptor.corner2, MakePoint(900, 1500));
}

TEST(PictureDescriptor, LineTwoNeedsExactlyFourNumbers) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "a.sec, line 1: "},
        {"  \n1 2 3 4\n", "a.sec, line 1: "},
        {"p.png", "a.sec, line 2: "},
        {"p.png\n1 2 3 4 5\n", "a.sec, line 2: four numbers x1 z1 x2 z2 are needed, found 5"},
        {"p.png\n1 2 3\n", "a.sec, line 2: four numbers x1 z1 x2 z2 are needed, found 3"},
        {"p.png\n1 2 3 4e10\n", "a.sec, line 2: the corner"},
    };
    for (const auto& c : cases) {
        const SectionPictureResult r = ReadSectionPictureText(c.text, "a.sec");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    }
}

TEST(PictureDescriptor, ForeignFileName) {
    EXPECT_EQ(ForeignFileName("C:\\a\\b\\pic.bmp"), "pic.bmp");
    EXPECT_EQ(ForeignFileName("/home/u/pic.png"), "pic.png");
    EXPECT_EQ(ForeignFileName("pic.png"), "pic.png");
    // Backslash and slash both count as separators on every platform, so a path that ends in one
    // yields an empty name.
    EXPECT_EQ(ForeignFileName("dir/"), "");
}

class SectionImportFiles : public test::ScratchDir {};

TEST_F(SectionImportFiles, PictureAsWrittenOrBesideTheDescriptor) {
    std::filesystem::create_directories(Path("pics"));
    WriteBytes(Path("pics/p.png"), "png");
    WriteBytes(Path("a.sec"), Path("pics/p.png").string() + "\n0 0 10 10\n");
    SectionPictureResult r = ReadSectionPicture(Path("a.sec"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.picture, Path("pics/p.png"));
    // Moved next to the descriptor, under a Windows path that no longer exists.
    WriteBytes(Path("moved.png"), "png");
    // The stored Windows path does not exist here, so the reader takes its last component,
    // moved.png, and finds it next to b.sec.
    WriteBytes(Path("b.sec"), "D:\\old\\place\\moved.png\n0 0 10 10\n");
    r = ReadSectionPicture(Path("b.sec"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.picture, Path("moved.png"));
    // Neither the written path nor gone.png beside the descriptor exists, so the read fails and
    // names the picture.
    WriteBytes(Path("c.sec"), "/nowhere/gone.png\n0 0 10 10\n");
    r = ReadSectionPicture(Path("c.sec"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("gone.png"), std::string::npos) << r.message;
    EXPECT_FALSE(ReadSectionPicture(Path("none.sec")).ok);
}

TEST(ImportCurve, PointsInFileOrder) {
    // The header "x value" is not numeric and is skipped. From "3 4 5 6" only the first two
    // numbers are taken, and in "abc 7 8" the word drops out, leaving 7 and 8.
    const ImportCurveResult r =
        ReadImportCurveText("x value\r\n1,5 2\r\n3 4 5 6\r\nabc 7 8\r\n-1 0\r\n", "c.dat");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.points, (arofcomplexM{{1.5, 2}, {3, 4}, {7, 8}, {-1, 0}}));
}

TEST(ImportCurve, FewerThanTwoPointsOrFarValuesRefused) {
    const ImportCurveResult one = ReadImportCurveText("x y\n1 2\n3\n", "c.dat");
    EXPECT_FALSE(one.ok);
    EXPECT_TRUE(one.points.empty());
    EXPECT_EQ(one.message.rfind("c.dat: ", 0), 0u) << one.message;
    // On any failure the points list is returned empty rather than partly filled.
    const ImportCurveResult far = ReadImportCurveText("1 2\n3 4\n5 1e300\n", "c.dat");
    EXPECT_FALSE(far.ok);
    EXPECT_TRUE(far.points.empty());
    EXPECT_EQ(far.message.rfind("c.dat, line 3: ", 0), 0u) << far.message;
}

TEST(SectionImport, KindFromExtension) {
    EXPECT_EQ(SectionImportKindOf("a/b.SEC"), SectionImportKind::Picture);
    EXPECT_EQ(SectionImportKindOf("b.dat"), SectionImportKind::Curve);
    EXPECT_EQ(SectionImportKindOf("b.Data"), SectionImportKind::Curve);
    EXPECT_EQ(SectionImportKindOf("b.txt"), SectionImportKind::None);
    // The stem is not looked at, so "sec" in a stem makes no picture. The extension test ignores
    // case, and .Data counts as a curve just like .dat.
    EXPECT_EQ(SectionImportKindOf("sec.dat"), SectionImportKind::Curve);
}

} // namespace
} // namespace kv
