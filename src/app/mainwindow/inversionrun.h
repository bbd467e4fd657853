#pragma once
// One run of an inversion command ("Inversion parameters" or "Inversion geometry") on a worker
// thread, so that the window keeps repainting and answering the pointer while it works.
//
// The run works on its own copies of the survey, the section's model and the forward state, taken
// when it is made; the window's own stay untouched until the window takes the results after
// finished(). The core's sequences run unchanged (the same as the command line's), with the
// undo snapshots left to the window. Progress is handed to the window's thread as queued calls,
// at most one waiting at a time (the newest report wins), so that a fast run cannot flood the
// window's event queue and hold up its timers, input and painting; stop() sets the run's stop
// flag, which the core's long loops look at (inside a step too, so a run stops within a fraction
// of a second), and the run ends with its copies as they were; the window then simply drops them.

#include "forward/forwardrun.h"
#include "forward/survey.h"
#include "inversion/geominversion.h"
#include "inversion/paraminversion.h"
#include "inversion/progress.h"
#include "model/model.h"
#include "numerics/stopflag.h"

#include <QObject>

#include <atomic>
#include <mutex>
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

    // Called on the run's thread with every report, once it is on its way to the window; returning
    // false stops the run as stop() does (tests hold a run at a chosen point with it). Set it
    // before start().
    void setObserver(ProgressCallback observer) { m_observer = std::move(observer); }
    // How the geometry inversion weighs the two data sets (the plain sum unless set). Set it
    // before start().
    void setGeometryWeights(const GeometryWeights& weights) { m_weights = weights; }
    void start();
    // Asks the run to stop at once (any thread).
    void stop() { m_stop.Request(); }
    bool stopRequested() const { return m_stop.Requested(); }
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

    // The geometry inversion's newest step written into its model: its nodes, its curves and
    // misfit (for the window to show while the run goes on). False when no step was written
    // since the last call.
    struct Step {
        Tnodes nodes;
        ForwardState curves; // the calculated and previous curves (no calculation model)
        Misfit misfit;
    };
    bool takeStep(Step& step);

signals:
    // On the window's thread: the newest report of the run.
    void progress(const kv::InversionProgress& info);
    void finished();

private:
    void work();
    bool report(const InversionProgress& info);
    void deliverProgress();

    Kind m_kind;
    GeometryInversionKind m_geometryKind;
    Survey m_survey;
    ModelState m_model;
    ForwardState m_forward;
    ParameterSequenceOutcome m_parameters;
    GeometryRunResult m_geometry;
    GeometryWeights m_weights;
    ProgressCallback m_observer;
    StopFlag m_stop;
    mutable std::mutex m_progressMutex;
    InversionProgress m_latest; // the newest report (guarded by m_progressMutex)
    Step m_step;                // guarded by m_progressMutex
    bool m_stepNew = false;     // guarded by m_progressMutex
    std::atomic<bool> m_progressPosted{false};
    std::thread m_thread;
};

} // namespace kv
