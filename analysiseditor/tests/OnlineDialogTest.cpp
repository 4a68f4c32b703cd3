/*
 * Drives the Analysis window through EditorWorld's posted clicks and list choices, answering its
 * modal questions from queued texts and buttons. The tests cover refusals while read-only or
 * acquiring, and the control modes that move the window between the master pool and the data
 * file's assigned pool. Further tests cover copying a series' method into the data file, numbering
 * and assigning duplicates, and copying a method back to the pool. The rest cover finding methods
 * by name with the list kept in view, the protocol event, the graph placement boxes and the limits
 * the engine reports.
 */
#include "analysiseditor/OnlineDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysiseditor/tests/EditorWorld.h"
#include "datafiles/FileIO.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any line written to the notebook so far contains text anywhere in it.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The message of the newest question the responder recorded, or empty if none was asked; refusals
// that ask rather than log are checked with it.
std::string LastQuestion() {
  const auto& asked = Asked_UiResponder();
  return asked.empty() ? std::string() : asked.back().message;
}

class OnlineDialogTest : public EditorWorld {
 protected:
  // Undoes the open flag OpenSet may have set before the world shuts the window and deletes the
  // trees.
  void TearDown() override {
    State_StimBase.Trees.DataFile.open = false;
    EditorWorld::TearDown();
  }
  TreeHandle& T() { return State_StimBase.Trees; }
  // The data file's analysis root, reached through OnlinePlotRoot with a cast by way of void*.
  OnlineRootRecord* Assigned() { return static_cast<OnlineRootRecord*>(static_cast<void*>(T().OnlinePlotRoot)); }
  MethodRecord* AssignedMethod(int32_t n) { return static_cast<MethodRecord*>(Get_Tree(Assigned(), n)); }
  // The data file as the data file layer leaves it open: its trees, a
  // sequence per name (naming its method), and the window told.
  void OpenSet(std::initializer_list<std::pair<const char*, const char*>> sequences = {}) {
    // The flag is set and the sequences added before ResetOnlineControl, so the window judges its
    // control mode against a file that is already open and filled.
    T().DataFile.open = true;
    for (const auto& [name, method] : sequences) AddSequence(name, method);
    ResetOnlineControl_OnlineDialog();
  }
  // The sequence's AnalysisName is what ties it to a method, by name; Duplicate, Assign and
  // CleanAssignedPool all read or write it.
  StimulationRecord* AddSequence(const char* name, const char* method) {
    auto* s = static_cast<StimulationRecord*>(Create_Tree(T().StimTree, T().StimRoot));
    std::snprintf(s->EntryName, sizeof s->EntryName, "%s", name);
    std::snprintf(s->AnalysisName, sizeof s->AnalysisName, "%s", method);
    return s;
  }
  // Appended to the current root with the defaults, and given one function of kind 7 so that the
  // method is not empty.
  MethodRecord* AddMethod(const char* name) {
    auto* m = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
    std::snprintf(m->Name, sizeof m->Name, "%s", name);
    FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, m)), 7);
    return m;
  }
  // Position 1 is the default method "Def-1", so the first method added by AddMethod is at
  // position 2; SetOnline makes the method at the index current.
  void Select(int32_t position) {
    ActiveMethodIndex_OnlineBase = position;
    MethodScrollOffset_OnlineBase = 0;
    SetOnline_OnlineProcs();
  }
  // Method names in tree order; Get_Tree counts from 1.
  std::vector<std::string> Names(OnlineRootRecord* root) {
    std::vector<std::string> names;
    for (int32_t n = 1; n <= Entries_Tree(root); ++n)
      names.emplace_back(static_cast<MethodRecord*>(Get_Tree(root, n))->Name);
    return names;
  }
};

