#pragma once
// A chart without a window: axes, series, legend and title, laid out into any rectangle and
// painted into any QPainter (screen, printer, image, SVG, PDF) by one routine, paint().
//
// Units: margins, marker sizes, pen widths and tick lengths are in the painter's logical pixels;
// fonts are in points and so follow the paint device's resolution. Series are drawn through
// PlotTransform (world -> logical pixels), never through a scaled painter, so pen widths do not
// grow with the data scale.
// Printing: scale the painter by (device dots per inch / 96) and pass a rectangle in those 96-dpi
// units; paint() sees the scale and keeps point sizes true on paper, so the page looks like the
// screen (lines and margins scale with the painter, type keeps its size in points).

#include "plot/plotaxis.h"
#include "plot/plotseries.h"
#include "plot/plottransform.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRectF>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

namespace kv {

struct LegendEntry {
    int series = -1;
    QRectF row;      // the whole entry
    QRectF checkBox; // empty when the legend has no check boxes
};

struct AxisLayout {
    bool shown = false;
    std::vector<double> ticks;
    QStringList labels;
    // Where each label is drawn; an empty rectangle for a label left out because it would run
    // into its neighbour.
    std::vector<QRectF> labelRects;
    QRectF titleRect;
};

// Everything paint() needs, computed for one rectangle and one paint device.
struct PlotLayout {
    QRectF rect;
    double fontScale = 1.0; // point sizes are multiplied by it (1 / the painter's scale)
    PlotTransform transform;
    std::array<AxisLayout, kAxisCount> axes;
    QRectF titleRect;
    QRectF legendRect;
    std::vector<LegendEntry> legend;
};

class Plot {
public:
    using Painter = std::function<void(QPainter&, const PlotTransform&)>;

    Plot();

    PlotAxis& axis(AxisId id) { return m_axes[static_cast<size_t>(id)]; }
    const PlotAxis& axis(AxisId id) const { return m_axes[static_cast<size_t>(id)]; }

    // Series in drawing order (the first at the bottom). References stay valid until the
    // series is removed.
    PlotSeries& addSeries(SeriesKind kind, const QString& title = {}, AxisId yAxis = AxisId::Left);
    int seriesCount() const { return static_cast<int>(m_series.size()); }
    PlotSeries& series(int i) { return *m_series.at(static_cast<size_t>(i)); }
    const PlotSeries& series(int i) const { return *m_series.at(static_cast<size_t>(i)); }
    void removeSeries(int i);
    void clearSeries() { m_series.clear(); }

    // Pixels between the outer rectangle and what the plot draws (axis labels, legend, title).
    QMargins margins() const { return m_margins; }
    void setMargins(const QMargins& m) { m_margins = m; }

    QString title() const { return m_title; } // font markup
    void setTitle(const QString& t) { m_title = t; }
    bool titleVisible() const { return m_titleVisible; }
    void setTitleVisible(bool v) { m_titleVisible = v; }
    QFont& titleFont() { return m_titleFont; }

    QColor background() const { return m_background; } // invalid: not filled
    void setBackground(const QColor& c) { m_background = c; }
    bool frameVisible() const { return m_frameVisible; }
    void setFrameVisible(bool v) { m_frameVisible = v; }

    bool legendVisible() const { return m_legendVisible; }
    void setLegendVisible(bool v) { m_legendVisible = v; }
    // The legend's check boxes show and hide series in the window; they are a control, so a
    // layout for any other device (a picture, a page) has none and lists the shown series only,
    // in a legend as wide as the window's (the plotting rectangle stays the window's).
    bool legendCheckBoxes() const { return m_legendCheckBoxes; }
    void setLegendCheckBoxes(bool v) { m_legendCheckBoxes = v; }
    QFont& legendFont() { return m_legendFont; }

    // Series are clipped to the plotting rectangle unless switched off (the section view lets
    // its shapes run over the frame); a marker whose centre lies inside is drawn whole, over the
    // frame if need be, so that the points at the ends of an axis are not cut in half.
    bool clipSeries() const { return m_clipSeries; }
    void setClipSeries(bool v) { m_clipSeries = v; }
    bool antialiasing() const { return m_antialiasing; }
    void setAntialiasing(bool v) { m_antialiasing = v; }

    // Points added to every font of the plot while it is drawn (bigger type for printouts).
    int fontSizeIncrease() const { return m_fontSizeIncrease; }
    void setFontSizeIncrease(int points) { m_fontSizeIncrease = points; }

    // Extra drawing: under the series (after the background), and over everything.
    void setBeforeSeriesPainter(Painter p) { m_beforeSeries = std::move(p); }
    void setAfterDrawPainter(Painter p) { m_afterDraw = std::move(p); }

    // The range an axis takes: its own, or for an automatic axis the extent of the visible
    // series drawn against it. Always minimum < maximum. An automatic axis shows a little more
    // when laid out (see markerRoom); the layout's transform holds the range shown.
    std::pair<double, double> effectiveRange(AxisId id) const;
    // Pixels an automatic axis leaves beyond the data extent at either end so that the markers
    // and line widths of the visible series drawn against it are not cut by the frame.
    double markerRoom(AxisId id) const;

    // Whether the layout changes with series i's data or look: its points set the range of an
    // automatic axis it is drawn against, or it may stand in the shown legend.
    bool layoutDependsOn(int i) const;

    // A font of the plot as drawn: with the size increase, and its point size times `scale`.
    QFont drawingFont(const QFont& f, double scale = 1.0) const;

    // Lays out for `device`; painterScale is the scale of the painter that will draw (fonts are
    // shrunk by it so that their point sizes hold on the device).
    PlotLayout layout(const QRectF& rect, const QPaintDevice* device,
                      double painterScale = 1.0) const;
    // Lays out for the painter's device and draws.
    void paint(QPainter& painter, const QRectF& rect) const;
    // Draws a layout made for the painter's device.
    void paint(QPainter& painter, const PlotLayout& layout) const;

private:
    void paintAxes(QPainter& painter, const PlotLayout& layout) const;
    void paintLegend(QPainter& painter, const PlotLayout& layout) const;

    std::array<PlotAxis, kAxisCount> m_axes;
    std::vector<std::unique_ptr<PlotSeries>> m_series;
    QMargins m_margins{10, 10, 10, 10};
    QString m_title;
    bool m_titleVisible = false;
    QFont m_titleFont;
    QColor m_background = Qt::white;
    bool m_frameVisible = true;
    bool m_legendVisible = false;
    bool m_legendCheckBoxes = true;
    QFont m_legendFont;
    bool m_clipSeries = true;
    bool m_antialiasing = true;
    int m_fontSizeIncrease = 0;
    Painter m_beforeSeries;
    Painter m_afterDraw;
};

} // namespace kv
