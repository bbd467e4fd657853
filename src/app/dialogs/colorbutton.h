#pragma once
// A colour button: shows its colour; a click opens a 4 by 5 grid of preset colours and a button
// "&Other" (the platform's colour dialog). Choosing a colour sets it and announces it.
//
// Colours are Windows colour values 0x00BBGGRR (red + 256·green + 65536·blue).

#include <QToolButton>

#include <array>
#include <cstdint>

class QMenu;

namespace kv {

class ColorButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kPresetRows = 4;
    static constexpr int kPresetColumns = 5;
    // The preset grid, row by row: the twenty colours of the classic desktop palette.
    static const std::array<std::int32_t, kPresetRows * kPresetColumns>& presetColors();

    explicit ColorButton(QWidget* parent = nullptr);

    std::int32_t color() const { return m_color; }
    // Shows the colour; no colorChosen.
    void setColor(std::int32_t color);
    // The user's choice: sets the colour and emits colorChosen (also for the same colour).
    void chooseColor(std::int32_t color);
    // The pop-up with the grid (its buttons are named "preset0" .. "preset19", and "Other").
    QMenu* presetMenu() const { return m_menu; }

signals:
    void colorChosen(std::int32_t color);

private:
    void chooseOther();

    std::int32_t m_color = 0;
    QMenu* m_menu = nullptr;
};

} // namespace kv
