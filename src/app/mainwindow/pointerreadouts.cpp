// The pointer read-outs in status panel 0 (over the upper chart and over the section view), the
// tip of the node under the pointer, and the drag of the magnetic observed curve (Alt and a
// left click on it, or a middle click; Esc puts it back).
#include "mainwindow/curvechart.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QCursor>
#include <QLabel>
#include <QToolTip>

#include <optional>

namespace kv {

namespace {
constexpr int kNodeTipDelay = 300; // ms the pointer rests on a node before its tip shows
} // namespace

void Tmainform::connectPointerReadOuts() {
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kNodeTipDelay);
    connect(&m_tipTimer, &QTimer::timeout, this, &Tmainform::showNodeTip);
    connect(m_polygonChart, &TPolygonChart::nodeHovered, this, &Tmainform::nodeHovered);
    connect(m_chart, &CurveChart::pointerMoved, this, &Tmainform::chartPointerMoved);
    connect(m_chart, &CurveChart::magneticPointGrabbed, this, &Tmainform::startCurveDrag);
    connect(m_chart, &CurveChart::curveReleased, this, &Tmainform::stopCurveDrag);
    connect(m_chart, &CurveChart::escapePressed, this, &Tmainform::cancelCurveDrag);
}

void Tmainform::chartPointerMoved(double x, double gravity, double magnetic) {
    // The values of the data sets present only (an axis without data is hidden).
    QString readOut = digits(1, x);
    if (m_survey.gravityPresent) readOut += QLatin1Char(' ') + digits(1, gravity);
    if (m_survey.magneticPresent) readOut += QLatin1Char(' ') + digits(1, magnetic);
    showReadOut(readOut);
    if (!m_curveDrag || m_curveDragIndex < 0 ||
        m_curveDragIndex >= static_cast<int>(m_survey.magnetic.size()))
        return;
    // The clicked point follows the pointer and the whole observed curve moves with it.
    const double shift =
        magnetic - m_survey.magnetic[static_cast<size_t>(m_curveDragIndex)].observed;
    for (ObservationRecord& r : m_survey.magnetic) r.observed += shift;
    drawObservedCurves();
}

void Tmainform::startCurveDrag(int index) {
    if (m_inversion) return; // the survey is the running inversion's until it ends
    m_curveDrag = true;
    m_curveDragIndex = index;
    m_curveDragStart.clear();
    for (const ObservationRecord& r : m_survey.magnetic) m_curveDragStart.push_back(r.observed);
    m_document->begin();
    m_chart->setFocus(Qt::MouseFocusReason);
    // The nT axis holds still while the curve moves against it.
    m_chart->holdAxisRange(AxisId::Right, true);
}

void Tmainform::cancelCurveDrag() {
    if (!m_curveDrag) return;
    for (size_t i = 0; i < m_survey.magnetic.size() && i < m_curveDragStart.size(); ++i)
        m_survey.magnetic[i].observed = m_curveDragStart[i];
    m_curveDragStart.clear(); // nothing moved now
    drawObservedCurves();
    stopCurveDrag();
}

void Tmainform::stopCurveDrag() {
    if (!m_curveDrag) return;
    m_curveDrag = false;
    m_curveDragIndex = -1;
    // One change of the document, however far the curve went on its way (none when it came
    // back to where it was); the calculated curves stay as they are.
    m_document->commit(QStringLiteral("Shift magnetic level"), SurveyDocument::Curves::Current);
    m_curveDragStart.clear();
    m_chart->holdAxisRange(AxisId::Right, false);
    // The misfit shown belongs to the curves shown.
    showMisfit();
}

void Tmainform::sectionPointerMoved(double x, double z) {
    // z as the depth axis labels it (elevation with real topo coordinates, else minus the depth),
    // then, with topography, the depth below the ground.
    QString s = digits(0, x) + QLatin1Char(' ') + digits(0, m_polygonChart->depthAxisValue(z));
    if (m_survey.topographyPresent) {
        const double depth = z - (m_survey.datum - TopographyHeight(m_survey.topography, x));
        s += QLatin1Char(' ') + digits(0, depth);
    }
    showReadOut(s);
}

void Tmainform::nodeHovered(int node) {
    m_tipNode = node;
    if (node < 0) {
        m_tipTimer.stop();
        m_nodeTipText.clear();
        QToolTip::hideText();
        return;
    }
    m_tipTimer.start();
}

void Tmainform::showNodeTip() {
    const std::optional<TPoint> node = m_polygonChart->nodePosition(m_tipNode);
    if (!node) return;
    m_nodeTipText =
        digits(0, node->x) + QLatin1Char(' ') + digits(0, m_polygonChart->depthAxisValue(node->z));
    QToolTip::showText(QCursor::pos(), m_nodeTipText, m_polygonChart);
}

} // namespace kv
