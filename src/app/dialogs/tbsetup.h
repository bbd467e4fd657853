#pragma once
// "Body parameters": the parameters of one ring of the section (density in g/cm3,
// susceptibility in 1e-5 CGS with its value in 1e-5 SI beside it, label mode and text) and the
// look of its shape (colour, pen, brush), and its extents across the profile (Y+, Y-) and
// remanence (Koenigsberger ratio, inclination, declination). "Color", "Pen" and "Brush" change
// the shape at once;
// the ring's parameters follow on "Apply", which can also copy the colour, pen, brush and label
// mode to every other ring. "As default" makes the ring's parameters those of every new polygon;
// "Close" applies and closes. An extent or remanence entry that cannot be taken keeps the old
// value and is named under the fields with the reason; "Close" then stays open.

#include "io/styletext.h"
#include "model/model.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TPolygonChart;

class TBsetup : public QDialog {
    Q_OBJECT
public:
    explicit TBsetup(QWidget* parent = nullptr);

    // Fills the controls from ring (body, sub) of the view, whose shape is at position `shape`.
    void open(TPolygonChart& view, int shape, int body, int sub);
    // open() and the dialog shown modally.
    void Execute(TPolygonChart& view, int shape, int body, int sub);

    // "Apply", "As default", "Close".
    void Button3Click();
    void Button8Click();
    void Button4Click();

    // The choosers behind "Color", "Pen" and "Brush" (dialogs unless replaced, e.g. by tests);
    // nullopt keeps the old value.
    std::function<std::optional<QColor>(const QColor&)> chooseColor;
    std::function<std::optional<PenText>(const PenText&)> choosePen;
    std::function<std::optional<BrushText>(const BrushText&)> chooseBrush;

protected:
    bool event(QEvent* e) override;

private:
    void editColor();
    void editPen();
    void editBrush();
    void showSi(const QString& text);
    // Reads the strike and remanence entries into p (each is shown with every digit, so an
    // entry left alone reads back as it was); the messages of the refused ones.
    QStringList applyStrikeAndRemanence(ParamSlots& p);

    TPolygonChart* m_view = nullptr;
    QString m_shownDensity; // the entries as opened
    QString m_shownSuscept;
    int m_shape = -1;
    int m_body = -1;
    int m_sub = -1;

    QPushButton* m_button7 = nullptr; // Color
    QPushButton* m_button5 = nullptr; // Pen
    QPushButton* m_button1 = nullptr; // Brush
    QPushButton* m_button2 = nullptr; // Gradient (hidden)
    QCheckBox* m_checkBox1 = nullptr; // colour to all
    QCheckBox* m_checkBox2 = nullptr; // pen to all
    QCheckBox* m_checkBox3 = nullptr; // brush to all
    QCheckBox* m_checkBox4 = nullptr; // gradient to all (hidden)
    QCheckBox* m_checkBox5 = nullptr; // label mode to all
    QLineEdit* m_edit1 = nullptr;     // density
    QLineEdit* m_edit2 = nullptr;     // susceptibility, 1e-5 CGS
    QLabel* m_label9 = nullptr;       // susceptibility, 1e-5 SI
    QComboBox* m_comboBox1 = nullptr; // label mode
    QLineEdit* m_edit5 = nullptr;     // label text
    QLineEdit* m_strikePlus = nullptr;  // Y+, m; "∞" (or empty, "inf") for no end
    QLineEdit* m_strikeMinus = nullptr; // Y-, m
    QLineEdit* m_remanenceQ = nullptr;  // Koenigsberger ratio
    QLineEdit* m_remanenceInc = nullptr;
    QLineEdit* m_remanenceDec = nullptr;
    QCheckBox* m_wholeBody = nullptr; // extents and remanence to every ring of the body
    QLabel* m_refusal = nullptr;      // why an entry was not taken
};

} // namespace kv
