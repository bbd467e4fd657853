/*
 * Builds the modal Model setup tool window. Three framed-caption line edits hold the box, a
 * range-checked spin box holds the points number, and two check boxes choose the data sets, all
 * above an Apply/Cancel row. fill() loads a ModelSetupForm into the widgets, and the getters read
 * them back, with the box texts trimmed and parsed by ParseModelSetupEntries. Apply is disabled
 * while the points number text is out of range.
 */
#include "dialogs/tboxsetup.h"

#include "dialogs/applycancel.h"
#include "dialogs/framedlabel.h"
#include "dialogs/rangespinbox.h"
#include "numerics/numbers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

namespace {

QString numberText(double v) {
    return QString::fromStdString(ModelSetupText(v));
}

} // namespace

Tboxsetup::Tboxsetup(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Tboxsetup"));
    setWindowTitle(QStringLiteral("Model setup"));
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Puts the hint on the field and the framed caption in column 0 of the given row, with the
    // field in column 1.
    auto addEntry = [&](int row, const QString& caption, QWidget* field, const QString& hint) {
        field->setToolTip(hint);
        grid->addWidget(makeFramedLabel(caption, this), row, 0);
        grid->addWidget(field, row, 1);
    };

    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit2 = new QLineEdit(this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit3 = new QLineEdit(this);
    m_edit3->setObjectName(QStringLiteral("Edit3"));
    // Kept as a RangeSpinBox so that its acceptableChanged signal can be connected below; the
    // member holds it as a plain QSpinBox.
    auto* points = new RangeSpinBox(this);
    m_spinEdit1 = points;
    m_spinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    m_spinEdit1->setRange(kPointsNumberMin, kPointsNumberMax);
    m_spinEdit1->setValue(kDefaultPointsNumber);
    for (QWidget* w : {static_cast<QWidget*>(m_edit1), static_cast<QWidget*>(m_edit2),
                       static_cast<QWidget*>(m_edit3), static_cast<QWidget*>(m_spinEdit1)})
        w->setMinimumWidth(64);

    addEntry(0, QStringLiteral(" Left, m"), m_edit1,
             QStringLiteral("Left border of modelling area."));
    addEntry(1, QStringLiteral(" Right, m"), m_edit2,
             QStringLiteral("Right border of modelling area."));
    addEntry(2, QStringLiteral(" Bottom, m"), m_edit3,
             QStringLiteral("Bottom depths of last layer."));
    // The hint of the points number sits on its caption.
    QLabel* pointsLabel = makeFramedLabel(QStringLiteral(" Points number"), this);
    pointsLabel->setToolTip(QStringLiteral("Number of observation points."));
    grid->addWidget(pointsLabel, 3, 0);
    grid->addWidget(m_spinEdit1, 3, 1);

    auto* dataGroup = new QGroupBox(QStringLiteral("Data"), this);
    auto* dataLayout = new QVBoxLayout(dataGroup);
    m_checkBox1 = new QCheckBox(QStringLiteral("Gravity"), dataGroup);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox2 = new QCheckBox(QStringLiteral("Magnetic"), dataGroup);
    m_checkBox2->setObjectName(QStringLiteral("CheckBox2"));
    dataLayout->addWidget(m_checkBox1);
    dataLayout->addWidget(m_checkBox2);

    const ApplyCancelRow buttons = makeApplyCancelRow(this);
    m_apply = buttons.apply;
    m_cancel = buttons.cancel;
    // A points number out of range is refused until corrected.
    connect(points, &RangeSpinBox::acceptableChanged, m_apply, &QWidget::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(grid);
    layout->addWidget(dataGroup);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    // This is only the starting size; the layout can still make the window larger.
    resize(169, 262);
}

void Tboxsetup::fill(const ModelSetupForm& form) {
    m_edit1->setText(numberText(form.left));
    m_edit2->setText(numberText(form.right));
    m_edit3->setText(numberText(form.bottom));
    // setValue clamps the number to kPointsNumberMin..kPointsNumberMax and replaces the text. A
    // red out-of-range entry left from an earlier opening is therefore replaced, and Apply is
    // enabled again.
    m_spinEdit1->setValue(form.pointsNumber);
    m_checkBox1->setChecked(form.gravity);
    m_checkBox2->setChecked(form.magnetic);
    // With dataEnabled false, the points number and both check boxes still show their values but
    // cannot be changed.
    for (QWidget* w : {static_cast<QWidget*>(m_spinEdit1), static_cast<QWidget*>(m_checkBox1),
                       static_cast<QWidget*>(m_checkBox2)})
        w->setEnabled(form.dataEnabled);
    // Focus goes to Left, so that typing starts with the first box entry.
    m_edit1->setFocus();
}

ModelSetupEntries Tboxsetup::entries() const {
    // Blanks around each text are removed before parsing, so " 12 " is read like "12".
    return ParseModelSetupEntries(m_edit1->text().trimmed().toStdString(),
                                  m_edit2->text().trimmed().toStdString(),
                                  m_edit3->text().trimmed().toStdString());
}

int Tboxsetup::pointsNumber() const {
    return m_spinEdit1->value();
}

bool Tboxsetup::gravityChecked() const {
    return m_checkBox1->isChecked();
}

bool Tboxsetup::magneticChecked() const {
    return m_checkBox2->isChecked();
}

} // namespace kv

namespace kv {

void Tboxsetup::showEvent(QShowEvent* event) {
    // Centred on the desktop.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres the dialog on the available area of its screen each time it is shown. For an
        // area of 1920 by 1040 at the origin and the 169 by 262 start size, center() is (959, 519)
        // and the dialog moves to (875, 388).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

} // namespace kv
