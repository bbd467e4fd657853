/*
 * Builds the Graphic editor from a copy of a series format. It has a Line group and a Point group,
 * each made of check boxes, colour buttons, one-decimal size boxes and style combos, and OK/Cancel
 * buttons wired to accept and reject. Nothing reaches the format while the dialog is open.
 * format() rebuilds the edited copy from the widgets on demand, starting from the stored copy so
 * that fields without a widget pass through unchanged.
 */
#include "dialogs/seriesformatdialog.h"

#include "dialogs/colorbutton.h"
#include "plot/stylenames.h"
#include "section/shapestyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include <array>

namespace kv {

namespace {

// Lists the captions in array order and selects the last item whose value equals current. When
// none matches, the first item stays selected, as a combo selects its first item when it is
// filled. format() turns the index back into a value through the same array, so the combo order
// and the array order must agree.
template <class T, size_t N>
QComboBox* makeCombo(const std::array<StyleName<T>, N>& items, T current, const char* name,
                     QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const StyleName<T>& item : items) {
        combo->addItem(QString::fromLatin1(item.caption));
        if (item.value == current) combo->setCurrentIndex(combo->count() - 1);
    }
    return combo;
}

// The range is 0 to maximum, with one decimal and steps of 0.5. setValue clamps and rounds the
// value, so a pen width of 25 shows 20 and a width of 0.37 shows 0.4.
QDoubleSpinBox* makeSize(double value, double maximum, const char* name, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, maximum);
    spin->setDecimals(1);
    spin->setSingleStep(0.5);
    spin->setValue(value);
    return spin;
}

// The QColor is turned into a Windows colour value for the button, and format() turns it back with
// WinColorToQColor.
ColorButton* makeColor(const QColor& c, const char* name, QWidget* parent) {
    auto* b = new ColorButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setColor(QColorToWinColor(c));
    return b;
}

} // namespace

SeriesFormatDialog::SeriesFormatDialog(const Format& format, QWidget* parent)
    : QDialog(parent), m_format(format) {
    setObjectName(QStringLiteral("SeriesFormatDialog"));
    setWindowTitle(QStringLiteral("Graphic editor"));

    auto* line = new QGroupBox(QStringLiteral("Line"), this);
    auto* lineForm = new QFormLayout(line);
    m_lineVisible = new QCheckBox(QStringLiteral("Visible"), line);
    m_lineVisible->setObjectName(QStringLiteral("lineVisible"));
    m_lineVisible->setChecked(format.lineVisible);
    m_lineColor = makeColor(format.pen.color(), "lineColor", line);
    m_lineWidth = makeSize(format.pen.widthF(), 20, "lineWidth", line);
    m_lineStyle = makeCombo(kPenStyleNames, format.pen.style(), "lineStyle", line);
    lineForm->addRow(m_lineVisible);
    lineForm->addRow(QStringLiteral("Color"), m_lineColor);
    lineForm->addRow(QStringLiteral("Width"), m_lineWidth);
    lineForm->addRow(QStringLiteral("Style"), m_lineStyle);

    auto* marker = new QGroupBox(QStringLiteral("Point"), this);
    auto* markerForm = new QFormLayout(marker);
    m_markerShape = makeCombo(kMarkerShapeNames, format.marker.shape, "markerShape", marker);
    m_markerWidth = makeSize(format.marker.horizSize, 50, "markerWidth", marker);
    m_markerHeight = makeSize(format.marker.vertSize, 50, "markerHeight", marker);
    m_markerBorder = makeColor(format.marker.pen.color(), "markerBorder", marker);
    m_markerFill = makeColor(format.marker.brush.color(), "markerFill", marker);
    m_markerFilled = new QCheckBox(QStringLiteral("Filled"), marker);
    m_markerFilled->setObjectName(QStringLiteral("markerFilled"));
    // Filled reflects whether the marker has a brush at all; the fill colour button shows the
    // brush colour either way.
    m_markerFilled->setChecked(format.marker.brush.style() != Qt::NoBrush);
    markerForm->addRow(QStringLiteral("Style"), m_markerShape);
    markerForm->addRow(QStringLiteral("Width"), m_markerWidth);
    markerForm->addRow(QStringLiteral("Height"), m_markerHeight);
    markerForm->addRow(QStringLiteral("Border"), m_markerBorder);
    markerForm->addRow(QStringLiteral("Fill"), m_markerFill);
    markerForm->addRow(m_markerFilled);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(line);
    layout->addWidget(marker);
    layout->addWidget(buttons);
}

SeriesFormatDialog::Format SeriesFormatDialog::format() const {
    Format f = m_format;
    f.lineVisible = m_lineVisible->isChecked();
    f.pen.setColor(WinColorToQColor(m_lineColor->color()));
    f.pen.setWidthF(m_lineWidth->value());
    f.pen.setStyle(kPenStyleNames[static_cast<size_t>(m_lineStyle->currentIndex())].value);
    f.marker.shape = kMarkerShapeNames[static_cast<size_t>(m_markerShape->currentIndex())].value;
    f.marker.horizSize = m_markerWidth->value();
    f.marker.vertSize = m_markerHeight->value();
    f.marker.pen.setColor(WinColorToQColor(m_markerBorder->color()));
    const QColor fill = WinColorToQColor(m_markerFill->color());
    // With Filled off the marker gets no brush, so the fill colour chosen on the button is not
    // carried into the returned format.
    f.marker.brush = m_markerFilled->isChecked() ? QBrush(fill) : QBrush(Qt::NoBrush);
    return f;
}

} // namespace kv
