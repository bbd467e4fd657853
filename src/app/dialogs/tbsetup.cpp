/*
 * Edits one ring of the model shown by a TPolygonChart, addressed by body and sub index, together
 * with that ring's shape in the view. open() fills the entries from the ring's parameter slots;
 * Execute calls open() and then runs the dialog modally. The Color, Pen and Brush buttons change
 * the view's shape style at once, through callables set in the constructor. Apply writes the
 * entries back between document.begin() and document.commit(), and can spread slots to the whole
 * body or to every ordinary ring. As default and Close run Apply first.
 */
#include "dialogs/tbsetup.h"

#include "dialogs/styleeditors.h"
#include "model/bodyvalues.h"
#include "model/modelindex.h"
#include "numerics/numbers.h"
#include "section/tpolygonchart.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <numbers>
#include <string>

namespace kv {

namespace {

// Susceptibility in SI is 4π times the CGS value: 100 (10^-5 CGS) gives about 1256.64 (10^-5 SI).
constexpr double kFourPi = 4.0 * std::numbers::pi; // 1e-5 CGS to 1e-5 SI

QString numText(double v) {
    return QString::fromStdString(NumToText(2, 1, v));
}

// Only a slot holding SlotText yields text; a slot holding anything else shows as an empty entry.
QString slotText(const ParamValue& v) {
    if (const auto* s = std::get_if<SlotText>(&v)) return QString::fromStdString(s->str());
    return {};
}

QPushButton* makeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No button of the dialog becomes default on its own, so Enter in an entry presses none of
    // them.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* makeCheck(const char* name, QWidget* parent) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // The five check boxes made here share this hint. In Button3Click each one selects a slot
    // (colour, pen, brush, gradient, label mode) to copy from this ring to every ordinary ring.
    c->setToolTip(QStringLiteral("Apply to all polygons"));
    return c;
}

const QString kInfinitySign = QStringLiteral("\u221e");

// An entry of the strike and remanence group: its accessible name is the field's full name.
QLineEdit* makeEntry(const char* name, const QString& fullName, const QString& hint,
                     QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The accessible name carries the full field name, because the visible labels are short
    // mnemonics such as "&Q".
    e->setAccessibleName(fullName);
    e->setToolTip(hint);
    return e;
}

QLabel* richLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::RichText);
    return l;
}

} // namespace

