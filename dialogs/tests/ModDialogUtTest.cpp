/*
 * Tests the dialog record utilities by driving them the way a dialog is built: a record is
 * prepared with its item array and heap buffer, items are declared by kind, and then values, keys,
 * procedures, lists, panes, windows and number checks are bound and checked. The fixture resets
 * every module global that a test changes, in both SetUp and TearDown, so each test starts from
 * the same defaults. A test needing a window must call Prepare and then GiveWindow, because the
 * window is built from the prepared frame. Notebook and Alerts collect the reports written to the
 * "/Shell/List" buffer and the questions asked through the UI responder, and tests compare them
 * with exact texts.
 */
#include "dialogs/ModDialogUt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/FastGraph.h"
#include "appenv/HelpDialog.h"
#include "appenv/LoopDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"

namespace {

// The length is taken with strlen, so the reference spans the characters only and never counts the
// terminating null.
ConstStringRef S(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Records are numbered from 1 to RecordCount_BufferText. A missing buffer yields an empty vector,
// so a test that expects no reports still passes before anything creates the list.
std::vector<std::string> Notebook() {
  std::vector<std::string> lines;
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  // The null check sits in the loop condition, so when the buffer was never created the body never
  // runs and RecordCount_BufferText is never called with null.
  for (int32_t i = 1; list != nullptr && i <= RecordCount_BufferText(list); ++i) {
    char text[1024];
    Get_BufferText(list, i, text);
    lines.push_back(text);
  }
  return lines;
}

// Holds only the questions asked since SetUp called Reset_UiResponder, so alerts from earlier
// tests never show up here.
std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
  return texts;
}

// Index of the last item. The items array has LastItem + 1 slots because item 0 belongs to the
// window itself and holds the title.
constexpr int32_t LastItem = 8;

class ModDialogUtTest : public ::testing::Test {
 protected:
  // InitModule_Buffer runs again for each test, so buffers such as "/Shell/List" or a previous
  // test's dialog buffer are expected not to carry over. The record is cleared last, so each test
  // begins from the defaults that ClearedRecordHoldsDefaultsInEverySlot checks.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    CombinedNames_MacEnv = false;
    WriteAllDialogs_ModDialog = false;
    ScreenFactor_MacEnv = 1.0;
    FontFactor_MacEnv = 1.0;
    // InitializeItemProcs_ModDialogTools installs this as each item's loop procedure;
    // ItemProceduresAreResetByKind swaps it to see that it is really copied.
    DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
    ClearRecord_ModDialogUt(&dialog);
  }
  // Removes the window made by GiveWindow and restores the four globals that tests set, so a
  // failing test cannot change the geometry or naming of later ones.
  void TearDown() override {
    if (dialog.window != nullptr) Remove_ModWindow(dialog.window);
    CombinedNames_MacEnv = false;
    WriteAllDialogs_ModDialog = false;
    ScreenFactor_MacEnv = 1.0;
    FontFactor_MacEnv = 1.0;
  }
  // A prepared record: window at (100, 300), 400 x 200, Geneva 10.
  void Prepare(const char* name = "Test", bool storable = false) {
    // ASSERT_TRUE inside a void helper only returns from the helper, so a failed preparation is
    // reported but the calling test goes on with a null item array. Arguments after the name are
    // font 3, size 10, the last item, left, top, width, height and layout version 1.
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&dialog, items, false, storable, S("Title"), S(name), 3, 10,
                                             LastItem, 100, 300, 400, 200, 1));
  }
  // Gives the prepared record a window, as opening does.
  void GiveWindow() {
    // WindowParameters takes top, left, bottom, right in that order, followed by the same font and
    // size as the record.
    WindowParameters params = {dialog.frame.top, dialog.frame.left, dialog.frame.bottom, dialog.frame.right, 3,
                               10};
    dialog.window = Create_ModWindow(0, params, 8, "Title", true, true, true);
    ASSERT_NE(dialog.window, nullptr);
    // Several calls act only on an open dialog, such as SetPaneOwner_ModDialogUt and the position
    // hook, so the flag is set as opening would set it.
    dialog.isOpen = true;
  }
  // Dereferences without a check, so it is valid only after Prepare has filled the slots.
  DialogItem& Item(int32_t i) { return *items[i]; }
  // The four numbers are left, bottom, width and height. Item i therefore ends at 10 + 30 * i and
  // starts height above it: item 2 with height 20 spans 50 to 70 vertically and 10 to 70
  // horizontally.
  void Declare(int32_t i, ItemKind kind, const char* name, int32_t height = 20) {
    FillTextField_ModDialogUt(&dialog, i, kind, S(name), false, S("label"), 10, 10 + 30 * i, 60, height);
  }

  // Value-initialised, so every pointer in the record and in the items array is null until Prepare
  // runs.
  DialogRecord dialog{};
  DialogItemPtr items[LastItem + 1] = {};
};

}  // namespace

TEST_F(ModDialogUtTest, ClearedRecordHoldsDefaultsInEverySlot) {
  dialog.lastItem = 7;
  dialog.isOpen = true;
  Assign_Strings(dialog.name, "old");
  ClearRecord_ModDialogUt(&dialog);
  EXPECT_EQ(dialog.lastItem, 0);
  EXPECT_FALSE(dialog.isOpen);
  EXPECT_STREQ(dialog.name, "");
  EXPECT_TRUE(dialog.offerKeysToOthers);
  EXPECT_EQ(dialog.helpProc, ReturnFALSE_ModDialogUt);
  EXPECT_EQ(dialog.resizeProc, NoItem_ModDialogUt);
  EXPECT_EQ(dialog.activateProc, NoProc_ModDialogUt);
  EXPECT_EQ(dialog.deactivateProc, NoProc_ModDialogUt);
  EXPECT_EQ(dialog.beforeFilter, NoKey_ModDialogUt);
  EXPECT_EQ(dialog.refusedFilter, NoKey_ModDialogUt);
  EXPECT_EQ(dialog.afterFilter, NoKey_ModDialogUt);
  EXPECT_EQ(dialog.drawProc, NoProc_ModDialogUt);
  EXPECT_EQ(dialog.closeProc, ReturnTRUE_ModDialogUt);
  EXPECT_EQ(dialog.broadcastProc, ReturnTRUE_ModDialogUt);
  EXPECT_EQ(dialog.executeGuard, ReturnTRUE_ModDialogUt);
  // The default audit procedure accepts even a null record.
  EXPECT_TRUE(NoAuditBefore_ModDialogUt(nullptr, 1));
}

