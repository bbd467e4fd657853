#pragma once
// The main window: the upper curve chart and the section view in a split pane sharing their x
// range, the menus, the toolbar and the status bar; it owns the one open survey and the forward
// state, and chains the commands into the core (opening, saving, creating a survey, the two
// setup dialogs, the forward run after every change of the model). The survey, the model, the
// forward state, the current file and the history are the survey document's
// (document/surveydocument.h): the window reads them there and changes the model by its commits.
//
// One class, its definitions split by command family, one file each:
//   tmainform.cpp        the window itself: panes, toolbar, status bar, menu bar, start and close,
//                        the Help menu
//   surveydisplay.cpp    showing the survey: the forward run, the curves, the two charts lined up
//                        on one x range, the observation points, the refit of the section
//   filecommands.cpp     the File menu: open, create, save (SaveEntry), edit data, the recent
//                        files (recentfiles.h)
//   optionscommands.cpp  the Options menu: the two setup dialogs, the legend, the real topo
//                        coordinates, the opening mode, the colour bar
//   pointerreadouts.cpp  the pointer read-outs in the status bar, the node tip, the drag of the
//                        magnetic observed curve
//   sectioncommands.cpp  the section view's pop-up menu and the Z key
//   importcommands.cpp   Options, Import/Export: borehole logs, section pictures, the import curve
//   jointfitting.cpp     "Balanced joint fitting", the weighing of the geometry inversion
//   picturecommands.cpp  pictures and printing: the picture entries of the Save dialog, "Save
//                        picture", "Output settings", the two print previews
//   editmodecommands.cpp the editing-mode buttons, the modifier keys and Esc, the double click
//                        on a polygon, the live curves while dragging
//   undocommands.cpp     "UnDo" and Redo
//   inversioncommands.cpp "Inversion parameters", "Inversion geometry" and its mode menu, the
//                        run on a worker thread (inversionrun.h) with its progress and Cancel
// A new family (the editing-mode buttons, the inversion commands, the picture commands) gets a
// file of its own beside these and a create... step called from the constructor.
//
// Status bar panels: 0 the pointer read-out, 1 the misfit (percent), 2 the help text of the
// editing mode.

#include "document/surveydocument.h"
#include "forward/dragfield.h"
#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "inversion/geominversion.h"
#include "inversion/progress.h"
#include "io/surveyopen.h"

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QTimer;
class QToolBar;

namespace kv {

class CurveChart;
struct GeometryWeights;
struct PictureResult;
class InversionRun;
class TFMsetup;
class TFileMenuOpens;
class TPolygonChart;
class Tboxsetup;
class Tprintprev;
class Tprntset;

class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    // The entries of the Save dialog: the four survey-file variants, the curve table ("Grapher
    // data") and the pictures (picturecommands.cpp; the dialog lists them in its own order).
    enum class SaveEntry {
        ObservedWithModel,
        Observed,
        CalculatedWithModel,
        Calculated,
        CurveTable,
        FieldPlotMetafile, // the upper chart as a Windows metafile (.wmf)
        ModelBitmap,       // the section view as a bitmap (.bmp), Picture settings
        ModelAndGraphs,    // both charts stacked in one bitmap (.bmp)
        FieldPlotSvg,
        FieldPlotPdf,
        ModelPng, // as ModelBitmap
        ModelSvg, // as ModelBitmap, to scale at the print resolution
        ModelPdf,
        ModelAndGraphsPng,
    };
    // The picture entries: their line in the Save dialog and the file written for a chosen name.
    static bool isPictureEntry(SaveEntry entry);
    static QString pictureFilter(SaveEntry entry);
    static QString picturePath(const QString& path, SaveEntry entry);

    // Width of status panel 0 at least (pixels); it grows to its longest read-out.
    static constexpr int kReadOutPanelWidth = 130;

    // settingsPath: the ini file of the settings; empty: defaultSettingsPath().
    explicit Tmainform(const QString& settingsPath = {}, QWidget* parent = nullptr);
    ~Tmainform() override;

    // Every message for the user goes through the handler (a message box by default).
    using MessageHandler = std::function<void(const QString&)>;
    void setMessageHandler(MessageHandler handler);
    // Files are handed to the desktop through the opener (xdg-open or QDesktopServices by
    // default); it returns false when the desktop cannot open the file.
    using DesktopOpener = std::function<bool(const QString&)>;
    void setDesktopOpener(DesktopOpener opener);

