#include "section/tpolygonchart.h"

#include <QPainter>
#include <QResizeEvent>

namespace kv {

TPolygonChart::TPolygonChart(QWidget* parent) : QWidget(parent), m_plot(new PlotWidget(this)) {}
TPolygonChart::~TPolygonChart() = default;

ModelState& TPolygonChart::model() {
    return m_model;
}
const ModelState& TPolygonChart::model() const {
    return m_model;
}
void TPolygonChart::setModel(const ModelState& m) {
    m_model = m;
}
void TPolygonChart::NewModel(const arofcomplexM&, bool, double, double, double, double) {}
bool TPolygonChart::ChangeModelBox(bool, double, double, double, double) {
    return false;
}
void TPolygonChart::setObservationPoints(const arofcomplexM&, const arofcomplexM&) {}
void TPolygonChart::setColorBarMode(int mode) {
    m_colorBarMode = mode;
}
int TPolygonChart::colorBarMode() const {
    return m_colorBarMode;
}
bool TPolygonChart::setColorScaleRange(double, double) {
    return false;
}
void TPolygonChart::setPaletteColors(const arofintM&) {}
void TPolygonChart::setDepthLabelOffset(double, double) {}
void TPolygonChart::setDepthLabelFactor(double) {}
double TPolygonChart::depthLabelOffset() const {
    return 0;
}
double TPolygonChart::depthLabelFactor() const {
    return 1;
}
void TPolygonChart::setEqualScale(bool on) {
    m_equalScale = on;
}
void TPolygonChart::setZoomScroll(bool on) {
    m_zoomScroll = on;
}
bool TPolygonChart::isZoomed() const {
    return m_zoomScroll;
}
void TPolygonChart::setNodeColors(const NodeColors& c) {
    m_nodeColors = c;
}
QFont TPolygonChart::labelFont() const {
    return {};
}
void TPolygonChart::setLabelFont(const QFont&) {}
QMargins TPolygonChart::chartMargins() const {
    return {};
}
void TPolygonChart::setChartMargins(const QMargins&) {}
TPolygonChart::WorkSeriesFormat TPolygonChart::workSeriesFormat(int) const {
    return {};
}
void TPolygonChart::setWorkSeriesFormat(int, const WorkSeriesFormat&) {}
void TPolygonChart::restoreWorkSeriesDefaults() {}
void TPolygonChart::RebuildShapes() {}
void TPolygonChart::AddShape(int, int) {}
void TPolygonChart::RefreshShapes(const arofintM&, const arofintM&, const arofintM&) {}
void TPolygonChart::RefreshShapes() {}
int TPolygonChart::FindShapeOf(int, int) const {
    return -1;
}
void TPolygonChart::ApplyShapeStyle(int, int, int) {}
void TPolygonChart::StoreShapeStyle(int, int, int) {}
ShapeStyle TPolygonChart::shapeStyle(int) const {
    return {};
}
void TPolygonChart::setShapeStyle(int, const ShapeStyle&) {}
QString TPolygonChart::shapeLabel(int) const {
    return {};
}
int TPolygonChart::shapeCount() const {
    return 0;
}
void TPolygonChart::RebuildNodeMarkers() {}
std::int32_t TPolygonChart::ScaleColor(double) const {
    return 0;
}
void TPolygonChart::UpdateScales() {}
void TPolygonChart::FitWidthToScale(bool) {}
double TPolygonChart::ScreenDistance(const TPoint&, const TPoint&) {
    return 0;
}
void TPolygonChart::RaiseChangeModel() {
    emit changemodel();
}
void TPolygonChart::RebuildSurfaceMask() {}
PlotWidget* TPolygonChart::plotWidget() {
    return m_plot;
}
double TPolygonChart::sx() const {
    return m_sx;
}
double TPolygonChart::sz() const {
    return m_sz;
}
TPoint TPolygonChart::toWorld(QPointF) {
    return {};
}
QPointF TPolygonChart::toPixel(const TPoint&) {
    return {};
}
void TPolygonChart::paint(QPainter& p, const QRectF& rect) {
    m_plot->paint(p, rect);
}
bool TPolygonChart::eventFilter(QObject* watched, QEvent* event) {
    return QWidget::eventFilter(watched, event);
}
void TPolygonChart::resizeEvent(QResizeEvent* event) {
    m_plot->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace kv
