// The main window through its widgets on the offscreen platform: opening a survey (with and
// without a model), creating one, the two setup dialogs and their refusals, the pointer
// read-outs, the node tip, the magnetic curve drag, the messages, the desktop commands and the
// default parameter set kept between runs.
#include "dialogs/colorbutton.h"
#include "dialogs/tboxsetup.h"
#include "dialogs/tfmsetup.h"
#include "dialogs/tgradfrmsetup.h"
#include "dialogs/tokbottomdlg.h"
#include "inversion/geominversion.h"
#include "io/modelblock.h"
#include "io/paramline.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/desktopfiles.h"
#include "mainwindow/recentfiles.h"
#include "mainwindow/splash.h"
#include "mainwindow/tmainform.h"
#include "numerics/numbers.h"
#include "section/tpolygonchart.h"
#include "support/guievents.h"
#include "support/samplesurvey.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace kv;
using kv::test::hover;
using kv::test::onNextModal;

namespace {

// A completed edit of the model: a node of the section moved and committed.
void editModel(Tmainform& form) {
    TPolygonChart* section = form.polygonChart();
    section->model().nodes[6].z += 5.0;
    section->PushUndo();
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

void typeInto(QWidget* field, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    QTest::keyClicks(field, text);
}

template <class W> W* child(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void clickApply(QWidget* dialog) {
    QTest::mouseClick(child<QPushButton>(dialog, "Apply"), Qt::LeftButton);
}

// A window with its own settings file and every message collected.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;
    QStringList messages;
    QStringList opened; // files handed to the desktop

    Window() {
        form = std::make_unique<Tmainform>(dir.filePath("settings.ini"));
        form->setMessageHandler([this](const QString& m) { messages << m; });
        form->setDesktopOpener([this](const QString& p) {
            opened << p;
            return false;
        });
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    const PlotSeries& curve(int i) const { return form->curveChart()->curve(i); }
};

// Answers the next message box with `button`, keeping its text.
void answerNextQuestion(QMessageBox::StandardButton button, QString* text = nullptr) {
    onNextModal<QMessageBox>([button, text](QMessageBox* m) {
        if (text) *text = m->text();
        m->button(button)->click();
    });
}

// The sample survey with its model written as a file.
QString writeSample(const Window& w, const char* name, sample::SampleLayout layout = {}) {
    const QString path = w.path(name);
    EXPECT_TRUE(sample::writeSampleSurvey(path.toStdString(), layout).ok);
    return path;
}

// The sample survey without its magnetic data, written as grav.kvx.
QString writeGravityOnlySample(const Window& w) {
    sample::SampleLayout layout;
    ModelState model = sample::makeSampleModel(layout);
    Survey s = sample::makeSampleSurvey(layout, model);
    s.magneticPresent = false;
    s.magnetic.clear();
    const QString file = w.path("grav.kvx");
    EXPECT_TRUE(SaveSurvey(file.toStdString(), SurveyFileVariant::ObservedWithModel, s, model));
    return file;
}

void writeText(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

std::vector<double> column(const tdata& data, double ObservationRecord::*field) {
    std::vector<double> v;
    for (const ObservationRecord& r : data) v.push_back(r.*field);
    return v;
}

} // namespace

TEST(MainWindow, StartsEmptyWithTitleMenusAndStatusPanels) {
    Window w;
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane");
    EXPECT_FALSE(w.form->surveyShown());
    EXPECT_FALSE(w.form->curveChart()->isVisible());
    EXPECT_FALSE(w.form->findChild<QToolBar*>("ToolBar1")->isEnabled());
    for (const char* name : {"Savefile1", "Editdata1", "Boxconstrctor1", "Normalfield1"})
        EXPECT_FALSE(w.form->action(name)->isEnabled()) << name;
    EXPECT_TRUE(w.form->action("Realtopocoordinates1")->isChecked());
    EXPECT_FALSE(w.form->action("Openinmodelingmode1")->isChecked());
    EXPECT_EQ(w.form->findChild<QLabel*>("StatusPanel0")->width(), 130);
    EXPECT_EQ(w.form->findChild<QLabel*>("StatusPanel1")->width(), 50);
    EXPECT_GE(w.form->findChild<QLabel*>("StatusPanel2")->width(), 50);
}

TEST(MainWindow, BalancedJointFittingIsKeptAndWeighsBySpread) {
    Window w;
    QAction* balanced = w.form->action("Balancedjointfitting1");
    ASSERT_NE(balanced, nullptr);
    EXPECT_TRUE(balanced->isCheckable());
    EXPECT_FALSE(balanced->isChecked()); // the plain sum by default
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "s.kvx")));
    EXPECT_TRUE(w.form->geometryWeights().Unweighted());
    balanced->trigger();
    const GeometryWeights on = w.form->geometryWeights();
    const GeometryWeights spread = SpreadWeights(w.form->survey());
    EXPECT_EQ(on.gravity, spread.gravity);
    EXPECT_EQ(on.magnetic, spread.magnetic);
    EXPECT_FALSE(on.Unweighted());
    // A new window with the same settings file starts checked; unchecked again, it is kept so.
    {
        Tmainform again(w.path("settings.ini"));
        EXPECT_TRUE(again.action("Balancedjointfitting1")->isChecked());
        again.action("Balancedjointfitting1")->trigger();
    }
    EXPECT_FALSE(Tmainform(w.path("settings.ini")).action("Balancedjointfitting1")->isChecked());
}

TEST(MainWindow, OpenSurveyDrawsCurvesMisfitAndCaption) {
    Window w;
    const QString file = writeSample(w, "profile.kvx");
    // Through the menu and the Open dialog.
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(file);
        static_cast<QDialog*>(d)->accept(); // QFileDialog::accept
    });
    w.form->action("Openfile1")->trigger();
    ASSERT_TRUE(w.form->surveyShown()) << w.messages.join("\n").toStdString();
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("\n").toStdString();
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [profile.kvx]");
    EXPECT_EQ(w.form->currentFile(), file);
    EXPECT_TRUE(w.form->findChild<QToolBar*>("ToolBar1")->isEnabled());

    const Survey& s = w.form->survey();
    ASSERT_EQ(s.gravity.size(), 200u);
    ASSERT_EQ(s.magnetic.size(), 200u);
    EXPECT_EQ(w.curve(kGravityObserved).y, column(s.gravity, &ObservationRecord::observed));
    EXPECT_EQ(w.curve(kMagneticObserved).y, column(s.magnetic, &ObservationRecord::observed));
    EXPECT_EQ(w.curve(kGravityCalculated).x, column(s.gravity, &ObservationRecord::x));
    EXPECT_EQ(w.curve(kGravityCalculated).y, column(s.gravity, &ObservationRecord::calculated));
    EXPECT_EQ(w.curve(kMagneticCalculated).y, column(s.magnetic, &ObservationRecord::calculated));
    // The observed values are the model's own field scaled: the calculated curve is not flat.
    EXPECT_GT(*std::max_element(w.curve(kGravityCalculated).y.begin(),
                                w.curve(kGravityCalculated).y.end()),
              0.1);
    // First run after opening: no previous curves.
    EXPECT_EQ(w.curve(kGravityPrevious).count(), 0);
    EXPECT_FALSE(w.curve(kGravityPrevious).showInLegend);
    EXPECT_TRUE(w.curve(kGravityCalculated).showInLegend);

    // Misfit: both sets present, so the magnetic misfit without a blank.
    const std::optional<double> eps = DataMisfit(s.magnetic);
    ASSERT_TRUE(eps);
    EXPECT_EQ(w.form->statusText(1), qs(NumToText(0, 1, *eps)));
    EXPECT_FALSE(w.form->statusText(1).endsWith(' '));

    EXPECT_EQ(w.form->curveChart()->plot().title(), "gravity &amp; magnetic field");
    // Both charts share the section's x range.
    const auto [lo, hi] =
        w.form->polygonChart()->plotWidget()->plot().effectiveRange(AxisId::Bottom);
    EXPECT_EQ(w.form->curveChart()->plot().axis(AxisId::Bottom).minimum, lo);
    EXPECT_EQ(w.form->curveChart()->plot().axis(AxisId::Bottom).maximum, hi);
    EXPECT_LE(lo, 0.0);
    EXPECT_GE(hi, 2000.0);
}

TEST(MainWindow, SecondRunShowsFirstRunAsPreviousAndDoubleClickRuns) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    const std::vector<double> first = w.curve(kMagneticCalculated).y;
    // A double click on the upper chart runs the forward problem.
    CurveChart* chart = w.form->curveChart();
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, chart->rect().center());
    EXPECT_EQ(w.curve(kMagneticPrevious).y, first);
    EXPECT_EQ(w.curve(kGravityPrevious).count(), w.curve(kGravityCalculated).count());
    EXPECT_TRUE(w.curve(kMagneticPrevious).showInLegend);
}

TEST(MainWindow, GravityOnlySurveyShowsGravityMisfitWithBlankAndTitle) {
    Window w;
    const QString file = writeGravityOnlySample(w);
    ASSERT_TRUE(w.form->openSurveyFile(file));
    EXPECT_TRUE(w.form->statusText(1).endsWith(' '));
    EXPECT_EQ(w.form->curveChart()->plot().title(), "gravity field");
    EXPECT_TRUE(w.form->curveChart()->plot().axis(AxisId::Left).visible);
    EXPECT_FALSE(w.form->curveChart()->plot().axis(AxisId::Right).visible);
    EXPECT_EQ(w.curve(kMagneticObserved).count(), 0);
    EXPECT_FALSE(w.curve(kMagneticObserved).showInLegend);
}

