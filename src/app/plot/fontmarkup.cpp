/*
 * Turns the small font markup of chart texts into runs of one font each and lays those runs out
 * side by side on one baseline. parseFontMarkup walks the text once. It keeps the current font
 * state and a stack of states: an opening font tag pushes the state and a closing one pops it.
 * Whenever the state changes, the characters gathered so far are flushed as a run. RichText then
 * builds each run's QFont from the base font, measures it on the given paint device and records
 * its x offset, so draw and drawVertical only replay those parts. Family lookups go through one
 * function-local cache shared by every RichText.
 */
#include "plot/fontmarkup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>

namespace kv {

QChar symbolToGreek(QChar c) {
    // The Symbol font's letters A..Z and a..z, in the font's own order.
    static const char16_t upper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static const char16_t lower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    const char16_t u = c.unicode();
    // The offset from 'A' or 'a' indexes the matching table directly. Characters outside the two
    // ASCII letter ranges, digits and punctuation included, pass through unchanged.
    if (u >= u'A' && u <= u'Z') return QChar(upper[u - u'A']);
    if (u >= u'a' && u <= u'z') return QChar(lower[u - u'a']);
    return c;
}

double markupSizeFactor(int sizeStep) {
    // HTML font sizes 1..7 in points, with 3 as the base size.
    static constexpr std::array<double, 7> points{8, 10, 12, 14, 18, 24, 36};
    // The step is added to the base step 3 and clamped to 1..7, so a step beyond the scale gives
    // its smallest or largest size. For example, -2 gives index 0 and 8/12 = 2/3, +1 gives 14/12,
    // and -5 clamps to the same 2/3 as -2.
    const int index = std::clamp(3 + sizeStep, 1, 7) - 1;
    return points[static_cast<size_t>(index)] / points[2];
}

namespace {

// Whether the machine has a font family. Asking the font database resolves aliases through the
// system's font configuration, which is slow enough to show in every repaint, so the answers are
// remembered for the run (fonts installed while the program runs are seen after a restart).
// Used from the GUI thread only.
bool hasFontFamily(const QString& name) {
    static QHash<QString, bool> known;
    // Keys are lower-cased so that spellings differing only in case share one entry. The database
    // is asked only the first time, with the name as written.
    const QString key = name.toLower();
    auto it = known.constFind(key);
    if (it == known.constEnd()) it = known.insert(key, QFontDatabase::hasFamily(name));
    return it.value();
}

// The font in effect at a point of the text. A flushed run copies it, and an opening tag pushes
// the previous one onto the stack.
struct RunState {
    QString fontName;
    int sizeStep = 0;
    bool symbol = false;
    QColor color;
};

// Parses the attributes of a "<font ...>" tag body (the text between "<font" and ">").
// Returns false when the body is not a list of key=value pairs.
bool parseFontAttributes(const QString& body, RunState& state) {
    // Reads key=value pairs one at a time: spaces, then a key up to '=' or a space, optional
    // spaces around '=', then a quoted value up to the matching quote or a bare value up to the
    // next space. Running out of text between two pairs is success, so an empty body is accepted.
    int i = 0;
    const int n = static_cast<int>(body.size());
    while (true) {
        while (i < n && body[i].isSpace()) ++i;
        if (i >= n) return true;
        const int keyStart = i;
        while (i < n && body[i] != u'=' && !body[i].isSpace()) ++i;
        const QString key = body.mid(keyStart, i - keyStart).toLower();
        while (i < n && body[i].isSpace()) ++i;
        // A key with no '=' after it, or an '=' with no key before it, rejects the whole tag, and
        // the caller then draws the tag as text.
        if (i >= n || body[i] != u'=' || key.isEmpty()) return false;
        ++i;
        while (i < n && body[i].isSpace()) ++i;
        QString value;
        if (i < n && (body[i] == u'"' || body[i] == u'\'')) {
            const QChar quote = body[i++];
            const int close = static_cast<int>(body.indexOf(quote, i));
            // A quote that is never closed rejects the tag.
            if (close < 0) return false;
            value = body.mid(i, close - i);
            i = close + 1;
        } else {
            const int valueStart = i;
            while (i < n && !body[i].isSpace()) ++i;
            value = body.mid(valueStart, i - valueStart);
        }
        if (key == u"name" || key == u"face") {
            state.fontName = value.trimmed();
            // Only the family named symbol switches the Greek letters on. Any other name switches
            // them off again, even inside a Symbol run.
            state.symbol = state.fontName.compare(u"symbol", Qt::CaseInsensitive) == 0;
        } else if (key == u"size") {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (!ok) return false;
            // toInt accepts a leading sign, so "+1" and "-2" are relative steps used as they are,
            // while "5" is absolute and becomes 5 - 3 = 2 steps. A non-number such as "big"
            // rejects the tag.
            const bool relative = value.startsWith(u'+') || value.startsWith(u'-');
            state.sizeStep = relative ? v : v - 3;
        } else if (key == u"color") {
            QColor c(value);
            // An unparsable colour keeps the previous colour rather than rejecting the tag, unlike
            // a bad size.
            if (c.isValid()) state.color = c;
        }
        // Other attributes are ignored, as a browser would.
    }
}

} // namespace

QVector<MarkupRun> parseFontMarkup(const QString& markup) {
    QVector<MarkupRun> runs;
    QVector<RunState> stack;
    RunState state;
    QString text;

    // Closes the gathered characters as a run with the state they were written in, so every state
    // change must come after a flush.
    auto flush = [&] {
        if (text.isEmpty()) return;
        MarkupRun run;
        run.text = text;
        run.fontName = state.fontName;
        run.sizeStep = state.sizeStep;
        run.symbol = state.symbol;
        run.color = state.color;
        runs.push_back(run);
        text.clear();
    };
    // Symbol letters are converted as they are read, so a run's text is already Greek when it is
    // stored.
    auto append = [&](QChar c) { text.append(state.symbol ? symbolToGreek(c) : c); };

    const int n = static_cast<int>(markup.size());
    for (int i = 0; i < n;) {
        const QChar c = markup[i];
        if (c == u'&') {
            static const std::array<std::pair<const char16_t*, char16_t>, 3> entities{
                {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}}};
            bool matched = false;
            for (const auto& [name, ch] : entities) {
                const QString e = QString::fromUtf16(name);
                // An '&' that starts none of the three entities, such as "&nbsp;", stays a literal
                // '&'. Matching ignores case, so "&LT;" also gives '<'.
                if (markup.mid(i, e.size()).compare(e, Qt::CaseInsensitive) == 0) {
                    text.append(QChar(ch)); // entities are never Symbol letters
                    i += static_cast<int>(e.size());
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                append(c);
                ++i;
            }
            continue;
        }
        if (c == u'<') {
            const int close = static_cast<int>(markup.indexOf(u'>', i));
            // close > i holds whenever some '>' follows. A '<' with no '>' after it is appended as
            // plain text.
            if (close > i) {
                const QString tag = markup.mid(i + 1, close - i - 1);
                if (tag.compare(u"/font", Qt::CaseInsensitive) == 0) {
                    flush();
                    // A closing tag with nothing open only flushes, and the current state stays.
                    if (!stack.isEmpty()) state = stack.takeLast();
                    i = close + 1;
                    continue;
                }
                // The tag must be "font" alone or "font" followed by a space, so "<fontx>" or
                // "<b>" is drawn as text.
                if (tag.startsWith(u"font", Qt::CaseInsensitive) &&
                    (tag.size() == 4 || tag[4].isSpace())) {
                    RunState next = state;
                    // The attributes go into a copy, so a rejected tag leaves the current state
                    // untouched and its '<' falls through to be appended as text.
                    if (parseFontAttributes(tag.mid(4), next)) {
                        flush();
                        stack.push_back(state);
                        state = next;
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        append(c);
        ++i;
    }
    // Text after the last tag, or inside a font that is never closed, is flushed with the state in
    // effect at the end.
    flush();
    return runs;
}

QString markupPlainText(const QString& markup) {
    QString plain;
    for (const MarkupRun& run : parseFontMarkup(markup)) plain += run.text;
    return plain;
}

RichText::RichText(const QString& markup, const QFont& base, const QPaintDevice* device) {
    const QVector<MarkupRun> runs = parseFontMarkup(markup);
    double x = 0;
    for (const MarkupRun& run : runs) {
        QFont font = base;
        // A Symbol run keeps the base family because its letters are already Greek. A name the
        // machine lacks also keeps the base family.
        if (!run.symbol && !run.fontName.isEmpty() && hasFontFamily(run.fontName)) {
            font.setFamily(run.fontName);
        }
        if (run.sizeStep != 0) {
            const double factor = markupSizeFactor(run.sizeStep);
            // The size follows whatever unit the base font uses. A pixel size is rounded and kept
            // at one pixel or more: 11 px at step -2 gives qRound(7.33) = 7.
            if (base.pointSizeF() > 0) {
                font.setPointSizeF(base.pointSizeF() * factor);
            } else if (base.pixelSize() > 0) {
                font.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
            }
        }
        // When a device is given, its resolution decides the advances and heights measured here.
        const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
        Part part;
        part.text = run.text;
        part.font = font;
        part.color = run.color;
        part.x = x;
        x += fm.horizontalAdvance(run.text);
        // The ascent and descent are maxima over all parts, so a large run lowers the shared
        // baseline for the small ones, and height() covers every part.
        m_ascent = std::max(m_ascent, fm.ascent());
        m_descent = std::max(m_descent, fm.descent());
        m_parts.push_back(part);
    }
    m_width = x;
}

void RichText::draw(QPainter& painter, QPointF topLeft) const {
    if (m_parts.isEmpty()) return;
    painter.save();
    const QColor penColor = painter.pen().color();
    for (const Part& part : m_parts) {
        painter.setFont(part.font);
        // A run without a colour takes the pen colour the painter had on entry, not the previous
        // part's colour.
        painter.setPen(part.color.isValid() ? part.color : penColor);
        // Every part is drawn on one baseline at topLeft.y plus the largest ascent.
        painter.drawText(QPointF(topLeft.x() + part.x, topLeft.y() + m_ascent), part.text);
    }
    painter.restore();
}

void RichText::drawVertical(QPainter& painter, QPointF topLeft) const {
    if (m_parts.isEmpty()) return;
    painter.save();
    // After the turn the text's own x runs upward from the box's bottom-left corner.
    painter.translate(topLeft.x(), topLeft.y() + m_width);
    // Rotating by -90 makes the text's x point up the screen and its y point right. A 40 × 12 text
    // with topLeft (10, 20) therefore covers x 10..22 and y 20..60.
    painter.rotate(-90);
    draw(painter, QPointF(0, 0));
    painter.restore();
}

} // namespace kv
