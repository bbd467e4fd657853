// "UnDo" (toolbar button, Ctrl+Z) and Redo (toolbar button after it, Ctrl+Shift+Z, Ctrl+Y).
// The states are the section view's undo store (section/undostore.h).
#include "mainwindow/tmainform.h"
#include "section/tpolygonchart.h"

#include <QAction>
#include <QKeySequence>
#include <QStyle>
#include <QToolBar>

namespace kv {

void Tmainform::createUndoCommands() {
    QAction* undo = makeAction("SpeedButton13", QStringLiteral("UnDo"));
    undo->setToolTip(QStringLiteral("UnDo"));
    undo->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &Tmainform::SpeedButton13Click);
    m_redo = makeAction("Redo1", QStringLiteral("Redo"));
    m_redo->setToolTip(QStringLiteral("Redo"));
    m_redo->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_redo->setEnabled(false);
    connect(m_redo, &QAction::triggered, this, &Tmainform::redoClick);
    m_toolBar->addAction(undo);
    m_toolBar->addAction(m_redo);
    // The keys work wherever the keyboard is in the window, also while the toolbar is off.
    addAction(undo);
    addAction(m_redo);
    connect(m_polygonChart, &TPolygonChart::undoStateChanged, this, &Tmainform::updateRedo);
}

void Tmainform::updateRedo() {
    m_redo->setEnabled(m_polygonChart->canRedo());
}

void Tmainform::SpeedButton13Click() {
    undoStep(false);
}

void Tmainform::redoClick() {
    undoStep(true);
}

void Tmainform::undoStep(bool redo) {
    if (!m_surveyShown || m_inversion) return;
    // A half-drawn polygon or a drag under way is only taken back; the store is not touched.
    if (m_polygonChart->gestureOpen()) {
        m_polygonChart->CancelGesture();
        return;
    }
    // Nothing to undo (a survey just opened) or to redo changes nothing: no mark, no run.
    if (redo ? !m_polygonChart->canRedo() : !m_polygonChart->canUndo()) return;
    const ModelBox box = modelBox();
    const bool restored = redo ? m_polygonChart->Redo() : m_polygonChart->Undo();
    if (!restored) return;
    setModified(true);
    // A state with another box brings the charts' common x range with it.
    if (!(modelBox() == box)) {
        syncXRange();
        refitSection();
    }
    runForward();
}

} // namespace kv
