/*
 * Tests the model block's writer and reader. WriteModelBlock turns a ModelState into text with
 * CRLF line ends, from the start line to the end line. ReadModelBlock parses such text, possibly
 * after other lines, into a ModelBlockResult holding a status (Loaded, Error or NoBlock), the
 * model, a message and whether the end line was seen. The tests check the exact lines written for
 * the sample model, byte-exact round trips, which text variants the reader accepts, and refusals
 * whose message names the file and line. Lines, Join, With and ReplaceAll build edited texts,
 * SmallFile gives a hand-written block, and ExpectCleanOutcome is the common check for damaged and
 * random input.
 */
#include "io/modelblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "io/paramline.h"
#include "model/editing.h"
#include "numerics/numbers.h"
#include "samplemodel.h"

namespace kv {
namespace {

using test::ModelIsSound;
using test::SampleModel;

// Splits only at "\r\n", so a lone "\n" stays inside a line. A final line end adds no empty last
// line: "a\r\n\r\n" gives {"a", ""}, while "a\r\nb" gives {"a", "b"}. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        // When no line end is left, end is text.size() and pos jumps past the end, which stops the
        // loop.
        pos = end + 2;
    }
    return lines;
}

// Puts eol after every line, the last one included, so Join(Lines(t)) rebuilds t whenever t ends
// in CRLF.
std::string Join(const std::vector<std::string>& lines, const char* eol = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    return text;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from (" " into "
    // \t  ") is not replaced again and the loop ends.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
        s.replace(p, from.size(), to);
    }
    return s;
}

TEST(ModelBlock, SampleModelLines) {
    const std::vector<std::string> l = Lines(WriteModelBlock(SampleModel()));
    ASSERT_EQ(l.size(), 32u);
    EXPECT_EQ(l[0], "TeskPolyModelDescription2.0");
    EXPECT_EQ(l[1], " 1.50000000000000E+0000 -2.25000000000000E+0000");
    EXPECT_EQ(l[2], " 0.00000000000000E+0000  1.00000000000000E+0003  0.00000000000000E+0000 "
                    " 5.00000000000000E+0002");
    EXPECT_EQ(l[3], "1 4");
    EXPECT_EQ(l[4].substr(0, 48), " 0.00000000000000E+0000  1.00000000000000E+0001 ");
    // Every topography number takes 24 characters, its trailing blank included, so 8 fields are
    // the 4 points of "1 4".
    EXPECT_EQ(l[4].size(), 8u * 24u);
    EXPECT_EQ(l[5], "13");
    EXPECT_EQ(l[6], " 0.00000000000000E+0000  1.00000000000000E+0001 0 0 1");
    // Node 7: fixed, used twice in body 1 (status 1), a free node (border 0).
    EXPECT_EQ(l[13], " 4.00000000000000E+0002  1.00000000000000E+0002 1 1 0");
    EXPECT_EQ(l[18], " 5.00000000000000E+0002  3.00125000000000E+0002 0 0 0");
    EXPECT_EQ(l[19], "3");
    EXPECT_EQ(l[20], "1");
    // The background ring's shapeid is written as -1; its other slots are empty.
    EXPECT_EQ(l[21], "-1 * * * * * * * * * * * * * * * * * * * ");
    EXPECT_EQ(l[22], "0 1 2 3 4 5 0 5 4 3 2 1 ");
    EXPECT_EQ(l[23], "2");
    // The label's blanks are written as byte 0xA6, so blanks stay item separators. Item 10 is the
    // density, printed here as 2.500.
    EXPECT_EQ(l[24], "3 255#0 8421504&0&0&1&0&4&1 50$0$0$65535$16711680$0$255$0 255 * * "
                     "Upper\xA6sand\xA6layer 4 * 2.500 0.0500 -0.500 1234.568 * * * * * * ");
    EXPECT_EQ(l[25], "6 9 8 7 ");
    EXPECT_EQ(l[26], "4 16777215#1 8421504&0&0&1&0&4&1 50$0$0$65535$16711680$0$255$0 12632256 * "
                     "* \xA6 0 * 2 -0.500 * 0 * * * * * * ");
    EXPECT_EQ(l[28], "1");
    EXPECT_EQ(l[29], "5 16777215#1 8421504&0&0&1&0&4&1 50$0$0$65535$16711680$0$255$0 12632256 * "
                     "* \xA6 1 * 3 1500 1 0 * * * * * * ");
    EXPECT_EQ(l[30], "8 12 11 ");
    EXPECT_EQ(l[31], "EndPolyModelDescription2.0");
}

