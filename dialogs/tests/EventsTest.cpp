#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "InputScene.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"

// Events applied to dialogs the way a person gives them: clicks, keys and
// Tab through the platform's event queue and the program's event loop.

namespace {

constexpr uint16_t Command = CmdKey_UiEvents;
constexpr uint8_t KeyB = 11;
constexpr uint8_t KeyK = 40;
constexpr uint8_t KeyL = 37;

// What the items' actions and the macro hooks saw.
struct Seen {
  int32_t actions = 0;
  int32_t otherActions = 0;
  std::vector<int32_t> recorded;  // items handed to the record hook
  std::vector<int32_t> refusedKeys;
  uint8_t keyOfAction = 0;
  DialogRecord* dialogOfAction = nullptr;
  bool guardAllows = true;
  bool macroAllows = true;
  ItemValueRecord stored{};  // what the recorder stored for the last step
};
Seen seen;

struct Values {
  bool button = false;
  bool toggle = false;
  uint16_t boxes = 0;
  uint8_t index = 0;
  double number = 1.0;
  char first[20] = "";
  char second[20] = "";
  char password[20] = "";
};
Values values;

void Action() {
  ++seen.actions;
  uint8_t code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  GetActiveKey_ModDialog(code, character, modifiers);
  seen.keyOfAction = code;
  seen.dialogOfAction = DialogPtr_ModDialog;
}
void OtherAction() {
  ++seen.otherActions;
  seen.dialogOfAction = DialogPtr_ModDialog;
}
bool Guard(int32_t) { return seen.guardAllows; }
bool MacroHold(ConstStringRef, int32_t) { return seen.macroAllows; }
void Record(DialogRecord* dialog, int32_t item) {
  seen.recorded.push_back(item);
  if (item == -1) seen.refusedKeys.push_back(ActiveKey_ModDialogTools);
  if (item >= 1) StoreItemValue_ModDialog(dialog, item, seen.stored, true);
}
void Refused(uint8_t& code, char&, uint8_t&) { seen.refusedKeys.push_back(100 + code); }

// 1 button (command-B), 2 switch, 3 edittext, 4 multicheck of three boxes,
// 5 list of five entries (command-L, second key command-K), 6 drag number,
// 7 edittext, 8 password edittext.
void Fill() {
  DialogRecord* d = InputScene::Current;
  FillTextField_ModDialogUt(d, 1, Button_ItemKind, Str("Go"), true, Str("Go"), 10, 30, 60, 20);
  FillTextField_ModDialogUt(d, 2, Switch_ItemKind, Str("Toggle"), true, Str("Toggle"), 80, 30, 60, 20);
  FillTextField_ModDialogUt(d, 3, EditText_ItemKind, Str("First"), true, Str(""), 10, 60, 100, 20);
  FillTextField_ModDialogUt(d, 4, MultiCheck_ItemKind, Str("Boxes"), true, Str(""), 150, 60, 80, 13);
  FillTextField_ModDialogUt(d, 5, List_ItemKind, Str("Choice"), true, Str(""), 10, 90, 100, 20);
  FillTextField_ModDialogUt(d, 6, Drag_ItemKind, Str("Number"), true, Str(""), 150, 90, 80, 20);
  FillTextField_ModDialogUt(d, 7, EditText_ItemKind, Str("Second"), true, Str(""), 10, 120, 100, 20);
  FillTextField_ModDialogUt(d, 8, EditText_ItemKind, Str("Secret"), true, Str(""), 150, 120, 80, 20);
}
void Lists() {
  DialogRecord* d = InputScene::Current;
  CreateMenuList_ModDialogUt(d, 5, Str(""));
  for (const char* entry : {"one", "two", "three", "four", "five"}) AddListItem_ModDialogUt(d, 5, Str(entry));
}

class Events : public ::testing::Test {
 protected:
  InputScene scene;
  DialogRecord* d = nullptr;