TEST(MainWindow, CreateSurveyWith101Points) {
    Window w;
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        EXPECT_EQ(d->windowTitle(), "Model setup");
        auto* points = child<QSpinBox>(d, "SpinEdit1");
        EXPECT_TRUE(points->isEnabled());
        EXPECT_EQ(points->value(), 100);
        EXPECT_TRUE(child<QCheckBox>(d, "CheckBox1")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(d, "CheckBox2")->isChecked());
        typeInto(child<QLineEdit>(d, "Edit1"), "0");
        typeInto(child<QLineEdit>(d, "Edit2"), "1000");
        typeInto(child<QLineEdit>(d, "Edit3"), "250");
        typeInto(points, "101");
        onNextModal<TFMsetup>([](TFMsetup* f) {
            EXPECT_EQ(f->windowTitle(), "Observation setup");
            EXPECT_EQ(child<QLineEdit>(f, "Edit1")->text(), "55000");
            EXPECT_EQ(child<QLineEdit>(f, "Edit8")->text(), "1");
            clickApply(f);
        });
        clickApply(d);
    });
    w.form->action("Userdata1")->trigger();

    ASSERT_TRUE(w.form->surveyShown());
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [synthetic survey]");
    const Survey& s = w.form->survey();
    ASSERT_TRUE(s.gravityPresent && s.magneticPresent);
    ASSERT_EQ(s.gravity.size(), 101u);
    ASSERT_EQ(s.magnetic.size(), 101u);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_DOUBLE_EQ(s.gravity[static_cast<size_t>(i)].x, 10.0 * i);
        EXPECT_EQ(s.gravity[static_cast<size_t>(i)].z, -1.0);
        EXPECT_EQ(s.magneticElevations[static_cast<size_t>(i)], -1.0);
    }
    const ModelBox& box = w.form->polygonChart()->model().box;
    EXPECT_EQ(box.left, 0.0);
    EXPECT_EQ(box.right, 1000.0);
    EXPECT_EQ(box.bottom, 250.0);
    EXPECT_TRUE(w.form->polygonChart()->model().present);
    // No observations: calculated curves (of an empty model) but no observed ones, no misfit.
    EXPECT_EQ(w.curve(kGravityCalculated).count(), 101);
    EXPECT_EQ(w.curve(kGravityObserved).count(), 0);
    EXPECT_EQ(w.form->statusText(1), "");
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST(MainWindow, CreateSurveyWithNoPointsKeepsAPresentEmptyGravitySet) {
    Window w;
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        typeInto(child<QSpinBox>(d, "SpinEdit1"), "0");
        QTest::mouseClick(child<QCheckBox>(d, "CheckBox2"), Qt::LeftButton); // no magnetic set
        onNextModal<TFMsetup>([](TFMsetup* f) { clickApply(f); });
        clickApply(d);
    });
    w.form->Userdata1Click();
    ASSERT_TRUE(w.form->surveyShown());
    EXPECT_TRUE(w.form->survey().gravityPresent);
    EXPECT_TRUE(w.form->survey().gravity.empty());
    EXPECT_FALSE(w.form->survey().magneticPresent);
    EXPECT_EQ(w.curve(kGravityCalculated).count(), 0);
    EXPECT_EQ(w.form->curveChart()->plot().title(), "gravity field");
    EXPECT_TRUE(w.messages.isEmpty());
}

namespace {

// The ways a setup dialog is left without "Apply".
enum class CancelBy { Button, Escape, Close };

void cancel(QDialog* d, CancelBy how) {
    switch (how) {
    case CancelBy::Button:
        QTest::mouseClick(child<QPushButton>(d, "Cancel"), Qt::LeftButton);
        break;
    case CancelBy::Escape:
        QTest::keyClick(d, Qt::Key_Escape);
        break;
    case CancelBy::Close:
        d->close();
        break;
    }
}

// What a cancelled command must leave as it was.
struct WindowState {
    QString title, file, model;
    bool modified = false, shown = false;
    std::vector<double> gravity, calculated, previous;
    ModelBox box;
    double magnitude = 0;
    int inclination = 0;

    static WindowState of(const Tmainform& form) {
        WindowState st;
        st.title = form.windowTitle();
        st.file = form.currentFile();
        st.model = qs(WriteModelBlock(std::as_const(*form.polygonChart()).model()));
        st.modified = form.isModified();
        st.shown = form.surveyShown() && form.curveChart()->isVisible();
        st.gravity = column(form.survey().gravity, &ObservationRecord::observed);
        st.calculated = form.curveChart()->curve(kMagneticCalculated).y;
        st.previous = form.curveChart()->curve(kMagneticPrevious).y;
        st.box = form.polygonChart()->modelBox();
        st.magnitude = form.survey().magnitude;
        st.inclination = form.survey().inclination;
        return st;
    }
    void expectSame(const WindowState& o) const {
        EXPECT_EQ(title, o.title);
        EXPECT_EQ(file, o.file);
        EXPECT_EQ(model, o.model);
        EXPECT_EQ(modified, o.modified);
        EXPECT_EQ(shown, o.shown);
        EXPECT_EQ(gravity, o.gravity);
        EXPECT_EQ(calculated, o.calculated);
        EXPECT_EQ(previous, o.previous);
        EXPECT_EQ(box, o.box);
        EXPECT_EQ(magnitude, o.magnitude);
        EXPECT_EQ(inclination, o.inclination);
    }
};

} // namespace

TEST(MainWindow, CreateSurveyCancelledInEitherDialogLeavesTheWindowAsItWas) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    editModel(*w.form); // changed: "Discard" lets Create survey go on
    const WindowState before = WindowState::of(*w.form);
    ASSERT_TRUE(before.modified);
    for (const bool inObservationSetup : {false, true})
        for (const CancelBy how : {CancelBy::Button, CancelBy::Escape, CancelBy::Close}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(how)) +
                         (inObservationSetup ? " in Observation setup" : " in Model setup"));
            answerNextQuestion(QMessageBox::Discard);
            bool shown = false;
            onNextModal<Tboxsetup>([&](Tboxsetup* d) {
                EXPECT_TRUE(child<QPushButton>(d, "Cancel")->isVisible());
                typeInto(child<QLineEdit>(d, "Edit2"), "9000");
                typeInto(child<QSpinBox>(d, "SpinEdit1"), "7");
                if (!inObservationSetup) {
                    shown = true;
                    cancel(d, how);
                    return;
                }
                onNextModal<TFMsetup>([&](TFMsetup* f) {
                    shown = true;
                    typeInto(child<QLineEdit>(f, "Edit1"), "40000");
                    cancel(f, how);
                });
                clickApply(d);
            });
            w.form->action("Userdata1")->trigger();
            EXPECT_TRUE(shown);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            WindowState::of(*w.form).expectSame(before);
        }
    EXPECT_TRUE(w.messages.isEmpty());
}

TEST(MainWindow, SetupDialogsFromTheMenuChangeNothingWhenCancelled) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    w.form->SpeedButton15Click(); // previous curves to compare
    const WindowState before = WindowState::of(*w.form);
    for (const CancelBy how : {CancelBy::Button, CancelBy::Escape, CancelBy::Close}) {
        SCOPED_TRACE(static_cast<int>(how));
        onNextModal<Tboxsetup>([&](Tboxsetup* d) {
            typeInto(child<QLineEdit>(d, "Edit2"), "2500");
            typeInto(child<QLineEdit>(d, "Edit3"), "900");
            cancel(d, how);
        });
        w.form->action("Boxconstrctor1")->trigger();
        WindowState::of(*w.form).expectSame(before);
        onNextModal<TFMsetup>([&](TFMsetup* d) {
            typeInto(child<QLineEdit>(d, "Edit1"), "40000");
            typeInto(child<QSpinBox>(d, "SpinEdit7"), "10");
            cancel(d, how);
        });
        w.form->action("Normalfield1")->trigger();
        WindowState::of(*w.form).expectSame(before);
    }
}

TEST(MainWindow, OpeningWithoutModelCancelledInEitherDialogOpensNothing) {
    Window w;
    const QString first = writeSample(w, "a.kvx");
    ASSERT_TRUE(w.form->openSurveyFile(first));
    const WindowState before = WindowState::of(*w.form);
    // Magnetic data without a configuration section, no model: both dialogs are shown.
    const QString file = w.path("nomodel.kvx");
    writeText(file, "start_d_mag\r\n 100 5 1\r\n 300 15 1\r\n 200 10 1\r\nend_d_mag\r\n");
    for (const bool inObservationSetup : {false, true}) {
        SCOPED_TRACE(inObservationSetup ? "Observation setup" : "Model setup");
        onNextModal<Tboxsetup>([&](Tboxsetup* d) {
            if (!inObservationSetup) return cancel(d, CancelBy::Escape);
            onNextModal<TFMsetup>([](TFMsetup* f) { cancel(f, CancelBy::Button); });
            clickApply(d);
        });
        EXPECT_FALSE(w.form->openSurveyFile(file));
        WindowState::of(*w.form).expectSame(before);
        EXPECT_EQ(w.form->survey().magnetic.size(), 200u);
    }
}

TEST(MainWindow, ModelSetupRefusesLeftEqualToRight) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    const ModelBox before = w.form->polygonChart()->model().box;
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        // Observed data loaded: points number and data boxes are shown but disabled.
        EXPECT_FALSE(child<QSpinBox>(d, "SpinEdit1")->isEnabled());
        EXPECT_EQ(child<QSpinBox>(d, "SpinEdit1")->value(), 400);
        EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text(), "2000");
        typeInto(child<QLineEdit>(d, "Edit1"), "500");
        typeInto(child<QLineEdit>(d, "Edit2"), "500");
        clickApply(d);
    });
    w.form->action("Boxconstrctor1")->trigger();
    EXPECT_EQ(w.form->polygonChart()->model().box, before);
    EXPECT_EQ(w.form->modelBox().left, before.left);
    EXPECT_EQ(w.form->modelBox().right, before.right);

    // An accepted box reaches the view and the window's copy; the forward run follows.
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        typeInto(child<QLineEdit>(d, "Edit2"), "2500");
        typeInto(child<QLineEdit>(d, "Edit3"), "700,5");
        clickApply(d);
    });
    const std::vector<double> calculated = w.curve(kGravityCalculated).y;
    w.form->action("Boxconstrctor1")->trigger();
    EXPECT_EQ(w.form->polygonChart()->model().box.right, 2500.0);
    EXPECT_EQ(w.form->polygonChart()->model().box.bottom, 700.5);
    EXPECT_EQ(w.form->modelBox().right, 2500.0);
    EXPECT_EQ(w.curve(kGravityPrevious).y, calculated);
}

