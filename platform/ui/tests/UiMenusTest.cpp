#include "platform/ui/UiMenus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"

namespace {

int16_t MenuOf(int32_t choice) { return int16_t(uint32_t(choice) >> 16); }
int16_t ItemOf(int32_t choice) { return int16_t(choice & 0xFFFF); }

// File (ID 2) with Open / - / Quit, Edit (ID 3) with Undo, Copy and a "Format"
// item opening submenu 40 (Bold, Italic); the popup 32767 is not in the bar.
class UiMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearMenuBar_UiMenus();
    file = NewMenu_UiMenus(2, "File");
    AppendMenuItemText_UiMenus(file, "Open...");
    AppendMenuItemText_UiMenus(file, "-");
    AppendMenuItemText_UiMenus(file, "Quit");
    SetItemCmd_UiMenus(file, 1, 'O');
    SetItemCmd_UiMenus(file, 3, 'Q');
    edit = NewMenu_UiMenus(3, "Edit");
    AppendMenuItemText_UiMenus(edit, "Undo");
    AppendMenuItemText_UiMenus(edit, "Copy");
    AppendMenuItemText_UiMenus(edit, "Format");
    SetItemCmd_UiMenus(edit, 1, 'z');
    SetItemCmd_UiMenus(edit, 2, 'C');
    format = NewMenu_UiMenus(40, "Format");
    AppendMenuItemText_UiMenus(format, "Bold");
    AppendMenuItemText_UiMenus(format, "Italic");
    SetItemCmd_UiMenus(format, 1, 'B');
    SetMenuItemHierarchicalID_UiMenus(edit, 3, 40);
    InsertMenu_UiMenus(file, 0);
    InsertMenu_UiMenus(edit, 0);
    InsertMenu_UiMenus(format, InsertHierarchical_UiMenus);
    HiliteMenu_UiMenus(0);
  }
  void TearDown() override {
    for (UiMenuRef m : {file, edit, format}) DisposeMenu_UiMenus(m);
    ClearMenuBar_UiMenus();
  }
  UiMenuRef file = 0, edit = 0, format = 0;
};

}  // namespace

TEST_F(UiMenusTest, TheMenuListFindsMenusByID) {
  EXPECT_EQ(GetMenuHandle_UiMenus(2), file);
  EXPECT_EQ(GetMenuHandle_UiMenus(40), format);
  EXPECT_EQ(GetMenuHandle_UiMenus(7), 0);
  EXPECT_EQ(GetMenuBar_UiMenus().menus, (std::vector<UiMenuRef>{file, edit}));
  EXPECT_EQ(GetMenuBar_UiMenus().hierarchical, std::vector<UiMenuRef>{format});

  // A second menu of an ID already in the list is not inserted.
  const UiMenuRef other = NewMenu_UiMenus(2, "Other");
  InsertMenu_UiMenus(other, 0);
  EXPECT_EQ(GetMenuHandle_UiMenus(2), file);
  // Before a given menu; an unknown "before" puts it at the end.
  const UiMenuRef windows = NewMenu_UiMenus(4, "Windows");
  InsertMenu_UiMenus(windows, 3);
  EXPECT_EQ(GetMenuBar_UiMenus().menus, (std::vector<UiMenuRef>{file, windows, edit}));
  // Deleting takes it out of the list; the menu itself stays usable.
  DeleteMenu_UiMenus(4);
  EXPECT_EQ(GetMenuHandle_UiMenus(4), 0);
  EXPECT_EQ(CountMenuItems_UiMenus(windows), 0);
  EXPECT_EQ(GetMenuTitle_UiMenus(windows), "Windows");
  // Disposing also leaves the list, and every later call on it does nothing.
  InsertMenu_UiMenus(windows, 0);
  DisposeMenu_UiMenus(windows);
  EXPECT_EQ(GetMenuHandle_UiMenus(4), 0);
  AppendMenuItemText_UiMenus(windows, "x");
  EXPECT_EQ(CountMenuItems_UiMenus(windows), 0);
  EXPECT_EQ(GetMenuID_UiMenus(windows), 0);
  DisposeMenu_UiMenus(other);

  // The title of a bar menu is highlighted; others are not.
  HiliteMenu_UiMenus(3);
  EXPECT_EQ(HilitedMenu_UiMenus(), 3);
  HiliteMenu_UiMenus(40);
  EXPECT_EQ(HilitedMenu_UiMenus(), 0);
  GfxRect fileTitle{}, editTitle{};
  ASSERT_TRUE(TitleRect_UiMenus(2, fileTitle));
  ASSERT_TRUE(TitleRect_UiMenus(3, editTitle));
  EXPECT_EQ(fileTitle.right, editTitle.left);
  EXPECT_EQ(editTitle.bottom, MenuBarHeight_UiMenus);
  EXPECT_FALSE(TitleRect_UiMenus(40, editTitle));
}

