// The "Marker Properties" dialog of a graph entry, through the event queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "analysiseditor/tests/EditorWorld.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any notebook line contains text anywhere in it. Every line is scanned, so a message
// written by an earlier step of the same test counts as well.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The dialog's items.
enum : int32_t { Done = 1, Cancel, Marker, MarkerH, Color, Size, SizeH, TraceColor, Connect };

class OnlineEntriesTest : public EditorWorld {
 protected:
  // Every helper reaches the dialog through this one shared record: its items, its values and
  // whether it is visible.
  DialogRecord* M() { return &Dialog_OnlineEntries; }
  const DialogItem& MarkerItem(int32_t item) { return *M()->items[item]; }
  // Entry e of the first graph of the current method. Entry 1 is the row the tests open, and entry
  // 0 serves to show that other rows stay untouched.
  EntryRecord& Entry(int32_t e) { return OnlineMethod_OnlineBase->Graphs[0].Entries[e]; }
  void SetUp() override {
    EditorWorld::SetUp();
    // Entry 1 gets values that differ from each other and from the changes the tests make: marker
    // 3, size 6, Connect on, TraceColor off, color red 0xFFFF, green 0, blue 0x8000. A value read
    // back or written can then be told from one left alone.
    EntryRecord& e = Entry(1);
    e.Active = true;
    e.MarkerKind = 3;
    e.MarkerSize = 6;
    e.Connect = true;
    e.TraceColor = false;
    e.Color[0] = 0xFFFF;
    e.Color[1] = 0;
    e.Color[2] = 0x8000;
    Click(Gr1_OnlineFill);
  }
  // The "..." button of entry row e.
  void Open(int32_t e) {
    // Row e's button is item EMore0 + e, so Open(1) opens the second row. A failed ASSERT here
    // only returns from this helper, and the calling test goes on.
    Click(EMore0_OnlineFill + e);
    ASSERT_TRUE(M()->isVisible);
  }
  void Press(int32_t item) { ClickIn(M(), item); }
  // The marker size dragged up (steps > 0) or down, two pixels a step, in
  // moves of twenty steps from where the pointer is held (the left edge, for
  // a press left of the middle); the button counts as released once every
  // move is taken up.
  void DragSize(int32_t steps) {
    const GfxRect& f = M()->items[Size]->frame;
    const int32_t middle = (f.top + f.bottom) / 2;
    int32_t h = 0, v = 0;
    // The press lands two pixels inside the left edge at the vertical middle. The point is turned
    // into global coordinates because the event queue takes those.
    LocalToGlobal_ModDialogTools(M(), f.left + 2, middle, h, v);
    PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
    PostMouseDown_UiEvents(int16_t(h), int16_t(v), 0);
    EventRecord down;
    // The mouse-down is taken off the queue here, so the drag starts as if that press had just
    // been read.
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    LocalToGlobal_ModDialogTools(M(), f.left, middle, h, v);
    // One move is posted for every 20 steps, rounded up, each 40 pixels from the middle.
    // DragSize(40) posts two moves (done = 0 and 20), and DragSize(30) would also post two.
    for (int32_t done = 0; done < std::abs(steps); done += 20)
      PostMouseMove_UiEvents(int16_t(h), int16_t(v + (steps > 0 ? -40 : 40)), 0);
    DialogContext context{};
    // The state is captured before DragMenu and given back to ResetState after it, so the pair
    // brackets the drag.
    ASSERT_TRUE(GetState_ModDialogTools(context, M()));
    DragMenu_ModDialog(Size, 0, Size);
    ResetState_ModDialogTools(context);
  }
};

TEST_F(OnlineEntriesTest, TheDialogShowsTheEntryAndCancelOrEscapeLeaveIt) {
  // The entry is copied whole and compared byte for byte, so any field that Cancel or Escape wrote
  // would show.
  const EntryRecord before = Entry(1);
  Open(1);
  // The dialog works on its own copies: the marker is read as one byte, the size as int16_t and
  // the switches as bool, through each item's value address.
  EXPECT_EQ(*static_cast<const uint8_t*>(MarkerItem(Marker).valueAddress), 3);
  EXPECT_EQ(*static_cast<const int16_t*>(MarkerItem(Size).valueAddress), 6);
  EXPECT_TRUE(*static_cast<const bool*>(MarkerItem(Connect).valueAddress));
  EXPECT_FALSE(*static_cast<const bool*>(MarkerItem(TraceColor).valueAddress));
  EXPECT_EQ(MarkerItem(Color).backColor.red, 0xFFFF);
  EXPECT_EQ(MarkerItem(Color).backColor.blue, 0x8000);
  Press(Connect);
  ChooseIn(M(), Marker, 5);
  Press(Cancel);
  EXPECT_FALSE(M()->isVisible);
  EXPECT_EQ(std::memcmp(&Entry(1), &before, sizeof before), 0);
  Open(1);
  Press(TraceColor);
  KeyIn(M(), KeyEscape_UiEvents, 27);
  EXPECT_FALSE(M()->isVisible);
  EXPECT_EQ(std::memcmp(&Entry(1), &before, sizeof before), 0);
}