TEST(MainWindow, ObservationSetupRefusesMagnitudeAbove120000) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    ASSERT_EQ(w.form->survey().magnitude, 52000.0);
    onNextModal<TFMsetup>([](TFMsetup* d) {
        EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), "52000");
        EXPECT_EQ(child<QSpinBox>(d, "SpinEdit7")->value(), 65);
        EXPECT_EQ(child<QSpinBox>(d, "SpinEdit7")->minimum(), -360);
        typeInto(child<QLineEdit>(d, "Edit1"), "130000");
        typeInto(child<QSpinBox>(d, "SpinEdit7"), "45");
        typeInto(child<QLineEdit>(d, "Edit8"), "2.5");
        clickApply(d);
    });
    const std::vector<double> calculated = w.curve(kMagneticCalculated).y;
    w.form->action("Normalfield1")->trigger();
    EXPECT_EQ(w.form->survey().magnitude, 52000.0);
    EXPECT_EQ(w.form->survey().inclination, 45);
    EXPECT_EQ(w.form->survey().observationHeight, 2.5);
    // The forward run follows with the new inclination.
    EXPECT_EQ(w.curve(kMagneticPrevious).y, calculated);
    EXPECT_NE(w.curve(kMagneticCalculated).y, calculated);
}

TEST(MainWindow, CommandsNeedingASurveyDoNothingBeforeOne) {
    Window w;
    w.form->editData();
    w.form->Boxconstrctor1Click();
    w.form->Normalfield1Click();
    w.form->Savefile1Click();
    EXPECT_TRUE(w.opened.isEmpty());
    EXPECT_TRUE(w.messages.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MainWindow, EditDataHandsTheFileToTheDesktop) {
    Window w;
    const QString file = writeSample(w, "a.kvx");
    ASSERT_TRUE(w.form->openSurveyFile(file));
    w.form->action("Editdata1")->trigger();
    ASSERT_EQ(w.opened, QStringList{file});
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].startsWith("File not found - ")) << w.messages[0].toStdString();

    w.form->setDesktopOpener([&](const QString& p) {
        w.opened << p;
        return true;
    });
    w.form->action("Context1")->trigger();
    EXPECT_TRUE(w.opened.last().endsWith("user-guide.html")) << w.opened.last().toStdString();
    EXPECT_EQ(w.messages.size(), 1);
}

TEST(MainWindow, ContextWithoutABrowserSaysSoAndNamesTheGuide) {
    const QString guide = findUserGuide();
    ASSERT_FALSE(guide.isEmpty());
    // The desktop cannot open it: the opener says so at once, or xdg-open finds no application
    // (its exit status 3, as without any browser).
    QTemporaryDir bin;
    const QString xdgOpen = bin.filePath("xdg-open");
    writeText(xdgOpen, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\nexit 3\n");
    ASSERT_TRUE(
        QFile::setPermissions(xdgOpen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const bool throughXdgOpen : {false, true}) {
        SCOPED_TRACE(throughXdgOpen ? "xdg-open" : "opener");
        Window w;
        const QByteArray path = qgetenv("PATH");
        if (throughXdgOpen) {
            w.form->setDesktopOpener({});
            qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        }
        w.form->action("Context1")->trigger();
        qputenv("PATH", path);
        QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 1, 10000);
        EXPECT_TRUE(w.messages[0].startsWith("No browser was found to open the user guide"))
            << w.messages[0].toStdString();
        EXPECT_TRUE(w.messages[0].endsWith(QDir::toNativeSeparators(guide)))
            << w.messages[0].toStdString();
        if (throughXdgOpen) {
            QFile asked(bin.filePath("asked"));
            ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
            EXPECT_EQ(QFile::decodeName(asked.readAll().trimmed()), guide);
        } else {
            EXPECT_EQ(w.opened, QStringList{guide});
        }
        // The guide is shown in a window of the program all the same.
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QFileInfo(guide).fileName()) shown = top;
        EXPECT_NE(shown, nullptr);
    }
}

TEST(MainWindow, OpenWithoutModelRunsModelSetupAndObservationSetup) {
    Window w;
    // Magnetic data without a configuration section, no model.
    const QString file = w.path("nomodel.kvx");
    writeText(file, "start_d_mag\r\n 100 5 1\r\n 300 15 1\r\n 200 10 1\r\nend_d_mag\r\n");
    bool modelSetupShown = false, observationSetupShown = false;
    onNextModal<Tboxsetup>([&](Tboxsetup* d) {
        modelSetupShown = true;
        // The box derived from the data: 100 .. 300, a quarter of the width deep.
        EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), "100");
        EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text(), "300");
        EXPECT_EQ(child<QLineEdit>(d, "Edit3")->text(), "50");
        EXPECT_EQ(child<QSpinBox>(d, "SpinEdit1")->value(), 3);
        typeInto(child<QLineEdit>(d, "Edit3"), "80");
        onNextModal<TFMsetup>([&](TFMsetup* f) {
            observationSetupShown = true;
            typeInto(child<QLineEdit>(f, "Edit1"), "48000");
            clickApply(f);
        });
        clickApply(d);
    });
    ASSERT_TRUE(w.form->openSurveyFile(file));
    EXPECT_TRUE(modelSetupShown);
    EXPECT_TRUE(observationSetupShown);
    EXPECT_EQ(w.form->survey().magnitude, 48000.0);
    const ModelState& m = w.form->polygonChart()->model();
    EXPECT_TRUE(m.present);
    EXPECT_EQ(m.box.left, 100.0);
    EXPECT_EQ(m.box.right, 300.0);
    EXPECT_EQ(m.box.bottom, 80.0);
    // Sorted by x.
    EXPECT_EQ(w.curve(kMagneticObserved).x, (std::vector<double>{100, 200, 300}));
    EXPECT_EQ(w.form->curveChart()->plot().title(), "magnetic field");
}

TEST(MainWindow, FileMessagesAreShownAndAFailedOpenChangesNothing) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "good.kvx")));
    const Survey before = w.form->survey();
    const QString title = w.form->windowTitle();

    EXPECT_FALSE(w.form->openSurveyFile(w.path("missing.kvx")));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains("missing.kvx")) << w.messages[0].toStdString();
    EXPECT_EQ(w.form->windowTitle(), title);
    EXPECT_TRUE(w.form->surveyShown());
    EXPECT_EQ(w.form->survey().gravity, before.gravity);

    // Duplicate topography points are reported one by one, and the file still opens.
    w.messages.clear();
    const QString topo = w.path("topo.kvx");
    writeText(topo, "start_d_grav\r\n 0 1 100\r\n 50 2 100\r\n 100 3 100\r\nend_d_grav\r\n"
                    "start_topo\r\n 0 99\r\n 50 98\r\n 50 97\r\n 100 99\r\nend_topo\r\n");
    onNextModal<Tboxsetup>([](Tboxsetup* d) { clickApply(d); });
    ASSERT_TRUE(w.form->openSurveyFile(topo));
    EXPECT_EQ(w.messages, QStringList{"Two elevation for one point 50"});
}

TEST(MainWindow, PointOnANodeIsReportedOncePerFieldAndRun) {
    Window w;
    sample::SampleLayout layout;
    ModelState model = sample::makeSampleModel(layout);
    Survey s = sample::makeSampleSurvey(layout, model);
    const Tnode& node = model.nodes[5]; // a node of the first body
    s.gravity[3].x = node.x;
    s.gravity[3].z = s.gravityElevations[3] = node.z;
    s.magnetic[3] = s.gravity[3];
    s.magneticElevations[3] = node.z;
    SortByX(s.gravity, s.gravityElevations);
    SortByX(s.magnetic, s.magneticElevations);
    const QString file = w.path("onnode.kvx");
    ASSERT_TRUE(SaveSurvey(file.toStdString(), SurveyFileVariant::ObservedWithModel, s, model));
    ASSERT_TRUE(w.form->openSurveyFile(file));
    ASSERT_EQ(w.messages.size(), 2) << w.messages.join("\n").toStdString();
    EXPECT_TRUE(w.messages[0].startsWith("Gravimeter in the Earth? You must elevate observation "
                                         "level, point "));
    EXPECT_TRUE(w.messages[1].startsWith("Magnetometer in the Earth?"));
    w.form->SpeedButton15Click();
    EXPECT_EQ(w.messages.size(), 4);
}

TEST(MainWindow, PointerReadOutsInStatusPanelZero) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    CurveChart* chart = w.form->curveChart();
    const auto [gmin, gmax] = chart->plot().effectiveRange(AxisId::Left);
    const QPoint pixel = chart->toPixel(500.0, 0.5 * (gmin + gmax), AxisId::Left).toPoint();
    hover(chart, pixel);
    const QPointF left = chart->toWorld(pixel, AxisId::Left);
    const QPointF right = chart->toWorld(pixel, AxisId::Right);
    EXPECT_NEAR(left.x(), 500.0, 5.0);
    EXPECT_EQ(w.form->statusText(0), qs(NumToText(1, 1, left.x())) + " " +
                                         qs(NumToText(1, 1, left.y())) + " " +
                                         qs(NumToText(1, 1, right.y())));

    // Over the section: x and z with 0 digits, z as the depth axis reads without topography
    // (minus the depth).
    TPolygonChart* section = w.form->polygonChart();
    PlotWidget* plot = section->plotWidget();
    const QPoint spot = section->toPixel(MakePoint(1200.0, 300.0)).toPoint();
    hover(plot, spot);
    const TPoint at = section->toWorld(spot);
    EXPECT_NEAR(at.x, 1200.0, 10.0);
    EXPECT_NEAR(at.z, 300.0, 10.0);
    EXPECT_EQ(w.form->statusText(0), qs(NumToText(0, 1, at.x)) + " " + qs(NumToText(0, 1, -at.z)));
}

