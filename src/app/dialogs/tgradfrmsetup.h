#pragma once
// "Gradational palette": the four key colours of the colour scale's palette (at the minimum, one
// third, two thirds and the maximum), each on a colour button, and a preview strip of the colour
// table built from them. A chosen colour changes the palette at once (paletteChanged); the
// dialog has no OK or Cancel, closing it keeps the keys.
//
// Colours are Windows colour values 0x00BBGGRR.

#include "numerics/arrays.h"

#include <QDialog>

#include <array>

class QLabel;

namespace kv {

class ColorButton;

class Tgradfrmsetup : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 161;
    static constexpr int kPreviewHeight = 17;
    // Blue, green, yellow, red (the colour scale's default, from the minimum to the maximum).
    static arofintM defaultKeys();

    // The dialog edits `keys` in place; a palette of other than four keys is reset to the
    // default first.
    explicit Tgradfrmsetup(arofintM& keys, QWidget* parent = nullptr);

    ColorButton* keyButton(int index) const { return m_buttons[static_cast<size_t>(index)]; }
    // The preview strip: column i in the table colour at round((n - 1)·i / (width - 1)).
    QImage preview() const;

signals:
    void paletteChanged(const kv::arofintM& keys);

private:
    void drawPreview();

    arofintM& m_keys;
    std::array<ColorButton*, 4> m_buttons{};
    QLabel* m_image1 = nullptr;
};

} // namespace kv
