#pragma once
// The node tools: "Uncouple nodes", "Delete node", "Couple nodes", "Add node" and "Fix node".
#include "section/tools/edittool.h"

namespace kv {

class NodePickTool : public EditTool {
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
    void hoverNode(int mode, TPoint p);
    bool FinishCouple(int a, int b, TPoint p);
    bool FinishAddNode(int a, int b, TPoint p, int body);

    int m_startNode = -1; // the picked node; "Add node": the first end of the picked edge
    int m_endNode = -1;   // "Add node": the other end of the picked edge
    int m_body = -1;      // "Add node": the body of that edge
};

} // namespace kv
