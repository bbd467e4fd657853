// The File menu: "Open file" (and the file named on the command line), "Create survey",
// "Save file" with its entries, "Edit data", "Recent file" and "Exit"; the changed-since-save flag
// and the question before a changed survey is set aside.
#include "dialogs/tboxsetup.h"
#include "forward/surveysetup.h"
#include "io/curvetable.h"
#include "io/surveyfile.h"
#include "io/surveyopen.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/recentfiles.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>

namespace kv {

namespace {

using SaveEntry = Tmainform::SaveEntry;

// The Save dialog's entries in its order.
constexpr SaveEntry kSaveEntries[] = {
    SaveEntry::ObservedWithModel, SaveEntry::Observed,          SaveEntry::CalculatedWithModel,
    SaveEntry::Calculated,        SaveEntry::FieldPlotMetafile, SaveEntry::ModelBitmap,
    SaveEntry::CurveTable,        SaveEntry::ModelAndGraphs,    SaveEntry::FieldPlotSvg,
    SaveEntry::FieldPlotPdf,      SaveEntry::ModelPng,          SaveEntry::ModelSvg,
    SaveEntry::ModelPdf,          SaveEntry::ModelAndGraphsPng};

// The survey-file variant an entry writes; nullopt for an entry that writes something else.
std::optional<SurveyFileVariant> surveyVariantOf(SaveEntry entry) {
    switch (entry) {
    case SaveEntry::ObservedWithModel:
        return SurveyFileVariant::ObservedWithModel;
    case SaveEntry::Observed:
        return SurveyFileVariant::Observed;
    case SaveEntry::CalculatedWithModel:
        return SurveyFileVariant::CalculatedWithModel;
    case SaveEntry::Calculated:
        return SurveyFileVariant::Calculated;
    default:
        break;
    }
    return std::nullopt;
}

// The entry's line in the dialog's file-type list.
QString saveFilter(SaveEntry entry) {
    if (entry != SaveEntry::CurveTable && !surveyVariantOf(entry))
        return Tmainform::pictureFilter(entry);
    if (const std::optional<SurveyFileVariant> variant = surveyVariantOf(entry))
        return text(std::string(SurveyFileFilterText(*variant))) + QStringLiteral(" (*.kvx)");
    return text(std::string(kCurveTableFilterText)) + QStringLiteral(" (*.dat)");
}

} // namespace

void Tmainform::createFileMenu(QMenu* menu) {
    QAction* open = makeAction("Openfile1", QStringLiteral("&Open file"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &Tmainform::Openfile1Click);
    QAction* create = makeAction("Userdata1", QStringLiteral("&Create survey"));
    connect(create, &QAction::triggered, this, &Tmainform::Userdata1Click);
    QAction* save = makeAction("Savefile1", QStringLiteral("&Save file"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &Tmainform::Savefile1Click);
    QAction* edit = makeAction("Editdata1", QStringLiteral("&Edit data"));
    connect(edit, &QAction::triggered, this, &Tmainform::editData);
    QAction* exit = makeAction("Exit1", QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    m_surveyCommands << save << edit;
    auto* recent = new QMenu(QStringLiteral("&Recent file"), menu);
    recent->setObjectName(QStringLiteral("Recentfile1"));
    m_recentFiles = new TFileMenuOpens(m_settingsPath, recent, this);
    connect(m_recentFiles, &TFileMenuOpens::openRequested, this, &Tmainform::openRecentFile);

    menu->addAction(open);
    menu->addAction(create);
    menu->addAction(save);
    menu->addAction(edit);
    menu->addMenu(recent);
    menu->addSeparator();
    menu->addAction(exit);
}

// Opening

void Tmainform::openWithDialog() {
    if (!maySetAsideSurvey()) return;
    const bool wasShown = m_surveyShown;
    m_splitter->hide();
    const QString dir = currentFile().isEmpty() ? QString() : QFileInfo(currentFile()).path();
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), dir,
                                     QStringLiteral("Data files (*.kvx *.igm);;GMSYS2D (*.dat)"));
    m_splitter->setVisible(wasShown);
    if (!path.isEmpty()) openSurveyFile(path);
}

// A file read for opening: the reader thread's input and outcome, the progress it tells and the
// dialog that shows it.
struct Tmainform::SurveyRead {
    QString path;
    bool wasShown = false;
    std::function<void(bool)> done;
    OpenSurveyOptions options;
    Survey survey;
    OpenSurveyResult result;
    StopFlag stop;
    bool cancelled = false;
    std::atomic<std::uintmax_t> bytesRead{0};
    std::atomic<std::uintmax_t> bytesTotal{0};
    std::thread reader;
    QPointer<QProgressDialog> dialog;
    QPointer<QTimer> poll;
    QPointer<QObject> inputGuard;
};

namespace {

// While a file is read for opening, the user's input to the window is set aside (the survey
// shown is about to be replaced); the progress dialog takes its Cancel.
class OpenInputGuard : public QObject {
public:
    OpenInputGuard(QWidget* dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
            break;
        case QEvent::Close:
            if (!event->spontaneous()) return false;
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (m_dialog && widget->window() == m_dialog->window()) return false;
        // Taken, so that no shortcut of the window runs.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
    }

private:
    QPointer<QWidget> m_dialog;
};

} // namespace

bool Tmainform::openSurveyFile(const QString& path) {
    std::optional<bool> opened;
    QEventLoop loop;
    beginOpenSurvey(path, [&](bool ok) {
        opened = ok;
        loop.quit();
    });
    if (!opened) loop.exec();
    return *opened;
}

void Tmainform::beginOpenSurvey(const QString& path, std::function<void(bool)> done) {
    if (m_opening) {
        if (done) done(false);
        return;
    }
    auto read = std::make_shared<SurveyRead>();
    read->path = path;
    read->done = std::move(done);
    read->wasShown = m_surveyShown;
    m_splitter->hide();
    read->options.realTopoCoordinates = m_realTopo->isChecked();
    read->options.modelingMode = m_modelingMode->isChecked();
    read->options.currentBox = modelBox();
    read->options.stop = &read->stop;
    SurveyRead* raw = read.get();
    read->options.readProgress = [raw](std::uintmax_t bytes, std::uintmax_t total) {
        raw->bytesRead.store(bytes, std::memory_order_relaxed);
        raw->bytesTotal.store(total, std::memory_order_relaxed);
    };
    // The survey read replaces the window's only once the setup dialogs have been answered:
    // Cancel in either leaves the window as it was. Every read replaces the data sets and the
    // ground line, so the read starts from a copy without them (a large survey open now is not
    // held twice).
    read->survey = CopyWithoutData(m_survey);

    auto* dialog =
        new QProgressDialog(QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()),
                            QStringLiteral("Cancel"), 0, 0, this);
    dialog->setObjectName(QStringLiteral("OpenProgress"));
    dialog->setWindowTitle(kWindowTitle);
    dialog->setAccessibleName(QStringLiteral("Opening file"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(500);
    read->dialog = dialog;
    connect(dialog, &QProgressDialog::canceled, this, &Tmainform::cancelSurveyRead);
    auto* poll = new QTimer(dialog);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, dialog, [dialog, raw] {
        const std::uintmax_t total = raw->bytesTotal.load(std::memory_order_relaxed);
        const std::uintmax_t bytes = raw->bytesRead.load(std::memory_order_relaxed);
        // Bytes read while the size is known and the read goes on; the parse after it, or a
        // pipe, shows as busy.
        if (total > 0 && bytes < total) {
            dialog->setMaximum(1000);
            dialog->setValue(static_cast<int>(bytes * 1000 / total));
        } else if (dialog->maximum() != 0) {
            dialog->setRange(0, 0);
        }
    });
    poll->start();
    auto* guard = new OpenInputGuard(dialog, dialog);
    qApp->installEventFilter(guard);
    read->inputGuard = guard;

    m_opening = read;
    m_reads.push_back(read);
    read->reader = std::thread([this, read] {
        read->result = OpenSurvey(toPath(read->path), read->survey, read->options);
        QMetaObject::invokeMethod(
            this, [this, read] { surveyReadDone(read); }, Qt::QueuedConnection);
    });
}

namespace {

void dropReadDialog(QPointer<QProgressDialog>& dialog) {
    if (!dialog) return;
    dialog->hide();
    dialog->deleteLater();
    dialog = nullptr;
}

} // namespace

void Tmainform::cancelSurveyRead() {
    if (!m_opening) return;
    const std::shared_ptr<SurveyRead> read = std::exchange(m_opening, nullptr);
    read->cancelled = true;
    read->stop.Request();
    if (read->inputGuard) qApp->removeEventFilter(read->inputGuard);
    dropReadDialog(read->dialog);
    m_splitter->setVisible(read->wasShown);
    showStatusNote(QStringLiteral("Opening cancelled"));
    if (read->done) read->done(false);
}

void Tmainform::stopSurveyReads() {
    // They write into their own state only; the window waits for none but these threads.
    for (const std::shared_ptr<SurveyRead>& read : m_reads) {
        read->stop.Request();
        if (read->reader.joinable()) read->reader.join();
    }
}

void Tmainform::surveyReadDone(const std::shared_ptr<SurveyRead>& read) {
    if (read->reader.joinable()) read->reader.join();
    std::erase(m_reads, read);
    if (read->cancelled) return;
    m_opening = nullptr;
    if (read->inputGuard) qApp->removeEventFilter(read->inputGuard);
    dropReadDialog(read->dialog);
    const bool opened = finishOpenSurvey(read->path, read->result, read->survey, read->wasShown);
    if (read->done) read->done(opened);
}

bool Tmainform::finishOpenSurvey(const QString& path, OpenSurveyResult& r, Survey& opened,
                                 bool wasShown) {
    if (!r.opened) {
        if (r.showMessage) showMessage(text(r.message));
        for (const std::string& report : r.reports) showMessage(text(report));
        m_splitter->setVisible(wasShown);
        return false;
    }
    for (const std::string& report : r.reports) showMessage(text(report));
    ModelBox box = r.box;
    if ((r.needsModelSetup && askModelBox(box, opened) == SetupAnswer::Cancelled) ||
        (r.needsObservationSetup && !runObservationSetup(opened))) {
        m_splitter->setVisible(wasShown);
        return false;
    }
    // Taking over a large model and its first calculation keep the window busy for a moment
    // after the read's progress has closed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    m_survey = std::move(opened);
    applyDepthLabelOffset(r.depthLabelOffset);
    clearCurves();
    // The first calculation runs once the document holds the model and before the section builds
    // its shapes, so that a large model's calculation and its shapes are not held at once.
    ForwardReport first;
    m_polygonChart->setModel(FinishOpenSurvey(r, m_survey, box),
                             [&] { first = m_document->runForward(); });
    // Borehole logs are a check of the survey set aside, not of this one.
    m_polygonChart->overlay().clearBoreholes();
    updateObservationPoints();

    m_document->setCurrentFile(path);
    m_captionSuffix = text(SurveyCaptionSuffix(toPath(path)));
    setModified(false);
    clearReadOut();
    m_toolBar->setEnabled(true);
    setSurveyShown(true);
    refitSection();
    drawObservedCurves();
    updateChartTitle();
    clearEditMode();
    showForward(first);
    m_recentFiles->add(path);
    return true;
}

void Tmainform::openRecentFile(const QString& path) {
    if (maySetAsideSurvey()) openSurveyFile(path);
}

void Tmainform::openLater(const QString& path, int milliseconds) {
    if (path.isEmpty()) return;
    // The list keeps the full path, so that an entry opens from any working folder.
    QTimer::singleShot(milliseconds, this, [this, path = QFileInfo(path).absoluteFilePath()] {
        if (QFileInfo(path).suffix().toLower() != QLatin1String("kvx")) return;
        // Another file still being read: this one waits its turn.
        if (m_opening) {
            openLater(path, 50);
            return;
        }
        // Listed also when it did not open.
        beginOpenSurvey(path, [this, path](bool) { m_recentFiles->add(path); });
    });
}

// Saving

void Tmainform::saveWithDialog() {
    if (!m_surveyShown) return;
    QStringList filters;
    for (SaveEntry entry : kSaveEntries) filters << saveFilter(entry);
    QString selected = filters.first();
    // The dialog would ask only about the name as typed; the question is asked below about the
    // file that is written, whose extension the entry sets.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save file"),
                                                      currentFile(), filters.join(";;"), &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    // The dialog hands the filter back with runs of blanks collapsed ("Model  to bitmap").
    qsizetype index = 0;
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters[i].simplified() == selected.simplified()) index = i;
    }
    const SaveEntry entry = kSaveEntries[static_cast<size_t>(index)];
    const QFileInfo target(savedPath(path, entry));
    if (target.exists()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, kWindowTitle,
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target.fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    saveSurveyFile(path, entry);
}

QString Tmainform::savedPath(const QString& path, SaveEntry entry) {
    if (isPictureEntry(entry)) return picturePath(path, entry);
    const std::string_view extension =
        surveyVariantOf(entry) ? kSurveyFileExtension : kCurveTableExtension;
    return QFile::decodeName(
        QByteArray::fromStdString(WithExtension(toPath(path), extension).string()));
}

bool Tmainform::saveSurveyFile(const QString& path, SaveEntry entry) {
    const QString written = QFileInfo(savedPath(path, entry)).absoluteFilePath();
    const std::optional<SurveyFileVariant> variant = surveyVariantOf(entry);
    bool ok = false;
    if (variant || entry == SaveEntry::CurveTable) {
        const IoResult result = variant ? SaveSurvey(toPath(written), *variant, m_survey,
                                                     std::as_const(*m_polygonChart).model())
                                        : WriteCurveTable(toPath(written), m_survey);
        if (!result) showMessage(text(result.message));
        // Saved, but the file changed hands: the user is told.
        if (result && !result.warning.empty()) showMessage(text(result.warning));
        ok = result.ok;
    } else {
        ok = savePicture(path, entry);
    }
    if (!ok) return false;
    const QString name = QFileInfo(written).fileName();
    if (entry == SaveEntry::ObservedWithModel || entry == SaveEntry::CalculatedWithModel) {
        // The file holds the whole work, the model with the values: it becomes the current file
        // (the title, "Save changes?", "Edit data", the Save dialog's name), with nothing unsaved.
        m_document->setCurrentFile(written);
        m_captionSuffix = text(SurveyCaptionSuffix(toPath(written)));
        setModified(false);
        m_recentFiles->add(written);
        showStatusNote(QStringLiteral("Saved to %1").arg(name));
        return true;
    }
    // Only a part of the work was written: the current file stays, and so does the changed mark.
    QString what;
    if (entry == SaveEntry::Observed)
        what = QStringLiteral("Saved observed values only to %1").arg(name);
    else if (entry == SaveEntry::Calculated)
        what = QStringLiteral("Saved calculated values only to %1").arg(name);
    else if (entry == SaveEntry::CurveTable)
        what = QStringLiteral("Saved the curve table to %1").arg(name);
    else
        what = QStringLiteral("Saved a picture to %1").arg(name);
    showStatusNote(what + (currentFile().isEmpty()
                               ? QStringLiteral("; the survey still has no file")
                               : QStringLiteral("; the current file is still %1")
                                     .arg(QFileInfo(currentFile()).fileName())));
    return true;
}

// Unsaved changes

void Tmainform::setModified(bool modified) {
    if (modified)
        m_document->markSurveyEdited();
    else
        m_document->markSaved();
    updateTitle();
}

void Tmainform::updateTitle() {
    setWindowTitle(kWindowTitle + m_captionSuffix +
                   (isModified() ? QStringLiteral(" *") : QString()));
}

bool Tmainform::maySetAsideSurvey() {
    if (!isModified()) return true;
    const QString name = currentFile().isEmpty() ? QStringLiteral("the created survey")
                                                 : QFileInfo(currentFile()).fileName();
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, kWindowTitle, QStringLiteral("Save changes to %1?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard) return true;
    if (answer != QMessageBox::Save) return false;
    saveWithDialog();
    // Not saved (the dialog cancelled, or a file without the model): the command waits.
    return !isModified();
}

// Creating a survey

void Tmainform::createSurvey() {
    if (!maySetAsideSurvey()) return;
    // The dialogs work on the new survey aside: Cancel in either leaves the window as it was
    // (survey, model, file, title, changed mark).
    Survey created = m_survey;
    ResetForSyntheticSurvey(created);
    ModelBox box = modelBox();
    if (askModelBox(box, created) == SetupAnswer::Cancelled) return;
    created.gravityPresent = m_boxsetup->gravityChecked();
    created.magneticPresent = m_boxsetup->magneticChecked();
    if (!runObservationSetup(created)) return;
    FillSyntheticSurvey(created, box, m_boxsetup->pointsNumber());
    m_survey = std::move(created);
    applyDepthLabelOffset(
        DepthLabelOffset(m_survey, m_realTopo->isChecked(), LabelOffsetOccasion::Create));
    setSurveyShown(false);
    clearCurves();
    m_polygonChart->NewModel({}, false, box.bottom, 0.0, box.right, box.left);
    m_polygonChart->overlay().clearBoreholes();

    setSurveyShown(true);
    // A new survey has no file: the Save dialog proposes no name, Edit data has nothing to open.
    m_document->setCurrentFile({});
    m_captionSuffix = QStringLiteral(" [synthetic survey]");
    setModified(false);
    clearReadOut();
    m_toolBar->setEnabled(true);
    clearEditMode();
    updateChartTitle();
    updateObservationPoints();
    refitSection();
    SpeedButton15Click();
}

// Editing the survey file

void Tmainform::editData() {
    if (!m_surveyShown || currentFile().isEmpty() || !QFileInfo(currentFile()).isFile()) return;
    // As text: the desktop's default for a survey file is this program.
    const bool opened =
        m_desktopOpener ? m_desktopOpener(currentFile()) : openTextWithDesktop(currentFile());
    if (!opened) showMessage(QStringLiteral("File not found - ") + desktopEditorName());
}

} // namespace kv
