// The inversion commands in the window: "Inversion parameters" (Space) and "Inversion geometry"
// give what the core's commands give on the same file, run off the window's thread with the
// editing and a second run locked, can be stopped (Cancel, Esc) leaving the model, the curves
// and the undo store as they were, and are undone and redone in one step each. Also the ColorBar
// dialog and the Gradational palette.
#include "dialogs/colorbutton.h"
#include "dialogs/tbsetup.h"
#include "dialogs/tgradfrmsetup.h"
#include "dialogs/tokbottomdlg.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "io/modelblock.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/tmainform.h"
#include "numerics/numbers.h"
#include "section/tpolygonchart.h"
#include "support/guievents.h"
#include "support/modeltext.h"
#include "support/samplesurvey.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace kv;
using kv::test::ModelText;

namespace {

QString example(const char* name) {
    return QStringLiteral(KV_DOCS_SOURCE_DIR "/../examples/") + QString::fromLatin1(name);
}

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;
    QStringList messages;

    explicit Window(const char* file) : Window(example(file)) {}
    explicit Window(const QString& path) {
        form = std::make_unique<Tmainform>(dir.filePath("settings.ini"));
        form->setMessageHandler([this](const QString& m) { messages << m; });
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_TRUE(form->openSurveyFile(path));
    }
    TPolygonChart& chart() { return *form->polygonChart(); }
    const ModelState& model() { return std::as_const(chart()).model(); }
    // Waits for the run under way to end; true when it ended stopped.
    bool waitForEnd() {
        QSignalSpy finished(form.get(), &Tmainform::inversionFinished);
        if (form->inversionRunning()) {
            EXPECT_TRUE(finished.wait(60000));
        }
        EXPECT_FALSE(form->inversionRunning());
        return !finished.isEmpty() && finished.front().front().toBool();
    }
};

// The fitted parameters of every ring but the background ring.
std::vector<double> parameters(const ModelState& m) {
    std::vector<double> v;
    for (size_t b = 0; b < m.bodies.size(); ++b)
        for (size_t r = b == 0 ? 1 : 0; r < m.bodies[b].size(); ++r) {
            v.push_back(ParamAsNumber(m.bodies[b][r].params[kSlotDensity]));
            v.push_back(ParamAsNumber(m.bodies[b][r].params[kSlotSuscept]));
        }
    return v;
}

std::vector<double> nodeCoordinates(const ModelState& m) {
    std::vector<double> v;
    for (const Tnode& n : m.nodes) {
        v.push_back(n.x);
        v.push_back(n.z);
    }
    return v;
}

// The window's forward state with the calculation model the command line keeps after its
// forward run (the window builds it only when an inversion starts).
ForwardState coreForwardState(ForwardState state, const Survey& survey, const ModelState& model) {
    MakeCalculationModel(survey, model, kForwardExtensionFactor, state.calcBodies,
                         state.calcNodes);
    return state;
}

// An inversion command and the geometry mode checked before it (none for the parameters).
struct RunCommand {
    const char* command;
    const char* mode;
};
constexpr RunCommand kRunCommands[] = {{"SpeedButton16", nullptr},
                                       {"SpeedButton17", "ZInversion1"},
                                       {"SpeedButton17", "XYinversion1"}};

// Where the document's history stands: its steps and the one UnDo would take back.
std::pair<int, int> historySteps(const TPolygonChart& chart) {
    const QUndoStack& history = chart.document().history();
    return {history.count(), history.index()};
}

} // namespace

