// The section view's undo store: the slot and stamp rules of PushUndo and Undo (three edits and
// back, one live state, a full store, undo after a new edit, a box change carried by the next
// state) and redo, as one table of step sequences on the view.
#include "sample/sectionmodel.h"
#include "section/tpolygonchart.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

namespace {

// One body whose first node (index `kMoved`) carries the state's number as its depth.
ModelState OneBody() {
    ModelState m;
    NewModel(m, {}, false, ModelBox{0, 1000, 0, 100});
    const int a = sample::AddNode(m, 300, 50), b = sample::AddNode(m, 300, 80),
              c = sample::AddNode(m, 500, 80), d = sample::AddNode(m, 500, 20);
    m.bodies.push_back({sample::Ring({a, b, c, d}, sample::Rgb(200, 0, 0), 1, 0, 0)});
    return m;
}
constexpr size_t kMoved = 4;
constexpr double kLoaded = 50; // depth of the moved node in the model read

struct Step {
    enum Kind {
        Edit,     // the node moved to `value`, then PushUndo (a committed gesture)
        Edits,    // `value` edits: the node moved to 51, 52, ... in turn, each pushed
        Undo,     // Undo
        Redo,     // Redo
        BoxBottom // the model setup sets the box's bottom to `value` (no push)
    };
    Kind kind;
    double value = 0;
    double depth = 0;   // expected depth of the moved node after the step
    double bottom = 0;  // expected box bottom (0: not checked)
    int slotCount = -1; // expected number of slots (-1: not checked)
    int live = -1;      // expected slots with a stamp other than -1 (-1: not checked)
};

struct UndoCase {
    std::string name;
    std::vector<Step> steps;
};

void Apply(TPolygonChart& chart, const Step& s, double& nextEdit) {
    switch (s.kind) {
    case Step::Edit:
        chart.model().nodes[kMoved].z = s.value;
        chart.PushUndo();
        break;
    case Step::Edits:
        for (int i = 0; i < static_cast<int>(s.value); ++i) {
            chart.model().nodes[kMoved].z = nextEdit++;
            chart.PushUndo();
        }
        break;
    case Step::Undo:
        chart.Undo();
        break;
    case Step::Redo:
        chart.Redo();
        break;
    case Step::BoxBottom: {
        ModelBox box = chart.modelBox();
        box.bottom = s.value;
        ASSERT_TRUE(chart.ChangeModelBox(true, box));
        break;
    }
    }
}

std::vector<Step> Repeat(Step::Kind kind, int n, double firstDepth, double depthStep) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) steps.push_back({kind, 0, firstDepth + depthStep * i});
    return steps;
}

std::vector<UndoCase> Cases() {
    using S = Step;
    std::vector<UndoCase> cases = {
        {"three edits, three undos give the model read; a fourth changes nothing",
         {{S::Edits, 3, 53, 0, 4, 4},
          {S::Undo, 0, 52},
          {S::Undo, 0, 51},
          {S::Undo, 0, kLoaded, 0, -1, 2},
          {S::Undo, 0, kLoaded, 0, -1, 2}}},
        {"one live state: undo keeps the model and stores a second copy",
         {{S::Undo, 0, kLoaded, 0, 2, 2}, {S::Undo, 0, kLoaded, 0, 3, 2}}},
        {"24 edits fill the store; the 25th overwrites the model read",
         {{S::Edits, 24, 74, 0, 25, 25}, {S::Edit, 75, 75, 0, 25, 25}}},
        {"undo, a new edit, undo: back to the state after the first undo, never to the freed one",
         {{S::Edits, 2, 52},
          {S::Undo, 0, 51},
          {S::Edit, 60, 60},
          {S::Undo, 0, 51},
          {S::Undo, 0, kLoaded},
          {S::Undo, 0, kLoaded}}},
        {"a box change is not stored by itself; the next state carries it",
         {{S::Edit, 51, 51, 100},
          {S::BoxBottom, 200, 51, 200, 2},
          {S::Edit, 52, 52, 200, 3},
          {S::Undo, 0, 51, 100},
          {S::Undo, 0, kLoaded, 100}}},
        {"redo brings back what the undos took, newest first",
         {{S::Edits, 2, 52},
          {S::Undo, 0, 51},
          {S::Undo, 0, kLoaded},
          {S::Redo, 0, 51},
          {S::Redo, 0, 52},
          {S::Redo, 0, 52},
          {S::Undo, 0, 51}}},
        {"a new edit clears redo",
         {{S::Edits, 2, 52}, {S::Undo, 0, 51}, {S::Edit, 60, 60}, {S::Redo, 0, 60}}},
        {"undo with one live state leaves nothing to redo",
         {{S::Undo, 0, kLoaded}, {S::Redo, 0, kLoaded, 0, 2}}},
    };
    // Full store: 24 undos after the 25th edit reach the first edit, the model read is gone.
    std::vector<Step> tail = Repeat(S::Undo, 24, 74, -1);
    tail.push_back({S::Undo, 0, 51, 0, 25, 2});
    cases[2].steps.insert(cases[2].steps.end(), tail.begin(), tail.end());
    return cases;
}

} // namespace