// The queued name is never used, because New is refused first.
TEST_F(OnlineDialogTest, ModifyingItemsAreRefusedOnAReadOnlyAnalysisButNotOnTheDataFilesPool) {
  State_StimBase.OnlineReadOnly = true;
  PushText_UiResponder("IV");
  Click(New_OnlineFill);
  EXPECT_EQ(Methods(), 1);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  EXPECT_FALSE(State_StimBase.OnlineModified);
  // Drops the unused answer so that it cannot answer the next question instead.
  ClearAnswers_UiResponder();

  // In mode 2 on an open file, New goes into the data file's pool: the method is created even
  // though the analysis is read-only, and button 2 declines the copy.
  OpenSet();
  Choose(OnlineControl_OnlineFill, 2);
  ASSERT_EQ(Settings_Setup.OnlineControl, 2);
  const int32_t before = Methods();
  PushText_UiResponder("IV");
  PushButton_UiResponder(2);  // no copy of the current method
  Click(New_OnlineFill);
  EXPECT_EQ(Methods(), before + 1);
  EXPECT_FALSE(State_StimBase.OnlineModified);  // the data file's pool is not the analysis file
  State_StimBase.OnlineReadOnly = false;

  // Acquiring, the window refuses to edit the methods and to redraw.
  State_StimBase.Acquiring = true;
  // Functions() still being 1 at the end shows that New Function added nothing.
  Click(NewFunction_OnlineFill);
  EXPECT_TRUE(NotebookHas("This analysis operation is not allowed while executing or acquiring. "));
  Click(Redraw_OnlineFill);
  EXPECT_TRUE(NotebookHas("This analysis function is not allowed while acquiring. "));
  State_StimBase.Acquiring = false;
  EXPECT_EQ(Functions(), 1);
}

// Mode 2 needs an open data file, so it is refused with a question and the mode stays 0; mode 3 is
// accepted without one, showing Load and hiding Assign.
TEST_F(OnlineDialogTest, TheControlModeNeedsAnOpenDataFileForItsPool) {
  Choose(OnlineControl_OnlineFill, 2);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  EXPECT_EQ(LastQuestion(), "OnlineControl: cannot switch - target is NIL");
  Choose(OnlineControl_OnlineFill, 3);
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
  EXPECT_TRUE(Item(Load_OnlineFill).isVisibleItem);
  EXPECT_FALSE(Item(Assign_OnlineFill).isVisibleItem);

  // In the data file's pool the master pool's current method is copied.
  MethodRecord* iv = AddMethod("IV");
  // IV is position 2 after "Def-1"; the data file opened afterwards holds only the placeholder.
  Select(2);
  OpenSet();
  ASSERT_EQ(Names(Assigned()), (std::vector<std::string>{"Def-1"}));  // the placeholder
  // Switching to mode 2 copies the master pool's current method into the assigned pool, where it
  // replaces the placeholder.
  SwitchOnlineControl_OnlineDialog(2);
  EXPECT_EQ(OnlineRoot_OnlineBase, Assigned());
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"IV"}));  // the placeholder went
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV");
  EXPECT_EQ(Text(OABack_OnlineFill), "Analysis Methods:  Assigned Pool");
  EXPECT_FALSE(Item(Load_OnlineFill).isVisibleItem);
  EXPECT_TRUE(Item(Duplicate_OnlineFill).isVisibleItem);
  // Back to the master pool with the method of the same name.
  SwitchOnlineControl_OnlineDialog(1);
  EXPECT_EQ(OnlineMethod_OnlineBase, iv);
  EXPECT_EQ(OnlineRoot_OnlineBase, MasterRoot_OnlineBase);
  // A closed file leaves mode 2 on the master pool.
  SwitchOnlineControl_OnlineDialog(2);
  T().DataFile.open = false;
  ResetOnlineControl_OnlineDialog();
  EXPECT_EQ(OnlineRoot_OnlineBase, MasterRoot_OnlineBase);
  EXPECT_EQ(OnlineMethod_OnlineBase, iv);
}

class StartInModeFour : public OnlineDialogTest {
 public:
  StartInModeFour() { startMode = 4; }
};

// startMode 4 goes into the settings before the world initializes the window, which then leaves
// OnlineControl at 1.
TEST_F(StartInModeFour, AModeAboveThreeIsTheAutomaticPool) { EXPECT_EQ(Settings_Setup.OnlineControl, 1); }

