#pragma once
// One run of an inversion command ("Inversion parameters" or "Inversion geometry") on a worker
// thread, so that the window keeps repainting and answering the pointer while it works.
//
// The run works on its own copies of the survey, the section's model and the forward state, taken
// when it is made; the window's own stay untouched until the window takes the results after
// finished(). The core's sequences run unchanged (the same as the command line's), with the
// undo snapshots left to the window. Progress is handed to the window's thread as queued calls;
// stop() makes the next progress callback return false, which ends the run with its copies as
// they were, and the window then simply drops them.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "inversion/progress.h"
#include "model/model.h"

#include <QObject>

#include <atomic>
#include <thread>

namespace kv {

class InversionRun : public QObject {
    Q_OBJECT
public:
    enum class Kind { Parameters, Geometry };

    InversionRun(Kind kind, GeometryInversionKind geometryKind, const Survey& survey,
                 const ModelState& model, const ForwardState& forward);
    // Stops the run and waits for its thread.
    ~InversionRun() override;

    void start();
    // Asks the run to stop at its next progress callback (any thread).
    void stop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    // Waits for the worker thread (after finished(), it returns at once).
    void join();

    Kind kind() const { return m_kind; }
    GeometryInversionKind geometryKind() const { return m_geometryKind; }
    // The worker's copies and outcomes: read them only after finished().
    const Survey& survey() const { return m_survey; }
    const ModelState& model() const { return m_model; }
    const ForwardState& forward() const { return m_forward; }
    const ParameterSequenceOutcome& parameterOutcome() const { return m_parameters; }
    const GeometryRunResult& geometryResult() const { return m_geometry; }
    // The run was stopped: the copies are as they were at the start.
    bool stopped() const;

signals:
    // On the window's thread, in the order the run reported them.
    void progress(const kv::InversionProgress& info);
    void finished();

private:
    void work();
    bool report(const InversionProgress& info);

    Kind m_kind;
    GeometryInversionKind m_geometryKind;
    Survey m_survey;
    ModelState m_model;
    ForwardState m_forward;
    ParameterSequenceOutcome m_parameters;
    GeometryRunResult m_geometry;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kv