TEST(InversionInWindow, SpaceFitsParametersAsTheCoreAndUndoRedoStepOverTheRun) {
    Window w("layers.kvx");
    // The core's command on copies of what the window holds (the command line does the same
    // after opening the file and its forward run).
    Survey survey = w.form->survey();
    ModelState model = w.model();
    ForwardState forward = coreForwardState(w.form->forwardState(), survey, model);
    const ParameterSequenceOutcome expected = RunParameterInversion(survey, model, forward);
    ASSERT_TRUE(expected.ran);
    const std::vector<double> before = parameters(w.model());
    ASSERT_NE(parameters(model), before);

    QTest::keyClick(w.form.get(), Qt::Key_Space);
    ASSERT_TRUE(w.form->inversionRunning());
    EXPECT_TRUE(w.chart().editingLocked());
    for (const char* name : {"SpeedButton13", "Redo1", "SpeedButton16", "SpeedButton17"})
        EXPECT_FALSE(w.form->action(name)->isEnabled()) << name;
    // The menus' keys do not reach their commands either.
    EXPECT_FALSE(w.form->action("Openfile1")->isEnabled());
    EXPECT_FALSE(w.form->action("Boxconstrctor1")->isEnabled());
    EXPECT_FALSE(w.waitForEnd());
    EXPECT_FALSE(w.chart().editingLocked());
    for (const char* name : {"SpeedButton13", "SpeedButton16", "SpeedButton17"})
        EXPECT_TRUE(w.form->action(name)->isEnabled()) << name;
    EXPECT_TRUE(w.form->menuBar()->actions().front()->isEnabled());
    EXPECT_TRUE(w.form->action("Openfile1")->isEnabled());
    EXPECT_TRUE(w.form->action("Boxconstrctor1")->isEnabled());
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('\n').toStdString();

    EXPECT_EQ(parameters(w.model()), parameters(model));
    for (size_t i = 0; i < survey.magnetic.size(); ++i)
        EXPECT_EQ(w.form->survey().magnetic[i].calculated, survey.magnetic[i].calculated);
    EXPECT_EQ(w.form->curveChart()->curve(kMagneticCalculated).y.size(), survey.magnetic.size());

    // One UnDo goes back to the parameters before the run, Redo forward again.
    QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(parameters(w.model()), before);
    EXPECT_TRUE(w.form->action("Redo1")->isEnabled());
    QTest::keyClick(w.form.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(parameters(w.model()), parameters(model));
    w.form->action("SpeedButton13")->trigger();
    EXPECT_EQ(parameters(w.model()), before);
    QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(parameters(w.model()), parameters(model));

    // A new change clears what could be redone.
    w.form->action("SpeedButton13")->trigger();
    w.chart().model().bodies[1][0].params[kSlotDensity] = ParamValue(0.5);
    w.chart().PushUndo();
    EXPECT_FALSE(w.form->action("Redo1")->isEnabled());
    w.form->action("Redo1")->trigger();
    EXPECT_EQ(ParamAsNumber(w.model().bodies[1][0].params[kSlotDensity]), 0.5);
}

TEST(InversionInWindow, WhileARunGoesOnNothingChangesTheModelAndItsResultIsKept) {
    Window w("dyke.kvx");
    Survey survey = w.form->survey();
    ModelState model = w.model();
    ForwardState forward = coreForwardState(w.form->forwardState(), survey, model);
    ASSERT_TRUE(RunParameterInversion(survey, model, forward).ran);
    const std::vector<double> before = parameters(w.model());

    // Held at its first report until the entries have been tried.
    std::atomic<bool> held = false, released = false;
    w.form->setInversionObserver([&](const InversionProgress&) {
        held = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    QTest::keyClick(w.form.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 60000));
    // Every entry that could change the model is off: the editing modes, Body parameters by a
    // double click, the box.
    for (const char* name : {"SpeedButton1", "SpeedButton6", "SpeedButton13", "Boxconstrctor1"})
        EXPECT_FALSE(w.form->action(name)->isEnabled()) << name;
    // Should Body parameters open, a new density is applied and the dialog closed.
    bool dialogShown = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TBsetup*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            d->findChild<QLineEdit*>("Edit1")->setText("2.5");
            d->Button4Click();
        }
    });
    const ModelState& m = w.model();
    const arofintM& ring = m.bodies[1][0].nodes;
    TPoint centre{};
    for (std::int32_t n : ring) {
        centre.x += m.nodes[static_cast<size_t>(n)].x / static_cast<double>(ring.size());
        centre.z += m.nodes[static_cast<size_t>(n)].z / static_cast<double>(ring.size());
    }
    QWidget* section = w.chart().plotWidget();
    const QPoint at = w.chart().toPixel(centre).toPoint();
    kv::test::hover(section, at + QPoint(1, 1));
    kv::test::hover(section, at);
    watch.start();
    QTest::mouseDClick(section, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    watch.stop();
    EXPECT_FALSE(dialogShown);
    released = true;
    EXPECT_FALSE(w.waitForEnd());

    // The run's result stands whole, and one UnDo takes all of it back.
    EXPECT_EQ(parameters(w.model()), parameters(model));
    w.form->action("SpeedButton13")->trigger();
    EXPECT_EQ(parameters(w.model()), before);
}

