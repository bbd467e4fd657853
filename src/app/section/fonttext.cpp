/*
 * Writes a font and its colour as one record of eleven '^'-separated fields and reads such records
 * back into a FontWithColor. The size is written both as whole points and as a negative pixel
 * height at 96 pixels per inch, the style as four 0/1 flags, and the family with its spaces
 * replaced by '*'. ReadFontText starts from the font already in out, changes only the properties
 * that differ, and leaves a property alone when its field is missing, unreadable or out of range.
 */
#include "section/fonttext.h"

#include "io/styletext.h"
#include "numerics/numbers.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

namespace kv {

namespace {

constexpr int kPixelsPerInch = 96;
constexpr int kDefaultCharset = 1;
constexpr int kVariablePitch = 1;
constexpr int kFixedPitch = 2;
// Sizes beyond these are damaged values.
constexpr double kMinPoints = 1;
constexpr double kMaxPoints = 200;
constexpr int kMaxSpacing = 100; // pixels

std::optional<int> readInt(const QString& field) {
    const QByteArray bytes = field.trimmed().toLatin1();
    // Fields pass through the general number parser, so text such as "12.6" is accepted and
    // rounded to 13; unreadable or out-of-int-range text gives nullopt.
    const double v = ParseFloat(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (v == kMissing || !std::isfinite(v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(std::lround(v));
}

} // namespace

QString FontText(const QFont& font, std::int32_t color) {
    const double points =
        font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / kPixelsPerInch;
    const int size = static_cast<int>(std::lround(points));
    // The height of the size written, so that the two fields agree: a font read from a height
    // alone (a fractional size) is written as it reads back.
    const int height = -static_cast<int>(std::lround(size * kPixelsPerInch / 72.0));
    // Only absolute spacing is written; any other spacing type is written as 0.
    const int spacing = font.letterSpacingType() == QFont::AbsoluteSpacing
                            ? static_cast<int>(std::lround(font.letterSpacing()))
                            : 0;
    const int pitch = font.fixedPitch() ? kFixedPitch : 0;
    QString style;
    for (bool on : {font.bold(), font.italic(), font.underline(), font.strikeOut()})
        style += on ? QLatin1Char('1') : QLatin1Char('0');
    QString name = font.family();
    name.replace(QLatin1Char(' '), QLatin1Char('*'));
    const QStringList fields{QString::number(kDefaultCharset),
                             QString::number(color),
                             QString::number(height),
                             QString::number(spacing),
                             QString::number(size),
                             QString::number(kPixelsPerInch),
                             QStringLiteral("0"),
                             QString::number(pitch),
                             QString::fromStdString(EncodeGradient(GradientText{})),
                             style,
                             name};
    return fields.join(QLatin1Char('^'));
}

bool ReadFontText(const QString& text, FontWithColor& out) {
    QString spaced = text;
    spaced.replace(QLatin1Char('^'), QLatin1Char(' '));
    // Both '^' and spaces split the fields; the '*' written in place of spaces keeps a family name
    // as one field.
    const QStringList f = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.isEmpty()) return false;
    auto field = [&f](int i) { return i < f.size() ? readInt(f[i]) : std::nullopt; };
    QFont& font = out.font;
    if (const auto c = field(1)) out.color = *c;
    const auto height = field(2);
    const auto spacing = field(3);
    const auto size = field(4);
    const auto ppi = field(5);
    // Only what differs is set, so that a font read back equals the font written.
    double points = font.pointSizeF();
    // The point size wins when it is positive; otherwise a negative height is converted at the
    // stored pixels per inch, so -16 at 96 gives 12 points.
    if (size && *size > 0) {
        points = *size;
    } else if (height && *height < 0) {
        const int dpi = ppi && *ppi > 0 ? *ppi : kPixelsPerInch;
        points = -*height * 72.0 / dpi;
    }
    // Sizes outside 1..200 points are ignored and the font keeps its size.
    if (points >= kMinPoints && points <= kMaxPoints && points != font.pointSizeF())
        font.setPointSizeF(points);
    // Spacing beyond 100 pixels either way is ignored; it is set when the value differs or when a
    // non-zero value is stored under another spacing type.
    if (spacing && std::abs(*spacing) <= kMaxSpacing &&
        (*spacing != font.letterSpacing() ||
         (*spacing != 0 && font.letterSpacingType() != QFont::AbsoluteSpacing)))
        font.setLetterSpacing(QFont::AbsoluteSpacing, *spacing);
    if (const auto pitch = field(7)) {
        // Any pitch other than the two constants, such as the 0 that FontText writes for a
        // variable-pitch font, leaves the flag as it is.
        if (*pitch == kFixedPitch && !font.fixedPitch()) font.setFixedPitch(true);
        if (*pitch == kVariablePitch && font.fixedPitch()) font.setFixedPitch(false);
    }
    if (f.size() > 9) {
        const QString& style = f[9];
        // A missing flag character reads as off.
        auto flag = [&style](int i) { return i < style.size() && style[i] == QLatin1Char('1'); };
        if (font.bold() != flag(0)) font.setBold(flag(0));
        if (font.italic() != flag(1)) font.setItalic(flag(1));
        if (font.underline() != flag(2)) font.setUnderline(flag(2));
        if (font.strikeOut() != flag(3)) font.setStrikeOut(flag(3));
    }
    if (f.size() > 10) {
        QString name = f[10];
        name.replace(QLatin1Char('*'), QLatin1Char(' '));
        if (name != font.family()) font.setFamily(name);
    }
    // Any non-empty record counts as read, even if no property was changed.
    return true;
}

} // namespace kv
