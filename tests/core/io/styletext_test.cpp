/*
 * Checks the text forms of brush, pen and gradient styles. Each form is a row of integer fields
 * joined by its own separator ('#', '&' or '$'). Decoding yields BrushText, PenText or
 * GradientText inside an optional that is empty on failure, so each result is tested before it is
 * dereferenced. The default texts must survive a decode followed by an encode unchanged, and they
 * must equal the encoding of each value type's default-constructed value.
 */
#include "io/styletext.h"

#include <gtest/gtest.h>

#include "model/model.h"

namespace kv {
namespace {

TEST(StyleText, DefaultsRoundTripByteForByte) {
    const auto brush = DecodeBrush(kDefaultBrushText);
    const auto pen = DecodePen(kDefaultPenText);
    const auto gradient = DecodeGradient(kDefaultGradientText);
    ASSERT_TRUE(brush && pen && gradient);
    EXPECT_EQ(EncodeBrush(*brush), kDefaultBrushText);
    EXPECT_EQ(EncodePen(*pen), kDefaultPenText);
    EXPECT_EQ(EncodeGradient(*gradient), kDefaultGradientText);
    // The value types' own defaults are the same texts.
    EXPECT_EQ(EncodeBrush(BrushText{}), kDefaultBrushText);
    EXPECT_EQ(EncodePen(PenText{}), kDefaultPenText);
    EXPECT_EQ(EncodeGradient(GradientText{}), kDefaultGradientText);
}

TEST(StyleText, FieldsInOrder) {
    // Fields fill the aggregate's members in declaration order, so each expected value is braced
    // in the same order as the text.
    const auto pen = DecodePen("255&1&2&0&3&4&5");
    ASSERT_TRUE(pen);
    EXPECT_EQ(*pen, (PenText{255, 1, 2, 0, kPenDashDot, 4, 5}));

    const auto gradient = DecodeGradient("10$1$-20$65280$16711680$30$255$1");
    ASSERT_TRUE(gradient);
    EXPECT_EQ(*gradient, (GradientText{10, 1, -20, 65280, 16711680, 30, 255, 1}));

    const auto brush = DecodeBrush("32768#7");
    ASSERT_TRUE(brush);
    EXPECT_EQ(*brush, (BrushText{32768, kBrushDiagonalCross}));
    // Encoding writes plain decimal integers, and a negative field keeps its sign.
    EXPECT_EQ(EncodeBrush(BrushText{-1, 0}), "-1#0");
}

TEST(StyleText, DecodingIsLenientAboutBlanksButNeedsEveryField) {
    // Blanks and tabs around each field are trimmed before parsing. Too few fields, an empty text
    // or a non-numeric field gives an empty optional.
    EXPECT_EQ(DecodeBrush(" 255 #\t6 "), (BrushText{255, 6}));
    EXPECT_EQ(DecodeBrush("255#6#99"), (BrushText{255, 6})); // extra fields are ignored
    EXPECT_FALSE(DecodeBrush("255"));
    EXPECT_FALSE(DecodeBrush(""));
    EXPECT_FALSE(DecodePen("8421504&0&0&1&0&4"));  // six of seven fields
    EXPECT_FALSE(DecodeGradient(kDefaultPenText)); // wrong separator: one token, not a number
    EXPECT_FALSE(DecodeBrush("abc#def"));
}

} // namespace
} // namespace kv
