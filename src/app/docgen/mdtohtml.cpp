// Build-time converter of the program's documents: Markdown in, one self-contained HTML page
// out (see markdownpage.h), so the "Context" command can hand the desktop a document any
// browser opens.
//
//   kv_mdtohtml INPUT.md OUTPUT.html TITLE

#include "docgen/markdownpage.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: kv_mdtohtml INPUT.md OUTPUT.html TITLE\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read \"%s\": %s\n", argv[1], qPrintable(in.errorString()));
        return 2;
    }
    const QString html =
        kv::markdownToHtmlPage(QString::fromUtf8(in.readAll()), QString::fromLocal8Bit(argv[3]));

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "Cannot save \"%s\": %s\n", argv[2], qPrintable(out.errorString()));
        return 2;
    }
    out.write(html.toUtf8());
    if (!out.commit()) {
        std::fprintf(stderr, "Cannot save \"%s\": %s\n", argv[2], qPrintable(out.errorString()));
        return 2;
    }
    return 0;
}