TEST(ModelBlock, RoundTripIsByteExactAndKeepsTheModel) {
    const ModelState m = SampleModel();
    const std::string once = WriteModelBlock(m);
    const ModelBlockResult r = ReadModelBlock(once, "sample.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_TRUE(r.endLinePresent);
    EXPECT_EQ(WriteModelBlock(r.model), once);

    const ModelState& back = r.model;
    EXPECT_TRUE(back.present);
    EXPECT_EQ(back.box, m.box);
    EXPECT_EQ(back.spare, m.spare);
    EXPECT_EQ(back.topoPresent, 1);
    EXPECT_EQ(back.topo, m.topo);
    ASSERT_EQ(back.nodes.size(), m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        EXPECT_EQ(back.nodes[i].x, m.nodes[i].x);
        EXPECT_EQ(back.nodes[i].z, m.nodes[i].z);
        EXPECT_EQ(back.nodes[i].fixed, m.nodes[i].fixed);
        EXPECT_EQ(back.nodes[i].status, m.nodes[i].status);
        EXPECT_EQ(back.nodes[i].border, m.nodes[i].border);
    }
    ASSERT_EQ(back.bodies.size(), 3u);
    for (std::size_t b = 0; b < 3; ++b) {
        ASSERT_EQ(back.bodies[b].size(), m.bodies[b].size());
        for (std::size_t s = 0; s < m.bodies[b].size(); ++s) {
            EXPECT_EQ(back.bodies[b][s].nodes, m.bodies[b][s].nodes);
        }
    }
    // Ring 0 of body 1 is the ring whose parameter line is l[24]. Its slots come back typed: an
    // integer shape id, a label whose 0xA6 bytes are blanks again, and doubles.
    const ParamSlots& a = back.bodies[1][0].params;
    EXPECT_EQ(std::get<std::int32_t>(a[kSlotShapeId]), 3);
    EXPECT_EQ(std::get<SlotText>(a[kSlotLabelText]), "Upper sand layer");
    EXPECT_EQ(std::get<double>(a[kSlotDensity]), 2.5);
    EXPECT_EQ(std::get<double>(a[kSlotSuscept]), 0.05);
    EXPECT_EQ(std::get<SlotText>(back.bodies[1][1].params[kSlotLabelText]), " ");
    EXPECT_EQ(std::get<double>(back.bodies[2][0].params[kSlotDensity]), 3.0);
    // A "*" item reads back as an empty slot (std::monostate).
    EXPECT_TRUE(std::holds_alternative<std::monostate>(back.bodies[1][1].params[12]));
}

// Parameter lines as the program writes them, with the values that are easiest to lose: texts
// just held in place and just not (7 and 8 bytes), long texts, texts that look like numbers,
// labels with encoded blanks and bytes above 127, every digit of the exact slots, infinity, and
// "*" everywhere. Two rings carry each line, so the second shares the first one's texts; the
// block reads and writes back byte for byte, and changing one ring's text leaves the other's.
TEST(ModelBlock, TrickyParameterLinesRoundTripByteForByte) {
    const std::string longText(300, 'q');
    const std::string longLabel = "a\xA6" + std::string(200, 'b') +
                                  "\xA6"
                                  "c";
    const std::string lines[] = {
        "3 * * * * * * * * * * * * * * * * * * * ",
        "3 1234567 12345678 50$0$0$65535$16711680$0$255$0 255 * * 1234567 4 * 2.500 0.0500 "
        "-0.500 1235 0.00100 1500.123456789012 inf 0.35 -89.99999999999999 359.5 ",
        "3 " + longText + " " + longText + " " + longText + " 0 * * " + longLabel +
            " 4 * * * * * * "
            "inf 1e-300 1e+300 0 -0 ",
        "3 abc 1e999 nan -2147483648 * * 2147483647 2147483647 * -1 1 * * * 0.5 2 * * * ",
        "3 * * * 0 * * Gr\xC3\xBCn\xA6schiefer 4 * * * * * * * * * * * ",
        "3 * * * 0 * * \xDF\xC2\xA6x\xA6\xDF 4 * * * * * * * * * * * ",
        "3 * * * 0 * * 12345678 4 * * * * * * * * * * * ",
    };
    // Finds the parameter line of ring (1, 0), which starts "3 255#0". The parameter line of ring
    // (1, 1) is two lines below it, after the first ring's index line.
    const std::string base = WriteModelBlock(SampleModel());
    std::vector<std::string> blockLines = Lines(base);
    std::size_t first = 0;
    while (first < blockLines.size() && blockLines[first].rfind("3 255#0", 0) != 0) ++first;
    // If no line starts that way, first equals the line count and this assertion stops the test
    // before any index is used.
    ASSERT_LT(first + 2, blockLines.size());
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> edited = blockLines;
        edited[first] = line;     // ring (1, 0)
        edited[first + 2] = line; // ring (1, 1)
        std::string text;
        for (const std::string& l : edited) text += l + "\r\n";
        ModelBlockResult r = ReadModelBlock(text, "tricky.kvx");
        ASSERT_TRUE(r.loaded()) << r.message;
        EXPECT_EQ(WriteModelBlock(r.model), text);

        // The two rings were read from identical lines. Overwriting the text slots of ring (1, 0)
        // must leave every slot of ring (1, 1) unchanged.
        const ParamSlots kept = r.model.bodies[1][1].params;
        for (const std::size_t k : {kSlotBrush, kSlotPen, kSlotGradient, kSlotLabelText})
            r.model.bodies[1][0].params[k] = std::string("changed");
        EXPECT_EQ(r.model.bodies[1][1].params, kept);
        // ParameterLine alone must rebuild the edited line exactly, without the rest of the block.
        EXPECT_EQ(ParameterLine(r.model.bodies[1][1].params) + "\r\n", edited[first + 2] + "\r\n");
    }
}

