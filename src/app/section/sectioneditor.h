#pragma once
// The section editor: turns the mouse over the section view into calls of the model's editing
// operations (model/editing.h, model/drawn.h). One editing mode is active at a time (0 .. 12, -1
// none); each mode family is a tool class (section/tools/) behind EditStep. The editor keeps the
// gesture: what is picked, drawn or dragged. The model is the survey document's: a gesture
// changes its live model, a completed change is the document's commit (one history step named
// for the mode, changemodel), and a refused or cancelled gesture is the document's revert to the
// state of its last commit.
//
// Pick distances are screen pixels, measured with the view's scale factors sx and sz (pixels per
// metre along x and z). Positions handed in are world positions (x, z in metres, z down).

#include "model/editing.h"
#include "model/geometry.h"
#include "model/model.h"
#include "numerics/arrays.h"

#include <QColor>
#include <QPen>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace kv {

class TPolygonChart;
class EditTool;

enum class EditPhase { Press, Move };
enum class EditButton { Left, Right };

// The editing modes in the order of their numbers.
enum EditMode : int {
    kModeNone = -1,
    kModeAddPolygon = 0,
    kModeAddSubPolygon = 1,
    kModeDividePolygon = 2,
    kModeUncoupleNodes = 3,
    kModeDeleteNode = 4,
    kModeMoveNode = 5,
    kModeCoupleNodes = 6,
    kModeAddNode = 7,
    kModeDeleteSubPolygon = 8,
    kModeUncoupleSubPolygon = 9,
    kModeMovePolygon = 10,
    kModeMoveSubPolygon = 11,
    kModeFixNode = 12,
    kModeCount = 13,
};

// The name of a mode as its button gives it ("Move node"); the name of its changes in the
// history.
QString EditModeName(int mode);

// Pick tolerances in pixels.
inline constexpr double kVertexMergePixels = 1.5; // a drawn vertex this near the last or first
inline constexpr double kNodePickPixels = 7;      // hover picks of a node
inline constexpr double kStartEdgePixels = 5;     // start of a sub-polygon on an outer edge
inline constexpr double kEndEdgePixels = 3;       // end node on an edge (sub-polygon, divide)
inline constexpr double kAddNodePixels = 4;       // "Add node" edge pick
inline constexpr double kCoupleStartPixels = 5;   // first node of "Couple nodes"
inline constexpr double kCoupleEndPixels = 3;     // second node of "Couple nodes"

// The outline of the dragged rings while the right press would refuse their position: a dashed
// orange line, apart from the red of picks and highlights.
inline const QColor kRefusedOutlineColor{255, 120, 0};
inline constexpr double kRefusedOutlineWidth = 2;

// What the editor holds of a gesture for every tool; what a tool picked, drew or dragged is the
// tool's own.
struct EditState {
    int mode = kModeNone;
    bool gesture = false; // something is picked, drawn or dragged
    bool touched = false; // the gesture changed the model (a node inserted, nodes dragged)
    int highlightId = -1; // shape id of the ring outlined in red, -1 none
    QPen highlightSaved;  // its own outline
};

class SectionEditor {
public:
    explicit SectionEditor(TPolygonChart& view);
    ~SectionEditor();
    SectionEditor(const SectionEditor&) = delete;
    SectionEditor& operator=(const SectionEditor&) = delete;

