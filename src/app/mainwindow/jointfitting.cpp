// "Balanced joint fitting": a check item beside the inversion commands. Checked, the geometry
// inversion weighs the gravity and the magnetic data each by the spread of its observed values,
// so that neither set decides the fit alone; unchecked (the default) it fits their plain sum.
// The choice is kept in the settings file as soon as it changes.
#include "inversion/geominversion.h"
#include "mainwindow/appsettings.h"
#include "mainwindow/tmainform.h"

#include <QAction>
#include <QMenu>

namespace kv {

void Tmainform::createJointFittingCommand(QMenu* menu) {
    m_balancedFitting =
        makeAction("Balancedjointfitting1", QStringLiteral("Balanced &joint fitting"));
    m_balancedFitting->setCheckable(true);
    m_balancedFitting->setChecked(loadBalancedJointFitting(m_settingsPath));
    m_balancedFitting->setStatusTip(
        QStringLiteral("Geometry inversion: weigh gravity and magnetic data by the spread of "
                       "their observed values"));
    connect(m_balancedFitting, &QAction::toggled, this,
            [this](bool on) { saveBalancedJointFitting(m_settingsPath, on); });
    menu->addSeparator();
    menu->addAction(m_balancedFitting);
}

GeometryWeights Tmainform::geometryWeights() const {
    if (m_balancedFitting == nullptr || !m_balancedFitting->isChecked()) return {};
    return SpreadWeights(m_survey);
}

} // namespace kv