TEST(InversionInWindow, ClosingTheWindowStopsTheRunFirst) {
    Window w("basin.kvx");
    const std::string before = ModelText(w.model());
    w.form->action("XYinversion1")->trigger();
    w.form->action("SpeedButton17")->trigger();
    ASSERT_TRUE(w.form->inversionRunning());
    // Nothing changed: the window closes without a question, the run stopped and dropped.
    EXPECT_TRUE(w.form->close());
    EXPECT_FALSE(w.form->inversionRunning());
    EXPECT_TRUE(ModelText(w.model()) == before);
    EXPECT_FALSE(w.form->isModified());
}

TEST(InversionInWindow, EachRunIsOneUndoStep) {
    for (const RunCommand c : kRunCommands) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.mode ? c.mode : ""));
        Window w("layers.kvx");
        const std::string opened = ModelText(w.model());
        // One change before the run: two UnDo steps lead back to the model opened.
        w.chart().model().bodies[1][0].params[kSlotDensity] = ParamValue(0.5);
        w.chart().PushUndo();
        const std::string edited = ModelText(w.model());
        if (c.mode) w.form->action(c.mode)->trigger();
        w.form->action(c.command)->trigger();
        EXPECT_FALSE(w.waitForEnd());
        ASSERT_TRUE(ModelText(w.model()) != edited);
        w.form->action("SpeedButton13")->trigger();
        EXPECT_TRUE(ModelText(w.model()) == edited);
        w.form->action("SpeedButton13")->trigger();
        EXPECT_TRUE(ModelText(w.model()) == opened);
    }
}

TEST(InversionInWindow, GeometryModesGiveTheCoreResult) {
    struct Case {
        const char* item;
        GeometryInversionKind kind;
    };
    for (const Case c : {Case{"Xinversion1", GeometryInversionKind::X},
                         Case{"XYinversion1", GeometryInversionKind::XY},
                         Case{"ZInversion1", GeometryInversionKind::Y}}) {
        SCOPED_TRACE(c.item);
        Window w("basin.kvx");
        EXPECT_TRUE(w.form->action("ZInversion1")->isChecked());
        Survey survey = w.form->survey();
        ModelState model = w.model();
        ForwardState forward = coreForwardState(w.form->forwardState(), survey, model);
        const GeometryRunResult expected = RunGeometryInversion(c.kind, survey, model, forward);
        ASSERT_TRUE(expected.ran);
        const std::vector<double> before = nodeCoordinates(w.model());

        w.form->action(c.item)->trigger();
        EXPECT_EQ(w.form->geometryInversionKind(), c.kind);
        w.form->action("SpeedButton17")->trigger();
        // A second run is refused while one goes on.
        w.form->action("SpeedButton16")->trigger();
        EXPECT_FALSE(w.waitForEnd());
        EXPECT_EQ(nodeCoordinates(w.model()), nodeCoordinates(model));
        EXPECT_EQ(w.form->curveChart()->curve(kGravityCalculated).y.size(),
                  forward.gravityCurve.size());
        for (size_t i = 0; i < forward.gravityCurve.size(); ++i)
            EXPECT_EQ(w.form->curveChart()->curve(kGravityCalculated).y[i],
                      forward.gravityCurve[i].z);
        w.form->action("SpeedButton13")->trigger();
        EXPECT_EQ(nodeCoordinates(w.model()), before);
    }
}

