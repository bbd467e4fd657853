/*
 * A tool button showing a colour swatch. Its pop-up is a grid of 20 flat palette buttons, with an
 * Other button spanning the row below them. Palette clicks and a valid colour from the colour
 * dialog both go through pick. pick hides the pop-up and, only when the colour differs from the
 * current one, updates the swatch and emits colorChanged. setColor repaints without a signal.
 */
#include "dialogs/palettecolorbutton.h"

#include "section/shapestyle.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidgetAction>

namespace kv {

namespace {

constexpr int kSwatchSize = 16; // pixels

QIcon swatch(std::int32_t color, QSize size) {
    QPixmap pm(size);
    pm.fill(WinColorToQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // The rectangle shrunk by one pixel on the right and bottom keeps the black frame on the
    // pixmap's last column and row instead of outside it.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

} // namespace

// The 16 colours of the Windows base palette and four more of its system palette.
const std::int32_t PaletteColorButton::kPalette[kPaletteRows * kPaletteColumns] = {
    0,        128,      32768,    32896,    8388608,  // black, maroon, green, olive, navy
    8388736,  8421376,  8421504,  12632256, 255,      // purple, teal, grey, silver, red
    65280,    65535,    16711680, 16711935, 16776960, // lime, yellow, blue, fuchsia, aqua
    16777215, 12639424, 15780518, 15793151, 10526884, // white, money green, sky blue, cream,
                                                      // medium grey
};

PaletteColorButton::PaletteColorButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(40, 14));
    m_menu = new QMenu(this);
    auto* grid = new QWidget(m_menu);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    for (int i = 0; i < kPaletteRows * kPaletteColumns; ++i) {
        const std::int32_t c = kPalette[i];
        auto* b = new QPushButton(grid);
        b->setObjectName(QStringLiteral("paletteColor%1").arg(i));
        b->setFlat(true);
        // Each cell is 22 by 22 pixels: the 16-pixel swatch plus 6 pixels of room for the flat
        // button around it.
        b->setFixedSize(kSwatchSize + 6, kSwatchSize + 6);
        b->setIconSize(QSize(kSwatchSize, kSwatchSize));
        b->setIcon(swatch(c, QSize(kSwatchSize, kSwatchSize)));
        b->setToolTip(WinColorToQColor(c).name());
        connect(b, &QPushButton::clicked, this, [this, c] { pick(c); });
        layout->addWidget(b, i / kPaletteColumns, i % kPaletteColumns);
    }
    auto* other = new QPushButton(QStringLiteral("&Other"), grid);
    other->setObjectName(QStringLiteral("paletteOther"));
    connect(other, &QPushButton::clicked, this, &PaletteColorButton::pickOther);
    // Other takes row kPaletteRows (4), directly under the last palette row, and spans all five
    // columns.
    layout->addWidget(other, kPaletteRows, 0, 1, kPaletteColumns);
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(grid);
    m_menu->addAction(action);
    setMenu(m_menu);
    setColor(0);
}

void PaletteColorButton::setColor(std::int32_t color) {
    m_color = color;
    setIcon(swatch(color, iconSize()));
}

void PaletteColorButton::pick(std::int32_t color) {
    m_menu->hide();
    // Picking the colour already shown emits nothing, also when that colour comes back from the
    // colour dialog.
    if (color == m_color) return;
    setColor(color);
    emit colorChanged(color);
}

void PaletteColorButton::pickOther() {
    // The pop-up is hidden before the modal colour dialog opens, so that the two are never on
    // screen together.
    m_menu->hide();
    const QColor c = QColorDialog::getColor(WinColorToQColor(m_color), this);
    if (c.isValid()) pick(QColorToWinColor(c));
}

} // namespace kv