TEST_F(OnlineDialogTest, ASeriesCarriesItsMethodIntoTheDataFile) {
  AddMethod("IV");
  AddMethod("Ramp");
  Select(2);
  OpenSet();
  char name[32] = "";
  // In mode 0 the current method, IV, is copied, and its name is written back into the buffer.
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(StringRef(name)));
  EXPECT_STREQ(name, "IV");  // the sequence copy names the method used
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"IV"}));  // in place of the placeholder
  AddSequence("IV", "IV");
  std::snprintf(name, sizeof name, "iv");
  // "iv" matches the IV already assigned regardless of case, so nothing is added.
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(StringRef(name)));
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"IV"}));  // there already

  Settings_Setup.OnlineControl = 1;
  std::snprintf(name, sizeof name, "RAMP");
  // In mode 1 the name is looked up in the master pool and the buffer keeps the name as given.
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(StringRef(name)));
  EXPECT_STREQ(name, "RAMP");  // the same name
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"IV", "Ramp"}));
  std::snprintf(name, sizeof name, "Gone");
  // An unknown name still returns true; the failure is only written to the notebook.
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(StringRef(name)));
  EXPECT_TRUE(NotebookHas("Creating Analysis-Plot failed: Analysis method \"Gone\" not found"));
  Settings_Setup.OnlineControl = 3;
  std::snprintf(name, sizeof name, "Def-1");
  // In mode 3 the call adds nothing, so the pool still holds two methods.
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(StringRef(name)));
  EXPECT_EQ(Entries_Tree(Assigned()), 2);

  // Closing the set keeps only the methods that a sequence names.
  CleanAssignedPool_OnlineDialog();
  // Ramp goes, because the one sequence names only IV.
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"IV"}));
}

TEST_F(OnlineDialogTest, DuplicatesAreNumberedAndAssigned) {
  // In mode 2 with the sequence selected as the series, the duplicate becomes the current method
  // and the sequence is renamed to it.
  OpenSet({{"Seq", ""}});
  SwitchOnlineControl_OnlineDialog(2);
  auto* stim = static_cast<StimulationRecord*>(Get_Tree(T().StimRoot, 1));
  T().Series = reinterpret_cast<TreeNodeHeader*>(stim);  // a series selected in the tree
  T().Stimulation = reinterpret_cast<TreeNodeHeader*>(stim);
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "Test");
  Click(Duplicate_OnlineFill);
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"Test", "Test_1"}));
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Test_1");
  EXPECT_STREQ(stim->AnalysisName, "Test_1");
  // Its own sequence names it already.
  Click(Duplicate_OnlineFill);
  EXPECT_EQ(LastQuestion(), "Duplicate: this method is already assigned to the selected series.");
  // Named elsewhere: the next free number.
  std::snprintf(stim->AnalysisName, sizeof stim->AnalysisName, "Other");
  Click(Duplicate_OnlineFill);
  EXPECT_EQ(Names(Assigned()), (std::vector<std::string>{"Test", "Test_1", "Test_2"}));
  // A long name is cut before the number.
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "%s",
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  Click(Duplicate_OnlineFill);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZab_1");
  // Assign names the current method in the selected series' sequence.
  Select(1);
  Click(Assign_OnlineFill);
  EXPECT_STREQ(stim->AnalysisName, "Test");
  T().Series = nullptr;
  Click(Assign_OnlineFill);
  EXPECT_EQ(LastQuestion(), "Assign failed: no Series is selected in the tree.");
  T().Stimulation = nullptr;
}