TEST(MainWindow, SectionReadOutAddsTheDepthBelowGroundWithTopography) {
    Window w;
    // Topography from 100 (x 0) up to 120 (x 200): datum 120; points 1 m above ground.
    const QString file = w.path("topo.kvx");
    writeText(file, "start_d_grav\r\n 0 1 101\r\n 100 2 111\r\n 200 3 121\r\nend_d_grav\r\n"
                    "start_topo\r\n 0 100\r\n 100 110\r\n 200 120\r\nend_topo\r\n");
    onNextModal<Tboxsetup>([](Tboxsetup* d) { clickApply(d); });
    ASSERT_TRUE(w.form->openSurveyFile(file));
    TPolygonChart* section = w.form->polygonChart();
    const QPoint spot = section->toPixel(MakePoint(50.0, 30.0)).toPoint();
    hover(section->plotWidget(), spot);
    const TPoint at = section->toWorld(spot);
    const double ground = 100.0 + 20.0 * at.x / 200.0;
    const double depth = at.z - (120.0 - ground);
    // z reads as the depth axis labels it: the elevation (datum 120 minus the depth).
    EXPECT_EQ(w.form->statusText(0), qs(NumToText(0, 1, at.x)) + " " +
                                         qs(NumToText(0, 1, 120.0 - at.z)) + " " +
                                         qs(NumToText(0, 1, depth)));
    // Without "Real topo coordinates" the axis shows minus the depth, and so does the read-out.
    w.form->action("Realtopocoordinates1")->trigger();
    hover(section->plotWidget(), spot + QPoint(1, 0));
    hover(section->plotWidget(), spot);
    const TPoint again = section->toWorld(spot); // the axis labels may have moved the plot
    const double againDepth = again.z - (120.0 - (100.0 + 20.0 * again.x / 200.0));
    EXPECT_EQ(w.form->statusText(0), qs(NumToText(0, 1, again.x)) + " " +
                                         qs(NumToText(0, 1, -again.z)) + " " +
                                         qs(NumToText(0, 1, againDepth)));
    w.form->action("Realtopocoordinates1")->trigger();

    // The node tip reads the same way: the ground node at x 100 has elevation 110.
    int surface = -1;
    for (const std::int32_t n : section->markerNodes())
        if (section->model().nodes[static_cast<size_t>(n)].border == kBorderSurface) surface = n;
    ASSERT_GE(surface, 0);
    const Tnode node = section->model().nodes[static_cast<size_t>(surface)];
    ASSERT_NEAR(120.0 - node.z, 110.0, 1e-9);
    hover(section->plotWidget(), QPoint(1, 1));
    hover(section->plotWidget(), section->toPixel(MakePoint(node.x, node.z)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->nodeTipText().isEmpty(); }));
    EXPECT_EQ(w.form->nodeTipText(),
              qs(NumToText(0, 1, node.x)) + " " + qs(NumToText(0, 1, 120.0 - node.z)));
}

TEST(MainWindow, RealTopoCoordinatesLabelTheDepthAxisAsElevations) {
    Window w;
    const QString file = w.path("topo.kvx");
    writeText(file, "start_d_grav\r\n 0 1 101\r\n 200 3 121\r\nend_d_grav\r\n"
                    "start_topo\r\n 0 100\r\n 200 120\r\nend_topo\r\n");
    onNextModal<Tboxsetup>([](Tboxsetup* d) { clickApply(d); });
    ASSERT_TRUE(w.form->openSurveyFile(file));
    TPolygonChart* section = w.form->polygonChart();
    EXPECT_EQ(section->depthLabelFactor(), -1.0);
    EXPECT_EQ(section->depthLabelOffset(), -120.0); // depth 0 reads as elevation 120
    w.form->action("Realtopocoordinates1")->trigger();
    EXPECT_EQ(section->depthLabelOffset(), 0.0);
    w.form->action("Realtopocoordinates1")->trigger();
    EXPECT_EQ(section->depthLabelOffset(), -120.0);
}

TEST(MainWindow, ModelingModeTakesNoObservations) {
    Window w;
    w.form->action("Openinmodelingmode1")->trigger();
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    EXPECT_FALSE(w.form->survey().observedLoaded);
    EXPECT_EQ(w.curve(kGravityObserved).count(), 0);
    EXPECT_EQ(w.curve(kGravityCalculated).count(), 200);
    EXPECT_EQ(w.form->statusText(1), "");
}

TEST(MainWindow, NodeTipAfterTheDelay) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    TPolygonChart* section = w.form->polygonChart();
    const Tnode node = section->model().nodes[6];
    // From another spot, so that the platform sees the pointer move onto the node.
    hover(section->plotWidget(), QPoint(1, 1));
    hover(section->plotWidget(), section->toPixel(MakePoint(node.x, node.z)).toPoint());
    EXPECT_EQ(w.form->nodeTipText(), "");
    // The tip shows once the pointer has rested there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->nodeTipText().isEmpty(); }));
    // z as the depth axis reads without topography: minus the depth.
    EXPECT_EQ(w.form->nodeTipText(),
              qs(NumToText(0, 1, node.x)) + " " + qs(NumToText(0, 1, -node.z)));
}

TEST(MainWindow, AltOrMiddleDragRaisesTheWholeMagneticObservedCurve) {
    // Alt with the left button, or the middle button alone.
    const std::pair<Qt::MouseButton, Qt::KeyboardModifiers> gestures[] = {
        {Qt::LeftButton, Qt::AltModifier}, {Qt::MiddleButton, Qt::NoModifier}};
    for (const auto& [button, modifiers] : gestures) {
        Window w;
        ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
        CurveChart* chart = w.form->curveChart();
        const std::vector<double> before =
            column(w.form->survey().magnetic, &ObservationRecord::observed);
        const size_t k = 120;
        const double x = w.form->survey().magnetic[k].x;
        const QPoint grab = chart->toPixel(x, before[k], AxisId::Right).toPoint();
        const QPoint target = chart->toPixel(x, before[k] + 10.0, AxisId::Right).toPoint();

        if (button == Qt::MiddleButton) {
            // Esc during the drag: the curve goes back and nothing counts as changed.
            QTest::mousePress(chart, button, modifiers, grab);
            QTest::mouseMove(chart, target);
            EXPECT_NE(column(w.form->survey().magnetic, &ObservationRecord::observed), before);
            QTest::keyClick(chart, Qt::Key_Escape);
            EXPECT_EQ(column(w.form->survey().magnetic, &ObservationRecord::observed), before);
            EXPECT_EQ(chart->curve(kMagneticObserved).y, before);
            QTest::mouseMove(chart, target + QPoint(0, 20));
            QTest::mouseRelease(chart, button, modifiers, target + QPoint(0, 20));
            EXPECT_EQ(column(w.form->survey().magnetic, &ObservationRecord::observed), before);
            EXPECT_FALSE(w.form->isModified());
        }

        QTest::mousePress(chart, button, modifiers, grab);
        QTest::mouseMove(chart, target);
        const double reached = chart->toWorld(target, AxisId::Right).y(); // on the held axis
        QTest::mouseRelease(chart, button, modifiers, target);

        const std::vector<double> after =
            column(w.form->survey().magnetic, &ObservationRecord::observed);
        const double shift = reached - before[k];
        EXPECT_NEAR(shift, 10.0,
                    0.5 * std::abs(chart->toWorld(QPointF(0, 0), AxisId::Right).y() -
                                   chart->toWorld(QPointF(0, 2), AxisId::Right).y()));
        for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i] + shift, 1e-9);
        EXPECT_EQ(chart->curve(kMagneticObserved).y, after);
        // One change of the survey.
        EXPECT_TRUE(w.form->isModified());
        // Released: a further move drags nothing, and the axis follows the data again.
        hover(chart, target + QPoint(0, 40));
        EXPECT_EQ(column(w.form->survey().magnetic, &ObservationRecord::observed), after);
        EXPECT_TRUE(chart->plot().axis(AxisId::Right).automatic);
    }
}

TEST(MainWindow, SaveVariantsAndCurveTable) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    // Through the Save dialog: "Kortelvane only calculated" with another extension typed.
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter("Kortelvane only calculated (*.kvx)");
        d->selectFile(w.path("out.txt"));
        static_cast<QDialog*>(d)->accept(); // QFileDialog::accept
    });
    w.form->action("Savefile1")->trigger();
    Survey back;
    ASSERT_TRUE(ReadSurveyData(w.path("out.kvx").toStdString(), back).read());
    ASSERT_EQ(back.gravity.size(), 200u);
    EXPECT_NEAR(back.gravity[50].observed, w.form->survey().gravity[50].calculated, 1e-12);

    EXPECT_TRUE(w.form->saveSurveyFile(w.path("table"), Tmainform::SaveEntry::CurveTable));
    EXPECT_TRUE(QFile::exists(w.path("table.dat")));
    EXPECT_FALSE(
        w.form->saveSurveyFile(w.path("nofolder/x.kvx"), Tmainform::SaveEntry::ObservedWithModel));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].contains("x.kvx")) << w.messages[0].toStdString();
}

// A column table is read from its file a block at a time; the window shows what the table
// holds: stations sorted by x at the observation height, a missing value left out, and a save
// writes them back with elevation 0.
TEST(MainWindow, ColumnTableOpensWithItsStationsAtTheObservationHeight) {
    Window w;
    const QString table = w.path("profile.dat");
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Profile 12\r\nDistance grav mag\r\n20 0,5 120\r\n0 0.25 100\r\n"
                "10 123456789 110\r\n30 0.75 130");
    }
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        EXPECT_EQ(child<QLineEdit>(d, "Edit1")->text(), "0");
        EXPECT_EQ(child<QLineEdit>(d, "Edit2")->text(), "30");
        onNextModal<TFMsetup>([](TFMsetup* f) {
            typeInto(child<QLineEdit>(f, "Edit8"), "2.5");
            clickApply(f);
        });
        clickApply(d);
    });
    ASSERT_TRUE(w.form->openSurveyFile(table));
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [profile.dat]");
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("\n").toStdString();
    EXPECT_EQ(w.curve(kGravityObserved).x, (std::vector<double>{0, 20, 30}));
    EXPECT_EQ(w.curve(kGravityObserved).y, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(w.curve(kMagneticObserved).x, (std::vector<double>{0, 10, 20, 30}));
    EXPECT_EQ(w.curve(kMagneticObserved).y, (std::vector<double>{100, 110, 120, 130}));
    for (const ObservationRecord& r : w.form->survey().magnetic) EXPECT_EQ(r.z, -2.5);

    ASSERT_TRUE(w.form->saveSurveyFile(w.path("back.kvx"), Tmainform::SaveEntry::Observed));
    QFile back(w.path("back.kvx"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray text = back.readAll();
    EXPECT_TRUE(text.contains(" 1.00000000000000E+0001  1.10000000000000E+0002 "
                              " 0.00000000000000E+0000\r\n"))
        << text.toStdString();
}

TEST(MainWindow, CommandLineFileOpensAfterTheStartDelayOnlyForKvx) {
    Window w;
    const QString kvx = writeSample(w, "start.kvx");
    const QString other = w.path("start.dat");
    QFile::copy(kvx, other);
    QStringList titles;
    QObject::connect(w.form.get(), &QWidget::windowTitleChanged,
                     [&](const QString& title) { titles << title; });
    // The other file's turn comes first; the survey shows only once the ".kvx" one's has come.
    w.form->openLater(other, 1);
    w.form->openLater(kvx, 10);
    EXPECT_FALSE(w.form->surveyShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->surveyShown(); }));
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [start.kvx]");
    EXPECT_EQ(titles, QStringList{"Kortelvane [start.kvx]"}); // the other file never opened
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join("\n").toStdString();
}

