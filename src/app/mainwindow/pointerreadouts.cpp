// The pointer read-outs in status panel 0 (over the upper chart and over the section view), the
// tip of the node under the pointer, and the drag of the magnetic observed curve (Alt and a
// click on it).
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
}

void Tmainform::chartPointerMoved(double x, double gravity, double magnetic) {
    m_panels[0]->setText(digits(1, x) + QLatin1Char(' ') + digits(1, gravity) + QLatin1Char(' ') +
                         digits(1, magnetic));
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
    m_curveDrag = true;
    m_curveDragIndex = index;
    // The nT axis holds still while the curve moves against it.
    m_chart->holdAxisRange(AxisId::Right, true);
}

void Tmainform::stopCurveDrag() {
    if (!m_curveDrag) return;
    m_curveDrag = false;
    m_curveDragIndex = -1;
    m_chart->holdAxisRange(AxisId::Right, false);
    // The misfit shown belongs to the curves shown.
    m_panels[1]->setText(text(CalcEps(m_survey).text));
}

void Tmainform::sectionPointerMoved(double x, double z) {
    QString s = digits(0, x) + QLatin1Char(' ') + digits(0, z);
    if (m_survey.topographyPresent) {
        const double depth = z - (m_survey.datum - TopographyHeight(m_survey.topography, x));
        s += QLatin1Char(' ') + digits(0, depth);
    }
    m_panels[0]->setText(s);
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
    m_nodeTipText = digits(0, node->x) + QLatin1Char(' ') + digits(0, node->z);
    QToolTip::showText(QCursor::pos(), m_nodeTipText, m_polygonChart);
}

} // namespace kv
