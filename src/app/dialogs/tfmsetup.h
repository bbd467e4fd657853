#pragma once
// "Observation setup": the normal magnetic field (magnitude in nT; inclination downward from
// horizontal, declination and profile azimuth clockwise from north, whole degrees) and the
// height of the observation plane (m). "Apply" closes the dialog with the OK result; the main
// window then stores what is accepted (core: forward/surveysetup.h). "Cancel", Esc and closing
// the window store nothing, and the main window leaves everything as it was.

#include "forward/surveysetup.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kv {

class TFMsetup : public QDialog {
    Q_OBJECT
public:
    explicit TFMsetup(QWidget* parent = nullptr);

    // Magnitude with NumToText(0, 1, v), the three angles, height with NumToText(1, 1, v).
    void fill(const ObservationSetupValues& values);

    // Magnitude and height as parsed with their bounds (kMissing when refused), the angles as
    // the spin boxes hold them.
    ObservationSetupValues entries() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit1 = nullptr;    // magnitude, nT
    QSpinBox* m_spinEdit7 = nullptr; // inclination
    QSpinBox* m_spinEdit4 = nullptr; // declination
    QSpinBox* m_spinEdit1 = nullptr; // profile azimuth
    QLineEdit* m_edit8 = nullptr;    // observation height, m
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace kv
