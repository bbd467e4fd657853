#pragma once
// "ColorBar dialog ": the range of the section view's colour scale ("Minimum", "Maximum") and
// the button "Palette", which opens the Gradational palette on the palette handed in. The
// palette's changes take effect on it at once (paletteChanged), also when this dialog is then
// cancelled; the main window reads the range and rebuilds the view's colour table on OK only.
//
// The edits show the bounds with NumToText(0, 1, v) and are read with ParseFloat, with no
// further check: an entry that does not parse is the missing-value marker.

#include "numerics/arrays.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kv {

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);

    void fill(double minimum, double maximum, const arofintM& palette);
    double minimum() const;
    double maximum() const;
    const arofintM& palette() const { return m_palette; }
    // "Palette": the Gradational palette, modal, on the dialog's palette.
    void editPalette();

signals:
    void paletteChanged(const kv::arofintM& keys);

private:
    QLineEdit* m_edit1 = nullptr; // minimum
    QLineEdit* m_edit2 = nullptr; // maximum
    QPushButton* m_bitBtn1 = nullptr;
    arofintM m_palette;
};

} // namespace kv