TEST(InversionInWindow, StoppedGeometryRunLeavesModelCurvesAndHistory) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        Window w("basin.kvx");
        const std::string block = WriteModelBlock(w.model());
        const std::pair<int, int> stepsBefore = historySteps(w.chart());
        const std::vector<double> curve = w.form->curveChart()->curve(kGravityCalculated).y;
        const std::vector<double> previous = w.form->curveChart()->curve(kGravityPrevious).y;
        const QString misfit = w.form->statusText(1);

        // The run is held when its first step has been written, until Cancel or Esc; the window
        // shows that step meanwhile and takes it back.
        std::atomic<bool> stepWritten = false, released = false;
        w.form->setInversionObserver([&](const InversionProgress& info) {
            if (info.stage == InversionStage::StepWritten && !stepWritten) {
                stepWritten = true;
                while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        });
        w.form->action("XYinversion1")->trigger();
        w.form->action("SpeedButton17")->trigger();
        EXPECT_TRUE(w.form->findChild<QPushButton*>("InversionCancel")->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return stepWritten.load(); }, 60000));
        // The window shows the step written while the run is held.
        EXPECT_TRUE(QTest::qWaitFor([&] { return WriteModelBlock(w.model()) != block; }, 60000));
        EXPECT_NE(w.form->curveChart()->curve(kGravityCalculated).y, curve);
        if (escape)
            QTest::keyClick(w.form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(w.form->findChild<QPushButton*>("InversionCancel"), Qt::LeftButton);
        released = true;
        EXPECT_TRUE(w.waitForEnd());
        EXPECT_FALSE(w.form->findChild<QPushButton*>("InversionCancel")->isVisible());
        EXPECT_EQ(WriteModelBlock(w.model()), block);
        EXPECT_EQ(historySteps(w.chart()), stepsBefore);
        EXPECT_EQ(w.form->curveChart()->curve(kGravityCalculated).y, curve);
        EXPECT_EQ(w.form->curveChart()->curve(kGravityPrevious).y, previous);
        EXPECT_EQ(w.form->statusText(1), misfit);
        EXPECT_FALSE(w.form->isModified());
    }
}

TEST(InversionInWindow, CancelStopsALongParameterStepAtOnce) {
    // 3000 bodies: every damping trial decomposes a 3000 x 3000 normal matrix, which takes far
    // longer than Cancel may wait; the first trial's report comes right before that work.
    QTemporaryDir files;
    const QString path = files.filePath("many.kvx");
    sample::SampleLayout layout;
    layout.bodies = 3000;
    layout.layers = 0;
    layout.points = 150;
    ASSERT_TRUE(sample::writeSampleSurvey(path.toStdString(), layout).ok);
    Window w(path);
    const std::string block = WriteModelBlock(w.model());
    const QString misfit = w.form->statusText(1);

    std::atomic<bool> trial = false;
    w.form->setInversionObserver([&](const InversionProgress& info) {
        if (info.stage == InversionStage::Trial) trial = true;
        return true;
    });
    QTest::keyClick(w.form.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trial.load(); }, 60000));
    QSignalSpy finished(w.form.get(), &Tmainform::inversionFinished);
    const auto clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(w.form->findChild<QPushButton*>("InversionCancel"), Qt::LeftButton);
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1));
    ASSERT_FALSE(finished.isEmpty());
    EXPECT_TRUE(finished.front().front().toBool()); // stopped
    EXPECT_FALSE(w.form->inversionRunning());
    EXPECT_EQ(WriteModelBlock(w.model()), block);
    EXPECT_EQ(w.form->statusText(1), misfit);
    EXPECT_FALSE(w.form->isModified());
}

namespace {

QString misfitText(double v) {
    return QString::fromStdString(NumToText(0, 1, v));
}

// "gravity 12.3 -> 4.5 %, magnetic 20.1 -> 8.2 %" from the core's misfits.
QString misfitChange(const Misfit& before, const Misfit& after) {
    QStringList parts;
    if (before.gravity && after.gravity)
        parts << QStringLiteral("gravity %1 \u2192 %2 %")
                     .arg(misfitText(*before.gravity), misfitText(*after.gravity));
    if (before.magnetic && after.magnetic)
        parts << QStringLiteral("magnetic %1 \u2192 %2 %")
                     .arg(misfitText(*before.magnetic), misfitText(*after.magnetic));
    return parts.join(", ");
}

} // namespace

