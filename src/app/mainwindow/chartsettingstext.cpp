/*
 * Turns a chart axis or a series' look into a "name=value; name=value" text and back. Writing goes
 * through Writer, which formats each value and escapes it: numbers use the shortest round-trip
 * form, colours are Windows colour numbers, and pen and fill styles are words. Reading first
 * builds a Reader, a table of values keyed by lower-case name. The Read functions then pull items
 * through typed setters, each of which leaves its target untouched when the item is missing or
 * does not read. Paired values such as minimum and maximum are read into copies and applied only
 * together.
 */
#include "mainwindow/chartsettingstext.h"

#include "numerics/arrays.h"
#include "numerics/numbers.h"
#include "plot/stylenames.h"
#include "section/fonttext.h"
#include "section/shapestyle.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kv {

namespace {

// A value missing from the table is written as the first entry's word, so the writer only produces
// words the reader knows.
template <class T, size_t N> const char* nameOf(const std::array<StyleName<T>, N>& table, T value) {
    for (const StyleName<T>& n : table)
        if (n.value == value) return n.key;
    return table.front().key;
}

// The match ignores case. An unknown word gives nullopt, and the caller then keeps its current
// style.
template <class T, size_t N>
std::optional<T> valueOf(const std::array<StyleName<T>, N>& table, const QString& name) {
    for (const StyleName<T>& n : table)
        if (name.compare(QLatin1String(n.key), Qt::CaseInsensitive) == 0) return n.value;
    return std::nullopt;
}

// Each character is handled once, so "a;b%" becomes "a%3Bb%25". A one-character value counts as
// both ends. Other characters, non-ASCII letters included, pass through unchanged, and the
// reader's percent-decoding leaves them as they are.
QString escaped(const QString& value) {
    QString s;
    s.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // The reader trims the blanks round a value (those of the "; " between items): blanks at
        // either end of the value itself are written escaped, so that they read back.
        const bool end = i == 0 || i == value.size() - 1;
        if (end && c.isSpace())
            s += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
        else if (c == QLatin1Char('%'))
            s += QStringLiteral("%25");
        else if (c == QLatin1Char(';'))
            s += QStringLiteral("%3B");
        else if (c == QLatin1Char('\n'))
            s += QStringLiteral("%0A");
        else if (c == QLatin1Char('\r'))
            s += QStringLiteral("%0D");
        else
            s += c;
    }
    return s;
}

// Decodes each %XX over the UTF-8 bytes, so a multi-byte escape of a blank at an end rebuilds the
// same character.
QString unescaped(const QString& value) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toUtf8()));
}

