#pragma once
// The one-line text form of a font, as the section view's settings line and the chart settings
// in the settings file store it. Eleven fields joined by "^", so the text holds no blank:
//
//   charset ^ colour ^ height ^ spacing ^ size ^ ppi ^ 0 ^ pitch ^ gradient ^ style ^ name
//
// charset 0..255 (Qt picks scripts itself: written as 1, the default set, and not read);
// colour a Windows colour value 0x00BBGGRR; height the character height in pixels at `ppi`,
// negative; spacing the letter spacing in pixels; size in points; ppi pixels per inch (96);
// a reserved 0; pitch 0 default, 1 variable, 2 fixed; the font's gradient in the gradient text
// form (io/styletext.h, fields joined by "$"; written as the default, not read); style four
// characters "0" or "1" for bold, italic, underline and strike-out; the family name with every
// blank written as "*".

#include <QFont>
#include <QString>

#include <cstdint>

namespace kv {

struct FontWithColor {
    QFont font;
    std::int32_t color = 0; // Windows colour value
};

QString FontText(const QFont& font, std::int32_t color);

// Reads the fields the text has into `font` (and its colour); a field that does not read, or a
// size beyond 1 to 200 points, keeps the value it had. The size comes from the size in points, or
// from a negative height and the pixels per inch when the size is missing or 0. False when the text
// holds no field at all.
bool ReadFontText(const QString& text, FontWithColor& font);

} // namespace kv
