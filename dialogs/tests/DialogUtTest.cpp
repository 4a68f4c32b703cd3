/*
 * Tests the dialog utility routines on a six-item record named "Colours", prepared afresh for each
 * case without opening a window. The routines covered set colours by item kind, set the inverted
 * flag by darkness, rescale fonts, hide items, block async updates, decide offscreen drawing and
 * handle front-window commands. The configuration is reset to its defaults first, so each case
 * sets only the values it checks. One case adds a real window and another opens the dialog through
 * the framework, and each cleans up after itself.
 */
#include "dialogs/DialogUt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "terminal/ANSITerm.h"

namespace {

ConstStringRef S(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

constexpr int32_t LastItem = 6;

RGBColor Grey(uint16_t level) { return RGBColor{level, level, level}; }

class DialogUtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    Settings_Setup = ConfigurationRecord{};
    ClearRecord_ModDialogUt(&dialog);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&dialog, items, false, false, S("Colours"), S("Colours"), 3, 10,
                                             LastItem, 100, 300, 400, 200, 0));
  }
  void TearDown() override {
    // Only the offscreen case creates a window.
    if (dialog.window != nullptr) Remove_ModWindow(dialog.window);
  }
  DialogItem& Item(int32_t i) { return *items[i]; }
  // Each item sits 30 pixels below the last; item 2, for example, is at 70.
  void Declare(int32_t i, ItemKind kind) {
    const std::string name = "item" + std::to_string(i);
    FillTextField_ModDialogUt(&dialog, i, kind, S(name.c_str()), false, S(""), 10, 10 + 30 * i, 60, 20);
  }

  DialogRecord dialog{};
  DialogItemPtr items[LastItem + 1] = {};
};

// Set by the override procedure given to SetColors_DialogUt.
DialogRecord* Overridden = nullptr;
// A grey of 100 sums to 300, well under the darkness threshold.
void MakeItemOneDark() { Overridden->items[1]->backColor = Grey(100); }

// Item 2 is redeclared for each kind. Drag and list items take TextRGB, a graphics window takes
// OsciBackRGB, and radio buttons, panes and unknown kinds take HardRGB.
TEST_F(DialogUtTest, ColoursComeFromTheConfigurationByKind) {
  ConfigurationRecord& s = Settings_Setup;
  s.HardRGB = Grey(40000);
  s.ButtonRGB = Grey(2000);
  s.SwitchOffRGB = Grey(3000);
  s.SwitchOnRGB = Grey(4000);
  s.TextRGB = Grey(50000);
  s.OsciBackRGB = Grey(6000);
  s.WBackRGB = Grey(60000);
  struct Case {
    ItemKind kind;
    uint16_t back;
  };
  const Case cases[] = {{Button_ItemKind, 2000},    {Switch_ItemKind, 3000},  {FramedBool_ItemKind, 3000},
                        {Drag_ItemKind, 50000},     {List_ItemKind, 50000},   {GWindow_ItemKind, 6000},
                        {RadioButton_ItemKind, 40000}, {Pane_ItemKind, 40000}, {NotKnown_ItemKind, 40000}};
  for (const Case& c : cases) {
    Declare(2, c.kind);
    SetDialogColors_DialogUt(&dialog);
    EXPECT_EQ(Item(2).backColor.red, c.back) << KindName_ModDialogUt(c.kind);
  }
  Declare(2, Switch_ItemKind);
  Declare(3, FramedBool_ItemKind);
  Declare(4, User_ItemKind);
  Item(4).backColor = Grey(10);
  Item(4).isInverted = false;
  SetDialogColors_DialogUt(&dialog);
  // Switches and framed booleans take their highlight colour from SwitchOnRGB.
  EXPECT_EQ(Item(2).specific.switchItem.highColor.red, 4000);
  EXPECT_EQ(Item(3).specific.framed.highColor.red, 4000);
  // Item 0 is the window itself and takes WBackRGB.
  EXPECT_EQ(Item(0).backColor.red, 60000);

  // The override runs between the colours and the inverted flags; a user
  // item keeps its colour and its flag.
  Declare(1, Text_ItemKind);
  Overridden = &dialog;
  SetColors_DialogUt(&dialog, MakeItemOneDark);
  EXPECT_TRUE(Item(1).isInverted);  // light by the configuration, dark by the override
  EXPECT_TRUE(Item(2).isInverted);   // 3 x 3000
  EXPECT_FALSE(Item(0).isInverted);  // 3 x 60000
  EXPECT_EQ(Item(4).backColor.red, 10);
  EXPECT_FALSE(Item(4).isInverted);
}

// The boundary pairs show the rule: a sum of 78000 is light, 77999 is dark, and 65535 + 12465
// makes exactly 78000.
TEST_F(DialogUtTest, DarknessThresholdIsASumBelow78000) {
  struct Case {
    RGBColor colour;
    bool inverted;
  };
  const Case cases[] = {{{26000, 26000, 26000}, false}, {{26000, 26000, 25999}, true}, {{0, 0, 0}, true},
                        {{65535, 12465, 0}, false}, {{65535, 0, 0}, true}};
  DialogItem item{};
  for (const Case& c : cases) {
    item.kind = Button_ItemKind;
    item.backColor = c.colour;
    // Starting from the opposite flag shows that the routine sets it in both directions.
    item.isInverted = !c.inverted;
    SetInvertFlag_DialogUt(item);
    EXPECT_EQ(item.isInverted, c.inverted) << c.colour.red + c.colour.green + c.colour.blue;
  }
}

int ProcCalls = 0;
void CountCall() { ++ProcCalls; }

