#pragma once
// The section view: the cross-section under the profile. It draws the survey document's live
// polygon model (document/surveydocument.h) on the in-house plot component as filled shapes with
// labels, node markers, a white mask above the ground surface, the observation points and an
// optional colour bar of density or susceptibility.
//
// The view draws and delegates: the shapes, their looks, the node markers and the mask are kept
// in step with the model by SectionShapes (sectionshapes.h), the colours of the colour bar by
// ColorScale (colorscale.h), and model changes are the core's operations (model/). The editing
// modes drive the view from the section editor beside it (sectioneditor.h, one tool class per
// family of modes in section/tools/); the view hands it its mouse events and keeps the operations
// of the editing modes as its own, delegating.
//
// Frames and units: x along the profile on the bottom axis, z depth (m, growing downward) on the
// inverted left axis. Colours handed in and out are Windows colour values 0x00BBGGRR
// (red + 256·green + 65536·blue). Scale factors are pixels per metre.
//
// Drawing layers, first at the bottom (positions in plotWidget()->plot()):
//   0 shapes, 1 node markers, 2 work series 2 (rubber band), 3 work series 1 (picks),
//   4 surface mask, 5 work series 3, 6 observation points.

#include "document/surveydocument.h"
#include "model/model.h"
#include "numerics/arrays.h"
#include "plot/plotseries.h"
#include "plot/plotwidget.h"
#include "section/colorscale.h"
#include "section/sectionoverlay.h"
#include "section/sectioneditor.h"
#include "section/sectionshapes.h"
#include "section/shapestyle.h"

#include <functional>

#include <QFont>
#include <QMargins>
#include <QPen>
#include <QWidget>

#include <functional>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QMouseEvent;
class QPainter;

namespace kv {

class TBsetup;

class TPolygonChart : public QWidget {
    Q_OBJECT
public:
    // Positions of the drawing layers in the plot, in drawing order.
    enum Layer : int {
        kShapesLayer = 0,
        kNodeLayer = 1,
        kWork2Layer = 2,
        kWork1Layer = 3,
        kMaskLayer = 4,
        kWork3Layer = 5,
        kObservationLayer = 6,
    };

    // Colour-bar modes.
    enum ColorBarMode : int { kColorBarNone = 0, kColorBarGravity = 1, kColorBarMagnetic = 2 };

    static constexpr int kPaletteSteps = ColorScale::kSteps; // the table has kPaletteSteps + 1

    // Node marker colours (sectionshapes.h).
    using NodeColors = kv::NodeColors;

    // The look of a work series (line, markers) as the section setup edits it.
    struct WorkSeriesFormat {
        QPen pen;
        bool lineVisible = true;
        MarkerStyle marker;
    };

    // The view draws the model of `document`; without one it keeps a document of its own.
    explicit TPolygonChart(QWidget* parent = nullptr, SurveyDocument* document = nullptr);
    ~TPolygonChart() override;

    SurveyDocument& document() { return *m_document; }
    const SurveyDocument& document() const { return *m_document; }
    // The document's live model (bodies, nodes, box, topography, spare pair, present flag).
    // Changes made through the reference are drawn after RebuildShapes() and reach the history
    // by the document's commit.
    ModelState& model();
    const ModelState& model() const;
    const ModelBox& modelBox() const { return model().box; }
    // Position of a node of the model, nullopt for an index outside it.
    std::optional<TPoint> nodePosition(int node) const;
    // Replaces the whole model (after reading a model block): axes set to its box, shapes
    // rebuilt, redrawn; the document's history starts again from it.
    // A new model; `beforeShapes`, when given, runs once the document holds it and before the
    // section builds its shapes (the window's first calculation of an opened survey).
    void setModel(ModelState m, const std::function<void()>& beforeShapes = {});
    // The new-model operation: box set, nodes 0..3 and the ground-surface nodes and the
    // background body built, model present, axes set to the box, redrawn. The main window passes
    // top = 0.
    void NewModel(const arofcomplexM& topo, bool topoPresent, double bottom, double top,
                  double right, double left);
    // Change of the model box. Bounds that the free nodes do not fit keep their old values
    // (`top` is never changed); unless skipRebuild is set the background ring and the
    // ground-surface nodes are rebuilt for the new box. Then the axes follow the box, the border
    // nodes move onto it, the scale factors are recomputed and the shapes redrawn. False when no
    // model is present or the request was refused as a whole (nothing changed).
    bool ChangeModelBox(bool skipRebuild, double bottom, double top, double right, double left);
    bool ChangeModelBox(bool skipRebuild, const ModelBox& box); // box.top is not read

    // Observation points drawn in the section: gravity and magnetic (x, z) points, in metres.
    void setObservationPoints(const arofcomplexM& gravity, const arofcomplexM& magnetic);

