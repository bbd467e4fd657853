#pragma once
// The main window: the upper curve chart and the section view in a split pane sharing their x
// range, the menus, the toolbar and the status bar; it owns the one open survey and the forward
// state, and chains the commands into the core (opening, saving, creating a survey, the two
// setup dialogs, the forward run after every change of the model).
//
// Status bar panels: 0 the pointer read-out, 1 the misfit (percent), 2 the help text of the
// editing mode.

#include "forward/forwardrun.h"
#include "forward/survey.h"

#include <QMainWindow>
#include <QMargins>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace kv {

class CurveChart;
class TFMsetup;
class TPolygonChart;
class Tboxsetup;

class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    // settingsPath: the ini file of the settings; empty: defaultSettingsPath().
    explicit Tmainform(const QString& settingsPath = {}, QWidget* parent = nullptr);
    ~Tmainform() override;

    // Every message for the user goes through the handler (a message box by default).
    using MessageHandler = std::function<void(const QString&)>;
    void setMessageHandler(MessageHandler handler);
    // Files are handed to the desktop through the opener (QDesktopServices by default); it
    // returns false when the desktop cannot open the file.
    using DesktopOpener = std::function<bool(const QString&)>;
    void setDesktopOpener(DesktopOpener opener);

    // The Open command after its dialog; true when the survey was opened.
    bool openSurveyFile(const QString& path);
    // The Save command after its dialog: entries 0 to 3 are the four survey-file variants,
    // entry 4 the curve table ("Grapher data"). True when written.
    bool saveSurveyFile(const QString& path, int entry);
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
    QString statusText(int panel) const;
    bool surveyShown() const { return m_surveyShown; }
    QString currentFile() const { return m_currentFile; }
    // The text of the node tip last shown (x and z of the node), empty when none is shown.
    QString nodeTipText() const { return m_nodeTipText; }
    QAction* action(const QString& objectName) const;

public slots:
    void FormCreate();
    // "Calculate forward problem".
    void SpeedButton15Click() { runForward(); }
    // The section view's change notification.
    void PolygonChart1changemodel() { SpeedButton15Click(); }
    // Double click on the upper chart.
    void Chart1DblClick() { runForward(); }
    void Openfile1Click() { openWithDialog(); }
    // "Create survey".
    void Userdata1Click() { createSurvey(); }
    void Savefile1Click() { saveWithDialog(); }
    // "Model setup" from the menu.
    void Boxconstrctor1Click() { modelSetupFromMenu(); }
    // "Observation setup" from the menu.
    void Normalfield1Click() { observationSetupFromMenu(); }
    void editData();
    void openContext();
    void showAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void showMessage(const QString& text);
    bool openOnDesktop(const QString& path);

    void runForward();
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

    void openWithDialog();
    void saveWithDialog();
    void createSurvey();
    // Model setup on `box` (whatever closes the dialog, its entries are read): true and the
    // box changed when the entries were accepted.
    bool askModelBox(ModelBox& box);
    void runModelSetup(bool skipRebuild);
    bool runObservationSetup();
    void modelSetupFromMenu();
    void observationSetupFromMenu();

    void chartPointerMoved(double x, double gravity, double magnetic);
    void sectionPointerMoved(double x, double z);
    void nodeHovered(int node);
    void showNodeTip();
    void startCurveDrag(int index);
    void stopCurveDrag();
    void toggleRealTopo(bool on);

    QString m_settingsPath;
    MessageHandler m_messageHandler;
    DesktopOpener m_desktopOpener;

    Survey m_survey;
    ForwardState m_forward;
    QString m_currentFile;
    bool m_surveyShown = false;
    bool m_curveDrag = false;
    int m_curveDragIndex = -1;

    QSplitter* m_splitter = nullptr;
    QWidget* m_sectionPane = nullptr;
    QMargins m_chartExtra;
    bool m_aligning = false;
    bool m_alignPending = false;
    CurveChart* m_chart = nullptr;
    TPolygonChart* m_polygonChart = nullptr;
    Tboxsetup* m_boxsetup = nullptr;
    TFMsetup* m_fmsetup = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};

    QTimer m_tipTimer;
    int m_tipNode = -1;
    QString m_nodeTipText;

    QAction* m_openFile = nullptr;
    QAction* m_createSurvey = nullptr;
    QAction* m_saveFile = nullptr;
    QAction* m_editData = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_legendVisible = nullptr;
    QAction* m_modelSetup = nullptr;
    QAction* m_observationSetup = nullptr;
    QAction* m_realTopo = nullptr;
    QAction* m_modelingMode = nullptr;
    QAction* m_colorBar[3] = {nullptr, nullptr, nullptr};
    QAction* m_about = nullptr;
    QAction* m_context = nullptr;
    QAction* m_calculate = nullptr;
};

} // namespace kv
