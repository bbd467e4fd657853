// The survey document's history seen from the section view: PushUndo, Undo and Redo (three edits
// and back, one state, a full history, undo after a new edit, a box change carried by the next
// state, redo) as one table of step sequences on the view, compared as restorable states; the
// history's limit after any number of changes, its step names and its changed mark.
#include "document/surveydocument.h"
#include "support/sectionmodel.h"
#include "section/tpolygonchart.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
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
    double depth = 0;  // expected depth of the moved node after the step
    double bottom = 0; // expected box bottom (0: not checked)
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
         {{S::Edits, 3, 53},
          {S::Undo, 0, 52},
          {S::Undo, 0, 51},
          {S::Undo, 0, kLoaded},
          {S::Undo, 0, kLoaded}}},
        {"one state: undo keeps the model", {{S::Undo, 0, kLoaded}, {S::Undo, 0, kLoaded}}},
        {"24 edits fill the history; the 25th drops the model read",
         {{S::Edits, 24, 74}, {S::Edit, 75, 75}}},
        {"undo, a new edit, undo: back to the state after the first undo, never to the freed one",
         {{S::Edits, 2, 52},
          {S::Undo, 0, 51},
          {S::Edit, 60, 60},
          {S::Undo, 0, 51},
          {S::Undo, 0, kLoaded},
          {S::Undo, 0, kLoaded}}},
        {"a box change is not stored by itself; the next state carries it",
         {{S::Edit, 51, 51, 100},
          {S::BoxBottom, 200, 51, 200},
          {S::Edit, 52, 52, 200},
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
         {{S::Undo, 0, kLoaded}, {S::Redo, 0, kLoaded}}},
    };
    // Full history: 24 undos after the 25th edit reach the first edit, the model read is gone.
    std::vector<Step> tail = Repeat(S::Undo, 24, 74, -1);
    tail.push_back({S::Undo, 0, 51});
    cases[2].steps.insert(cases[2].steps.end(), tail.begin(), tail.end());
    return cases;
}

} // namespace

TEST(UndoStore, EdgeCasesOnTheView) {
    for (const UndoCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TPolygonChart chart;
        chart.setModel(OneBody()); // the model-description reader: the history starts again
        ASSERT_FALSE(chart.canUndo());
        double nextEdit = 51;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& s = c.steps[i];
            Apply(chart, s, nextEdit);
            EXPECT_EQ(chart.model().nodes[kMoved].z, s.depth);
            if (s.bottom != 0) {
                EXPECT_EQ(chart.modelBox().bottom, s.bottom);
            }
        }
    }
}

TEST(UndoStore, EmptyHistoryUndoesNothing) {
    TPolygonChart chart;
    QSignalSpy changed(&chart, &TPolygonChart::changemodel);
    EXPECT_FALSE(chart.Undo());
    EXPECT_FALSE(chart.Redo());
    EXPECT_EQ(changed.count(), 0);
    // A commit that changed nothing stores nothing.
    chart.setModel(OneBody());
    chart.PushUndo();
    EXPECT_FALSE(chart.canUndo());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(chart.model().nodes[kMoved].z, kLoaded);
}

TEST(UndoStore, AfterMoreThanAHundredThousandStoresUndoStillStepsBackOneStateAtATime) {
    TPolygonChart chart;
    chart.setModel(OneBody());
    constexpr int kEdits = 100100;
    for (int i = 1; i <= kEdits; ++i) {
        chart.model().nodes[kMoved].z = i;
        chart.PushUndo();
    }
    // The states before the newest are there, newest first, as far as the oldest kept.
    constexpr int kStates = SurveyDocument::kStates;
    for (int back = 1; back < kStates; ++back) {
        ASSERT_TRUE(chart.Undo());
        ASSERT_EQ(chart.model().nodes[kMoved].z, kEdits - back) << back;
    }
    EXPECT_FALSE(chart.Undo());
    EXPECT_EQ(chart.model().nodes[kMoved].z, kEdits - kStates + 1);
}