TEST(ModelBlock, ModelWithoutTopography) {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0.0, 1000.0, 0.0, 100.0});
    const std::string text = WriteModelBlock(m);
    const std::vector<std::string> l = Lines(text);
    // Without topography the flag line is "0 0" and the points line is empty. Reading gives
    // topoPresent 0 and writing gives the same text back.
    EXPECT_EQ(l[3], "0 0");
    EXPECT_EQ(l[4], "");
    const ModelBlockResult r = ReadModelBlock(text, "flat.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_EQ(r.model.topoPresent, 0);
    EXPECT_TRUE(r.model.topo.empty());
    EXPECT_EQ(WriteModelBlock(r.model), text);
}

TEST(ModelBlock, LineEndsBlanksAndTabsDoNotMatter) {
    const std::string text = WriteModelBlock(SampleModel());
    // Labels hold no literal blank, since blanks are written as 0xA6, so widening every blank
    // changes only separators and never an item.
    const std::string variants[] = {
        ReplaceAll(text, "\r\n", "\n"),
        ReplaceAll(ReplaceAll(text, " ", " \t  "), "\r\n", " \t\r\n"),
        ReplaceAll(text, "\r\n", "\t\n"),
        text.substr(0, text.size() - 2), // the end line without a line end
    };
    for (const std::string& v : variants) {
        const ModelBlockResult r = ReadModelBlock(v, "v.kvx");
        ASSERT_TRUE(r.loaded()) << r.message;
        // Every variant must be written back as the canonical CRLF text, so the reader keeps no
        // trace of blanks or line ends.
        EXPECT_EQ(WriteModelBlock(r.model), text);
    }
}

