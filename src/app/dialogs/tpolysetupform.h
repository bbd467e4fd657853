#pragma once
// "Section setup": the section view's margins (pixels), its four node-marker colours, the
// formats of its three work series ("Graphic editor") and the font of the shapes' labels.
// "Apply" stores the controls into the view and reloads them from it; "Close" applies and
// closes; "Default" puts the work series and the view settings back to their values at the
// view's construction (the right margin keeps its value). The series and font editors change
// the view as soon as they are closed with OK.

#include <QDialog>

class QSpinBox;

namespace kv {

class ColorButton;
class TPolygonChart;

class TPolysetupForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 445; // pixels
    static constexpr int kHeight = 241;
    static constexpr int kMaxMargin = 100; // pixels

    explicit TPolysetupForm(TPolygonChart* view, QWidget* parent = nullptr);

    // The controls from the view: margins and node colours.
    void loadFromView();
    // The margins and node colours of the controls into the view.
    void storeToView();

public slots:
    void applyClick();              // "Apply"
    void closeClick();              // "Close"
    void defaultClick();            // "Default"
    void editWorkSeries(int index); // 1..3
    void editLabelFont();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPolygonChart* m_view;
    QSpinBox* m_left = nullptr;
    QSpinBox* m_top = nullptr;
    QSpinBox* m_right = nullptr;
    QSpinBox* m_bottom = nullptr;
    ColorButton* m_external = nullptr;
    ColorButton* m_fixed = nullptr;
    ColorButton* m_internal = nullptr;
    ColorButton* m_border = nullptr;
};

} // namespace kv
