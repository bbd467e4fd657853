/*
 * Two small modal editors for the stored pen and brush of a shape. Each keeps a copy of the given
 * PenText or BrushText. Its colour button writes the chosen colour straight into that copy. The
 * other widgets are read only when pen() or brush() builds the result from the copy. The static
 * edit functions run the dialog and return the result only when it was accepted, otherwise
 * std::nullopt.
 */
#include "dialogs/styleeditors.h"

#include "section/shapestyle.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace kv {

namespace {

// A colour swatch for a button.
QIcon swatch(std::int32_t color) {
    // The swatch is 32 by 14 pixels, with its frame on the outermost pixels (0..31 and 0..13).
    QPixmap pm(32, 14);
    pm.fill(WinColorToQColor(color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// A sample of a brush pattern for the style list.
QIcon brushSample(std::int32_t style) {
    QPixmap pm(32, 14);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // The pattern is painted in black over the white ground, using the Qt pattern that
    // BrushPattern gives for the stored style index.
    p.fillRect(pm.rect(), QBrush(Qt::black, BrushPattern(style)));
    p.setPen(Qt::black);
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

// A button showing a colour; a click offers the colour dialog and keeps the colour chosen.
QPushButton* colorButton(std::int32_t& color, const char* name, QWidget* parent) {
    auto* button = new QPushButton(swatch(color), QString(), parent);
    button->setObjectName(QString::fromLatin1(name));
    // The lambda holds a reference to the caller's colour field, so that field must outlive the
    // button. Here the field is a member of the dialog that owns the button. A cancelled colour
    // dialog leaves both the colour and the swatch as they were.
    QObject::connect(button, &QPushButton::clicked, parent, [&color, button, parent] {
        const QColor c = QColorDialog::getColor(WinColorToQColor(color), parent);
        if (!c.isValid()) return;
        color = QColorToWinColor(c);
        button->setIcon(swatch(color));
    });
    return button;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

PenEditor::PenEditor(const PenText& pen, QWidget* parent) : QDialog(parent), m_pen(pen) {
    setWindowTitle(QStringLiteral("Pen"));
    setObjectName(QStringLiteral("PenEditor"));
    auto* form = new QFormLayout(this);
    m_color = colorButton(m_pen.color, "PenColor", this);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("PenStyle"));
    for (const char* name :
         {"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot", "Clear", "Inside frame"})
        m_style->addItem(QString::fromLatin1(name));
    // Style indexes follow the list order 0 to 6. A stored style outside that range is shown, and
    // after OK stored, as the nearest end: -1 becomes Solid and 9 becomes Inside frame.
    m_style->setCurrentIndex(std::clamp(pen.style, 0, m_style->count() - 1));
    m_width = new QSpinBox(this);
    m_width->setObjectName(QStringLiteral("PenWidth"));
    m_width->setRange(1, 20);
    // Width is held to 1..20 the same way, so a stored width of 0 comes back as 1 after OK even if
    // the user never touched it.
    m_width->setValue(std::clamp(pen.width, 1, 20));
    m_visible = new QCheckBox(QStringLiteral("Visible"), this);
    m_visible->setObjectName(QStringLiteral("PenVisible"));
    m_visible->setChecked(pen.visible != 0);
    form->addRow(QStringLiteral("Color"), m_color);
    form->addRow(QStringLiteral("Style"), m_style);
    form->addRow(QStringLiteral("Width"), m_width);
    form->addRow(m_visible);
    form->addRow(okCancel(this));
}

PenText PenEditor::pen() const {
    PenText p = m_pen;
    // The combo index is stored directly as the style, so the list above must keep the order of
    // the stored style numbers.
    p.style = m_style->currentIndex();
    p.width = m_width->value();
    p.visible = m_visible->isChecked() ? 1 : 0;
    return p;
}

std::optional<PenText> PenEditor::edit(const PenText& pen, QWidget* parent) {
    PenEditor editor(pen, parent);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.pen();
}

BrushEditor::BrushEditor(const BrushText& brush, QWidget* parent)
    : QDialog(parent), m_brush(brush) {
    setWindowTitle(QStringLiteral("Brush"));
    setObjectName(QStringLiteral("BrushEditor"));
    auto* form = new QFormLayout(this);
    m_color = colorButton(m_brush.color, "BrushColor", this);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("BrushStyle"));
    const char* names[] = {
        "Solid", "Clear",         "Horizontal", "Vertical", "Forward diagonal", "Backward diagonal",
        "Cross", "Diagonal cross"};
    for (int i = 0; i < 8; ++i) m_style->addItem(brushSample(i), QString::fromLatin1(names[i]));
    // There are eight styles, 0 to 7, clamped like the pen style; brushSample(i) draws the sample
    // for each one.
    m_style->setCurrentIndex(std::clamp(brush.style, 0, 7));
    form->addRow(QStringLiteral("Color"), m_color);
    form->addRow(QStringLiteral("Style"), m_style);
    form->addRow(okCancel(this));
}

BrushText BrushEditor::brush() const {
    BrushText b = m_brush;
    // The colour is already in m_brush from the colour button, so only the style is read here.
    b.style = m_style->currentIndex();
    return b;
}

std::optional<BrushText> BrushEditor::edit(const BrushText& brush, QWidget* parent) {
    BrushEditor editor(brush, parent);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.brush();
}

} // namespace kv
