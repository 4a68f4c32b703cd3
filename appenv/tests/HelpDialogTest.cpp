/*
 * Drives the help-tip module against fake dialog hooks. The fake dialog has four 16-pixel item
 * rows at a movable global origin, a map of help indices, and counters that record tip creation,
 * placement and hiding. SetUp resets all of this and installs the hooks before
 * InitModule_HelpDialog. Each test loads a help file, either the shared fixture or one written
 * into its own folder, then turns tips on with Toggle_HelpDialog and feeds mouse positions and
 * event codes to HandleHelp_HelpDialog. Results are read from the recorded setup and placement,
 * from the messages put to the user, and from the last line of the shell's list buffer.
 */
#include "appenv/HelpDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// Stand-ins for the dialog framework's dialogs: only their addresses matter.
int dialogTag = 0;
int tipTag = 0;
DialogRecord* const TheDialog = reinterpret_cast<DialogRecord*>(&dialogTag);
DialogRecord* const TipDialog = reinterpret_cast<DialogRecord*>(&tipTag);
GfxPoint DialogOrigin{100, 100};  // v, h of the dialog's local (0, 0), global

// Descriptors the fake lookup knows; any other name, such as the fixture's "Dlg Missing", is
// reported as not found.
std::map<std::string, int32_t> itemsByName = {{"Dlg Item1", 1}, {"Dlg Item2", 2},
                                              {"Dlg Item3", 3}, {"Dlg Wide", 4}};
// Help indices set by the loader, per item; GetHelpIndex answers 0 for items never set.
std::map<int32_t, int32_t> helpIndex;
// Copy of the most recent tip window setup, read through Title and Text.
TipWindowSetup lastSetup;
int32_t created = 0;
// Last placement passed to SetParams; moves and hides count placements and hide calls.
WindowParameters placed;
int32_t moves = 0;
int32_t hides = 0;
// The value the fake key-state hook returns.
uint32_t keys = 0;

bool GetDialogItem(ConstStringRef descriptor, DialogRecord*& dialog, int32_t& item) {
  // The name is built from Chars and the string's length, so no terminator is needed.
  auto it = itemsByName.find(std::string(descriptor.Chars, size_t(Length_Strings(descriptor))));
  if (it == itemsByName.end()) return false;
  dialog = TheDialog;
  item = it->second;
  return true;
}
void SetHelpIndex(DialogRecord*, int32_t item, int32_t index) { helpIndex[item] = index; }
int32_t GetHelpIndex(DialogRecord*, int32_t item) {
  auto it = helpIndex.find(item);
  return it == helpIndex.end() ? 0 : it->second;
}
int32_t WindowRight(DialogRecord*) { return 300; }
DialogRecord* DialogAt(GfxPoint global, GfxPoint& local) {
  // Global to local by subtracting the origin, v first. The dialog is 400 wide and 200 high, and
  // points outside it find no dialog: (125, 115) with origin (100, 100) is local v 25, h 15.
  local = GfxPoint{int16_t(global.v - DialogOrigin.v), int16_t(global.h - DialogOrigin.h)};
  return local.h >= 0 && local.v >= 0 && local.h < 400 && local.v < 200 ? TheDialog : nullptr;
}
int32_t LastItem(DialogRecord*) { return 4; }
bool Visible(DialogRecord*, int32_t) { return true; }
// Item i is the row 20 * i .. 20 * i + 16 across the dialog.
void ItemRect(DialogRecord*, int32_t item, GfxRect& r) {
  r = GfxRect{int16_t(20 * item), 0, int16_t(20 * item + 16), 400};
}
void ItemNames(DialogRecord*, int32_t item, StringRef dialogName, StringRef itemName) {
  Assign_Strings(dialogName, "Dlg");
  // Only item 1 has a name of its own; every other item is "Other".
  Assign_Strings(itemName, item == 1 ? "Item1" : "Other");
}
uint32_t Keys() { return keys; }
bool Initialize(const TipWindowSetup& setup, DialogRecord*& dialog) {
  // The setup is copied, so its title and text buffers can be read after the call.
  lastSetup = setup;
  ++created;
  dialog = TipDialog;
  return true;
}
void SetParams(DialogRecord*, const WindowParameters& p) {
  placed = p;
  ++moves;
}
void HideTip(DialogRecord*) { ++hides; }

std::string Fixture() { return std::string(QUORIX_TEST_DATA) + "/Quorix.hlp"; }

