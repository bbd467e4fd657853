#pragma once
// The upper chart of the main window: observed, calculated and previous curves of both fields
// against the profile coordinate x (m); gravity (mGal) on the left axis, the magnetic field (nT)
// on the right one. Six line series in a fixed order (CurveSeries). The chart reports the
// pointer and the mouse gestures; the main window owns the survey and decides what they do.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "plot/plotwidget.h"

#include <array>
#include <optional>

namespace kv {

// Index of each series of the upper chart.
enum CurveSeries : int {
    kGravityObserved = 0,
    kGravityCalculated = 1,
    kMagneticObserved = 2,
    kMagneticCalculated = 3,
    kGravityPrevious = 4,
    kMagneticPrevious = 5,
};
inline constexpr int kCurveSeriesCount = 6;

class CurveChart : public PlotWidget {
    Q_OBJECT
public:
    explicit CurveChart(QWidget* parent = nullptr);

    // Setting curves ends a zoom or pan of the chart's vertical axes: they follow the curves
    // again unless they were set by hand. The x range is shared with the section view (linked
    // bottom axes, see PlotWidget::linkXAxis) and stays zoomed until either chart is reset.
    // Series 0 and 2 from the observed values of the present data sets.
    void setObservedCurves(const Survey& survey);
    // Series 1, 3, 4 and 5 from the forward state's calculated and previous curves.
    void setCalculatedCurves(const ForwardState& state);
    void clearCurves();
    // The shared x range of both charts, as the section view shows it. A range other than the
    // one shown (another model box) ends a zoom or pan of the chart.
    void setXRange(double minimum, double maximum);
    // Title "gravity & magnetic field", "gravity field", "magnetic field" or nothing; the axis
    // of a data set that is not present is hidden unless the "Import" curve is drawn against it
    // (it is then titled "Import").
    void setDataTitle(bool gravity, bool magnetic);
    // Holds a vertical axis at the range it shows now, also through setXRange (while a curve
    // is dragged against it), or gives it back the automatic range it had before.
    void holdAxisRange(AxisId id, bool hold);

    // Pixels added to the chart's own margins (to line its plotting area up with another's).
    void setExtraMargins(const QMargins& extra);

    const PlotSeries& curve(int index) const { return plot().series(index); }

    // The "Import" curve: foreign data beside the fields, listed in the legend as "Import",
    // drawn after the six curves against the right axis (or the left one), which is shown. newImportCurve discards any earlier one
    // and gives the new one its default look: a red line with 1-pixel white circles and its
    // point labels as marks (black "Small Fonts" 7). fillImportCurve sets its points, the last
    // one labelled (the file's name at the curve's end).
    PlotSeries& newImportCurve(AxisId axis);
    void fillImportCurve(const arofcomplexM& points, const QString& lastLabel);
    void removeImportCurve();
    const PlotSeries* importCurve() const;

signals:
    // World coordinates under the pointer: x (m), the left-axis value (mGal) and the right-axis
    // value (nT).
    void pointerMoved(double x, double gravity, double magnetic);
    // A left click with Alt held, or a middle click, on a point of the observed magnetic curve.
    void magneticPointGrabbed(int index);
    // Esc while the chart has the keyboard (it takes it on a click).
    void escapePressed();
    // Any other click on a curve, and every release of a mouse button.
    void curveReleased();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshLegend();
    void updateAxes();
    void endZoom();
    void applyHolds();

    struct HeldAxis {
        double minimum, maximum;
        bool automatic; // before the hold
    };
    std::array<std::optional<HeldAxis>, kAxisCount> m_held;
    int m_importSeries = -1; // position of the import curve in the plot, -1 without one
    bool m_gravity = false;  // data sets present (setDataTitle)
    bool m_magnetic = false;
};

} // namespace kv