    // Colour bar: 0 none, 1 gravity (shapes coloured by density, g/cm³), 2 magnetic (by
    // susceptibility, 10⁻⁵ CGS). Setting it rebuilds the shapes; other values are ignored.
    void setColorBarMode(int mode);
    int colorBarMode() const;
    // The quantity the colour scale's range belongs to: susceptibility in mode 2, density
    // otherwise. Density and susceptibility keep separate ranges.
    enum ColorQuantity : int { kColorDensity = 0, kColorSuscept = 1 };
    int colorQuantity() const;
    // Range of the colour scale of the current quantity. Until the user sets one it is the
    // model's own range of that quantity (over every drawn ring), followed at every rebuild of
    // the shapes. A range set here is kept for that quantity alone, as typed (a minimum above
    // the maximum turns the scale round). Refused (false, nothing changed) unless both are
    // finite and differ. Rebuilds the colour table and the shapes.
    bool setColorScaleRange(double minimum, double maximum);
    // The current quantity's range follows the model again.
    void followModelColorRange();
    bool colorScaleFollowsModel() const;
    double colorScaleMinimum() const { return m_colorScale.minimum(); }
    double colorScaleMaximum() const { return m_colorScale.maximum(); }
    // Smallest and largest value of the quantity over the drawn rings (the range a scale that
    // follows the model takes; a single value is widened a little either side); nullopt when no
    // ring holds a number.
    std::optional<std::pair<double, double>> modelColorRange(int quantity) const;
    // The bar's title as the reader sees it: the quantity's symbol and unit ("σ, g/cm³",
    // "χ, 10⁻⁵ CGS").
    static QString colorBarTitle(int quantity);
    // Key colours of the palette from the minimum to the maximum (defaults blue, green, yellow,
    // red); the colour table is rebuilt from them and the shapes redrawn. An empty list is
    // ignored.
    void setPaletteColors(const arofintM& keys);
    // The palette's key colours alone ("Gradational palette"): the colour table and the shapes
    // keep their colours until the next setPaletteColors or setColorScaleRange.
    void setPaletteKeys(const arofintM& keys) { m_colorScale.setKeys(keys); }
    const arofintM& paletteColors() const { return m_colorScale.palette(); }
    const arofintM& colorTable() const { return m_colorScale.table(); }
    int barWidth() const { return m_colorScale.barWidth(); }
    int barGap() const { return m_colorScale.barGap(); }

    // Depth-axis labels ("Real topo coordinates"): a tick at depth z is labelled
    // (z + offset) * factor. The main window sets factor -1 once and offset to minus the highest
    // survey elevation, so that the labels read as elevations.
    void setDepthLabelOffset(double offset, double factor = 1.0);
    void setDepthLabelFactor(double factor);
    double depthLabelOffset() const;
    double depthLabelFactor() const;
    // The number the depth axis shows at depth z: (z + offset) * factor. The pointer read-outs
    // use it, so that they read as the axis does.
    double depthAxisValue(double z) const;
    // Titles of the x axis and the depth axis (font markup, see plot/fontmarkup.h).
    void setAxisTitles(const QString& x, const QString& z);

    // "Equal scale": the depth axis is stretched so that a metre is as long on both axes.
    // Switching it off puts the depth-axis maximum back to the box's bottom. Both end with
    // UpdateScales.
    void setEqualScale(bool on);
    bool equalScale() const { return m_equalScale; }
    // "Zoom&&Scroll  Z": zooming (left drag down-right; a left drag up-left returns to the box)
    // and panning (right drag) with the mouse; editing is off while it is on. Switching it off
    // keeps the zoomed axes, so that a detail can be edited; NewModel, setModel and
    // ChangeModelBox put the axes back to the box.
    void setZoomScroll(bool on);
    bool isZoomed() const; // the zoom-and-scroll mode is on

    NodeColors nodeColors() const { return m_shapes.nodeColors(); }
    void setNodeColors(const NodeColors& c);
    // Font of the shapes' labels ("small fonts", 7 points at construction).
    QFont labelFont() const;
    void setLabelFont(const QFont& f);
    // Pixels around the plotting rectangle: left 25, top 1, right 70, bottom 10 at construction.
    // While a colour bar is shown the right margin widens, when it must, to hold the bar, its
    // values and its title (the setting stays as it is).
    QMargins chartMargins() const;
    void setChartMargins(const QMargins& m);
    // Work series 1, 2, 3 (index 1..3): their format, and the formats recorded at construction.
    WorkSeriesFormat workSeriesFormat(int index) const;
    void setWorkSeriesFormat(int index, const WorkSeriesFormat& f);
    void restoreWorkSeriesDefaults();