  void SetUp() override {
    seen = Seen{};
    values = Values{};
    ASSERT_TRUE(scene.Open("Events", 8, 260, 140, Fill, Lists));
    d = &scene.dialog;
    FillProcField_ModDialogUt(d, 1, &values.button, Action, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, 2, &values.toggle, Action, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(d, 3, values.first, 19);
    FillProcField_ModDialogUt(d, 4, &values.boxes, Action, NoProc_ModDialogUt);
    scene.Item(4).digits = 3;
    FillProcField_ModDialogUt(d, 5, &values.index, Action, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(d, 6, Str(""), 1, LongRealValue, 8, 2, 0.5, 0.0, 100.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 6, &values.number, Action, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(d, 7, values.second, 19);
    FillEdittextField_ModDialogUt(d, 8, values.password, 19);
    scene.Item(8).isPassword = true;
    SetCommandKey_ModDialogUt(d, 1, 2, 'b', 0, false, false);
    SetCommandKey_ModDialogUt(d, 5, 2, 'l', 0, false, false);
    scene.Item(5).specific.list.secondKeyCode = 2;
    scene.Item(5).specific.list.secondKeyChar = 'k';
    d->executeGuard = Guard;
    d->refusedFilter = Refused;
    RecordProc_ModDialogTools = Record;
    Hook_DoExecute_MacrosTools = MacroHold;
    scene.Run();  // the opening's activation and update
    seen.recorded.clear();
  }
  void TearDown() override {
    RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
    RecordingActive_ModDialog = false;
    ConfigMode_ModDialogTools = 2;
    Hook_DoExecute_MacrosTools = [](ConstStringRef, int32_t) { return true; };
  }

  GfxPoint Middle(int32_t item) {
    const GfxRect& f = scene.Item(item).frame;
    return scene.Global((f.left + f.right) / 2, (f.top + f.bottom) / 2);
  }
};

TEST_F(Events, ClickExecutesOnlyWhenReleasedInside) {
  const GfxPoint in = Middle(2);
  const GfxPoint out = scene.Global(200, 10);
  PostMouseMove_UiEvents(in.h, in.v, 0);
  PostMouseDown_UiEvents(in.h, in.v, 0);
  PostMouseMove_UiEvents(out.h, out.v, 0);
  PostMouseUp_UiEvents(out.h, out.v, 0);
  scene.Run();
  EXPECT_FALSE(values.toggle);
  EXPECT_EQ(seen.actions, 0);
  EXPECT_FALSE(scene.Item(2).isHilited);

  Advance_SysClock(1.0);  // not a double click
  scene.Click(2);
  scene.Run();
  EXPECT_TRUE(values.toggle);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.keyOfAction, 48);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{2});
  EXPECT_EQ(LastSelectedItem_ModDialog, 2);
  EXPECT_FALSE(scene.Item(2).isHilited);
}

TEST_F(Events, RefusedActionLeavesTheValueItFound) {
  struct Case {
    bool guard;
    bool macro;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    seen.guardAllows = c.guard;
    seen.macroAllows = c.macro;
    seen.recorded.clear();
    values.toggle = false;
    scene.Click(2);
    scene.Run();
    EXPECT_FALSE(values.toggle) << c.guard << c.macro;
    EXPECT_EQ(seen.actions, 0);
    // The step is still reported: a recorder holding actions back records it.
    EXPECT_EQ(seen.recorded, std::vector<int32_t>{2});
    EXPECT_TRUE(seen.stored.value.boolean);
  }
}

TEST_F(Events, ControlClickWhileRecordingExecutesWithoutToggling) {
  RecordingActive_ModDialog = true;
  const GfxPoint p = Middle(2);
  PostMouseMove_UiEvents(p.h, p.v, 0);
  PostClick_UiEvents(p.h, p.v, ControlKey_UiEvents);
  scene.Run();
  EXPECT_FALSE(values.toggle);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{2});
}

TEST_F(Events, MulticheckTogglesTheBoxUnderTheClick) {
  const DialogItem& it = scene.Item(4);
  const GfxRect box = it.specific.check.box;
  const int16_t v = int16_t((box.top + box.bottom) / 2);
  const GfxPoint second = scene.Global(box.left + it.specific.check.step + 2, v);
  PostMouseMove_UiEvents(second.h, second.v, 0);
  PostClick_UiEvents(second.h, second.v, 0);
  scene.Run();
  EXPECT_EQ(values.boxes, 0x2);
  EXPECT_EQ(it.specific.check.lastToggled, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{4});

  // Between the first and the second box: nothing toggles, nothing is recorded.
  const GfxPoint between = scene.Global(box.right + 1, v);
  ASSERT_EQ(it.specific.check.step, 11);
  ASSERT_LT(box.right + 1, box.left + it.specific.check.step - 1);
  Advance_SysClock(1.0);
  PostMouseMove_UiEvents(between.h, between.v, 0);
  PostClick_UiEvents(between.h, between.v, 0);
  scene.Run();
  EXPECT_EQ(values.boxes, 0x2);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{4});
}

