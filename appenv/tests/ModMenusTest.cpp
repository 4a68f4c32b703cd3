/*
 * Tests of the menu module, which covers the following. Handles index a table of at most 40 menus
 * with up to 31 items each, and item names are derived from item texts. Whether an item is enabled
 * depends on its procedure and access level, and items run by command number or key. A Quit item
 * is added in either menu layout, and all menus can be disabled in nested calls. The fixture
 * reinitialises buffers, console and mouse and deletes every menu an earlier test left, so the
 * first menu created gets handle 2.
 */
#include "appenv/ModMenus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"

namespace {

int Runs = 0;
int QuitRuns = 0;
bool Allow = true;
uint8_t CursorWhileRunning = 255;
bool InsideWhileRunning = false;

// Item procedure that records the cursor shape and whether the module reports a running menu
// procedure at the moment it runs.
void Item() {
  ++Runs;
  CursorWhileRunning = GetCursorShape_Mouse();
  InsideWhileRunning = ExecutingMenuProc_ModMenus();
}
void QuitItemProc() { ++QuitRuns; }
void SystemQuit() {}
// Before-procedure whose answer the test sets through Allow.
bool Before(int32_t, int32_t) { return Allow; }

struct MenusTest : ::testing::Test {
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Mouse();
    // DeleteMenu_ModMenus takes the handle by reference and zeroes it, hence the copy.
    for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
      int16_t handle = h;
      if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
    }
    InitModule_ModMenus();
    // Plain item names by default; one test turns combined names on.
    CombinedNames_MacEnv = false;
    Runs = 0;
    QuitRuns = 0;
    Allow = true;
  }
  static std::string Name(int16_t menu, int16_t item) {
    char name[80];
    GetItemName_ModMenus(menu, item, name);
    return name;
  }
  // Reads the notebook's last record, where the module's reports end up.
  static std::string LastNotebookLine() {
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    char line[256] = "";
    Get_BufferText(list, RecordCount_BufferText(list), line);
    return line;
  }
};

}  // namespace

TEST(ModMenus, MakeMenuNameCompactAndPlain) {
  struct Case {
    const char* text;
    bool compact;
    const char* name;
  };
  // In plain form the name stops before "(" or ":", with leading blanks and tabs and trailing
  // blanks dropped; in compact form blanks and the punctuation shown are removed, a tab ends the
  // name, and "(" still cuts it.
  const Case cases[] = {
      {"Save As... (Cmd)", false, "Save As..."},
      {"  \tOpen:file", false, "Open"},
      {"Set Length", true, "SetLength"},
      {"a'b\"c+d.e=f[g]h_i j(k)", true, "abcdefghij"},
      {"Tab\tafter", true, "Tab"},
  };
  for (const Case& c : cases) {
    char name[80];
    MakeMenuName_ModMenus(name, ConstStringRef(c.text, int32_t(std::strlen(c.text))), c.compact);
    EXPECT_STREQ(name, c.name) << c.text;
  }
}

TEST_F(MenusTest, ItemsGetNamesTextsAndSeparators) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Notebook");
  ASSERT_EQ(menu, 2);
  // The name leaves out "(lines)", while the menu shows the full text.
  AppendItem_ModMenus(menu, "Set Length (lines)");
  // The "-" separator counts as an item and keeps its text.
  AppendItem_ModMenus(menu, "-");
  EXPECT_EQ(CountItems_ModMenus(menu), 2);
  EXPECT_EQ(Name(menu, 1), "Set Length");
  char text[80];
  GetItemText_ModMenus(menu, 2, text);
  EXPECT_STREQ(text, "-");
  EXPECT_EQ(GetMenuItemText_UiMenus(Info_ModMenus[menu].menu, 1), "Set Length (lines)");

  CombinedNames_MacEnv = true;
  int16_t combined = 0;
  CreateMenu_ModMenus(combined, "Notebook Two");
  AppendItem_ModMenus(combined, "Set Length");
  // With combined names, the compacted menu title and the item name are joined by "_".
  EXPECT_EQ(Name(combined, 1), "NotebookTwo_SetLength");
}

TEST_F(MenusTest, TitleEqualToAnotherMenusNameIsReportedAndStillMade) {
  int16_t first = 0, second = 0;
  CreateMenu_ModMenus(first, "Edit");
  CreateMenu_ModMenus(second, "Edit");
  EXPECT_NE(second, 0);
  // The report names the first menu's handle, 2, and the duplicate is still created.
  EXPECT_EQ(LastNotebookLine(), "Edit is already used as menu[2].");
}

