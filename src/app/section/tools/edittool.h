#pragma once
// The editing tools: one class per family of modes, each turning the presses and moves of its
// modes into the model's editing operations through the services of the SectionEditor (picks,
// node insertion, work series, snapshot, commit).
//
//   DrawTool      0 "Add polygon", 1 "Add sub-polygon to other"       (tools/drawtools.cpp)
//   DivideTool    2 "Divide polygon"                                 (tools/drawtools.cpp)
//   NodePickTool  3, 4, 6, 7, 12: uncouple, delete, couple, add, fix  (tools/nodetools.cpp)
//   DragTool      5 "Move node", 10 "Move polygon", 11 "Move sub-polygon" (tools/dragtools.cpp)
//   RingPickTool  8 "Delete sub-polygon", 9 "Uncouple sub-polygon"     (tools/ringtools.cpp)
//
// press() returns true when it made a change that the caller commits (a right press); a tool
// that commits by itself (closing a polygon on its first vertex) calls SectionEditor::commit()
// and returns false.

#include "section/sectioneditor.h"

namespace kv {

class EditTool {
public:
    explicit EditTool(SectionEditor& editor) : m_editor(editor) {}
    virtual ~EditTool() = default;
    EditTool(const EditTool&) = delete;
    EditTool& operator=(const EditTool&) = delete;

    virtual bool press(int mode, EditButton button, TPoint p) = 0;
    virtual void move(int mode, TPoint p) = 0;

protected:
    SectionEditor& m_editor;
};

class DrawTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;

private:
    bool pressPolygon(EditButton button, TPoint p);
    bool pressSubPolygon(EditButton button, TPoint p);
    bool closePolygon();
    bool FinishSubPolygon(int start, int end, const arofcomplexM& polyline, int body);
    void updateRubberBand();
};

class DivideTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;

private:
    bool FinishDivide(int start, int end, int body);
};

class NodePickTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;

private:
    void hoverNode(int mode, TPoint p);
    bool FinishCouple(int a, int b, TPoint p);
    bool FinishAddNode(int a, int b, TPoint p, int body);
};

class DragTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;

private:
    void startNodeDrag(TPoint p);
    void startRingDrag(int mode, TPoint p);
    int checkMode(int mode) const;
    // What placing the dragged nodes where they are would meet; the model is not changed.
    MoveRefusal judge(int mode);
    bool place(int mode);
};

class RingPickTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;
};

} // namespace kv
