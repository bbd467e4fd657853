#pragma once
// The editing tools: one class per family of modes, each turning the presses and moves of its
// modes into the model's editing operations through the services of the SectionEditor (picks,
// node insertion, work series, snapshot, commit). Each mode has its own tool object, and each
// tool keeps its own gesture: what it has picked, drawn or dragged. The editor keeps what all
// share: the mode, whether a gesture is open and whether it changed the model, and the ring
// outlined in red.
//
//   DrawTool      0 "Add polygon", 1 "Add sub-polygon to other"       (drawtools.h)
//   DivideTool    2 "Divide polygon"                                 (drawtools.h)
//   NodePickTool  3, 4, 6, 7, 12: uncouple, delete, couple, add, fix  (nodetools.h)
//   DragTool      5 "Move node", 10 "Move polygon", 11 "Move sub-polygon" (dragtools.h)
//   RingPickTool  8 "Delete sub-polygon", 9 "Uncouple sub-polygon"     (ringtools.h)
//
// press() returns true when it made a change that the caller commits (a right press); a tool
// that commits by itself (closing a polygon on its first vertex) calls SectionEditor::commit()
// and returns false.

#include "section/sectioneditor.h"

#include <QIcon>
#include <QString>

namespace kv {

class EditTool {
public:
    explicit EditTool(SectionEditor& editor) : m_editor(editor) {}
    virtual ~EditTool() = default;
    EditTool(const EditTool&) = delete;
    EditTool& operator=(const EditTool&) = delete;

    // ---- input ----
    // A mouse press at p (world); true when it made a change that the caller commits.
    virtual bool press(int mode, EditButton button, TPoint p) = 0;
    // The pointer moved to p (world), a button held or not.
    virtual void move(int mode, TPoint p) = 0;
    // A mouse button let go at p; true when it made a change to commit. The tools of today act
    // on presses only.
    virtual bool release(int /*mode*/, EditButton /*button*/, TPoint /*p*/) { return false; }
    // A key pressed while the tool is active; true when the tool took it.
    virtual bool key(int /*mode*/, int /*key*/) { return false; }
    // A modifier key went down or up without switching the mode.
    virtual void modifiersChanged(int /*mode*/, int /*key*/, bool /*down*/) {}
    // A right press of the mouse is over (committed or not): the start of a pick is forgotten.
    virtual void rightPressDone() {}

    // ---- life ----
    // The gesture ends without a commit: the tool forgets what it picked, drew or dragged (the
    // editor puts the model back when the gesture changed it).
    virtual void cancel() = 0;
    // The tool becomes the active one (its mode was chosen) or stops being it.
    virtual void activate(int /*mode*/) {}
    virtual void deactivate() {}

    // ---- what the window and the live curves ask ----
    // Nodes are being dragged: the model changes with each move.
    virtual bool dragging() const { return false; }
    // The rings a drag redraws (empty when nothing is dragged).
    virtual TripleList draggedRings() const { return {}; }

    // ---- texts ----
    // The Model menu's entry, with the letter that chooses it ("Add &polygon").
    virtual QString caption(int mode) const = 0;
    // The button's hint, the mode's name ("Add polygon").
    virtual QString hint(int mode) const { return EditModeName(mode); }
    // The status bar's text while the mode is on: "\"<hint>\" mode. <how to use it>".
    virtual QString statusText(int mode) const;
    // The toolbar button's icon.
    virtual QIcon icon(int mode) const;

protected:
    // How the mode is used, as the status bar says it.
    virtual QString instruction(int mode) const = 0;

    SectionEditor& m_editor;
};

// How the polygon drawing and moving modes are used.
inline const char* const kDrawInstruction =
    "Use left-click for adding point to polygon, right-click to close polygon";
inline const char* const kMoveInstruction =
    "Use left-click dragging for polygons moving, right-click for new position placing";

} // namespace kv