// Only "_" and one or two digits at the end are a duplicate's number; every
// other name is kept whole before the new number.
TEST_F(OnlineDialogTest, ADuplicateLosesOnlyANumberAtTheEndOfItsName) {
  struct Case {
    const char* name;
    const char* duplicate;
  };
  const Case cases[] = {
      {"AB_C", "AB_C_1"},   {"Ramp_ab", "Ramp_ab_1"}, {"X_Y", "X_Y_1"},       {"IV_12", "IV_1"},
      {"IV_7", "IV_1"},     {"IV_123", "IV_123_1"},   {"IV_1a", "IV_1a_1"},   {"Cap_a1", "Cap_a1_1"},
      {"Mean", "Mean_1"},   {"_5", "_1"},             {"Tail_", "Tail__1"},
  };
  OpenSet({{"Seq", ""}});
  SwitchOnlineControl_OnlineDialog(2);
  auto* stim = static_cast<StimulationRecord*>(Get_Tree(T().StimRoot, 1));
  T().Series = reinterpret_cast<TreeNodeHeader*>(stim);
  T().Stimulation = reinterpret_cast<TreeNodeHeader*>(stim);
  MethodRecord* original = OnlineMethod_OnlineBase;
  // Each case trims the pool back to the original. Per the table, "IV_12" loses "_12" and becomes
  // "IV_1", while "IV_123", whose three digits are no duplicate number, is kept whole as
  // "IV_123_1".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the original and its duplicate: each case starts from a pool of one.
    while (Entries_Tree(Assigned()) > 1) {
      void* last = Get_Tree(Assigned(), Entries_Tree(Assigned()));
      Delete_Tree(T().OnlinePlotTree, last);
    }
    Select(1);
    ASSERT_EQ(OnlineMethod_OnlineBase, original);
    std::snprintf(original->Name, sizeof original->Name, "%s", c.name);
    // A sequence that already named the current method would refuse the duplicate, as the earlier
    // test shows.
    std::snprintf(stim->AnalysisName, sizeof stim->AnalysisName, "Other");
    Click(Duplicate_OnlineFill);
    EXPECT_STREQ(OnlineMethod_OnlineBase->Name, c.duplicate);
    EXPECT_STREQ(stim->AnalysisName, c.duplicate);
    EXPECT_STREQ(original->Name, c.name);
  }
  T().Series = nullptr;
  T().Stimulation = nullptr;
}

// Renamed "iv", the method is offered to the master pool under that name, and Replace (button 3)
// overwrites IV in its place under the new spelling. "ramp" followed by New Name asks again, and
// "Steps" is appended; a cancelled question adds nothing.
TEST_F(OnlineDialogTest, ToPoolReplacesInPlaceOrAsksAgainForANewName) {
  AddMethod("IV");
  AddMethod("Ramp");
  OpenSet();
  SwitchOnlineControl_OnlineDialog(2);
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "iv");
  PushText_UiResponder("iv");
  PushButton_UiResponder(3);  // Replace
  Click(CopyToPool_OnlineFill);
  EXPECT_EQ(Names(MasterRoot_OnlineBase), (std::vector<std::string>{"Def-1", "iv", "Ramp"}));
  EXPECT_TRUE(State_StimBase.OnlineModified);
  PushText_UiResponder("ramp");
  PushButton_UiResponder(4);  // New Name
  PushText_UiResponder("Steps");
  Click(CopyToPool_OnlineFill);
  EXPECT_EQ(Names(MasterRoot_OnlineBase), (std::vector<std::string>{"Def-1", "iv", "Ramp", "Steps"}));
  PushCancel_UiResponder();
  Click(CopyToPool_OnlineFill);
  EXPECT_EQ(Entries_Tree(MasterRoot_OnlineBase), 4);
}

TEST_F(OnlineDialogTest, MethodsAreFoundByNameAndKeptInViewOfTheList) {
  for (const char* name : {"A", "B", "C", "D", "E"}) AddMethod(name);
  MethodRecord* m = nullptr;
  int32_t index = -1;
  // An unknown name gives a null method and index 0; "c" finds C at position 4 after Def-1, A and
  // B, regardless of case.
  NameToMethod_OnlineDialog("nothing", OnlineRoot_OnlineBase, m, index);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(index, 0);
  NameToMethod_OnlineDialog("c", OnlineRoot_OnlineBase, m, index);
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(SelectAnalysis_OnlineDialog(""));
  EXPECT_TRUE(AnalysisFound_OnlineDialog("e"));
  EXPECT_FALSE(AnalysisFound_OnlineDialog("F"));

  struct Case {
    const char* name;
    int32_t offsetBefore;
    int32_t offset;
    int32_t index;
  };
  // The position is offset plus index: D at position 5 becomes offset 2 with index 3, and A at
  // position 2, above a list scrolled by 3, brings the offset back to 0.
  const Case cases[] = {{"Def-1", 0, 0, 1}, {"D", 0, 2, 3}, {"A", 3, 0, 2}};
  for (const Case& c : cases) {
    // The current method itself answers at once.
    ASSERT_TRUE(SelectAnalysis_OnlineDialog("C"));
    MethodScrollOffset_OnlineBase = c.offsetBefore;
    // Keeps C, at position 4, at offset plus index: with offset 3, index 1.
    ActiveMethodIndex_OnlineBase = 4 - c.offsetBefore > 0 ? 4 - c.offsetBefore : 1;
    ASSERT_TRUE(SelectAnalysis_OnlineDialog(Ref(c.name))) << c.name;
    EXPECT_STREQ(OnlineMethod_OnlineBase->Name, c.name);
    EXPECT_EQ(MethodScrollOffset_OnlineBase, c.offset) << c.name;
    EXPECT_EQ(ActiveMethodIndex_OnlineBase, c.index) << c.name;
  }
  const int32_t offset = MethodScrollOffset_OnlineBase;
  // A is already current after the last case, so it answers at once and the scroll offset stays.
  EXPECT_TRUE(SelectAnalysis_OnlineDialog("a"));
  EXPECT_EQ(MethodScrollOffset_OnlineBase, offset);
}

