#pragma once
// Inline font markup of chart titles, axis titles and legend entries.
//
// A text is plain characters interleaved with tags:
//   <font name=arial size=-2 color=#ff0000>   starts a run in that font (any attribute optional)
//   </font>                                   returns to the font before the matching tag
//   &lt; &gt; &amp;                           the characters < > &
// A tag without "name" keeps the current family, without "size" the current size. "size" follows
// the HTML font scale: a signed value (-2, +1) is a step from the base size, an unsigned one
// (1..7) an absolute step where 3 is the base size; so size=-2 is two thirds of the base size.
// A family that the machine does not have (arial on Linux, "small fonts", the misspelt ariall)
// falls back to the base font's family, so a title looks the same everywhere.
// The Symbol font is not used as a font: its Latin letters stand for Greek letters (a→α, b→β,
// c→χ, d→δ, g→γ, r→ρ, s→σ, D→Δ ...) and are turned into those Unicode letters, drawn in the
// base family. Anything that is not a well-formed tag is drawn as text.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QVector>

class QPainter;
class QPaintDevice;

namespace kv {

struct MarkupRun {
    QString text;     // already with Symbol letters turned into Greek
    QString fontName; // family as written in the tag; empty: the base family
    int sizeStep = 0; // HTML scale steps from the base size (-2: two steps smaller)
    bool symbol = false;
    QColor color; // invalid: the painter's pen colour
};

// The Greek letter that a character of the Symbol font stands for; other characters unchanged.
QChar symbolToGreek(QChar c);

// Splits a markup text into runs of one font each. Empty runs are dropped.
QVector<MarkupRun> parseFontMarkup(const QString& markup);

// The text a reader sees, without tags (Symbol letters already Greek).
QString markupPlainText(const QString& markup);

// Ratio of a run's size to the base size for an HTML size step.
double markupSizeFactor(int sizeStep);

// A markup text laid out in a base font for one paint device (its resolution decides the
// metrics, so a printer or a large bitmap gets the right sizes). Runs share one baseline.
class RichText {
public:
    RichText() = default;
    RichText(const QString& markup, const QFont& base, const QPaintDevice* device = nullptr);

    bool isEmpty() const { return m_parts.isEmpty(); }
    QSizeF size() const { return {m_width, m_ascent + m_descent}; }
    double width() const { return m_width; }
    double height() const { return m_ascent + m_descent; }
    double ascent() const { return m_ascent; }

    // Draws with the text's top-left corner at topLeft.
    void draw(QPainter& painter, QPointF topLeft) const;
    // Draws turned 90° counter-clockwise (reading upward) with its box's top-left at topLeft;
    // the box is height() wide and width() tall.
    void drawVertical(QPainter& painter, QPointF topLeft) const;

private:
    struct Part {
        QString text;
        QFont font;
        QColor color;
        double x = 0;
    };
    QVector<Part> m_parts;
    double m_width = 0;
    double m_ascent = 0;
    double m_descent = 0;
};

} // namespace kv
