#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/ModDialogPopup.h"
#include "dialogs/tests/InputScene.h"
#include "platform/ui/UiMenus.h"

// Popup menus of list items, as a person uses them: a click on the list opens
// its entries, the pointer moves over them (each entry under it is applied at
// once), and the release settles the choice.

namespace {

constexpr int32_t kList = 1;
constexpr int32_t kItemHeight = 18;  // of a menu entry on our screen
constexpr int32_t kMenuTopBorder = 1;
constexpr int32_t kSeparatorHeight = 8;

uint8_t choice = 0;
int32_t entryCount = 5;
std::vector<int32_t> actionSaw;  // the bound index at each action
std::vector<uint8_t> modeSaw;
int32_t loops = 0;

void Action() {
  actionSaw.push_back(choice);
  modeSaw.push_back(GetSelectionMode_ModDialog());
}
void Loop(int32_t) { ++loops; }

void Fill() {
  FillTextField_ModDialogUt(InputScene::Current, kList, List_ItemKind, Str("Choice"), true, Str(""), 20, 60, 120,
                            16);
}
void Lists() {
  DialogRecord* d = InputScene::Current;
  CreateMenuList_ModDialogUt(d, kList, Str("Choice"));
  for (int32_t i = 1; i <= entryCount; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, i == 4 && entryCount == 5 ? "-" : "Entry %d", i);
    AddListItem_ModDialogUt(d, kList, Str(text));
  }
}

struct PopupTest : ::testing::Test {
  InputScene scene;

  void Open(int32_t entries, uint8_t current, int16_t marksFrom = 0) {
    entryCount = entries;
    choice = current;
    ASSERT_TRUE(scene.Open("Popup", kList, 200, 100, Fill, Lists, 200));
    FillProcField_ModDialogUt(&scene.dialog, kList, &choice, Action, NoProc_ModDialogUt);
    DialogItem& it = scene.Item(kList);
    it.loopProc = Loop;
    it.specific.list.firstMark = marksFrom;
    Update_ModDialog(&scene.dialog);
    scene.Run();
    actionSaw.clear();
    modeSaw.clear();
    loops = 0;
  }

  // The top of entry k within the list's menu (separators are lower).
  int32_t EntryTop(int32_t k) {
    const UiMenuRef menu = scene.Item(kList).specific.list.menu;
    int32_t y = kMenuTopBorder;
    for (int32_t i = 1; i < k; ++i) y += GetMenuItemText_UiMenus(menu, int16_t(i)) == "-" ? kSeparatorHeight : kItemHeight;
    return y;
  }
  // Where entry k lies while the popup is open: the current entry opens under
  // the item's text, as far as the screen allows.
  GfxPoint Entry(int32_t k) {
    const DialogItem& it = scene.Item(kList);
    const GfxPoint anchor = scene.Global(it.frame.left, it.frame.top + it.textV - 12);
    GfxRect screen{};
    GetBounds_UiScreen(screen);
    const int32_t height = EntryTop(CountMenuItems_UiMenus(it.specific.list.menu) + 1) + 1;
    int32_t top = anchor.v - EntryTop(choice + 1);
    if (top + height > screen.bottom) top = screen.bottom - height;
    if (top < MenuBarHeight_UiMenus) top = MenuBarHeight_UiMenus;
    return GfxPoint{int16_t(top + EntryTop(k) + kItemHeight / 2), int16_t(anchor.h + 30)};
  }
  void MoveTo(GfxPoint p) { PostMouseMove_UiEvents(p.h, p.v, 0); }

  // Click on the list, move over the entries given, release at the last.
  void Choose(const std::vector<GfxPoint>& path) {
    const DialogItem& it = scene.Item(kList);
    const GfxPoint press = scene.Global(it.frame.left + 30, (it.frame.top + it.frame.bottom) / 2);
    MoveTo(press);
    PostMouseDown_UiEvents(press.h, press.v, 0);
    for (const GfxPoint& p : path) MoveTo(p);
    const GfxPoint end = path.empty() ? press : path.back();
    PostMouseUp_UiEvents(end.h, end.v, 0);
    scene.Run();
  }
};

}  // namespace

