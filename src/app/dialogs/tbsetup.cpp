#include "dialogs/tbsetup.h"

#include "dialogs/styleeditors.h"
#include "model/modelindex.h"
#include "numerics/numbers.h"
#include "section/tpolygonchart.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <numbers>
#include <string>

namespace kv {

namespace {

constexpr double kFourPi = 4.0 * std::numbers::pi; // 1e-5 CGS to 1e-5 SI

QString numText(double v) {
    return QString::fromStdString(NumToText(2, 1, v));
}

QString slotText(const ParamValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    return {};
}

QPushButton* makeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QCheckBox* makeCheck(const char* name, QWidget* parent) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(QStringLiteral("Apply to all polygons"));
    return c;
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
    setWindowFlag(Qt::Tool);
    setModal(true);

    chooseColor = [this](const QColor& c) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(c, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    choosePen = [this](const PenText& p) { return PenEditor::edit(p, this); };
    chooseBrush = [this](const BrushText& b) { return BrushEditor::edit(b, this); };

    auto* grid = new QGridLayout(this);
    m_button7 = makeButton("Button7", QStringLiteral("Color"), this);
    m_button5 = makeButton("Button5", QStringLiteral("Pen"), this);
    m_button1 = makeButton("Button1", QStringLiteral("Brush"), this);
    m_button2 = makeButton("Button2", QStringLiteral("Gradient"), this);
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

    auto* buttons = new QHBoxLayout;
    auto* apply = makeButton("Button3", QStringLiteral("Apply"), this);
    auto* asDefault = makeButton("Button8", QStringLiteral("As default"), this);
    auto* close = makeButton("Button4", QStringLiteral("Close"), this);
    buttons->addWidget(apply);
    buttons->addWidget(asDefault);
    buttons->addWidget(close);
    grid->addLayout(buttons, 5, 0, 1, 5);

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

void TBsetup::showSi(const QString& text) {
    const double v = ParseFloat(text.toStdString());
    if (v != kMissing) m_label9->setText(numText(kFourPi * v));
}

void TBsetup::open(TPolygonChart& view, int shape, int body, int sub) {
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
    m_shownDensity = m_edit1->text();
    m_shownSuscept = m_edit2->text();
    m_label9->setText(numText(kFourPi * suscept));
    const int mode = static_cast<int>(ParamAsNumber(p[kSlotLabelMode]));
    m_comboBox1->setCurrentIndex(mode >= 0 && mode < m_comboBox1->count() ? mode : 0);
    m_edit5->setText(slotText(p[kSlotLabelText]));
    for (QCheckBox* c : {m_checkBox1, m_checkBox2, m_checkBox3, m_checkBox4, m_checkBox5})
        c->setChecked(false);
}

void TBsetup::Execute(TPolygonChart& view, int shape, int body, int sub) {
    open(view, shape, body, sub);
    exec();
}

void TBsetup::editColor() {
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
    if (const auto c = chooseColor(WinColorToQColor(style.color))) {
        style.color = QColorToWinColor(*c);
        m_view->setShapeStyle(m_shape, style);
    }
}

void TBsetup::editPen() {
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
    if (const auto pen = choosePen(style.pen)) {
        style.pen = *pen;
        m_view->setShapeStyle(m_shape, style);
    }
}

void TBsetup::editBrush() {
    if (!m_view || m_shape < 0) return;
    ShapeStyle style = m_view->shapeStyle(m_shape);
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
    document.begin();
    const int shape = m_view->FindShapeOf(m_body, m_sub);
    if (shape >= 0) m_view->StoreShapeStyle(m_body, m_sub, shape);
    ParamSlots& p = bodies[static_cast<size_t>(m_body)][static_cast<size_t>(m_sub)].params;
    // Entries that do not read keep the old values; an entry left as it was shown keeps the
    // value it shows rounded.
    const double density = ParseFloat(m_edit1->text().toStdString());
    if (density != kMissing && m_edit1->text() != m_shownDensity) p[kSlotDensity] = density;
    const double suscept = ParseFloat(m_edit2->text().toStdString());
    if (suscept != kMissing && m_edit2->text() != m_shownSuscept) p[kSlotSuscept] = suscept;
    p[kSlotLabelMode] = std::int32_t{m_comboBox1->currentIndex()};
    if (m_edit5->text().isEmpty()) m_edit5->setText(QStringLiteral(" "));
    p[kSlotLabelText] = m_edit5->text().toStdString();

    const ParamSlots edited = p;
    const bool color = m_checkBox1->isChecked(), pen = m_checkBox2->isChecked(),
               brush = m_checkBox3->isChecked(), gradient = m_checkBox4->isChecked(),
               label = m_checkBox5->isChecked();
    if (color || pen || brush || gradient || label) {
        ForEachOrdinaryRing(bodies, [&](int, int, Polygon& ring) {
            if (color) ring.params[kSlotColor] = edited[kSlotColor];
            if (pen) ring.params[kSlotPen] = edited[kSlotPen];
            if (brush) ring.params[kSlotBrush] = edited[kSlotBrush];
            if (gradient) ring.params[kSlotGradient] = edited[kSlotGradient];
            if (label) ring.params[kSlotLabelMode] = edited[kSlotLabelMode];
        });
    }
    m_view->RebuildShapes();
    m_shape = m_view->FindShapeOf(m_body, m_sub);
    // One change of the document, announced (the window recalculates); nothing when the
    // parameters stayed as they were.
    document.commit(QStringLiteral("Body parameters"));
}

void TBsetup::Button8Click() {
    Button3Click();
    if (!m_view || !ValidRing(m_view->model().bodies, m_body, m_sub)) return;
    Defpolparams() =
        m_view->model().bodies[static_cast<size_t>(m_body)][static_cast<size_t>(m_sub)].params;
}

void TBsetup::Button4Click() {
    Button3Click();
    accept();
}

} // namespace kv
