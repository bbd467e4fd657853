/*
 * Lays out and paints an x–y chart with a left, a right and a bottom axis, a title and a legend
 * column. layout() first takes the title and the legend off the rectangle. It then settles the
 * plotting rectangle in up to four rounds, because the side space needs the tick labels, the ticks
 * need the axis lengths and the lengths need the side space. It returns a PlotLayout holding the
 * transform, ticks, label boxes, title boxes and legend rows. paint() draws from such a layout,
 * and every font passes through drawingFont with the layout's fontScale, so layout and painting
 * measure text the same way.
 */
#include "plot/plot.h"

#include "plot/fontmarkup.h"
#include "plot/plotpainter.h"
#include "plot/plotticks.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kLabelGap = 2.0; // between a tick's end and its label, pixels
constexpr double kTitleGap = 4.0; // between the labels and the axis title
// Padding inside the legend box: at its edges and between the check box, the symbol and the text.
constexpr double kLegendPad = 4.0;
constexpr double kLegendGap = 8.0; // between the legend and what lies left of it

QFont fontWithSize(double points) {
    QFont f;
    f.setPointSizeF(points);
    return f;
}

// labelMetrics in layout() is built in the order Left, Right, Bottom and read through index(id),
// so those ids must map to 0, 1, 2 in that order.
size_t index(AxisId id) {
    return static_cast<size_t>(id);
}

// Map of an axis over the pixel span [a, b] (a < b) of its side.
AxisMap makeMap(AxisId id, const PlotAxis& axis, std::pair<double, double> range, double a,
                double b) {
    AxisMap m;
    m.minimum = range.first;
    m.maximum = range.second;
    // Pixel rows grow downward: a normal vertical axis has its minimum at the bottom.
    const bool minAtHighPixel = isVertical(id) != axis.inverted;
    m.p0 = minAtHighPixel ? b : a;
    m.p1 = minAtHighPixel ? a : b;
    return m;
}

std::pair<double, double> axisSpan(const PlotAxis& axis, double from, double to) {
    const double len = to - from;
    // startPercent and endPercent cut a share of the side: from 100 to 300 with 10 and 60 gives
    // 120..220. Reversed percentages are swapped so that a < b, as makeMap expects.
    double a = from + len * axis.startPercent / 100.0;
    double b = from + len * axis.endPercent / 100.0;
    if (a > b) std::swap(a, b);
    return {a, b};
}

// An automatic range widened so that `room` pixels of an axis `length` pixels long lie beyond
// the data at either end.
std::pair<double, double> withRoom(std::pair<double, double> range, double room, double length) {
    // With no room, or an axis too short to keep data pixels after both margins, the range is
    // kept. Example: range 0..100 with room 5 on 210 pixels gives 100 / 200 = 0.5 per pixel, so
    // the range becomes -2.5..102.5.
    if (!(room > 0) || !(length > 2 * room + 1)) return range;
    const double perPixel = (range.second - range.first) / (length - 2 * room);
    return {range.first - room * perPixel, range.second + room * perPixel};
}

// Label texts of an axis' ticks, through its label offset and factor.
QStringList axisLabels(const PlotAxis& axis, const std::vector<double>& ticks) {
    // With no offset and a factor of one, the tick values are labelled directly.
    if (axis.labelOffset == 0.0 && axis.labelFactor == 1.0) return tickLabels(ticks);
    std::vector<double> shown;
    shown.reserve(ticks.size());
    // Example: a tick at 3 with offset 10 and factor -1 is labelled -13.
    for (double v : ticks) shown.push_back((v + axis.labelOffset) * axis.labelFactor);
    // The ticks sit on round shown values (shownAxisTicks), so the step gives the decimals.
    return tickLabels(shown, tickDecimals(shown));
}