TEST_F(MenusTest, InvalidHandlesAndItemsDoNothing) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "File");
  AppendItem_ModMenus(menu, "Open");
  // 0, -1 and 41 fall outside the table and 7 was never created, so counts read 0, enabled states
  // read false and setting a procedure does nothing.
  for (int16_t bad : {int16_t(0), int16_t(41), int16_t(-1), int16_t(7)}) {
    EXPECT_EQ(CountItems_ModMenus(bad), 0);
    EXPECT_FALSE(GetItemEnabled_ModMenus(bad, 1));
    SetItemProc_ModMenus(bad, 1, Item);
  }
  // Items 0 and 32 lie outside 1 to 31, so item 1 still has no procedure and stays disabled.
  SetItemProc_ModMenus(menu, 0, Item);
  SetItemProc_ModMenus(menu, 32, Item);
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, 1));
  char ch = 'x';
  // An out-of-range item clears the key to 0 rather than leaving 'x'.
  GetCommandKey_ModMenus(menu, 40, ch);
  EXPECT_EQ(ch, 0);
}

TEST_F(MenusTest, ThirtyOneItemsAtMostAndFortyMenus) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Many");
  // Appends beyond the 31st item are ignored.
  for (int i = 0; i < 40; ++i) AppendItem_ModMenus(menu, "x");
  EXPECT_EQ(CountItems_ModMenus(menu), 31);
  int16_t last = 0;
  // Menus 3 to 40 follow "Many" at 2 and fill the table; the next request finds no slot and sets
  // the handle to 0.
  for (int i = 0; i < 38; ++i) {
    const std::string title = "M" + std::to_string(i);
    CreateMenu_ModMenus(last, ConstStringRef(title.c_str(), int32_t(title.size())));
  }
  EXPECT_EQ(last, 40);
  int16_t none = 5;
  CreateMenu_ModMenus(none, "No room");
  EXPECT_EQ(none, 0);
}

TEST_F(MenusTest, ItemWithoutProcedureIsNeverEnabled) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "File");
  AppendItem_ModMenus(menu, "Open");
  const UiMenuRef ref = Info_ModMenus[menu].menu;
  // Enabling alone is not enough: after AdjustMenus_ModMenus an item shows enabled only with a
  // procedure, and setting its access level to 2 turns it off again.
  EnableItem_ModMenus(menu, 1, true);
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(ref, 1));
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, 1));
  SetItemProc_ModMenus(menu, 1, Item);
  AdjustMenus_ModMenus(false);
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(ref, 1));
  Info_ModMenus[menu].accessLevel[1] = 2;
  AdjustMenus_ModMenus(false);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(ref, 1));
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, 1));
}

TEST_F(MenusTest, CommandRunsProcedureWithArrowAndRecordsSelection) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Edit");
  AppendItem_ModMenus(menu, "Copy");
  AppendItem_ModMenus(menu, "Paste");
  SetItemProc_ModMenus(menu, 2, Item);
  SetCursorShape_Mouse(Edit_Mouse);
  // A command number is menu * 65536 + item, here item 2 of the new menu.
  ProcessMenuCommand_ModMenus(menu * 65536 + 2);
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(SelectedMenu_ModMenus, menu);
  EXPECT_EQ(SelectedItem_ModMenus, 2);
  // The cursor is the arrow while the procedure runs and the earlier Edit shape afterwards, and
  // the running flag is true only inside.
  EXPECT_EQ(CursorWhileRunning, Arrow_Mouse);
  EXPECT_TRUE(InsideWhileRunning);
  EXPECT_FALSE(ExecutingMenuProc_ModMenus());
  EXPECT_EQ(GetCursorShape_Mouse(), Edit_Mouse);

  ProcessMenuCommand_ModMenus(menu * 65536 + 1);  // no procedure
  EXPECT_EQ(Runs, 1);
  // Choosing an item without a procedure leaves no selection.
  EXPECT_EQ(SelectedMenu_ModMenus, 0);

  BeforeProc_ModMenus = Before;
  // A Before-procedure returning false keeps the item from running and clears both selection
  // fields.
  Allow = false;
  ProcessMenuCommand_ModMenus(menu * 65536 + 2);
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
  EXPECT_EQ(SelectedItem_ModMenus, 0);
}