TEST(InversionInWindow, GeometryRunShowsPassAndStepAndEndsWithASummary) {
    Window w("layers.kvx");
    Survey survey = w.form->survey();
    ModelState model = w.model();
    ForwardState forward = coreForwardState(w.form->forwardState(), survey, model);
    const GeometryRunResult expected =
        RunGeometryInversion(GeometryInversionKind::XY, survey, model, forward);
    ASSERT_TRUE(expected.ran);
    ASSERT_EQ(expected.passes.size(), 4u);
    ASSERT_GE(expected.passes[2].steps, 2);

    // Held at the second step of the third pass (vertical) until its text is read.
    std::atomic<bool> held = false, released = false;
    w.form->setInversionObserver([&](const InversionProgress& info) {
        if (info.stage == InversionStage::Trial && info.passIndex == 2 && info.step == 1 && !held) {
            held = true;
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    w.form->action("XYinversion1")->trigger();
    w.form->action("SpeedButton17")->trigger();
    auto* progress = w.form->findChild<QLabel*>("InversionProgressText");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return progress->text().startsWith("Inversion: Y pass 3/4, step 2/5, sum of"); },
        10000))
        << progress->text().toStdString();
    // 2 passes of 5 steps and more than 1 step of the third of 4 done: more than half.
    EXPECT_GT(w.form->findChild<QProgressBar*>("InversionProgressBar")->value(), 500);
    released = true;
    EXPECT_FALSE(w.waitForEnd());

    EXPECT_EQ(w.form->statusNote(),
              QStringLiteral("XY-inversion: 4 passes, %1 steps kept, %2 dropped (would break the "
                             "model); misfit ")
                      .arg(expected.StepsKept())
                      .arg(expected.StepsDroppedAsBreaking()) +
                  misfitChange(expected.misfitBefore, expected.misfit));
    EXPECT_TRUE(expected.misfitBefore.gravity && expected.misfitBefore.magnetic);
}

TEST(InversionInWindow, ParameterRunEndsWithASummary) {
    Window w("layers.kvx");
    Survey survey = w.form->survey();
    ModelState model = w.model();
    ForwardState forward = coreForwardState(w.form->forwardState(), survey, model);
    const ParameterSequenceOutcome expected = RunParameterInversion(survey, model, forward);
    ASSERT_TRUE(expected.magnetic && expected.gravity);
    QTest::keyClick(w.form.get(), Qt::Key_Space);
    EXPECT_FALSE(w.waitForEnd());
    EXPECT_EQ(w.form->statusNote(),
              QStringLiteral("Inversion parameters: magnetic %1 steps, gravity %2 steps; misfit ")
                      .arg(expected.magnetic->steps)
                      .arg(expected.gravity->steps) +
                  misfitChange(expected.misfitBefore, expected.misfit));
    EXPECT_NE(expected.misfitBefore.magnetic, expected.misfit.magnetic);
}

TEST(InversionInWindow, PreviousCurvesAreThoseFromBeforeTheRun) {
    for (const RunCommand c : kRunCommands) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.mode ? c.mode : ""));
        Window w("layers.kvx");
        const CurveChart& chart = *w.form->curveChart();
        const std::vector<double> gravity = chart.curve(kGravityCalculated).y;
        const std::vector<double> magnetic = chart.curve(kMagneticCalculated).y;
        ASSERT_FALSE(gravity.empty() || magnetic.empty());
        if (c.mode) w.form->action(c.mode)->trigger();
        w.form->action(c.command)->trigger();
        EXPECT_FALSE(w.waitForEnd());
        EXPECT_NE(chart.curve(kGravityCalculated).y, gravity);
        EXPECT_NE(chart.curve(kMagneticCalculated).y, magnetic);
        EXPECT_EQ(chart.curve(kGravityPrevious).y, gravity);
        EXPECT_EQ(chart.curve(kMagneticPrevious).y, magnetic);
    }
}