// Ticks of an axis. With a label offset or factor the round values are chosen among the shown
// values (a depth axis labelled as elevations ticks at round elevations) and mapped back.
std::vector<double> shownAxisTicks(const PlotAxis& axis, bool vertical, const QFont& font,
                                   const QPaintDevice* device, double length, double lo,
                                   double hi) {
    // A zero factor cannot be mapped back, so it falls back to plain ticks like an axis with no
    // offset.
    if ((axis.labelOffset == 0.0 && axis.labelFactor == 1.0) || axis.labelFactor == 0.0)
        return axisTicks(vertical, font, device, length, lo, hi);
    // A negative factor makes the shown range come out reversed, hence the swap. Ticks are chosen
    // on the shown span and mapped back by t / factor - offset: shown -13 with offset 10 and
    // factor -1 gives 3.
    double a = (lo + axis.labelOffset) * axis.labelFactor;
    double b = (hi + axis.labelOffset) * axis.labelFactor;
    if (a > b) std::swap(a, b);
    std::vector<double> ticks = axisTicks(vertical, font, device, length, a, b);
    for (double& t : ticks) t = t / axis.labelFactor - axis.labelOffset;
    // A negative factor reverses the order of the mapped ticks, and sorting makes them ascend
    // again.
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

double maxLabelWidth(const QStringList& labels, const QFontMetricsF& fm) {
    double w = 0;
    for (const QString& s : labels) w = std::max(w, fm.horizontalAdvance(s));
    return w;
}

} // namespace

// Every axis starts with 8 pt labels and a 9 pt title, and only the right axis starts hidden.
Plot::Plot() : m_titleFont(fontWithSize(10)), m_legendFont(fontWithSize(8)) {
    for (PlotAxis& a : m_axes) {
        a.labelFont = fontWithSize(8);
        a.titleFont = fontWithSize(9);
    }
    axis(AxisId::Right).visible = false;
}

PlotSeries& Plot::addSeries(SeriesKind kind, const QString& title, AxisId yAxis) {
    auto s = std::make_unique<PlotSeries>();
    s->kind = kind;
    s->title = title;
    // The bottom axis cannot be a series' y axis, so Bottom is taken as Left.
    s->yAxis = yAxis == AxisId::Bottom ? AxisId::Left : yAxis;
    m_series.push_back(std::move(s));
    return *m_series.back();
}

void Plot::removeSeries(int i) {
    // An index out of range changes nothing.
    if (i < 0 || i >= seriesCount()) return;
    m_series.erase(m_series.begin() + i);
}

QFont Plot::drawingFont(const QFont& f, double scale) const {
    // With no increase and no scale, the font is returned as it is.
    if (m_fontSizeIncrease == 0 && scale == 1.0) return f;
    QFont g = f;
    if (f.pointSizeF() > 0) {
        // A point size gets the increase, is kept at one point or more, and is then scaled.
        // Example: 8 pt with increase 2 on a painter scaled by 2 gives max(1, 10) * 0.5 = 5 pt,
        // which the painter draws at 10 pt.
        g.setPointSizeF(std::max(1.0, f.pointSizeF() + m_fontSizeIncrease) * scale);
    } else if (f.pixelSize() > 0) {
        // Pixel sizes are in the painter's units and scale with it already.
        g.setPixelSize(std::max(1, f.pixelSize() + qRound(m_fontSizeIncrease * 96.0 / 72.0)));
    }
    return g;
}