// The record is configurable, its layout version is 5 and its height is negative. The slash and
// space in the name become underscores in the buffer name.
TEST_F(ModDialogUtTest, PreparedRecordCopiesItemZeroIntoEveryItem) {
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&dialog, items, true, false, S("Scan Title"), S("Data/Scan Window"), 3,
                                           10, LastItem, 100, 300, 400, -200, 5));
  EXPECT_NE(Lookup_Buffer("Data_Scan_WindowDialBuffer"), nullptr);
  EXPECT_EQ(dialog.heap, Lookup_Buffer("Data_Scan_WindowDialBuffer"));
  // A negative height: top and bottom exchanged, never an inverted rectangle.
  EXPECT_EQ(dialog.frame.top, 300);
  // A height of -200 gives a bottom 200 below the top of 300. The right edge is the left edge 100
  // plus the width 400.
  EXPECT_EQ(dialog.frame.bottom, 500);
  EXPECT_EQ(dialog.frame.left, 100);
  EXPECT_EQ(dialog.frame.right, 500);
  EXPECT_EQ(dialog.lastItem, LastItem);
  EXPECT_EQ(dialog.layoutVersion, 5);
  EXPECT_TRUE(dialog.configurable);
  EXPECT_EQ(dialog.items, items);
  EXPECT_STREQ(dialog.name, "Data/Scan Window");
  EXPECT_STREQ(Item(0).text, "Scan Title");
  for (int32_t i = 1; i <= LastItem; ++i) {
    ASSERT_NE(items[i], nullptr);
    // Each item gets its own allocation; a shared pointer would make every item alias item 0.
    EXPECT_NE(items[i], items[i - 1]);
    EXPECT_EQ(Item(i).font, 3);
    EXPECT_EQ(Item(i).fontSize, 10);
    // Thirteen is the line spacing the preparation chooses for font size 10.
    EXPECT_EQ(Item(i).lineSpacing, 13);
    EXPECT_EQ(Item(i).backColor.red, 65535);
    EXPECT_EQ(Item(i).kind, NotKnown_ItemKind);
    EXPECT_FALSE(Item(i).isVisibleItem);
    EXPECT_TRUE(Item(i).isExecutable);
    EXPECT_TRUE(Item(i).frontOnly);
    EXPECT_EQ(Item(i).numberFormat, 1);
    EXPECT_EQ(Item(i).maxLength, 3);
    EXPECT_EQ(Item(i).scale, 1.0);
    EXPECT_STREQ(Item(i).text, "");
    // Each item's own value, not item 0's.
    EXPECT_EQ(Item(i).valueAddress, &Item(i).value);
  }
}

// The first call fails because the buffer "ScopeDialBuffer" already exists from Prepare. The
// second fails because the record is marked open, and that failure must leave both the record and
// its item array untouched.
TEST_F(ModDialogUtTest, PreparingTwiceOrWhileOpenIsRefusedWithItsAlert) {
  Prepare("Scope");
  DialogRecord other{};
  DialogItemPtr otherItems[3] = {};
  EXPECT_FALSE(InitializeRecord_ModDialogUt(&other, otherItems, false, false, S("T"), S("Scope"), 3, 10, 2, 0, 100,
                                            100, 100, 0));
  ClearRecord_ModDialogUt(&other);
  other.isOpen = true;
  EXPECT_FALSE(InitializeRecord_ModDialogUt(&other, otherItems, false, false, S("T"), S("Other"), 3, 10, 2, 0, 100,
                                            100, 100, 0));
  EXPECT_TRUE(other.isOpen);
  EXPECT_EQ(otherItems[0], nullptr);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Dialog buffer \"ScopeDialBuffer\" already exists!",
                                                "Cannot initialize \"Other\": already open!"}));
  // An empty name takes the title; a long name is cut to the buffer name's 31 characters.
  DialogRecord third{};
  DialogItemPtr thirdItems[2] = {};
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&third, thirdItems, false, false, S("Window Title"), S(""), 3, 10, 1, 0,
                                           100, 100, 100, 0));
  EXPECT_STREQ(third.name, "Window Title");
  // The buffer name is built from the empty name, not from the title, so only the suffix remains.
  EXPECT_NE(Lookup_Buffer("DialBuffer"), nullptr);
  DialogRecord fourth{};
  DialogItemPtr fourthItems[2] = {};
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&fourth, fourthItems, false, false, S("x"),
                                           S("A very long dialog name of many words"), 3, 10, 1, 0, 100, 100,
                                           100, 0));
  // "A_very_long_dialog_name_of_many" is already 31 characters, so the whole "DialBuffer" suffix
  // falls off.
  EXPECT_NE(Lookup_Buffer("A_very_long_dialog_name_of_many"), nullptr);
}