    // The Open command after its dialog; true when the survey was opened. Waits for the read
    // (the window's events go on being handled meanwhile).
    bool openSurveyFile(const QString& path);
    // The same without waiting: the file is read on another thread; a read that lasts longer than
    // half a second shows a progress dialog with Cancel, which leaves the window as it was. done
    // (may be empty) is called with whether the survey was opened. An open asked while another
    // is under way is refused (done(false)).
    void beginOpenSurvey(const QString& path, std::function<void(bool)> done = {});
    // Whether a file is being read for opening.
    bool openingSurvey() const { return m_opening != nullptr; }
    // The Save command after its dialog. True when written.
    bool saveSurveyFile(const QString& path, SaveEntry entry);
    // The file named on the command line: opened about one second after start when its
    // extension is ".kvx".
    void openLater(const QString& path, int milliseconds = 1000);

    Survey& survey() { return m_survey; }
    const Survey& survey() const { return m_survey; }
    // The model box: the window's copy reads the section's model, its one owner.
    const ModelBox& modelBox() const;
    const ForwardState& forwardState() const { return m_forward; }
    CurveChart* curveChart() const { return m_chart; }
    TPolygonChart* polygonChart() const { return m_polygonChart; }
    Tboxsetup* boxSetup() const { return m_boxsetup; }
    TFMsetup* fmSetup() const { return m_fmsetup; }
    Tprntset* prntset() const { return m_prntset; }
    Tprintprev* printprev() const { return m_printprev; }
    QString statusText(int panel) const;
    bool surveyShown() const { return m_surveyShown; }
    QString currentFile() const { return m_document->currentFile(); }
    // The survey changed since it was opened, created or saved with its model (edits, a shifted
    // curve, a changed box or normal field); the title then ends in " *".
    bool isModified() const { return m_document->isModified(); }
    SurveyDocument& document() { return *m_document; }
    const SurveyDocument& document() const { return *m_document; }
    // The text of the node tip last shown (x and z of the node), empty when none is shown.
    QString nodeTipText() const { return m_nodeTipText; }
    QAction* action(const QString& objectName) const;
    // How the geometry inversion weighs gravity against magnetics: by the spread of each set's
    // observed values while "Balanced joint fitting" is checked, else the plain sum.
    GeometryWeights geometryWeights() const;

    // The import commands after their dialogs (importcommands.cpp). A failure adds nothing,
    // keeps what is shown and says why in the status bar in one line; false then.
    // The borehole list (".crt"): its logs replace those shown.
    bool loadBoreholes(const QString& listPath);
    // A picture descriptor (extension containing "sec") or a data curve ("dat").
    bool importSectionFile(const QString& path);
    // The status bar's passing note (a failed import), empty when none is shown.
    QString statusNote() const;
    // The recent-files list of the "Recent file" submenu.
    TFileMenuOpens* recentFiles() const { return m_recentFiles; }
    // The editing mode of the section view (-1 none) and the status text of a mode.
    int editMode() const;
    QString editModeStatusText(int mode) const;
    // The mode button pressed: the mode set, the gesture reset, the status text shown.
    void selectEditMode(int mode);
    // An inversion runs (editing, the menus, the command buttons and a second inversion are off).
    bool inversionRunning() const { return m_inversion != nullptr; }
    GeometryInversionKind geometryInversionKind() const { return m_geometryKind; }
    // Handed to every inversion run (InversionRun::setObserver): called on the run's thread with
    // each progress report; false stops the run.
    void setInversionObserver(ProgressCallback observer) {
        m_inversionObserver = std::move(observer);
    }

public slots:
    void FormCreate();
    // "Calculate forward problem".
    void SpeedButton15Click() { runForward(); }
    // A change of the model committed, undone or redone: the forward run follows.
    void PolygonChart1changemodel() { SpeedButton15Click(); }
    // Double click on the section view inside its plotting area: Body parameters.
    void PolygonChart1DblClick();
    // Double click on the upper chart.
    void Chart1DblClick() {
        if (!m_inversion) runForward();
    }
    void Openfile1Click() { openWithDialog(); }
    // "Create survey".
    void Userdata1Click() { createSurvey(); }
    void Savefile1Click() { saveWithDialog(); }
    // "Model setup" from the menu.
    void Boxconstrctor1Click() { modelSetupFromMenu(); }
    // "Observation setup" from the menu.
    void Normalfield1Click() { observationSetupFromMenu(); }
    void editData();
    // "Carotage data", "Import section/data", "Remove import".
    void Carotagedata1Click();
    void Importpicture1Click();
    void Killpicture1Click();
    // Pictures and printing (picturecommands.cpp).
    void Outputsettings1Click();
    void Savepicture1Click();
    // "Print preview" of the File menu (both charts) and of the section view's pop-up menu.
    void Ptint1Click();
    void Printpreview2Click();
    // "Save picture" after its dialog: the section view to `path`, whose extension is replaced
    // by the format's; the metafile filter writes an enhanced metafile (".emf").
    bool saveSectionPicture(const QString& path, const QString& filter);
    void openContext();
    void showAbout();
    // "UnDo": an open editing gesture is only cancelled; otherwise the last change is undone and
    // the forward calculation runs; with nothing to undo nothing happens (no mark, no run). Redo
    // brings back what the undos took away.
    void SpeedButton13Click();
    void redoClick();
    // "Inversion parameters" (also Space) and "Inversion geometry" in the checked mode; both
    // start a run on a worker thread and return at once.
    void SpeedButton16Click();
    void SpeedButton17Click();
    // Stops a running inversion (Cancel, Esc); the model, the curves and the undo store stay as
    // they were before it.
    void cancelInversion();
    // ColorBar "Setup".
    void Setup2Click();

signals:
    // While an inversion runs: its progress; then its end (stopped: nothing was changed).
    void inversionProgress(const kv::InversionProgress& info);
    void inversionFinished(bool stopped);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window (tmainform.cpp).
    void createPanes();
    void createToolBar();
    void createStatusBar();
    void createHelpMenu(QMenu* menu);
    // A command of the window: a QAction named for the menus and the tests.
    QAction* makeAction(const char* name, const QString& caption);
    void showMessage(const QString& text);