// A small hand-written block after two lines of survey data: the start line is line 3.
std::vector<std::string> SmallFile() {
    return {
        "start_d_grav",                // 1
        "",                            // 2
        "TeskPolyModelDescription2.0", // 3
        "0 0",                         // 4
        "0 100 0 50",                  // 5
        "0 0",                         // 6
        "",                            // 7
        "4",                           // 8
        "0 0 0 0 1",                   // 9
        "0 50 0 0 2",                  // 10
        "100 50 0 0 4",                // 11
        "100 0 0 0 5",                 // 12
        "2",                           // 13
        "1",                           // 14
        "-1 * * * 0 * * * 0",          // 15
        "0 1 2 3 0 3 2 1",             // 16
        "1",                           // 17
        "1 * * * 0 * * * 0 * 2.5",     // 18
        "0 1 2",                       // 19
        "EndPolyModelDescription2.0",  // 20
    };
}

std::vector<std::string> With(std::vector<std::string> lines, std::size_t lineNo,
                              const std::string& text) {
    // lineNo counts from 1, as in the comments of SmallFile. at() throws on a line past the end,
    // so a wrong number fails loudly.
    lines.at(lineNo - 1) = text;
    return lines;
}

TEST(ModelBlock, SmallHandWrittenBlock) {
    const ModelBlockResult r = ReadModelBlock(Join(SmallFile()), "small.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_EQ(r.model.box, (ModelBox{0, 100, 0, 50}));
    EXPECT_EQ(r.model.nodes[2].border, 4);
    EXPECT_EQ(r.model.bodies[1][0].nodes, (arofintM{0, 1, 2}));
    EXPECT_EQ(std::get<double>(r.model.bodies[1][0].params[kSlotDensity]), 2.5);
}

TEST(ModelBlock, DecimalCommasRoundingAndSkippedItems) {
    // Decimal commas are read: "100,5" becomes 100.5.
    auto lines = With(SmallFile(), 5, "0 100,5 0 50,25");
    lines = With(lines, 10, "1,5 50 1 2 2,0");
    // "x" and ";" are skipped and "2,4" becomes the index 2, so the ring reads 0 1 2 2.
    lines = With(lines, 19, "0 x 1 2,4 ; 2");
    const ModelBlockResult r = ReadModelBlock(Join(lines), "comma.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_EQ(r.model.box, (ModelBox{0, 100.5, 0, 50.25}));
    EXPECT_EQ(r.model.nodes[1].x, 1.5);
    EXPECT_EQ(r.model.nodes[1].fixed, 1);
    EXPECT_EQ(r.model.nodes[1].border, 2);
    EXPECT_EQ(r.model.bodies[1][0].nodes, (arofintM{0, 1, 2, 2}));
}

TEST(ModelBlock, StatusesComeFromTheRingsNotFromTheFile) {
    // Every status in the file is wrong (as a file written by hand or by another program may
    // have it): the reader takes the statuses the rings give, so that nothing judges the model
    // by a stale one.
    const ModelState m = SampleModel();
    std::vector<std::string> lines = Lines(WriteModelBlock(m));
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        // Replaces the status item, which sits between the last two blanks. A node with true
        // status 2 gets 0 and every other node gets 2, so no status in the file is right. For
        // example "... 1 1 0" becomes "... 1 2 0".
        std::string& line = lines.at(6 + i); // x z fixed status border
        const std::size_t borderAt = line.rfind(' ');
        const std::size_t statusAt = line.rfind(' ', borderAt - 1);
        line = line.substr(0, statusAt + 1) + std::to_string(m.nodes[i].status == 2 ? 0 : 2) +
               line.substr(borderAt);
    }
    const ModelBlockResult r = ReadModelBlock(Join(lines), "stale.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    ModelState fresh = r.model;
    // Recomputing statuses from all rings gives the reference that the reader's statuses must
    // match.
    for (int b = 0; b < static_cast<int>(fresh.bodies.size()); ++b)
        UpdateNodeStatuses(b, fresh.bodies, fresh.nodes);
    ASSERT_EQ(r.model.nodes.size(), m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        EXPECT_EQ(r.model.nodes[i].status, fresh.nodes[i].status) << "node " << i;
        EXPECT_EQ(r.model.nodes[i].status, m.nodes[i].status) << "node " << i;
    }
    // Since statuses are derived from the rings, the written block equals the original byte for
    // byte.
    EXPECT_EQ(WriteModelBlock(r.model), WriteModelBlock(m));
}

TEST(ModelBlock, FindingTheStartLine) {
    const std::string block = WriteModelBlock(SampleModel());
    // Survey sections and blank lines before the block.
    const std::string prefixed = "start_d_grav\r\n1 2 3\r\n\r\nend_d_grav\r\n\r\n" + block;
    EXPECT_TRUE(ReadModelBlock(prefixed, "f.kvx").loaded());
    // The marker anywhere in a line counts.
    EXPECT_TRUE(ReadModelBlock("  xx" + block, "f.kvx").loaded());

    const struct {
        std::string text;
        const char* why;
    } noBlock[] = {
        {"", "empty file"},
        {"start_d_grav\r\n1 2 3\r\nend_d_grav\r\n", "no start line"},
        {ReplaceAll(block, "TeskPolyModelDescription2.0", "TESKPOLYMODELDESCRIPTION2.0"),
         "letter case counts"},
        {"1 2\r\nTeskPolyModelDescription2.0", "start line is the last line"},
        {"1 2\r\nTeskPolyModelDescription2.0\r\n", "start line is the last line, with line end"},
    };
    // Each of these texts gives NoBlock with an empty message, so a file without a block is not
    // reported as an error.
    for (const auto& c : noBlock) {
        const ModelBlockResult r = ReadModelBlock(c.text, "f.kvx");
        EXPECT_EQ(r.status, ModelBlockStatus::NoBlock) << c.why;
        EXPECT_TRUE(r.message.empty());
    }
}

TEST(ModelBlock, MissingEndLineIsAccepted) {
    auto lines = SmallFile();
    lines.pop_back();
    const ModelBlockResult r = ReadModelBlock(Join(lines), "noend.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_FALSE(r.endLinePresent);
    // Both outcomes load. Only endLinePresent tells them apart.
    EXPECT_TRUE(ReadModelBlock(Join(SmallFile()), "end.kvx").endLinePresent);
}

TEST(ModelBlock, DamagedBlocksAreRefusedNamingFileAndLine) {
    const struct {
        // With 0 the file is cut to the number of lines that text names, so the block ends early.
        std::size_t line; // line to replace (0: keep only as many lines as text says)
        std::string text;
        std::size_t at; // expected line number in the message
        const char* reason;
    } cases[] = {
        {4, "0", 4, "spare pair needs 2 numbers, found 1"},
        {5, "0 100 0", 5, "model box needs 4 numbers"},
        {6, "1 2", 7, "topography points needs 4 numbers, found 0"},
        {6, "0 -1", 6, "negative topography point count"},
        {6, "0 1e300", 6, "out of range"},
        {8, "1000000000", 8, "node count is 1000000000 but only 12 lines follow"},
        {8, "-4", 8, "node count is negative"},
        {8, "3", 8, "4 corner nodes"},
        {8, "5", 13, "node line needs 5 numbers, found 1"},
        {9, "1e999 0 0 0 1", 9, "the number 1e999 is too large to be read"},
        {10, "0 50 0", 10, "node line needs 5 numbers, found 3"},
        {10, "0 50 0 0 1e12", 10, "out of range"},
        {13, "0", 13, "no body"},
        {13, "99999999999", 13, "out of range"},
        {13, "3", 20, "ring count of a body needs 1 number, found 0"},
        {14, "0", 14, "background body has no ring"},
        {17, "2", 17, "ring count of a body is 2 but only 3 lines follow"},
        {18, "1 * * * 1.5", 18, "item 4 (\"1.5\") is not an integer"},
        {15, "x", 15, "item 0"},
        {19, "0 1 4", 19, "ring node index 4 is outside the 4 nodes"},
        {19, "0 1 -1", 19, "ring node index -1"},
        {19, "0 1 1e40", 19, "ring node index"},
        {19, "0 1", 19, "a ring has 2 nodes"},
        {19, "", 19, "a ring has 0 nodes"},
        // Coordinates beyond the readable range (the formulas would not stay finite).
        {5, "0 1e152 0 50", 5, "the model box's bound 1e+152 m lies outside the coordinate range"},
        {5, "0 100 0 1.0000001e9", 5, "model box's bound"},
        {10, "-2e9 50 0 0 2", 10, "the node's x -2e+09 m lies outside"},
        {10, "0 1e300 0 0 2", 10, "the node's z 1e+300 m lies outside"},
        {0, "16", 17, "ends before the ring count of a body"},
        {0, "18", 17, "ring count of a body is 1 but only 1 line follows"},
    };
    // Every refusal must start with "bad.kvx, line N: ", contain the reason, and leave the model
    // not present and without nodes.
    for (const auto& c : cases) {
        std::vector<std::string> lines = SmallFile();
        if (c.line > 0) {
            lines = With(lines, c.line, c.text);
        } else {
            lines.resize(std::stoul(c.text));
        }
        const ModelBlockResult r = ReadModelBlock(Join(lines), "bad.kvx");
        EXPECT_EQ(r.status, ModelBlockStatus::Error) << c.reason;
        const std::string where = "bad.kvx, line " + std::to_string(c.at) + ": ";
        EXPECT_EQ(r.message.rfind(where, 0), 0u) << r.message << " / expected " << where;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_FALSE(r.model.present);
        EXPECT_TRUE(r.model.nodes.empty());
    }
}

TEST(ModelBlock, CoordinatesAtTheLimitAreRead) {
    std::vector<std::string> lines = With(SmallFile(), 5, "-1e9 1e9 -1e9 1e9");
    lines = With(lines, 6, "1 2");
    lines = With(lines, 7, "-1e9 1e9 1e9 -1e9");
    const ModelBlockResult r = ReadModelBlock(Join(lines), "limit.kvx");
    ASSERT_TRUE(r.loaded()) << r.message;
    EXPECT_EQ(r.model.box.right, 1e9);
    EXPECT_EQ(r.model.topo.back().z, -1e9);
}

TEST(ModelBlock, MemoryIsBoundedByTheBlockSize) {
    // Rings of three nodes with empty parameter lines: 8 bytes of text each, over 800 bytes of
    // memory. A block of 1 MB of them would take 100 MB: refused at the ring that passes the
    // bound, naming its line.
    const auto block = [](std::size_t rings) {
        // Background ring "0 1 2 3" with an empty parameter line, then body 1 with the given
        // number of three-node rings, each with an empty parameter line.
        std::string b = "TeskPolyModelDescription2.0\n0 0\n0 100 0 50\n0 0\n\n4\n"
                        "0 0 0 0 1\n0 50 0 0 2\n100 50 0 0 4\n100 0 0 0 5\n2\n1\n\n0 1 2 3\n";
        b += std::to_string(rings) + "\n";
        for (std::size_t i = 0; i < rings; ++i) b += "\n0 1 2\n";
        return b;
    };
    // 131072 such rings are under 1 MB of text but need far more memory, so the reader stops at
    // the ring that passes the bound.
    const ModelBlockResult big = ReadModelBlock(block(131072), "rings.kvx");
    EXPECT_EQ(big.status, ModelBlockStatus::Error);
    EXPECT_NE(big.message.find("MB of memory, too much for a block of its size"), std::string::npos)
        << big.message;
    // The same rings with the writer's 20 items per parameter line stay within the bound.
    ModelState m = ReadModelBlock(block(2), "two.kvx").model;
    ASSERT_TRUE(m.present);
    // Copies the first ring of body 1, so the written block has 131072 rings, each with a full
    // parameter line, and stays within the bound.
    m.bodies[1].resize(131072, m.bodies[1][0]);
    const ModelBlockResult written = ReadModelBlock(WriteModelBlock(m), "written.kvx");
    EXPECT_TRUE(written.loaded()) << written.message;
    // A small block of few rings is read whatever their lines hold (the bound has 1 MB to spare).
    EXPECT_TRUE(ReadModelBlock(block(1000), "small.kvx").loaded());
}

TEST(ModelBlock, BackgroundRingMayBeShortButMustPointAtNodes) {
    EXPECT_TRUE(ReadModelBlock(Join(With(SmallFile(), 16, "0 1")), "bg.kvx").loaded());
    EXPECT_EQ(ReadModelBlock(Join(With(SmallFile(), 16, "0 1 9")), "bg.kvx").status,
              ModelBlockStatus::Error);
}

// Every damaged text must give a clear error (naming the file and a line), no block, or a model
// whose indices are all usable. Nothing may crash or hang.
void ExpectCleanOutcome(const std::string& text, const char* what, std::size_t variant) {
    const ModelBlockResult r = ReadModelBlock(text, "damaged.kvx");
    // A loaded model must pass ModelIsSound and write back to some text. An error needs only the
    // file-and-line prefix. NoBlock needs no further check.
    switch (r.status) {
    case ModelBlockStatus::Loaded:
        EXPECT_TRUE(ModelIsSound(r.model)) << what << " " << variant;
        EXPECT_FALSE(WriteModelBlock(r.model).empty());
        break;
    case ModelBlockStatus::Error:
        EXPECT_EQ(r.message.rfind("damaged.kvx, line ", 0), 0u) << what << " " << r.message;
        break;
    case ModelBlockStatus::NoBlock:
        break;
    }
}

TEST(ModelBlockDamaged, TruncatedAtEveryLineAndEveryByte) {
    const std::string text = "end_config\r\n" + WriteModelBlock(SampleModel());
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t k = 0; k <= lines.size(); ++k) {
        const std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<long>(k));
        const ModelBlockResult r = ReadModelBlock(Join(kept), "cut.kvx");
        // With two lines or fewer the start line is missing or is the last line, which gives
        // NoBlock.
        if (k <= 2) {
            EXPECT_EQ(r.status, ModelBlockStatus::NoBlock) << k;
        } else if (k + 1 < lines.size()) {
            // Every line up to the last ring is needed.
            EXPECT_EQ(r.status, ModelBlockStatus::Error) << k;
            EXPECT_EQ(r.message.rfind("cut.kvx, line ", 0), 0u) << k << ": " << r.message;
        } else {
            ASSERT_TRUE(r.loaded()) << k;
            // Cutting only the end line still loads the model. The full text also reports the end
            // line.
            EXPECT_EQ(r.endLinePresent, k == lines.size());
        }
    }
    for (std::size_t n = 0; n <= text.size(); ++n) {
        ExpectCleanOutcome(text.substr(0, n), "cut at byte", n);
    }
}

TEST(ModelBlockDamaged, EveryByteChanged) {
    const std::string text = WriteModelBlock(SampleModel());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte in turn becomes each of these characters, and is then flipped in its high bit,
        // one change per text.
        for (char c : {'x', '9', '-', ' ', '\n', '\0', ','}) {
            std::string damaged = text;
            damaged[i] = c;
            ExpectCleanOutcome(damaged, "byte changed", i);
        }
        std::string flipped = text;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x80);
        ExpectCleanOutcome(flipped, "bit flipped", i);
    }
}

