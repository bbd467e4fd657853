// Body parameters: the extents across the profile (Y+, Y-) and the remanence (Q, inclination,
// declination) of a ring, typed into the dialog opened by a double click on the body, stored in
// the ring, refused with the field named, kept through UnDo, "As default", the settings file and
// a save and open of the survey.
#include "dialogs/tbsetup.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"
#include "support/guievents.h"
#include "support/samplesurvey.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace kv;
using kv::test::hover;
using kv::test::onNextModal;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A sample survey whose body 1 holds two rings (the second taken from body 2), in a window.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<Tmainform> form;
    explicit Window(const QString& settings = {}) {
        form = std::make_unique<Tmainform>(settings.isEmpty() ? dir.filePath("settings.ini")
                                                              : settings);
        form->setMessageHandler([](const QString&) {});
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        sample::SampleLayout layout;
        ModelState m = sample::makeSampleModel(layout);
        m.bodies[1].push_back(m.bodies[2][0]);
        m.bodies.erase(m.bodies.begin() + 2);
        const Survey survey = sample::makeSampleSurvey(layout, m);
        const QString path = dir.filePath("a.kvx");
        EXPECT_TRUE(SaveSurvey(path.toStdString(), SurveyFileVariant::ObservedWithModel, survey, m));
        EXPECT_TRUE(form->openSurveyFile(path));
        QCoreApplication::processEvents();
    }
    TPolygonChart& chart() { return *form->polygonChart(); }
    const ParamSlots& params(int body, int sub) {
        return chart().model().bodies[static_cast<size_t>(body)][static_cast<size_t>(sub)].params;
    }
    // A double click inside ring (1, 0); `answer` handles the Body parameters it opens. True
    // when they opened.
    bool bodyParameters(const std::function<void(TBsetup*)>& answer) {
        const ModelState& m = chart().model();
        double x = 0, z = 0;
        const arofintM& ring = m.bodies[1][0].nodes;
        for (std::int32_t n : ring) {
            x += m.nodes[static_cast<size_t>(n)].x;
            z += m.nodes[static_cast<size_t>(n)].z;
        }
        const TPoint centre{x / static_cast<double>(ring.size()),
                            z / static_cast<double>(ring.size())};
        // "Move node": the presses of the double click change nothing.
        form->action(QStringLiteral("SpeedButton6"))->trigger();
        QWidget* target = chart().plotWidget();
        const QPoint px = chart().toPixel(centre).toPoint();
        hover(target, px + QPoint(1, 1));
        hover(target, px);
        bool shown = false;
        onNextModal<TBsetup>([&shown, answer](TBsetup* d) {
            shown = true;
            // The offscreen platform does not activate a tool window by itself.
            QApplication::setActiveWindow(d);
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            answer(d);
            if (d->isVisible()) {
                // A click of its own keeps the next double click from counting as a third
                // click of this one.
                QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(1, 1));
                d->reject();
            }
        });
        QTest::mouseDClick(target, Qt::LeftButton, {}, px);
        return shown;
    }
};

QLineEdit* entry(TBsetup* d, const char* name) {
    auto* e = d->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
}

// Replaces an entry's text as a user does: select all, type.
void type(TBsetup* d, const char* name, const QString& text) {
    QLineEdit* e = entry(d, name);
    e->setFocus();
    e->selectAll();
    bool ascii = true;
    for (const QChar ch : text) ascii = ascii && ch.unicode() < 128;
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else if (ascii)
        QTest::keyClicks(e, text);
    else
        e->insert(text); // as pasted: the test keyboard types ASCII only
}