TEST_F(UiMenusTest, ItemsKeepTextMarksStylesAndCommands) {
  InsertMenuItemText_UiMenus(file, "New", 0);
  InsertMenuItemText_UiMenus(file, "Close", 2);
  ASSERT_EQ(CountMenuItems_UiMenus(file), 5);
  const char* expected[] = {"New", "Open...", "Close", "-", "Quit"};
  for (int16_t i = 1; i <= 5; ++i) EXPECT_EQ(GetMenuItemText_UiMenus(file, i), expected[i - 1]);
  EXPECT_EQ(GetItemCmd_UiMenus(file, 5), 'Q');
  DeleteMenuItem_UiMenus(file, 1);
  EXPECT_EQ(GetMenuItemText_UiMenus(file, 1), "Open...");
  // Text is literal: what would be metacharacters elsewhere stays text.
  SetMenuItemText_UiMenus(file, 2, "Save (Cmd/S);^1<B");
  EXPECT_EQ(GetMenuItemText_UiMenus(file, 2), "Save (Cmd/S);^1<B");

  CheckMenuItem_UiMenus(file, 1, true);
  EXPECT_EQ(GetItemMark_UiMenus(file, 1), CheckMark_UiMenus);
  CheckMenuItem_UiMenus(file, 1, false);
  EXPECT_EQ(GetItemMark_UiMenus(file, 1), NoMark_UiMenus);
  SetItemMark_UiMenus(file, 1, char(0xA5));
  EXPECT_EQ(GetItemMark_UiMenus(file, 1), char(0xA5));
  SetItemStyle_UiMenus(file, 1, Bold_Gfx | Italic_Gfx);
  EXPECT_EQ(GetItemStyle_UiMenus(file, 1), Bold_Gfx | Italic_Gfx);

  // Item 0 is the menu; items outside the menu are ignored.
  DisableMenuItem_UiMenus(file, 0);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(file, 0));
  EXPECT_TRUE(IsMenuItemEnabled_UiMenus(file, 1));
  EnableMenuItem_UiMenus(file, 0);
  DisableMenuItem_UiMenus(file, 9);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(file, 9));
  EXPECT_EQ(GetMenuItemText_UiMenus(file, 9), "");
  EXPECT_EQ(GetItemCmd_UiMenus(0, 1), 0);
}

TEST_F(UiMenusTest, HierarchicalItemsNameTheirSubmenuByMarkOrID) {
  EXPECT_EQ(GetItemCmd_UiMenus(edit, 3), HierarchicalCmd_UiMenus);
  EXPECT_EQ(GetMenuItemHierarchicalID_UiMenus(edit, 3), 40);
  EXPECT_EQ(GetItemMark_UiMenus(edit, 3), char(40));
  // The classic way: the command character 27 with the submenu's ID as mark.
  SetItemMark_UiMenus(file, 1, char(41));
  SetItemCmd_UiMenus(file, 1, HierarchicalCmd_UiMenus);
  EXPECT_EQ(GetMenuItemHierarchicalID_UiMenus(file, 1), 41);
  SetItemMark_UiMenus(file, 1, char(42));
  EXPECT_EQ(GetMenuItemHierarchicalID_UiMenus(file, 1), 42);
  SetItemCmd_UiMenus(file, 1, 'O');
  EXPECT_EQ(GetMenuItemHierarchicalID_UiMenus(file, 1), 0);
  SetMenuItemHierarchicalID_UiMenus(edit, 3, 0);
  EXPECT_EQ(GetItemCmd_UiMenus(edit, 3), 0);
}

TEST_F(UiMenusTest, CommandKeysFindEnabledItemsOnly) {
  struct Case {
    char key;
    int16_t menu, item;
  };
  const Case cases[] = {
      {'q', 2, 3},   // letters in either case
      {'Q', 2, 3},
      {'Z', 3, 1},   // stored in lower case
      {'b', 40, 1},  // in a submenu of the bar
      {'x', 0, 0},   // nobody's key
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    HiliteMenu_UiMenus(0);
    const int32_t choice = MenuKey_UiMenus(c.key);
    EXPECT_EQ(MenuOf(choice), c.menu) << c.key;
    EXPECT_EQ(ItemOf(choice), c.item) << c.key;
    // The title of the bar menu the key belongs to lights up.
    const int16_t bar = c.menu == 40 ? 3 : c.menu;
    EXPECT_EQ(HilitedMenu_UiMenus(), bar) << c.key;
  }

  DisableMenuItem_UiMenus(file, 3);
  EXPECT_EQ(MenuKey_UiMenus('q'), 0);
  EnableMenuItem_UiMenus(file, 3);
  DisableMenuItem_UiMenus(file, 0);
  EXPECT_EQ(MenuKey_UiMenus('q'), 0);
  EnableMenuItem_UiMenus(file, 0);
  // A submenu whose parent item is gone is not reached any more.
  SetMenuItemHierarchicalID_UiMenus(edit, 3, 0);
  EXPECT_EQ(MenuKey_UiMenus('b'), 0);
  // Taking the menu out of the list takes its keys away.
  DeleteMenu_UiMenus(2);
  EXPECT_EQ(MenuKey_UiMenus('q'), 0);
}

namespace {

int32_t gKeyInside = -1;
ModalAnswer AnswerAfterCmdQ(ModalQuestion& q) {
  // The person types Cmd-Q into the question: the menus do not take it.
  gKeyInside = MenuKey_UiMenus('q');
  ModalAnswer a{};
  a.item = q.defaultItem;
  return a;
}

}  // namespace

TEST_F(UiMenusTest, CmdQInsideAQuestionDoesNotQuit) {
  Install_UiResponder(ModalResponder{AnswerAfterCmdQ});
  ParamText_UiResponder("Really?", "", "", "");
  EXPECT_EQ(AskAlert_UiResponder(AlertYesNo_UiDialogTables, AlertIcon::caution), 1);
  Install_UiResponder(ModalResponder{nullptr});
  Reset_UiResponder();
  EXPECT_EQ(gKeyInside, 0);
  // Once the question is answered the key works again.
  EXPECT_EQ(ItemOf(MenuKey_UiMenus('q')), 3);
}