ConstStringRef S(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

GfxPoint OverItem(int32_t item) {
  // A point 5 below the top of the item's row and 15 in from the dialog's left, inside its
  // 16-pixel row; item 1 with origin (100, 100) is global (125, 115).
  return GfxPoint{int16_t(DialogOrigin.v + 20 * item + 5), int16_t(DialogOrigin.h + 15)};
}

std::string LastNotebookLine() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  const int32_t n = RecordCount_BufferText(list);
  // Empty when the list has no records yet.
  if (n < 1) return "";
  char line[256] = "";
  Get_BufferText(list, n, line);
  return line;
}

class HelpDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    InitModule_Graphics();
    CombinedNames_MacEnv = false;
    ScreenFactor_MacEnv = 1.0;
    gInBackground_MacEnv = false;
    // The fakes keep their state in globals, so every test clears it here.
    helpIndex.clear();
    DialogOrigin = GfxPoint{100, 100};
    created = moves = hides = 0;
    keys = 0;
    // (-1, -1) falls outside the dialog, so no item is under the mouse until a test moves it.
    theEvent_MacEnv.where = GfxPoint{-1, -1};
    Hook_GetDialogItem_MacrosTools = GetDialogItem;
    Hook_SetHelpIndex_ModDialog = SetHelpIndex;
    Hook_GetHelpIndex_ModDialog = GetHelpIndex;
    Hook_WindowRight_ModDialog = WindowRight;
    Hook_DialogAt_ModDialogTools = DialogAt;
    Hook_LastItem_ModDialog = LastItem;
    Hook_IsVisible_ModDialog = Visible;
    Hook_GetItemRect_ModDialog = ItemRect;
    Hook_GetItemNames_ModDialog = ItemNames;
    Hook_KeyDown_ModDialog = Keys;
    Hook_Initialize_ModDialog = Initialize;
    Hook_SetWindowParameters_ModDialog = SetParams;
    Hook_Hide_ModDialog = HideTip;
    // Initialisation runs last, after every hook points at a fake.
    InitModule_HelpDialog();
  }
  void TearDown() override { Shutdown_HelpDialog(); }

  // In a folder of the test's own, so another copy of the program never
  // rewrites the file between the write and the load.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Shows the tip under the mouse and answers the tip window's size.
  std::pair<int32_t, int32_t> ShowAt(GfxPoint where) {
    theEvent_MacEnv.where = where;
    HandleHelp_HelpDialog(0, 0, 0);
    // The size comes from the last SetParams call; if the tip was hidden instead, it is the
    // earlier placement.
    return {placed.right - placed.left, placed.bottom - placed.top};
  }
  std::string Title() { return lastSetup.titleBuffer; }
  std::string Text() { return lastSetup.textBuffer; }

  IOTestFolder folder_;
};

TEST_F(HelpDialogTest, LoadsTipsUntilTheCommentAndSkipsUnknownItems) {
  ASSERT_TRUE(LoadFile_HelpDialog(S(Fixture())));
  EXPECT_TRUE(FileLoaded_HelpDialog());
  // Indices number the tips in file order: item 1 first, item 4 second, item 2 third.
  EXPECT_EQ(helpIndex[1], 1);
  EXPECT_EQ(helpIndex[4], 2);  // the line after "Dlg Missing" (no ";") is read
  EXPECT_EQ(helpIndex[2], 3);
  EXPECT_EQ(helpIndex.count(3), 0u);  // behind the comment line
  EXPECT_EQ(created, 1);
  EXPECT_STREQ(lastSetup.title, "Tooltips");
  EXPECT_EQ(lastSetup.lastItem, 3);
  EXPECT_EQ(lastSetup.params.font, GetFont_Graphics("Geneva"));
  EXPECT_EQ(lastSetup.params.size, 10);
  // The fixture's tip window starts 144 by 28, the size a one-line tip keeps in the next test.
  EXPECT_EQ(lastSetup.params.right - lastSetup.params.left, 144);
  EXPECT_EQ(lastSetup.params.bottom - lastSetup.params.top, 28);
  // A successful load asks the user nothing.
  EXPECT_EQ(Asked_UiResponder().size(), 0u);
}

