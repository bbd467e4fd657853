/*
 * Builds the colour bar dialog: a Palette button, a label for the quantity, a "Range of the model"
 * check box, minimum and maximum entries, and OK/Cancel. fill() sets the bounds and copies the
 * palette, and setModelRange() stores the model range, enables the check box only when a range
 * exists, and checks it when asked to follow the model. While the box is checked the entries show
 * the model range and are disabled; the values typed before checking are kept aside and put back
 * when it is unchecked. minimum() and maximum() parse whatever the entries show, and editPalette()
 * edits the dialog's own palette copy.
 */
#include "dialogs/tokbottomdlg.h"

#include "dialogs/tgradfrmsetup.h"
#include "numerics/numbers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv {

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("ColorBar dialog "));
    resize(223, 183);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* form = new QFormLayout(frame);
    m_bitBtn1 = new QPushButton(QStringLiteral("Palette"), frame);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    QFont bold = m_bitBtn1->font();
    bold.setBold(true);
    m_bitBtn1->setFont(bold);
    m_bitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    m_bitBtn1->setLayoutDirection(Qt::RightToLeft); // the picture at its right
    connect(m_bitBtn1, &QPushButton::clicked, this, &TOKBottomDlg::editPalette);
    form->addRow(m_bitBtn1, new QLabel(QStringLiteral("Colors"), frame));
    m_quantity = new QLabel(frame);
    m_quantity->setObjectName(QStringLiteral("Quantity"));
    form->addRow(m_quantity);
    m_modelRange = new QCheckBox(QStringLiteral("Range of the model"), frame);
    m_modelRange->setObjectName(QStringLiteral("ModelRange"));
    m_modelRange->setToolTip(
        QStringLiteral("The scale spans the smallest to the largest value of the model"));
    // The edits are created below this connect, but the lambda only runs when the box toggles,
    // which nothing does during construction.
    connect(m_modelRange, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            // The typed values are saved before showModelRange overwrites them, so unchecking can
            // put them back.
            m_typedMinimum = m_edit1->text();
            m_typedMaximum = m_edit2->text();
            showModelRange();
        } else if (!m_typedMinimum.isEmpty() || !m_typedMaximum.isEmpty()) {
            m_edit1->setText(m_typedMinimum);
            m_edit2->setText(m_typedMaximum);
        }
        m_edit1->setEnabled(!on);
        m_edit2->setEnabled(!on);
    });
    form->addRow(m_modelRange);
    m_edit1 = new QLineEdit(frame);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit2 = new QLineEdit(frame);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    form->addRow(QStringLiteral("Minimum"), m_edit1);
    form->addRow(QStringLiteral("Maximum"), m_edit2);
    layout->addWidget(frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

namespace {

// Six significant digits in the shorter of fixed or exponent form: 0.5 gives "0.5", 1234567 gives
// "1.23457e+06".
QString boundText(double v) {
    return QString::number(v, 'g', 6);
}

} // namespace

void TOKBottomDlg::fill(double minimum, double maximum, const arofintM& palette) {
    m_edit1->setText(boundText(minimum));
    m_edit2->setText(boundText(maximum));
    m_palette = palette;
}

void TOKBottomDlg::setQuantity(const QString& quantityWithUnit) {
    m_quantity->setText(quantityWithUnit);
}

void TOKBottomDlg::setModelRange(std::optional<std::pair<double, double>> range, bool follow) {
    m_model = range;
    m_modelRange->setEnabled(range.has_value());
    // The saved text is cleared before setChecked, so a toggle off that this call triggers cannot
    // restore values typed for an earlier model.
    m_typedMinimum.clear();
    m_typedMaximum.clear();
    m_modelRange->setChecked(follow && range.has_value());
    // setChecked(true) on a box that is already checked emits no toggled, so the new range is
    // shown here explicitly; a re-display after the toggle writes the same text.
    if (m_modelRange->isChecked()) showModelRange();
}

void TOKBottomDlg::showModelRange() {
    // With no model range nothing is overwritten, and the entries keep their text.
    if (!m_model) return;
    m_edit1->setText(boundText(m_model->first));
    m_edit2->setText(boundText(m_model->second));
}

bool TOKBottomDlg::followsModel() const {
    return m_modelRange->isChecked();
}

double TOKBottomDlg::minimum() const {
    return ParseFloat(m_edit1->text().toStdString());
}

double TOKBottomDlg::maximum() const {
    return ParseFloat(m_edit2->text().toStdString());
}

void TOKBottomDlg::editPalette() {
    // The palette dialog edits m_palette in place, and its paletteChanged is forwarded as this
    // dialog's signal, so each chosen colour reaches listeners at once.
    Tgradfrmsetup palette(m_palette, this);
    connect(&palette, &Tgradfrmsetup::paletteChanged, this, &TOKBottomDlg::paletteChanged);
    // The snapshot catches a change made without a colour choice, namely the constructor resetting
    // a palette that does not have four keys.
    const arofintM before = m_palette;
    palette.exec();
    // Opening may have reset a palette of other than four keys.
    if (m_palette != before) emit paletteChanged(m_palette);
}

} // namespace kv
