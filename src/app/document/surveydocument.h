#pragma once
// The survey document: the one owner of the open survey, its polygon model, the forward state
// (calculation model and curves), the current file and the history of the model's states.
//
// Every change of the model goes one way: begin() when a gesture or command starts, changes made
// to the live model(), then commit(label), which stores one history step holding the states
// before and after and announces the change (modelChanged), or revert(), which puts back the
// state of the last commit. A commit that changed nothing stores nothing and announces nothing.
// UnDo and Redo step through the history and announce the state they bring back the same way.
//
// The history keeps the last kStates states of the model (its bodies, nodes and box, and the
// magnetic observed values, which the level shift changes) as compressed snapshot bytes, shared by
// the steps on either side of a state; the topography line, the default parameters and the view's
// settings are not part of it. The document is changed since it was
// opened, created or saved when its history is away from the saved state or the survey's own
// settings (normal field, observation height) were edited.
//
// While busy (an inversion runs on copies of the survey and the model), commits and history steps
// are refused: the live model is put back to the last commit.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "model/model.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <memory>
#include <vector>

namespace kv {

class SurveyDocument : public QObject {
    Q_OBJECT
public:
    // States a user can reach with UnDo: the newest and 24 before it.
    static constexpr int kStates = 25;

    // How the curves stand after a commit: the change calls for a forward run, or the curves
    // shown already belong to the model committed (an inversion's result, a shifted observed
    // curve).
    enum class Curves { Recalculate, Current };

    explicit SurveyDocument(QObject* parent = nullptr);
    ~SurveyDocument() override;

    Survey& survey() { return m_survey; }
    const Survey& survey() const { return m_survey; }
    ForwardState& forward() { return m_forward; }
    const ForwardState& forward() const { return m_forward; }
    // The live model. Gestures change it between begin() and commit() or revert(); a change
    // made through it reaches the history and the views only by commit().
    ModelState& model() { return m_model; }
    const ModelState& model() const { return m_model; }
    // The forward calculation on the live model into the forward state (RunForward), announced
    // by curvesChanged.
    ForwardReport runForward();

    // A new model (a survey opened or created): the history starts again from it, unchanged.
    void reset(ModelState model);

    // ---- the commit path ----
    // A gesture or command starts changing the live model.
    void begin();
    // Stores the live state as one history step named `label` ("Move node", "Inversion
    // parameters") and announces it. False when nothing changed (nothing stored, nothing
    // announced) or while busy (the live model is put back).
    bool commit(const QString& label, Curves curves = Curves::Recalculate);
    // Puts back the state of the last commit (a refused or cancelled gesture).
    void revert();
    // A change has begun and is neither committed nor reverted.
    bool changeOpen() const { return m_open; }
    // The live state differs from the state of the last commit.
    bool uncommitted() const;

    // ---- history ----
    bool canUndo() const;
    bool canRedo() const;
    // UnDo and Redo: the state before the newest step, or the one the last UnDo left; false when
    // there is none or while busy (nothing changed).
    bool undo();
    bool redo();
    QString undoText() const { return m_history.undoText(); }
    QString redoText() const { return m_history.redoText(); }
    const QUndoStack& history() const { return m_history; }
    // Bytes the history keeps of the state of the last commit.
    qsizetype storedStateBytes() const {
        return m_committed ? m_committed->state.size() + m_committed->extras.size() : 0;
    }

    // ---- changed since saved ----
    bool isModified() const;
    // Saved with its model: the present state is the saved one.
    void markSaved();
    // The survey's own settings were edited (not a state of the history).
    void markSurveyEdited();

    QString currentFile() const { return m_currentFile; }
    void setCurrentFile(const QString& path);

    // ---- busy ----
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

signals:
    // The model was committed or brought back by UnDo or Redo; curves: Curves::Current when the
    // curves shown already belong to it.
    void modelChanged(kv::SurveyDocument::Curves curves);
    // The magnetic observed values were brought back by UnDo or Redo.
    void observedChanged();
    // A new model replaced the old one (reset).
    void modelReset();
    // The live model was put back to the last commit (revert, a refused commit).
    void reverted();
    // The forward state changed (a forward run, an inversion's result).
    void curvesChanged();
    void fileChanged(const QString& path);
    void modifiedChanged(bool modified);
    // The history changed: what UnDo and Redo would do.
    void historyChanged();
    void busyChanged(bool busy);

private:
    class StateCommand;
    // What the history holds of one state: the model's snapshot (model/snapshot.h) with the
    // magnetic observed values (nT, one per magnetic record), each part compressed when large. Two
    // states are the same when their `state` bytes are (shape ids, which the view renumbers at
    // every redraw, do not count).
    struct State {
        QByteArray state;
        QByteArray extras;
        bool statePacked = false;
        bool extrasPacked = false;
    };
    using StatePtr = std::shared_ptr<const State>;
    StatePtr liveState() const;
    static bool SameState(const State& a, const State& b) { return a.state == b.state; }
    static bool Decode(const State& state, ModelState& model, std::vector<double>& observed);
    void restore(const StatePtr& state);
    void announceModified();

    Survey m_survey;
    ForwardState m_forward;
    ModelState m_model;
    StatePtr m_committed; // the state of the last commit, UnDo, Redo or reset
    QString m_currentFile;
    QUndoStack m_history;
    bool m_open = false;
    bool m_busy = false;
    bool m_surveyEdited = false;
    bool m_lastModified = false;
};

} // namespace kv