TEST_F(Events, TabMovesToTheNextTextItemCyclically) {
  d->currentItem = 8;
  scene.Key(KeyTab_UiEvents, '\t');
  scene.Type("typed\r");
  scene.Run();
  EXPECT_STREQ(values.first, "typed");  // item 3, after wrapping past item 0
  EXPECT_EQ(d->currentItem, 3);
}

TEST_F(Events, KeypadEnterEditsTheCurrentItem) {
  d->currentItem = 7;
  scene.Key(KeyPadEnter_UiEvents, 3);
  scene.Type("entered\r");
  scene.Run();
  EXPECT_STREQ(values.second, "entered");
}

TEST_F(Events, PasswordIsNeverRecorded) {
  scene.Click(8);
  scene.Type("hidden\r");
  scene.Run();
  EXPECT_STREQ(values.password, "hidden");
  EXPECT_TRUE(seen.recorded.empty());
  // Even a recorder that stores the item itself gets no text.
  ItemValueRecord step{};
  StoreItemValue_ModDialog(d, 8, step, true);
  EXPECT_EQ(step.item, 8);
  EXPECT_STREQ(step.text, "");
}

TEST_F(Events, CommandKeyExecutesAndUnknownKeyIsRecordedAsRefused) {
  PostKey_UiEvents(KeyB, 'b', 0);
  scene.Run();
  EXPECT_TRUE(values.button);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.keyOfAction, 2);

  seen.refusedKeys.clear();
  scene.Key(KeyF9_UiEvents, 0);
  scene.Run();
  // Recorded with the key (F9 is 33), then the dialog's refused filter.
  EXPECT_EQ(seen.refusedKeys, (std::vector<int32_t>{33, 133}));

  seen.refusedKeys.clear();
  d->offerKeysToOthers = false;
  scene.Key(KeyF9_UiEvents, 0);
  scene.Run();
  EXPECT_EQ(seen.refusedKeys, (std::vector<int32_t>{133}));  // not recorded
}

