#pragma once
// The documents of the program (user guide, file formats) as self-contained HTML pages made
// from their Markdown at build time, so that "Context" can hand the desktop a page any browser
// opens and the program's own viewer shows.
//
// Links keep working in the page: every heading gets the anchor a Markdown renderer of the
// repository gives it (lower case, punctuation dropped, blanks as hyphens, "-1", "-2", ... for
// repeats), so "#15-magnetic-anomaly" finds its heading; a link to another document of the
// folder ("file-formats.md", "file-formats.md#2-model-description-block") is pointed at that
// document's page ("file-formats.html").

#include <QString>
#include <QStringList>

namespace kv {

// The anchor a heading gets from its text.
QString headingAnchor(const QString& heading);

// The HTML page of a Markdown text, with `title` as the page title.
QString markdownToHtmlPage(const QString& markdown, const QString& title);

// Anchors and link targets found in an HTML page: names of <a name> / id anchors, and href
// values. For checking pages in tests.
QStringList htmlAnchorNames(const QString& html);
QStringList htmlLinkTargets(const QString& html);

} // namespace kv