// A fixed axis uses its stored minimum and maximum. An automatic one takes the union of the data
// ranges of visible series, and a vertical axis only of the series plotted against it. With no
// such series the stored values remain.
std::pair<double, double> Plot::effectiveRange(AxisId id) const {
    const PlotAxis& a = axis(id);
    double lo = a.minimum;
    double hi = a.maximum;
    if (a.automatic) {
        bool any = false;
        for (const auto& s : m_series) {
            if (!s->visible || (isVertical(id) && s->yAxis != id)) continue;
            const std::optional<DataRange> r = s->dataRange();
            if (!r) continue;
            const double rlo = isVertical(id) ? r->yMin : r->xMin;
            const double rhi = isVertical(id) ? r->yMax : r->xMax;
            lo = any ? std::min(lo, rlo) : rlo;
            hi = any ? std::max(hi, rhi) : rhi;
            any = true;
        }
    }
    // A range with an infinite or NaN end falls back to 0..1.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (lo > hi) std::swap(lo, hi);
    if (!(hi > lo)) {
        // A flat range is opened symmetrically so that the value sits mid-axis.
        const double d = std::max(std::abs(lo) * 0.05, 0.5);
        lo -= d;
        hi += d;
    }
    return {lo, hi};
}

double Plot::markerRoom(AxisId id) const {
    // Only an automatic axis gets room, so a fixed range is shown exactly. The room is the pixels
    // a visible series may draw past its data points: half the line width, or the marker size plus
    // half its outline and a pixel. Polygons add nothing.
    if (!axis(id).automatic) return 0.0;
    double room = 0.0;
    for (const auto& s : m_series) {
        if (!s->visible || s->kind == SeriesKind::Polygon || s->count() == 0) continue;
        if (isVertical(id) && s->yAxis != id) continue;
        if (s->kind != SeriesKind::Point && s->lineVisible)
            room = std::max(room, s->pen.widthF() / 2);
        if (s->marker.shape != MarkerShape::None) {
            const double size = isVertical(id) ? s->marker.vertSize : s->marker.horizSize;
            // The marker, its outline and a pixel of air.
            room = std::max(room, size + s->marker.pen.widthF() / 2 + 1);
        }
    }
    return room;
}

bool Plot::layoutDependsOn(int i) const {
    // The legend lists every titled series, and an automatic axis takes its range from the data,
    // so either makes series i affect the layout.
    if (m_legendVisible) return true;
    const PlotSeries& s = series(i);
    return axis(AxisId::Bottom).automatic || axis(s.yAxis).automatic;
}