TEST_F(MenusTest, CommandKeyFindsItsItem) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "File");
  AppendMenu_ModMenus(menu);
  AppendItem_ModMenus(menu, "Open");
  SetItemProc_ModMenus(menu, 1, Item);
  SetCommandKey_ModMenus(menu, 1, 'O');
  AdjustMenus_ModMenus(false);
  // 'o' finds the item whose key was set as 'O', while a key with no item runs nothing.
  ProcessMenuKey_ModMenus('o');
  EXPECT_EQ(Runs, 1);
  ProcessMenuKey_ModMenus('z');
  EXPECT_EQ(Runs, 1);
}

TEST_F(MenusTest, QuitIsAddedOnlyWhenTheFileMenuLacksIt) {
  // The older menu layout: the system has no Quit of its own.
  SetApplicationMenuQuit_UiMenus(false);
  int32_t features = -1;
  ASSERT_TRUE(Gestalt_UiMenus(GestaltMenuMgr_UiMenus, features));
  EXPECT_EQ(features & GestaltMenuMgrAquaLayout_UiMenus, 0);
  int16_t file = 0;
  CreateMenu_ModMenus(file, "File");
  FileMenu_ModMenus = file;
  AppendItem_ModMenus(file, "Open");
  // In this layout a separator and "Quit" with key Q are appended to the File menu, and the second
  // procedure becomes QuitProc_MacEnv.
  AddQuitMenu_ModMenus(QuitItemProc, SystemQuit);
  ASSERT_EQ(CountItems_ModMenus(file), 3);
  char text[80];
  GetItemText_ModMenus(file, 2, text);
  EXPECT_STREQ(text, "-");
  GetItemText_ModMenus(file, 3, text);
  EXPECT_STREQ(text, "Quit");
  char key = 0;
  GetCommandKey_ModMenus(file, 3, key);
  EXPECT_EQ(key, 'Q');
  EXPECT_EQ(QuitProc_MacEnv, SystemQuit);

  int16_t other = 0;
  CreateMenu_ModMenus(other, "File2");
  FileMenu_ModMenus = other;
  AppendItem_ModMenus(other, "Quit...");
  // A File menu already holding a Quit item gets nothing more.
  AddQuitMenu_ModMenus(QuitItemProc, SystemQuit);
  EXPECT_EQ(CountItems_ModMenus(other), 1);

  // Quit stays usable with the whole File menu switched off.
  EnableMenu_ModMenus(other, false);
  EXPECT_TRUE(GetItemEnabled_ModMenus(other, 1));
  // The existing Quit item received the first procedure, so running it counts one quit.
  ExecuteMenuProc_ModMenus(other, 1);
  EXPECT_EQ(QuitRuns, 1);
  // Restores the later layout for the tests that follow.
  SetApplicationMenuQuit_UiMenus(true);
}

// Ours is the later layout: Quit is the system's, "Quit" and the program's
// name in the application menu with Ctrl+Q; the File menu gets none, and the
// system's quit request runs the program's quit procedure.
TEST_F(MenusTest, SystemQuitLivesInTheApplicationMenu) {
  int32_t features = 0;
  ASSERT_TRUE(Gestalt_UiMenus(GestaltMenuMgr_UiMenus, features));
  EXPECT_NE(features & GestaltMenuMgrAquaLayout_UiMenus, 0);
  // Setting the menu bar adds the system's items to the application menu, growing it from one item
  // to three, the last being "Quit Quorix" with key Q.
  const UiMenuRef application = NewMenu_UiMenus(ApplicationMenuID_UiMenus, "Quorix");
  AppendMenuItemText_UiMenus(application, "About Quorix...");
  SetMenuBar_UiMenus(UiMenuBar{{application}, {}});
  ASSERT_EQ(CountMenuItems_UiMenus(application), 3);
  EXPECT_EQ(GetMenuItemText_UiMenus(application, 3), "Quit Quorix");
  EXPECT_EQ(GetItemCmd_UiMenus(application, 3), 'Q');

  int16_t file = 0;
  CreateMenu_ModMenus(file, "File");
  FileMenu_ModMenus = file;
  AppendItem_ModMenus(file, "Open");
  // Nothing is added to the File menu, yet QuitProc_MacEnv is still set.
  AddQuitMenu_ModMenus(QuitItemProc, SystemQuit);
  EXPECT_EQ(CountItems_ModMenus(file), 1);
  EXPECT_EQ(QuitProc_MacEnv, SystemQuit);

  // Ctrl+Q posts the system's quit request and chooses nothing for the program.
  ResetInput_UiEvents();
  EXPECT_EQ(MenuKey_UiMenus('q'), 0);
  EventRecord event{};
  ASSERT_TRUE(GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, event));
  EXPECT_EQ(HighLevelEventID_UiEvents(event), QuitApplication_UiEvents);

  // Every menu disabled takes the system's Quit along; Help kept keeps it.
  uint8_t saved = 0;
  // Disabling all menus without keeping Help also disables the system Quit, so Ctrl+Q posts
  // nothing; keeping Help keeps Quit enabled.
  DisableAll_ModMenus(saved, false, false);
  EXPECT_FALSE(IsMenuCommandEnabled_UiMenus(QuitCommand_UiMenus));
  EXPECT_EQ(MenuKey_UiMenus('q'), 0);
  EXPECT_FALSE(GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, event));
  ReEnableAll_ModMenus(saved, false);
  EXPECT_TRUE(IsMenuCommandEnabled_UiMenus(QuitCommand_UiMenus));
  DisableAll_ModMenus(saved, true, false);
  EXPECT_TRUE(IsMenuCommandEnabled_UiMenus(QuitCommand_UiMenus));
  ReEnableAll_ModMenus(saved, false);
  // Clears the bar and disposes the application menu so later tests start with an empty bar.
  ClearMenuBar_UiMenus();
  DisposeMenu_UiMenus(application);
}