TEST(ColorBarDialog, RangeAsTypedAndPaletteKeptAfterCancel) {
    Window w("layers.kvx");
    TPolygonChart& chart = w.chart();
    const arofintM table = chart.colorTable();

    // Minimum 5, maximum -5: taken as typed once the scale no longer follows the model.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TOKBottomDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = true;
        EXPECT_EQ(d->windowTitle(), "ColorBar dialog ");
        auto* follow = d->findChild<QCheckBox*>("ModelRange");
        EXPECT_TRUE(follow->isChecked());
        EXPECT_FALSE(d->findChild<QLineEdit*>("Edit1")->isEnabled());
        follow->setChecked(false);
        d->findChild<QLineEdit*>("Edit1")->setText("5");
        d->findChild<QLineEdit*>("Edit2")->setText("-5");
        d->accept();
    });
    w.form->action("Setup2")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(chart.colorScaleMinimum(), 5.0);
    EXPECT_EQ(chart.colorScaleMaximum(), -5.0);

    // The palette changed through "Palette", then Cancel: the keys stay, the table waits for OK.
    const std::int32_t navy = ColorButton::presetColors()[4];
    shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TOKBottomDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTimer::singleShot(0, [&] {
            auto* g = qobject_cast<Tgradfrmsetup*>(QApplication::activeModalWidget());
            ASSERT_NE(g, nullptr);
            shown = true;
            EXPECT_EQ(g->windowTitle(), "Gradational palette");
            ColorButton* minButton = g->findChild<ColorButton*>("PSMinContour");
            ASSERT_NE(minButton, nullptr);
            EXPECT_EQ(minButton->color(), 16711680);
            minButton->presetMenu()->findChild<QToolButton*>("preset4")->click();
            EXPECT_EQ(minButton->color(), navy);
            g->close();
        });
        QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        d->reject();
    });
    w.form->action("Setup2")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(chart.paletteColors(), (arofintM{navy, 32768, 65535, 255}));
    EXPECT_EQ(chart.colorTable(), table);
    EXPECT_EQ(chart.colorScaleMinimum(), 5.0);

    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TOKBottomDlg*>(QApplication::activeModalWidget())) d->accept();
    });
    w.form->action("Setup2")->trigger();
    // The Min colour is the colour of the minimum.
    EXPECT_EQ(chart.colorTable().front(), navy);
    EXPECT_EQ(chart.ScaleColor(chart.colorScaleMinimum()), navy);
    EXPECT_EQ(chart.colorScaleMaximum(), -5.0);
}

TEST(ColorBarDialog, GradationalPaletteResetsOtherThanFourKeysAndDrawsItsTable) {
    arofintM keys{1, 2, 3};
    Tgradfrmsetup dialog(keys);
    EXPECT_EQ(keys, Tgradfrmsetup::defaultKeys());
    QSignalSpy changed(&dialog, &Tgradfrmsetup::paletteChanged);
    dialog.keyButton(3)->chooseColor(0x00FFFF); // yellow at the maximum
    EXPECT_EQ(keys[3], 0x00FFFF);
    EXPECT_EQ(changed.count(), 1);
    // From the minimum on the left (blue) to the maximum on the right.
    const QImage preview = dialog.preview();
    EXPECT_EQ(preview.pixelColor(0, 8), QColor(0, 0, 255));
    EXPECT_EQ(preview.pixelColor(Tgradfrmsetup::kPreviewWidth - 1, 8), QColor(255, 255, 0));
    // The 4 by 5 grid and "Other".
    ColorButton* button = dialog.keyButton(0);
    EXPECT_EQ(button->presetMenu()->findChildren<QToolButton*>().size(), 20);
    EXPECT_NE(button->presetMenu()->findChild<QPushButton*>("Other"), nullptr);
}