TEST_F(UiMenusTest, AMenuBarResourceMakesNewMenus) {
  UiMenuBar bar{};
  EXPECT_FALSE(GetNewMBar_UiMenus(130, bar));  // no test defines bar 130
  EXPECT_TRUE(bar.menus.empty());
  DefineMenuBar_UiMenus(129, {
                                 MenuTemplate{1, "Quorix", {{"About Quorix...", 0, 0, 0, true}}},
                                 MenuTemplate{5,
                                              "Tools",
                                              {{"Run", 'R', 0, 0, true},
                                               {"Stop", '.', CheckMark_UiMenus, Bold_Gfx, false},
                                               {"More", HierarchicalCmd_UiMenus, char(6), 0, true}}},
                             });
  ASSERT_TRUE(GetNewMBar_UiMenus(129, bar));
  ASSERT_EQ(bar.menus.size(), 2u);
  // New menus, not yet shown.
  EXPECT_EQ(GetMenuHandle_UiMenus(5), 0);
  SetMenuBar_UiMenus(bar);
  const UiMenuRef tools = GetMenuHandle_UiMenus(5);
  ASSERT_NE(tools, 0);
  EXPECT_EQ(GetMenuHandle_UiMenus(2), 0);  // the old bar is replaced
  EXPECT_EQ(GetMenuTitle_UiMenus(GetMenuHandle_UiMenus(1)), "Quorix");
  EXPECT_EQ(CountMenuItems_UiMenus(tools), 3);
  EXPECT_EQ(GetItemCmd_UiMenus(tools, 1), 'R');
  EXPECT_EQ(GetItemMark_UiMenus(tools, 2), CheckMark_UiMenus);
  EXPECT_EQ(GetItemStyle_UiMenus(tools, 2), Bold_Gfx);
  EXPECT_FALSE(IsMenuItemEnabled_UiMenus(tools, 2));
  EXPECT_EQ(GetMenuItemHierarchicalID_UiMenus(tools, 3), 6);
  EXPECT_EQ(MenuKey_UiMenus('.'), 0);  // disabled
  EXPECT_EQ(MenuKey_UiMenus('r'), (5 << 16) | 1);
  // A second bar from the same resource has menus of its own.
  UiMenuBar again{};
  ASSERT_TRUE(GetNewMBar_UiMenus(129, again));
  EXPECT_NE(again.menus[1], tools);
  for (UiMenuRef m : bar.menus) DisposeMenu_UiMenus(m);
  for (UiMenuRef m : again.menus) DisposeMenu_UiMenus(m);
  EXPECT_TRUE(GetMenuBar_UiMenus().menus.empty());
}

TEST_F(UiMenusTest, FontMenusListTheFonts) {
  const UiMenuRef fonts = NewMenu_UiMenus(32767, "Fonts");
  AppendFontNames_UiMenus(fonts);
  ASSERT_GT(CountMenuItems_UiMenus(fonts), 0);
  bool geneva = false;
  for (int16_t i = 1; i <= CountMenuItems_UiMenus(fonts); ++i) {
    geneva = geneva || GetMenuItemText_UiMenus(fonts, i) == "Geneva";
  }
  EXPECT_TRUE(geneva);
  DisposeMenu_UiMenus(fonts);
}

// ---------------------------------------------------------------------------
// Tracking by injected input, as a person's clicks arrive.