// Each kind is declared into the same item 1 in turn, so every round also checks that a new
// declaration overwrites the previous kind's defaults.
TEST_F(ModDialogUtTest, DeclaringAnItemSetsTheDefaultsOfItsKind) {
  Prepare();
  struct Case {
    ItemKind kind;
    uint8_t justification;
    bool executable;
  };
  const Case cases[] = {
      {Button_ItemKind, 1, true},     {Switch_ItemKind, 1, true},     {FramedBool_ItemKind, 1, false},
      {Text_ItemKind, 0, false},      {FramedText_ItemKind, 0, false}, {FramedNumber_ItemKind, 0, false},
      {List_ItemKind, 1, true},       {Offscreen_ItemKind, 0, false}, {User_ItemKind, 0, true},
      {Pane_ItemKind, 1, true},       {Drag_ItemKind, 0, true},       {EditText_ItemKind, 0, true},
  };
  for (const Case& c : cases) {
    // Cleared before each declaration so the later check proves this declaration set it again.
    dialog.needsUpdate = false;
    FillTextField_ModDialogUt(&dialog, 1, c.kind, S("one"), true, S("Start"), 10, 40, 60, 20);
    const DialogItem& it = Item(1);
    EXPECT_EQ(it.kind, c.kind);
    EXPECT_EQ(it.justification, c.justification) << KindName_ModDialogUt(c.kind);
    EXPECT_EQ(it.isExecutable, c.executable) << KindName_ModDialogUt(c.kind);
    EXPECT_TRUE(it.isVisibleItem);
    EXPECT_TRUE(it.isMacroItem);
    EXPECT_TRUE(it.needsRedraw);
    EXPECT_TRUE(dialog.needsUpdate);
    // With bottom 40 and height 20 the top is 20; with left 10 and width 60 the right is 70.
    EXPECT_EQ(it.frame.top, 20);
    EXPECT_EQ(it.frame.bottom, 40);
    EXPECT_EQ(it.frame.right, 70);
  }
  FillTextField_ModDialogUt(&dialog, 2, Switch_ItemKind, S("sw"), false, S("On"), 10, 40, 60, 20);
  EXPECT_EQ(Item(2).specific.switchItem.highColor.red, 0);  // the inverse of white
  // A switch's label points at the item's own text buffer, not at a copy.
  EXPECT_EQ(Item(2).specific.switchItem.label, Item(2).text);
  FillTextField_ModDialogUt(&dialog, 2, FramedNumber_ItemKind, S("num"), false, S("12.5"), 10, 40, 60, 20);
  EXPECT_STREQ(Item(2).specific.number.numberText, "12.5");
  FillTextField_ModDialogUt(&dialog, 2, Drag_ItemKind, S("drag"), false, S(""), 10, 40, 60, 20);
  EXPECT_EQ(Item(2).specific.drag.pixelsPerStep, 2);
  EXPECT_EQ(Item(2).specific.drag.stepThreshold, 50);
  EXPECT_EQ(Item(2).specific.drag.factorMultiplier, 0.25);
  // Kind 42 is outside the known kinds, so the item stays NotKnown and KindName_ModDialogUt
  // reports "illegal".
  FillTextField_ModDialogUt(&dialog, 2, 42, S("bad"), false, S(""), 10, 40, 60, 20);
  EXPECT_EQ(Item(2).kind, NotKnown_ItemKind);
  EXPECT_STREQ(KindName_ModDialogUt(18), "pane");
  EXPECT_STREQ(KindName_ModDialogUt(42), "illegal");
}

// The box size falls in steps with the item height: 15 and above gives step 14 and half-size 6, 13
// to 14 gives 11 and 4, and 12 and below gives 9 and 3.
TEST_F(ModDialogUtTest, CheckBoxesGetABoxSizedByTheItemsHeight) {
  Prepare();
  struct Case {
    int32_t height;
    int16_t step;
    int16_t half;
  };
  const Case cases[] = {{20, 14, 6}, {15, 14, 6}, {14, 11, 4}, {13, 11, 4}, {12, 9, 3}, {8, 9, 3}};
  for (const Case& c : cases) {
    FillTextField_ModDialogUt(&dialog, 3, MultiCheck_ItemKind, S("boxes"), false, S(""), 20, 100, 80, c.height);
    const auto& check = Item(3).specific.check;
    // The box is centred on the item's vertical midpoint, with integer division. For height 15 the
    // item spans 85 to 100, the centre is 92 and the box runs from 86 to 98.
    const int16_t centre = int16_t((100 - c.height + 100) / 2);
    EXPECT_EQ(check.step, c.step) << c.height;
    EXPECT_EQ(check.textOffset, c.step + 1);
    // The box starts 3 pixels inside the item's left edge of 20, matching the text margin textH of
    // 3.
    EXPECT_EQ(check.box.left, 23);
    EXPECT_EQ(check.box.right, 23 + 2 * c.half);
    EXPECT_EQ(check.box.top, centre - c.half);
    EXPECT_EQ(check.box.bottom, centre + c.half);
    EXPECT_EQ(check.lastToggled, -1);
    EXPECT_EQ(Item(3).textH, 3);
  }
}

// The dialog is storable. The duplicate and the empty name are each reported to the notebook and
// leave the item invisible and, for the duplicate, of unknown kind.
TEST_F(ModDialogUtTest, DuplicateOrMissingNamesLeaveTheItemUndeclared) {
  Prepare("Dlg", true);
  Declare(1, Button_ItemKind, "Go");
  Declare(2, Button_ItemKind, "Go");
  Declare(3, Text_ItemKind, "");
  EXPECT_EQ(Item(1).kind, Button_ItemKind);
  EXPECT_EQ(Item(2).kind, NotKnown_ItemKind);
  EXPECT_FALSE(Item(2).isVisibleItem);
  EXPECT_FALSE(Item(3).isVisibleItem);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Dlg[2]: same name as item[1]: \"Go\".",
                                                  "Dlg[3]: ItemName cannot be empty."}));
  // Declaring an item again under its own name is no duplicate.
  Declare(1, Switch_ItemKind, "Go");
  EXPECT_EQ(Item(1).kind, Switch_ItemKind);
  // Redeclaring item 1 adds no third report.
  EXPECT_EQ(Notebook().size(), 2u);
}