TEST_F(DialogUtTest, FontsAreRescaledToTheDialogFontOfAnOpenDialog) {
  Settings_Setup.DialogFont = 22;
  Settings_Setup.DialogFontSize = 12;
  Declare(1, Text_ItemKind);
  Item(1).fontSize = 9;
  Item(1).textV = 10;
  ProcCalls = 0;
  // The rescale factor is the configured size over the record's size of 10, here 1.2.
  SetFont_DialogUt(&dialog, CountCall);  // not open: nothing at all
  EXPECT_EQ(ProcCalls, 0);
  EXPECT_EQ(Item(1).fontSize, 9);

  dialog.isOpen = true;
  Item(2).fontSize = 5;  // 5 x 1.2 = 6.0
  SetFont_DialogUt(&dialog, CountCall);
  EXPECT_EQ(ProcCalls, 1);
  EXPECT_EQ(Item(1).font, 22);
  EXPECT_EQ(Item(1).fontSize, 11);  // round(10.8)
  EXPECT_EQ(Item(1).lineSpacing, 14);
  EXPECT_EQ(Item(1).textV, 11);
  EXPECT_EQ(Item(2).fontSize, 6);
  EXPECT_EQ(Item(0).fontSize, 12);
  EXPECT_EQ(Item(0).font, 22);
}

TEST_F(DialogUtTest, HiddenItemsAreMirroredOutOfViewAndBack) {
  struct Case {
    int16_t left, right;
    bool show;
    int16_t newLeft, newRight;
  };
  // A frame starting at 0 mirrors onto itself, so hiding and showing leave it unchanged.
  const Case cases[] = {
      {10, 50, false, -50, -10}, {-50, -10, false, -50, -10}, {-50, -10, true, 10, 50},
      {10, 50, true, 10, 50},    {0, 40, false, 0, 40},       {0, 40, true, 0, 40},
  };
  for (const Case& c : cases) {
    DialogItem item{};
    item.frame = GfxRect{5, c.left, 25, c.right};
    MoveHideIcon_DialogUt(item, c.show);
    EXPECT_EQ(item.frame.left, c.newLeft) << c.left << (c.show ? " show" : " hide");
    EXPECT_EQ(item.frame.right, c.newRight);
    EXPECT_EQ(item.frame.top, 5);
  }
}

TEST_F(DialogUtTest, AsyncUpdatesAreBlockedAndRestored) {
  AllowAsyncUpdates_ModDialogLoop = true;
  bool outer = false, inner = true;
  // Restoring in reverse order gives back the state before the outer block.
  BlockAsyncUpdates_DialogUt(outer);
  BlockAsyncUpdates_DialogUt(inner);
  EXPECT_FALSE(AllowAsyncUpdates_ModDialogLoop);
  RestoreAsyncUpdates_DialogUt(inner);
  EXPECT_FALSE(AllowAsyncUpdates_ModDialogLoop);
  RestoreAsyncUpdates_DialogUt(outer);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
}

TEST_F(DialogUtTest, OffscreenUseNeedsAnOpenDialogWithBothWindowsOnTheScreen) {
  WindowParameters params = {dialog.frame.top, dialog.frame.left, dialog.frame.bottom, dialog.frame.right, 3, 10};
  dialog.window = Create_ModWindow(0, params, 8, "Colours", true, true, true);
  ASSERT_NE(dialog.window, nullptr);
  Declare(1, Offscreen_ItemKind);
  Declare(2, GWindow_ItemKind);
  CreateItemWindow_ModDialogUt(&dialog, 1);
  CreateItemWindow_ModDialogUt(&dialog, 2);
  // An offscreen item needs an open dialog; a graphics-window item and an out-of-range item never
  // draw offscreen.
  EXPECT_FALSE(UseOffscreen_DialogUt(&dialog, 1));  // not open yet
  dialog.isOpen = true;
  EXPECT_TRUE(UseOffscreen_DialogUt(&dialog, 1));
  EXPECT_FALSE(UseOffscreen_DialogUt(&dialog, 2));
  EXPECT_FALSE(UseOffscreen_DialogUt(&dialog, 99));

  Settings_Setup.OsciBackRGB = Grey(7000);
  SetDialogColors_DialogUt(&dialog);
  EXPECT_EQ(Item(1).specific.framed.itemWindow->BackColor.red, 7000);
  EXPECT_EQ(Item(1).specific.framed.offscreenWindow->BackColor.red, 7000);

  // Drawing into a picture goes straight to the item's window.
  Item(1).specific.framed.itemWindow->OutputDevice = PictFile_Graphics;
  EXPECT_FALSE(UseOffscreen_DialogUt(&dialog, 1));
  // Set back to the screen after the check.
  Item(1).specific.framed.itemWindow->OutputDevice = Screen_Graphics;
}

int CloseRequests = 0;
bool CountClose(int32_t) {
  ++CloseRequests;
  return true;
}
void NoItems() {}

TEST_F(DialogUtTest, FrontWindowCommands) {
  // With no window in front, storing asks the user with a message.
  StoreFront_DialogUt();  // no window at all
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Cannot store:  Front Window is not a Dialog!");

  ASSERT_TRUE(Initialize_ANSITerm());
  InitModule_ModDialog();
  ASSERT_TRUE(Initialize_ModDialog(&dialog, 0, NoItems, NoItems, false, true, true, true, false, S("Colours")));
  dialog.closeProc = CountClose;
  CloseRequests = 0;
  RecordingActive_ModDialog = true;
  // Recording keeps the front dialog open, and its close procedure is not called.
  CloseFront_DialogUt();  // while a macro is recorded the window stays
  EXPECT_EQ(CloseRequests, 0);
  RecordingActive_ModDialog = false;
  CloseFront_DialogUt();
  EXPECT_EQ(CloseRequests, 1);
  Shutdown_ModDialog(&dialog);
}

}  // namespace