TEST(ModelBlockDamaged, HugeAndNegativeCounts) {
    const std::vector<std::string> lines = Lines(WriteModelBlock(SampleModel()));
    // The count lines: topography (3), nodes (5), bodies (19), rings of each body (20, 23, 28).
    const std::size_t countLines[] = {5, 19, 20, 23, 28};
    const char* counts[] = {"1000000000", "2147483647",           "2147483648", "-1", "-2147483648",
                            "1e300",      "99999999999999999999", "4,5e8",      "0,5"};
    for (std::size_t at : countLines) {
        for (const char* c : counts) {
            std::vector<std::string> damaged = lines;
            damaged[at] = c;
            ExpectCleanOutcome(Join(damaged), c, at);
        }
    }
    for (const char* c : counts) {
        std::vector<std::string> damaged = lines;
        damaged[3] = std::string("1 ") + c;
        ExpectCleanOutcome(Join(damaged), c, 3);
    }
    // A 1 KB file announcing a billion nodes is refused at once.
    std::string small =
        "TeskPolyModelDescription2.0\r\n0 0\r\n0 1 0 1\r\n0 0\r\n\r\n1000000000\r\n";
    small += std::string(1000, '\n');
    const ModelBlockResult r = ReadModelBlock(small, "huge.kvx");
    EXPECT_EQ(r.status, ModelBlockStatus::Error);
    EXPECT_EQ(r.message,
              "huge.kvx, line 6: the node count is 1000000000 but only 1000 lines follow");
}

