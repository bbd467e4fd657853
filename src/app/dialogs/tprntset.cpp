/*
 * Reads and writes the "Picture settings" tool window's fields as a PictureSettings value, and
 * checks whether its scales and resolution can size a picture to scale. The fields start at 20, 50
 * and 100, with the font increase at 0 and Automatic checked, matching the struct's defaults.
 * settings reads the texts again on every call, so callers always see what is currently typed.
 * setSettings writes the numbers back with up to twelve significant digits.
 */
#include "dialogs/tprntset.h"

#include "numerics/numbers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <climits>
#include <cmath>

namespace kv {

namespace {

// Passes the whole text to ParseFloat; nothing is trimmed or checked here.
double readNumber(const QLineEdit* edit) {
    return ParseFloat(edit->text().toStdString());
}

// Uses 'g' with 12 significant digits: 20 stays "20" and 0.125 stays "0.125", while very large or
// very small values switch to exponent form.
QString numberText(double v) {
    return QString::number(v, 'g', 12);
}

} // namespace

// Each of the three values must be finite, not kMissing and above zero; !(v > 0) also rejects NaN.
// For example, a vertical scale of 0 makes the whole settings unusable.
bool PictureSettings::usable() const {
    for (double v : {verticalScale, horizontalScale, resolution}) {
        if (!std::isfinite(v) || v == kMissing || !(v > 0)) return false;
    }
    return true;
}

Tprntset::Tprntset(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("prntset"));
    setWindowTitle(QStringLiteral("Picture settings"));
    setFixedSize(258, 232);

    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Caption, field, and the field's unit after it.
    auto addRow = [&](const QString& caption, QWidget* field, const QString& unit) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        field->setFixedWidth(60);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
    };
    m_edit1 = new QLineEdit(QStringLiteral("20"), this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit2 = new QLineEdit(QStringLiteral("50"), this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit3 = new QLineEdit(QStringLiteral("100"), this);
    m_edit3->setObjectName(QStringLiteral("Edit3"));
    m_spinEdit1 = new QSpinBox(this);
    m_spinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // With the full int range, setSettings never clamps fontSizeIncrease.
    m_spinEdit1->setRange(INT_MIN, INT_MAX); // no bounds
    m_spinEdit1->setValue(0);
    m_checkBox1 = new QCheckBox(QStringLiteral("Automatic"), this);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox1->setChecked(true);

    // The scales are metres of the model per centimetre of picture (20 m per cm is 1:2000).
    addRow(QStringLiteral("Vertical scale"), m_edit1, QStringLiteral("m per cm"));
    addRow(QStringLiteral("Horizontal scale"), m_edit2, QStringLiteral("m per cm"));
    addRow(QStringLiteral("Print resolution"), m_edit3, QStringLiteral("dpi"));
    addRow(QStringLiteral("Font size +"), m_spinEdit1, QStringLiteral("points"));
    grid->addWidget(m_checkBox1, row++, 0, 1, 3);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    // close() rather than accept(): nothing is applied here, and callers read settings() when they
    // need the values.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    grid->addWidget(ok, row, 0, 1, 3, Qt::AlignHCenter);

    // Centred on the desktop.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

PictureSettings Tprntset::settings() const {
    PictureSettings s;
    s.verticalScale = readNumber(m_edit1);
    s.horizontalScale = readNumber(m_edit2);
    s.resolution = readNumber(m_edit3);
    s.fontSizeIncrease = m_spinEdit1->value();
    s.automatic = m_checkBox1->isChecked();
    return s;
}

void Tprntset::setSettings(const PictureSettings& s) {
    m_edit1->setText(numberText(s.verticalScale));
    m_edit2->setText(numberText(s.horizontalScale));
    m_edit3->setText(numberText(s.resolution));
    m_spinEdit1->setValue(s.fontSizeIncrease);
    m_checkBox1->setChecked(s.automatic);
}

} // namespace kv