// With combined names each item name gets the dialog name and an underscore in front. The
// duplicate check then compares the combined names, so item 3's "Go" clashes with "Dlg_Go". An
// illegal name is reported but is still stored.
TEST_F(ModDialogUtTest, CombinedNamesPrefixTheDialogAndReportIllegalCharacters) {
  Prepare("Dlg");
  CombinedNames_MacEnv = true;
  WriteAllDialogs_ModDialog = true;
  Declare(1, Button_ItemKind, "Go");
  Declare(2, Button_ItemKind, "a.b");
  Declare(3, Button_ItemKind, "Go");
  EXPECT_STREQ(Item(1).name, "Dlg_Go");
  EXPECT_STREQ(Item(2).name, "Dlg_a.b");
  EXPECT_EQ(Item(3).kind, NotKnown_ItemKind);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Dlg[2] -> \"a.b\": illegal characters in ItemName.",
                                                  "Dlg[3]: same name as item[1]: \"Go\"."}));
}

// Text and name fields hold at most 79 characters and the unit at most 7, so "millivolts" keeps
// "millivo".
TEST_F(ModDialogUtTest, TextsAndNamesAreCutToTheirFields) {
  Prepare();
  const std::string longText(200, 'x');
  FillTextField_ModDialogUt(&dialog, 1, FramedText_ItemKind, S(longText.c_str()), false, S(longText.c_str()), 0, 20,
                            10, 10);
  EXPECT_EQ(std::strlen(Item(1).text), 79u);
  EXPECT_EQ(std::strlen(Item(1).name), 79u);
  FillDragField_ModDialogUt(&dialog, 1, S("millivolts"), 1, LongRealValue, 6, 2, 0.1, 0, 1, 1, false, 0);
  EXPECT_STREQ(Item(1).unit, "millivo");
  char target[8];
  std::memset(target, '#', sizeof(target));
  // The fourth argument is the target size: at most size - 1 characters are copied and a
  // terminator is added. Here 5 characters land and byte 6 keeps its marker.
  CopyString_ModDialogUt("abcdefghij", target, 11, 6);
  EXPECT_STREQ(target, "abcde");
  EXPECT_EQ(target[6], '#');
  CopyString_ModDialogUt("ab", target, 3, 8);
  EXPECT_STREQ(target, "ab");
  std::memset(target, '#', sizeof(target));
  // A target size of 0 writes nothing, not even a terminator.
  CopyString_ModDialogUt("abc", target, 3, 0);
  EXPECT_EQ(target[0], '#');
}

TEST_F(ModDialogUtTest, PresentationAndNumberFields) {
  Prepare();
  // After the frame come horizontal text offset 0, vertical offset 12 and font size 9, then two
  // further numbers, the inverted flag and the red, green and blue of the back colour.
  FillItemField_ModDialogUt(&dialog, 1, Text_ItemKind, S("t"), false, S("x"), 10, 40, 60, 20, 0, 12, 9, 1, 2, true,
                            100, 200, 300);
  EXPECT_EQ(Item(1).textH, 3);  // justified text placed only vertically gets a left margin
  EXPECT_EQ(Item(1).textV, 12);
  EXPECT_EQ(Item(1).fontSize, 9);
  EXPECT_EQ(Item(1).font, 3);
  EXPECT_TRUE(Item(1).isInverted);
  EXPECT_EQ(Item(1).backColor.blue, 300);

  Declare(2, Drag_ItemKind, "drag");
  Declare(3, FramedNumber_ItemKind, "num");
  // The same drag settings go to a drag item and a number item, to show which fields every kind
  // takes and which only a drag item takes.
  for (int32_t i : {2, 3}) {
    // Set beforehand so the reset to 0 on the drag item can be seen.
    Item(i).specific.drag.direction = 3;
    FillDragField_ModDialogUt(&dialog, i, S("mV"), 3, Int16Value, 6, 2, 0.5, -10, 10, 0.0, true, 1);
    EXPECT_EQ(Item(i).valueType, Int16Value);
    EXPECT_EQ(Item(i).numberFormat, 3);
    EXPECT_EQ(Item(i).zeroText, 1);
    EXPECT_EQ(Item(i).scale, 1.0);  // a scale of 0 keeps the one there
  }
  // Only the drag item takes the limits -10 and 10 and the resolution 0.5.
  EXPECT_EQ(Item(2).minimum, -10.0);
  EXPECT_EQ(Item(2).maximum, 10.0);
  EXPECT_EQ(Item(2).specific.drag.resolution, 0.5);
  EXPECT_EQ(Item(2).specific.drag.baseFactor, 0.1);
  EXPECT_EQ(Item(2).specific.drag.direction, 0);
  EXPECT_EQ(Item(3).minimum, 0.0);  // other kinds keep their limits
  EXPECT_EQ(Item(3).maximum, 0.0);
}

