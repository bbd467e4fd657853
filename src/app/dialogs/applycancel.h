// The button row of the setup dialogs: "Apply" (the default button) and "Cancel" side by side in
// the middle. Apply accepts the dialog, Cancel (and Esc) rejects it.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace kv {

struct ApplyCancelRow {
    QPushButton* apply = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* layout = nullptr;
};

ApplyCancelRow makeApplyCancelRow(QDialog* dialog);

} // namespace kv
