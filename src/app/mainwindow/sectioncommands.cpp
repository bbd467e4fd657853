// The section view's commands: its pop-up menu on a double click outside the plotting area
// ("Setup" opens the section setup; "Zoom&&Scroll  Z" and "Equal scale", checked by the view's
// state; "Print preview" and "Save picture" join it when they exist) and the Z key.
#include "dialogs/tpolysetupform.h"
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>

namespace kv {

void Tmainform::createSectionCommands() {
    QAction* setup = makeAction("Setup1", QStringLiteral("Setup"));
    connect(setup, &QAction::triggered, this, &Tmainform::sectionSetup);
    // "&&" is the menu's way of writing one "&".
    QAction* zoomScroll = makeAction("ZoomScroll1", QStringLiteral("Zoom&&Scroll  Z"));
    zoomScroll->setCheckable(true);
    connect(zoomScroll, &QAction::triggered, this, [this](bool on) {
        m_polygonChart->setZoomScroll(on);
        syncXRange();
    });
    QAction* equalScale = makeAction("EqualScale1", QStringLiteral("Equal scale"));
    equalScale->setCheckable(true);
    connect(equalScale, &QAction::triggered, this, [this](bool on) {
        m_polygonChart->setEqualScale(on);
        refitSection();
    });
    m_sectionMenu = new QMenu(this);
    m_sectionMenu->setObjectName(QStringLiteral("SectionMenu1"));
    m_sectionMenu->addAction(setup);
    m_sectionMenu->addAction(zoomScroll);
    m_sectionMenu->addAction(equalScale);
    connect(m_sectionMenu, &QMenu::aboutToShow, this, [this, zoomScroll, equalScale] {
        zoomScroll->setChecked(m_polygonChart->isZoomed());
        equalScale->setChecked(m_polygonChart->equalScale());
    });

    // The key works while a survey is shown, wherever the keyboard is in the window.
    auto* z = new QShortcut(QKeySequence(Qt::Key_Z), this);
    connect(z, &QShortcut::activated, this, [this, zoomScroll] {
        if (m_surveyShown) zoomScroll->trigger();
    });
    m_polygonChart->plotWidget()->installEventFilter(this);
}

void Tmainform::sectionSetup() {
    // Made for the call, released after it.
    TPolysetupForm form(m_polygonChart, this);
    form.exec();
}

bool Tmainform::sectionDoubleClicked(const QMouseEvent* event) {
    // Inside the plotting area a double click belongs to the polygon under the pointer.
    if (!m_surveyShown) return false;
    if (m_polygonChart->plottingRect().contains(event->position())) {
        PolygonChart1DblClick();
        return true;
    }
    m_sectionMenu->popup(event->globalPosition().toPoint());
    return true;
}

} // namespace kv