TEST_F(Events, CommandKeyMatching) {
  struct Case {
    uint8_t keyCode;
    char keyChar;
    uint8_t keyModifiers;
    bool any;
    uint8_t code;
    char character;
    uint8_t modifiers;
    bool matches;
  };
  const Case cases[] = {
      {2, 'b', 1, false, 2, 'b', 1, true},    {2, 'b', 1, false, 2, 'B', 1, false},
      {2, 'b', 1, false, 2, 'b', 3, false},   {2, 'b', 1, true, 2, 'b', 3, true},
      {2, 'b', 1, true, 2, 'c', 0, false},    {29, 0, 0, false, 29, 0, 0, true},
      {29, 0, 0, false, 29, 0, 1, false},     {29, 0, 1, true, 29, 0, 6, true},
      {0, 0, 0, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetCommandKey_ModDialogUt(d, 1, c.keyCode, c.keyChar, c.keyModifiers, c.any, false);
    EXPECT_EQ(CommandKeyMatches_ModDialog(d, 1, c.code, c.character, c.modifiers), c.matches)
        << int(c.keyCode) << c.keyChar << int(c.code) << c.character << int(c.modifiers);
  }
  scene.Item(1).isEnabled = false;
  SetCommandKey_ModDialogUt(d, 1, 2, 'b', 1, false, false);
  EXPECT_FALSE(CommandKeyMatches_ModDialog(d, 1, 2, 'b', 1));
}

TEST_F(Events, ListKeysStepOverDisabledEntriesAndStopAtTheEnds) {
  struct Case {
    uint8_t start;
    char key;
    bool thirdDisabled;
    uint8_t index;
    int32_t actions;
  };
  const Case cases[] = {
      {0, 'k', false, 0, 0},  // second key on the first entry
      {4, 'l', false, 4, 0},  // own key on the last entry
      {1, 'l', true, 3, 1},   // the disabled third entry is skipped
      {3, 'k', true, 1, 1},
      {2, 'l', false, 3, 1},
  };
  for (const Case& c : cases) {
    EnableItemInList_ModDialogUt(d, 5, 3, !c.thirdDisabled);
    values.index = c.start;
    seen.actions = 0;
    PostKey_UiEvents(c.key == 'l' ? KeyL : KeyK, c.key, 0);
    scene.Run();
    EXPECT_EQ(values.index, c.index) << int(c.start) << c.key;
    EXPECT_EQ(seen.actions, c.actions) << int(c.start) << c.key;
  }
}

// A second dialog whose command key works from the first one, unless it is
// front-only and behind.
struct Other {
  DialogRecord dialog{};
  DialogItemPtr items[2] = {};
  bool flag = false;
};
Other* other = nullptr;
void FillOther() {
  FillTextField_ModDialogUt(&other->dialog, 1, Button_ItemKind, Str("Far"), true, Str("Far"), 10, 30, 60, 20);
}

TEST_F(Events, CommandKeyOfAnotherDialog) {
  Other o;
  other = &o;
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&o.dialog, o.items, false, false, Str("Other"), Str("Other"), 0, 10, 1,
                                           400, 400, 120, 60, 0));
  ASSERT_TRUE(Initialize_ModDialog(&o.dialog, 1, FillOther, NoProc_ModDialogUt, false, true, false, true, false,
                                   "Other"));
  FillProcField_ModDialogUt(&o.dialog, 1, &o.flag, OtherAction, NoProc_ModDialogUt);
  SetCommandKey_ModDialogUt(&o.dialog, 1, 30, 0, 0, false, false);  // F6
  scene.Run();
  BringToFront_ModDialog(d);
  scene.Run();

  scene.Key(KeyF6_UiEvents, 0);
  scene.Run();
  EXPECT_TRUE(o.flag);
  EXPECT_EQ(seen.otherActions, 1);
  EXPECT_EQ(seen.dialogOfAction, &o.dialog);
  EXPECT_EQ(DialogPtr_ModDialog, d);

  o.items[1]->frontOnly = true;
  o.dialog.isInFront = false;
  seen.recorded.clear();
  scene.Key(KeyF6_UiEvents, 0);
  scene.Run();
  EXPECT_EQ(seen.otherActions, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{-1});
  Shutdown_ModDialog(&o.dialog);
  other = nullptr;
}