TBsetup::TBsetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Bsetup"));
    setWindowTitle(QStringLiteral("Body parameters"));
    // A modal tool window; event() below deals with the keys that such a window shares with the
    // main window's shortcuts.
    setWindowFlag(Qt::Tool);
    setModal(true);

    // A cancelled QColorDialog returns an invalid colour, which becomes std::nullopt, so editColor
    // leaves the style alone.
    chooseColor = [this](const QColor& c) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(c, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    // The pen and brush editors likewise return std::nullopt when they are not accepted.
    choosePen = [this](const PenText& p) { return PenEditor::edit(p, this); };
    chooseBrush = [this](const BrushText& b) { return BrushEditor::edit(b, this); };

    auto* grid = new QGridLayout(this);
    m_button7 = makeButton("Button7", QStringLiteral("Color"), this);
    m_button5 = makeButton("Button5", QStringLiteral("Pen"), this);
    m_button1 = makeButton("Button1", QStringLiteral("Brush"), this);
    m_button2 = makeButton("Button2", QStringLiteral("Gradient"), this);
    // The Gradient button and its check box are created but hidden; open() still unchecks
    // CheckBox4 each time.
    m_button2->hide();
    m_checkBox1 = makeCheck("CheckBox1", this);
    m_checkBox2 = makeCheck("CheckBox2", this);
    m_checkBox3 = makeCheck("CheckBox3", this);
    m_checkBox4 = makeCheck("CheckBox4", this);
    m_checkBox4->hide();
    grid->addWidget(m_button7, 0, 0);
    grid->addWidget(m_checkBox1, 0, 1);
    grid->addWidget(m_button5, 1, 0);
    grid->addWidget(m_checkBox2, 1, 1);
    grid->addWidget(m_button1, 2, 0);
    grid->addWidget(m_checkBox3, 2, 1);

    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit2 = new QLineEdit(this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_label9 = new QLabel(this);
    m_label9->setObjectName(QStringLiteral("Label9"));
    // Rows 0 to 2 pair each style button and its check box with the density (σ, g/cm³), the CGS
    // susceptibility (χ), and its SI value in Label9, which is shown but not edited.
    grid->addWidget(richLabel(QStringLiteral("\u03c3"), this), 0, 2, Qt::AlignRight);
    grid->addWidget(m_edit1, 0, 3);
    grid->addWidget(richLabel(QStringLiteral("g/cm<sup>3</sup>"), this), 0, 4);
    grid->addWidget(richLabel(QStringLiteral("\u03c7"), this), 1, 2, Qt::AlignRight);
    grid->addWidget(m_edit2, 1, 3);
    grid->addWidget(richLabel(QStringLiteral("10<sup>-5</sup> CGS"), this), 1, 4);
    grid->addWidget(m_label9, 2, 3, Qt::AlignRight);
    grid->addWidget(richLabel(QStringLiteral("10<sup>-5</sup> SI"), this), 2, 4);

    m_comboBox1 = new QComboBox(this);
    m_comboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The item index is the stored label mode: open() selects it from the slot and Apply writes
    // the index back. The order of these items is therefore the order of the modes.
    m_comboBox1->addItems({QStringLiteral("None"), QStringLiteral("Density"),
                           QStringLiteral("Susceptibility"),
                           QStringLiteral("Susceptibility&Density"), QStringLiteral("User text")});
    m_checkBox5 = makeCheck("CheckBox5", this);
    m_edit5 = new QLineEdit(this);
    m_edit5->setObjectName(QStringLiteral("Edit5"));
    grid->addWidget(new QLabel(QStringLiteral("Label"), this), 3, 0);
    grid->addWidget(m_comboBox1, 3, 2, 1, 2);
    grid->addWidget(m_checkBox5, 3, 4);
    grid->addWidget(m_edit5, 4, 0, 1, 5);

    // Extents across the profile and remanence. Tab reaches them after the label text; Alt with
    // the underlined letter goes to a field.
    auto* strike = new QGroupBox(QStringLiteral("Strike and remanence"), this);
    strike->setObjectName(QStringLiteral("GroupBoxStrike"));
    auto* sg = new QGridLayout(strike);
    const QString extentHint =
        QStringLiteral("The body reaches %1 across the profile, m; empty or \u221e (inf): no end");
    m_strikePlus = makeEntry("EditStrikePlus", QStringLiteral("Strike extent Y+ (m)"),
                             extentHint.arg(QStringLiteral("to y = +Y+")), strike);
    m_strikeMinus = makeEntry("EditStrikeMinus", QStringLiteral("Strike extent Y\u2212 (m)"),
                              extentHint.arg(QStringLiteral("from y = \u2212Y\u2212")), strike);
    m_remanenceQ = makeEntry(
        "EditRemanenceQ", QStringLiteral("Koenigsberger ratio Q"),
        QStringLiteral("Remanent over induced magnetization, 0 or more; 0: no remanence"), strike);
    m_remanenceInc =
        makeEntry("EditRemanenceInc", QStringLiteral("Remanent inclination (degrees)"),
                  QStringLiteral("Degrees downward from horizontal, -90 to 90"), strike);
    m_remanenceDec =
        makeEntry("EditRemanenceDec", QStringLiteral("Remanent declination (degrees)"),
                  QStringLiteral("Degrees clockwise from north"), strike);
    // The & letter of each label makes Alt plus that letter move focus to the label's edit.
    const auto buddy = [strike](const QString& text, QLineEdit* edit) {
        auto* l = new QLabel(text, strike);
        l->setBuddy(edit);
        return l;
    };
    sg->addWidget(buddy(QStringLiteral("&Y+"), m_strikePlus), 0, 0, Qt::AlignRight);
    sg->addWidget(m_strikePlus, 0, 1);
    sg->addWidget(buddy(QStringLiteral("Y\u2212 (&back)"), m_strikeMinus), 0, 2, Qt::AlignRight);
    sg->addWidget(m_strikeMinus, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("m"), strike), 0, 4);
    sg->addWidget(buddy(QStringLiteral("&Q"), m_remanenceQ), 1, 0, Qt::AlignRight);
    sg->addWidget(m_remanenceQ, 1, 1);
    sg->addWidget(buddy(QStringLiteral("&Inc."), m_remanenceInc), 2, 0, Qt::AlignRight);
    sg->addWidget(m_remanenceInc, 2, 1);
    sg->addWidget(buddy(QStringLiteral("D&ec."), m_remanenceDec), 2, 2, Qt::AlignRight);
    sg->addWidget(m_remanenceDec, 2, 3);
    sg->addWidget(new QLabel(QStringLiteral("\u00b0"), strike), 2, 4);
    m_wholeBody = new QCheckBox(QStringLiteral("For the &whole body"), strike);
    m_wholeBody->setObjectName(QStringLiteral("CheckBoxWholeBody"));
    m_wholeBody->setAccessibleName(
        QStringLiteral("Strike and remanence for every sub-polygon of the body"));
    m_wholeBody->setToolTip(QStringLiteral(
        "On \"Apply\", give every sub-polygon of this body the same extents and remanence"));
    sg->addWidget(m_wholeBody, 1, 2, 1, 3);
    m_refusal = new QLabel(strike);
    m_refusal->setObjectName(QStringLiteral("LabelRefusal"));
    m_refusal->setAccessibleName(QStringLiteral("Refused entries"));
    m_refusal->setWordWrap(true);
    m_refusal->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until Apply refuses an entry; it then lists one line per refused field.
    m_refusal->hide();
    sg->addWidget(m_refusal, 3, 0, 1, 5);
    grid->addWidget(strike, 5, 0, 1, 5);

    auto* buttons = new QHBoxLayout;
    auto* apply = makeButton("Button3", QStringLiteral("Apply"), this);
    auto* asDefault = makeButton("Button8", QStringLiteral("As default"), this);
    auto* close = makeButton("Button4", QStringLiteral("Close"), this);
    buttons->addWidget(apply);
    buttons->addWidget(asDefault);
    buttons->addWidget(close);
    grid->addLayout(buttons, 6, 0, 1, 5);

    connect(m_button7, &QPushButton::clicked, this, &TBsetup::editColor);
    connect(m_button5, &QPushButton::clicked, this, &TBsetup::editPen);
    connect(m_button1, &QPushButton::clicked, this, &TBsetup::editBrush);
    connect(apply, &QPushButton::clicked, this, &TBsetup::Button3Click);
    connect(asDefault, &QPushButton::clicked, this, &TBsetup::Button8Click);
    connect(close, &QPushButton::clicked, this, &TBsetup::Button4Click);
    // Typing a susceptibility shows it in SI units at once.
    connect(m_edit2, &QLineEdit::textEdited, this, &TBsetup::showSi);
    resize(254, 224);
}