TEST(SurveyDocumentHistory, StepsAreNamedAndTheMarkFollowsTheSavedState) {
    SurveyDocument document;
    QSignalSpy modified(&document, &SurveyDocument::modifiedChanged);
    QSignalSpy changed(&document, &SurveyDocument::modelChanged);
    document.reset(OneBody());
    EXPECT_FALSE(document.isModified());

    // A change begun and put back leaves no step and no mark.
    document.begin();
    document.model().nodes[kMoved].z = 70;
    document.revert();
    EXPECT_EQ(document.model().nodes[kMoved].z, kLoaded);
    EXPECT_FALSE(document.commit(QStringLiteral("Move node")));
    EXPECT_EQ(changed.count(), 0);

    struct Change {
        const char* label;
        double depth;
    };
    for (const Change c : {Change{"Move node", 60}, Change{"Body parameters", 65}}) {
        document.begin();
        document.model().nodes[kMoved].z = c.depth;
        EXPECT_TRUE(document.commit(QString::fromLatin1(c.label)));
        EXPECT_EQ(document.undoText(), QString::fromLatin1(c.label));
    }
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(document.isModified());
    document.markSaved();
    EXPECT_FALSE(document.isModified());
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.model().nodes[kMoved].z, 60);
    EXPECT_EQ(document.redoText(), QStringLiteral("Body parameters"));
    EXPECT_TRUE(document.isModified());
    ASSERT_TRUE(document.redo());
    EXPECT_FALSE(document.isModified()); // the state saved
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(modified.count(), 4); // the first change, the save, the UnDo, the Redo

    // Busy: no commit (the change is put back), no UnDo.
    document.setBusy(true);
    document.model().nodes[kMoved].z = 90;
    EXPECT_FALSE(document.commit(QStringLiteral("Move node")));
    EXPECT_EQ(document.model().nodes[kMoved].z, 65);
    EXPECT_FALSE(document.undo());
    document.setBusy(false);
    EXPECT_TRUE(document.undo());
}

TEST(SurveyDocumentHistory, UndoBringsBackEveryPartOfAStateAsItWas) {
    // A small model's states are stored as they are, a large one's compressed.
    for (const int extraBodies : {0, 15000}) {
        SCOPED_TRACE(extraBodies);
        SurveyDocument document;
        document.survey().magneticPresent = true;
        document.survey().magnetic.resize(2);
        document.survey().magnetic[0].observed = 50000.5;
        ModelState opened = OneBody();
        for (int i = 0; i < extraBodies; ++i) opened.bodies.push_back(opened.bodies[1]);
        Polygon& ring = opened.bodies[1][0];
        ring.params[kSlotLabelText] = SlotText("*");
        ring.params[kSlotShapeId] = std::int32_t{7};
        opened.spare = {2.5, -1.0};
        opened.nodes[kMoved].fixed = 1;
        document.reset(opened);

        // The view renumbering its shapes and "*" written for an empty slot are no change.
        document.model().bodies[1][0].params[kSlotShapeId] = std::int32_t{8};
        document.model().bodies[1][0].params[kSlotLabelText] = ParamValue{};
        EXPECT_FALSE(document.commit(QStringLiteral("Change")));

        document.model().nodes[kMoved].z = 70;
        document.model().nodes[kMoved].fixed = 0;
        document.model().bodies[1][0].params[kSlotLabelText] = SlotText("pen");
        document.model().spare = {0.0, 0.0};
        document.survey().magnetic[0].observed = 50010.5;
        ASSERT_TRUE(document.commit(QStringLiteral("Change")));
        ASSERT_TRUE(document.undo());

        const ModelState& back = document.model();
        EXPECT_EQ(back.bodies.size(), opened.bodies.size());
        EXPECT_EQ(back.nodes[kMoved].z, kLoaded);
        EXPECT_EQ(back.nodes[kMoved].fixed, 1);
        EXPECT_TRUE(back.bodies[1][0].params[kSlotLabelText] == ParamValue{SlotText("*")});
        EXPECT_TRUE(back.bodies[1][0].params[kSlotShapeId] == ParamValue{std::int32_t{7}});
        EXPECT_EQ(back.spare, (std::array<double, 2>{2.5, -1.0}));
        EXPECT_EQ(document.survey().magnetic[0].observed, 50000.5);
        ASSERT_TRUE(document.redo());
        EXPECT_EQ(document.model().nodes[kMoved].z, 70);
        EXPECT_EQ(document.survey().magnetic[0].observed, 50010.5);
    }
}

TEST(SurveyDocumentHistory, ADocumentWithoutAModelYetHasTheEmptyModelCommitted) {
    SurveyDocument document;
    EXPECT_FALSE(document.uncommitted());
    EXPECT_FALSE(document.commit(QStringLiteral("Change")));
    document.revert();
    document.model() = OneBody();
    EXPECT_TRUE(document.uncommitted());
    EXPECT_TRUE(document.commit(QStringLiteral("Change")));
    ASSERT_TRUE(document.undo());
    EXPECT_TRUE(document.model().nodes.empty());
}
