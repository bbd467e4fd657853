/*
 * Runs one inversion on a worker thread over the object's own copies of the survey, model and
 * forward state. The core calls report() with each progress event: it keeps the newest one, and on
 * a written step also a snapshot of nodes, curves and misfit, both under the mutex. It then queues
 * at most one deliverProgress call, which emits progress() on the object's thread. takeStep()
 * hands out each snapshot once. Set the observer and weights before start(), and read the copies
 * only after finished().
 */
#include "mainwindow/inversionrun.h"

#include <QMetaObject>

namespace kv {

InversionRun::InversionRun(Kind kind, GeometryInversionKind geometryKind, const Survey& survey,
                           const ModelState& model, const ForwardState& forward)
    : m_kind(kind), m_geometryKind(geometryKind), m_survey(survey), m_model(model),
      m_forward(forward) {}

InversionRun::~InversionRun() {
    // Stopping first means join() waits only until the core's loops notice the flag, not for a
    // whole run.
    stop();
    join();
}

void InversionRun::start() {
    m_thread = std::thread([this] { work(); });
}

void InversionRun::join() {
    if (m_thread.joinable()) m_thread.join();
}

bool InversionRun::stopped() const {
    // Only the outcome of the kind that ran is meaningful; the other stays default.
    return m_kind == Kind::Parameters ? m_parameters.stopped : m_geometry.stopped;
}

bool InversionRun::report(const InversionProgress& info) {
    // After a stop request nothing more is stored or posted, and the core is told to stop.
    if (m_stop.Requested()) return false;
    {
        const std::lock_guard lock(m_progressMutex);
        m_latest = info;
        if (info.stage == InversionStage::StepWritten) {
            // On the run's own thread, between its steps: its copies hold still.
            m_step.nodes = m_model.nodes;
            m_step.curves.gravityCurve = m_forward.gravityCurve;
            m_step.curves.magneticCurve = m_forward.magneticCurve;
            m_step.curves.gravityPreviousCurve = m_forward.gravityPreviousCurve;
            m_step.curves.magneticPreviousCurve = m_forward.magneticPreviousCurve;
            m_step.misfit = CalcEps(m_survey);
            m_stepNew = true;
        }
    }
    // One call waits in the window's queue at most; it is dropped when the run is deleted first.
    if (!m_progressPosted.exchange(true))
        QMetaObject::invokeMethod(this, &InversionRun::deliverProgress, Qt::QueuedConnection);
    // An observer that returns false makes this same report return false.
    if (m_observer && !m_observer(info)) m_stop.Request();
    return !m_stop.Requested();
}

bool InversionRun::takeStep(Step& step) {
    const std::lock_guard lock(m_progressMutex);
    if (!m_stepNew) return false;
    step = m_step;
    m_stepNew = false;
    return true;
}

void InversionRun::deliverProgress() {
    // The flag is cleared before m_latest is copied, so a report that lands meanwhile queues a
    // fresh delivery instead of being lost.
    m_progressPosted = false;
    InversionProgress info;
    {
        const std::lock_guard lock(m_progressMutex);
        info = m_latest;
    }
    emit progress(info);
}

void InversionRun::work() {
    const ProgressCallback progress = [this](const InversionProgress& info) {
        return report(info);
    };
    if (m_kind == Kind::Parameters) {
        ParameterInversionHooks hooks;
        hooks.stop = &m_stop;
        // The window keeps no calculation model beside the model: it is built here, off the
        // window's thread, from the model every forward run follows.
        if (m_forward.calcBodies.empty())
            MakeCalculationModel(m_survey, m_model, kForwardExtensionFactor, m_forward.calcBodies,
                                 m_forward.calcNodes);
        m_parameters = RunParameterInversion(m_survey, m_model, m_forward, hooks, progress);
    } else {
        GeometryInversionHooks hooks;
        hooks.progress = progress;
        hooks.stop = &m_stop;
        hooks.weights = m_weights;
        m_geometry = RunGeometryInversion(m_geometryKind, m_survey, m_model, m_forward, hooks);
    }
    // Queued, so finished() reaches the object's thread only after the outcomes above are stored.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

} // namespace kv