void click(TBsetup* d, const char* button) {
    QTest::mouseClick(d->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Keeps the process-wide default parameters of new polygons as they were.
class BodyStrike : public ::testing::Test {
protected:
    void SetUp() override { m_saved = Defpolparams(); }
    void TearDown() override { Defpolparams() = m_saved; }

private:
    ParamSlots m_saved;
};

} // namespace

TEST_F(BodyStrike, TypedExtentsAndRemanenceAreStoredInTheRingAndShownAgain) {
    struct Case {
        const char* plus;
        const char* minus;
        const char* q;
        const char* inc;
        const char* dec;
        Strike strike;
        Remanence remanence;
        // How the next opening shows them.
        const char* shown[5];
    };
    const Case cases[] = {
        {"1500", "1500", "0", "0", "0", {1500, 1500}, {}, {"1500", "1500", "0", "0", "0"}},
        {"2000,5", "inf", "0.35", "-62.5", "351", {2000.5, kInf}, {0.35, -62.5, 351},
         {"2000.5", "\u221e", "0.35", "-62.5", "351"}},
        {"", "\u221e", "", "", "", {}, {}, {"\u221e", "\u221e", "0", "0", "0"}},
        {"0.1", "Infinity", "3", "90", "-400", {0.1, kInf}, {3, 90, -400},
         {"0.1", "\u221e", "3", "90", "-400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plus);
        Window w;
        const double density = ParamAsNumber(w.params(1, 0)[kSlotDensity]);
        ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
            type(d, "EditStrikePlus", QString::fromUtf8(c.plus));
            type(d, "EditStrikeMinus", QString::fromUtf8(c.minus));
            type(d, "EditRemanenceQ", QString::fromUtf8(c.q));
            type(d, "EditRemanenceInc", QString::fromUtf8(c.inc));
            type(d, "EditRemanenceDec", QString::fromUtf8(c.dec));
            click(d, "Button4"); // "Close"
            EXPECT_FALSE(d->isVisible());
        }));
        EXPECT_EQ(StrikeOf(w.params(1, 0)), c.strike);
        EXPECT_EQ(RemanenceOf(w.params(1, 0)), c.remanence);
        // The ring alone: its neighbour in the body and the other bodies keep the defaults.
        EXPECT_EQ(StrikeOf(w.params(1, 1)), Strike{});
        EXPECT_EQ(RemanenceOf(w.params(2, 0)), Remanence{});
        EXPECT_EQ(ParamAsNumber(w.params(1, 0)[kSlotDensity]), density);
        if (c.strike != Strike{}) {
            EXPECT_TRUE(w.form->isModified());
        }

        ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
            const char* names[] = {"EditStrikePlus", "EditStrikeMinus", "EditRemanenceQ",
                                   "EditRemanenceInc", "EditRemanenceDec"};
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(entry(d, names[i])->text(), QString::fromUtf8(c.shown[i])) << names[i];
            click(d, "Button4"); // closing again changes nothing
        }));
        EXPECT_EQ(StrikeOf(w.params(1, 0)), c.strike);
        EXPECT_EQ(RemanenceOf(w.params(1, 0)), c.remanence);
    }
}

TEST_F(BodyStrike, ARefusedEntryIsNamedWithItsReasonKeepsItsValueAndCloseStaysOpen) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"EditStrikePlus", "0", "Y+: \"0\" is not a strike extent (a number of m > 0, or inf)"},
        {"EditStrikeMinus", "-300",
         "Y\u2212: \"-300\" is not a strike extent (a number of m > 0, or inf)"},
        {"EditStrikeMinus", "far", "Y\u2212: \"far\" is not a strike extent (a number of m > 0, "
                                   "or inf)"},
        {"EditRemanenceQ", "-0.5", "Q: \"-0.5\" is not a Koenigsberger ratio (a number >= 0)"},
        {"EditRemanenceInc", "95",
         "Inclination: \"95\" is not an inclination (a number of degrees from -90 to 90)"},
        {"EditRemanenceDec", "inf",
         "Declination: \"inf\" is not a declination (a number of degrees)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Window w;
        ParamSlots before = w.params(1, 0);
        ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
            // Another entry of the group and the density are taken all the same.
            const bool plusRefused = std::string(c.field) == "EditStrikePlus";
            type(d, plusRefused ? "EditStrikeMinus" : "EditStrikePlus", QStringLiteral("750"));
            type(d, "Edit1", QStringLiteral("0.42"));
            type(d, c.field, QString::fromUtf8(c.text));
            click(d, "Button4");
            EXPECT_TRUE(d->isVisible());
            auto* refusal = d->findChild<QLabel*>(QStringLiteral("LabelRefusal"));
            ASSERT_NE(refusal, nullptr);
            EXPECT_TRUE(refusal->isVisible());
            EXPECT_EQ(refusal->text(), QString::fromUtf8(c.message));
            EXPECT_EQ(QApplication::focusWidget(), entry(d, c.field));
            const Strike s = StrikeOf(w.params(1, 0));
            EXPECT_EQ(plusRefused ? s.minus : s.plus, 750.0);
            EXPECT_EQ(plusRefused ? s.plus : s.minus, kInf);
            EXPECT_EQ(RemanenceOf(w.params(1, 0)), RemanenceOf(before));
            EXPECT_EQ(ParamAsNumber(w.params(1, 0)[kSlotDensity]), 0.42);

            // Mended, the message goes and "Close" closes.
            type(d, c.field, QStringLiteral("10"));
            click(d, "Button4");
            EXPECT_FALSE(d->isVisible());
        }));
    }
}

