/*
 * Edits the caller's palette keys through a reference, so the array passed in must outlive the
 * dialog. The constructor first replaces a palette that does not have exactly four keys with the
 * default, then builds one colour button per key. Choosing a colour writes it into the referenced
 * array, redraws the preview and emits paletteChanged with the whole array. preview() interpolates
 * a colour table of ColorScale::kSteps entries from the keys and paints it as one vertical line
 * per pixel column.
 */
#include "dialogs/tgradfrmsetup.h"

#include "dialogs/colorbutton.h"
#include "dialogs/framedlabel.h"
#include "numerics/colors.h"
#include "numerics/numbers.h"
#include "section/colorscale.h"
#include "section/shapestyle.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace kv {

arofintM Tgradfrmsetup::defaultKeys() {
    return ColorScale::defaultPalette();
}

Tgradfrmsetup::Tgradfrmsetup(arofintM& keys, QWidget* parent) : QDialog(parent), m_keys(keys) {
    setObjectName(QStringLiteral("gradfrmsetup"));
    setWindowTitle(QStringLiteral("Gradational palette"));
    setWindowFlags(Qt::Tool);
    resize(204, 237);
    // Resetting first guarantees that the m_keys[i] reads for i = 0..3 below stay in range.
    if (m_keys.size() != 4) m_keys = defaultKeys();

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* names[4] = {"PSMinContour", "PScontour1_3", "PScontour2_3", "PSMaxContour"};
    const QString captions[4] = {QStringLiteral("  Min color"), QStringLiteral("  1/3 color"),
                                 QStringLiteral("  2/3 color"), QStringLiteral("  Max color")};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(makeFramedLabel(captions[i], this), i, 0);
        auto* button = new ColorButton(this);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setColor(m_keys[static_cast<size_t>(i)]);
        // i is captured by value, so each button writes only its own key.
        connect(button, &ColorButton::colorChosen, this, [this, i](std::int32_t c) {
            m_keys[static_cast<size_t>(i)] = c;
            drawPreview();
            emit paletteChanged(m_keys);
        });
        grid->addWidget(button, i, 1);
        m_buttons[static_cast<size_t>(i)] = button;
    }
    layout->addLayout(grid);
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setFixedSize(kPreviewWidth, kPreviewHeight);
    layout->addWidget(m_image1, 0, Qt::AlignHCenter);
    drawPreview();
}

QImage Tgradfrmsetup::preview() const {
    const arofintM table = InterpolateColors(ColorScale::kSteps, m_keys, 3, [](std::int32_t c) {
        // Each key is converted to a QColor and back before interpolation, so the table is built
        // from the colour values as Qt represents them.
        return QColorToWinColor(WinColorToQColor(c));
    });
    // Every column is drawn over the full height below, so no pixel of the uninitialised image is
    // left unset.
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    QPainter p(&image);
    const double last = static_cast<double>(table.size() - 1);
    for (int i = 0; i < kPreviewWidth; ++i) {
        // Maps column i onto the table with half-even rounding, so column 0 takes the first entry
        // and the last column the last; for a 100-entry table, column 80 gives 99 * 80 / 160 =
        // 49.5, which rounds to 50.
        const auto idx = static_cast<size_t>(RoundHalfEven(last * i / (kPreviewWidth - 1)));
        p.setPen(WinColorToQColor(table[idx]));
        p.drawLine(i, 0, i, kPreviewHeight - 1);
    }
    return image;
}

void Tgradfrmsetup::drawPreview() {
    m_image1->setPixmap(QPixmap::fromImage(preview()));
}

} // namespace kv