PlotLayout Plot::layout(const QRectF& rect, const QPaintDevice* device, double painterScale) const {
    PlotLayout L;
    L.rect = rect;
    // fontScale undoes the painter's scale, so text measured here keeps its size on a scaled
    // painter. A non-positive scale is taken as 1.
    L.fontScale = painterScale > 0 ? 1.0 / painterScale : 1.0;
    QRectF r =
        rect.adjusted(m_margins.left(), m_margins.top(), -m_margins.right(), -m_margins.bottom());

    if (m_titleVisible && !m_title.isEmpty()) {
        const RichText t(m_title, drawingFont(m_titleFont, L.fontScale), device);
        // The title is centred over the rectangle inside the margins. Its height plus a gap is
        // taken off the top.
        L.titleRect = QRectF(r.center().x() - t.width() / 2, r.top(), t.width(), t.height());
        r.setTop(r.top() + t.height() + kTitleGap);
    }

    // Legend: a column at the right, beside the right axis.
    struct LegendRow {
        int series;
        double textWidth;
        double height;
    };
    std::vector<LegendRow> rows;
    double legendCheck = 0, legendSymbol = 0, legendWidth = 0, legendHeight = 0;
    // The check boxes are drawn only in the window. Elsewhere (a picture, a page) the legend lists
    // the shown series alone, and keeps the window's width, so that the plotting rectangle is the
    // window's and the charts' x axes line up as there.
    const bool checkBoxes = m_legendCheckBoxes && device && device->devType() == QInternal::Widget;
    if (m_legendVisible) {
        const QFont lf = drawingFont(m_legendFont, L.fontScale);
        const QFontMetricsF fm(lf, device);
        double textWidth = 0;
        bool any = false;
        for (int i = 0; i < seriesCount(); ++i) {
            // The column is sized for every legend title, hidden series included, so its width
            // matches the window's. Rows are only kept where they will be drawn.
            if (!series(i).showInLegend) continue;
            const RichText t(series(i).title, lf, device);
            textWidth = std::max(textWidth, t.width());
            any = true;
            // Without check boxes a hidden series would stand in the legend of a plot that
            // does not show it.
            if (!checkBoxes && !series(i).visible) continue;
            // Each row is the taller of one legend line and the title, plus two pixels.
            const double h = std::max(fm.height(), t.height()) + 2;
            rows.push_back({i, t.width(), h});
            legendHeight += h;
        }
        if (any) {
            // The check box column is reserved whenever m_legendCheckBoxes is set, even when
            // checkBoxes is false, for the same width reason.
            legendCheck = m_legendCheckBoxes ? std::round(fm.height() * 0.8) : 0;
            legendSymbol = std::round(fm.height() * 2);
            // Example with a 12 px line and 50 px of text: check 10 and symbol 24, so the width is
            // 4 + 10 + 4 + 24 + 4 + 50 + 4 = 100.
            legendWidth = kLegendPad + (m_legendCheckBoxes ? legendCheck + kLegendPad : 0) +
                          legendSymbol + kLegendPad + textWidth + kLegendPad;
            legendWidth = std::ceil(legendWidth);
            legendHeight = std::ceil(legendHeight + 2 * kLegendPad);
            // The legend takes the top right corner. Its top is moved to the plotting rectangle's
            // top once that is known.
            L.legendRect = QRectF(r.right() - legendWidth, r.top(), legendWidth, legendHeight);
            r.setRight(r.right() - legendWidth - kLegendGap);
        }
    }

    const PlotAxis& left = axis(AxisId::Left);
    const PlotAxis& right = axis(AxisId::Right);
    const PlotAxis& bottom = axis(AxisId::Bottom);
    std::array<std::pair<double, double>, kAxisCount> dataRanges;
    std::array<std::pair<double, double>, kAxisCount> ranges; // as shown, with marker room
    std::array<double, kAxisCount> room{};
    std::array<QFontMetricsF, kAxisCount> labelMetrics{
        QFontMetricsF(drawingFont(left.labelFont, L.fontScale), device),
        QFontMetricsF(drawingFont(right.labelFont, L.fontScale), device),
        QFontMetricsF(drawingFont(bottom.labelFont, L.fontScale), device)};
    std::array<RichText, kAxisCount> titles;
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        // dataRanges keep the ranges without marker room. ranges get the room in each round,
        // because the room in data units depends on the axis length in pixels.
        dataRanges[index(id)] = ranges[index(id)] = effectiveRange(id);
        room[index(id)] = markerRoom(id);
        L.axes[index(id)].shown = axis(id).visible;
        if (axis(id).visible && !axis(id).title.isEmpty()) {
            titles[index(id)] =
                RichText(axis(id).title, drawingFont(axis(id).titleFont, L.fontScale), device);
        }
    }

    // Room above and below the plotting rectangle. A vertical axis' end labels are centred on
    // their ticks and stick out by half a text height.
    double overhang = 0;
    for (AxisId id : {AxisId::Left, AxisId::Right}) {
        if (axis(id).visible && axis(id).labelsVisible) {
            overhang = std::max(overhang, labelMetrics[index(id)].height() / 2);
        }
    }
    double bottomSpace = 0;
    if (bottom.visible) {
        // Below the plot go the tick, a gap and the label line, then a gap and the title.
        bottomSpace = bottom.tickLength;
        if (bottom.labelsVisible)
            bottomSpace += kLabelGap + labelMetrics[index(AxisId::Bottom)].height();
        if (!titles[index(AxisId::Bottom)].isEmpty()) {
            bottomSpace += kLabelGap + titles[index(AxisId::Bottom)].height();
        }
    }
    // Top and bottom are fixed before the rounds. ceil and floor keep both edges on whole pixels
    // inside r.
    const double top = std::ceil(r.top() + overhang);
    const double bottomEdge = std::floor(r.bottom() - std::max(bottomSpace, overhang));

    // Room left and right depends on the label widths, which depend on the ticks, which depend
    // on the axis lengths: settle it in a few rounds.
    double leftEdge = r.left();
    double rightEdge = r.right();
    PlotTransform t;
    // Each round maps the axes onto the current rectangle, measures the label widths and how far
    // the bottom labels reach past the ends, and moves the side edges. It stops when a round after
    // the first leaves both edges unchanged, or after four rounds.
    for (int round = 0; round < 4; ++round) {
        QRectF plot(QPointF(leftEdge, top), QPointF(rightEdge, bottomEdge));
        // A rectangle squeezed below one pixel is kept at one pixel, so the axis spans never
        // shrink to nothing.
        if (plot.width() < 1) plot.setWidth(1);
        if (plot.height() < 1) plot.setHeight(1);
        t.setPlotRect(plot);

        std::array<double, 2> sideSpace{0, 0}; // left, right
        for (AxisId id : {AxisId::Left, AxisId::Right}) {
            const PlotAxis& a = axis(id);
            const auto [s0, s1] = axisSpan(a, plot.top(), plot.bottom());
            ranges[index(id)] = withRoom(dataRanges[index(id)], room[index(id)], s1 - s0);
            t.setAxis(id, makeMap(id, a, ranges[index(id)], s0, s1));
            AxisLayout& al = L.axes[index(id)];
            al.ticks.clear();
            al.labels.clear();
            if (!a.visible) continue;
            al.ticks = shownAxisTicks(a, true, drawingFont(a.labelFont, L.fontScale), device,
                                      s1 - s0, ranges[index(id)].first, ranges[index(id)].second);
            double space = a.tickLength;
            if (a.labelsVisible) {
                al.labels = axisLabels(a, al.ticks);
                space += kLabelGap + maxLabelWidth(al.labels, labelMetrics[index(id)]);
            }
            if (!titles[index(id)].isEmpty()) space += kTitleGap + titles[index(id)].height();
            // A side's space is tick, gap, widest label, gap and title height: 5 + 2 + 30 + 4 + 12
            // = 53 pixels.
            sideSpace[id == AxisId::Left ? 0 : 1] = space;
        }

        const auto [b0, b1] = axisSpan(bottom, plot.left(), plot.right());
        ranges[index(AxisId::Bottom)] =
            withRoom(dataRanges[index(AxisId::Bottom)], room[index(AxisId::Bottom)], b1 - b0);
        const AxisMap bottomMap =
            makeMap(AxisId::Bottom, bottom, ranges[index(AxisId::Bottom)], b0, b1);
        t.setAxis(AxisId::Bottom, bottomMap);
        AxisLayout& bl = L.axes[index(AxisId::Bottom)];
        bl.ticks.clear();
        bl.labels.clear();
        std::array<double, 2> bottomOverhang{0, 0};
        if (bottom.visible) {
            bl.ticks = shownAxisTicks(bottom, false, drawingFont(bottom.labelFont, L.fontScale),
                                      device, b1 - b0, ranges[index(AxisId::Bottom)].first,
                                      ranges[index(AxisId::Bottom)].second);
            if (bottom.labelsVisible) {
                bl.labels = axisLabels(bottom, bl.ticks);
                const QFontMetricsF& fm = labelMetrics[index(AxisId::Bottom)];
                for (size_t i = 0; i < bl.ticks.size(); ++i) {
                    const double p = bottomMap.toPixel(bl.ticks[i]);
                    const double half =
                        fm.horizontalAdvance(bl.labels[static_cast<qsizetype>(i)]) / 2;
                    // A label centred on a tick near an end can reach past the rectangle. A 40 px
                    // label whose tick sits on the left edge needs 20 px on that side.
                    bottomOverhang[0] = std::max(bottomOverhang[0], half - (p - plot.left()));
                    bottomOverhang[1] = std::max(bottomOverhang[1], half - (plot.right() - p));
                }
            }
        }

        // Each side takes the larger of the vertical axis' need and the bottom labels' overhang.
        const double newLeft = std::ceil(r.left() + std::max(sideSpace[0], bottomOverhang[0]));
        const double newRight = std::floor(r.right() - std::max(sideSpace[1], bottomOverhang[1]));
        // The first round starts from the bare rectangle, so its result is never taken as settled
        // without one more check.
        if (newLeft == leftEdge && newRight == rightEdge && round > 0) break;
        leftEdge = newLeft;
        rightEdge = newRight;
    }
    L.transform = t;
    L.transform.setFontScale(L.fontScale);
    const QRectF plot = t.plotRect();

    // Tick labels: beside a vertical axis, centred on their ticks under the bottom one.
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        AxisLayout& al = L.axes[index(id)];
        const PlotAxis& a = axis(id);
        if (!a.visible || !a.labelsVisible) continue;
        const QFontMetricsF& fm = labelMetrics[index(id)];
        const AxisMap& m = t.axis(id);
        QRectF previous;
        for (qsizetype i = 0; i < al.labels.size(); ++i) {
            // Labels sit on rounded tick pixels, as do the ticks drawn in paintAxes and the grid
            // lines.
            const double p = std::round(m.toPixel(al.ticks[static_cast<size_t>(i)]));
            const double w = fm.horizontalAdvance(al.labels[i]);
            QRectF box;
            if (id == AxisId::Left) {
                box = QRectF(plot.left() - a.tickLength - kLabelGap - w, p - fm.height() / 2, w,
                             fm.height());
            } else if (id == AxisId::Right) {
                box = QRectF(plot.right() + a.tickLength + kLabelGap, p - fm.height() / 2, w,
                             fm.height());
            } else {
                box = QRectF(p - w / 2, plot.bottom() + a.tickLength + kLabelGap, w, fm.height());
            }
            // A label that would run into the one before is left out (either direction).
            if (!previous.isNull() && box.intersects(previous.adjusted(-2, -1, 2, 1))) {
                box = QRectF();
            } else {
                previous = box;
            }
            // A label that is left out still gets a null box, so labelRects stays index-aligned
            // with ticks and labels. paintAxes skips the null boxes.
            al.labelRects.push_back(box);
        }
    }

    // Axis titles: outside the labels, centred on the axis span.
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const RichText& title = titles[index(id)];
        if (title.isEmpty()) continue;
        const PlotAxis& a = axis(id);
        const AxisLayout& al = L.axes[index(id)];
        const AxisMap& m = t.axis(id);
        // mid is the centre of the axis span in pixels, whichever end holds the minimum.
        const double mid = (m.p0 + m.p1) / 2;
        double offset = a.tickLength;
        if (a.labelsVisible) {
            // A vertical axis' title clears the widest label, while the bottom axis' title clears
            // one label line height.
            offset +=
                kLabelGap + (isVertical(id) ? maxLabelWidth(al.labels, labelMetrics[index(id)])
                                            : labelMetrics[index(id)].height());
        }
        if (id == AxisId::Left) {
            // A vertical title's box is height() wide and width() tall, the shape that
            // drawVertical fills.
            L.axes[index(id)].titleRect =
                QRectF(plot.left() - offset - kTitleGap - title.height(), mid - title.width() / 2,
                       title.height(), title.width());
        } else if (id == AxisId::Right) {
            L.axes[index(id)].titleRect =
                QRectF(plot.right() + offset + kTitleGap, mid - title.width() / 2, title.height(),
                       title.width());
        } else {
            L.axes[index(id)].titleRect =
                QRectF(mid - title.width() / 2, plot.bottom() + offset + kLabelGap, title.width(),
                       title.height());
        }
    }

    // Rows stack down from the legend's top pad, which is now level with the plot's top. Each
    // check box is square and centred in its row's height.
    if (!L.legendRect.isNull()) {
        L.legendRect.moveTop(plot.top());
        double y = L.legendRect.top() + kLegendPad;
        for (const LegendRow& row : rows) {
            LegendEntry e;
            e.series = row.series;
            e.row = QRectF(L.legendRect.left(), y, L.legendRect.width(), row.height);
            if (checkBoxes) {
                e.checkBox = QRectF(L.legendRect.left() + kLegendPad,
                                    std::round(y + (row.height - legendCheck) / 2), legendCheck,
                                    legendCheck);
            }
            L.legend.push_back(e);
            y += row.height;
        }
    }
    return L;
}