// A dialog hidden while in front is no longer in front: its front-only
// command key (the start-up hardware menu's Return for "Done") must not run
// from the window the person is typing in.
TEST_F(Events, AHiddenDialogsFrontOnlyKeyStaysQuiet) {
  Other o;
  other = &o;
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&o.dialog, o.items, false, false, Str("Other"), Str("Other"), 0, 10, 1,
                                           400, 400, 120, 60, 0));
  ASSERT_TRUE(Initialize_ModDialog(&o.dialog, 1, FillOther, NoProc_ModDialogUt, false, true, false, true, false,
                                   "Other"));
  FillProcField_ModDialogUt(&o.dialog, 1, &o.flag, OtherAction, NoProc_ModDialogUt);
  SetCommandKey_ModDialogUt(&o.dialog, 1, 30, 0, 0, false, true);  // F6, front only
  o.dialog.isInFront = true;  // as its activation in the program's loop left it

  Hide_ModDialog(&o.dialog);
  scene.Key(KeyF6_UiEvents, 0);
  scene.Run();
  EXPECT_FALSE(o.flag);
  EXPECT_EQ(seen.otherActions, 0);
  Shutdown_ModDialog(&o.dialog);
  other = nullptr;
}

TEST_F(Events, DragItemClickReleasedAtOnceDoesNothingDoubleClickEdits) {
  // The release is queued before the program sees the press (scene.Click
  // would only press a number field and leave the button held).
  const GfxRect& f = scene.Item(6).frame;
  const GfxPoint p = scene.Global(f.left + 4, (f.top + f.bottom) / 2);
  PostMouseMove_UiEvents(p.h, p.v, 0);
  PostClick_UiEvents(p.h, p.v, 0);
  scene.Run();
  EXPECT_EQ(values.number, 1.0);
  EXPECT_EQ(seen.actions, 0);
  EXPECT_TRUE(seen.recorded.empty());

  // A double click whose second press the program sees while it is held.
  Advance_SysClock(1.0);
  PostClick_UiEvents(p.h, p.v, 0);
  PostMouseDown_UiEvents(p.h, p.v, 0);
  scene.Type("42\r");
  scene.Run();
  EXPECT_EQ(values.number, 42.0);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{6});
}

TEST_F(Events, DragItemHeldWithoutSecondClickDragsAndActs) {
  // Held, no second click: the drag starts; nobody moves the pointer, so it
  // ends at once with the value unchanged, and its end runs and records.
  scene.Click(6);
  scene.Run();
  EXPECT_EQ(values.number, 1.0);
  EXPECT_EQ(seen.actions, 1);
  EXPECT_EQ(seen.recorded, std::vector<int32_t>{6});
  EXPECT_EQ(LastSelectionMode_ModDialog, 3);
}

TEST_F(Events, ConfigurationGesturesNeedAConfigurableDialog) {
  // Caps lock held: command-click would configure, but the dialog is not
  // configurable, so the click does nothing at all.
  const GfxPoint p = Middle(2);
  PostMouseMove_UiEvents(p.h, p.v, 0);
  PostClick_UiEvents(p.h, p.v, uint16_t(Command | AlphaLock_UiEvents));
  scene.Run();
  EXPECT_EQ(ConfigMode_ModDialogTools, 3);
  EXPECT_FALSE(values.toggle);
  EXPECT_EQ(seen.actions, 0);
}

TEST_F(Events, ActiveEventQueries) {
  static bool selecting = true;
  static int32_t activeItem = 0;
  static uint8_t mode = 0;
  FillProcField_ModDialogUt(d, 1, &values.button,
                            [] {
                              selecting = SelectingFromList_ModDialog();
                              activeItem = GetActiveItem_ModDialog(DialogPtr_ModDialog);
                              mode = GetSelectionMode_ModDialog();
                            },
                            NoProc_ModDialogUt);
  scene.Click(1);
  scene.Run();
  EXPECT_FALSE(selecting);
  EXPECT_EQ(activeItem, 1);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(GetActiveItem_ModDialog(d), 0);
  EXPECT_EQ(LastSelectionMode_ModDialog, 3);
}

}  // namespace
