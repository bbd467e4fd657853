#include "mainwindow/desktopfiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

QString desktopEditorName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("NotePad.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("TextEdit");
#else
    // The desktop's opener, which starts the default text editor.
    return QStringLiteral("xdg-open");
#endif
}

QString findUserGuide() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList candidates;
#ifdef KV_DOCDIR_FROM_BINDIR
    candidates << programDir.filePath(QStringLiteral(KV_DOCDIR_FROM_BINDIR));
#endif
    candidates << programDir.path();
#ifdef KV_BUILD_DOCS_DIR
    candidates << QStringLiteral(KV_BUILD_DOCS_DIR);
#endif
    for (const QString& dir : candidates) {
        const QFileInfo guide(QDir(dir).filePath(QString::fromLatin1(kUserGuideName)));
        if (guide.isFile()) return guide.canonicalFilePath();
    }
    return {};
}

bool openWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showDocumentWindow(const QString& path, QWidget* parent) {
    auto* window = new QDialog(parent, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QFileInfo(path).fileName());
    auto* browser = new QTextBrowser(window);
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(900, 700);
    window->showMaximized();
}

} // namespace kv