TEST_F(BodyStrike, WholeBodyGivesEveryRingOfTheBodyTheValuesAndUndoTakesThemBack) {
    Window w;
    ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
        type(d, "EditStrikePlus", QStringLiteral("400"));
        type(d, "EditStrikeMinus", QStringLiteral("250"));
        type(d, "EditRemanenceQ", QStringLiteral("1.5"));
        auto* whole = d->findChild<QCheckBox*>(QStringLiteral("CheckBoxWholeBody"));
        ASSERT_NE(whole, nullptr);
        QTest::mouseClick(whole, Qt::LeftButton, {}, QPoint(4, whole->height() / 2));
        EXPECT_TRUE(whole->isChecked());
        click(d, "Button3"); // "Apply"
        click(d, "Button4");
    }));
    for (int sub : {0, 1}) {
        EXPECT_EQ(StrikeOf(w.params(1, sub)), (Strike{400, 250})) << sub;
        EXPECT_EQ(RemanenceOf(w.params(1, sub)), (Remanence{1.5, 0, 0})) << sub;
    }
    EXPECT_EQ(StrikeOf(w.params(2, 0)), Strike{});
    EXPECT_EQ(StrikeOf(w.params(0, 0)), Strike{}); // never the background ring

    // One step of the history: UnDo brings back the infinite body, Redo the finite one.
    w.form->action(QStringLiteral("SpeedButton13"))->trigger();
    EXPECT_EQ(StrikeOf(w.params(1, 0)), Strike{});
    EXPECT_EQ(StrikeOf(w.params(1, 1)), Strike{});
    EXPECT_EQ(RemanenceOf(w.params(1, 1)), Remanence{});
    w.form->action(QStringLiteral("Redo1"))->trigger();
    EXPECT_EQ(StrikeOf(w.params(1, 1)), (Strike{400, 250}));

    // The check box starts cleared at the next opening.
    ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
        EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("CheckBoxWholeBody"))->isChecked());
        click(d, "Button4");
    }));
}