// The dialog is a tool window, whose keys count as the main window's for its shortcuts: Space
// would start the main window's inversion instead of pressing the focused button or ticking the
// focused check box. Keys without Ctrl or Alt stay in the dialog.
bool TBsetup::event(QEvent* e) {
    // ShortcutOverride arrives before any shortcut is tried. Accepting it makes Qt deliver Space
    // to the focused widget as an ordinary key press. Only Space is kept here, Shift+Space
    // included because Shift is not in the mask; every other event goes on to QDialog::event.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            k->key() == Qt::Key_Space) {
            e->accept();
            return true;
        }
    }
    return QDialog::event(e);
}

void TBsetup::showSi(const QString& text) {
    const double v = ParseFloat(text.toStdString());
    // Text that does not parse leaves the SI value shown as it was; typing "25" shows 4π·25 ≈
    // 314.16.
    if (v != kMissing) m_label9->setText(numText(kFourPi * v));
}

void TBsetup::open(TPolygonChart& view, int shape, int body, int sub) {
    // The target is stored before the ring is checked. For an invalid ring the entries keep what
    // an earlier opening showed, and Apply stops at its own ValidRing check.
    m_view = &view;
    m_shape = shape;
    m_body = body;
    m_sub = sub;
    if (!ValidRing(view.model().bodies, body, sub)) return;
    const ParamSlots& p =
        view.model().bodies[static_cast<size_t>(body)][static_cast<size_t>(sub)].params;
    const double density = ParamAsNumber(p[kSlotDensity]);
    const double suscept = ParamAsNumber(p[kSlotSuscept]);
    m_edit1->setText(numText(density));
    m_edit2->setText(numText(suscept));
    // Keeps the texts as shown, rounded by numText, so that Apply can tell an untouched entry from
    // an edited one.
    m_shownDensity = m_edit1->text();
    m_shownSuscept = m_edit2->text();
    m_label9->setText(numText(kFourPi * suscept));
    const int mode = static_cast<int>(ParamAsNumber(p[kSlotLabelMode]));
    // A stored mode outside 0..4 selects None.
    m_comboBox1->setCurrentIndex(mode >= 0 && mode < m_comboBox1->count() ? mode : 0);
    m_edit5->setText(slotText(p[kSlotLabelText]));
    const Strike strike = StrikeOf(p);
    const Remanence remanence = RemanenceOf(p);
    const std::string inf = kInfinitySign.toStdString();
    m_strikePlus->setText(QString::fromStdString(ExactNumberText(strike.plus, inf)));
    m_strikeMinus->setText(QString::fromStdString(ExactNumberText(strike.minus, inf)));
    m_remanenceQ->setText(QString::fromStdString(ExactNumberText(remanence.q)));
    m_remanenceInc->setText(QString::fromStdString(ExactNumberText(remanence.inclination)));
    m_remanenceDec->setText(QString::fromStdString(ExactNumberText(remanence.declination)));
    m_refusal->clear();
    m_refusal->hide();
    // Every check box starts unchecked, so nothing is spread to other rings unless the user asks
    // again.
    for (QCheckBox* c :
         {m_checkBox1, m_checkBox2, m_checkBox3, m_checkBox4, m_checkBox5, m_wholeBody})
        c->setChecked(false);
}

