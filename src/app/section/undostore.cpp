/*
 * Keeps whole copies of the polygon model's bodies, nodes and box in stamped slots, plus a redo
 * list of the states that undos left. Both push and redo go through store, which gives the next
 * stamp to a new slot while there is room and otherwise to the lowest-stamped slot. Undo walks
 * back from the newest slot, frees the slots it passes, and stores the state it reached again as
 * the newest.
 */
#include "section/undostore.h"

#include <algorithm>

namespace kv {

namespace {

// The search for the slot to overwrite in a full store starts from this stamp; a slot is taken
// only when its stamp is strictly below the best so far.
constexpr int kOldestSearchStart = 100000;

void restore(const UndoStore::Slot& slot, ModelState& model) {
    model.bodies = CopyModel(slot.bodies);
    model.nodes = CopyNodes(slot.nodes);
    model.box = slot.box;
}

// The stamp -1 is replaced by store; copies kept in the redo list keep it.
UndoStore::Slot capture(const ModelState& model) {
    return UndoStore::Slot{CopyModel(model.bodies), CopyNodes(model.nodes), model.box, -1};
}

} // namespace

void UndoStore::clear() {
    m_slots.clear();
    m_redo.clear();
    m_undone = false;
}

int UndoStore::liveCount() const {
    return static_cast<int>(
        std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.stamp != -1; }));
}

int UndoStore::newestSlot() const {
    int best = -1;
    int bestStamp = -1;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].stamp > bestStamp) {
            bestStamp = m_slots[i].stamp;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void UndoStore::store(const ModelState& model) {
    // Example: in a full store of three with stamps {0, -1, 2}, newest is 2, the free slot 1 is
    // overwritten and gets stamp 3.
    int newest = -1;
    for (const Slot& s : m_slots) newest = std::max(newest, s.stamp);
    size_t target = 0;
    if (static_cast<int>(m_slots.size()) < m_capacity) {
        m_slots.emplace_back();
        target = m_slots.size() - 1;
    } else {
        // Full: the slot with the smallest stamp (a free slot first), or slot 0.
        int smallest = kOldestSearchStart;
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].stamp < smallest) {
                smallest = m_slots[i].stamp;
                target = i;
            }
        }
    }
    Slot& slot = m_slots[target];
    slot = capture(model);
    slot.stamp = newest + 1;
    m_undone = false;
}

void UndoStore::push(const ModelState& model) {
    store(model);
    m_redo.clear();
}

bool UndoStore::canUndo(const ModelState& model) const {
    if (liveCount() > 1) return true;
    const int newest = newestSlot();
    return newest >= 0 && !(m_slots[static_cast<size_t>(newest)].box == model.box);
}

bool UndoStore::undo(ModelState& model) {
    const bool wentBack = liveCount() > 1;
    // The state being left is kept for redo only when an older live state exists.
    Slot left = wentBack ? capture(model) : Slot{};
    // The first pass restores the newest slot, which the last store made equal to the live model,
    // and sets the undone flag. The second pass restores the state before it. A slot is freed only
    // while another stays live.
    for (;;) {
        const int newest = newestSlot();
        if (newest < 0) return false;
        Slot& slot = m_slots[static_cast<size_t>(newest)];
        restore(slot, model);
        if (liveCount() > 1) slot.stamp = -1;
        if (m_undone) break;
        m_undone = true;
    }
    store(model);
    if (wentBack) m_redo.push_back(std::move(left));
    return true;
}

bool UndoStore::redo(ModelState& model) {
    if (m_redo.empty()) return false;
    restore(m_redo.back(), model);
    m_redo.pop_back();
    // It is stored as the new newest state, so a later undo can step back from it.
    store(model);
    return true;
}

} // namespace kv
