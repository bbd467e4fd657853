#pragma once
// The ring tools: "Delete sub-polygon" and "Uncouple sub-polygon from polygon".
#include "section/tools/edittool.h"

namespace kv {

class RingPickTool : public EditTool {
public:
    using EditTool::EditTool;
    bool press(int mode, EditButton button, TPoint p) override;
    void move(int mode, TPoint p) override;
    void cancel() override { m_ring = {}; }
    QString caption(int mode) const override;

protected:
    QString instruction(int mode) const override;

private:
    RingRef m_ring; // the ring under the pointer
};

} // namespace kv
