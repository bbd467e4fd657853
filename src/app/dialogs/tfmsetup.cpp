/*
 * Builds the "Observation setup" dialog: a grid of captioned entries, two line edits for magnitude
 * and height and three angle spin boxes, above an Apply/Cancel row. fill() writes values into the
 * controls and entries() reads them back through ParseObservationSetupEntries, so the dialog
 * itself parses no text. Apply is enabled only while none of the three angle spin boxes reports
 * out of range, and this is rechecked whenever one of them signals acceptableChanged. Before
 * showing, the dialog centres itself on a visible parent.
 */
#include "dialogs/tfmsetup.h"

#include "dialogs/applycancel.h"
#include "dialogs/framedlabel.h"
#include "dialogs/rangespinbox.h"
#include "numerics/numbers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kv {

TFMsetup::TFMsetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFMsetup"));
    setWindowTitle(QStringLiteral("Observation setup"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Normal field"), this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Puts the caption in column 0 and the field in column 1 of the current row, then advances the
    // row, so entries appear in the order of the addEntry calls.
    auto addEntry = [&](const QString& caption, QWidget* field, const QString& hint) {
        field->setToolTip(hint);
        field->setMinimumWidth(70);
        grid->addWidget(makeFramedLabel(caption, group), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    // Every angle spin box gets the same symmetric range, -kAngleLimit to kAngleLimit.
    auto makeSpin = [&](const char* name) {
        auto* spin = new RangeSpinBox(group);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(-kAngleLimit, kAngleLimit);
        return spin;
    };

    m_edit1 = new QLineEdit(group);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_spinEdit7 = makeSpin("SpinEdit7");
    m_spinEdit4 = makeSpin("SpinEdit4");
    m_spinEdit1 = makeSpin("SpinEdit1");
    m_edit8 = new QLineEdit(group);
    m_edit8->setObjectName(QStringLiteral("Edit8"));

    addEntry(QStringLiteral(" Magnitude, nT"), m_edit1,
             QStringLiteral("Ambient magnetic field intensity, gammas."));
    addEntry(QStringLiteral(" Inclination, deg"), m_spinEdit7,
             QStringLiteral("Inclination,degrees,downward from horizontal."));
    addEntry(QStringLiteral(" Declination, deg"), m_spinEdit4,
             QStringLiteral("Declination,degrees,clockwise from north."));
    addEntry(QStringLiteral("  Profile azimuth, deg"), m_spinEdit1,
             QStringLiteral("Profile azimuth,degrees,clockwise from north."));
    addEntry(QStringLiteral(" Observation height, m"), m_edit8,
             QStringLiteral("Height of observation plane."));
    // Stretching the empty row below the last entry keeps the entries packed at the top when the
    // dialog is taller than they need.
    grid->setRowStretch(row, 1);

    const ApplyCancelRow buttons = makeApplyCancelRow(this);
    m_apply = buttons.apply;
    m_cancel = buttons.cancel;
    // An angle out of range is refused until corrected.
    const std::array<RangeSpinBox*, 3> angles{static_cast<RangeSpinBox*>(m_spinEdit7),
                                              static_cast<RangeSpinBox*>(m_spinEdit4),
                                              static_cast<RangeSpinBox*>(m_spinEdit1)};
    // The members are declared as QSpinBox but were created by makeSpin as RangeSpinBox, which is
    // why the downcasts above hold.
    for (RangeSpinBox* spin : angles) {
        // The array is captured by value so the lambda still holds the three pointers after the
        // constructor returns; each signal rechecks all three, so one corrected angle does not
        // enable Apply while another is still out of range.
        connect(spin, &RangeSpinBox::acceptableChanged, this, [this, angles] {
            m_apply->setEnabled(std::none_of(angles.begin(), angles.end(),
                                             [](RangeSpinBox* s) { return s->outOfRange(); }));
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(group, 1);
    layout->addLayout(buttons.layout);
    resize(243, 354);
}

void TFMsetup::fill(const ObservationSetupValues& values) {
    m_edit1->setText(QString::fromStdString(NumToText(0, 1, values.magnitude)));
    m_spinEdit7->setValue(values.inclination);
    m_spinEdit4->setValue(values.declination);
    m_spinEdit1->setValue(values.profileAzimuth);
    m_edit8->setText(QString::fromStdString(NumToText(1, 1, values.observationHeight)));
    // Focus goes to the magnitude entry, the first field of the grid.
    m_edit1->setFocus();
}

ObservationSetupValues TFMsetup::entries() const {
    // The angles are passed as the spin boxes' integer values, and only the magnitude and height
    // text go through parsing.
    return ParseObservationSetupEntries(m_edit1->text().toStdString(), m_spinEdit7->value(),
                                        m_spinEdit4->value(), m_spinEdit1->value(),
                                        m_edit8->text().toStdString());
}

void TFMsetup::showEvent(QShowEvent* event) {
    // Centred on the main window.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible()) {
        const QRect frame = owner->frameGeometry();
        // Top-left is the parent frame's centre minus half the dialog size: for a centre of (500,
        // 400) and a 243 x 354 dialog this is (500 - 121, 400 - 177) = (379, 223).
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

} // namespace kv