TEST_F(OnlineEntriesTest, DoneWritesTheValuesIntoTheEntryOfItsRow) {
  // Entry 0 is kept to show that Done writes only into the row it was opened from.
  const EntryRecord other = Entry(0);
  Open(1);
  ChooseIn(M(), Marker, 5);
  Press(Connect);
  Press(TraceColor);
  // The color answer is queued before the press, so the color picker that the Color item opens
  // takes it.
  PushColor_UiResponder(RGBColor{0x1000, 0x2000, 0x3000});
  Press(Color);
  TypeIn(M(), Size, "9");
  // Return acts as Done; the checks below see every change made above.
  KeyIn(M(), KeyReturn_UiEvents, '\r');
  EXPECT_FALSE(M()->isVisible);
  const EntryRecord& e = Entry(1);
  EXPECT_EQ(e.MarkerKind, 5);
  EXPECT_EQ(e.MarkerSize, 9);
  EXPECT_FALSE(e.Connect);
  EXPECT_TRUE(e.TraceColor);
  EXPECT_EQ(e.Color[0], 0x1000);
  EXPECT_EQ(e.Color[1], 0x2000);
  EXPECT_EQ(e.Color[2], 0x3000);
  EXPECT_EQ(std::memcmp(&Entry(0), &other, sizeof other), 0);

  // Opened on an entry of a second method that is deleted meanwhile: "Done"
  // writes into no entry at all.
  auto* second = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  // A second method with one function of kind 7 is built, selected as method index 1 and made
  // current through its row button. The ASSERT proves the switch.
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, second);
  FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, second)), 7);
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  UpdateOnlinePool_OnlineProcs(true);
  Click(OA1_OnlineFill + 2);
  ASSERT_EQ(OnlineMethod_OnlineBase, second);
  Click(Gr1_OnlineFill);
  Open(1);
  ChooseIn(M(), Marker, 2);
  // Button 2 is queued so that the deletion's question is answered "Yes" before the deletion runs.
  PushButton_UiResponder(2);  // "Yes"
  DoDeleteOnline_OnlineProcs();
  ASSERT_EQ(Methods(), 1);
  // Only one method remains, so Method(1) is the first one. A copy of its first graph must survive
  // Done unchanged.
  const GraphRecord remaining = Method(1)->Graphs[0];
  Press(Done);
  EXPECT_FALSE(M()->isVisible);
  EXPECT_EQ(std::memcmp(&Method(1)->Graphs[0], &remaining, sizeof remaining), 0);
}

TEST_F(OnlineEntriesTest, TheMarkerSizeStaysWithinOneAndTwenty) {
  struct Case {
    const char* typed;
    int16_t size;
  };
  // Typed sizes are clamped: 0 becomes 1, 25 becomes 20, and 12 stays. Done after each pass leaves
  // the entry at 12.
  for (const Case c : {Case{"0", 1}, Case{"25", 20}, Case{"12", 12}}) {
    Open(1);
    TypeIn(M(), Size, c.typed);
    Press(Done);
    EXPECT_EQ(Entry(1).MarkerSize, c.size) << c.typed;
  }
  Open(1);
  // From 12, forty steps up would reach 52 and stop at 20. Forty steps down from 20 would reach
  // -20 and stop at 1. Cancel keeps the entry at 12.
  DragSize(40);
  EXPECT_EQ(*static_cast<const int16_t*>(MarkerItem(Size).valueAddress), 20);
  DragSize(-40);
  EXPECT_EQ(*static_cast<const int16_t*>(MarkerItem(Size).valueAddress), 1);
  Press(Cancel);
}

TEST_F(OnlineEntriesTest, ATouchedValueMarksTheAnalysisModifiedWhateverThePool) {
  State_StimBase.Trees.DataFile.open = true;
  ResetOnlineControl_OnlineDialog();
  SwitchOnlineControl_OnlineDialog(2);
  // The flag is cleared after the switch, so only the press below can set it.
  State_StimBase.OnlineModified = false;
  // The data file's own method.
  OnlineMethod_OnlineBase->Graphs[0].Active = true;
  Entry(1).Active = true;
  Click(Gr1_OnlineFill);
  Open(1);
  Press(Connect);
  EXPECT_TRUE(State_StimBase.OnlineModified);
  Press(Done);
  // The state is shared with the other tests, so the data file is marked closed again.
  State_StimBase.Trees.DataFile.open = false;
}

TEST_F(OnlineEntriesTest, AReadOnlyAnalysisRefusesTheValuesButDoneAndCancelWork) {
  const EntryRecord before = Entry(1);
  Open(1);
  // Made read-only while the dialog is open.
  State_StimBase.OnlineReadOnly = true;
  State_StimBase.OnlineModified = false;
  Press(Connect);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only analysis."));
  EXPECT_FALSE(State_StimBase.OnlineModified);
  Press(Done);
  EXPECT_FALSE(M()->isVisible);
  EXPECT_EQ(std::memcmp(&Entry(1), &before, sizeof before), 0);
  // Cleared again, because the flag lives in shared state.
  State_StimBase.OnlineReadOnly = false;
}

}  // namespace
