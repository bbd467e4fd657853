#pragma once
// The undo store of the section view: whole copies of the last states of the polygon model (its
// bodies, nodes and model box), each with an age stamp, and the redo list of the states that
// undos took away.
//
// Every completed change of the model is followed by push(), so the newest slot equals the live
// model; undo() throws the newest state away and brings back the one before it, which is stored
// again as the newest. Slots are never removed: an undone slot gets the stamp -1 (free) and is
// reused by a later push before the oldest live state is overwritten. The topography line, the
// default parameters, the colour scale and the view settings are not stored; an undo leaves them
// as they are.
//
// Redo goes beyond the undo steps: each undo that went back to an older state records the state
// it left; redo() brings the newest of them back (stored by a push, so it can be undone again).
// A push for any other change clears the list.

#include "model/model.h"

#include <vector>

namespace kv {

class UndoStore {
public:
    static constexpr int kCapacity = 25;

    // A stored state.
    struct Slot {
        AllSpolygon bodies;
        Tnodes nodes;
        ModelBox box;   // left, right, top, bottom
        int stamp = -1; // age: the newest slot has the largest; -1 a free slot
    };

    explicit UndoStore(int capacity = kCapacity) : m_capacity(capacity) {}

    // Empties the store and the redo list.
    void clear();
    // Stores the model's bodies, nodes (CopyNodes) and box as the newest state; clears the
    // undone flag and the redo list.
    void push(const ModelState& model);
    // Replaces the model's bodies, nodes and box by the state before the newest one and stores
    // it again as the newest. False when the store is empty (nothing changed); the last live
    // state is never freed, so with one live state the model stays as it is.
    bool undo(ModelState& model);
    // Brings back the state the newest undo left and stores it as the newest; false when there
    // is none (nothing changed).
    bool redo(ModelState& model);
    bool canRedo() const { return !m_redo.empty(); }
    // An undo would change the model: an older state is stored, or the one state stored has
    // another box than the model (a box change alone is not stored).
    bool canUndo(const ModelState& model) const;

    int capacity() const { return m_capacity; }
    const std::vector<Slot>& entries() const { return m_slots; }
    // Slots whose stamp is not -1.
    int liveCount() const;
    bool undoneFlag() const { return m_undone; }

private:
    void store(const ModelState& model);
    int newestSlot() const; // the first slot with the largest stamp above -1, or -1

    int m_capacity;
    std::vector<Slot> m_slots;
    bool m_undone = false;
    std::vector<Slot> m_redo; // states taken away by undos, the newest last (stamps unused)
};

} // namespace kv