    // The view settings as one line of text (viewsettings.cpp): for each field a blank and the
    // field, " external fixed internal border left right top bottom font" (node colours as
    // Windows colour values, margins in pixels, the label font in the font text form of
    // section/fonttext.h).
    QString GetViewSettings() const;
    // Reads the fields the line has; a field that does not read keeps its setting, a line
    // without fields changes nothing. The right margin (field 6) is not read: it keeps its
    // current value.
    void SetViewSettings(const QString& text);
    // SetViewSettings of the line the view had at construction.
    void ResetViewSettings();
    // The line in the settings file (section "paramspolychart", key "common"); loading with
    // the current line as the default, so a missing key changes nothing.
    void SaveViewSettings(const QString& settingsPath) const;
    void LoadViewSettings(const QString& settingsPath);

    // The drawing of every ring except the background ring (0, 0), with fresh shape ids written
    // into the rings' `shapeid`; then the node markers and the surface mask.
    void RebuildShapes();
    // Appends the shape of ring (j, k) and rebuilds the node markers.
    void AddShape(int j, int k);
    // Redraws the listed shapes (parallel lists; a position of -1 is skipped) from their rings,
    // then the node markers.
    void RefreshShapes(const arofintM& bodies, const arofintM& subPolygons,
                       const arofintM& positions);
    // Redraws every ring's shape from its ring (positions found with FindShapeOf), then the
    // node markers. For changes that keep the rings (moved nodes, changed parameters).
    void RefreshShapes();
    // Position of the shape drawing ring (j, k), or -1.
    int FindShapeOf(int j, int k) const;
    // Sets the shape's look and label from the ring's parameters.
    void ApplyShapeStyle(int j, int k, int shape);
    // Writes the shape's look and label back into the ring's parameters (colour and brush only
    // while no colour bar is shown).
    void StoreShapeStyle(int j, int k, int shape);
    // The look of a shape as the Body parameters dialog edits it; setting it redraws the shape
    // (the ring's parameters follow with StoreShapeStyle).
    ShapeStyle shapeStyle(int shape) const;
    void setShapeStyle(int shape, const ShapeStyle& style);
    QString shapeLabel(int shape) const;
    int shapeCount() const;
    void RebuildNodeMarkers();
    // Node index of each node marker, in marker order (the "ind1" list).
    const arofintM& markerNodes() const { return m_shapes.markerNodes(); }

    // Colour of a value on the colour scale: the minimum takes the first key colour ("Min
    // color"), the maximum the last; values outside are clamped.
    std::int32_t ScaleColor(double v) const;

    // Equal-scale stretch of the depth axis (when on and not zooming) and the scale factors.
    void UpdateScales();
    // fillPane: the view fills its pane; otherwise it stays at the left of its pane with the
    // width at which a metre is as long across as down. Ends with UpdateScales.
    void FitWidthToScale(bool fillPane);
    // Distance of two world points in pixels on the current axes.
    double ScreenDistance(const TPoint& p, const TPoint& q);
    // Announces a completed model change (signal changemodel).
    void RaiseChangeModel();

    // The document's history seen from the view. PushUndo commits the live model as a change
    // ("Change"); Undo brings back the state before the newest one and Redo the one the last
    // undo left; both redraw and return true when they brought a state back. Reading a model
    // (setModel) and NewModel start the history again.
    void PushUndo();
    bool Undo();
    bool Redo();
    bool canRedo() const { return m_document->canRedo(); }
    bool canUndo() const { return m_document->canUndo(); }

    void RebuildSurfaceMask();

    // Axis menu (right click on an axis with Shift held): "Options" edits the axis range,
    // "Default" puts the axis back to its settings at construction, "Fix" switches its automatic
    // range off. Each ends with followAxes().
    enum class AxisCommand { Options, Default, Fix };
    void axisCommand(AxisId axis, AxisCommand command);
    // The model box follows the axes (left, right from the bottom axis, top, bottom from the
    // depth axis; the background rebuilt), then UpdateScales.
    void followAxes();

    // The x range shown (the bottom axis'), in metres; minimum < maximum.
    std::pair<double, double> xRange() const;
    // The plotting rectangle in the view's pixels.
    QRectF plottingRect();

    PlotWidget* plotWidget();
    // "vertical exaggeration V" (V = sz / sx) while a metre is drawn longer or shorter down
    // than across; empty at equal scale. The view writes it in its plotting area's corner.
    QString exaggerationText();
    static QString exaggerationText(const PlotTransform& t);
    double sx() const; // pixels per metre along x
    double sz() const; // pixels per metre along z
    // World position under a pixel of the view and back.
    TPoint toWorld(QPointF pixel);
    QPointF toPixel(const TPoint& p);
    // Draws the whole section (colour bar included) into any painter (printing, pictures).
    void paint(QPainter& p, const QRectF& rect);
    // Borehole logs and imported pictures drawn with the section (sectionoverlay.h). Every change
    // through the reference repaints the view.
    SectionOverlay& overlay() { return m_overlay; }

