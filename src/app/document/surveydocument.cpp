#include "document/surveydocument.h"

#include <QUndoCommand>

#include <utility>

namespace kv {

namespace {

bool SameNodes(const Tnodes& a, const Tnodes& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const Tnode& p = a[i];
        const Tnode& q = b[i];
        if (p.x != q.x || p.z != q.z || p.fixed != q.fixed || p.status != q.status ||
            p.border != q.border || p.invindex != q.invindex)
            return false;
    }
    return true;
}

// An empty slot and the text "*" are the same stored value (the model block writes an empty slot
// as "*").
bool SameSlot(const ParamValue& a, const ParamValue& b) {
    if (a == b) return true;
    const auto star = [](const ParamValue& v) {
        return std::holds_alternative<std::monostate>(v) ||
               (std::holds_alternative<SlotText>(v) && std::get<SlotText>(v) == "*");
    };
    return star(a) && star(b);
}

bool SameBodies(const AllSpolygon& a, const AllSpolygon& b) {
    if (a.size() != b.size()) return false;
    for (size_t j = 0; j < a.size(); ++j) {
        if (a[j].size() != b[j].size()) return false;
        for (size_t k = 0; k < a[j].size(); ++k) {
            const Polygon& p = a[j][k];
            const Polygon& q = b[j][k];
            if (p.nodes != q.nodes) return false;
            for (int slot = 0; slot < kParamSlots; ++slot) {
                if (slot == kSlotShapeId) continue;
                if (!SameSlot(p.params[static_cast<size_t>(slot)],
                              q.params[static_cast<size_t>(slot)]))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

// One step of the history: the whole states before and after it. It is pushed after the change
// was made to the live model, so its first redo has nothing to do.
class SurveyDocument::StateCommand : public QUndoCommand {
public:
    StateCommand(SurveyDocument& document, const QString& label, State before, State after)
        : QUndoCommand(label), m_document(document), m_before(std::move(before)),
          m_after(std::move(after)) {}

    void undo() override { m_document.restore(m_before); }
    void redo() override {
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        m_document.restore(m_after);
    }

private:
    SurveyDocument& m_document;
    State m_before;
    State m_after;
    bool m_pushed = true;
};

SurveyDocument::SurveyDocument(QObject* parent) : QObject(parent) {
    m_history.setUndoLimit(kStates - 1);
    connect(&m_history, &QUndoStack::indexChanged, this, &SurveyDocument::historyChanged);
    connect(&m_history, &QUndoStack::cleanChanged, this, &SurveyDocument::announceModified);
}

SurveyDocument::~SurveyDocument() {
    // The commands refer to the document: they go first.
    m_history.blockSignals(true);
    m_history.clear();
}

bool SurveyDocument::SameState(const State& a, const State& b) {
    return a.model.box == b.model.box && a.model.present == b.model.present &&
           a.model.topoPresent == b.model.topoPresent && a.model.topo == b.model.topo &&
           SameNodes(a.model.nodes, b.model.nodes) && SameBodies(a.model.bodies, b.model.bodies) &&
           a.magneticObserved == b.magneticObserved;
}

SurveyDocument::State SurveyDocument::liveState() const {
    State s;
    s.model = m_model;
    // The nodes' scratch fields zeroed in place (a second copy of a large model's nodes).
    for (Tnode& n : s.model.nodes) n = CopyNode(n);
    s.magneticObserved.reserve(m_survey.magnetic.size());
    for (const ObservationRecord& r : m_survey.magnetic) s.magneticObserved.push_back(r.observed);
    return s;
}

void SurveyDocument::restore(const State& state) {
    const bool observed = state.magneticObserved != m_committed.magneticObserved;
    m_model = state.model;
    if (observed && state.magneticObserved.size() == m_survey.magnetic.size()) {
        for (size_t i = 0; i < m_survey.magnetic.size(); ++i)
            m_survey.magnetic[i].observed = state.magneticObserved[i];
    }
    m_committed = state;
    m_open = false;
    if (observed) emit observedChanged();
    emit modelChanged(Curves::Recalculate);
}

void SurveyDocument::reset(ModelState model) {
    m_model = std::move(model);
    m_committed = liveState();
    m_open = false;
    m_history.clear();
    m_history.setClean();
    m_surveyEdited = false;
    emit modelReset();
    emit historyChanged();
    announceModified();
}

void SurveyDocument::begin() {
    m_open = true;
}

bool SurveyDocument::uncommitted() const {
    return !SameState(liveState(), m_committed);
}

bool SurveyDocument::commit(const QString& label, Curves curves) {
    if (m_busy) {
        revert();
        return false;
    }
    m_open = false;
    State after = liveState();
    if (SameState(after, m_committed)) return false;
    State before = std::move(m_committed);
    m_committed = after;
    m_history.push(new StateCommand(*this, label, std::move(before), std::move(after)));
    emit modelChanged(curves);
    return true;
}

void SurveyDocument::revert() {
    m_open = false;
    State live = liveState();
    if (SameState(live, m_committed)) return;
    const bool observed = live.magneticObserved != m_committed.magneticObserved;
    // The rings the live model shares with the committed one keep the shape ids the view gave
    // them since, so that the view can redraw them in place.
    ModelState restored = m_committed.model;
    if (restored.bodies.size() == m_model.bodies.size()) {
        for (size_t j = 0; j < restored.bodies.size(); ++j) {
            if (restored.bodies[j].size() != m_model.bodies[j].size()) continue;
            for (size_t k = 0; k < restored.bodies[j].size(); ++k)
                restored.bodies[j][k].params[kSlotShapeId] =
                    m_model.bodies[j][k].params[kSlotShapeId];
        }
    }
    m_model = std::move(restored);
    if (observed && m_committed.magneticObserved.size() == m_survey.magnetic.size()) {
        for (size_t i = 0; i < m_survey.magnetic.size(); ++i)
            m_survey.magnetic[i].observed = m_committed.magneticObserved[i];
    }
    emit reverted();
}

bool SurveyDocument::canUndo() const {
    return !m_busy && m_history.canUndo();
}

bool SurveyDocument::canRedo() const {
    return !m_busy && m_history.canRedo();
}

bool SurveyDocument::undo() {
    if (!canUndo()) return false;
    m_history.undo();
    return true;
}

bool SurveyDocument::redo() {
    if (!canRedo()) return false;
    m_history.redo();
    return true;
}

bool SurveyDocument::isModified() const {
    return m_surveyEdited || !m_history.isClean();
}

void SurveyDocument::markSaved() {
    m_surveyEdited = false;
    m_history.setClean();
    announceModified();
}

void SurveyDocument::markSurveyEdited() {
    m_surveyEdited = true;
    announceModified();
}

void SurveyDocument::announceModified() {
    const bool modified = isModified();
    if (modified == m_lastModified) return;
    m_lastModified = modified;
    emit modifiedChanged(modified);
}

void SurveyDocument::setCurrentFile(const QString& path) {
    if (path == m_currentFile) return;
    m_currentFile = path;
    emit fileChanged(path);
}

void SurveyDocument::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged(busy);
    emit historyChanged();
}

ForwardReport SurveyDocument::runForward() {
    // The calculation model is not kept: an inversion run builds its own from the model.
    const ForwardReport report = RunForwardCurves(m_survey, m_model, m_forward);
    emit curvesChanged();
    return report;
}

} // namespace kv
