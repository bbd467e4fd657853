/*
 * Turns a Markdown document into a single HTML page. Qt's GitHub-dialect parser builds a
 * QTextDocument, each heading gets an anchor name derived from its text, and links to sibling .md
 * files are pointed at their .html pages before the document is written out. htmlAnchorNames and
 * htmlLinkTargets extract the anchor names and hrefs from such HTML, so link targets can be
 * checked against the anchors that exist.
 */
#include "docgen/markdownpage.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kv {

// The heading is trimmed and lower-cased. Letters, digits, '-' and '_' are kept, each space
// becomes '-', and everything else is dropped. For example, "Work series (1)" gives
// "work-series-1".
QString headingAnchor(const QString& heading) {
    QString slug;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            slug += c;
        else if (c == QLatin1Char(' '))
            slug += QLatin1Char('-');
    }
    return slug;
}

namespace {

// "other.md" or "other.md#part" (a document beside this one) -> "other.html#part".
QString pageLink(const QString& href) {
    // Only hrefs with no ':', '/', '#' or '?' before ".md" match, so URLs with a scheme and paths
    // into other folders are returned unchanged. For example, "a.md#x" gives "a.html#x".
    static const QRegularExpression local(QStringLiteral("^([^:/#?]+)\\.md(#.*)?$"));
    const QRegularExpressionMatch m = local.match(href);
    if (!m.hasMatch()) return href;
    return m.captured(1) + QStringLiteral(".html") + m.captured(2);
}

// Skips blocks that are not headings and empty headings (a length of 1 is only the block
// separator). Repeated names get a numbered suffix, so a second "Setup" becomes "setup-1". The
// anchor format is merged over the heading's whole text.
void anchorHeadings(QTextDocument& doc) {
    QSet<QString> used;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() == 0 || b.length() <= 1) continue;
        const QString base = headingAnchor(b.text());
        QString name = base;
        for (int n = 1; used.contains(name); ++n)
            name = base + QLatin1Char('-') + QString::number(n);
        used.insert(name);
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorNames({name});
        c.mergeCharFormat(f);
    }
}

// Only fragments whose href changes are rewritten. mergeCharFormat sets just the href and keeps
// the fragment's other formatting.
void pointLinksAtPages(QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QString href = frag.charFormat().anchorHref();
            const QString target = pageLink(href);
            if (href.isEmpty() || target == href) continue;
            QTextCursor c(&doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            QTextCharFormat f;
            f.setAnchorHref(target);
            c.mergeCharFormat(f);
        }
    }
}

// Collects capture group 1 of every match in document order, keeping duplicates.
QStringList captures(const QString& html, const QRegularExpression& re) {
    QStringList found;
    for (auto it = re.globalMatch(html); it.hasNext();) found << it.next().captured(1);
    return found;
}

} // namespace

QString markdownToHtmlPage(const QString& markdown, const QString& title) {
    QTextDocument doc;
    // The documents hold no HTML: a "<file>" in the text is text (read as a tag it would swallow
    // the rest of the page).
    doc.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                              QTextDocument::MarkdownNoHTML));
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);
    anchorHeadings(doc);
    pointLinksAtPages(doc);
    return doc.toHtml();
}

QStringList htmlAnchorNames(const QString& html) {
    // Matches a name attribute anywhere inside an <a> tag, but only in double quotes.
    static const QRegularExpression re(QStringLiteral("<a\\b[^>]*\\bname=\"([^\"]*)\""));
    return captures(html, re);
}

QStringList htmlLinkTargets(const QString& html) {
    static const QRegularExpression re(QStringLiteral("<a\\b[^>]*\\bhref=\"([^\"]*)\""));
    return captures(html, re);
}

} // namespace kv
