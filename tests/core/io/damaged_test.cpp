// Damaged files: every reader must give a clear refusal or a sound survey, never a crash, a hang
// or an unbounded allocation. The corpus is made here from good files: cut at every byte, one
// byte of a number replaced, random bytes, and random lines of markers and odd numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filestest.h"
#include "io/carotage.h"
#include "io/modelblock.h"
#include "io/sectionimport.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"

namespace kv {
namespace {

using test::SampleSurvey;
using test::SmallModel;

// A record counts as usable only when x, observed, calculated and z are all finite.
bool Finite(const ObservationRecord& r) {
    return std::isfinite(r.x) && std::isfinite(r.observed) && std::isfinite(r.calculated) &&
           std::isfinite(r.z);
}

// What any opened survey must satisfy.
void ExpectSound(const Survey& s, const OpenSurveyResult& r, SurveyFormat format) {
    EXPECT_TRUE(s.gravityPresent || s.magneticPresent);
    EXPECT_EQ(s.gravityPresent, !s.gravity.empty());
    EXPECT_EQ(s.magneticPresent, !s.magnetic.empty());
    for (const tdata* d : {&s.gravity, &s.magnetic})
        for (const ObservationRecord& rec : *d) EXPECT_TRUE(Finite(rec));
    // Elevations, when the sets have them, are one per record.
    for (const auto& [d, e] : {std::pair{&s.gravity, &s.gravityElevations},
                               std::pair{&s.magnetic, &s.magneticElevations}}) {
        // An empty elevation list means the set has none; otherwise there must be exactly one
        // elevation per record.
        if (!e->empty()) {
            EXPECT_EQ(e->size(), d->size());
        }
        for (const double v : *e) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(s.topographyPresent, !s.topography.empty());
    for (std::size_t i = 1; i < s.topography.size(); ++i) {
        EXPECT_LE(s.topography[i - 1].x, s.topography[i].x);
        // The profile layout may repeat an x in its topography, so only there is a non-strict
        // order accepted; other formats need x strictly rising.
        if (format != SurveyFormat::ProfileLayout) {
            EXPECT_LT(s.topography[i - 1].x, s.topography[i].x);
        }
    }
    EXPECT_TRUE(std::isfinite(s.datum));
    EXPECT_TRUE(std::isfinite(s.magnitude));
    if (r.modelLoaded) {
        const ModelState& m = r.model;
        EXPECT_TRUE(m.present);
        // A loaded model needs at least four nodes and every ring index in 0..nodes.size()-1.
        // Without a model, the result must ask for model setup.
        EXPECT_GE(m.nodes.size(), 4u);
        for (const SPolygon& body : m.bodies)
            for (const Polygon& ring : body)
                for (const std::int32_t i : ring.nodes) {
                    EXPECT_GE(i, 0);
                    EXPECT_LT(static_cast<std::size_t>(i), m.nodes.size());
                }
    } else {
        EXPECT_TRUE(r.needsModelSetup);
    }
}

// Opens text as a file of the given format; counts the outcomes.
struct Outcomes {
    int opened = 0;
    int noData = 0;
    int errors = 0;
};

void OpenOne(std::string_view text, SurveyFormat format, Outcomes& out) {
    // Starting from a full sample survey rather than an empty one lets a refusal be checked as
    // leaving the compared members untouched.
    Survey s = SampleSurvey();
    const Survey before = s;
    const OpenSurveyResult r = OpenSurveyText(text, "damaged", format, s);
    if (r.opened) {
        ++out.opened;
        ExpectSound(s, r, format);
        return;
    }
    // Refused: the survey is as it was, and a message that must be shown says something.
    EXPECT_EQ(s.gravity, before.gravity);
    EXPECT_EQ(s.topography, before.topography);
    EXPECT_EQ(s.inclination, before.inclination);
    EXPECT_EQ(s.magnitude, before.magnitude);
    // A refusal with showMessage counts as an error, and its message must start with the file name
    // given; one without counts as no data.
    if (r.showMessage) {
        ++out.errors;
        EXPECT_EQ(r.message.rfind("damaged", 0), 0u) << r.message;
    } else {
        ++out.noData;
    }
    // HasFailure covers the whole test so far, so after the first failed check every later call
    // also prints its input. The first text printed is the one that failed.
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "input:\n" << text;
    }
}

std::string GoodSurveyFile() {
    Survey s = SampleSurvey();
    // Relative elevations and a model block make the written file exercise the elevation and model
    // readers as well.
    s.relativeElevations = true;
    return SurveyFileText(s, SurveyFileVariant::ObservedWithModel, SmallModel());
}

// A column table with numbers in exponent form, and a topography section after the data.
const std::string kColumnTable = "Distance grav_obs mag_obs\r\n0 1.5 250\r\n100 -0.75 -1e4\r\n"
                                 "200 3.125e-3 7\r\nstart_topo\r\n0 100\r\n200 120\r\nend_topo\r\n";
// Two profile layouts: one with a named column header, and one with seven numeric columns under a
// line that is not a header.
const std::string kProfileHeader = "config 0\r\n1.5 2\r\nx_pos grav mag topo\r\n0 1 2 100\r\n"
                                   "10 1.5 3 110\r\n20 2 4 105\r\nmodel\r\n";
const std::string kProfileModes = "config 2\r\n1 0\r\nnot a header\r\n0 1 2 3 4 5 100\r\n"
                                  "10 1 2 3 4 5 110\r\n20 1 2 3 4 5 120\r\n";

struct Sample {
    std::string text;
    SurveyFormat format;
};

std::vector<Sample> GoodFiles() {
    return {{GoodSurveyFile(), SurveyFormat::SurveyFile},
            {kColumnTable, SurveyFormat::ColumnTable},
            {kProfileHeader, SurveyFormat::ProfileLayout},
            {kProfileModes, SurveyFormat::ProfileLayout}};
}

TEST(DamagedFiles, GoodFilesOpen) {
    for (const Sample& f : GoodFiles()) {
        Outcomes o;
        OpenOne(f.text, f.format, o);
        EXPECT_EQ(o.opened, 1) << f.text;
    }
}

TEST(DamagedFiles, CutAtEveryByte) {
    for (const Sample& f : GoodFiles()) {
        Outcomes o;
        // Every prefix, from the empty text to the whole file, is opened; each must give a sound
        // survey or a refusal that changes nothing.
        for (std::size_t n = 0; n <= f.text.size(); ++n) OpenOne(f.text.substr(0, n), f.format, o);
        EXPECT_GT(o.opened, 0);
        EXPECT_GT(o.noData, 0);
        // Cut inside the model block: the block's reader names the damaged line.
        if (f.format == SurveyFormat::SurveyFile) {
            EXPECT_GT(o.errors, 0);
        }
    }
    // A survey file cut inside its model block is refused with the block's line named.
    const std::string good = GoodSurveyFile();
    const std::size_t block = good.find("TeskPoly");
    Survey s;
    const OpenSurveyResult r =
        OpenSurveyText(good.substr(0, good.size() - 40), "cut.kvx", SurveyFormat::SurveyFile, s);
    EXPECT_FALSE(r.opened);
    EXPECT_TRUE(r.showMessage);
    EXPECT_EQ(r.message.rfind("cut.kvx, line ", 0), 0u) << r.message;
    EXPECT_NE(block, std::string::npos);
}

// Bytes treated as parts of a number; only these are replaced below.
bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E';
}

TEST(DamagedFiles, OneByteOfANumberReplaced) {
    // The substitutes include the decimal comma, an exponent, separators, line ends, NUL and two
    // high bytes. A number can thus become another number, two numbers, a broken line or bytes
    // outside ASCII.
    const char substitutes[] = {'9',  '0', '-',  '.',  ',',  'e',    ' ',
                                '\t', 'x', '\n', '\r', '\0', '\xA6', '\xFF'};
    for (const Sample& f : GoodFiles()) {
        Outcomes o;
        std::string text = f.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!IsNumberByte(text[i])) continue;
            const char keep = text[i];
            for (const char c : substitutes) {
                // A substitute equal to the original would only reopen the good file.
                if (c == keep) continue;
                text[i] = c;
                OpenOne(text, f.format, o);
            }
            // The byte is restored before the next position, so each opened text differs from the
            // good file in one byte.
            text[i] = keep;
        }
        EXPECT_GT(o.opened, 0);
    }
}