// Starts from the ring's stored strike and remanence and reads each of the five entries with its
// own reader. An entry that reads replaces its value. One that does not keeps the stored value and
// adds a line such as Q: "abc" followed by the reader's problem text. The accepted values are
// written back even when others were refused. Focus then moves to the first refused entry, with
// its text selected. The lines are returned, and the list is empty when every entry was read.
QStringList TBsetup::applyStrikeAndRemanence(ParamSlots& p) {
    Strike strike = StrikeOf(p);
    Remanence remanence = RemanenceOf(p);
    struct Field {
        QLineEdit* edit;
        const char* name;
        // The reader of the entry text, giving either a value or no value with a problem text.
        EntryReading (*read)(std::string_view, bool);
        double* value;
    };
    const Field fields[] = {
        {m_strikePlus, "Y+", ReadStrikeExtent, &strike.plus},
        {m_strikeMinus, "Y\u2212", ReadStrikeExtent, &strike.minus},
        {m_remanenceQ, "Q", ReadKoenigsbergerRatio, &remanence.q},
        {m_remanenceInc, "Inclination", ReadRemanentInclination, &remanence.inclination},
        {m_remanenceDec, "Declination", ReadRemanentDeclination, &remanence.declination},
    };
    QStringList refused;
    QLineEdit* firstRefused = nullptr;
    for (const Field& f : fields) {
        const QString text = f.edit->text();
        const EntryReading r = f.read(text.toStdString(), true);
        if (r.value) {
            *f.value = *r.value;
            continue;
        }
        refused << QStringLiteral("%1: \"%2\" %3")
                       .arg(QString::fromUtf8(f.name), text.trimmed(),
                            QString::fromStdString(r.problem));
        if (!firstRefused) firstRefused = f.edit;
    }
    SetStrike(p, strike);
    SetRemanence(p, remanence);
    if (firstRefused) {
        firstRefused->setFocus();
        firstRefused->selectAll();
    }
    return refused;
}

void TBsetup::Execute(TPolygonChart& view, int shape, int body, int sub) {
    open(view, shape, body, sub);
    // Loads the ring, then runs the dialog modally. Close ends it by accepting; Esc or closing the
    // window ends it by rejecting.
    exec();
}

void TBsetup::editColor() {
    // Nothing happens without a view, or when the ring has no shape (m_shape below 0).
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
    if (const auto c = chooseColor(WinColorToQColor(style.color))) {
        style.color = QColorToWinColor(*c);
        // The style reaches the view at once, before Apply; Apply later passes the ring's shape to
        // StoreShapeStyle.
        m_view->setShapeStyle(m_shape, style);
    }
}

void TBsetup::editPen() {
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
    // Same path as editColor, but through the pen editor.
    if (const auto pen = choosePen(style.pen)) {
        style.pen = *pen;
        m_view->setShapeStyle(m_shape, style);
    }
}

void TBsetup::editBrush() {
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
    // Same path as editColor, but through the brush editor.
    if (const auto brush = chooseBrush(style.brush)) {
        style.brush = *brush;
        m_view->setShapeStyle(m_shape, style);
    }
}