TEST(MainWindow, DefaultParameterSetIsKeptBetweenRuns) {
    const ParamSlots saved = Defpolparams();
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.ini");
    {
        Tmainform form(settings);
        Defpolparams()[kSlotDensity] = 2.5;
        Defpolparams()[kSlotLabelText] = std::string("upper crust");
        form.close();
    }
    Defpolparams() = DefaultParamSlots();
    {
        Tmainform form(settings);
        EXPECT_EQ(ParamAsNumber(Defpolparams()[kSlotDensity]), 2.5);
        EXPECT_EQ(std::get<SlotText>(Defpolparams()[kSlotLabelText]), "upper crust");
    }
    Defpolparams() = saved;
}

TEST(MainWindow, ColorBarAndLegendMenusFollowTheViews) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    w.form->action("Gravity1")->trigger();
    EXPECT_EQ(w.form->polygonChart()->colorBarMode(), 1);
    w.form->action("Magnetic1")->trigger();
    EXPECT_EQ(w.form->polygonChart()->colorBarMode(), 2);
    w.form->action("Legendvisible1")->trigger();
    EXPECT_FALSE(w.form->curveChart()->plot().legendVisible());
}

namespace {

// The colour the section shows at a world point (the view as painted).
QColor sectionColourAt(TPolygonChart* section, double x, double z) {
    const QImage image = section->plotWidget()->grab().toImage();
    const QPointF p = section->toPixel(MakePoint(x, z));
    return image.pixelColor(qRound(p.x()), qRound(p.y()));
}

// A point inside sample body i, below its centre (clear of its label).
TPoint insideSampleBody(const sample::SampleLayout& layout, int i) {
    const int columns = 3; // four bodies
    const double dx = (layout.right - layout.left) / columns;
    const double dz = 0.55 * layout.bottom / 2;
    const double radius = 0.35 * std::min(dx, dz);
    return MakePoint(layout.left + dx * (i % columns + 0.5),
                     0.05 * layout.bottom + dz * (i / columns + 0.5) + 0.6 * radius);
}

// Runs the ColorBar dialog from the menu: `edit` sees it, then OK.
void colorBarSetup(Window& w, const std::function<void(TOKBottomDlg*)>& edit) {
    bool shown = false;
    onNextModal<TOKBottomDlg>([&](TOKBottomDlg* d) {
        shown = true;
        edit(d);
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    w.form->action("Setup2")->trigger();
    EXPECT_TRUE(shown);
}

} // namespace

TEST(MainWindow, ColorBarSpansTheModelsRangeWithTheMinColourAtTheMinimum) {
    Window w;
    const sample::SampleLayout layout;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx", layout)));
    TPolygonChart* section = w.form->polygonChart();

    // The colours the palette dialog calls "Min color" and "Max color".
    std::int32_t minColour = -1, maxColour = -1;
    colorBarSetup(w, [&](TOKBottomDlg* d) {
        onNextModal<Tgradfrmsetup>([&](Tgradfrmsetup* g) {
            minColour = g->findChild<ColorButton*>("PSMinContour")->color();
            maxColour = g->findChild<ColorButton*>("PSMaxContour")->color();
            g->close();
        });
        QTest::mouseClick(d->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    });
    ASSERT_NE(minColour, maxColour);

    // Gravity: the densities of the sample bodies are 0.25, -0.14, 0.27, -0.12 g/cm³ (and the
    // layer 0.1): the lightest body takes the Min colour, the densest the Max colour, and no two
    // densities share a colour.
    w.form->action("Gravity1")->trigger();
    EXPECT_DOUBLE_EQ(section->colorScaleMinimum(), -0.14);
    EXPECT_DOUBLE_EQ(section->colorScaleMaximum(), 0.27);
    EXPECT_EQ(sectionColourAt(section, insideSampleBody(layout, 1).x,
                              insideSampleBody(layout, 1).z),
              WinColorToQColor(minColour));
    EXPECT_EQ(sectionColourAt(section, insideSampleBody(layout, 2).x,
                              insideSampleBody(layout, 2).z),
              WinColorToQColor(maxColour));
    QSet<QRgb> colours;
    for (int i = 0; i < 4; ++i) {
        const TPoint p = insideSampleBody(layout, i);
        colours.insert(sectionColourAt(section, p.x, p.z).rgb());
    }
    colours.insert(sectionColourAt(section, 1000.0, 0.7 * layout.bottom).rgb()); // the layer
    EXPECT_EQ(colours.size(), 5);
    // The bar: the Max colour at its top, the Min colour at its foot, its unit in its title.
    {
        const QImage image = section->plotWidget()->grab().toImage();
        const PlotTransform& t = section->plotWidget()->transform();
        const double top = std::min(t.axis(AxisId::Left).p0, t.axis(AxisId::Left).p1);
        const int x = qRound(t.plotRect().right() + section->barGap() + section->barWidth() / 2.0);
        // The end rows hold the end colours, give or take a step of the table.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   24;
        };
        EXPECT_TRUE(near(image.pixelColor(x, qRound(top) + 1), WinColorToQColor(maxColour)));
        EXPECT_TRUE(near(image.pixelColor(x, qRound(t.plotRect().bottom()) - 1),
                         WinColorToQColor(minColour)));
        EXPECT_LT(x + 60, image.width()); // room for the values and the title
    }
    EXPECT_EQ(TPolygonChart::colorBarTitle(TPolygonChart::kColorDensity),
              QString::fromUtf8("\u03c3, g/cm\u00b3"));
    EXPECT_EQ(TPolygonChart::colorBarTitle(TPolygonChart::kColorSuscept),
              QString::fromUtf8("\u03c7, 10\u207b\u2075 CGS"));

    // Magnetic: the model's susceptibilities, 50 (the layer) to 800. A range typed for them ...
    w.form->action("Magnetic1")->trigger();
    EXPECT_DOUBLE_EQ(section->colorScaleMinimum(), 50.0);
    EXPECT_DOUBLE_EQ(section->colorScaleMaximum(), 800.0);
    colorBarSetup(w, [&](TOKBottomDlg* d) {
        EXPECT_TRUE(d->findChild<QLabel*>("Quantity")->text().contains("CGS"));
        auto* follow = d->findChild<QCheckBox*>("ModelRange");
        EXPECT_TRUE(follow->isChecked());
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit1")->text(), "50");
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit2")->text(), "800");
        QTest::mouseClick(follow, Qt::LeftButton);
        typeInto(d->findChild<QLineEdit*>("Edit1"), "0");
        typeInto(d->findChild<QLineEdit*>("Edit2"), "1000");
    });
    EXPECT_EQ(section->colorScaleMinimum(), 0.0);
    EXPECT_EQ(section->colorScaleMaximum(), 1000.0);
    // ... leaves the density's range alone, and is kept for the susceptibility.
    w.form->action("Gravity1")->trigger();
    EXPECT_DOUBLE_EQ(section->colorScaleMinimum(), -0.14);
    colorBarSetup(w, [&](TOKBottomDlg* d) {
        EXPECT_TRUE(d->findChild<QLabel*>("Quantity")->text().contains("g/cm\u00b3"));
        EXPECT_TRUE(d->findChild<QCheckBox*>("ModelRange")->isChecked());
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit1")->text(), "-0.14");
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit2")->text(), "0.27");
    });
    w.form->action("Magnetic1")->trigger();
    EXPECT_EQ(section->colorScaleMaximum(), 1000.0);
    // "Range of the model" again: the scale follows the model.
    colorBarSetup(w, [&](TOKBottomDlg* d) {
        auto* follow = d->findChild<QCheckBox*>("ModelRange");
        EXPECT_FALSE(follow->isChecked());
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit2")->text(), "1000");
        QTest::mouseClick(follow, Qt::LeftButton);
        EXPECT_EQ(d->findChild<QLineEdit*>("Edit2")->text(), "800");
    });
    EXPECT_DOUBLE_EQ(section->colorScaleMaximum(), 800.0);
}

namespace {

// The shown range of a chart axis holds every value of a curve drawn against it.
void expectCurveShown(CurveChart* chart, int series, AxisId axis) {
    const AxisMap& m = chart->transform().axis(axis);
    const std::vector<double>& y = chart->curve(series).y;
    ASSERT_FALSE(y.empty());
    EXPECT_LE(m.minimum, *std::min_element(y.begin(), y.end())) << series;
    EXPECT_GE(m.maximum, *std::max_element(y.begin(), y.end())) << series;
}

// Drags with a button pressed between two fractions of a chart's plotting rectangle.
void dragIn(PlotWidget* chart, Qt::MouseButton button, QPointF from, QPointF to) {
    const QRectF r = chart->transform().plotRect();
    auto at = [&](QPointF f) {
        return QPointF(r.left() + f.x() * r.width(), r.top() + f.y() * r.height()).toPoint();
    };
    QTest::mousePress(chart, button, Qt::NoModifier, at(from));
    QTest::mouseMove(chart, at(to));
    QTest::mouseRelease(chart, button, Qt::NoModifier, at(to));
}

} // namespace

// The x range both charts show, and whether the same x stands at the same pixel column in both.
std::pair<double, double> shownXRange(PlotWidget* chart) {
    const AxisMap& m = chart->transform().axis(AxisId::Bottom);
    return {m.minimum, m.maximum};
}

void expectOneXRange(Window& w, const char* when) {
    CurveChart* chart = w.form->curveChart();
    PlotWidget* section = w.form->polygonChart()->plotWidget();
    const auto [lo, hi] = shownXRange(chart);
    const auto [slo, shi] = shownXRange(section);
    EXPECT_DOUBLE_EQ(lo, slo) << when;
    EXPECT_DOUBLE_EQ(hi, shi) << when;
    // The plotting areas line up again once the window has laid the charts out anew (the
    // labels of a zoomed axis may take another width).
    auto linedUp = [&] {
        for (const double f : {0.1, 0.5, 0.9}) {
            const double x = lo + f * (hi - lo);
            const double above = chart->mapTo(w.form.get(), chart->toPixel(x, 0.0)).x();
            const double below = section->mapTo(w.form.get(), section->toPixel(x, 0.0)).x();
            if (std::abs(above - below) > 1.0) return false;
        }
        return true;
    };
    QTRY_VERIFY2(linedUp(), when);
}

TEST(MainWindow, ZoomOrPanOfTheCurvesEndsWithTheNextRunOrFile) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    CurveChart* chart = w.form->curveChart();
    const Plot& p = chart->plot();
    using Action = std::function<void()>;
    const std::pair<const char*, Action> ends[] = {
        {"double click",
         [&] {
             QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier,
                                chart->transform().plotRect().center().toPoint());
         }},
        {"calculate", [&] { w.form->action("SpeedButton15")->trigger(); }},
    };
    for (const auto& [name, end] : ends) {
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            // A zoom rectangle (left drag) or a pan (right drag) fixes both vertical axes.
            dragIn(chart, button, {0.3, 0.3}, {0.6, 0.6});
            ASSERT_TRUE(chart->isZoomed()) << name;
            ASSERT_FALSE(p.axis(AxisId::Left).automatic) << name;
            const auto zoomedX = shownXRange(chart);
            end();
            // The vertical axes follow the curves again; the x range, shared with the section,
            // stays where the zoom or pan put it.
            EXPECT_TRUE(p.axis(AxisId::Left).automatic) << name;
            EXPECT_TRUE(p.axis(AxisId::Right).automatic) << name;
            EXPECT_EQ(shownXRange(chart), zoomedX) << name;
            expectOneXRange(w, name);
            for (int s : {kGravityObserved, kGravityCalculated})
                expectCurveShown(chart, s, AxisId::Left);
            for (int s : {kMagneticObserved, kMagneticCalculated})
                expectCurveShown(chart, s, AxisId::Right);
            chart->resetZoom();
        }
    }

    // A zoom, then a drag of the magnetic curve: let go, the nT axis follows the curves again.
    dragIn(chart, Qt::LeftButton, {0.2, 0.2}, {0.8, 0.8});
    const QRectF inside = chart->transform().plotRect().adjusted(5, 15, -5, -5);
    const tdata& magnetic = w.form->survey().magnetic;
    const auto grabbed = std::find_if(magnetic.begin(), magnetic.end(), [&](const auto& r) {
        return inside.contains(chart->toPixel(r.x, r.observed, AxisId::Right));
    });
    ASSERT_NE(grabbed, magnetic.end());
    const QPoint at = chart->toPixel(grabbed->x, grabbed->observed, AxisId::Right).toPoint();
    QTest::mousePress(chart, Qt::MiddleButton, Qt::NoModifier, at);
    QTest::mouseMove(chart, at - QPoint(0, 10));
    QTest::mouseRelease(chart, Qt::MiddleButton, Qt::NoModifier, at - QPoint(0, 10));
    EXPECT_TRUE(p.axis(AxisId::Right).automatic);
    expectOneXRange(w, "curve drag");

    // A zoom, then another survey with other values: its curves are seen at once, over its box.
    dragIn(chart, Qt::LeftButton, {0.1, 0.1}, {0.3, 0.2});
    sample::SampleLayout other;
    other.bodies = 2;
    other.bottom = 300.0;
    other.right = 3000.0;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "b.kvx", other)));
    EXPECT_TRUE(p.axis(AxisId::Left).automatic);
    EXPECT_FALSE(chart->isZoomed());
    EXPECT_EQ(shownXRange(chart), std::make_pair(0.0, 3000.0));
    expectOneXRange(w, "another survey");
    for (int s : {kGravityObserved, kGravityCalculated}) expectCurveShown(chart, s, AxisId::Left);
    for (int s : {kMagneticObserved, kMagneticCalculated})
        expectCurveShown(chart, s, AxisId::Right);
}

