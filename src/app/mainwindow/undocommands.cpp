// "UnDo" (toolbar button, Ctrl+Z) and Redo (toolbar button after it, Ctrl+Shift+Z, Ctrl+Y).
// UnDo during an open gesture only cancels it (a half-drawn polygon, a drag, a node picked),
// except the pick that Ctrl itself makes under the pointer.
// The states are the survey document's history (document/surveydocument.h).
#include "mainwindow/tmainform.h"
#include "section/sectioneditor.h"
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
    if (!m_surveyShown || m_document->busy()) return;
    // A half-drawn polygon or a drag under way is only taken back; the history is not touched.
    if (m_polygonChart->gestureOpen()) {
        m_polygonChart->CancelGesture();
        // Ctrl, held for Ctrl+Z, switches to "Delete node", which picks the node under the
        // pointer without a press: that pick is dropped and the key still steps back, or with
        // the pointer on a node Ctrl+Z would never undo.
        const SectionEditor& editor = m_polygonChart->editor();
        if (!(editor.modeHeldByKey() && editor.mode() == kModeDeleteNode)) return;
    }
    // The state brought back is announced by the document: the section redraws, the charts
    // follow its box and the forward calculation runs. Nothing to undo or redo changes nothing.
    if (redo)
        m_document->redo();
    else
        m_document->undo();
}

} // namespace kv
