// "Section setup": the dialog loads the section view's margins and node colours, "Apply",
// "Default" and "Close", the work-series editor, and the settings it changes kept through two
// window lifetimes (the right margin excepted).
#include "dialogs/colorbutton.h"
#include "dialogs/seriesformatdialog.h"
#include "dialogs/tfmsetup.h"
#include "dialogs/tpolysetupform.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kv;

namespace {

// Looks up the descendant of type W with this object name; when there is none the test is marked
// failed with the name, and nullptr is returned to the caller.
template <class W> W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// QSpinBox::setValue clamps to the box's range, so a value past the maximum lands on the maximum
// and the dialog sees only that.
void setSpin(QWidget* dialog, const char* name, int value) {
    child<QSpinBox>(dialog, name)->setValue(value);
}

// Any QAbstractButton works here, so push buttons, tool buttons and the colour buttons share one
// helper.
void click(QWidget* dialog, const char* name) {
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// Runs `action` on the modal dialog of type T once it is up; waits for it to close.
template <class T> void whenModal(std::function<void(T*)> action) {
    // The zero-delay timer fires only once an event loop runs, which is the modal loop of the
    // dialog opened next. Call this before the click or trigger that opens the dialog, because
    // that call blocks until the dialog closes. If no T becomes the active modal widget within
    // qWaitFor's timeout, `action` is never run.
    QTimer::singleShot(0, [action] {
        T* dialog = nullptr;
        if (QTest::qWaitFor([&] {
                dialog = qobject_cast<T*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            }))
            action(dialog);
    });
}

} // namespace

// The margins are set before the form is built because the form loads the view's values when it is
// constructed.
TEST(SectionSetup, ApplyStoresControlsAndDefaultGoesBackToConstruction) {
    TPolygonChart view;
    view.setChartMargins(QMargins(30, 1, 60, 10));
    TPolysetupForm form(&view);
    EXPECT_EQ(form.windowTitle(), "Section setup");
    EXPECT_EQ(child<QSpinBox>(&form, "PSLeftval")->value(), 30);
    EXPECT_EQ(child<QSpinBox>(&form, "PSRightval")->value(), 60);
    EXPECT_EQ(child<QSpinBox>(&form, "PSRightval")->maximum(), 100);
    EXPECT_EQ(child<ColorButton>(&form, "dfsColorButton1")->color(), 16711680);
    EXPECT_EQ(child<ColorButton>(&form, "PSMinContour")->color(), 32768);

    setSpin(&form, "PSLeftval", 44);
    setSpin(&form, "PStopval", 5);
    setSpin(&form, "PSRightval", 80);
    setSpin(&form, "PSBottomval", 150); // beyond the range: 100
    // A colour from the drop-down palette (red is its tenth colour).
    auto* fixed = child<ColorButton>(&form, "dfsColorButton2");
    fixed->presetMenu()->findChild<QToolButton*>(QStringLiteral("preset9"))->click();
    EXPECT_EQ(fixed->color(), 255);
    EXPECT_EQ(view.nodeColors().fixed, 0); // not before "Apply"
    // abcPicBtn3 applies the controls. The bottom margin arrives as the clamped 100. The node
    // colours not touched keep the view's values, with only the fixed colour becoming 255.
    click(&form, "abcPicBtn3");
    EXPECT_EQ(view.chartMargins(), QMargins(44, 5, 80, 100));
    EXPECT_EQ(view.nodeColors(), (NodeColors{16711680, 255, 32768, 8421504}));

    // Work series 2 is changed on the view alone, so the check after "Default" shows that the
    // button also restores the series formats, not just the dialog's controls.
    TPolygonChart::WorkSeriesFormat changed = view.workSeriesFormat(2);
    changed.pen = QPen(Qt::blue, 4);
    view.setWorkSeriesFormat(2, changed);
    click(&form, "abcPicBtn1"); // "Default"
    // Left 44→25, top 5→1 and bottom 100→10 return to the construction values, while the right
    // margin keeps the applied 80.
    EXPECT_EQ(view.chartMargins(), QMargins(25, 1, 80, 10));
    EXPECT_EQ(view.nodeColors(), NodeColors{});
    EXPECT_EQ(view.workSeriesFormat(2).pen, TPolygonChart().workSeriesFormat(2).pen);
    EXPECT_EQ(child<QSpinBox>(&form, "PSLeftval")->value(), 25);
    EXPECT_EQ(child<ColorButton>(&form, "dfsColorButton2")->color(), 0);
}

namespace {

// The framed captions of a dialog, each checked to start at the same indent without blanks.
QStringList framedCaptions(QDialog& dialog) {
    // Showing the dialog lays it out, so contentsRect() holds real geometry.
    dialog.show();
    QStringList captions;
    std::optional<int> start;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->frameShape() != QFrame::Panel) continue;
        captions << label->text();
        EXPECT_FALSE(label->text().startsWith(' ')) << label->text().toStdString();
        // The text starts the same distance from the frame in every caption.
        const int textStart = label->contentsRect().left() + label->indent();
        if (!start) start = textStart;
        EXPECT_EQ(textStart, *start) << label->text().toStdString();
    }
    return captions;
}

} // namespace

