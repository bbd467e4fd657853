#pragma once
// "Model setup": the model box (left and right side and the bottom depth, m), the number of
// observation points and which data sets a created survey holds. The dialog only shows and
// reads its entries; the main window decides what is accepted (core: forward/surveysetup.h).
// "Apply" closes it with the OK result, and the main window then reads the entries; "Cancel",
// Esc and closing the window close it without, and the main window leaves everything as it was.

#include "forward/surveysetup.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv {

class Tboxsetup : public QDialog {
    Q_OBJECT
public:
    explicit Tboxsetup(QWidget* parent = nullptr);

    // Left, right and bottom with NumToText(1, 1, v); points number and check boxes, enabled
    // only when form.dataEnabled.
    void fill(const ModelSetupForm& form);

    // The three box texts read with ParseFloat (kMissing where a text does not parse).
    ModelSetupEntries entries() const;
    int pointsNumber() const;
    bool gravityChecked() const;
    bool magneticChecked() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit1 = nullptr; // left, m
    QLineEdit* m_edit2 = nullptr; // right, m
    QLineEdit* m_edit3 = nullptr; // bottom, m
    QSpinBox* m_spinEdit1 = nullptr;
    QCheckBox* m_checkBox1 = nullptr; // "Gravity"
    QCheckBox* m_checkBox2 = nullptr; // "Magnetic"
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kv