TEST(MainWindow, BothChartsShowOneXRangeThroughZoomsAndPansOfEither) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    CurveChart* chart = w.form->curveChart();
    TPolygonChart* section = w.form->polygonChart();
    PlotWidget* sectionPlot = section->plotWidget();
    const std::pair<double, double> box(0.0, 2000.0);
    ASSERT_EQ(shownXRange(chart), box);
    expectOneXRange(w, "opened");

    // A zoom of the curves takes the section with it; so does a pan.
    dragIn(chart, Qt::LeftButton, {0.25, 0.2}, {0.75, 0.8});
    const auto zoomed = shownXRange(chart);
    EXPECT_NEAR(zoomed.first, 500.0, 20.0);
    EXPECT_NEAR(zoomed.second, 1500.0, 20.0);
    expectOneXRange(w, "curves zoomed");
    dragIn(chart, Qt::RightButton, {0.6, 0.5}, {0.4, 0.5});
    const auto panned = shownXRange(chart);
    EXPECT_GT(panned.first, zoomed.first + 100.0);
    expectOneXRange(w, "curves panned");
    // Editing the detail (a forward run) keeps it in both.
    w.form->action("SpeedButton15")->trigger();
    EXPECT_EQ(shownXRange(chart), panned);
    expectOneXRange(w, "after a run");
    // A drag towards the upper left in the curves returns both to the model box.
    dragIn(chart, Qt::LeftButton, {0.6, 0.6}, {0.3, 0.3});
    EXPECT_EQ(shownXRange(chart), box);
    expectOneXRange(w, "curves reset");

    // Zoom and pan of the section (Zoom&Scroll) take the curves with them.
    w.form->action("ZoomScroll1")->trigger();
    ASSERT_TRUE(section->isZoomed());
    dragIn(sectionPlot, Qt::LeftButton, {0.5, 0.1}, {0.9, 0.9});
    const auto sectionZoomed = shownXRange(sectionPlot);
    EXPECT_NEAR(sectionZoomed.first, 1000.0, 20.0);
    EXPECT_NEAR(sectionZoomed.second, 1800.0, 20.0);
    expectOneXRange(w, "section zoomed");
    dragIn(sectionPlot, Qt::RightButton, {0.3, 0.5}, {0.6, 0.5});
    EXPECT_LT(shownXRange(sectionPlot).first, sectionZoomed.first - 100.0);
    expectOneXRange(w, "section panned");
    // Zoom&Scroll off keeps the detail for editing, in both charts.
    w.form->action("ZoomScroll1")->trigger();
    w.form->action("SpeedButton15")->trigger();
    expectOneXRange(w, "zoom mode off and a run");
    // The reset of the curves ends the section's zoom too.
    dragIn(chart, Qt::LeftButton, {0.6, 0.6}, {0.3, 0.3});
    EXPECT_EQ(shownXRange(sectionPlot), box);
    expectOneXRange(w, "reset from the curves");
}

TEST(MainWindow, SpinBoxesRefuseOutOfRangeNumbersVisibly) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    onNextModal<TFMsetup>([](TFMsetup* d) {
        auto* inclination = child<QSpinBox>(d, "SpinEdit7");
        auto* declination = child<QSpinBox>(d, "SpinEdit4");
        auto* apply = child<QPushButton>(d, "Apply");
        const int before = inclination->value();
        inclination->setFocus();
        typeInto(inclination, "400");
        // The text stays as typed and is marked; the value is not taken, Apply waits.
        EXPECT_EQ(inclination->text(), "400");
        EXPECT_FALSE(inclination->hasAcceptableInput());
        EXPECT_TRUE(inclination->toolTip().contains("-360 to 360"));
        EXPECT_FALSE(inclination->styleSheet().isEmpty());
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_EQ(inclination->value(), before);
        // Enter neither closes the dialog nor puts the old value back; nor does leaving the box.
        QTest::keyClick(inclination, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(inclination->text(), "400");
        declination->setFocus();
        EXPECT_FALSE(inclination->hasFocus());
        EXPECT_EQ(inclination->text(), "400");
        EXPECT_EQ(inclination->value(), before);
        // Corrected: taken, unmarked, Apply offered again.
        inclination->setFocus();
        typeInto(inclination, "-60");
        EXPECT_TRUE(inclination->styleSheet().isEmpty());
        EXPECT_TRUE(apply->isEnabled());
        clickApply(d);
    });
    w.form->action("Normalfield1")->trigger();
    EXPECT_EQ(w.form->survey().inclination, -60);
    EXPECT_TRUE(w.form->isModified());
    onNextModal<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::Discard)->click(); });

    // The points number of Model setup likewise (0 .. 10000).
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        auto* points = child<QSpinBox>(d, "SpinEdit1");
        points->setFocus();
        typeInto(points, "20000");
        EXPECT_EQ(points->text(), "20000");
        EXPECT_FALSE(child<QPushButton>(d, "Apply")->isEnabled());
        typeInto(points, "20");
        EXPECT_TRUE(child<QPushButton>(d, "Apply")->isEnabled());
        onNextModal<TFMsetup>([](TFMsetup* f) { clickApply(f); });
        clickApply(d);
    });
    w.form->action("Userdata1")->trigger();
    EXPECT_EQ(w.form->survey().gravity.size(), 20u);
}