void TBsetup::Button3Click() {
    if (!m_view) return;
    SurveyDocument& document = m_view->document();
    AllSpolygon& bodies = m_view->model().bodies;
    if (!ValidRing(bodies, m_body, m_sub)) return;
    // Opened before anything is written; the early returns above write nothing, so they need no
    // commit.
    document.begin();
    const int shape = m_view->FindShapeOf(m_body, m_sub);
    // The shape's style is stored before the slots are read, so whatever it writes into the ring's
    // parameters is in p and in the copy edited below.
    if (shape >= 0) m_view->StoreShapeStyle(m_body, m_sub, shape);
    ParamSlots& p = bodies[static_cast<size_t>(m_body)][static_cast<size_t>(m_sub)].params;
    // Entries that do not read keep the old values; an entry left as it was shown keeps the
    // value it shows rounded.
    const double density = ParseFloat(m_edit1->text().toStdString());
    // Example: with 2.6704 stored and shown as "2.67", Apply keeps 2.6704, while typing "2.7"
    // stores 2.7.
    if (density != kMissing && m_edit1->text() != m_shownDensity) p[kSlotDensity] = density;
    const double suscept = ParseFloat(m_edit2->text().toStdString());
    if (suscept != kMissing && m_edit2->text() != m_shownSuscept) p[kSlotSuscept] = suscept;
    p[kSlotLabelMode] = std::int32_t{m_comboBox1->currentIndex()};
    // An empty label text is stored as one space, which the entry then shows as well.
    if (m_edit5->text().isEmpty()) m_edit5->setText(QStringLiteral(" "));
    p[kSlotLabelText] = m_edit5->text().toStdString();
    const QStringList refused = applyStrikeAndRemanence(p);
    m_refusal->setText(refused.join(QLatin1Char('\n')));
    m_refusal->setVisible(!refused.isEmpty());
    // The wrapped message needs its lines' height: the dialog grows to show it whole.
    if (!refused.isEmpty()) {
        // activate() first brings the layout up to date with the label's new text, so that the
        // height for the current width counts the wrapped lines.
        layout()->activate();
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height()) resize(width(), needed);
    }

    // A snapshot of the ring as edited; it is the source of every slot spread below.
    const ParamSlots edited = p;
    // Extents and remanence, like density, belong to the ring alone unless the whole body is
    // asked for.
    if (m_wholeBody->isChecked()) {
        SPolygon& body = bodies[static_cast<size_t>(m_body)];
        for (size_t k = 0; k < body.size(); ++k) {
            // The body's background ring is skipped. Every other ring of the body gets the slots
            // from kSlotStrikePlus to kSlotRemanenceDec, which are taken as a run of consecutive
            // slot numbers.
            if (IsBackgroundRing(m_body, static_cast<int>(k))) continue;
            for (int slot = kSlotStrikePlus; slot <= kSlotRemanenceDec; ++slot)
                body[k].params[static_cast<size_t>(slot)] = edited[static_cast<size_t>(slot)];
        }
    }
    const bool color = m_checkBox1->isChecked(), pen = m_checkBox2->isChecked(),
               brush = m_checkBox3->isChecked(), gradient = m_checkBox4->isChecked(),
               label = m_checkBox5->isChecked();
    // Each ticked box copies its slot from this ring to every ordinary ring of every body. The
    // label box copies the mode only, not the label text.
    if (color || pen || brush || gradient || label) {
        ForEachOrdinaryRing(bodies, [&](int, int, Polygon& ring) {
            if (color) ring.params[kSlotColor] = edited[kSlotColor];
            if (pen) ring.params[kSlotPen] = edited[kSlotPen];
            if (brush) ring.params[kSlotBrush] = edited[kSlotBrush];
            if (gradient) ring.params[kSlotGradient] = edited[kSlotGradient];
            if (label) ring.params[kSlotLabelMode] = edited[kSlotLabelMode];
        });
    }
    // Shapes are rebuilt from the changed model. The ring's shape is then looked up again, so that
    // later Color, Pen and Brush clicks reach it.
    m_view->RebuildShapes();
    m_shape = m_view->FindShapeOf(m_body, m_sub);
    // One change of the document, announced (the window recalculates); nothing when the
    // parameters stayed as they were.
    document.commit(QStringLiteral("Body parameters"));
}

void TBsetup::Button8Click() {
    // Applies first, so the defaults are the ring's parameters as just written; entries refused
    // there keep their old values in the defaults too.
    Button3Click();
    if (!m_view || !ValidRing(m_view->model().bodies, m_body, m_sub)) return;
    // The defaults are the ring's whole parameter set, copied into Defpolparams().
    Defpolparams() =
        m_view->model().bodies[static_cast<size_t>(m_body)][static_cast<size_t>(m_sub)].params;
}

void TBsetup::Button4Click() {
    // Close also applies; accept() then ends the exec() loop with the Accepted result.
    Button3Click();
    // A refused entry stays in view with its reason.
    if (m_refusal->isHidden()) accept();
}

} // namespace kv