namespace {

// The layout of a pulled-down menu: a one-pixel frame, text items 18 pixels
// high, separators 8.
int16_t ItemCentre(int16_t menuTop, const std::vector<bool>& separators, int16_t item) {
  int16_t y = int16_t(menuTop + 1);
  for (int16_t i = 1; i < item; ++i) y = int16_t(y + (separators[size_t(i - 1)] ? 8 : 18));
  return int16_t(y + (separators[size_t(item - 1)] ? 4 : 9));
}

GfxPoint TitleCentre(int16_t menuID) {
  GfxRect r{};
  EXPECT_TRUE(TitleRect_UiMenus(menuID, r));
  return GfxPoint{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
}

// The mouse goes down at `start`; the program reads that press and tracks it.
int32_t Select(GfxPoint start, const std::vector<GfxPoint>& moves, bool release, bool escape = false) {
  ResetInput_UiEvents();
  PostMouseDown_UiEvents(start.h, start.v, 0);
  for (const GfxPoint& p : moves) PostMouseMove_UiEvents(p.h, p.v, 0);
  if (escape) PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  const GfxPoint last = moves.empty() ? start : moves.back();
  if (release) PostMouseUp_UiEvents(last.h, last.v, 0);
  EventRecord down{};
  EXPECT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
  return MenuSelect_UiMenus(down.where);
}

// A pixel of the composed screen.
uint32_t ScreenPixel(int16_t h, int16_t v) {
  GfxRect changed{};
  Compose_UiScreen(changed);
  cairo_surface_t* s = Surface_Gfx(Image_UiScreen());
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  return *reinterpret_cast<const uint32_t*>(data + v * stride + h * 4) & 0xFFFFFF;
}

}  // namespace

TEST_F(UiMenusTest, AClickInTheMenuBarChoosesWhereTheButtonIsReleased) {
  const GfxPoint fileAt = TitleCentre(2);
  const GfxPoint editAt = TitleCentre(3);
  const std::vector<bool> fileItems = {false, true, false};
  const std::vector<bool> editItems = {false, false, false};
  const int16_t top = MenuBarHeight_UiMenus;
  GfxRect editTitle{};
  TitleRect_UiMenus(3, editTitle);
  const GfxPoint copy{ItemCentre(top, editItems, 2), int16_t(editTitle.left + 20)};
  const GfxPoint format{ItemCentre(top, editItems, 3), int16_t(editTitle.left + 20)};

  struct Case {
    const char* what;
    GfxPoint start;
    std::vector<GfxPoint> moves;
    bool release, escape;
    int16_t menu, item;
  };
  const Case cases[] = {
      {"Quit", fileAt, {{ItemCentre(top, fileItems, 1), fileAt.h}, {ItemCentre(top, fileItems, 3), fileAt.h}},
       true, false, 2, 3},
      {"the separator", fileAt, {{ItemCentre(top, fileItems, 2), fileAt.h}}, true, false, 0, 0},
      {"slid over to Edit", fileAt, {editAt, copy}, true, false, 3, 2},
      {"released in the bar", fileAt, {editAt}, true, false, 0, 0},
      {"released outside", fileAt, {copy, {600, 900}}, true, false, 0, 0},
      {"Esc", fileAt, {copy}, true, true, 0, 0},
      {"the submenu's own item", editAt, {format}, true, false, 0, 0},
      {"no release posted", editAt, {copy}, false, false, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t choice = Select(c.start, c.moves, c.release, c.escape);
    EXPECT_EQ(MenuOf(choice), c.menu);
    EXPECT_EQ(ItemOf(choice), c.item);
    // The chosen menu's title stays lit until the command is done.
    EXPECT_EQ(HilitedMenu_UiMenus(), c.menu);
    HiliteMenu_UiMenus(0);
  }

  // A disabled item or menu chooses nothing.
  DisableMenuItem_UiMenus(edit, 2);
  EXPECT_EQ(Select(editAt, {copy}, true), 0);
  EnableMenuItem_UiMenus(edit, 2);
  DisableMenuItem_UiMenus(edit, 0);
  EXPECT_EQ(Select(editAt, {copy}, true), 0);
  EnableMenuItem_UiMenus(edit, 0);
  EXPECT_EQ(Select(editAt, {copy}, true), (3 << 16) | 2);
}

// As the later Mac systems do: a click on a title (press and release without
// reaching an item) leaves its menu open until the next click, which chooses
// the item under it or, anywhere else, nothing.
TEST_F(UiMenusTest, AClickOnATitleKeepsItsMenuOpenUntilTheNextClick) {
  const GfxPoint fileAt = TitleCentre(2);
  const GfxPoint editAt = TitleCentre(3);
  const int16_t top = MenuBarHeight_UiMenus;
  const std::vector<bool> fileItems = {false, true, false};
  const GfxPoint open{ItemCentre(top, fileItems, 1), fileAt.h};
  const GfxPoint quit{ItemCentre(top, fileItems, 3), fileAt.h};
  GfxRect editTitle{};
  TitleRect_UiMenus(3, editTitle);
  const GfxPoint copy{ItemCentre(top, {false, false, false}, 2), int16_t(editTitle.left + 20)};
  struct Step {
    char what;  // 'd' press, 'u' release, 'm' move
    GfxPoint at;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int16_t menu, item;
    bool clickLeft;  // the last click is the program's, not the menu's
  };
  const Case cases[] = {
      {"the next click chooses", {{'d', fileAt}, {'u', fileAt}, {'m', quit}, {'d', quit}, {'u', quit}}, 2, 3, false},
      {"a click on its title closes it", {{'d', fileAt}, {'u', fileAt}, {'d', fileAt}, {'u', fileAt}}, 0, 0, false},
      {"a click elsewhere closes it",
       {{'d', fileAt}, {'u', fileAt}, {'d', {600, 900}}, {'u', {600, 900}}}, 0, 0, false},
      {"moving to another title opens that one",
       {{'d', fileAt}, {'u', fileAt}, {'m', editAt}, {'m', copy}, {'d', copy}, {'u', copy}}, 3, 2, false},
      {"pressed on the open menu's item and released there",
       {{'d', fileAt}, {'u', fileAt}, {'d', open}, {'m', quit}, {'u', quit}}, 2, 3, false},
      {"an item reached before the release on the title closes it",
       {{'d', fileAt}, {'m', open}, {'m', fileAt}, {'u', fileAt}, {'d', quit}, {'u', quit}}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    for (const Step& s : c.steps) {
      if (s.what == 'd') PostMouseDown_UiEvents(s.at.h, s.at.v, 0);
      if (s.what == 'u') PostMouseUp_UiEvents(s.at.h, s.at.v, 0);
      if (s.what == 'm') PostMouseMove_UiEvents(s.at.h, s.at.v, 0);
    }
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    const int32_t choice = MenuSelect_UiMenus(down.where);
    EXPECT_EQ(MenuOf(choice), c.menu);
    EXPECT_EQ(ItemOf(choice), c.item);
    HiliteMenu_UiMenus(0);
    // The clicks of an open menu are its own: only a click after it closed
    // is left for the program.
    EXPECT_EQ(GetNextEvent_UiEvents(MDownMask_UiEvents | MUpMask_UiEvents, down), c.clickLeft);
  }
}

namespace {

std::vector<int16_t> gOpened;
std::vector<int16_t> gClosed;
std::vector<std::pair<int16_t, int16_t>> gTargets;
const MenuTrackingHooks kRecordingHooks{
    [](UiMenuRef m) { gOpened.push_back(GetMenuID_UiMenus(m)); },
    [](UiMenuRef m, int16_t item) { gTargets.emplace_back(GetMenuID_UiMenus(m), item); },
    [](UiMenuRef m) { gClosed.push_back(GetMenuID_UiMenus(m)); },
};

void ClearRecord() {
  gOpened.clear();
  gClosed.clear();
  gTargets.clear();
}

}  // namespace

namespace {

// Where the Edit menu ends: the last point on Copy's row that still chooses it.
int16_t EditMenuRight() {
  GfxRect editTitle{};
  TitleRect_UiMenus(3, editTitle);
  const int16_t copyV = ItemCentre(MenuBarHeight_UiMenus, {false, false, false}, 2);
  int16_t right = int16_t(editTitle.left + 20);
  while (right < 1000 && Select(TitleCentre(3), {{copyV, int16_t(right + 1)}}, true) != 0) ++right;
  HiliteMenu_UiMenus(0);
  return right;
}

}  // namespace

TEST_F(UiMenusTest, AHierarchicalItemOpensItsSubmenuBesideIt) {
  const GfxPoint editAt = TitleCentre(3);
  GfxRect editTitle{};
  TitleRect_UiMenus(3, editTitle);
  const std::vector<bool> plain = {false, false, false};
  const int16_t copyV = ItemCentre(MenuBarHeight_UiMenus, plain, 2);
  const GfxPoint format{ItemCentre(MenuBarHeight_UiMenus, plain, 3), int16_t(editTitle.left + 20)};
  const int16_t right = EditMenuRight();
  ASSERT_LT(right, 1000);

  // The submenu opens beside the Format item, its first item level with it.
  const int16_t subTop = int16_t(format.v - 9 - 1);
  const GfxPoint italic{ItemCentre(subTop, {false, false}, 2), int16_t(right + 20)};
  ClearRecord();
  SetTrackingHooks_UiMenus(kRecordingHooks);
  const int32_t choice = Select(editAt, {format, italic}, true);
  SetTrackingHooks_UiMenus(MenuTrackingHooks{nullptr, nullptr, nullptr});
  EXPECT_EQ(MenuOf(choice), 40);
  EXPECT_EQ(ItemOf(choice), 2);
  EXPECT_EQ(HilitedMenu_UiMenus(), 3);
  EXPECT_EQ(gOpened, (std::vector<int16_t>{3, 40}));
  EXPECT_EQ(gClosed, (std::vector<int16_t>{40, 3}));
  EXPECT_EQ(gTargets, (std::vector<std::pair<int16_t, int16_t>>{{3, 3}, {40, 2}}));

  // Back on another parent item the submenu closes.
  ClearRecord();
  SetTrackingHooks_UiMenus(kRecordingHooks);
  EXPECT_EQ(Select(editAt, {format, {copyV, format.h}}, true), (3 << 16) | 2);
  SetTrackingHooks_UiMenus(MenuTrackingHooks{nullptr, nullptr, nullptr});
  EXPECT_EQ(gClosed, (std::vector<int16_t>{40, 3}));
  // A disabled parent item opens nothing.
  DisableMenuItem_UiMenus(edit, 3);
  EXPECT_EQ(Select(editAt, {format, italic}, true), 0);
}

// A click on an item with a submenu shows the submenu and keeps the menus
// open: the next click chooses in it, as the next click after a click on a
// title chooses in its menu.
TEST_F(UiMenusTest, AClickOnAnItemWithASubmenuLeavesTheChoiceToTheNextClick) {
  const GfxPoint editAt = TitleCentre(3);
  GfxRect editTitle{};
  TitleRect_UiMenus(3, editTitle);
  const GfxPoint format{ItemCentre(MenuBarHeight_UiMenus, {false, false, false}, 3), int16_t(editTitle.left + 20)};
  const int16_t right = EditMenuRight();
  ASSERT_LT(right, 1000);
  const GfxPoint italic{ItemCentre(int16_t(format.v - 9 - 1), {false, false}, 2), int16_t(right + 20)};
  const GfxPoint elsewhere{600, 900};
  struct Step {
    char what;  // 'c' click (press and release), 'd' press, 'u' release, 'm' move
    GfxPoint at;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int16_t menu, item;
    bool clickLeft;  // the last click is the program's, not the menu's
  };
  const Case cases[] = {
      {"click, click, click", {{'c', editAt}, {'m', format}, {'c', format}, {'m', italic}, {'c', italic}}, 40, 2,
       false},
      {"clicks with no movement between", {{'c', editAt}, {'c', format}, {'c', italic}}, 40, 2, false},
      {"dragged onto it and released", {{'d', editAt}, {'m', format}, {'u', format}, {'c', italic}}, 40, 2, false},
      {"the click after it elsewhere closes the menus", {{'c', editAt}, {'c', format}, {'c', elsewhere}}, 0, 0,
       false},
      {"a second click on it closes the menus", {{'c', editAt}, {'c', format}, {'c', format}}, 0, 0, false},
      {"the click after the menus closed is the program's",
       {{'c', editAt}, {'c', format}, {'c', format}, {'c', elsewhere}}, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    for (const Step& s : c.steps) {
      if (s.what == 'c') PostClick_UiEvents(s.at.h, s.at.v, 0);
      if (s.what == 'd') PostMouseDown_UiEvents(s.at.h, s.at.v, 0);
      if (s.what == 'u') PostMouseUp_UiEvents(s.at.h, s.at.v, 0);
      if (s.what == 'm') PostMouseMove_UiEvents(s.at.h, s.at.v, 0);
    }
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    const int32_t choice = MenuSelect_UiMenus(down.where);
    EXPECT_EQ(MenuOf(choice), c.menu);
    EXPECT_EQ(ItemOf(choice), c.item);
    // The submenu's choice lights the bar menu it was reached from.
    EXPECT_EQ(HilitedMenu_UiMenus(), c.menu != 0 ? 3 : 0);
    HiliteMenu_UiMenus(0);
    EXPECT_EQ(GetNextEvent_UiEvents(MDownMask_UiEvents | MUpMask_UiEvents, down), c.clickLeft);
  }

  // A disabled item with a submenu opens nothing: the click on it closes the menu.
  DisableMenuItem_UiMenus(edit, 3);
  ResetInput_UiEvents();
  for (const GfxPoint& p : {editAt, format, italic}) PostClick_UiEvents(p.h, p.v, 0);
  EventRecord down{};
  ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
  EXPECT_EQ(MenuSelect_UiMenus(down.where), 0);
  HiliteMenu_UiMenus(0);
  EXPECT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down)) << "the click on Italic is the program's";
  EnableMenuItem_UiMenus(edit, 3);
}

TEST_F(UiMenusTest, APopupReportsTheItemUnderTheMouseWhileItIsOpen) {
  const UiMenuRef popup = NewMenu_UiMenus(32767, "");
  for (const char* text : {"10 mV", "20 mV", "50 mV", "100 mV"}) AppendMenuItemText_UiMenus(popup, text);
  DisableMenuItem_UiMenus(popup, 2);
  InsertMenu_UiMenus(popup, InsertHierarchical_UiMenus);
  const std::vector<bool> plain = {false, false, false, false};
  // Item 3 opens under the point (200, 300): the menu's top lies above it.
  const int16_t top = int16_t(300 - 1 - 2 * 18);
  const int16_t h = 210;
  struct Case {
    const char* what;
    std::vector<int16_t> overItems;  // the rows the mouse moves over
    int16_t chosen;
    std::vector<int16_t> reported;
  };
  const Case cases[] = {
      {"released on 100 mV", {1, 2, 4}, 4, {3, 1, 2, 4}},
      {"released on the disabled 20 mV", {1, 2}, 0, {3, 1, 2}},
      {"released where it opened", {}, 3, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    PostMouseDown_UiEvents(h, 300, 0);
    GfxPoint last{300, h};
    for (int16_t item : c.overItems) {
      last = GfxPoint{ItemCentre(top, plain, item), h};
      PostMouseMove_UiEvents(last.h, last.v, 0);
    }
    PostMouseUp_UiEvents(last.h, last.v, 0);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    ClearRecord();
    SetTrackingHooks_UiMenus(kRecordingHooks);
    const int32_t choice = PopUpMenuSelect_UiMenus(popup, 300, 200, 3);
    SetTrackingHooks_UiMenus(MenuTrackingHooks{nullptr, nullptr, nullptr});
    EXPECT_EQ(MenuOf(choice), c.chosen == 0 ? 0 : 32767);
    EXPECT_EQ(ItemOf(choice), c.chosen);
    std::vector<int16_t> reported;
    for (const auto& [menu, item] : gTargets) {
      EXPECT_EQ(menu, 32767);
      reported.push_back(item);
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(gOpened, std::vector<int16_t>{32767});
    EXPECT_EQ(gClosed, std::vector<int16_t>{32767});
    // A popup lights no title in the bar.
    EXPECT_EQ(HilitedMenu_UiMenus(), 0);
  }
  DeleteMenu_UiMenus(32767);
  DisposeMenu_UiMenus(popup);
}

namespace {

uint32_t gHotRowPixel = 0;
uint32_t gOtherRowPixel = 0;
int16_t gRowH = 0, gHotV = 0, gOtherV = 0;

}  // namespace

TEST_F(UiMenusTest, TheBarAndTheOpenMenuAreDrawnOnTheScreen) {
  const GfxPoint fileAt = TitleCentre(2);
  GfxRect fileTitle{};
  TitleRect_UiMenus(2, fileTitle);
  // A lit title is drawn inverted: its background turns black.
  const int16_t h = int16_t(fileTitle.left + 2);
  EXPECT_EQ(ScreenPixel(h, 3), 0xFFFFFFu);
  HiliteMenu_UiMenus(2);
  EXPECT_EQ(ScreenPixel(h, 3), 0u);
  HiliteMenu_UiMenus(0);
  EXPECT_EQ(ScreenPixel(h, 3), 0xFFFFFFu);

  // While the mouse is over Quit its row is highlighted on the screen.
  const std::vector<bool> items = {false, true, false};
  gRowH = int16_t(fileTitle.left + 4);
  gHotV = ItemCentre(MenuBarHeight_UiMenus, items, 3) + 7;
  gOtherV = ItemCentre(MenuBarHeight_UiMenus, items, 1) + 7;
  SetTrackingHooks_UiMenus(MenuTrackingHooks{nullptr,
                                             [](UiMenuRef, int16_t) {
                                               gHotRowPixel = ScreenPixel(gRowH, gHotV);
                                               gOtherRowPixel = ScreenPixel(gRowH, gOtherV);
                                             },
                                             nullptr});
  EXPECT_EQ(Select(fileAt, {{ItemCentre(MenuBarHeight_UiMenus, items, 3), fileAt.h}}, true), (2 << 16) | 3);
  SetTrackingHooks_UiMenus(MenuTrackingHooks{nullptr, nullptr, nullptr});
  EXPECT_EQ(gHotRowPixel, 0u);
  EXPECT_EQ(gOtherRowPixel, 0xFFFFFFu);
  // Once closed, the menu is gone from the screen.
  EXPECT_NE(ScreenPixel(gRowH, gHotV), 0u);
}

TEST_F(UiMenusTest, TheMenuBarTakesNoCommandWhileAQuestionIsOpen) {
  static int32_t inside = -1;
  static GfxPoint start{};
  start = TitleCentre(2);
  Install_UiResponder(ModalResponder{[](ModalQuestion& q) {
    PostMouseUp_UiEvents(start.h, int16_t(start.v + 50), 0);
    inside = MenuSelect_UiMenus(start);
    ModalAnswer a{};
    a.item = q.defaultItem;
    return a;
  }});
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note);
  Install_UiResponder(ModalResponder{nullptr});
  Reset_UiResponder();
  ResetInput_UiEvents();
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(HilitedMenu_UiMenus(), 0);
}

// A popup taller than the screen opens with its current item under the
// mouse and shows the rest through its strips: the mouse in the bottom strip
// scrolls the items beyond the screen into view, where one is chosen; in the
// strips nothing is chosen.
TEST_F(UiMenusTest, APopupTallerThanTheScreenScrollsItsHiddenItemsIntoView) {
  GfxRect screen{};
  GetBounds_UiScreen(screen);
  const UiMenuRef popup = NewMenu_UiMenus(32767, "");
  const int16_t count = int16_t(screen.bottom / 18 + 20);
  for (int16_t i = 1; i <= count; ++i) AppendMenuItemText_UiMenus(popup, "Item " + std::to_string(i));
  InsertMenu_UiMenus(popup, InsertHierarchical_UiMenus);
  const int16_t h = 200;
  const int16_t v = int16_t(screen.bottom / 2);
  // The current item is 10: it opens under the mouse, items above it are
  // shown up to the bar and the screen's bottom ends the menu.
  const int16_t menuTop = int16_t(v - 1 - 9 * 18);
  const int16_t lastShown = int16_t((screen.bottom - 18 - menuTop - 1) / 18);  // above the bottom strip
  ASSERT_LT(lastShown, count);
  struct Case {
    const char* what;
    int32_t strips;   // movements inside the bottom strip
    bool releaseInStrip;  // released where the bottom strip was at first
    int16_t chosen;
  };
  const int16_t stripV = int16_t(screen.bottom - 9);
  const int16_t rowV = int16_t(stripV - 18 - 9);  // the row just above the strip
  const Case cases[] = {
      {"the last whole row before scrolling", 0, false, lastShown},
      {"three rows scrolled", 3, false, int16_t(lastShown + 3)},
      // At the end the strip is gone: the last item takes its place.
      {"scrolled to the end, the last item", count, true, count},
      {"released in the strip", 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    PostMouseDown_UiEvents(h, v, 0);
    for (int32_t k = 0; k < c.strips; ++k) PostMouseMove_UiEvents(int16_t(h + (k % 2)), stripV, 0);
    const int16_t releaseV = c.releaseInStrip ? stripV : rowV;
    if (!c.releaseInStrip) PostMouseMove_UiEvents(h, releaseV, 0);
    PostMouseUp_UiEvents(h, releaseV, 0);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    const int32_t choice = PopUpMenuSelect_UiMenus(popup, v, h, 10);
    EXPECT_EQ(ItemOf(choice), c.chosen);
  }
  DeleteMenu_UiMenus(32767);
  DisposeMenu_UiMenus(popup);
}

// The items a popup taller than the screen hides beyond its strips are
// reached as a person reaches them: the wheel, a drag past the menu's bottom
// edge (past the screen's), and the down and up arrows, after which Return or
// a release on a row chooses. Each case ends on the item it names.
TEST_F(UiMenusTest, APopupTallerThanTheScreenScrollsByWheelDragAndArrows) {
  GfxRect screen{};
  GetBounds_UiScreen(screen);
  const UiMenuRef popup = NewMenu_UiMenus(32767, "");
  const int16_t count = int16_t(screen.bottom / 18 + 20);
  for (int16_t i = 1; i <= count; ++i) AppendMenuItemText_UiMenus(popup, "Item " + std::to_string(i));
  DisableMenuItem_UiMenus(popup, 12);
  InsertMenu_UiMenus(popup, InsertHierarchical_UiMenus);
  const int16_t h = 200;
  const int16_t v = int16_t(screen.bottom / 2);
  // As above: item 10 opens under the mouse, the screen's bottom ends it.
  const int16_t menuTop = int16_t(v - 1 - 9 * 18);
  const int16_t lastShown = int16_t((screen.bottom - 18 - menuTop - 1) / 18);
  const int16_t lastRow = int16_t(screen.bottom - 18 - 9);  // the row just above the bottom strip
  const int16_t firstRow = int16_t(menuTop + 18 + 9);       // the row just below the top strip
  ASSERT_LT(lastShown + 9, count);
  enum Input { Wheel, Beyond, Down, Up, Return, ReleaseAt };
  struct Case {
    const char* what;
    bool click;  // opened by a click (press and release on the point), else held
    std::vector<std::pair<Input, int16_t>> input;  // with notches, movements, key presses or the release's row
    int16_t chosen;
  };
  const Case cases[] = {
      {"two notches of the wheel while held", false, {{Wheel, 2}, {ReleaseAt, lastRow}}, int16_t(lastShown + 6)},
      {"the wheel back up", false, {{Wheel, 3}, {Wheel, -1}, {ReleaseAt, lastRow}}, int16_t(lastShown + 6)},
      {"the wheel stops at the end", false, {{Wheel, 1000}, {ReleaseAt, lastRow}}, int16_t(count - 1)},
      {"a wheel while open by a click", true, {{Wheel, 1}, {ReleaseAt, lastRow}}, int16_t(lastShown + 3)},
      {"dragged four times past the bottom edge", false, {{Beyond, 4}, {ReleaseAt, lastRow}},
       int16_t(lastShown + 4)},
      {"the down arrow from the current item, past the disabled one", true, {{Down, 2}, {Return, 0}}, 13},
      // 12 is passed over: one press more reaches one item further.
      {"the down arrow past the strip scrolls the item into view", true,
       {{Down, int16_t(lastShown - 10 + 3)}, {ReleaseAt, lastRow}}, int16_t(lastShown + 4)},
      {"the up arrow past the upper strip scrolls back", true,
       {{Down, lastShown}, {Up, int16_t(lastShown - 1)}, {ReleaseAt, firstRow}}, 11},
      {"the arrows stop at the last item", true, {{Down, int16_t(count + 5)}, {Return, 0}}, count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    PostMouseDown_UiEvents(h, v, 0);
    if (c.click) PostMouseUp_UiEvents(h, v, 0);
    for (const auto& [input, n] : c.input) {
      switch (input) {
        case Wheel:
          PostMouseWheel_UiEvents(h, v, n, 0);
          break;
        case Beyond:
          for (int16_t k = 0; k < n; ++k) PostMouseMove_UiEvents(int16_t(h + (k % 2)), int16_t(screen.bottom + 30), 0);
          break;
        case Down:
        case Up:
          for (int16_t k = 0; k < n; ++k) {
            if (input == Down) PostKey_UiEvents(KeyDownArrow_UiEvents, 31, 0);
            else PostKey_UiEvents(KeyUpArrow_UiEvents, 30, 0);
          }
          break;
        case Return:
          PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
          break;
        case ReleaseAt:
          if (c.click) PostMouseDown_UiEvents(h, n, 0);
          PostMouseUp_UiEvents(h, n, 0);
          break;
      }
    }
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    const int32_t choice = PopUpMenuSelect_UiMenus(popup, v, h, 10);
    EXPECT_EQ(ItemOf(choice), c.chosen);
  }
  DeleteMenu_UiMenus(32767);
  DisposeMenu_UiMenus(popup);
}

namespace {

// A display whose looks bring the scripted input one piece each, a moment
// after the last; a look with nothing scripted brings nothing, so time passes
// with the mouse at rest.
std::vector<std::function<void()>> gLooks;
size_t gLook = 0;
void ScriptedPump(double) {
  if (gLook >= gLooks.size()) return;
  Advance_SysClock(0.005);
  gLooks[gLook++]();
}

}  // namespace

// A popup opened on its first row, scrolled down by the wheel or the down
// arrow: the upper strip then lies under the still pointer, and resting there
// must not scroll the menu back before the release chooses. The periodic work
// that runs under an open menu looks into the queue all the while, and the
// wheel's turns still reach the menu.
TEST_F(UiMenusTest, AMenuScrolledByWheelOrKeysStaysWhileTheMouseRests) {
  GfxRect screen{};
  GetBounds_UiScreen(screen);
  const UiMenuRef popup = NewMenu_UiMenus(32767, "");
  const int16_t count = int16_t(screen.bottom / 18 + 20);
  for (int16_t i = 1; i <= count; ++i) AppendMenuItemText_UiMenus(popup, "Item " + std::to_string(i));
  InsertMenu_UiMenus(popup, InsertHierarchical_UiMenus);
  const int16_t h = 200;
  const int16_t v = 100;  // on item 1, the menu's top one pixel above
  const int16_t lastRow = int16_t(screen.bottom - 18 - 9);
  const int16_t lastShown = int16_t((screen.bottom - 18 - (v - 1) - 1) / 18);
  ASSERT_LT(lastShown + 6, count);
  SetVirtual_SysClock(true, 1000.0);
  InstallBackend_UiEvents(InputBackend{ScriptedPump});
  const int32_t periodic = InstallEventLoopTimer_UiEvents(0.0, 0.001, [](int32_t, void*) {
    EventRecord e{};
    EventAvail_UiEvents(EveryEvent_UiEvents, e);
  }, nullptr);
  struct Case {
    const char* what;
    std::function<void()> scroll;
    int16_t chosen;
  };
  const Case cases[] = {
      {"the wheel, six rows", [] { PostMouseWheel_UiEvents(200, 100, 2, 0); }, int16_t(lastShown + 6)},
      {"the down arrow, six rows past the strip", [lastShown] {
         for (int k = 0; k < lastShown + 5; ++k) PostKey_UiEvents(KeyDownArrow_UiEvents, 31, 0);
       }, int16_t(lastShown + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetInput_UiEvents();
    gLook = 0;
    gLooks.assign(1, c.scroll);
    gLooks.resize(60, [] {});  // about a second at rest in the upper strip
    gLooks.push_back([lastRow] {
      PostMouseMove_UiEvents(200, lastRow, 0);
      PostMouseUp_UiEvents(200, lastRow, 0);
    });
    PostMouseDown_UiEvents(h, v, 0);
    EventRecord down{};
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, down));
    const int32_t choice = PopUpMenuSelect_UiMenus(popup, v, h, 1);
    EXPECT_EQ(gLook, gLooks.size());
    EXPECT_EQ(ItemOf(choice), c.chosen);
  }
  RemoveEventLoopTimer_UiEvents(periodic);
  InstallBackend_UiEvents(InputBackend{nullptr});
  SetVirtual_SysClock(false);
  ResetInput_UiEvents();
  DeleteMenu_UiMenus(32767);
  DisposeMenu_UiMenus(popup);
}
