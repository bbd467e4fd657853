#pragma once
// "ColorBar dialog ": the range of the section view's colour scale ("Minimum", "Maximum") for
// the quantity it colours by (named with its unit above the range), the check box "Range of the
// model" (the scale follows the model's own values; the edits then show them), and the button
// "Palette", which opens the Gradational palette on the palette handed in. The palette's changes
// take effect on it at once (paletteChanged), also when this dialog is then cancelled; the main
// window reads the range and rebuilds the view's colour table on OK only.
//
// The edits show the bounds with up to six significant digits (a density of 0.25 stays 0.25) and
// are read with ParseFloat, with no further check: an entry that does not parse is the
// missing-value marker.

#include "numerics/arrays.h"

#include <QDialog>

#include <optional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);

    void fill(double minimum, double maximum, const arofintM& palette);
    // The quantity coloured (its name and unit, shown above the range), the model's own range of
    // it (nullopt: the model holds none) and whether the scale follows that range now.
    void setQuantity(const QString& quantityWithUnit);
    void setModelRange(std::optional<std::pair<double, double>> range, bool follow);
    bool followsModel() const;
    double minimum() const;
    double maximum() const;
    const arofintM& palette() const { return m_palette; }
    // "Palette": the Gradational palette, modal, on the dialog's palette.
    void editPalette();

signals:
    void paletteChanged(const kv::arofintM& keys);

private:
    void showModelRange();

    QLabel* m_quantity = nullptr;
    QCheckBox* m_modelRange = nullptr;
    std::optional<std::pair<double, double>> m_model;
    QString m_typedMinimum, m_typedMaximum; // what the edits held before following the model
    QLineEdit* m_edit1 = nullptr; // minimum
    QLineEdit* m_edit2 = nullptr; // maximum
    QPushButton* m_bitBtn1 = nullptr;
    arofintM m_palette;
};

} // namespace kv
