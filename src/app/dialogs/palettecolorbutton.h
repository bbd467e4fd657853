#pragma once
// A colour button: it shows its colour, and a click drops down a palette of 20 colours (4 rows
// of 5) with an "&Other" button that opens the colour dialog for any colour. Colours are
// Windows colour values 0x00BBGGRR.

#include <QToolButton>

#include <cstdint>

class QMenu;

namespace kv {

class PaletteColorButton : public QToolButton {
    Q_OBJECT
public:
    // The palette, row by row.
    static constexpr int kPaletteRows = 4;
    static constexpr int kPaletteColumns = 5;
    static const std::int32_t kPalette[kPaletteRows * kPaletteColumns];

    explicit PaletteColorButton(QWidget* parent = nullptr);

    std::int32_t color() const { return m_color; }
    void setColor(std::int32_t color);
    // The drop-down palette (for tests): its 20 colour buttons, then "&Other".
    QMenu* palette() const { return m_menu; }

signals:
    void colorChanged(std::int32_t color);

private:
    void pick(std::int32_t color);
    void pickOther();

    std::int32_t m_color = 0;
    QMenu* m_menu = nullptr;
};

} // namespace kv
