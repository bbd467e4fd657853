// The number-line test that lets the section searches skip the data lines.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/surveymarkers.h"

namespace kv {
namespace {

// The bytes the test expects IsPlainNumberLine to accept: digits, space, tab, carriage return,
// point, comma, both signs and either exponent letter.
bool PlainByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\r' || c == '.' || c == ',' ||
           c == '-' || c == '+' || c == 'E' || c == 'e';
}

TEST(IsPlainNumberLine, EveryByteAtEveryPlaceOfLinesOfEveryLength) {
    // Holds every accepted kind of byte: both decimal marks, both exponent letters, both signs, a
    // tab and a trailing CR. Each prefix of it, the empty one included, must pass.
    const std::string plain = "-1.99919983996799E+0003  0,5e-3\t+7.25 \r";
    for (std::size_t length = 0; length <= plain.size(); ++length) {
        const std::string line = plain.substr(0, length);
        EXPECT_TRUE(IsPlainNumberLine(line)) << '"' << line << '"';
        for (std::size_t at = 0; at < length; ++at) {
            for (int c = 0; c < 256; ++c) {
                std::string changed = line;
                changed[at] = static_cast<char>(c);
                // One changed byte at any place decides the result alone, so a single byte outside
                // the set, NUL included, rejects the whole line. ASSERT stops at the first
                // mismatch instead of reporting thousands.
                ASSERT_EQ(IsPlainNumberLine(changed), PlainByte(static_cast<unsigned char>(c)))
                    << "byte " << c << " at " << at << " of a line of " << length;
            }
        }
    }
}

// A marker name, a word among numbers and a slash after nine numbers each contain a byte outside
// the set.
TEST(IsPlainNumberLine, MarkerLinesAreNot) {
    for (std::string_view line : {"start_d_grav", "end_d_mag", "start_topo#", "1 2 3 x",
                                  "1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 /"})
        EXPECT_FALSE(IsPlainNumberLine(line)) << line;
}

} // namespace
} // namespace kv