TEST(MainWindow, SplashStaysAfterStartAndItsCurveClearsTheSubtitle) {
    QSplashScreen* splash = showSplash(kStartupSplashMs);
    QPointer<QSplashScreen> alive(splash);
    QApplication::processEvents();
    EXPECT_TRUE(splash->isVisible());
    // The window comes up under it; it goes by itself, within about 2 s.
    Window w;
    EXPECT_TRUE(alive && alive->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!alive || !alive->isVisible(), 2500);

    // Nothing of the blue anomaly curve inside the subtitle's box.
    const QImage picture = splashPicture().toImage();
    const QRect sub = splashSubtitleRect();
    int blue = 0;
    for (int y = sub.top(); y <= sub.bottom(); ++y)
        for (int x = sub.left(); x <= sub.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 120 && c.red() < 90 && c.green() < 90) ++blue;
        }
    EXPECT_EQ(blue, 0);
}

namespace {

// Chooses `file` in the next file dialog (with its first file type), or cancels it when empty.
void chooseInNextFileDialog(const QString& file) {
    onNextModal<QFileDialog>([file](QFileDialog* d) {
        if (file.isEmpty()) {
            d->reject();
            return;
        }
        d->selectFile(file);
        static_cast<QDialog*>(d)->accept(); // QFileDialog::accept
    });
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

TEST(MainWindow, SaveAsksBeforeReplacingTheFileWrittenAndProposesNoNameAfterCreate) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    const QString target = w.path("out.kvx");
    // A name typed without the extension, or with another one, writes out.kvx.
    for (const char* typed : {"out", "out.txt"}) {
        writeText(target, "old\r\n");
        QString question;
        chooseInNextFileDialog(w.path(typed));
        answerNextQuestion(QMessageBox::No, &question);
        w.form->action("Savefile1")->trigger();
        EXPECT_TRUE(question.contains("out.kvx")) << typed << ": " << question.toStdString();
        EXPECT_EQ(readAll(target), "old\r\n") << typed;

        chooseInNextFileDialog(w.path(typed));
        answerNextQuestion(QMessageBox::Yes);
        w.form->action("Savefile1")->trigger();
        Survey back;
        EXPECT_TRUE(ReadSurveyData(target.toStdString(), back).read()) << typed;
        EXPECT_EQ(back.gravity.size(), 200u) << typed;
    }
    // A new file is written without a question.
    chooseInNextFileDialog(w.path("new"));
    w.form->action("Savefile1")->trigger();
    EXPECT_TRUE(QFile::exists(w.path("new.kvx")));

    // After "Create survey" the dialog proposes no name (and Edit data has no file).
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        onNextModal<TFMsetup>([](TFMsetup* f) { clickApply(f); });
        clickApply(d);
    });
    w.form->action("Userdata1")->trigger();
    EXPECT_EQ(w.form->currentFile(), "");
    QString proposed = "not shown";
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        proposed = child<QLineEdit>(d, "fileNameEdit")->text();
        d->reject();
    });
    w.form->action("Savefile1")->trigger();
    EXPECT_EQ(proposed, "");
}

// A note (here: what "Save file" wrote) takes the place of the mode's help text for a while;
// the pointer read-out and the misfit stay in view, and the help text comes back after it.
TEST(MainWindow, StatusNoteKeepsTheReadOutAndTheMisfitInView) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    auto* readOut = w.form->findChild<QLabel*>("StatusPanel0");
    auto* misfit = w.form->findChild<QLabel*>("StatusPanel1");
    auto* help = w.form->findChild<QLabel*>("StatusPanel2");
    ASSERT_FALSE(misfit->text().isEmpty());
    w.form->Killpicture1Click();
    EXPECT_EQ(w.form->statusNote(), "Remove import: nothing is imported");
    EXPECT_TRUE(readOut->isVisible());
    EXPECT_TRUE(misfit->isVisible());
    EXPECT_FALSE(help->isVisible());
    // The note goes by itself (brought forward here instead of waiting its 15 s).
    auto* timer = w.form->findChild<QTimer*>("StatusNoteTimer");
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    timer->start(0);
    QTRY_VERIFY(w.form->statusNote().isEmpty());
    EXPECT_TRUE(help->isVisible());
}

TEST(MainWindow, SavedFileBecomesTheCurrentOneOnlyWhenItHoldsTheWholeWork) {
    Window w;
    const QString first = writeSample(w, "a.kvx");
    ASSERT_TRUE(w.form->openSurveyFile(first));
    editModel(*w.form);
    ASSERT_TRUE(w.form->isModified());
    // Saves through the Save dialog with the file type and name given.
    const auto saveAs = [&](const QString& filter, const QString& name) {
        onNextModal<QFileDialog>([&](QFileDialog* d) {
            d->selectNameFilter(filter);
            d->selectFile(w.path(name.toLatin1().constData()));
            static_cast<QDialog*>(d)->accept(); // QFileDialog::accept
        });
        w.form->action("Savefile1")->trigger();
    };

    // A part of the work: the current file, the title and the changed mark stay, and the status
    // bar says what was written where.
    struct Part {
        QString filter;
        const char* name;
        const char* written;
        const char* note;
    };
    const Part parts[] = {
        {"Kortelvane only observed (*.kvx)", "b", "b.kvx", "Saved observed values only to b.kvx"},
        {"Kortelvane only calculated (*.kvx)", "c.txt", "c.kvx",
         "Saved calculated values only to c.kvx"},
        {"Grapher data (*.dat)", "d", "d.dat", "Saved the curve table to d.dat"},
        {Tmainform::pictureFilter(Tmainform::SaveEntry::FieldPlotSvg), "e", "e.svg",
         "Saved a picture to e.svg"},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.written);
        saveAs(part.filter, part.name);
        EXPECT_TRUE(QFile::exists(w.path(part.written)));
        EXPECT_EQ(w.form->currentFile(), first);
        EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx] *");
        EXPECT_TRUE(w.form->isModified());
        EXPECT_EQ(w.form->statusNote(),
                  QString::fromLatin1(part.note) + "; the current file is still a.kvx");
    }

    // The whole work (model and values) under a new name: that file is the current one now.
    saveAs("Kortelvane calculated with model (*.kvx)", "f");
    const QString saved = w.path("f.kvx");
    EXPECT_EQ(w.form->currentFile(), saved);
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [f.kvx]");
    EXPECT_FALSE(w.form->isModified());
    EXPECT_EQ(w.form->statusNote(), "Saved to f.kvx");
    EXPECT_EQ(w.form->recentFiles()->entries().value(0), saved);
    // "Edit data", the question before setting it aside and the Save dialog name it.
    w.form->action("Editdata1")->trigger();
    EXPECT_EQ(w.opened.value(0), saved);
    editModel(*w.form);
    QString question;
    answerNextQuestion(QMessageBox::Cancel, &question);
    w.form->action("Userdata1")->trigger();
    EXPECT_EQ(question, "Save changes to f.kvx?");
    QString proposed;
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        proposed = child<QLineEdit>(d, "fileNameEdit")->text();
        d->reject();
    });
    w.form->action("Savefile1")->trigger();
    EXPECT_EQ(proposed, "f.kvx");

    // A created survey has no file: a part saved says so; the whole work gives it its file.
    answerNextQuestion(QMessageBox::Discard);
    onNextModal<Tboxsetup>([](Tboxsetup* d) {
        onNextModal<TFMsetup>([](TFMsetup* f) { clickApply(f); });
        clickApply(d);
    });
    w.form->action("Userdata1")->trigger();
    ASSERT_EQ(w.form->currentFile(), "");
    saveAs("Kortelvane only calculated (*.kvx)", "g");
    EXPECT_EQ(w.form->statusNote(),
              "Saved calculated values only to g.kvx; the survey still has no file");
    EXPECT_EQ(w.form->currentFile(), "");
    saveAs("Kortelvane observed with model (*.kvx)", "h");
    EXPECT_EQ(w.form->currentFile(), w.path("h.kvx"));
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [h.kvx]");
}

TEST(MainWindow, UnsavedChangesAreAskedForOnlyWhenThereAreAny) {
    {
        // Nothing changed: the window closes without a question.
        Window w;
        ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
        w.form->SpeedButton15Click(); // a recalculation changes nothing
        EXPECT_FALSE(w.form->isModified());
        EXPECT_TRUE(w.form->close());
    }
    Window w;
    const QString file = writeSample(w, "a.kvx");
    ASSERT_TRUE(w.form->openSurveyFile(file));
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx]");
    // A completed edit of the model marks the survey.
    editModel(*w.form);
    EXPECT_TRUE(w.form->isModified());
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx] *");

    // Open, Create survey and Exit ask; Cancel keeps everything as it was.
    for (const char* command : {"Openfile1", "Userdata1", "Exit1"}) {
        QString question;
        answerNextQuestion(QMessageBox::Cancel, &question);
        w.form->action(command)->trigger();
        EXPECT_EQ(question, "Save changes to a.kvx?") << command;
        EXPECT_TRUE(w.form->isVisible()) << command;
        EXPECT_TRUE(w.form->isModified()) << command;
        EXPECT_EQ(w.form->currentFile(), file) << command;
    }
    // "Save" runs the Save command; cancelling it keeps the window open.
    answerNextQuestion(QMessageBox::Save);
    chooseInNextFileDialog({});
    EXPECT_FALSE(w.form->close());
    // Saved with the model: the mark goes and the window closes.
    answerNextQuestion(QMessageBox::Save);
    chooseInNextFileDialog(w.path("kept.kvx"));
    EXPECT_TRUE(w.form->close());
    EXPECT_FALSE(w.form->isModified());
    EXPECT_TRUE(QFile::exists(w.path("kept.kvx")));
}

