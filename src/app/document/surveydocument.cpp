#include "document/surveydocument.h"

#include "model/snapshot.h"

#include <QUndoCommand>

#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

namespace kv {

namespace {

// Snapshots compress to about a tenth (rings of one model repeat their texts); the fastest level
// keeps a commit of a model of 100 000 bodies within a few tenths of a second. Snapshots under a
// megabyte (models of up to a few thousand bodies) are kept as they are: there compressing would
// take longer than the rest of a commit. The choice follows the size alone, so equal snapshots
// are stored alike.
constexpr int kCompressionLevel = 1;
constexpr std::size_t kCompressFrom = 1024 * 1024;

QByteArray Packed(const std::string& bytes) {
    if (bytes.size() < kCompressFrom)
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return qCompress(reinterpret_cast<const uchar*>(bytes.data()),
                     static_cast<qsizetype>(bytes.size()), kCompressionLevel);
}

QByteArray Unpacked(const QByteArray& stored, bool packed) {
    return packed ? qUncompress(stored) : stored;
}

} // namespace

// One step of the history: the whole states before and after it. It is pushed after the change
// was made to the live model, so its first redo has nothing to do.
class SurveyDocument::StateCommand : public QUndoCommand {
public:
    StateCommand(SurveyDocument& document, const QString& label, StatePtr before, StatePtr after)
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
    // Shared with the neighbouring steps and the document's committed state.
    StatePtr m_before;
    StatePtr m_after;
    bool m_pushed = true;
};

SurveyDocument::SurveyDocument(QObject* parent) : QObject(parent) {
    // Before any model is set, the last commit is the empty model.
    m_committed = liveState();
    m_history.setUndoLimit(kStates - 1);
    connect(&m_history, &QUndoStack::indexChanged, this, &SurveyDocument::historyChanged);
    connect(&m_history, &QUndoStack::cleanChanged, this, &SurveyDocument::announceModified);
}

SurveyDocument::~SurveyDocument() {
    // The commands refer to the document: they go first.
    m_history.blockSignals(true);
    m_history.clear();
}

SurveyDocument::StatePtr SurveyDocument::liveState() const {
    std::vector<double> observed;
    observed.reserve(m_survey.magnetic.size());
    for (const ObservationRecord& r : m_survey.magnetic) observed.push_back(r.observed);
    ModelSnapshot bytes = EncodeModelSnapshot(m_model, observed);
    auto s = std::make_shared<State>();
    s->statePacked = bytes.state.size() >= kCompressFrom;
    s->state = Packed(bytes.state);
    bytes.state = {};
    s->extrasPacked = bytes.extras.size() >= kCompressFrom;
    s->extras = Packed(bytes.extras);
    return s;
}

bool SurveyDocument::Decode(const State& state, ModelState& model, std::vector<double>& observed) {
    const QByteArray bytes = Unpacked(state.state, state.statePacked);
    const QByteArray extras = Unpacked(state.extras, state.extrasPacked);
    // The history wrote these bytes itself: they read back unless memory ran out.
    return DecodeModelSnapshot(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
        std::string_view(extras.constData(), static_cast<size_t>(extras.size())), model, observed);
}

void SurveyDocument::restore(const StatePtr& state) {
    ModelState model;
    std::vector<double> observed;
    if (!Decode(*state, model, observed)) return;
    bool observedMoved = false;
    if (observed.size() == m_survey.magnetic.size()) {
        for (size_t i = 0; i < m_survey.magnetic.size(); ++i) {
            if (std::bit_cast<std::uint64_t>(m_survey.magnetic[i].observed) ==
                std::bit_cast<std::uint64_t>(observed[i]))
                continue;
            m_survey.magnetic[i].observed = observed[i];
            observedMoved = true;
        }
    }
    m_model = std::move(model);
    m_committed = state;
    m_open = false;
    if (observedMoved) emit observedChanged();
    emit modelChanged(Curves::Recalculate);
}

void SurveyDocument::reset(ModelState model) {
    m_model = std::move(model);
    m_history.clear();
    m_committed = liveState();
    m_open = false;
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
    return !SameState(*liveState(), *m_committed);
}

bool SurveyDocument::commit(const QString& label, Curves curves) {
    if (m_busy) {
        revert();
        return false;
    }
    m_open = false;
    StatePtr after = liveState();
    if (SameState(*after, *m_committed)) return false;
    StatePtr before = std::move(m_committed);
    m_committed = after;
    m_history.push(new StateCommand(*this, label, std::move(before), std::move(after)));
    emit modelChanged(curves);
    return true;
}

void SurveyDocument::revert() {
    m_open = false;
    if (SameState(*liveState(), *m_committed)) return;
    ModelState restored;
    std::vector<double> observed;
    if (!Decode(*m_committed, restored, observed)) return;
    // The rings the live model shares with the committed one keep the shape ids the view gave
    // them since, so that the view can redraw them in place.
    if (restored.bodies.size() == m_model.bodies.size()) {
        for (size_t j = 0; j < restored.bodies.size(); ++j) {
            if (restored.bodies[j].size() != m_model.bodies[j].size()) continue;
            for (size_t k = 0; k < restored.bodies[j].size(); ++k)
                restored.bodies[j][k].params[kSlotShapeId] =
                    m_model.bodies[j][k].params[kSlotShapeId];
        }
    }
    m_model = std::move(restored);
    if (observed.size() == m_survey.magnetic.size()) {
        for (size_t i = 0; i < m_survey.magnetic.size(); ++i)
            m_survey.magnetic[i].observed = observed[i];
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
