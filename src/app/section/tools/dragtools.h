#pragma once
// The drag tools: "Move node", "Move polygon" and "Move sub-polygon".
#include "section/tools/edittool.h"

#include <chrono>

namespace kv {

class DragTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;
    void rightPressDone() override { m_startNode = -1; }
    void cancel() override;
    bool dragging() const override { return m_dragging; }
    TripleList draggedRings() const override { return m_affected; }
    QString caption(int mode) const override;

    // How long the check of a drag step may take and still run within the step: after a check
    // that took longer, the next one runs at the end of the event-loop turn instead, once, for
    // the position the pointer reached by then, so that the check does not hold up the moves.
    // A quarter of a frame at 60 Hz by default (the step also runs the live curves and paints).
    static std::chrono::nanoseconds checkBudget();
    static void setCheckBudget(std::chrono::nanoseconds budget);

protected:
    QString instruction(int mode) const override;

private:
    void startNodeDrag(TPoint p);
    void startRingDrag(int mode, TPoint p);
    int checkMode(int mode) const;
    // What placing the dragged nodes where they are would meet; the model is not changed.
    MoveRefusal judge(int mode);
    // Judges the dragged position (timed) and outlines the dragged rings by the verdict.
    void judgeStep(int mode);
    bool place(int mode);

    int m_startNode = -1; // "Move node": the node under the pointer, then the dragged one
    RingRef m_ring;       // "Move polygon", "Move sub-polygon": the ring under the pointer
    int m_body = -1;      // the body whose nodes are dragged
    arofintM m_movedNodes;
    TripleList m_affected; // rings redrawn while dragging
    TPoint m_anchor{};     // pointer at the previous step of a polygon move
    bool m_borderDrag = false;
    bool m_allFree = false;
    bool m_dragging = false; // the model is being changed by the drag
    // What placing the dragged nodes where they are would meet.
    MoveRefusal m_dragRefusal = MoveRefusal::kNone;
    std::chrono::nanoseconds m_lastCheck{0}; // how long the last check of a step took
    bool m_checkQueued = false;              // a check waits for the end of the event-loop turn
    unsigned m_dragNumber = 0;               // tells a queued check which drag it was for
};

} // namespace kv