TEST(DamagedFiles, RandomBytes) {
    // A fixed seed gives the same random texts on every run, so a failing input can be reproduced.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    for (int i = 0; i < 300; ++i) {
        // Texts of up to 3000 random bytes, each opened in all three formats.
        std::string text(length(rng), '\0');
        for (char& c : text) c = static_cast<char>(byte(rng));
        for (const SurveyFormat format :
             {SurveyFormat::SurveyFile, SurveyFormat::ColumnTable, SurveyFormat::ProfileLayout}) {
            Outcomes o;
            OpenOne(text, format, o);
        }
    }
}

// Lines built from the file's own vocabulary, so that the readers get past their start lines.
TEST(DamagedFiles, RandomLinesOfMarkersAndNumbers) {
    // Besides the markers, the words test edges: 2147483647 and its neighbours just outside the
    // 32-bit range, 1e400 overflowing a double, 4e-320 below the normal range, the missing-value
    // marker, nan, inf, a high byte and an empty word.
    const std::vector<std::string> words = {"start_d_grav",
                                            "end_d_grav",
                                            "START_D_MAG",
                                            "end_d_mag",
                                            "start_topo",
                                            "start_topo#",
                                            "end_topo",
                                            "start_config",
                                            "end_config",
                                            "TeskPolyModelDescription2.0",
                                            "EndPolyModelDescription2.0",
                                            "x_pos",
                                            "grav",
                                            "mag",
                                            "topo",
                                            "weight",
                                            "dist",
                                            "config",
                                            "model",
                                            "0",
                                            "1",
                                            "-1",
                                            "2",
                                            "3",
                                            "4",
                                            "7",
                                            "2.5",
                                            "1,5",
                                            "-0",
                                            "1e308",
                                            "-1e308",
                                            "1e400",
                                            "4e-320",
                                            "2147483647",
                                            "2147483648",
                                            "-2147483649",
                                            "999999999999",
                                            "*",
                                            "123456789",
                                            "nan",
                                            "inf",
                                            "\xA6",
                                            "16777215#1",
                                            ""};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> items(0, 8);
    std::uniform_int_distribution<int> lines(0, 60);
    // Each text has 0 to 60 lines of 0 to 8 words, joined by a space or by a tab and a space.
    // Three line ends in four are CRLF, since rng() & 3 is zero one time in four.
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        const int n = lines(rng);
        for (int l = 0; l < n; ++l) {
            const int k = items(rng);
            for (int j = 0; j < k; ++j) {
                if (j) text += (rng() & 1) ? " " : "\t ";
                text += words[pick(rng)];
            }
            text += (rng() & 3) ? "\r\n" : "\n";
        }
        // Now and then a real model block in the middle.
        if (i % 10 == 0) {
            // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on the
            // insert-of-a-temporary form.
            const std::size_t middle = text.size() / 2;
            // The text is split in half and a real model block, after a newline, goes between the
            // halves, so the readers meet a complete block amid noise.
            std::string withBlock = text.substr(0, middle);
            withBlock += '\n';
            withBlock += WriteModelBlock(SmallModel());
            withBlock.append(text, middle, std::string::npos);
            text = std::move(withBlock);
        }
        for (const SurveyFormat format :
             {SurveyFormat::SurveyFile, SurveyFormat::ColumnTable, SurveyFormat::ProfileLayout}) {
            Outcomes o;
            OpenOne(text, format, o);
        }
    }
}

