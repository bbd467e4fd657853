#pragma once
// "Picture settings": how "Model  to bitmap" (and the other pictures of the section view) are
// made. The settings live for the run of the program and are not stored. "Ok" only closes the
// dialog; the picture commands read the fields when they run.
//
//   Edit1      vertical scale:   metres of the model per centimetre of picture along z ("20")
//   Edit2      horizontal scale: metres per centimetre along x ("50")
//   Edit3      print resolution: dots per inch of the picture to scale ("100")
//   SpinEdit1  font size increase, points added to the section's fonts while the picture to
//              scale is drawn (0, no bounds)
//   CheckBox1  "Automatic": the picture at the view's screen size instead of to scale (checked)

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace kv {

// The fields as read: a scale or resolution that does not read as a number is kMissing.
struct PictureSettings {
    double verticalScale = 20.0;   // m per cm along z
    double horizontalScale = 50.0; // m per cm along x
    double resolution = 100.0;     // dots per inch
    int fontSizeIncrease = 0;      // points
    bool automatic = true;
    // Scales and resolution are finite numbers above zero (a picture to scale can be sized).
    bool usable() const;
};

class Tprntset : public QDialog {
    Q_OBJECT
public:
    explicit Tprntset(QWidget* parent = nullptr);

    PictureSettings settings() const;
    void setSettings(const PictureSettings& s);

private:
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QLineEdit* m_edit3 = nullptr;
    QSpinBox* m_spinEdit1 = nullptr;
    QCheckBox* m_checkBox1 = nullptr;
};

} // namespace kv
