#pragma once
// The drawing tools: "Add polygon", "Add sub-polygon to other" (DrawTool) and "Divide polygon"
// (DivideTool).
#include "section/tools/edittool.h"

namespace kv {

class DrawTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;
    void rightPressDone() override { m_startNode = -1; }
    void cancel() override;
    QString caption(int mode) const override;

    // The vertices drawn so far.
    const arofcomplexM& polyline() const { return m_polyline; }

protected:
    QString instruction(int mode) const override;

private:
    bool pressPolygon(EditButton button, TPoint p);
    bool pressSubPolygon(EditButton button, TPoint p);
    bool closePolygon();
    bool FinishSubPolygon(int start, int end, const arofcomplexM& polyline, int body);
    void updateRubberBand();

    arofcomplexM m_polyline; // vertices of the polygon being drawn
    int m_startNode = -1;    // "Add sub-polygon to other": the node the polyline starts on
    int m_endNode = -1;      // ... and the node it ends on
    int m_body = -1;         // ... of this body
};

class DivideTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;
    void rightPressDone() override { m_startNode = -1; }
    void cancel() override;
    QString caption(int mode) const override;

protected:
    QString instruction(int mode) const override;

private:
    bool FinishDivide(int start, int end, int body);

    int m_startNode = -1; // the chord's first node
    int m_endNode = -1;   // its second node
    int m_body = -1;      // the body whose ring is divided
};

} // namespace kv