// Both buttons are bound to return with the flags that request the default frame. The test expects
// only the first to get FrameDefaultButton, while lastKeyItem follows the latest binding.
TEST_F(ModDialogUtTest, BindingCommandKeysAndTheDefaultButton) {
  Prepare();
  Declare(1, Button_ItemKind, "ok");
  Declare(2, Button_ItemKind, "cancel");
  Declare(3, EditText_ItemKind, "edit");
  for (int32_t i = 1; i <= 2; ++i) {
    Item(i).drawItemProc = FrameButton_ModDialogIcons;
    SetCommandKey_ModDialogUt(&dialog, i, 2, '\r', 0, false, true);
  }
  EXPECT_EQ(Item(1).drawItemProc, FrameDefaultButton_ModDialogIcons);
  EXPECT_EQ(Item(2).drawItemProc, FrameButton_ModDialogIcons);
  EXPECT_EQ(dialog.lastKeyItem, 2);

  // Lower-case 'q' with modifiers 0x03 is stored as 'Q' with no modifiers, and these flags clear
  // frontOnly.
  SetCommandKey_ModDialogUt(&dialog, 3, 2, 'q', 0x03, true, false);
  EXPECT_EQ(Item(3).keyChar, 'Q');
  EXPECT_EQ(Item(3).keyModifiers, 0);
  EXPECT_FALSE(Item(3).frontOnly);
  EXPECT_EQ(dialog.lastKeyItem, 3);

  int16_t variable = 0;
  // A null exit procedure is accepted here; the test checks only the binding and the action
  // procedure.
  FillProcField_ModDialogUt(&dialog, 2, &variable, nullptr, NoProc_ModDialogUt);
  EXPECT_EQ(Item(2).valueAddress, &variable);
  EXPECT_EQ(Item(2).actionProc, NoProc_ModDialogUt);
  // A null variable binds a text item to its own text and any other item to its own value, so the
  // item always has somewhere to write.
  FillProcField_ModDialogUt(&dialog, 3, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  EXPECT_EQ(Item(3).valueAddress, Item(3).text);
  FillProcField_ModDialogUt(&dialog, 2, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  EXPECT_EQ(Item(2).valueAddress, &Item(2).value);

  // Room for 32 characters plus the terminator, matching the length passed.
  char path[33];
  FillEdittextField_ModDialogUt(&dialog, 3, path, 32);
  EXPECT_EQ(Item(3).valueAddress, path);
  EXPECT_EQ(Item(3).maxLength, 32);
  FillEdittextField_ModDialogUt(&dialog, 2, path, 32);  // no text item: unchanged
  EXPECT_EQ(Item(2).valueAddress, &Item(2).value);
  // Unbinding restores the item's own text with the 79-character limit of that field.
  FillEdittextField_ModDialogUt(&dialog, 3, nullptr, 32);
  EXPECT_EQ(Item(3).valueAddress, Item(3).text);
  EXPECT_EQ(Item(3).maxLength, 79);
}

// CreateMenuList_ModDialogUt only acts on list kinds, so a button keeps its label pointer.
TEST_F(ModDialogUtTest, ListsGrowAndAnswerForTheirEntries) {
  Prepare();
  Declare(1, List_ItemKind, "list");
  Declare(2, Button_ItemKind, "button");
  CreateMenuList_ModDialogUt(&dialog, 2, S("no"));  // no list item: nothing
  EXPECT_EQ(Item(2).specific.button.label, Item(2).text);
  CreateMenuList_ModDialogUt(&dialog, 1, S("milliseconds"));
  const auto& list = Item(1).specific.list;
  ASSERT_NE(list.menu, 0);
  EXPECT_STREQ(Item(1).unit, "millise");
  // The unit is cut to 7 characters like other units.
  EXPECT_EQ(list.menuNumber, 32767);
  std::vector<int16_t> capacities;
  // Entry 5 is "-" and the others are numbers with two leading spaces; the capacity is recorded
  // after each addition.
  for (int32_t n = 1; n <= 21; ++n) {
    const std::string text = n == 5 ? "-" : "  " + std::to_string(n);
    AddListItem_ModDialogUt(&dialog, 1, S(text.c_str()));
    capacities.push_back(list.capacity);
  }
  // Capacity starts at 10 and doubles when full: 10 entries fit in 10, the 11th grows it to 20,
  // and the 21st to 40.
  EXPECT_EQ(capacities[9], 10);
  EXPECT_EQ(capacities[10], 20);
  EXPECT_EQ(capacities[20], 40);
  EXPECT_EQ(list.count, 21);
  EXPECT_EQ(CountMenuItems_UiMenus(list.menu), 21);
  EXPECT_EQ(GetMenuItemText_UiMenus(list.menu, 5), "-");
  // The "-" entry is disabled. Entries are numbered from 1, so 0 and 22 (one past the 21 entries)
  // both report disabled.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&dialog, 1, 5));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&dialog, 1, 4));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&dialog, 1, 22));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&dialog, 1, 0));

  Assign_Strings(Item(1).unit, "ms");
  Item(1).maxLength = 3;
  char text[80];
  // With unit "ms" and maxLength 3, entry 10, "  10", reads back as "10ms". An index past the end
  // gives an empty text.
  GetListText_ModDialogUt(&dialog, 1, 10, text);
  EXPECT_STREQ(text, "10ms");
  GetListText_ModDialogUt(&dialog, 1, 22, text);
  EXPECT_STREQ(text, "");

  // An empty text shows as a single space in the menu.
  ChangeListText_ModDialogUt(&dialog, 1, 10, S(""));
  EXPECT_EQ(GetMenuItemText_UiMenus(list.menu, 10), " ");
  const std::string longEntry(100, 'e');
  ChangeListText_ModDialogUt(&dialog, 1, 11, S(longEntry.c_str()));
  // A stored entry keeps at most 77 characters of the 100 given.
  EXPECT_EQ(std::strlen(list.entries[10].text), 77u);
  // Disabling updates both the entry's own flag and the menu item.
  EnableItemInList_ModDialogUt(&dialog, 1, 4, false);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&dialog, 1, 4));
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(list.menu, 4));

  // Made again: an empty list with a new menu.
  CreateMenuList_ModDialogUt(&dialog, 1, S("s"));
  // The list reference still points into item 1, so it sees the reset counts.
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  AddListItem_ModDialogUt(&dialog, 1, S("one"));
  EXPECT_EQ(CountMenuItems_UiMenus(list.menu), 1);
  EXPECT_EQ(GetMenuItemText_UiMenus(list.menu, 1), "one");
}