    // Showing the survey and the forward run (surveydisplay.cpp).
    void runForward();
    // The curves and misfit of the last forward run, and its problems as messages.
    void showForward(const ForwardReport& report);
    void showMisfit();
    void showReadOut(const QString& readOut);
    void clearReadOut();
    void showCurves();
    void drawObservedCurves();
    void syncXRange();
    void alignCharts();
    void updateChartTitle();
    void updateObservationPoints();
    void setSurveyShown(bool shown);
    void clearEditMode();
    void clearCurves();
    void refitSection();
    void applyDepthLabelOffset(double offset);

    // The File menu (filecommands.cpp).
    void createFileMenu(QMenu* menu);
    void openWithDialog();
    // A recent-files entry chosen in the submenu.
    void openRecentFile(const QString& path);
    // A file read for opening (filecommands.cpp); the window ends it when its reader is done.
    struct SurveyRead;
    void surveyReadDone(const std::shared_ptr<SurveyRead>& read);
    void cancelSurveyRead();
    // Stops every read and waits for its thread (the window closing).
    void stopSurveyReads();
    bool finishOpenSurvey(const QString& path, OpenSurveyResult& r, Survey& opened, bool wasShown);
    void saveWithDialog();
    void createSurvey();
    // The file an entry writes for the chosen path (the entry's extension).
    static QString savedPath(const QString& path, SaveEntry entry);
    // false: saved (or opened, created) with its model; true: the survey's own settings were
    // edited. The title follows the document's changed state.
    void setModified(bool modified);
    void updateTitle();
    // The document's model changed (a commit, UnDo, Redo): the charts follow its box and the
    // curves are recalculated unless they already belong to it.
    void documentChanged(SurveyDocument::Curves curves);
    // Before the survey is replaced or the window closes: when it has unsaved changes, asks
    // "Save changes to <name>?"; false when the command must stop (cancelled, or not saved).
    bool maySetAsideSurvey();

    // The Options menu (optionscommands.cpp).
    void createOptionsMenu(QMenu* menu);
    // How a setup dialog closed: Cancel (Esc, the window closed), or "Apply" with entries
    // refused or accepted.
    enum class SetupAnswer { Cancelled, Refused, Accepted };
    // Model setup on `box`, filled for `survey`: the box changed when accepted.
    SetupAnswer askModelBox(ModelBox& box, const Survey& survey);
    // Observation setup on `survey`: false when cancelled (nothing stored).
    bool runObservationSetup(Survey& survey);
    void modelSetupFromMenu();
    void observationSetupFromMenu();
    void toggleRealTopo(bool on);

    // Options, Import/Export (importcommands.cpp).
    void createImportMenu(QMenu* menu);
    // A passing note (what a command did, why an edit was refused) in the status bar, in place
    // of the mode's help text until `milliseconds` pass or another note comes; the read-out and
    // the misfit stay in view.
    void showStatusNote(const QString& text, int milliseconds = 15000);
    void clearStatusNote();
    // "Balanced joint fitting" (jointfitting.cpp).
    void createJointFittingCommand(QMenu* menu);
    // Pictures and printing (picturecommands.cpp).
    void createPictureCommands();
    bool savePicture(const QString& path, SaveEntry entry);
    // A failed picture save's message, or the warning of one that went through.
    void reportPictureSave(const PictureResult& r);

