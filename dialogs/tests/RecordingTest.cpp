/*
 * Plays recorded macro steps back into a seven-item dialog whose items are bound to the fields of
 * one global Bound. Step captures an item's current value with StoreItemValue_ModDialog, and a
 * test edits that value. Play stores the item's present value into lastValue before
 * PlaybackItem_ModDialog applies the step, and relative steps depend on that order. The globals
 * actions, guardAllows and filtered show whether an action ran, whether the guard refused a step,
 * and which key reached the refused filter. SetUp resets them for each test, and TearDown clears
 * the two relative-change flags so they do not carry over into the next test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InputScene.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"

// Macro steps played back into a dialog the way the macro interpreter does:
// the item's value stored into lastValue, then the step applied.

namespace {

// One field per item, with types that match the value kinds set in SetUp (double for item 1, int16
// for item 2, a bit set for item 3, byte indices for items 4 and 7); name holds 19 characters plus
// the terminator.
struct Bound {
  double level = 0.0;
  int16_t count = 0;
  uint16_t boxes = 0;
  uint8_t index = 0;
  bool flag = false;
  char name[20] = "";
  uint8_t byte = 0;
};
Bound bound;
int32_t actions = 0;
bool guardAllows = true;
std::vector<int32_t> filtered;

void Action() { ++actions; }
bool Guard(int32_t) { return guardAllows; }
// Records what reached the dialog's refused-key filter, so a test can tell whether a key was
// passed on.
void Refused(uint8_t& code, char& character, uint8_t& modifiers) {
  filtered = {code, character, modifiers};
}

// 1 drag number, 2 drag int16, 3 multicheck, 4 list of five entries,
// 5 switch, 6 edittext, 7 framednumber on a byte.
void Fill() {
  DialogRecord* d = InputScene::Current;
  FillTextField_ModDialogUt(d, 1, Drag_ItemKind, Str("Level"), true, Str(""), 10, 30, 80, 20);
  FillTextField_ModDialogUt(d, 2, Drag_ItemKind, Str("Count"), true, Str(""), 100, 30, 80, 20);
  FillTextField_ModDialogUt(d, 3, MultiCheck_ItemKind, Str("Boxes"), true, Str(""), 10, 60, 200, 20);
  FillTextField_ModDialogUt(d, 4, List_ItemKind, Str("Choice"), true, Str(""), 10, 90, 100, 20);
  FillTextField_ModDialogUt(d, 5, Switch_ItemKind, Str("Flag"), true, Str("Flag"), 120, 90, 60, 20);
  FillTextField_ModDialogUt(d, 6, EditText_ItemKind, Str("Name"), true, Str(""), 10, 120, 100, 20);
  FillTextField_ModDialogUt(d, 7, Drag_ItemKind, Str("Byte"), true, Str(""), 120, 120, 60, 20);
}
void Lists() {
  DialogRecord* d = InputScene::Current;
  CreateMenuList_ModDialogUt(d, 4, Str(""));
  for (const char* entry : {"one", "two", "three", "four", "five"}) AddListItem_ModDialogUt(d, 4, Str(entry));
}

class Recording : public ::testing::Test {
 protected:
  InputScene scene;
  DialogRecord* d = nullptr;

  // SetUp creates a fresh Bound each time, so every test starts from zeros and an empty name.
  void SetUp() override {
    bound = Bound{};
    actions = 0;
    guardAllows = true;
    filtered.clear();
    ASSERT_TRUE(scene.Open("Steps", 7, 240, 140, Fill, Lists));
    d = &scene.dialog;
    FillDragField_ModDialogUt(d, 1, Str(""), 1, LongRealValue, 8, 2, 0.01, -100.0, 100.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 1, &bound.level, Action, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(d, 2, Str(""), 0, Int16Value, 8, 0, 1.0, -32768.0, 32767.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 2, &bound.count, Action, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, 3, &bound.boxes, Action, NoProc_ModDialogUt);
    scene.Item(3).digits = 8;
    FillProcField_ModDialogUt(d, 4, &bound.index, Action, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, 5, &bound.flag, Action, NoProc_ModDialogUt);
    // Limit 19 leaves the last byte of the 20-byte name for the terminator.
    FillEdittextField_ModDialogUt(d, 6, bound.name, 19);
    FillDragField_ModDialogUt(d, 7, Str(""), 0, IndexValue, 4, 0, 1.0, 0.0, 255.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 7, &bound.byte, Action, NoProc_ModDialogUt);
    d->executeGuard = Guard;
    d->refusedFilter = Refused;
  }
  // These flags are globals of the dialog tools, so a test that sets one would otherwise affect
  // the next test.
  void TearDown() override {
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }

  // A step as the recorder would have made it, for item `item`.
  ItemValueRecord Step(int32_t item) {
    ItemValueRecord r{};
    // With false, the record is filled from the item's current bound value, just as a recorder
    // would fill it.
    StoreItemValue_ModDialog(d, item, r, false);
    return r;
  }
  // The interpreter's playback: lastValue first, then the step.
  void Play(const ItemValueRecord& step, bool relative = false) {
    // Relative steps are applied to lastValue, so it must hold the current value before playback.
    StoreItemValue_ModDialog(d, step.item, d->lastValue, false);
    WasRelativeChange_ModDialogTools = relative;
    PlaybackItem_ModDialog(d, step, true);
  }
};

TEST_F(Recording, AbsoluteAndRelativeNumbers) {
  ItemValueRecord step = Step(1);
  step.value.longReal = 2.5;
  // Absolute step: 2.5 replaces the value. The relative step that follows adds -0.75, which gives
  // 1.75.
  Play(step);
  EXPECT_EQ(bound.level, 2.5);
  EXPECT_EQ(actions, 1);
  step.value.longReal = -0.75;
  Play(step, true);
  EXPECT_EQ(bound.level, 1.75);
  EXPECT_EQ(actions, 2);
  // A step played back applies its relative mode once.
  EXPECT_FALSE(WasRelativeChange_ModDialogTools);

  ItemValueRecord count = Step(2);
  bound.count = 32767;
  count.value.int16 = 1;
  // 32767 + 1 wraps to -32768 in int16, and that stays within the -32768..32767 limits.
  Play(count, true);  // wraps, then the limits hold it
  EXPECT_EQ(bound.count, -32768);
}

TEST_F(Recording, RelativeIndexOfOtherItems) {
  struct Case {
    uint8_t start;
    int16_t step;
    uint8_t result;
  };
  // Relative steps on the 0..255 byte are clamped: 10-20 gives 0, and 250+10 stops at 255.
  const Case cases[] = {{10, -20, 0}, {10, 5, 15}, {250, 4, 254}, {250, 10, 255}};
  for (const Case& c : cases) {
    bound.byte = c.start;
    ItemValueRecord step = Step(7);
    step.value.words.index = c.step;
    Play(step, true);
    EXPECT_EQ(bound.byte, c.result) << int(c.start) << " " << c.step;
  }
}

TEST_F(Recording, ListSteps) {
  struct Case {
    uint8_t start;
    int16_t step;
    bool relative;
    int32_t disabled;  // entry number disabled, 0 none
    uint8_t result;
  };
  // Indices are zero-based over five entries. A relative step past either end stops at 4 or 0. A
  // relative step onto a disabled entry moves one entry further in the same direction (1+1 lands
  // on 2 and goes on to 3; 3-1 lands on 2 and goes on to 1). An absolute step onto a disabled
  // entry changes nothing.
  const Case cases[] = {
      {3, 2, true, 0, 4},    // entry 6 does not exist: the last one
      {3, -10, true, 0, 0},  //
      {1, 1, true, 3, 3},    // entry 3 (index 2) is disabled: skipped
      {3, -1, true, 3, 1},   //
      {1, 2, false, 3, 1},   // absolute to a disabled entry: unchanged
      {1, 4, false, 0, 4},
  };
  for (const Case& c : cases) {
    for (int32_t n = 1; n <= 5; ++n) EnableItemInList_ModDialogUt(d, 4, n, n != c.disabled);
    bound.index = c.start;
    ItemValueRecord step = Step(4);
    step.value.words.index = c.step;
    Play(step, c.relative);
    EXPECT_EQ(bound.index, c.result) << int(c.start) << " " << c.step << " " << c.relative;
  }
}

TEST_F(Recording, SetStepsAndTheClearedBitZero) {
  struct Case {
    uint16_t start;
    int16_t index;
    int16_t bitNumber;
    uint16_t result;
  };
  // A relative index sets or clears the bit it names by its sign; bit 0 has no sign, so
  // ClearedBit_ModDialogTools in bitNumber marks a clear, and bit 16 is outside the 16-bit set.
  const Case cases[] = {
      {0x0000, 3, 3, 0x0008},                               // +3 sets bit 3
      {0x000F, -3, 3, 0x0007},                              // -3 clears it
      {0x0001, 0, int16_t(0 | ClearedBit_ModDialogTools), 0x0000},  // a cleared bit 0
      {0x0000, 0, 0, 0x0001},                               // a set bit 0
      {0x0005, 0, 16, 0x0005},                              // no bit changed
  };
  for (const Case& c : cases) {
    bound.boxes = c.start;
    ItemValueRecord step = Step(3);
    step.value.words.index = c.index;
    step.value.words.bitNumber = c.bitNumber;
    Play(step, true);
    EXPECT_EQ(bound.boxes, c.result) << c.start << " " << c.index << " " << c.bitNumber;
    // lastToggled keeps the bit number without the cleared flag.
    EXPECT_EQ(scene.Item(3).specific.check.lastToggled, c.bitNumber & ~ClearedBit_ModDialogTools);
  }
}

TEST_F(Recording, RecordedClearOfBitZeroPlaysBackAsAClear) {
  // Recording: the set had bit 0 and bit 2; the person clears bit 0.
  bound.boxes = 0x5;
  StoreItemValue_ModDialog(d, 3, d->lastValue, false);
  bound.boxes = 0x4;
  WasRelativeChange_ModDialogTools = true;
  ItemValueRecord step{};
  // lastValue holds 0x5 and the value is now 0x4, so the relative step records that bit 0 was
  // cleared. Played onto 0x3, it clears bit 0 and gives 0x2.
  StoreItemValue_ModDialog(d, 3, step, true);
  // Played back later on a set that has bit 0 again.
  bound.boxes = 0x3;
  Play(step, true);
  EXPECT_EQ(bound.boxes, 0x2);
}

TEST_F(Recording, StringBooleanAndPlaybackWithoutExecution) {
  ItemValueRecord step = Step(6);
  std::strcpy(step.text, "a name much longer than the field");
  Play(step);
  // The text is cut to the field's 19 characters.
  EXPECT_STREQ(bound.name, "a name much longer ");  // 19 characters

  ItemValueRecord flag = Step(5);
  flag.value.boolean = true;
  // A relative boolean step inverts the recorded true to false, and playback then resets the flag.
  RelativeChange_ModDialogTools = true;  // toggling: the recorded value inverted
  Play(flag);
  EXPECT_FALSE(bound.flag);
  EXPECT_FALSE(RelativeChange_ModDialogTools);
  actions = 0;
  // With execution off, the recorded true is stored as it is and no action runs.
  PlaybackItem_ModDialog(d, flag, false);
  EXPECT_TRUE(bound.flag);
  EXPECT_EQ(actions, 0);
}

TEST_F(Recording, RestoreLastValueAfterARejectedValue) {
  // A lambda without captures reaches the dialog only through a static.
  static DialogRecord* dialog = nullptr;
  dialog = d;
  bound.level = 5.0;
  FillProcField_ModDialogUt(d, 1, &bound.level,
                            [] {
                              ++actions;
                              // If the value goes above 10, the action puts back the lastValue
                              // that Play stored (5.0), and that restore runs no further action.
                              if (bound.level > 10.0) RestoreLastValue_ModDialog(dialog);
                            },
                            NoProc_ModDialogUt);
  ItemValueRecord step = Step(1);
  step.value.longReal = 50.0;
  Play(step);
  EXPECT_EQ(bound.level, 5.0);
  EXPECT_EQ(actions, 1);  // restoring ran no action
  EXPECT_TRUE(ConversionOK_ModDialogTools);
}

TEST_F(Recording, StepRefusedByTheGuardLeavesTheValue) {
  guardAllows = false;
  bound.level = 5.0;
  ItemValueRecord step = Step(1);
  step.value.longReal = 7.0;
  Play(step);
  EXPECT_EQ(bound.level, 5.0);
  EXPECT_EQ(actions, 0);
}

TEST_F(Recording, RefusedKeyReachesTheRefusedFilter) {
  ItemValueRecord key{};
  // Item -1 marks a key step rather than an item; it reaches the refused filter only when playback
  // executes.
  key.item = -1;
  key.keyCode = 29;
  key.character = 'x';
  key.modifiers = 8;
  PlaybackItem_ModDialog(d, key, false);
  EXPECT_TRUE(filtered.empty());
  PlaybackItem_ModDialog(d, key, true);
  EXPECT_EQ(filtered, (std::vector<int32_t>{29, 'x', 8}));
}

TEST_F(Recording, KeyAssignments) {
  // A key-assignment step sets the item's key fields and does not run its action.
  ItemValueRecord key = Step(5);
  key.keyAssignment = true;
  key.keyCode = 2;
  key.character = 'q';
  key.modifiers = 8;
  key.frontOnly = false;
  PlaybackItem_ModDialog(d, key, true);
  EXPECT_EQ(scene.Item(5).keyCode, 2);
  EXPECT_EQ(scene.Item(5).keyChar, 'q');
  EXPECT_EQ(scene.Item(5).keyModifiers, 8);
  EXPECT_FALSE(scene.Item(5).frontOnly);
  EXPECT_EQ(actions, 0);

  ItemValueRecord second = Step(4);
  second.keyAssignment = true;
  second.secondKey = true;
  second.keyCode = 2;
  second.character = 'm';
  scene.Item(4).anyModifier = true;
  PlaybackItem_ModDialog(d, second, true);
  EXPECT_EQ(scene.Item(4).specific.list.secondKeyCode, 2);
  // The second key of a list item is stored with its character as 'M'.
  EXPECT_EQ(scene.Item(4).specific.list.secondKeyChar, 'M');
}

// Global because the menu procedure is a lambda without captures.
int32_t menuRuns = 0;

TEST_F(Recording, MenuSteps) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Tools");
  AppendItem_ModMenus(menu, "Run");
  SetItemProc_ModMenus(menu, 1, [] { ++menuRuns; });
  ASSERT_GE(menu, 2);
  ItemValueRecord step{};
  // Item -2 marks a menu step. The menu is found by its title in text ("TOOLS" matches "Tools"),
  // with the item number in int32; an unknown title runs nothing.
  step.item = -2;
  std::strcpy(step.dialogName, "@");
  std::strcpy(step.text, "TOOLS");
  step.value.int32 = 1;
  menuRuns = 0;
  PlaybackItem_ModDialog(d, step, false);
  EXPECT_EQ(menuRuns, 0);
  PlaybackItem_ModDialog(d, step, true);
  EXPECT_EQ(menuRuns, 1);
  std::strcpy(step.text, "Nowhere");
  PlaybackItem_ModDialog(d, step, true);
  EXPECT_EQ(menuRuns, 1);

  std::strcpy(step.text, "Tools");
  // With keyAssignment set, the step gives the menu item its command key and does not run it.
  step.keyAssignment = true;
  step.character = 'R';
  PlaybackItem_ModDialog(d, step, true);
  char key = 0;
  GetCommandKey_ModMenus(menu, 1, key);
  EXPECT_EQ(key, 'R');
  EXPECT_EQ(menuRuns, 1);
  DeleteMenu_ModMenus(menu);
}

TEST_F(Recording, StepsThatChangeNothing) {
  ItemValueRecord step = Step(1);
  step.value.longReal = 9.0;
  // A step into a disabled item, or into item 99, which does not exist, leaves the value alone and
  // runs no action.
  scene.Item(1).isEnabled = false;
  Play(step);
  EXPECT_EQ(bound.level, 0.0);
  scene.Item(1).isEnabled = true;
  step.item = 99;
  Play(step);
  EXPECT_EQ(bound.level, 0.0);
  EXPECT_EQ(actions, 0);
}

}  // namespace