TEST(MainWindow, UnDoWithNothingToUndoChangesNothing) {
    Window w;
    const QString file = writeSample(w, "a.kvx");
    ASSERT_TRUE(w.form->openSurveyFile(file));
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    // Opened: one run, so no previous curve yet; a second run would give one.
    ASSERT_EQ(w.curve(kGravityPrevious).count(), 0);
    const ModelState opened = w.form->polygonChart()->model();
    QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(w.form->isModified());
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx]");
    EXPECT_EQ(w.curve(kGravityPrevious).count(), 0); // no run
    EXPECT_FALSE(w.form->polygonChart()->canUndo());

    // After a completed edit the same key takes it back and recalculates; back at the state
    // opened, the survey has nothing left to save.
    TPolygonChart* section = w.form->polygonChart();
    section->model().nodes[6].z += 25.0;
    section->PushUndo();
    section->RaiseChangeModel();
    ASSERT_TRUE(w.form->isModified());
    const std::vector<double> edited = w.curve(kGravityCalculated).y;
    QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(section->model().nodes[6].z, opened.nodes[6].z);
    EXPECT_EQ(w.curve(kGravityPrevious).y, edited);
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx]");
    // Redo brings the edit back, and with it the mark.
    QTest::keyClick(w.form.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(section->model().nodes[6].z, opened.nodes[6].z + 25.0);
    EXPECT_EQ(w.form->windowTitle(), "Kortelvane [a.kvx] *");
}

TEST(MainWindow, ReadOutShowsThePresentFieldsUncutAndTheMisfitSaysWhichCurve) {
    Window w;
    const QString gravityOnly = writeGravityOnlySample(w);
    auto* panel = w.form->findChild<QLabel*>("StatusPanel0");
    CurveChart* chart = w.form->curveChart();
    auto readOutOver = [&](double x) {
        const auto [gmin, gmax] = chart->plot().effectiveRange(AxisId::Left);
        hover(chart, chart->toPixel(x, 0.5 * (gmin + gmax), AxisId::Left).toPoint());
        return w.form->statusText(0).split(' ');
    };

    ASSERT_TRUE(w.form->openSurveyFile(gravityOnly));
    EXPECT_EQ(readOutOver(1500.0).size(), 2); // x and the gravity value only
    EXPECT_TRUE(w.form->findChild<QLabel*>("StatusPanel1")->toolTip().contains("gravity"));

    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "both.kvx")));
    EXPECT_EQ(w.form->statusText(0), ""); // cleared by the new survey
    EXPECT_EQ(readOutOver(1999.0).size(), 3);
    // The whole read-out fits its panel.
    QTRY_VERIFY(panel->contentsRect().width() >=
                panel->fontMetrics().horizontalAdvance(panel->text()));
    const QString tip = w.form->findChild<QLabel*>("StatusPanel1")->toolTip();
    EXPECT_TRUE(tip.contains("magnetic " + w.form->statusText(1) + " %")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("gravity")) << tip.toStdString();
}

TEST(MainWindow, ChartsStayLinedUpWhenTheLegendIsHidden) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    CurveChart* chart = w.form->curveChart();
    TPolygonChart* section = w.form->polygonChart();
    // The same x stands at the same pixel column in both charts.
    auto linedUp = [&] {
        for (const double x : {0.0, 1000.0, 2000.0}) {
            const double above = chart->mapTo(w.form.get(), chart->toPixel(x, 0.0)).x();
            const double below =
                section->plotWidget()->mapTo(w.form.get(), section->toPixel(MakePoint(x, 0.0))).x();
            if (std::abs(above - below) > 1.0) return false;
        }
        return true;
    };
    QTRY_VERIFY(linedUp());
    for (const bool legend : {false, true}) {
        w.form->action("Legendvisible1")->trigger();
        ASSERT_EQ(chart->plot().legendVisible(), legend);
        QTRY_VERIFY(linedUp());
    }
}

TEST(MainWindow, SectionPopUpMenuZKeyAndVerticalExaggeration) {
    Window w;
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "a.kvx")));
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    TPolygonChart* section = w.form->polygonChart();
    PlotWidget* plot = section->plotWidget();
    auto* menu = w.form->findChild<QMenu*>("SectionMenu1");
    ASSERT_NE(menu, nullptr);
    const QRectF r = section->plottingRect();

    // Inside the plotting area a double click opens no menu; outside it does, with the entries
    // that work, the two toggles checked by the view's state.
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, r.center().toPoint());
    EXPECT_FALSE(menu->isVisible());
    const QPoint outside(static_cast<int>(r.left() / 2), static_cast<int>(r.center().y()));
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, outside);
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, QStringList({"Setup", "Print preview", "Save picture", "Zoom&&Scroll  Z",
                                    "Equal scale"}));
    EXPECT_FALSE(w.form->action("ZoomScroll1")->isChecked());
    EXPECT_FALSE(w.form->action("EqualScale1")->isChecked());
    menu->hide();

    // Z switches zooming and scrolling on and off; the menu shows it.
    QTest::keyClick(w.form.get(), Qt::Key_Z);
    EXPECT_TRUE(section->isZoomed());
    EXPECT_TRUE(plot->zoomEnabled());
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(w.form->action("ZoomScroll1")->isChecked());
    menu->hide();
    QTest::keyClick(w.form.get(), Qt::Key_Z);
    EXPECT_FALSE(section->isZoomed());

    // Unequal scales are stated in the corner: depth pixels per metre over across ones.
    const QString ve = section->exaggerationText();
    ASSERT_TRUE(ve.startsWith("vertical exaggeration ")) << ve.toStdString();
    EXPECT_NEAR(ve.section(' ', 2).toDouble(), section->sz() / section->sx(),
                0.01 * section->sz() / section->sx());
    // "Equal scale": a metre as long down as across, nothing to state.
    w.form->action("EqualScale1")->trigger();
    EXPECT_TRUE(section->equalScale());
    EXPECT_NEAR(section->sz(), section->sx(), 0.005 * section->sx());
    EXPECT_EQ(section->exaggerationText(), "");
    w.form->action("EqualScale1")->trigger();
    EXPECT_FALSE(section->equalScale());
}

// Every toolbar command can be chosen from the keyboard: the Model menu stands for the buttons,
// follows their state, and an entry chosen by its letter acts as the button does.
TEST(MainWindow, ModelMenuGivesEveryToolbarCommandToTheKeyboard) {
    Window w;
    QMenu* menu = w.form->findChild<QMenu*>("ModelMenu1");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->menuAction()->isEnabled()); // no survey yet
    ASSERT_TRUE(w.form->openSurveyFile(writeSample(w, "s.kvx")));
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    // One entry for each toolbar button, under the button's own name.
    QStringList toolbar, entries;
    for (QAction* a : w.form->findChild<QToolBar*>("ToolBar1")->actions())
        if (!a->isSeparator()) toolbar << a->toolTip();
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu())
            entries << QString(a->text()).remove('&');
    EXPECT_EQ(entries, toolbar);
    // The entries show the buttons' keys and hold them: one action a key, or a key would be
    // ambiguous once the menu has been open, and then no action would take it.
    QAction* undoEntryShown = w.form->findChild<QAction*>("SpeedButton13Menu");
    ASSERT_NE(undoEntryShown, nullptr);
    EXPECT_EQ(undoEntryShown->shortcut(), QKeySequence("Ctrl+Z"));
    // Assistive technology reads the entry's full name, without the key.
    QAccessibleInterface* menuFace = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(menuFace, nullptr);
    QString undoName;
    for (int i = 0; i < menuFace->childCount(); ++i) {
        const QString name = menuFace->child(i)->text(QAccessible::Name);
        if (name.startsWith(QStringLiteral("UnDo"))) undoName = name;
    }
    EXPECT_EQ(undoName, QStringLiteral("UnDo"));
    QMap<QString, QStringList> owners;
    for (QAction* a : w.form->findChildren<QAction*>())
        for (const QKeySequence& key : a->shortcuts()) owners[key.toString()] << a->objectName();
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": " << it.value().join(' ').toStdString();
    // UnDo is greyed while there is nothing to undo, as the button is.
    QAction* undoEntry = w.form->findChild<QAction*>("SpeedButton13Menu");
    ASSERT_NE(undoEntry, nullptr);
    EXPECT_EQ(undoEntry->isEnabled(), w.form->action("SpeedButton13")->isEnabled());

    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    // Alt+M, then M: "Move node"; the button and the entry are checked.
    QTest::keyClick(w.form.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() == menu);
    QTest::keyClick(menu, Qt::Key_M);
    QTRY_VERIFY(!menu->isVisible());
    EXPECT_EQ(w.form->editMode(), 5);
    EXPECT_TRUE(w.form->action("SpeedButton6")->isChecked());
    EXPECT_TRUE(w.form->findChild<QAction*>("SpeedButton6Menu")->isChecked());
    // A button pressed with the mouse moves the check mark in the menu.
    w.form->action("SpeedButton8")->trigger();
    EXPECT_EQ(w.form->editMode(), 7);
    EXPECT_TRUE(w.form->findChild<QAction*>("SpeedButton8Menu")->isChecked());
    EXPECT_FALSE(w.form->findChild<QAction*>("SpeedButton6Menu")->isChecked());
    // Alt+M, then W: "Calculate forward problem" runs the calculation (its curves before
    // become the previous ones).
    const std::vector<double> first = w.curve(kMagneticCalculated).y;
    ASSERT_NE(w.curve(kMagneticPrevious).y, first);
    QTest::keyClick(w.form.get(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() == menu);
    QTest::keyClick(menu, Qt::Key_W);
    QTRY_VERIFY(!menu->isVisible());
    EXPECT_EQ(w.curve(kMagneticPrevious).y, first);
}

TEST(MainWindow, StandardShortcutsAndMenuMnemonics) {
    Window w;
    EXPECT_EQ(w.form->action("Openfile1")->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(w.form->action("Savefile1")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(w.form->action("Exit1")->shortcut(), QKeySequence("Ctrl+Q"));
    QStringList menus;
    for (QAction* a : w.form->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Model", "&Options", "&Help"}));
    // Every entry of a menu has a letter of its own to be chosen with.
    for (QAction* top : w.form->menuBar()->actions()) {
        QSet<QChar> letters;
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator()) continue;
            const qsizetype amp = a->text().indexOf(QRegularExpression("&[^&]"));
            ASSERT_GE(amp, 0) << a->text().toStdString();
            EXPECT_FALSE(letters.contains(a->text()[amp + 1].toLower())) << a->text().toStdString();
            letters.insert(a->text()[amp + 1].toLower());
        }
    }
    // Ctrl+O opens the Open dialog.
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    bool shown = false;
    onNextModal<QFileDialog>([&](QFileDialog* d) {
        shown = true;
        d->reject();
    });
    QTest::keyClick(w.form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(shown);
}