// The overlay readers (borehole list and log, picture descriptor, data curve) on the same kinds
// of damage: each gives sound content or a refusal naming the file, with nothing half-read.
void ReadOverlays(std::string_view text) {
    const CarotageListResult list = ReadCarotageListText(text, "damaged");
    if (list.ok) {
        for (const CarotageListEntry& e : list.entries) {
            // A list read that succeeds holds a finite x and width for each entry and no samples,
            // since the list reader does not open the logs.
            EXPECT_TRUE(std::isfinite(e.log.x) && std::isfinite(e.log.widthPercent));
            EXPECT_TRUE(e.log.samples.empty());
        }
    } else {
        EXPECT_TRUE(list.entries.empty());
        // A refused list keeps no entries and names a line of the file.
        EXPECT_EQ(list.message.rfind("damaged, line ", 0), 0u) << list.message;
    }
    // The log is read both as plain and as logarithmic values, since logarithmic reading adds
    // refusals of its own.
    for (const std::int32_t logarithmic : {0, 1}) {
        carotagedata log;
        log.logarithmic = logarithmic;
        const CarotageLogResult r = ReadCarotageLogText(text, "damaged", log);
        // Whatever happens, the samples and both code arrays keep the same length, and a refusal
        // leaves no samples.
        EXPECT_EQ(log.samples.size(), log.firstCodes.size());
        EXPECT_EQ(log.samples.size(), log.secondCodes.size());
        if (!r.ok) {
            EXPECT_TRUE(log.samples.empty());
        }
        if (!r.ok) {
            EXPECT_EQ(r.message.rfind("damaged, line ", 0), 0u) << r.message;
        }
        for (const TPoint& p : log.samples) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
        if (!log.samples.empty()) {
            EXPECT_LE(log.valueMinimum, log.valueMaximum);
        }
        std::vector<carotagedata> logs{log};
        // Levelling a single log, even an empty or refused one, must still give a finite level.
        LevelCarotage(logs);
        EXPECT_TRUE(std::isfinite(logs[0].level));
    }
    const SectionPictureResult picture = ReadSectionPictureText(text, "damaged");
    if (!picture.ok) {
        EXPECT_EQ(picture.message.rfind("damaged, line ", 0), 0u);
    }
    const ImportCurveResult curve = ReadImportCurveText(text, "damaged");
    // A curve read succeeds exactly when it yields at least two points.
    EXPECT_EQ(curve.ok, curve.points.size() >= 2);
    if (!curve.ok) {
        EXPECT_EQ(curve.message.rfind("damaged", 0), 0u);
    }
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "input:\n" << text;
    }
}

