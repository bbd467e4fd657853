/*
 * Shows a colour as a framed swatch on a tool button and offers a pop-up made of one
 * QWidgetAction: a grid of preset buttons and an Other button. A preset click, or a valid colour
 * from the platform dialog, goes through chooseColor, which repaints the swatch with setColor and
 * then emits colorChosen. setColor on its own only repaints. Each pop-up button closes the menu
 * before choosing.
 */
#include "dialogs/colorbutton.h"

#include "section/shapestyle.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kv {

namespace {

// The frame is drawn at width−1 and height−1 so that it lies on the pixmap's last column and row:
// for the 48 by 14 button icon the rectangle covers pixels 0..47 and 0..13.
QIcon swatch(std::int32_t color, QSize size) {
    QPixmap pm(size);
    pm.fill(WinColorToQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pm);
}

} // namespace

const std::array<std::int32_t, ColorButton::kPresetRows * ColorButton::kPresetColumns>&
ColorButton::presetColors() {
    // Black, maroon, green, olive, navy; purple, teal, grey, silver, red; lime, yellow, blue,
    // fuchsia, aqua; white, money green, sky blue, cream, medium grey.
    static const std::array<std::int32_t, kPresetRows * kPresetColumns> colors{
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
        0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
        0xFFFF00, 0xFFFFFF, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0};
    return colors;
}

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent) {
    setIconSize(QSize(48, 14));
    setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    auto* grid = new QWidget(m_menu);
    auto* layout = new QVBoxLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* cells = new QGridLayout;
    cells->setSpacing(2);
    const auto& presets = presetColors();
    for (int i = 0; i < static_cast<int>(presets.size()); ++i) {
        auto* cell = new QToolButton(grid);
        cell->setObjectName(QStringLiteral("preset%1").arg(i));
        cell->setAutoRaise(true);
        cell->setIconSize(QSize(16, 16));
        const std::int32_t c = presets[static_cast<size_t>(i)];
        cell->setIcon(swatch(c, QSize(16, 16)));
        cell->setToolTip(WinColorToQColor(c).name());
        connect(cell, &QToolButton::clicked, this, [this, c] {
            m_menu->close();
            chooseColor(c);
        });
        // Preset i goes to row i / 5, column i % 5, so preset 7 sits in row 1, column 2, matching
        // the row-by-row order of presetColors().
        cells->addWidget(cell, i / kPresetColumns, i % kPresetColumns);
    }
    layout->addLayout(cells);
    auto* other = new QPushButton(QStringLiteral("&Other"), grid);
    other->setObjectName(QStringLiteral("Other"));
    connect(other, &QPushButton::clicked, this, [this] {
        m_menu->close();
        chooseOther();
    });
    layout->addWidget(other);
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(grid);
    m_menu->addAction(action);
    setMenu(m_menu);
    // Starts at colour 0, so the button has a swatch from the start, before any caller sets a
    // colour.
    setColor(0);
}

void ColorButton::setColor(std::int32_t color) {
    m_color = color;
    setIcon(swatch(color, iconSize()));
}

void ColorButton::chooseColor(std::int32_t color) {
    setColor(color);
    emit colorChosen(color);
}

void ColorButton::chooseOther() {
    const QColor c = QColorDialog::getColor(WinColorToQColor(m_color), this);
    // A cancelled dialog gives an invalid colour, and then nothing changes and nothing is emitted.
    if (c.isValid()) chooseColor(QColorToWinColor(c));
}

} // namespace kv