    QSize sizeHint() const override { return {640, 300}; }

    // ---- editing (sectioneditor.h) ----
    // The mode number (-1 none, 0 .. 12) the main window stores before it calls SetEditMode.
    int editMode() const;
    void setEditModeNumber(int mode);
    // Resets the gesture for the stored mode (an open gesture's changes are undone).
    void SetEditMode();
    // Undoes an open gesture's changes and clears it.
    void CancelGesture();
    // One step of the gesture in `mode` at world position p; true when the caller commits.
    bool EditStep(int mode, EditPhase phase, EditButton button, TPoint p);
    // Something is picked, drawn or dragged.
    bool gestureOpen() const;
    // While locked, mouse presses do not edit (an inversion is running).
    void setEditingLocked(bool locked);
    bool editingLocked() const;
    SectionEditor& editor() { return *m_editor; }
    // The double click of the main window inside the plotting area: the Body parameters of the
    // ring under the last pointer position; false when there is none.
    bool DoubleClick();
    // The last pointer position in world coordinates.
    TPoint pointerWorld() const;
    // The mode changed while the pointer rests over the view (a modifier key): the new mode's
    // hover at the last pointer position, as a move there would give, so that its pick is shown
    // and a press picks without a move first. Nothing while the pointer is elsewhere.
    void hoverAgain();

    // Work series 1 (picks) and 2 (rubber band); the shapes' series.
    PlotSeries& workSeries(int index);
    const PlotSeries& workSeries(int index) const;
    PlotSeries& shapeSeries() { return layer(kShapesLayer); }
    const PlotSeries& shapeSeries() const { return layer(kShapesLayer); }

signals:
    // A drag moved nodes of the live model (not yet committed).
    void dragStepped();
    // A drag ended by a commit, a refusal or a cancel.
    void dragEnded();
    void changemodel(); // after every completed change, UnDo and Redo
    void pointerMoved(double x, double z, bool inside); // model coordinates under the pointer;
                                                        // inside: within the plotting rectangle
    void nodeHovered(int node);                         // node marker under the pointer, -1 none
    void undoStateChanged(); // the history changed (a commit, an undo, a redo)
    // An edit was refused and the model went back to the last commit; the note says why
    // ("Not placed: edges would cross").
    void editRefused(const QString& note);
    // The x range was set anew (to the model box, or by the axis menu). Zooms and pans of the
    // view reach a chart linked to it (PlotWidget::linkXAxis) without it.
    void xRangeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlotSeries& layer(Layer l);
    const PlotSeries& layer(Layer l) const;
    void setAxesToBox();
    void paintColorBar(QPainter& p, const PlotTransform& t) const;
    void applyColorRange();
    void applyMargins();
    void paintExaggeration(QPainter& p, const PlotTransform& t) const;
    void syncPlotGeometry();
    void pointerMove(QPointF pos);
    void editorPress(const QMouseEvent* e);
    void editorRelease(const QMouseEvent* e);
    bool axisMenuAt(QPointF pos, QPoint globalPos);
    void documentChanged();
    void documentReverted();
    bool editAxisRange(AxisId axis);

    PlotWidget* m_plot = nullptr;
    std::unique_ptr<SurveyDocument> m_ownDocument; // when none was given
    SurveyDocument* m_document = nullptr;
    ModelBox m_axesBox; // the box the axes were last set to
    SectionShapes m_shapes;
    ColorScale m_colorScale;
    SectionOverlay m_overlay;
    int m_colorBarMode = kColorBarNone;
    struct ColorRange {
        double minimum = -10.0;
        double maximum = 10.0;
        bool set = false; // by the user; otherwise the model's range
    };
    std::array<ColorRange, 2> m_colorRanges; // density, susceptibility
    QMargins m_margins;                      // as set; the plot's right one may be wider

    bool m_equalScale = false;
    bool m_zoomScroll = false;
    double m_sx = 1.0;
    double m_sz = 1.0;
    std::array<WorkSeriesFormat, 3> m_workDefaults;
    QString m_defaultViewSettings;
    std::array<PlotAxis, kAxisCount> m_axisDefaults;
    int m_hoveredNode = -1;
    std::unique_ptr<SectionEditor> m_editor;
    TPoint m_pointer{};             // last pointer position, world
    TBsetup* m_bodySetup = nullptr; // "Body parameters", made when first needed
};

} // namespace kv