// Pane and group ranges are clamped to the items 0 to LastItem, so -5 starts at item 0 and 100
// stops at item 8.
TEST_F(ModDialogUtTest, PanesAndGroups) {
  Prepare();
  Declare(1, Pane_ItemKind, "rider");
  // Ignored while the dialog is closed.
  SetPaneOwner_ModDialogUt(&dialog, 2, 1);
  EXPECT_EQ(Item(1).ownPane, 0);  // only while the dialog is open
  dialog.isOpen = true;
  SetPaneOwner_ModDialogUt(&dialog, 2, 1);
  SetGroupOwner_ModDialogUt(&dialog, 4, 1);
  EXPECT_EQ(Item(1).ownPane, 2);
  EXPECT_EQ(Item(1).ownGroup, 4);
  SetPaneRange_ModDialogUt(&dialog, 2, -5, 3);
  SetGroupRange_ModDialogUt(&dialog, 7, 3, 100);
  EXPECT_EQ(Item(0).pane, 2);
  EXPECT_EQ(Item(2).group, 2);
  EXPECT_EQ(Item(3).pane, 2);
  EXPECT_EQ(Item(3).group, 7);
  EXPECT_EQ(Item(LastItem).group, 7);
  EXPECT_EQ(Item(LastItem).pane, 0);
  // The area is 300 wide from x = 5 and hangs 120 below the pane item's bottom edge.
  FillPaneRect_ModDialogUt(&dialog, 1, 5, 300, 120);
  const GfxRect& area = Item(1).specific.pane.area;
  EXPECT_EQ(area.left, 5);
  EXPECT_EQ(area.right, 305);
  EXPECT_EQ(area.top, Item(1).frame.bottom);
  EXPECT_EQ(area.bottom, Item(1).frame.bottom + 120);
}

// Range checks run against 0 to 5. Without strict checking an in-range failure clamps, such as 7
// to 5 and -3 to 0. A value that cannot be read, that is infinite or not a number, that overflows,
// or a scale of 0 returns false and leaves the value unchanged.
TEST_F(ModDialogUtTest, NumbersAreReadScaledAndHeldToTheirLimits) {
  struct Case {
    const char* text;
    double scale;
    bool isReal;
    bool strict;
    bool ok;
    double value;  // 99 stands for unchanged
  };
  // "2k" at scale 1000 yields 2.0, the read number divided by the scale.
  const Case cases[] = {
      {"2k", 1000.0, true, false, true, 2.0},     {"7", 1.0, true, false, true, 5.0},
      {"-3", 1.0, false, false, true, 0.0},        {"4", 1.0, false, true, true, 4.0},
      {"abc", 1.0, true, false, false, 99.0},      {"9999999999", 1.0, false, false, false, 99.0},
      {"INF", 1.0, true, false, false, 99.0},      {"-inf", 1.0, true, false, false, 99.0},
      {"NAN", 1.0, true, true, false, 99.0},       {"0", 0.0, true, false, false, 99.0},
      {"1e400", 1.0, true, false, false, 99.0},
  };
  for (const Case& c : cases) {
    double value = 99.0;
    EXPECT_EQ(CheckNumber_ModDialogUt(S(c.text), 0.0, 5.0, c.scale, value, c.isReal, c.strict), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // None of these failures raises an alert, not even the strict "NAN".
  EXPECT_TRUE(Asked_UiResponder().empty());
  double value = 1.0;
  // A strict check against limits raises an alert instead. Real limits are printed with two
  // decimals, integer limits plainly, and the value stays 1.0.
  EXPECT_FALSE(CheckNumber_ModDialogUt(S("7"), 0.0, 5.0, 1.0, value, true, true));
  EXPECT_FALSE(CheckNumber_ModDialogUt(S("12"), 1.0, 10.0, 1.0, value, false, true));
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Number must be >=  0.00 and <=  5.00 !",
                                                "Number must be >= 1 and <= 10 !"}));
}