TEST(ModelBlockDamaged, OutOfRangeIndices) {
    const std::vector<std::string> lines = Lines(WriteModelBlock(SampleModel()));
    // These are the index lines of the four rings. Each already ends in a blank, so appending adds
    // one more index. 13 equals the node count, so it lies just outside the valid indices 0 to 12.
    for (std::size_t at : {22u, 25u, 27u, 30u}) {
        for (const char* bad : {"13", "-1", "2147483647", "1e20", "-0,6"}) {
            std::vector<std::string> damaged = lines;
            damaged[at] += bad;
            const ModelBlockResult r = ReadModelBlock(Join(damaged), "idx.kvx");
            EXPECT_EQ(r.status, ModelBlockStatus::Error) << at << " " << bad;
            // at counts from 0, so the message names line at + 1.
            EXPECT_NE(r.message.find("idx.kvx, line " + std::to_string(at + 1) + ": ring node"),
                      std::string::npos)
                << r.message;
        }
    }
}

TEST(ModelBlockDamaged, BinaryGarbageAndRandomEdits) {
    // A fixed seed makes every run see the same garbage, so a failure can be repeated.
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string header = "TeskPolyModelDescription2.0\r\n";
    for (int n = 0; n < 300; ++n) {
        std::string garbage = header;
        const int length = std::uniform_int_distribution<int>(0, 3000)(rng);
        for (int i = 0; i < length; ++i) garbage += static_cast<char>(byte(rng));
        ExpectCleanOutcome(garbage, "garbage", static_cast<std::size_t>(n));
    }
    // Garbage made of the block's own alphabet goes deeper into the grammar.
    const std::string alphabet = "0123456789 -.,\t\r\n*E+1234";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 300; ++n) {
        // Valid spare, box and topography lines come first, so the garbage reaches the node count
        // and later parts of the grammar.
        std::string garbage = header + "0 0\r\n0 1 0 1\r\n0 0\r\n\r\n";
        const int length = std::uniform_int_distribution<int>(0, 2000)(rng);
        for (int i = 0; i < length; ++i) garbage += alphabet[pick(rng)];
        ExpectCleanOutcome(garbage, "alphabet garbage", static_cast<std::size_t>(n));
    }
    const std::string text = WriteModelBlock(SampleModel());
    std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
    for (int n = 0; n < 2000; ++n) {
        std::string damaged = text;
        const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = where(rng);
            // Each edit either replaces one character, erases up to 39 characters, or inserts one
            // character from the block's alphabet.
            switch (rng() % 3) {
            case 0:
                damaged[at] = alphabet[pick(rng)];
                break;
            case 1:
                // The length is clamped so the erase never runs past the end of the text.
                damaged.erase(at, std::min<std::size_t>(rng() % 40, damaged.size() - at));
                break;
            default:
                damaged.insert(at, 1, alphabet[pick(rng)]);
                break;
            }
            // Once the text is empty, no position can be drawn: a range from 0 to size - 1 would
            // be invalid. Otherwise the range is rebuilt for the new length.
            if (damaged.empty()) break;
            where = std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1);
        }
        ExpectCleanOutcome(damaged, "random edits", static_cast<std::size_t>(n));
        where = std::uniform_int_distribution<std::size_t>(0, text.size() - 1);
    }
}

} // namespace
} // namespace kv