TEST_F(OnlineDialogTest, TheProtocolEventSelectsClearsAndPlacesGraphs) {
  AddMethod("IV");
  // The mode argument does not reach OnlineControl unchanged: 1 gives 0, 3 gives 1 and 5 gives 3,
  // and the method "Missing" does not exist.
  ExecuteEvent_OnlineDialog("Missing", 1, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  ExecuteEvent_OnlineDialog("", 3, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1);
  // With the window set, bits 0 and 2 of the first mask put graphs 0 and 2 in window 1, bit 1 of
  // the second puts graph 1 in window 2, and graph 3 is in neither.
  ExecuteEvent_OnlineDialog("iv", 1, 0, true, 0x0005, 0x0002);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV");
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[0], 1);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[1], 2);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[2], 1);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[3], 0);
  EXPECT_TRUE(OnlineRoot_OnlineBase->GraphWindowSet);
  ExecuteEvent_OnlineDialog("", 5, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
}

class TwoChannels : public OnlineDialogTest {
 public:
  TwoChannels() { channels = 2; }
};

// With two channels, even a first mask with every bit set leaves graph 9's window as it was.
TEST_F(TwoChannels, TheProtocolEventsWindowSetsAreIgnored) {
  const uint8_t before = OnlineRoot_OnlineBase->GraphWindow[9];
  ExecuteEvent_OnlineDialog("", 0, 0, true, 0xFFFF, 0);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[9], before);
}

TEST_F(OnlineDialogTest, AClickOnAGraphsBoxPlacesItAndMakesItCurrent) {
  DialogItem& row = Item(GraphWin2_OnlineFill);
  const int32_t box = 5;
  // The x offset is measured from the item's left edge: the box column's start plus five steps,
  // plus 3 pixels to land inside box 5.
  Click(GraphWin2_OnlineFill, row.specific.check.box.left - row.frame.left + box * row.specific.check.step + 3);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[box], 2);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, box);
  EXPECT_EQ(Item(GraphsLabel_OnlineFill).markFirst, box);
  Click(GraphWin1_OnlineFill, row.specific.check.box.left - row.frame.left + box * row.specific.check.step + 3);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[box], 1);
  // A click on a number of the label row only makes the graph current.
  Click(GraphsLabel_OnlineFill, row.specific.check.box.left - row.frame.left + 9 * row.specific.check.step + 3);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 9);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[9], 0);
}

TEST_F(OnlineDialogTest, TheEnginesLimitsReachAutomaticAxesOnly) {
  // X is fixed and Y follows the sweep, so of the two reported limits only Y's maximum is expected
  // to change.
  GraphRecord& g = OnlineMethod_OnlineBase->Graphs[2];
  g.XScaling.ScaleMode = Fixed_OnlineBase;
  g.YScaling.ScaleMode = AutoSweep_OnlineBase;
  Hook_SetMinValue_OnlineDialog(2, -5.0, true);
  Hook_SetMaxValue_OnlineDialog(2, 5.0, false);
  EXPECT_EQ(g.XScaling.Min, 0.0);
  EXPECT_EQ(g.YScaling.Max, 5.0);
}

}  // namespace
