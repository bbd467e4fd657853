#include "mainwindow/inversionrun.h"

#include <QMetaObject>

namespace kv {

InversionRun::InversionRun(Kind kind, GeometryInversionKind geometryKind, const Survey& survey,
                           const ModelState& model, const ForwardState& forward)
    : m_kind(kind), m_geometryKind(geometryKind), m_survey(survey), m_model(model),
      m_forward(forward) {}

InversionRun::~InversionRun() {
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
    return m_kind == Kind::Parameters ? m_parameters.stopped : m_geometry.stopped;
}

bool InversionRun::report(const InversionProgress& info) {
    if (m_stop) return false;
    // Queued to the window's thread; dropped when the run is deleted first.
    QMetaObject::invokeMethod(
        this, [this, info] { emit progress(info); }, Qt::QueuedConnection);
    return !m_stop;
}

void InversionRun::work() {
    const ProgressCallback progress = [this](const InversionProgress& info) {
        return report(info);
    };
    if (m_kind == Kind::Parameters) {
        m_parameters = RunParameterInversion(m_survey, m_model, m_forward, {}, progress);
    } else {
        GeometryInversionHooks hooks;
        hooks.progress = progress;
        m_geometry = RunGeometryInversion(m_geometryKind, m_survey, m_model, m_forward, hooks);
    }
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

} // namespace kv
