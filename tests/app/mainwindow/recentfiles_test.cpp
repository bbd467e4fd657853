// The recent-files list: the same file twice, six files, the file named on the command line,
// the submenu and the list kept in the settings file.
#include "mainwindow/appsettings.h"
#include "mainwindow/recentfiles.h"
#include "mainwindow/tmainform.h"
#include "support/samplesurvey.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Collects each action's text in menu order, so a menu can be compared with entries(), which lists
// the newest file first.
QStringList captions(const QMenu* menu) {
    QStringList list;
    for (const QAction* a : menu->actions()) list << a->text();
    return list;
}

// EXPECT rather than ASSERT: a failed write is recorded, yet the path is still returned so the
// caller can carry on.
QString writeSurvey(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(sample::writeSampleSurvey(path.toStdString(), sample::SampleLayout{}).ok);
    return path;
}

} // namespace

TEST(RecentFiles, SixFilesLeaveTheFiveNewestAndEveryChangeIsKept) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    QMenu menu;
    TFileMenuOpens list(settings, &menu);
    // A settings file that does not exist yet gives five empty entries, and no menu action is made
    // for an empty entry.
    EXPECT_EQ(list.entries(), QStringList(5, QString()));
    EXPECT_TRUE(menu.actions().isEmpty());
    for (const char* p : {"/d/1.kvx", "/d/2.kvx", "/d/3.kvx", "/d/4.kvx", "/d/5.kvx", "/d/6.kvx"})
        list.add(QString::fromLatin1(p));
    // Each add puts its path first, so after six adds into five places the oldest, 1.kvx, has
    // dropped off.
    const QStringList newest{"/d/6.kvx", "/d/5.kvx", "/d/4.kvx", "/d/3.kvx", "/d/2.kvx"};
    EXPECT_EQ(list.entries(), newest);
    EXPECT_EQ(captions(&menu), newest);
    // Read while the list is still alive, so each add must already be written; key 1 holds the
    // newest path and key 5 the oldest kept.
    const QSettings file(settings, QSettings::IniFormat);
    EXPECT_EQ(file.value("FileOpen/1").toString(), "/d/6.kvx");
    EXPECT_EQ(file.value("FileOpen/5").toString(), "/d/2.kvx");
    // Read back by the next list, and a path with "&" shows as it is.
    QMenu menu2;
    TFileMenuOpens again(settings, &menu2);
    EXPECT_EQ(again.entries(), newest);
    again.add(QStringLiteral("/d/R&D, 2024.kvx"));
    // The menu caption doubles the ampersand so that it is not taken as a mnemonic, while the
    // stored path keeps a single one.
    EXPECT_EQ(menu2.actions().first()->text(), "/d/R&&D, 2024.kvx");
    EXPECT_EQ(loadRecentFiles(settings, 1), QStringList{"/d/R&D, 2024.kvx"});
}

// Growing the count to 7 writes keys up to FileOpen/7 with empty values; shrinking it to 1 keeps
// only the newest path and removes keys 2 to 7.
TEST(RecentFiles, ChangingTheNumberOfEntriesWritesOrRemovesKeys) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    QMenu menu;
    TFileMenuOpens list(settings, &menu);
    list.add(QStringLiteral("/a.kvx"));
    list.add(QStringLiteral("/b.kvx"));
    list.setCount(7);
    {
        // Scoped, so this reader is gone before setCount(1) changes the file.
        const QSettings file(settings, QSettings::IniFormat);
        EXPECT_TRUE(file.contains("FileOpen/7"));
        EXPECT_EQ(file.value("FileOpen/7").toString(), "");
    }
    list.setCount(1);
    const QSettings file(settings, QSettings::IniFormat);
    EXPECT_EQ(file.value("FileOpen/1").toString(), "/b.kvx");
    EXPECT_FALSE(file.contains("FileOpen/2"));
    EXPECT_FALSE(file.contains("FileOpen/7"));
    EXPECT_EQ(captions(&menu), QStringList{"/b.kvx"});
}

TEST(RecentFiles, WindowListsOpenedFilesOnceAndOpensAnEntry) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    const QString a = writeSurvey(dir, "a.kvx");
    const QString b = writeSurvey(dir, "b.kvx");
    {
        Tmainform form(settings);
        form.setMessageHandler([](const QString&) {});
        ASSERT_TRUE(form.openSurveyFile(a));
        ASSERT_TRUE(form.openSurveyFile(b));
        // Reopening a path already listed adds no duplicate and leaves the order as it was: b
        // stays first.
        ASSERT_TRUE(form.openSurveyFile(a)); // keeps its place
        EXPECT_EQ(form.recentFiles()->entries().mid(0, 3), (QStringList{b, a, QString()}));
        // A failed open adds nothing to the list.
        EXPECT_FALSE(form.openSurveyFile(dir.filePath("missing.kvx")));
        EXPECT_EQ(form.recentFiles()->entries().first(), b);
    }
    // A second window on the same settings file reads back the list the first one stored when it
    // closed.
    Tmainform form(settings);
    form.setMessageHandler([](const QString&) {});
    auto* menu = form.findChild<QMenu*>(QStringLiteral("Recentfile1"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "&Recent file");
    ASSERT_EQ(captions(menu), (QStringList{b, a}));
    // Triggering the second action opens that entry's file, here a.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(form.surveyShown());
    EXPECT_EQ(form.currentFile(), a);
}

// Relative names are resolved against the working directory, which is why it is set to the
// temporary directory.
TEST(RecentFiles, CommandLineFileIsListedByItsFullPath) {
    QTemporaryDir dir;
    const QString start = writeSurvey(dir, "start.kvx");
    Tmainform form(dir.filePath("kortelvane.ini"));
    form.setMessageHandler([](const QString&) {});
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Another extension is ignored; a ".kvx" that does not open is listed all the same.
    form.openLater(QStringLiteral("notes.txt"), 1);
    form.openLater(QStringLiteral("gone.kvx"), 2);
    form.openLater(QStringLiteral("start.kvx"), 3);
    // openLater does not open at once, so the event loop is run until a survey is shown; the
    // working directory is restored before the ASSERT, so a failure cannot leave it changed.
    const bool shown = QTest::qWaitFor([&] { return form.surveyShown(); });
    QDir::setCurrent(oldCwd);
    ASSERT_TRUE(shown);
    EXPECT_EQ(form.recentFiles()->entries().mid(0, 3),
              (QStringList{start, QDir(dir.path()).filePath("gone.kvx"), QString()}));
}