TEST(UndoStore, EdgeCasesOnTheView) {
    for (const UndoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TPolygonChart chart;
        chart.setModel(OneBody()); // the model-description reader: store emptied, one push
        ASSERT_EQ(chart.undoStore().entries().size(), 1u);
        double nextEdit = 51;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& s = c.steps[i];
            Apply(chart, s, nextEdit);
            EXPECT_EQ(chart.model().nodes[kMoved].z, s.depth);
            if (s.bottom != 0) {
                EXPECT_EQ(chart.modelBox().bottom, s.bottom);
            }
            if (s.slotCount >= 0) {
                EXPECT_EQ(static_cast<int>(chart.undoStore().entries().size()), s.slotCount);
            }
            if (s.live >= 0) {
                EXPECT_EQ(chart.undoStore().liveCount(), s.live);
            }
            EXPECT_FALSE(chart.undoStore().undoneFlag());
        }
    }
}

TEST(UndoStore, StampsAndFreeSlots) {
    // Three states, one undo: the newest and the one before are freed, the restored state is
    // appended as the newest; with the store full, a push reuses a free slot first.
    UndoStore store(4);
    ModelState m = OneBody();
    for (double z : {50.0, 51.0, 52.0}) {
        m.nodes[kMoved].z = z;
        store.push(m);
    }
    ASSERT_TRUE(store.undo(m));
    EXPECT_EQ(m.nodes[kMoved].z, 51);
    std::vector<int> stamps;
    for (const auto& s : store.entries()) stamps.push_back(s.stamp);
    EXPECT_EQ(stamps, (std::vector<int>{0, -1, -1, 1}));
    m.nodes[kMoved].z = 60;
    m.nodes[kMoved].savedz = 7;
    store.push(m);
    stamps.clear();
    for (const auto& s : store.entries()) stamps.push_back(s.stamp);
    EXPECT_EQ(stamps, (std::vector<int>{0, 2, -1, 1}));
    // Scratch fields are not stored.
    EXPECT_EQ(store.entries()[1].nodes[kMoved].savedz, 0.0);
}

TEST(UndoStore, EmptyStoreUndoesNothing) {
    TPolygonChart chart;
    QSignalSpy changed(&chart, &TPolygonChart::undoStateChanged);
    EXPECT_FALSE(chart.Undo());
    EXPECT_FALSE(chart.Redo());
    EXPECT_EQ(changed.count(), 0);
    UndoStore store;
    ModelState m = OneBody();
    EXPECT_FALSE(store.undo(m));
    EXPECT_EQ(m.nodes[kMoved].z, kLoaded);
}

TEST(UndoStore, AfterMoreThanAHundredThousandStoresUndoStillStepsBackOneStateAtATime) {
    TPolygonChart chart;
    chart.setModel(OneBody());
    constexpr int kEdits = 100100;
    for (int i = 1; i <= kEdits; ++i) {
        chart.model().nodes[kMoved].z = i;
        chart.PushUndo();
    }
    // The last 24 states before the newest are there, newest first; the 25th is the oldest kept.
    for (int back = 1; back < UndoStore::kCapacity; ++back) {
        ASSERT_TRUE(chart.Undo());
        ASSERT_EQ(chart.model().nodes[kMoved].z, kEdits - back) << back;
    }
    chart.Undo();
    EXPECT_EQ(chart.model().nodes[kMoved].z, kEdits - UndoStore::kCapacity + 1);
}
