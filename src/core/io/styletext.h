#pragma once
// One-line text forms of a fill brush, an outline pen and a fill gradient, as stored in the
// parameter slots 1, 2 and 3 of a polygon (and with them in the model block and the settings
// file). Each form is a list of decimal integers joined by one separator character and holds no
// blank, so it stays one item of a parameter line:
//
//   brush     "colour#style"                                          separator '#'
//   pen       "colour&smalldots&endstyle&visible&style&mode&width"    separator '&'
//   gradient  "balance$direction$radialx$midcolour$endcolour$radialy$startcolour$visible"
//                                                                     separator '$'
//
// Colours are Windows colour values 0x00BBGGRR; flags are 0 or 1; the pen width is in pixels.
// Decoding turns every separator into a blank and reads the integers in the order above (runs of
// blanks and tabs are accepted, "," is read as a decimal point and the value rounded); it refuses
// a text with fewer integers than the form has fields. Integers beyond the last field are
// ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

enum BrushStyleKind : std::int32_t {
    kBrushSolid = 0,
    kBrushClear = 1,
    kBrushHorizontal = 2,
    kBrushVertical = 3,
    kBrushForwardDiagonal = 4,
    kBrushBackwardDiagonal = 5,
    kBrushCross = 6,
    kBrushDiagonalCross = 7,
};

enum PenStyleKind : std::int32_t {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNone = 5,
    kPenInsideFrame = 6,
};

// The defaults are those of a new polygon (see kDefaultBrushText and friends in model/model.h).
struct BrushText {
    std::int32_t color = 16777215; // white
    std::int32_t style = kBrushClear;
    friend bool operator==(const BrushText&, const BrushText&) = default;
};

struct PenText {
    std::int32_t color = 8421504; // grey
    std::int32_t smallDots = 0;
    std::int32_t endStyle = 0;
    std::int32_t visible = 1;
    std::int32_t style = kPenSolid;
    std::int32_t mode = 4;
    std::int32_t width = 1; // pixels
    friend bool operator==(const PenText&, const PenText&) = default;
};

struct GradientText {
    std::int32_t balance = 50;
    std::int32_t direction = 0;
    std::int32_t radialX = 0;
    std::int32_t midColor = 65535;    // yellow
    std::int32_t endColor = 16711680; // blue
    std::int32_t radialY = 0;
    std::int32_t startColor = 255; // red
    std::int32_t visible = 0;
    friend bool operator==(const GradientText&, const GradientText&) = default;
};

std::string EncodeBrush(const BrushText& brush);
std::string EncodePen(const PenText& pen);
std::string EncodeGradient(const GradientText& gradient);

// nullopt when the text holds fewer integers than the form's fields.
std::optional<BrushText> DecodeBrush(std::string_view text);
std::optional<PenText> DecodePen(std::string_view text);
std::optional<GradientText> DecodeGradient(std::string_view text);

} // namespace kv
