/*
 * Builds a centered Apply/Cancel button row for a dialog, with Apply accepting and Cancel
 * rejecting it.
 */
#include "dialogs/applycancel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kv {

ApplyCancelRow makeApplyCancelRow(QDialog* dialog) {
    ApplyCancelRow row;
    row.apply = new QPushButton(QStringLiteral("Apply"), dialog);
    row.apply->setObjectName(QStringLiteral("Apply"));
    // As the default button, Apply is triggered by Enter and so accepts the dialog.
    row.apply->setDefault(true);
    QObject::connect(row.apply, &QPushButton::clicked, dialog, &QDialog::accept);
    row.cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    row.cancel->setObjectName(QStringLiteral("Cancel"));
    row.cancel->setToolTip(QStringLiteral("Close without changing anything (Esc)"));
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The layout has no parent, so the caller must insert it into the dialog's layout.
    row.layout = new QHBoxLayout;
    // Equal stretches on both sides keep the buttons centered.
    row.layout->addStretch(1);
    row.layout->addWidget(row.apply);
    row.layout->addWidget(row.cancel);
    row.layout->addStretch(1);
    return row;
}

} // namespace kv