// The good overlay texts: a borehole list, a log, and a picture descriptor line with a
// drive-letter path, mixing decimal commas with CRLF ends.
const std::string kOverlayFiles[] = {
    "logs/a.txt\r\nWell A\r\n1200,5 3 0 1 2 255 0\r\n\r\nb.txt\nB\n1800\t2,5 1 2 2 16711680 1\n",
    "depth value\r\n10 2,5\r\n20 1 7\r\n30 4 8 3 99\r\nonly 1\r\n40 abc 3\r\n",
    "C:\\scans\\line.png\r\n100,5\t-20 900 1500\r\nignored\n",
};

TEST(DamagedFiles, OverlayReadersCutReplacedAndRandom) {
    // Unlike the survey test, every byte is replaced, not only number bytes, and a substitute
    // equal to the byte is not skipped.
    const char substitutes[] = {'9', '-', ',', 'e', ' ', '\n', '\0', '\xFF'};
    for (const std::string& good : kOverlayFiles) {
        for (std::size_t n = 0; n <= good.size(); ++n) ReadOverlays(good.substr(0, n));
        std::string text = good;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char keep = text[i];
            for (const char c : substitutes) {
                text[i] = c;
                ReadOverlays(text);
            }
            text[i] = keep;
        }
    }
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 2000);
    for (int i = 0; i < 200; ++i) {
        std::string text(length(rng), '\0');
        for (char& c : text) c = static_cast<char>(byte(rng));
        ReadOverlays(text);
    }
    // Numbers at the edges of the ranges, in lines of up to eight items.
    const std::vector<std::string> words = {
        "0",    "1",   "-1",  "2.5", "1,5",   "1e308",        "1e400",  "2147483648", "1e9", "-1e9",
        "1e10", "nan", "inf", "*",   "a.txt", "C:\\x\\y.png", "4e-320", "-0",         ""};
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> items(0, 8);
    for (int i = 0; i < 1000; ++i) {
        std::string text;
        // Each text has one to nine lines of up to eight words, and each word is followed by a
        // space, so lines end in a space before the line end.
        for (int l = items(rng) + 1; l > 0; --l) {
            for (int k = items(rng); k > 0; --k) text += words[pick(rng)] + " ";
            text += "\n";
        }
        ReadOverlays(text);
    }
}

} // namespace
} // namespace kv
