#pragma once
// "Graphic editor": the format of a line or point series (its line: shown, colour, width and
// style; its markers: shape, width and height, border colour and fill). It edits a copy; the
// caller takes format() after OK.

#include "section/tpolygonchart.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace kv {

class ColorButton;

class SeriesFormatDialog : public QDialog {
    Q_OBJECT
public:
    using Format = TPolygonChart::WorkSeriesFormat;

    explicit SeriesFormatDialog(const Format& format, QWidget* parent = nullptr);
    Format format() const;

private:
    Format m_format;
    QCheckBox* m_lineVisible = nullptr;
    ColorButton* m_lineColor = nullptr;
    QDoubleSpinBox* m_lineWidth = nullptr;
    QComboBox* m_lineStyle = nullptr;
    QComboBox* m_markerShape = nullptr;
    QDoubleSpinBox* m_markerWidth = nullptr;
    QDoubleSpinBox* m_markerHeight = nullptr;
    ColorButton* m_markerBorder = nullptr;
    ColorButton* m_markerFill = nullptr;
    QCheckBox* m_markerFilled = nullptr;
};

} // namespace kv