TEST(SectionSetup, CaptionsStartAtOneIndentInEveryGroup) {
    TPolygonChart view;
    TPolysetupForm form(&view);
    const QStringList captions = framedCaptions(form);
    for (const char* text : {"Border", "Marks font", "Fixed", "Left margin", "Work series 1"})
        EXPECT_TRUE(captions.contains(QString::fromLatin1(text))) << text;
    TFMsetup observation;
    // The observation setup dialog is held to the same caption rule.
    EXPECT_TRUE(framedCaptions(observation).contains("Profile azimuth, deg"));
}

TEST(SectionSetup, WorkSeriesEditorChangesTheSeriesOnOk) {
    TPolygonChart view;
    TPolysetupForm form(&view);
    whenModal<SeriesFormatDialog>([](SeriesFormatDialog* editor) {
        EXPECT_EQ(editor->windowTitle(), "Graphic editor");
        child<QComboBox>(editor, "lineStyle")->setCurrentText(QStringLiteral("Dash"));
        child<QComboBox>(editor, "markerShape")->setCurrentText(QStringLiteral("Diamond"));
        // The integer colour 16711680 set in the editor is expected to come back as Qt::blue in
        // the series pen.
        child<ColorButton>(editor, "lineColor")->setColor(16711680);
        editor->accept();
    });
    // SpeedButton3 opens the editor for work series 3, and its Ok writes the dialog's choices into
    // that series.
    click(&form, "SpeedButton3");
    const TPolygonChart::WorkSeriesFormat f = view.workSeriesFormat(3);
    EXPECT_EQ(f.pen.style(), Qt::DashLine);
    EXPECT_EQ(f.pen.color(), QColor(Qt::blue));
    EXPECT_EQ(f.marker.shape, MarkerShape::Diamond);
    // Cancel changes nothing.
    const TPolygonChart::WorkSeriesFormat before = view.workSeriesFormat(1);
    whenModal<SeriesFormatDialog>([](SeriesFormatDialog* editor) {
        child<QComboBox>(editor, "markerShape")->setCurrentText(QStringLiteral("Cross"));
        editor->reject();
    });
    // After the reject, the marker of series 1 must equal the value saved before the editor
    // opened.
    click(&form, "SpeedButton1");
    EXPECT_EQ(view.workSeriesFormat(1).marker.shape, before.marker.shape);
}

TEST(SectionSetup, SettingsFromTheDialogAreKeptButTheRightMargin) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    {
        Tmainform window(settings);
        QAction* setup = window.action(QStringLiteral("Setup1"));
        ASSERT_NE(setup, nullptr);
        auto* menu = window.findChild<QMenu*>(QStringLiteral("SectionMenu1"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().first(), setup);
        whenModal<TPolysetupForm>([](TPolysetupForm* form) {
            setSpin(form, "PSLeftval", 50);
            setSpin(form, "PSRightval", 20);
            form->findChild<ColorButton*>(QStringLiteral("dfsColorButton3"))
                ->setColor(65535);
            // "Close" stores the controls: the view shows the new margins right after it.
            click(form, "abcPicBtn4"); // "Close"
        });
        setup->trigger();
        EXPECT_EQ(window.polygonChart()->chartMargins(), QMargins(50, 1, 20, 10));
        window.close();
    }
    const QSettings file(settings, QSettings::IniFormat);
    // The stored line holds the four node colours, then the margins as left, right, top, bottom.
    // Here that is 50, 20, 1, 10, so the right margin is written as 20.
    EXPECT_TRUE(file.value("paramspolychart/common")
                    .toString()
                    .startsWith(" 16711680 0 32768 65535 50 20 1 10 "));
    {
        Tmainform window(settings);
        // On the next start the right margin is 60, not the stored 20, while the left margin and
        // the border colour come back from the file.
        EXPECT_EQ(window.polygonChart()->chartMargins(), QMargins(50, 1, 60, 10));
        EXPECT_EQ(window.polygonChart()->nodeColors().border, 65535);
        // "Default", then the next start: the view's own values, the window's right margin.
        whenModal<TPolysetupForm>([](TPolysetupForm* form) {
            click(form, "abcPicBtn1");
            click(form, "abcPicBtn4");
        });
        window.action(QStringLiteral("Setup1"))->trigger();
        window.close();
    }
    Tmainform window(settings);
    // After "Default" and a restart, the left margin is the view's own 25 and the node colours are
    // back to their defaults.
    EXPECT_EQ(window.polygonChart()->chartMargins(), QMargins(25, 1, 60, 10));
    EXPECT_EQ(window.polygonChart()->nodeColors(), NodeColors{});
}