TEST_F(PopupTest, ChoosingAnEntryAppliesItWhileHoveringAndSettlesIt) {
  Open(5, 0);
  Choose({Entry(2), Entry(3)});
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(std::string(scene.Item(kList).text), std::string("Entry 3") + scene.Item(kList).unit);
  // Applied live on entry 1 (under the pointer when it opened), 2 and 3, then settled.
  EXPECT_EQ(actionSaw, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(modeSaw.back(), 3);
  EXPECT_EQ(loops, 3);
  EXPECT_EQ(MenuHookItem_ModDialogTools, 0);
  EXPECT_EQ(GetMenuHandle_UiMenus(scene.Item(kList).specific.list.menuNumber), 0) << "popup menu taken out";
  EXPECT_GT(InputScene::FilterCalls, 0);
}

TEST_F(PopupTest, LeavingTheMenuRestoresTheOldEntryAndRunsTheActionOnceMore) {
  Open(5, 1);
  const GfxPoint outside = scene.Global(190, 95);
  Choose({Entry(1), Entry(3), Entry(5), outside});
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(actionSaw, (std::vector<int32_t>{1, 0, 2, 4, 1}));
  EXPECT_EQ(modeSaw.back(), 2);
  EXPECT_EQ(std::string(scene.Item(kList).text), std::string("Entry 2") + scene.Item(kList).unit);
}

TEST_F(PopupTest, SeparatorsAndDisabledEntriesAreShownButNeverApplied) {
  Open(5, 0);
  EnableItemInList_ModDialogUt(&scene.dialog, kList, 5, false);
  const GfxPoint outside = scene.Global(190, 95);
  Choose({Entry(4), Entry(5), outside});
  EXPECT_EQ(actionSaw, (std::vector<int32_t>{0, 0})) << "live on entry 1 only, then the settling run";
  // The menu reports no separator as a target; the disabled entry it does.
  EXPECT_EQ(loops, 2) << "the loop procedure runs for a disabled entry all the same";
  EXPECT_EQ(choice, 0);
}

TEST_F(PopupTest, ChoosingTheSameEntryExecutesOnlyWithClickExecutes) {
  for (bool clickExecutes : {false, true}) {
    SCOPED_TRACE(clickExecutes);
    Open(5, 2);
    scene.Item(kList).clickExecutes = clickExecutes;
    Choose({Entry(3)});
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(actionSaw.size(), clickExecutes ? 2u : 1u) << "one live run on the entry under the pointer";
    Shutdown_ModDialog(&scene.dialog);
  }
}

TEST_F(PopupTest, AMarkedEntryTogglesItsBitAndKeepsTheIndex) {
  Open(14, 0, 10);
  Choose({Entry(12)});
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(*scene.Item(kList).specific.list.markSet, 1 << 2);
  EXPECT_EQ(modeSaw.back(), 3);
  EXPECT_EQ(GetItemMark_UiMenus(scene.Item(kList).specific.list.menu, 12), 0) << "marks cleared after the popup";
}

TEST_F(PopupTest, EntriesBeyond256AreChosenByTheirWholeNumber) {
  // A screen tall enough for a list of 300 entries.
  SetSize_UiScreen(600, 5600);
  Open(300, 0);
  Choose({Entry(256)});
  EXPECT_EQ(choice, 255);

  // Entry 257 has no index that fits the byte: no choice, never entry 1.
  Choose({Entry(257)});
  EXPECT_EQ(choice, 255);
  EXPECT_EQ(modeSaw.back(), 2);
}

TEST_F(PopupTest, AKeyExecutesTheListWithoutOpeningIt) {
  Open(5, 3);
  SetCommandKey_ModDialogUt(&scene.dialog, kList, 2, 'l', 0, false, false);
  PostKey_UiEvents(37, 'l', 0);
  scene.Run();
  EXPECT_EQ(actionSaw, (std::vector<int32_t>{3}));
  EXPECT_EQ(modeSaw.back(), 3);
}

// ---------------------------------------------------------------------------
// The timer that keeps the program's periodic work going while menus are open.

namespace {

// A display that gives one posted input per wait, a fifth of a second later.
std::vector<GfxPoint> script;
size_t scriptStep = 0;
void Pump(double maxWait) {
  if (maxWait <= 0.0 || scriptStep > script.size()) return;
  Advance_SysClock(0.2);
  if (scriptStep < script.size()) {
    PostMouseMove_UiEvents(script[scriptStep].h, script[scriptStep].v, 0);
  } else {
    const GfxPoint p = script.back();
    PostMouseUp_UiEvents(p.h, p.v, 0);
  }
  ++scriptStep;
}

}  // namespace

TEST_F(PopupTest, OneTimerRunsWhileMenusAreOpenAndStopsWithTheLastOne) {
  Open(5, 0);
  // A menu of the bar with a submenu: two menus open at once.
  UiMenuRef tools = NewMenu_UiMenus(210, "Tools");
  AppendMenuItemText_UiMenus(tools, "Plain");
  AppendMenuItemText_UiMenus(tools, "More");
  UiMenuRef more = NewMenu_UiMenus(211, "More");
  AppendMenuItemText_UiMenus(more, "Deep 1");
  AppendMenuItemText_UiMenus(more, "Deep 2");
  SetMenuItemHierarchicalID_UiMenus(tools, 2, 211);
  InsertMenu_UiMenus(tools, 0);
  InsertMenu_UiMenus(more, InsertHierarchical_UiMenus);
  GfxRect title{};
  ASSERT_TRUE(TitleRect_UiMenus(210, title));
  const int16_t x = int16_t(title.left + 10);
  const int16_t moreV = int16_t(MenuBarHeight_UiMenus + kMenuTopBorder + kItemHeight + 9);
  // Onto "More" (the submenu opens to the right), then into the submenu.
  script = {{moreV, x}, {int16_t(moreV + 2), x}, {moreV, int16_t(x + 100)}, {int16_t(moreV + 18), int16_t(x + 100)}};
  scriptStep = 0;
  InstallBackend_UiEvents(InputBackend{Pump});
  DialogPtr_ModDialog = &scene.dialog;
  UserEventFilter_ModDialogTools = InputScene::Filter;
  InputScene::FilterCalls = 0;
  MenuSelect_UiMenus(GfxPoint{5, x});
  InstallBackend_UiEvents(InputBackend{nullptr});
  // Each wait of 0.2 s lets the one timer run once (it does not catch up).
  EXPECT_EQ(InputScene::FilterCalls, int32_t(script.size()) + 1);

  const int32_t during = InputScene::FilterCalls;
  Advance_SysClock(1.0);
  RunTimers_UiEvents();
  EXPECT_EQ(InputScene::FilterCalls, during) << "no timer left once the menus closed";
  HiliteMenu_UiMenus(0);
  DeleteMenu_UiMenus(210);
  DeleteMenu_UiMenus(211);
  DisposeMenu_UiMenus(tools);
  DisposeMenu_UiMenus(more);
}