// Each item is bound to an outside variable holding a value its kind cannot take, and checking
// must pull it into range.
TEST_F(ModDialogUtTest, BoundValuesAreNormalisedByKind) {
  Prepare();
  uint8_t flag = 2, one = 1;
  uint16_t set = 0xFFFF;
  int16_t dragged = 300;
  uint8_t index = 9, emptyIndex = 4;
  Declare(1, CheckBox_ItemKind, "flag");
  Declare(2, Switch_ItemKind, "one");
  Declare(3, MultiCheck_ItemKind, "set");
  Declare(4, Drag_ItemKind, "drag");
  Declare(5, List_ItemKind, "list");
  Declare(6, FramedList_ItemKind, "empty");
  FillProcField_ModDialogUt(&dialog, 1, &flag, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(&dialog, 2, &one, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(&dialog, 3, &set, NoProc_ModDialogUt, NoProc_ModDialogUt);
  Item(3).digits = 3;
  // Integer drag values limited to -100 and 100.4.
  FillDragField_ModDialogUt(&dialog, 4, S(""), 0, Int16Value, 5, 0, 1, -100, 100.4, 1, false, 0);
  FillProcField_ModDialogUt(&dialog, 4, &dragged, NoProc_ModDialogUt, NoProc_ModDialogUt);
  CreateMenuList_ModDialogUt(&dialog, 5, S(""));
  for (const char* t : {"a", "b", "c"}) AddListItem_ModDialogUt(&dialog, 5, S(t));
  FillProcField_ModDialogUt(&dialog, 5, &index, NoProc_ModDialogUt, NoProc_ModDialogUt);
  CreateMenuList_ModDialogUt(&dialog, 6, S(""));
  FillProcField_ModDialogUt(&dialog, 6, &emptyIndex, NoProc_ModDialogUt, NoProc_ModDialogUt);

  CheckAllValues_ModDialogUt(&dialog);
  // The checkbox's 2 becomes 0, while the switch's 1 is kept.
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(one, 1);
  // Three digits keep only the three low bits of the set.
  EXPECT_EQ(set, 0x0007);
  EXPECT_EQ(dragged, 100);
  // Index 9 in a three-entry list comes back as 2, and an empty list forces 0.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(emptyIndex, 0);

  set = 0xFFFF;
  // Digits above 16 are cut to 16, so all sixteen bits of the set survive.
  Item(3).digits = 20;
  CheckOneValue_ModDialogUt(&dialog, 3);
  EXPECT_EQ(set, 0xFFFF);
  EXPECT_EQ(Item(3).digits, 16);
  dragged = -500;
  CheckOneValue_ModDialogUt(&dialog, 4);
  EXPECT_EQ(dragged, -100);
}

// Code 2 names a character key and the codes from 3 up name special keys. The cases show modifier
// 0x01 as "com", 0x02 "sh", 0x04 "cap", 0x08 "op" and 0x10 "ctr". Codes 0, 1 and 48 are refused
// and the text is set empty.
TEST_F(ModDialogUtTest, KeysAreNamedForMenusAndConfiguration) {
  struct Case {
    uint8_t code;
    char character;
    uint8_t modifiers;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {2, 'A', 0x03, "com-A", true},    {2, 'a', 0x02, "sh-a", true},       {2, 1, 0, "ctr-A", true},
      {2, 1, 0x10, "ctr-A", true},      {2, 27, 0x08, "op-esc", true},      {2, ' ', 0x04, "cap-space", true},
      {2, 13, 0, "return", true},       {2, 0, 0x01, "com-", true},         {2, char(0xA5), 0, "\xA5", true},
      {3, 0, 0, "up", true},            {6, 0, 0x02, "sh-right", true},     {7, 0, 0, "nu 0", true},
      {16, 0, 0, "nu 9", true},         {17, 0, 0, "enter", true},          {21, 0, 0, "clear", true},
      {24, 0, 0, "nu *", true},         {25, 0, 0x11, "com-ctr-F1", true},  {39, 0, 0, "F15", true},
      {42, 0, 0, "p-up", true},         {47, 0, 0, "delete", true},         {0, 0, 0x01, "", false},
      {48, 0, 0, "", false},            {1, 'x', 0, "", false},
  };
  for (const Case& c : cases) {
    // Filled with junk so that a refusal must visibly write an empty text.
    char text[40] = "junk";
    EXPECT_EQ(KeyToString_ModDialogUt(c.code, c.character, c.modifiers, text), c.ok) << int(c.code);
    EXPECT_STREQ(text, c.text) << int(c.code);
  }
}

TEST_F(ModDialogUtTest, SmallOperationsAndInstalledHooks) {
  EXPECT_EQ(DefaultLineSpacing_ModDialogUt(9), 11);
  EXPECT_EQ(DefaultLineSpacing_ModDialogUt(12), 15);
  int32_t wide = 0x11223344;
  // The test expects the returned address to point at the byte holding 0x44, the low-order byte of
  // the value.
  EXPECT_EQ(*static_cast<uint8_t*>(LowByteAdr_ModDialogUt(&wide, 3)), 0x44);

  InstallHooks_ModDialogUt();
  EXPECT_EQ(Hook_DefaultLineSpacing_ModDialogUt(20), 26);
  DialogRecord* record = nullptr;
  // Through the hook a null record pointer is allocated and cleared. A second call keeps the same
  // record and only clears it.
  Hook_ClearRecord_ModDialogUt(record);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->offerKeysToOthers);
  EXPECT_EQ(record->closeProc, ReturnTRUE_ModDialogUt);
  DialogRecord* const same = record;
  record->isOpen = true;
  Hook_ClearRecord_ModDialogUt(record);
  EXPECT_EQ(record, same);
  EXPECT_FALSE(record->isOpen);

  int16_t left = -1, top = -1, width = -1, height = -1;
  // The record is not open, so the outputs keep their -1 markers.
  Hook_GetDialogPosition_ModDialogUt(record, left, top, width, height);  // not open: nothing
  EXPECT_EQ(left, -1);
  EXPECT_EQ(height, -1);
}

TEST_F(ModDialogUtTest, ItemProceduresAreResetByKind) {
  Prepare();
  // InitializeItemProcs_ModDialogTools takes only an item index and works on this current dialog.
  // The pointer is reset at the end so no later test sees a record that no longer exists.
  DialogPtr_ModDialog = &dialog;
  Declare(1, Drag_ItemKind, "h");
  Declare(2, Drag2_ItemKind, "both");
  Declare(3, Text_ItemKind, "text");
  Declare(4, List_ItemKind, "list");
  Declare(5, RadioButton_ItemKind, "radio");
  for (int32_t i = 1; i <= LastItem; ++i) {
    Item(i).textH = 3;  // font metrics known: nothing to measure
    Item(i).textV = 12;
  }
  // Item 2 has a drag kind, but these fields are written through the button member of the item's
  // specific data.
  Item(2).specific.button.hItem = 1;
  Item(2).specific.button.vItem = 5;  // not a drag item: its bytes stay
  Item(1).specific.drag.direction = 2;
  Item(5).specific.check.offValue = 7;
  double bound = 0.0;
  for (int32_t i = 1; i <= 5; ++i) {
    FillProcField_ModDialogUt(&dialog, i, &bound, NoProc_ModDialogUt, NoProc_ModDialogUt);
    Item(i).pane = 3;
    Item(i).group = 3;
    Item(i).toolTipNumber = 9;
  }
  // A kind number with no meaning, to see the reset disable the item.
  Item(6).kind = 30;  // not a kind at all
  DefaultLoopProc_ModDialogTools = InitIncrRecord_23;
  // Every item, declared or not, is reset, from the last one down.
  for (int32_t i = LastItem; i >= 1; --i) InitializeItemProcs_ModDialogTools(i);

  EXPECT_EQ(Item(1).drawItemProc, DrawDragItem_ModDialogIcons);
  EXPECT_EQ(Item(1).specific.drag.direction, 0);
  EXPECT_EQ(Item(2).drawItemProc, FrameButton_ModDialogIcons);
  EXPECT_EQ(Item(2).valueType, BooleanValue);
  EXPECT_EQ(Item(2).specific.button.label, Item(2).text);
  EXPECT_EQ(Item(5).specific.check.offValue, 7);
  EXPECT_EQ(Item(3).drawItemProc, TextOnly_ModDialogIcons);
  EXPECT_EQ(Item(3).valueType, StringValue);
  EXPECT_EQ(Item(3).valueAddress, Item(3).text);
  EXPECT_EQ(Item(3).maxLength, 79);
  EXPECT_EQ(Item(4).valueType, IndexValue);
  EXPECT_EQ(Item(4).specific.list.markSet, &Item(4).specific.list.ownSet);
  // Pane, group and tooltip are cleared for every declared item, and each one takes the default
  // loop procedure set above.
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(Item(i).pane, 0);
    EXPECT_EQ(Item(i).group, 0);
    EXPECT_EQ(Item(i).toolTipNumber, 0);
    EXPECT_EQ(Item(i).markFirst, -1);
    EXPECT_EQ(Item(i).loopProc, InitIncrRecord_23);
    EXPECT_EQ(Item(i).actionProc, NoProc_ModDialogUt);
    if (i != 3) {
      EXPECT_EQ(Item(i).valueAddress, &Item(i).value);
    }
  }
  EXPECT_FALSE(Item(6).isExecutable);
  EXPECT_FALSE(Item(6).isEnabled);
  EXPECT_EQ(Item(6).drawItemProc, NoItem_ModDialogUt);
  DialogPtr_ModDialog = nullptr;
}

