// The program's documents as the build makes them: the pages' internal links and links between
// the pages find their targets, the guide's picture of the window is there, and the guide's
// table of menu commands is the window's own menus.
#include "mainwindow/tmainform.h"
#include "docgen/markdownpage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace kv;

namespace {

// Reads a file as UTF-8. A file that cannot be opened fails the test through EXPECT, which lets
// the test go on, and gives an empty string; the callers then stop on that empty string with
// ASSERT_FALSE(isEmpty()).
QString readText(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Both folders come from paths the build passes in the KV_BUILD_DOCS_DIR and KV_DOCS_SOURCE_DIR
// definitions. The first holds the built HTML pages and their picture, the second the Markdown
// sources.
const QDir kBuiltDocs(QStringLiteral(KV_BUILD_DOCS_DIR));
const QDir kDocSources(QStringLiteral(KV_DOCS_SOURCE_DIR));

} // namespace

TEST(UserGuide, HeadingAnchorsAsTheRepositoryRendersThem) {
    // Each pair is a heading and the anchor it must give: lower case, dots, commas, brackets and
    // quotes dropped, and each space a hyphen. In the last case the outer blanks go and the
    // underscore stays, and " -- " becomes four hyphens, one for each blank and each hyphen.
    const std::pair<const char*, const char*> cases[] = {
        {"1.5 Magnetic anomaly", "15-magnetic-anomaly"},
        {"1. Survey data file (.kvx, .igm)", "1-survey-data-file-kvx-igm"},
        {"4.2 Profile layout (extension containing \"mg2\")",
         "42-profile-layout-extension-containing-mg2"},
        {"3. Curve table (\"Grapher data\")", "3-curve-table-grapher-data"},
        {"  Mixed_Case -- words  ", "mixed_case----words"},
    };
    for (const auto& [heading, anchor] : cases)
        EXPECT_EQ(headingAnchor(QString::fromUtf8(heading)), QString::fromLatin1(anchor))
            << heading;
    // Repeated headings are told apart as the renderer does.
    const QString html =
        markdownToHtmlPage("# Notes\n\n## Notes\n\n[a](#notes-1) [b](other.md#x)\n", "t");
    // The second "Notes" heading gets "-1" so that both anchors are distinct.
    EXPECT_EQ(htmlAnchorNames(html), QStringList({"notes", "notes-1"}));
    // The link to another .md page comes out pointing at its .html page, with the anchor kept.
    EXPECT_EQ(htmlLinkTargets(html), QStringList({"#notes-1", "other.html#x"}));
}

TEST(UserGuide, EveryLinkOfTheBuiltPagesFindsItsTarget) {
    for (const char* page : {"user-guide.html", "file-formats.html"}) {
        const QString html = readText(kBuiltDocs.filePath(QString::fromLatin1(page)));
        ASSERT_FALSE(html.isEmpty()) << page;
        const QStringList targets = htmlLinkTargets(html);
        EXPECT_FALSE(targets.isEmpty()) << page;
        for (const QString& target : targets) {
            // External links are not followed; only targets inside the built folder are checked.
            if (target.startsWith("http:") || target.startsWith("https:")) continue;
            // A target splits at its first '#'. "file-formats.html#x" gives the file
            // "file-formats.html" and the anchor "x". "#notes" gives an empty file, which means
            // the page itself. A target without '#' has no anchor, so only its file must exist and
            // be non-empty.
            const qsizetype hash = target.indexOf('#');
            const QString file = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            const QString other = file.isEmpty() ? html : readText(kBuiltDocs.filePath(file));
            ASSERT_FALSE(other.isEmpty()) << page << " -> " << target.toStdString();
            if (!anchor.isEmpty()) {
                // The anchor is looked up among the anchor names of the target page, not of the
                // page that links to it.
                EXPECT_TRUE(htmlAnchorNames(other).contains(anchor))
                    << page << " -> " << target.toStdString();
            }
        }
    }
    // The guide's picture of the window, made by the build.
    const QString guide = readText(kBuiltDocs.filePath("user-guide.html"));
    // Only the first image of the guide is checked, and its src is resolved against the built
    // folder.
    static const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    const QRegularExpressionMatch m = img.match(guide);
    ASSERT_TRUE(m.hasMatch());
    const QImage picture(kBuiltDocs.filePath(m.captured(1)));
    // A missing picture gives a null image of size 0 by 0, which fails both bounds.
    EXPECT_GE(picture.width(), 800);
    EXPECT_GE(picture.height(), 500);
}

TEST(UserGuide, MenuTableIsTheWindowsMenus) {
    // Rows "| Menu | "Command" | ..." of the chapter on the window.
    const QString guide = readText(kDocSources.filePath("user-guide.md"));
    // The rows are matched from this heading to the end of the guide, so tables in earlier
    // chapters are not counted.
    const qsizetype chapter = guide.indexOf("\n## 4. The window");
    ASSERT_GE(chapter, 0);
    // A row counts only when it starts a line as "| Menu | "Command" |", with a one-word menu name
    // and the command in double quotes. It is stored as "Menu / Command", for example "File /
    // Print preview".
    static const QRegularExpression row(QStringLiteral("\\n\\| (\\w+) \\| \"([^\"]+)\" \\|"));
    std::set<std::string> documented;
    for (auto it = row.globalMatch(guide, chapter); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        documented.insert((m.captured(1) + " / " + m.captured(2)).toStdString());
    }

    QTemporaryDir dir;
    Tmainform form(dir.filePath("settings.ini"));
    std::set<std::string> window;
    // Walks a menu recursively. Commands of submenus are filed under the top menu's name,
    // separators are skipped, and the '&' mnemonic marks are removed, so that "&File" compares
    // equal to "File".
    std::function<void(const QString&, QMenu*)> collect = [&](const QString& top, QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (a->menu())
                collect(top, a->menu());
            else
                window.insert((top + " / " + QString(a->text()).remove('&')).toStdString());
        }
    };
    for (QAction* a : form.menuBar()->actions())
        if (a->menu()) collect(QString(a->text()).remove('&'), a->menu());
    // The sets are compared both ways. A window command missing from the guide fails, and so does
    // a documented command the window lacks; a duplicate row counts once.
    EXPECT_EQ(documented, window);
}
