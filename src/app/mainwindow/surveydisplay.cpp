// Showing the survey: the forward run and its curves, the two charts lined up on one x range,
// the observation points in the section and the refit of the section view.
#include "forward/surveysetup.h"
#include "mainwindow/curvechart.h"
#include "mainwindow/mainwindowtext.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QSplitter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

void Tmainform::runForward() {
    showForward(m_document->runForward());
}

void Tmainform::showForward(const ForwardReport& report) {
    showCurves();
    showMisfit();
    if (report.gravityProblem) showMessage(text(report.gravityProblem->message));
    if (report.magneticProblem) showMessage(text(report.magneticProblem->message));
}

void Tmainform::documentChanged(SurveyDocument::Curves curves) {
    // A state with another box brings the charts' common x range with it.
    if (!(modelBox() == m_shownBox)) {
        syncXRange();
        refitSection();
    }
    if (curves == SurveyDocument::Curves::Current) {
        showCurves();
        showMisfit();
    } else {
        PolygonChart1changemodel();
    }
}

void Tmainform::showMisfit() {
    const Misfit misfit = CalcEps(m_survey);
    m_panels[1]->setText(text(misfit.text));
    // The panel holds a bare number: the tip says which curve it measures.
    QStringList fields;
    if (!misfit.text.empty() && misfit.magnetic)
        fields << QStringLiteral("magnetic %1 %").arg(digits(0, *misfit.magnetic));
    if (!misfit.text.empty() && misfit.gravity)
        fields << QStringLiteral("gravity %1 %").arg(digits(0, *misfit.gravity));
    QString tip;
    if (!fields.isEmpty()) {
        tip = QStringLiteral("Misfit of the observed and calculated curves: ") +
              fields.join(QStringLiteral(", "));
        if (fields.size() > 1) tip += QStringLiteral(" (the panel shows the magnetic one)");
    }
    m_panels[1]->setToolTip(tip);
}

void Tmainform::showReadOut(const QString& readOut) {
    QLabel* panel = m_panels[0];
    panel->setText(readOut);
    // The panel widens to its longest read-out (until another survey is shown), so that no
    // read-out is cut and the panels do not jump while the pointer moves.
    if (panel->sizeHint().width() > panel->minimumWidth())
        panel->setMinimumWidth(panel->sizeHint().width());
}

void Tmainform::clearReadOut() {
    m_panels[0]->clear();
    m_panels[0]->setMinimumWidth(kReadOutPanelWidth);
}

void Tmainform::setSurveyShown(bool shown) {
    m_surveyShown = shown;
    m_splitter->setVisible(shown);
    // Lay the charts out now: the refit of the section and the pointer mapping need their sizes.
    if (shown) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QAction* a : m_surveyCommands) a->setEnabled(shown);
}

void Tmainform::clearCurves() {
    m_forward.gravityCurve.clear();
    m_forward.magneticCurve.clear();
    m_forward.gravityPreviousCurve.clear();
    m_forward.magneticPreviousCurve.clear();
    m_chart->clearCurves();
}

void Tmainform::refitSection() {
    m_shownBox = modelBox();
    m_polygonChart->FitWidthToScale(true);
    m_polygonChart->update();
}

void Tmainform::applyDepthLabelOffset(double offset) {
    m_polygonChart->setDepthLabelOffset(offset, kDepthLabelFactor);
}

void Tmainform::syncXRange() {
    // Both charts show the same x range at all times: zooms and pans of either reach the other
    // through their linked axes, new ranges of the section (its model box) come here.
    const auto [lo, hi] = m_polygonChart->xRange();
    m_chart->setXRange(lo, hi);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_polygonChart->plotWidget() &&
        sectionDoubleClicked(static_cast<QMouseEvent*>(event)))
        return true;
    // A chart changed size: line the plotting areas up again once the views have laid out.
    if (event->type() == QEvent::Resize && (watched == m_chart || watched == m_polygonChart) &&
        !m_alignPending) {
        m_alignPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_alignPending = false;
                alignCharts();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tmainform::alignCharts() {
    // The two plotting areas span the same pixels across, so that a point of a curve stands
    // above the same x in the section. Each side is moved in to the larger of the two charts'
    // own insets (axis labels, titles, legend, colour bar): the curve chart through its margins,
    // the section view through its pane's margins.
    if (!m_surveyShown || m_aligning) return;
    m_aligning = true;
    TPolygonChart* section = m_polygonChart;
    const double width = m_splitter->width();
    const QRectF chartRect = m_chart->transform().plotRect();
    const QRectF sectionRect = section->plottingRect();
    const double chartLeft = m_chart->mapTo(m_splitter, chartRect.topLeft()).x();
    const double chartRight = width - m_chart->mapTo(m_splitter, chartRect.topRight()).x();
    const double sectionLeft = section->mapTo(m_splitter, sectionRect.topLeft()).x();
    const double sectionRight = width - section->mapTo(m_splitter, sectionRect.topRight()).x();
    const QMargins pane = m_sectionPane->layout()->contentsMargins();
    // Insets without the extra room given before.
    const int ownChartLeft = static_cast<int>(std::lround(chartLeft)) - m_chartExtra.left();
    const int ownChartRight = static_cast<int>(std::lround(chartRight)) - m_chartExtra.right();
    const int ownSectionLeft = static_cast<int>(std::lround(sectionLeft)) - pane.left();
    const int ownSectionRight = static_cast<int>(std::lround(sectionRight)) - pane.right();
    const int left = std::max(ownChartLeft, ownSectionLeft);
    const int right = std::max(ownChartRight, ownSectionRight);
    const QMargins chartExtra(std::max(0, left - ownChartLeft), 0,
                              std::max(0, right - ownChartRight), 0);
    const QMargins paneMargins(std::max(0, left - ownSectionLeft), 0,
                               std::max(0, right - ownSectionRight), 0);
    if (chartExtra != m_chartExtra) {
        m_chartExtra = chartExtra;
        m_chart->setExtraMargins(chartExtra);
    }
    if (paneMargins != pane) {
        m_sectionPane->layout()->setContentsMargins(paneMargins);
        m_sectionPane->layout()->activate();
    }
    m_aligning = false;
}

void Tmainform::drawObservedCurves() {
    if (!m_survey.observedLoaded) return;
    syncXRange();
    m_chart->setObservedCurves(m_survey);
    alignCharts();
}

void Tmainform::showCurves() {
    syncXRange();
    m_chart->setCalculatedCurves(m_forward);
    alignCharts();
}

void Tmainform::updateChartTitle() {
    m_chart->setDataTitle(m_survey.gravityPresent, m_survey.magneticPresent);
}

void Tmainform::updateObservationPoints() {
    const ObservationPointSeries points = ObservationPoints(m_survey);
    m_polygonChart->setObservationPoints(points.gravity, points.magnetic);
}

} // namespace kv
