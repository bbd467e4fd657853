#pragma once
// Small editors of the look of a shape, as the model block stores it: the outline pen (colour,
// style, width, visible) and the fill brush (colour, style). Each edits a copy and hands it back
// only when the user accepts.

#include "io/styletext.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace kv {

class PenEditor : public QDialog {
    Q_OBJECT
public:
    explicit PenEditor(const PenText& pen, QWidget* parent = nullptr);
    PenText pen() const;
    // Opens the editor modally; the edited pen when accepted.
    static std::optional<PenText> edit(const PenText& pen, QWidget* parent);

private:
    PenText m_pen;
    QPushButton* m_color = nullptr;
    QComboBox* m_style = nullptr;
    QSpinBox* m_width = nullptr;
    QCheckBox* m_visible = nullptr;
};

class BrushEditor : public QDialog {
    Q_OBJECT
public:
    explicit BrushEditor(const BrushText& brush, QWidget* parent = nullptr);
    BrushText brush() const;
    static std::optional<BrushText> edit(const BrushText& brush, QWidget* parent);

private:
    BrushText m_brush;
    QPushButton* m_color = nullptr;
    QComboBox* m_style = nullptr;
};

} // namespace kv