TEST_F(HelpDialogTest, TipsAreSizedToTheirText) {
  ASSERT_TRUE(LoadFile_HelpDialog(S(Fixture())));
  Toggle_HelpDialog();
  ASSERT_TRUE(DoShow_HelpDialog());

  // A short tip: one line, 144 wide (the window adds 18) and 28 high.
  EXPECT_EQ(ShowAt(OverItem(1)), std::make_pair(144 + 18, 28));
  EXPECT_EQ(Title(), "Gain");
  EXPECT_EQ(Text(), "Amplifier gain.");
  // The tip opens 12 right of and 4 below the mouse.
  EXPECT_EQ(placed.left, theEvent_MacEnv.where.h + 12);
  EXPECT_EQ(placed.top, theEvent_MacEnv.where.v + 4);

  // A long text is broken into lines, at most as wide as the dialog allows.
  const auto [w, h] = ShowAt(OverItem(4));
  EXPECT_EQ(Title(), "Long");
  const std::string text = Text();
  const int32_t lines = int32_t(std::count(text.begin(), text.end(), '\r')) + 1;
  EXPECT_GT(lines, 1);
  // Each line past the first adds 13 pixels to the 28 of a single line, so three lines would give
  // 54.
  EXPECT_EQ(h, 13 * (lines - 1) + 28);
  EXPECT_LE(w - 18, 300 + 12);
  EXPECT_GT(w - 18, 216);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r') + std::count(text.begin(), text.end(), ' '),
            25);  // words stay whole: each blank of the 26 words is a blank or a break
}

TEST_F(HelpDialogTest, ControlKeyShowsWhereTheMouseIs) {
  ASSERT_TRUE(LoadFile_HelpDialog(S(Fixture())));
  Toggle_HelpDialog();
  // Keys now returns bit 4, the state this test treats as control held.
  keys = 1u << 4;
  // (125, 115) is local h 15, v 25, inside item 1's row 20..36, and the text reports those local
  // coordinates.
  EXPECT_EQ(ShowAt(GfxPoint{125, 115}), std::make_pair(144 + 18, 28));
  EXPECT_EQ(Title(), "Dlg  Item1 (1)");
  EXPECT_EQ(Text(), "x = 15,  y = 25");
  // Item 3 has no tip, but while control is held every item answers.
  ShowAt(OverItem(3));
  EXPECT_EQ(Title(), "Dlg  Other (3)");
  // With combined names on, the dialog's name is left out of the title.
  CombinedNames_MacEnv = true;
  ShowAt(OverItem(1));
  EXPECT_EQ(Title(), "Item1 (1)");
}

TEST_F(HelpDialogTest, EventsKeepMoveOrHideTheTip) {
  ASSERT_TRUE(LoadFile_HelpDialog(S(Fixture())));
  HandleHelp_HelpDialog(0, 0, 0);  // tips off: nothing at all
  EXPECT_EQ(moves + hides, 0);
  Toggle_HelpDialog();
  ShowAt(OverItem(1));
  const int32_t shownMoves = moves;
  HandleHelp_HelpDialog(0, 0, 0);  // the mouse rests: nothing changes
  // Codes 1, 52, 53 and 54 leave the tip as it is.
  for (int32_t code : {1, 52, 53, 54}) HandleHelp_HelpDialog(code, 0, 0);
  EXPECT_EQ(moves, shownMoves);
  EXPECT_EQ(hides, 0);
  HandleHelp_HelpDialog(2, 0, 0);  // a key press
  EXPECT_EQ(hides, 1);
  HandleHelp_HelpDialog(0, 0, 0);  // hidden until the mouse moves
  EXPECT_EQ(moves, shownMoves);
  ShowAt(OverItem(3));             // an item without a tip hides
  EXPECT_EQ(hides, 2);
  // In the background the tip hides and is not placed again.
  gInBackground_MacEnv = true;
  ShowAt(OverItem(1));
  EXPECT_EQ(hides, 3);
  EXPECT_EQ(moves, shownMoves);
}

TEST_F(HelpDialogTest, TipOpensLeftOfTheMouseNearTheScreensEdge) {
  ASSERT_TRUE(LoadFile_HelpDialog(S(Fixture())));
  Toggle_HelpDialog();
  WindowParameters screen{-32768, -32768, 32767, 32767, 10, 10};
  // Clipping the all-covering rectangle leaves the active screen's bounds in screen.
  ClipToActiveScreen_ModWindow(screen);
  // The dialog's stand-in reaches the screen's right and bottom edges.
  DialogOrigin = GfxPoint{int16_t(screen.bottom - 150), int16_t(screen.right - 300)};
  const GfxPoint near{int16_t(screen.bottom - 100), int16_t(screen.right - 5)};
  ShowAt(near);
  EXPECT_EQ(Title(), "Offset");  // item 2
  // Near the right edge the tip opens left of the mouse: its right edge 4 short of the mouse and
  // its width 162.
  EXPECT_EQ(placed.left, near.h - (144 + 18) - 4);
  EXPECT_EQ(placed.right, near.h - 4);
  EXPECT_EQ(placed.top, near.v + 4);  // 28 high: room below
  DialogOrigin.v = int16_t(screen.bottom - 55);
  const GfxPoint low{int16_t(screen.bottom - 10), int16_t(screen.right - 250)};
  ShowAt(low);
  EXPECT_EQ(placed.left, low.h + 12);
  // Near the bottom it opens above the mouse instead: its bottom 4 above the mouse and its height
  // 28.
  EXPECT_EQ(placed.top, low.v - 28 - 4);
}