void Plot::paint(QPainter& painter, const QRectF& rect) const {
    const QTransform w = painter.worldTransform();
    // The painter's scale is the square root of the world transform's determinant: 2 for a uniform
    // 2× scale and 1 for a pure rotation. A singular transform falls back to 1.
    const double scale = std::sqrt(std::abs(w.m11() * w.m22() - w.m12() * w.m21()));
    paint(painter, layout(rect, painter.device(), scale > 0 ? scale : 1.0));
}

// Drawing order is background, grid, m_beforeSeries, series, marks, frame, axes, legend, title,
// then m_afterDraw. Each callback runs inside its own save and restore, so painter changes made
// there do not carry over.
void Plot::paint(QPainter& painter, const PlotLayout& L) const {
    const PlotTransform& t = L.transform;
    const QRectF plot = t.plotRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (m_background.isValid()) painter.fillRect(L.rect, m_background);

    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const PlotAxis& a = axis(id);
        if (!a.visible || !a.grid) continue;
        // A pen width of 0 is cosmetic: one pixel wide at any scale.
        painter.setPen(QPen(a.gridColor, 0, Qt::DotLine));
        for (double v : L.axes[index(id)].ticks) {
            const double p = std::round(t.axis(id).toPixel(v));
            if (isVertical(id)) {
                painter.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p));
            } else {
                painter.drawLine(QPointF(p, plot.top()), QPointF(p, plot.bottom()));
            }
        }
    }

    if (m_beforeSeries) {
        painter.save();
        m_beforeSeries(painter, t);
        painter.restore();
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
    for (const auto& s : m_series) {
        // Series get the plot rectangle to clip against. The painter's clip is set only after
        // them, so it applies to the marks.
        if (s->visible) drawSeries(painter, *s, t, m_clipSeries ? plot : QRectF());
    }
    if (m_clipSeries) painter.setClipRect(plot);
    for (const auto& s : m_series) {
        if (s->visible) drawSeriesMarks(painter, *s, t, drawingFont(s->marksFont, L.fontScale));
    }
    // Restoring here drops the clip before the frame and axes, which lie on the rectangle's edge
    // and outside it.
    painter.restore();

    if (m_frameVisible) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot);
    }
    paintAxes(painter, L);
    paintLegend(painter, L);

    if (m_titleVisible && !L.titleRect.isEmpty()) {
        painter.setPen(Qt::black);
        // The title is measured again on the painting device and drawn at the layout's top-left.
        RichText(m_title, drawingFont(m_titleFont, L.fontScale), painter.device())
            .draw(painter, L.titleRect.topLeft());
    }

    if (m_afterDraw) {
        painter.save();
        m_afterDraw(painter, t);
        painter.restore();
    }
    painter.restore();
}