TEST(UndoInWindow, UndoPastABoxChangeBringsTheBoxAndTheChartsRangeBack) {
    Window w("basin.kvx");
    const ModelBox box = w.chart().modelBox();
    // The view's box widens (not committed by itself); an edit then commits it with the box.
    ModelBox wider = box;
    wider.right += 1000;
    ASSERT_TRUE(w.chart().ChangeModelBox(false, wider));
    ModelState& m = w.chart().model();
    Polygon& ring = m.bodies[0].size() > 1 ? m.bodies[0][1] : m.bodies.at(1).at(0);
    ring.params[kSlotDensity] = ParamValue(-0.5);
    w.chart().PushUndo();
    w.form->action("SpeedButton13")->trigger();
    EXPECT_EQ(w.chart().modelBox(), box);
    // Back at the state opened: nothing to save.
    EXPECT_FALSE(w.form->isModified());
    const auto [lo, hi] = w.chart().plotWidget()->plot().effectiveRange(AxisId::Bottom);
    EXPECT_LT(hi, wider.right);
    EXPECT_EQ(w.form->curveChart()->plot().axis(AxisId::Bottom).minimum, lo);
    EXPECT_EQ(w.form->curveChart()->plot().axis(AxisId::Bottom).maximum, hi);
    // The forward run followed: the calculated curve is that of the model restored.
    Survey s = w.form->survey();
    ForwardState f;
    RunForward(s, w.model(), f);
    EXPECT_EQ(w.form->curveChart()->curve(kGravityCalculated).y.size(), f.gravityCurve.size());
    for (size_t i = 0; i < f.gravityCurve.size(); ++i)
        EXPECT_EQ(w.form->curveChart()->curve(kGravityCalculated).y[i], f.gravityCurve[i].z);
}

// Weights whose weighted sums overflow would leave the misfit nowhere finite on every step: the
// button refuses to start the run and says why; weights that fit the data still run.
TEST(InversionInWindow, GeometryRefusesWeightsWhoseSumsOverflow) {
    struct Case {
        const char* name;
        bool balanced;
        std::function<void(Survey&)> data; // applied to the sample's observed values
        const char* message;               // empty: the run starts
    };
    const std::vector<Case> cases = {
        {"plain sum of the sample", false, [](Survey&) {}, ""},
        {"balanced sum of the sample", true, [](Survey&) {}, ""},
        {"values whose squares overflow", false,
         [](Survey& s) {
             for (ObservationRecord& r : s.gravity) r.observed = r.observed * 1e160 + 1e160;
         },
         "Inversion geometry: the gravity weight 1 is too large for these data: the weighted sum "
         "of squares would not be a finite number"},
        {"a spread too small for its weight", true,
         [](Survey& s) {
             for (std::size_t i = 0; i < s.gravity.size(); ++i)
                 s.gravity[i].observed = i % 2 == 0 ? 0.0 : 2e-155;
         },
         "Inversion geometry: the gravity weight inf is not a positive finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        sample::SampleLayout layout;
        layout.points = 60;
        ModelState model = sample::makeSampleModel(layout);
        Survey survey = sample::makeSampleSurvey(layout, model);
        c.data(survey);
        const QString file = dir.filePath(QStringLiteral("s.kvx"));
        ASSERT_TRUE(
            SaveSurvey(file.toStdString(), SurveyFileVariant::ObservedWithModel, survey, model).ok);

        Tmainform form(dir.filePath(QStringLiteral("settings.ini")));
        QStringList messages;
        form.setMessageHandler([&messages](const QString& m) { messages << m; });
        form.resize(1000, 700);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(form.openSurveyFile(file));
        if (c.balanced) form.action("Balancedjointfitting1")->trigger();
        const Tnodes before = std::as_const(*form.polygonChart()).model().nodes;
        const int undo = std::as_const(form).document().history().count();

        // The toolbar button, clicked.
        QAction* geometry = form.action("SpeedButton17");
        QWidget* button = nullptr;
        for (QToolBar* bar : form.findChildren<QToolBar*>())
            if (QWidget* b = bar->widgetForAction(geometry)) button = b;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);

        if (std::string(c.message).empty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            EXPECT_TRUE(form.inversionRunning());
            QSignalSpy finished(&form, &Tmainform::inversionFinished);
            if (form.inversionRunning()) {
                EXPECT_TRUE(finished.wait(60000));
            }
            continue;
        }
        EXPECT_FALSE(form.inversionRunning());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.front().toStdString(), c.message);
        // Nothing ran: the model, the undo store and the window's state are as they were.
        const Tnodes& after = std::as_const(*form.polygonChart()).model().nodes;
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].x, before[i].x);
            EXPECT_EQ(after[i].z, before[i].z);
        }
        EXPECT_EQ(std::as_const(form).document().history().count(), undo);
        EXPECT_TRUE(geometry->isEnabled());
        EXPECT_FALSE(form.polygonChart()->editingLocked());
    }
}