// The record frame is scaled down by the screen factor: left 100 and width 400 become 50 and 200.
// Item 0 keeps the unscaled 400 x 200 size.
TEST_F(ModDialogUtTest, WindowGeometryFollowsTheScreenFactor) {
  Prepare();
  GiveWindow();
  ScreenFactor_MacEnv = 2.0;
  int16_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(&dialog, left, top, width, height);
  EXPECT_EQ(left, 50);
  EXPECT_EQ(top, 50);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(Item(0).frame.right, 400);
  EXPECT_EQ(Item(0).frame.bottom, 200);

  // A packed dialog keeps its unscaled left edge in packedFrame while frame takes the scaled one.
  dialog.isPacked = true;
  UpdateWindowPosition_ModDialogUt(&dialog);
  EXPECT_EQ(dialog.packedFrame.left, 100);
  EXPECT_EQ(dialog.frame.left, 50);

  // With the screen factor still 2 the zoom edges are scaled too: left 10 becomes 20, and 10 + 300
  // becomes 620. A top and bottom of 0 fall back to the available screen area minus 17 and 6.
  SetMaxZoom_ModDialogUt(&dialog, 10, 0, 300, 0, true, false);
  const ProgramWindow& pw = *dialog.window->Owner;
  GfxRect screen;
  GetAvailableBounds_UiScreen(screen);
  EXPECT_TRUE(pw.ownRects);
  EXPECT_FALSE(pw.zoomedOut);
  EXPECT_EQ(pw.stdRect.left, 20);
  EXPECT_EQ(pw.stdRect.right, 620);
  EXPECT_EQ(pw.stdRect.top, screen.top + 17);
  EXPECT_EQ(pw.stdRect.bottom, screen.bottom - 6);
  EXPECT_EQ(pw.userRect.left, dialog.frame.left);
  // The second call marks the window zoomed out, places the user rectangle 4 pixels inside the
  // screen and moves the standard rectangle to the dialog frame.
  SetMaxZoom_ModDialogUt(&dialog, 0, 0, 0, 0, false, true);
  EXPECT_TRUE(pw.zoomedOut);
  EXPECT_EQ(pw.userRect.left, screen.left + 4);
  EXPECT_EQ(pw.stdRect.left, dialog.frame.left);
}

TEST_F(ModDialogUtTest, ItemWindowsAreMadeOverTheItemAndMoveWithIt) {
  Prepare();
  GiveWindow();
  // Font factor 1.5 turns the item font size of 10 into a text size of 15 in the item window.
  FontFactor_MacEnv = 1.5;
  Declare(1, Offscreen_ItemKind, "scope", 40);
  Declare(2, CheckBox_ItemKind, "box");
  Declare(3, GWindow_ItemKind, "plain", 40);
  // An inverted item window gets a black back colour instead of white.
  Item(1).isInverted = true;
  // The offscreen kind gets both an item window and an offscreen window, the plain window kind
  // only the item window, and a checkbox neither.
  CreateItemWindow_ModDialogUt(&dialog, 1);
  CreateItemWindow_ModDialogUt(&dialog, 2);  // no window kind: nothing
  CreateItemWindow_ModDialogUt(&dialog, 3);
  const auto& scope = Item(1).specific.framed;
  ASSERT_NE(scope.itemWindow, nullptr);
  ASSERT_NE(scope.offscreenWindow, nullptr);
  EXPECT_EQ(scope.itemWindow->Left, Item(1).frame.left);
  EXPECT_EQ(scope.itemWindow->BackColor.red, 0);
  EXPECT_EQ(scope.itemWindow->TextSize, 15);
  EXPECT_NE(Item(3).specific.framed.itemWindow, nullptr);
  EXPECT_EQ(Item(3).specific.framed.offscreenWindow, nullptr);
  EXPECT_EQ(Item(3).specific.framed.itemWindow->BackColor.red, 65535);

  const GfxRect box = Item(2).specific.check.box;
  // Moving a checkbox moves its box by the same offsets.
  RepositionItem_ModDialogUt(&dialog, 2, 5, -4);
  EXPECT_EQ(Item(2).specific.check.box.left, box.left + 5);
  EXPECT_EQ(Item(2).specific.check.box.top, box.top - 4);
  const int16_t oldLeft = Item(1).frame.left;
  RepositionItem_ModDialogUt(&dialog, 1, 30, 0);
  EXPECT_EQ(Item(1).frame.left, oldLeft + 30);
  ASSERT_NE(scope.itemWindow, nullptr);
  // The item window follows its item's frame.
  EXPECT_EQ(scope.itemWindow->Left, oldLeft + 30);
  RepositionItem_ModDialogUt(&dialog, 4, 30, 0);  // undeclared: stays
  EXPECT_EQ(Item(4).frame.left, 0);

  // Without a window to draw in the item cannot be shown.
  GraphicsWindow* const window = dialog.window;
  dialog.window = nullptr;
  CreateItemWindow_ModDialogUt(&dialog, 3);
  EXPECT_FALSE(Item(3).isVisibleItem);
  EXPECT_EQ(Item(3).specific.framed.itemWindow, nullptr);
  dialog.window = window;
}