TEST_F(HelpDialogTest, VersionMustMatchTheMacroFiles) {
  struct Case {
    const char* header;
    bool combined;
    bool loads;
  };
  // Header 900 loads only without combined names, 920 only with them, and no header only without
  // them.
  const Case cases[] = {
      {"HELP-FILE 900\r", false, true}, {"HELP-FILE 920\r", false, false},
      {"HELP-FILE 920\r", true, true},  {"", false, true},
      {"", true, false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh module and an empty list of messages put to the user.
    InitModule_HelpDialog();
    Reset_UiResponder();
    CombinedNames_MacEnv = c.combined;
    const std::string path =
        WriteFile("version.hlp", std::string("; tips\r") + c.header + "Dlg Item1;Gain;Text.\r");
    EXPECT_EQ(LoadFile_HelpDialog(S(path)), c.loads) << c.header << c.combined;
    if (!c.loads) {
      ASSERT_EQ(Asked_UiResponder().size(), 1u);
      EXPECT_EQ(Asked_UiResponder()[0].message, "HelpFile - incorrect version.");
      // The same message is also written to the shell's list.
      EXPECT_NE(LastNotebookLine().find("HelpFile - incorrect version."), std::string::npos);
    }
    Shutdown_HelpDialog();
  }
}

TEST_F(HelpDialogTest, LoadingFailuresSayWhy) {
  // A missing file fails with a message that starts with its file name.
  EXPECT_FALSE(LoadFile_HelpDialog(S(folder_ / "nowhere/none.hlp")));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message.rfind("Loading \"none.hlp\": ", 0), 0u);
  Shutdown_HelpDialog();

  Reset_UiResponder();
  InitModule_HelpDialog();
  // Comments and a FONT line give no tips, so the load fails as empty, yet the font is still
  // applied.
  EXPECT_FALSE(LoadFile_HelpDialog(S(WriteFile("notips.hlp", "; only comments\rFONT: Monaco\r"))));
  EXPECT_FALSE(FileLoaded_HelpDialog());
  EXPECT_EQ(Asked_UiResponder().back().message, "Loading \"notips.hlp\": file is empty.");
  EXPECT_EQ(lastSetup.params.font, GetFont_Graphics("Monaco"));
  Shutdown_HelpDialog();

  Reset_UiResponder();
  InitModule_HelpDialog();
  EXPECT_FALSE(LoadFile_HelpDialog(S(WriteFile("empty.hlp", ""))));
  // A file with no bytes at all gets a different message, without the file name.
  EXPECT_EQ(Asked_UiResponder().back().message, "HelpFile - file is empty.");
}

TEST_F(HelpDialogTest, ALineWithoutItsTextKeepsTheNextLineATip) {
  ASSERT_TRUE(LoadFile_HelpDialog(
      S(WriteFile("short.hlp", "Dlg Item1;Title only\n\nDlg Item2;Offset;Short.\n"))));
  EXPECT_EQ(helpIndex[1], 1);
  EXPECT_EQ(helpIndex[2], 2);
  Toggle_HelpDialog();
  ShowAt(OverItem(1));
  EXPECT_EQ(Title(), "Title only");
  // A line with only a title gives an empty text.
  EXPECT_EQ(Text(), "");
  ShowAt(OverItem(2));
  EXPECT_EQ(Text(), "Short.");
}

TEST_F(HelpDialogTest, KeepsTheFirst2000Tips) {
  std::string text = "Dlg Item1;Gain;Plain font.\r";
  // 2001 tip lines in all, one more than are kept.
  for (int32_t i = 0; i < 2000; ++i) text += "Dlg Item2;T;x\r";
  ASSERT_TRUE(LoadFile_HelpDialog(S(WriteFile("many.hlp", text))));
  EXPECT_EQ(helpIndex[1], 1);
  // Item 2's index comes from the last line kept, the 2000th tip; the 2001st line is dropped with
  // the error line.
  EXPECT_EQ(helpIndex[2], 2000);  // a later line for the same item wins
  EXPECT_EQ(LastNotebookLine(), " ## Error: too many tool tips ## ");
  // Without a FONT line, the tip window gets the font named Paladino.
  EXPECT_EQ(lastSetup.params.font, GetFont_Graphics("Paladino"));
}

}  // namespace