    int mode() const { return m_state.mode; }
    // Stores the mode number (-1 .. 12; others are ignored) without resetting the gesture.
    void setMode(int mode);
    // Resets the gesture for the stored mode: a model changed by an open gesture returns to the
    // document's last commit. A gesture that only picked (hovers, drawing) puts nothing back.
    void SetEditMode();
    // Puts the model back to the last commit when an open gesture changed it and clears the
    // gesture.
    void CancelGesture();
    // One step of the current gesture; true when the step made a change the caller commits.
    bool EditStep(int mode, EditPhase phase, EditButton button, TPoint p);
    // The mouse of the view (world positions); a right press that EditStep reports is committed.
    void mousePress(EditButton button, TPoint p);
    void mouseMove(TPoint p);
    void mouseRelease(EditButton button, TPoint p);
    bool gestureOpen() const { return m_state.gesture; }
    // Nodes are being dragged (modes 5, 10, 11): the model changes with each move.
    bool dragging() const;
    // The rings the drag redraws (they hold every node it moves); empty when none is dragged.
    TripleList draggedRings() const;
    // The tool of a mode (its texts and icon), nullptr for none.
    const EditTool* tool(int mode) const { return toolFor(mode); }
    // A key pressed while the window has the keyboard: the active tool's first, then a modifier
    // key's mode switch. True when taken.
    bool keyPressed(int key);
    // Modifier keys switch the mode while held: Shift "Move node", Ctrl "Delete node", Alt "Add
    // node"; releasing the key returns to the mode before. A switch resets the gesture as a mode
    // change does and acts at once: under a resting pointer the new mode picks what lies there.
    // True when the key switched the mode (a key of another mode while one is held does not).
    bool modifierPressed(int key);
    bool modifierReleased(int key);
    // A mode chosen by its button: no key switch is pending any more.
    void forgetSwitchedMode() { m_modeBeforeKey = kNoModeBeforeKey; }
    // The mode is one a held modifier key switched to.
    bool modeHeldByKey() const { return m_modeBeforeKey != kNoModeBeforeKey; }
    // While locked, presses do not edit (an inversion is running).
    void setEditingLocked(bool locked) { m_locked = locked; }
    bool editingLocked() const { return m_locked; }

    // The one commit path: gesture cleared, the document's commit named for the mode (which
    // announces the change: changemodel).
    void commit();
    // The model was replaced from outside (a commit, UnDo, Redo, a new model): the gesture is
    // dropped without putting anything back.
    void reset();

    // The yes/no question of "Add sub-polygon to other"; a message box unless replaced.
    using Question = std::function<bool(const QString&)>;
    void setQuestion(Question q) { m_question = std::move(q); }
    bool ask(const QString& text) const;

    // ---- services for the tools ----
    EditState& state() { return m_state; }
    TPolygonChart& view() { return m_view; }
    ModelState& model();
    double sx() const;
    double sz() const;
    // Scaled distance of two world points in pixels.
    double pixels(TPoint a, TPoint b) const;
    TPoint nodePoint(int n) const;
    // Model back to the document's last commit and every shape rebuilt.
    void restoreSnapshot();
    // Inserts a node into edge (hit.p, hit.q) of hit.body at p; the new node or -1 (refused,
    // model unchanged). Its border code is set.
    int insertNodeOnEdge(const EdgeHit& hit, TPoint p);
    // The node an edge pick gives: the snapped end node near an end, else a node inserted at p
    // when the edge lies closer than `pixels`; -1 for none.
    int nodeOnEdge(const EdgeHit& hit, TPoint p, double pixels);
    // Work series 1 (picks) and 2 (rubber band).
    void setWork1(const arofcomplexM& points);
    void appendWork1(TPoint p);
    void removeLastWork1();
    void showNodeLine(int node, TPoint pointer); // a line from the node to the pointer
    void showEdge(int a, int b);
    void clearWork1();
    void setWork2(const arofcomplexM& points);
    int work2Size() const;
    void moveWork2Point(int index, TPoint p);
    void clearWork2();
    // Redraws the rings (a drag step).
    void refreshRings(const TripleList& rings);
    // Outlines the rings in the refused colour (after refreshRings).
    void outlineRefused(const TripleList& rings);
    // Tells the user why an edit was refused: "<what>: <reason>" (editRefused of the view).
    void reportRefusal(const QString& what, MoveRefusal reason);
    // Redraws every ring of the body.
    void refreshBody(int body);
    // Ring highlight at the pointer (modes 8 .. 11); the ring there, none when body < 0.
    RingRef highlightRingAt(TPoint p);
    void clearHighlight();
    // The shapes were rebuilt: no shape is outlined in red any more.
    void forgetHighlight() { m_state.highlightId = -1; }
    // A drag moved the model (live curves follow).
    void dragStepped();

private:
    EditTool* toolFor(int mode) const;
    void clearGestureState();

    void switchModeByKey(int mode);

    static constexpr int kNoModeBeforeKey = -2;
    TPolygonChart& m_view;
    EditState m_state;
    int m_modeBeforeKey = kNoModeBeforeKey; // the mode before a modifier key switched it
    bool m_locked = false;
    Question m_question;
    std::array<std::unique_ptr<EditTool>, kModeCount> m_tools;
};

} // namespace kv