void Plot::paintAxes(QPainter& painter, const PlotLayout& L) const {
    const PlotTransform& t = L.transform;
    const QRectF plot = t.plotRect();
    for (AxisId id : {AxisId::Left, AxisId::Right, AxisId::Bottom}) {
        const PlotAxis& a = axis(id);
        if (!a.visible) continue;
        const AxisLayout& al = L.axes[index(id)];
        const AxisMap& m = t.axis(id);
        const QFont font = drawingFont(a.labelFont, L.fontScale);
        const QFontMetricsF fm(font, painter.device());
        QPen pen(a.color, a.lineWidth);
        // Flat caps keep a thick axis line from running past the ends of its span.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double lo = std::min(m.p0, m.p1);
        const double hi = std::max(m.p0, m.p1);
        // The axis line lies on the plotting rectangle's edge.
        const double edge = id == AxisId::Left    ? plot.left()
                            : id == AxisId::Right ? plot.right()
                                                  : plot.bottom();
        if (isVertical(id)) {
            painter.drawLine(QPointF(edge, lo), QPointF(edge, hi));
        } else {
            painter.drawLine(QPointF(lo, edge), QPointF(hi, edge));
        }
        // Ticks point out of the plot: left on the left axis, right on the right, and down under
        // the bottom.
        const double dir = id == AxisId::Left ? -1.0 : 1.0; // outward
        painter.setPen(QPen(a.color, 1));
        painter.setFont(font);
        for (size_t i = 0; i < al.ticks.size(); ++i) {
            const double p = std::round(m.toPixel(al.ticks[i]));
            if (isVertical(id)) {
                painter.drawLine(QPointF(edge, p), QPointF(edge + dir * a.tickLength, p));
            } else {
                painter.drawLine(QPointF(p, edge), QPointF(p, edge + a.tickLength));
            }
            // Labels left out in layout get no text, but their ticks are still drawn.
            if (i >= al.labelRects.size() || al.labelRects[i].isNull()) continue;
            // Adding the ascent to the box's top puts the baseline where layout measured it.
            painter.drawText(al.labelRects[i].topLeft() + QPointF(0, fm.ascent()),
                             al.labels[static_cast<qsizetype>(i)]);
        }
        if (!a.title.isEmpty() && !al.titleRect.isEmpty()) {
            painter.setPen(a.color);
            const RichText title(a.title, drawingFont(a.titleFont, L.fontScale), painter.device());
            if (isVertical(id)) {
                title.drawVertical(painter, al.titleRect.topLeft());
            } else {
                title.draw(painter, al.titleRect.topLeft());
            }
        }
    }
}