// The items of a form, written in order.
class Writer {
public:
    // Only the value is escaped, so every name passed here must itself be free of "=" and ";".
    void text(const char* name, const QString& value) {
        m_items << QLatin1String(name) + QLatin1Char('=') + escaped(value);
    }
    // std::to_chars without a format gives the shortest text that reads back to the same double,
    // always with "." as the decimal point, so 2.5 becomes "2.5" and 1000 becomes "1000". 32
    // characters hold any double.
    void number(const char* name, double v) {
        std::array<char, 32> buf{};
        const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
        text(name, QString::fromLatin1(buf.data(), r.ptr - buf.data()));
    }
    void flag(const char* name, bool on) {
        text(name, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void color(const char* name, const QColor& c) {
        text(name, QString::number(QColorToWinColor(c)));
    }
    // Writes three items named after the prefix: with "line" they are linecolor, linestyle and
    // linewidth.
    void pen(const char* prefix, const QPen& p) {
        const QString pre = QLatin1String(prefix);
        text(qPrintable(pre + QStringLiteral("color")),
             QString::number(QColorToWinColor(p.color())));
        text(qPrintable(pre + QStringLiteral("style")),
             QLatin1String(nameOf(kPenStyleNames, p.style())));
        number(qPrintable(pre + QStringLiteral("width")), p.widthF());
    }
    // The colour item is named by the prefix alone ("fill") and the style item by prefix +
    // "style". Any style other than NoBrush is written "solid", so a patterned fill reads back as
    // solid.
    void brush(const char* prefix, const QBrush& b) {
        const QString pre = QLatin1String(prefix);
        text(qPrintable(pre), QString::number(QColorToWinColor(b.color())));
        text(qPrintable(pre + QStringLiteral("style")),
             b.style() == Qt::NoBrush ? QStringLiteral("none") : QStringLiteral("solid"));
    }
    void font(const char* name, const QFont& f, const QColor& c) {
        text(name, FontText(f, QColorToWinColor(c)));
    }
    // The blank after each ";" is trimmed away by the reader.
    QString result() const { return m_items.join(QStringLiteral("; ")); }

private:
    QStringList m_items;
};

// The items of a text by name; each setter changes its target only when the value reads.
class Reader {
public:
    // Splitting on every ";" is possible because the writer escapes ";" inside values. Items
    // without "=", or with "=" first (an empty name), are skipped. A repeated name keeps its last
    // value. Values are trimmed before unescaping, so blanks written escaped at the ends survive.
    explicit Reader(const QString& text) {
        for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            m_items.insert(item.left(eq).trimmed().toLower(),
                           unescaped(item.mid(eq + 1).trimmed()));
        }
    }
    std::optional<QString> text(const QString& name) const {
        const auto it = m_items.find(name);
        if (it == m_items.end()) return std::nullopt;
        return *it;
    }
    // A result of kMissing from ParseFloat, an infinity or a NaN all count as not read.
    std::optional<double> number(const QString& name) const {
        const std::optional<QString> t = text(name);
        if (!t) return std::nullopt;
        const QByteArray bytes = t->toLatin1();
        const double v = ParseFloat(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (v == kMissing || !std::isfinite(v)) return std::nullopt;
        return v;
    }
    void read(const char* name, double& target) const {
        if (const auto v = number(QLatin1String(name))) target = *v;
    }
    // The range check comes before rounding, so a value beyond int is ignored rather than
    // overflowing. 2.5 rounds to 3.
    void read(const char* name, int& target) const {
        if (const auto v = number(QLatin1String(name)))
            if (*v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
                target = static_cast<int>(std::lround(*v));
    }
    // Only exactly "1" or "0" change the flag; "true" or "2" leave it as it was.
    void read(const char* name, bool& target) const {
        if (const auto t = text(QLatin1String(name))) {
            if (*t == QLatin1String("1")) target = true;
            if (*t == QLatin1String("0")) target = false;
        }
    }
    void read(const char* name, QString& target) const {
        if (const auto t = text(QLatin1String(name))) target = *t;
    }
    // Negative values and values above 24 bits are rejected. A fractional value is truncated by
    // the cast.
    void color(const QString& name, QColor& target) const {
        if (const auto v = number(name))
            if (*v >= 0 && *v <= 0xFFFFFF) target = WinColorToQColor(static_cast<std::int32_t>(*v));
    }
    void color(const char* name, QColor& target) const { color(QLatin1String(name), target); }
    // The colour is read into a copy and set back. The style must be a known word, and the width
    // is kept within 0..100.
    void pen(const char* prefix, QPen& p) const {
        const QString pre = QLatin1String(prefix);
        QColor c = p.color();
        color(pre + QStringLiteral("color"), c);
        p.setColor(c);
        if (const auto t = text(pre + QStringLiteral("style")))
            if (const auto style = valueOf(kPenStyleNames, *t)) p.setStyle(*style);
        if (const auto w = number(pre + QStringLiteral("width")))
            if (*w >= 0 && *w <= 100) p.setWidthF(*w);
    }
    // Colour and style are read separately, then the brush is rebuilt. A brush without fill still
    // gets the colour set on it, so the colour is written back and kept even while the fill is
    // off. An unknown style word keeps the current style.
    void brush(const char* prefix, QBrush& b) const {
        const QString pre = QLatin1String(prefix);
        QColor c = b.color();
        color(pre, c);
        Qt::BrushStyle style = b.style();
        if (const auto t = text(pre + QStringLiteral("style"))) {
            if (*t == QLatin1String("none")) style = Qt::NoBrush;
            if (*t == QLatin1String("solid")) style = Qt::SolidPattern;
        }
        b = style == Qt::NoBrush ? QBrush(Qt::NoBrush) : QBrush(c, style);
        if (style == Qt::NoBrush) b.setColor(c);
    }
    // With no colour target, 0 is passed in and the colour read from the font text is dropped. The
    // font changes only when ReadFontText accepts the whole text.
    void font(const char* name, QFont& f, QColor* c = nullptr) const {
        const auto t = text(QLatin1String(name));
        if (!t) return;
        FontWithColor fc{f, c ? QColorToWinColor(*c) : 0};
        if (!ReadFontText(*t, fc)) return;
        f = fc.font;
        if (c) *c = WinColorToQColor(fc.color);
    }

private:
    QHash<QString, QString> m_items;
};

} // namespace

// Both fonts are written with the axis colour. Reading them takes no colour, so the axis colour
// comes from the "color" item alone.
QString AxisSettingsText(const PlotAxis& a) {
    Writer w;
    w.number("minimum", a.minimum);
    w.number("maximum", a.maximum);
    w.flag("inverted", a.inverted);
    w.flag("automatic", a.automatic);
    w.flag("visible", a.visible);
    w.flag("labels", a.labelsVisible);
    w.text("title", a.title);
    w.number("linewidth", a.lineWidth);
    w.color("color", a.color);
    w.flag("grid", a.grid);
    w.color("gridcolor", a.gridColor);
    w.number("start", a.startPercent);
    w.number("end", a.endPercent);
    w.font("labelfont", a.labelFont, a.color);
    w.font("titlefont", a.titleFont, a.color);
    w.number("ticklength", a.tickLength);
    return w.result();
}

// Minimum and maximum are applied together and only as a true range. For example, with a stored
// 0..1000 and a text holding only "maximum=-5", the check -5 < 0 fails and 0..1000 stays. Equal
// values are refused as well.
void ReadAxisSettings(const QString& text, PlotAxis& a) {
    const Reader r(text);
    double minimum = a.minimum;
    double maximum = a.maximum;
    r.read("minimum", minimum);
    r.read("maximum", maximum);
    // A range that is not one keeps the old range.
    if (minimum < maximum) {
        a.minimum = minimum;
        a.maximum = maximum;
    }
    r.read("inverted", a.inverted);
    r.read("automatic", a.automatic);
    r.read("visible", a.visible);
    r.read("labels", a.labelsVisible);
    r.read("title", a.title);
    double lineWidth = a.lineWidth;
    r.read("linewidth", lineWidth);
    if (lineWidth >= 0 && lineWidth <= 100) a.lineWidth = lineWidth;
    r.color("color", a.color);
    r.read("grid", a.grid);
    r.color("gridcolor", a.gridColor);
    double start = a.startPercent;
    double end = a.endPercent;
    r.read("start", start);
    r.read("end", end);
    // Both percents are applied only as an ordered pair inside 0..100. For example, start=20 with
    // end=10 keeps the old pair.
    if (0 <= start && start < end && end <= 100) {
        a.startPercent = start;
        a.endPercent = end;
    }
    r.font("labelfont", a.labelFont);
    r.font("titlefont", a.titleFont);
    // Read as an int and kept only within 0..100.
    int tick = a.tickLength;
    r.read("ticklength", tick);
    if (tick >= 0 && tick <= 100) a.tickLength = tick;
}

// "line" is both the visibility flag and the pen prefix. The pen items are linecolor, linestyle
// and linewidth, so the names never clash.
QString SeriesSettingsText(const PlotSeries& s) {
    Writer w;
    w.flag("line", s.lineVisible);
    w.pen("line", s.pen);
    w.brush("fill", s.brush);
    w.text("marker", QLatin1String(nameOf(kMarkerShapeNames, s.marker.shape)));
    w.number("markerwidth", s.marker.horizSize);
    w.number("markerheight", s.marker.vertSize);
    w.pen("markerline", s.marker.pen);
    w.brush("markerfill", s.marker.brush);
    w.flag("marks", s.marksVisible);
    w.font("marksfont", s.marksFont, s.marksColor);
    return w.result();
}

void ReadSeriesSettings(const QString& text, PlotSeries& s) {
    const Reader r(text);
    r.read("line", s.lineVisible);
    r.pen("line", s.pen);
    r.brush("fill", s.brush);
    if (const auto t = r.text(QStringLiteral("marker")))
        if (const auto shape = valueOf(kMarkerShapeNames, *t)) s.marker.shape = *shape;
    // Each marker size is checked on its own within 0..100 and written through its pointer.
    for (auto [name, size] : {std::pair{"markerwidth", &s.marker.horizSize},
                              std::pair{"markerheight", &s.marker.vertSize}}) {
        double v = *size;
        r.read(name, v);
        if (v >= 0 && v <= 100) *size = v;
    }
    r.pen("markerline", s.marker.pen);
    r.brush("markerfill", s.marker.brush);
    r.read("marks", s.marksVisible);
    r.font("marksfont", s.marksFont, &s.marksColor);
}

// A kind outside the listed cases falls back to "Line".
QString SeriesTypeName(SeriesKind kind) {
    switch (kind) {
    case SeriesKind::Line:
        return QStringLiteral("Line");
    case SeriesKind::Point:
        return QStringLiteral("Point");
    case SeriesKind::Area:
        return QStringLiteral("Area");
    case SeriesKind::Polygon:
        return QStringLiteral("Polygon");
    }
    return QStringLiteral("Line");
}

} // namespace kv