    // The section view's commands (sectioncommands.cpp).
    void createSectionCommands();
    // "Setup" of the pop-up menu: the section setup dialog.
    void sectionSetup();
    // A double click on the section view: outside its plotting area it opens the pop-up menu
    // (true: handled).
    bool sectionDoubleClicked(const QMouseEvent* event);

    // The editing modes and the live curves (editmodecommands.cpp).
    void createEditModeButtons();
    void createModelMenu(QMenu* menu);
    // Why an edit was refused, as a passing note; it goes with the next change or drag.
    void showRefusal(const QString& note);
    void clearRefusal();
    void scheduleLiveCurves();
    void runLiveCurves();
    void endLiveCurves();

    // Pointer read-outs, the node tip and the curve drag (pointerreadouts.cpp).
    void connectPointerReadOuts();
    void chartPointerMoved(double x, double gravity, double magnetic);
    void sectionPointerMoved(double x, double z);
    void nodeHovered(int node);
    void showNodeTip();
    void startCurveDrag(int index);
    void stopCurveDrag();
    void cancelCurveDrag();

    // UnDo and Redo (undocommands.cpp).
    void createUndoCommands();
    void updateRedo();
    void undoStep(bool redo);

    // The inversions (inversioncommands.cpp).
    void createInversionCommands();
    void startInversion(bool geometry);
    void showInversionProgress(const InversionProgress& info);
    void finishInversion();
    void setInversionUi(bool running);

    QString m_settingsPath;
    MessageHandler m_messageHandler;
    DesktopOpener m_desktopOpener;

    // The survey document and, for the commands' brevity, its survey and forward state.
    SurveyDocument* m_document;
    Survey& m_survey;
    ForwardState& m_forward;
    ModelBox m_shownBox;     // the box the charts were last lined up to
    QString m_captionSuffix; // " [file.kvx]" after the title
    bool m_surveyShown = false;

    // The charts and their pane.
    QSplitter* m_splitter = nullptr;
    QWidget* m_sectionPane = nullptr;
    QMargins m_chartExtra;
    bool m_aligning = false;
    bool m_alignPending = false;
    CurveChart* m_chart = nullptr;
    TPolygonChart* m_polygonChart = nullptr;
    // The dialogs that live for the whole run.
    Tboxsetup* m_boxsetup = nullptr;
    TFMsetup* m_fmsetup = nullptr;
    Tprntset* m_prntset = nullptr;
    Tprintprev* m_printprev = nullptr;
    QToolBar* m_toolBar = nullptr;
    TFileMenuOpens* m_recentFiles = nullptr;
    QMenu* m_sectionMenu = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
    QLabel* m_noteLabel = nullptr;
    QTimer* m_noteTimer = nullptr;
    // The read under way for opening, and every read not yet ended (one cancelled goes on to
    // the end of its parse on its own thread; the window waits for them when it closes).
    std::shared_ptr<SurveyRead> m_opening;
    std::vector<std::shared_ptr<SurveyRead>> m_reads;
    // Commands offered only while a survey is shown.
    QList<QAction*> m_surveyCommands;

    // Options read by other commands.
    QAction* m_realTopo = nullptr;
    QAction* m_modelingMode = nullptr;
    QAction* m_balancedFitting = nullptr;

    // The points of the last data curve imported.
    arofcomplexM m_importPoints;

    // Pointer read-outs.
    QTimer m_tipTimer;
    int m_tipNode = -1;
    QString m_nodeTipText;
    bool m_curveDrag = false;
    int m_curveDragIndex = -1;
    std::vector<double> m_curveDragStart; // the magnetic observed values when the drag began

    // Editing modes.
    QActionGroup* m_modeGroup = nullptr;
    QString m_refusalNote;          // the note of the last refused edit
    // Live curves while dragging: the committed calculated values to bring back.
    bool m_livePending = false;
    bool m_liveActive = false;
    bool m_liveCalculatedValid = false;
    std::vector<double> m_liveGravity;
    std::vector<double> m_liveMagnetic;
    DragField m_dragField;
    // UnDo, Redo and the inversions.
    QAction* m_redo = nullptr;
    GeometryInversionKind m_geometryKind = GeometryInversionKind::Y;
    std::unique_ptr<InversionRun> m_inversion;
    ProgressCallback m_inversionObserver;
    bool m_inversionStepShown = false;            // a step of the run is shown in the section
    QList<QPointer<QAction>> m_lockedMenuActions; // menu entries switched off while a run goes on
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QShortcut* m_escape = nullptr;
};

} // namespace kv