void Plot::paintLegend(QPainter& painter, const PlotLayout& L) const {
    if (L.legend.empty()) return;
    const QFont font = drawingFont(m_legendFont, L.fontScale);
    const QFontMetricsF fm(font, painter.device());
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(L.legendRect);
    // Same metrics and rounding as legendSymbol in layout, so the symbol fits the width reserved
    // there.
    const double symbolWidth = std::round(fm.height() * 2);
    for (const LegendEntry& e : L.legend) {
        const PlotSeries& s = series(e.series);
        double x = e.row.left() + kLegendPad;
        if (!e.checkBox.isEmpty()) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::white);
            painter.drawRect(e.checkBox);
            if (s.visible) {
                // A tick mark: down-right then up-right.
                const QRectF c = e.checkBox.adjusted(2, 2, -2, -2);
                painter.setRenderHint(QPainter::Antialiasing, true);
                // The stroke grows with the box but stays at least 1.5 pixels.
                painter.setPen(QPen(Qt::black, std::max(1.5, c.width() / 5)));
                const QPointF pts[3] = {{c.left(), c.center().y()},
                                        {c.left() + c.width() * 0.4, c.bottom()},
                                        {c.right(), c.top()}};
                painter.drawPolyline(pts, 3);
            }
            x = e.checkBox.right() + kLegendPad;
        }
        const QRectF symbol(x, e.row.center().y() - fm.height() / 2, symbolWidth, fm.height());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
        drawLegendSymbol(painter, s, symbol);
        painter.restore();
        const RichText title(s.title, font, painter.device());
        // A series that is listed while hidden, which only happens with check boxes, gets a grey
        // title.
        painter.setPen(s.visible ? Qt::black : Qt::gray);
        title.draw(painter,
                   QPointF(symbol.right() + kLegendPad, e.row.center().y() - title.height() / 2));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

} // namespace kv
