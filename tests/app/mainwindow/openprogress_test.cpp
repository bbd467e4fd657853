// Opening a survey whose read takes long: the read runs beside the window, a progress dialog with
// Cancel appears after half a second, and Cancel leaves the survey shown before as it was.
#include "mainwindow/tmainform.h"
#include "support/samplesurvey.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace kv;

namespace {

QString writeSurvey(const QTemporaryDir& dir, const QString& name, int points = 200) {
    const QString path = dir.filePath(name);
    sample::SampleLayout layout;
    layout.points = points;
    EXPECT_TRUE(sample::writeSampleSurvey(path.toStdString(), layout).ok);
    return path;
}

// Counts the times the opening progress dialog is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("OpenProgress"))
            ++shown;
        return false;
    }
};

QString statusNote(const Tmainform& form) {
    const auto* note = form.findChild<QLabel*>(QStringLiteral("StatusNote"));
    return note && note->isVisible() ? note->text() : QString();
}

} // namespace

// A FIFO stands for a file whose read lasts: its writer sends the first part of a survey and
// then waits until the test lets it close, so the read waits as long as the test needs.
TEST(OpenProgress, SlowReadShowsTheDialogAndCancelKeepsTheSurveyShown) {
    QTemporaryDir dir;
    const QString first = writeSurvey(dir, "first.kvx");
    QFile source(writeSurvey(dir, "source.kvx", 4000));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString slow = dir.filePath("slow.kvx");
    ASSERT_EQ(mkfifo(slow.toLocal8Bit().constData(), 0600), 0);

    QStringList messages;
    Tmainform form(dir.filePath("kortelvane.ini"));
    form.setMessageHandler([&](const QString& m) { messages << m; });
    ASSERT_TRUE(form.openSurveyFile(first));
    form.show();

    std::promise<void> release;
    std::thread writer([&, done = release.get_future()] {
        const int fd = ::open(slow.toLocal8Bit().constData(), O_WRONLY);
        if (fd < 0) return;
        const qsizetype half = bytes.size() / 2;
        for (qsizetype at = 0; at < half;) {
            const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<size_t>(half - at));
            if (n <= 0) break;
            at += n;
        }
        // Bounded, so that a window that never offers Cancel fails the test instead of hanging.
        done.wait_for(std::chrono::seconds(60));
        ::close(fd);
    });
    struct Release {
        std::promise<void>& p;
        std::thread& t;
        ~Release() {
            p.set_value();
            t.join();
        }
    } releaseAtEnd{release, writer};

    ShowCounter counter;
    qApp->installEventFilter(&counter);
    form.openLater(slow, 0);
    QProgressDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = form.findChild<QProgressDialog*>("OpenProgress")) && dialog->isVisible(), 20000);
    EXPECT_TRUE(form.openingSurvey());
    EXPECT_EQ(dialog->maximum(), 0); // a pipe's size is not known: busy
    EXPECT_EQ(dialog->accessibleName(), "Opening file");
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);

    EXPECT_FALSE(form.openingSurvey());
    QTRY_VERIFY(!form.findChild<QProgressDialog*>("OpenProgress"));
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.shown, 1);
    EXPECT_TRUE(form.surveyShown());
    EXPECT_EQ(form.currentFile(), first);
    EXPECT_EQ(statusNote(form), "Opening cancelled");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The next open is not held up by the cancelled read.
    const QString second = writeSurvey(dir, "second.kvx");
    EXPECT_TRUE(form.openSurveyFile(second));
    EXPECT_EQ(form.currentFile(), second);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A quick read opens without the dialog; a failed one reports as before and keeps the survey.
TEST(OpenProgress, QuickReadOpensOrFailsWithoutTheDialog) {
    QTemporaryDir dir;
    const QString first = writeSurvey(dir, "first.kvx");
    struct Case {
        const char* name;
        QString path;
        bool opens;
        bool message;
    };
    const Case cases[] = {
        {"a survey", writeSurvey(dir, "second.kvx"), true, false},
        {"a missing file", dir.filePath("missing.kvx"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList messages;
        Tmainform form(dir.filePath("kortelvane.ini"));
        form.setMessageHandler([&](const QString& m) { messages << m; });
        ASSERT_TRUE(form.openSurveyFile(first));
        form.show();
        ShowCounter counter;
        qApp->installEventFilter(&counter);
        bool finished = false;
        bool opened = false;
        form.beginOpenSurvey(c.path, [&](bool ok) {
            finished = true;
            opened = ok;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        qApp->removeEventFilter(&counter);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(counter.shown, 0);
        EXPECT_EQ(form.currentFile(), c.opens ? c.path : first);
        EXPECT_TRUE(form.surveyShown());
        EXPECT_EQ(messages.size(), c.message ? 1 : 0) << messages.join('\n').toStdString();
        EXPECT_TRUE(statusNote(form).isEmpty());
        QTRY_VERIFY(!form.findChild<QProgressDialog*>("OpenProgress"));
    }
}