TEST_F(BodyStrike, TheFieldsHaveFullAccessibleNamesAndAreReachedFromTheKeyboard) {
    Window w;
    ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
        const std::pair<const char*, const char*> names[] = {
            {"EditStrikePlus", "Strike extent Y+ (m)"},
            {"EditStrikeMinus", "Strike extent Y\u2212 (m)"},
            {"EditRemanenceQ", "Koenigsberger ratio Q"},
            {"EditRemanenceInc", "Remanent inclination (degrees)"},
            {"EditRemanenceDec", "Remanent declination (degrees)"},
        };
        for (const auto& [name, full] : names) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entry(d, name));
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(full)) << name;
        }
        auto* whole = d->findChild<QCheckBox*>(QStringLiteral("CheckBoxWholeBody"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(whole)->text(QAccessible::Name),
                  QStringLiteral("Strike and remanence for every sub-polygon of the body"));

        // Alt with the underlined letter goes to a field; Tab walks on through the group.
        const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Y, "EditStrikePlus"},
                                                        {Qt::Key_B, "EditStrikeMinus"},
                                                        {Qt::Key_Q, "EditRemanenceQ"},
                                                        {Qt::Key_I, "EditRemanenceInc"},
                                                        {Qt::Key_E, "EditRemanenceDec"}};
        for (const auto& [key, name] : keys) {
            QTest::keyClick(d, key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), entry(d, name)) << name;
        }
        entry(d, "Edit5")->setFocus();
        QStringList reached;
        for (int i = 0; i < 12 && reached.size() < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString n = QApplication::focusWidget()->objectName();
            if (n.startsWith(QLatin1String("EditStrike")) ||
                n.startsWith(QLatin1String("EditRemanence")) || n == "CheckBoxWholeBody")
                reached << n;
        }
        EXPECT_EQ(reached.size(), 6) << reached.join(' ').toStdString();

        // From the keyboard: Alt+Y selects the entry, a value replaces it, Alt+W ticks the whole
        // body.
        QTest::keyClick(d, Qt::Key_Y, Qt::AltModifier);
        EXPECT_EQ(entry(d, "EditStrikePlus")->selectedText(), QStringLiteral("\u221e"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("900"));
        EXPECT_EQ(entry(d, "EditStrikePlus")->text(), QStringLiteral("900"));
        QTest::keyClick(d, Qt::Key_W, Qt::AltModifier);
        QTRY_VERIFY(whole->isChecked()); // a mnemonic clicks after a short while
        click(d, "Button4");
        EXPECT_FALSE(d->isVisible());
    }));
    EXPECT_EQ(StrikeOf(w.params(1, 1)).plus, 900.0);
}

TEST_F(BodyStrike, ValuesSurviveSavingAndOpeningTheSurveyWithEveryDigit) {
    Window w;
    const Strike strike{1234.56789012345, 0.5};
    const Remanence remanence{0.123456789, -33.3333333333, 12.5};
    ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
        type(d, "EditStrikePlus", QStringLiteral("1234.56789012345"));
        type(d, "EditStrikeMinus", QStringLiteral("0.5"));
        type(d, "EditRemanenceQ", QStringLiteral("0.123456789"));
        type(d, "EditRemanenceInc", QStringLiteral("-33.3333333333"));
        type(d, "EditRemanenceDec", QStringLiteral("12.5"));
        click(d, "Button4");
    }));
    // The look stored by "Apply" (colour, pen, label) leaves the values in place.
    ASSERT_EQ(StrikeOf(w.params(1, 0)), strike);
    const QString saved = w.dir.filePath("saved.kvx");
    ASSERT_TRUE(w.form->saveSurveyFile(saved, Tmainform::SaveEntry::ObservedWithModel));
    ASSERT_TRUE(w.form->openSurveyFile(w.dir.filePath("a.kvx")));
    ASSERT_EQ(StrikeOf(w.params(1, 0)), Strike{});
    ASSERT_TRUE(w.form->openSurveyFile(saved));
    EXPECT_EQ(StrikeOf(w.params(1, 0)), strike);
    EXPECT_EQ(RemanenceOf(w.params(1, 0)), remanence);
    EXPECT_EQ(StrikeOf(w.params(1, 1)), Strike{});
}

TEST_F(BodyStrike, AsDefaultGivesNewPolygonsTheValuesAlsoAfterARestart) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("kortelvane.ini");
    {
        Window w(settings);
        ASSERT_TRUE(w.bodyParameters([&](TBsetup* d) {
            type(d, "EditStrikePlus", QStringLiteral("600"));
            type(d, "EditRemanenceQ", QStringLiteral("2"));
            type(d, "EditRemanenceInc", QStringLiteral("-45"));
            click(d, "Button8"); // "As default"
            click(d, "Button4");
        }));
        EXPECT_EQ(StrikeOf(Defpolparams()), (Strike{600, kInf}));
        // Saved, the window closes without a question, and keeps the default parameters.
        ASSERT_TRUE(w.form->saveSurveyFile(w.dir.filePath("b.kvx"),
                                           Tmainform::SaveEntry::ObservedWithModel));
        EXPECT_TRUE(w.form->close());
    }
    Defpolparams() = DefaultParamSlots();
    Window again(settings);
    EXPECT_EQ(StrikeOf(Defpolparams()), (Strike{600, kInf}));
    EXPECT_EQ(RemanenceOf(Defpolparams()), (Remanence{2, -45, 0}));
}