TEST_F(MenusTest, DisableAllAndReEnableNestAndKeepHelp) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Tools");
  AppendItem_ModMenus(menu, "Run");
  SetItemProc_ModMenus(menu, 1, Item);
  const int16_t help = CreateHelpMenu_ModMenus();
  ASSERT_EQ(HelpMenu_ModMenus, help);
  AppendItem_ModMenus(help, "Show Help");
  SetItemProc_ModMenus(help, 1, Item);
  const UiMenuRef tools = Info_ModMenus[menu].menu;
  const UiMenuRef helpRef = Info_ModMenus[help].menu;

  // Each DisableAll_ModMenus call saves into its own byte, so the calls nest. The inner call also
  // disables Help, and re-enabling it restores only Help's state from before it; only the outer
  // re-enable turns Tools back on.
  uint8_t outer = 0, inner = 0;
  DisableAll_ModMenus(outer, true, false);
  // Item 0 stands for the menu as a whole.
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(tools, 0));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(helpRef, 0));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(helpRef, 1));
  DisableAll_ModMenus(inner, false, false);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(helpRef, 1));
  ReEnableAll_ModMenus(inner, false);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(tools, 0));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(helpRef, 0));
  ReEnableAll_ModMenus(outer, false);
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(tools, 0));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(tools, 1));
}

TEST_F(MenusTest, SubmenusAreDeletedWithTheirParent) {
  int16_t parent = 0, child = 0;
  CreateMenu_ModMenus(parent, "View");
  CreateMenu_ModMenus(child, "Zoom");
  AppendItem_ModMenus(parent, "Zoom");
  // Attaching makes item 1 a submenu item, which is enabled without a procedure.
  AttachMenu_ModMenus(child, parent, 1);
  EXPECT_TRUE(IsHiarchical_ModMenus(parent, 1));
  EXPECT_TRUE(GetItemEnabled_ModMenus(parent, 1));
  SetCommandKey_ModMenus(parent, 1, 'Z');  // refused on a submenu item
  char key = 1;
  GetCommandKey_ModMenus(parent, 1, key);
  EXPECT_EQ(key, 0);
  const int16_t childHandle = child;
  // Deleting the parent zeroes its handle variable and frees the child's slot as well, so the next
  // menu created reuses handle 2.
  DeleteMenu_ModMenus(parent);
  EXPECT_EQ(parent, 0);
  EXPECT_EQ(Info_ModMenus[childHandle].menu, 0);
  int16_t again = 0;
  CreateMenu_ModMenus(again, "Again");
  EXPECT_EQ(again, 2);
}

TEST_F(MenusTest, ApplicationMenuShowsTheAboutWindowWhateverItsItem) {
  LogoSuppressed_MacEnv = false;
  ResetInput_UiEvents();
  PostKey_UiEvents(0, 'k', 0);  // closes the About window
  // Menu 1 is the application menu: any of its items, here item 5, opens the About window, and no
  // selection is recorded.
  ProcessMenuCommand_ModMenus(1 * 65536 + 5);
  ASSERT_NE(LogoWindowPtr_MacEnv, 0);
  EXPECT_EQ(GetWTitle_UiWindows(LogoWindowPtr_MacEnv), "About");
  EXPECT_FALSE(IsWindowVisible_UiWindows(LogoWindowPtr_MacEnv));
  EXPECT_EQ(SelectedMenu_ModMenus, 0);
  // Disposes the logo window so it does not carry over into later tests.
  DisposeLogo_MacEnv();
}
