#include "platform/ui/UiMenus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"

namespace {

struct Item {
  std::string text;
  bool enabled;
  char mark;
  char cmd;
  uint8_t style;
  int16_t submenuID;  // the submenu of a hierarchical item (cmd HierarchicalCmd_UiMenus)
  uint32_t command;   // a system item's command (QuitCommand_UiMenus); 0 for the program's items
};

struct Menu {
  int16_t id;
  std::string title;
  bool enabled;
  std::vector<Item> items;
};

std::map<UiMenuRef, Menu> menus;
UiMenuRef nextRef = 1;
UiMenuBar list;  // the menu list: bar menus and hierarchical/popup menus
std::map<int16_t, std::vector<MenuTemplate>> menuBars;
int16_t hilited = 0;
MenuTrackingHooks hooks{nullptr, nullptr, nullptr};
// The system's menu layout and its commands switched off.
bool applicationMenuQuit = true;
std::map<uint32_t, bool> commandsOff;

// Layout of the bar and the menus, in pixels.
constexpr int16_t kTitleStart = 10;
constexpr int16_t kTitlePad = 10;
constexpr int16_t kItemHeight = 18;
constexpr int16_t kSeparatorHeight = 8;
constexpr int16_t kMarkColumn = 18;
constexpr int16_t kKeyGap = 24;
constexpr int16_t kArrowColumn = 16;
constexpr int16_t kMinMenuWidth = 80;
constexpr int16_t kFontSize = 12;

Menu* Find(UiMenuRef menu) {
  auto it = menus.find(menu);
  return it == menus.end() ? nullptr : &it->second;
}

Item* FindItem(UiMenuRef menu, int16_t item) {
  Menu* m = Find(menu);
  if (m == nullptr || item < 1 || size_t(item) > m->items.size()) return nullptr;
  return &m->items[size_t(item) - 1];
}

bool IsSeparator(const Item& item) { return item.text == "-"; }

bool IsHierarchical(const Item& item) {
  return item.cmd == HierarchicalCmd_UiMenus && item.submenuID != 0;
}

// An item a release or a command key may choose.
bool Choosable(const Menu& m, const Item& item) {
  return m.enabled && item.enabled && !IsSeparator(item) && !IsHierarchical(item);
}

bool InList(const std::vector<UiMenuRef>& v, UiMenuRef menu) {
  return std::find(v.begin(), v.end(), menu) != v.end();
}

void RemoveFromList(UiMenuRef menu) {
  std::erase(list.menus, menu);
  std::erase(list.hierarchical, menu);
}

// The menu of that ID in the menu list.
UiMenuRef ListMenu(int16_t id) {
  for (UiMenuRef r : list.menus) {
    const Menu* m = Find(r);
    if (m != nullptr && m->id == id) return r;
  }
  for (UiMenuRef r : list.hierarchical) {
    const Menu* m = Find(r);
    if (m != nullptr && m->id == id) return r;
  }
  return 0;
}

int32_t Choice(int16_t menuID, int16_t item) {
  return int32_t((uint32_t(uint16_t(menuID)) << 16) | uint16_t(item));
}

// Text is measured and drawn in the system font; a small world of our own
// lends its port for measuring, so no caller's port is disturbed.
GfxPort* MeasurePort() {
  static GfxPort* port = nullptr;
  if (port == nullptr) {
    const GfxRect bounds{0, 0, 1, 1};
    if (NewGWorld_Gfx(port, 32, bounds) != NoErr_Gfx) port = nullptr;
  }
  return port;
}

int16_t TextWidthOf(const std::string& text, uint8_t style) {
  GfxPort* saved = GetPort_Gfx();
  GfxPort* port = MeasurePort();
  if (port == nullptr) return int16_t(text.size() * 7);
  SetPort_Gfx(port);
  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(kFontSize);
  TextFace_Gfx(style);
  const int16_t w = TextWidth_Gfx(text.data(), 0, int16_t(std::min<size_t>(text.size(), 32767)));
  SetPort_Gfx(saved);
  return w;
}

// How a command key reads on this platform: Ctrl is the command key.
std::string KeyLabel(char cmd) {
  const unsigned char c = static_cast<unsigned char>(cmd);
  if (c < 0x20) return std::string();
  return std::string("Ctrl+") + char(std::toupper(c));
}

int16_t ItemHeight(const Item& item) { return IsSeparator(item) ? kSeparatorHeight : kItemHeight; }

int16_t MenuHeight(const Menu& m) {
  int32_t h = 2;
  for (const Item& it : m.items) h += ItemHeight(it);
  return int16_t(std::min<int32_t>(h, 30000));
}

int16_t MenuWidth(const Menu& m) {
  int32_t w = kMinMenuWidth;
  for (const Item& it : m.items) {
    if (IsSeparator(it)) continue;
    int32_t iw = kMarkColumn + TextWidthOf(it.text, it.style) + 12;
    if (IsHierarchical(it)) {
      iw += kArrowColumn;
    } else if (!KeyLabel(it.cmd).empty()) {
      iw += kKeyGap + TextWidthOf(KeyLabel(it.cmd), 0);
    }
    w = std::max(w, iw);
  }
  return int16_t(std::min<int32_t>(w, 2000));
}

// Top of item `item` relative to the menu's top.
int16_t ItemTop(const Menu& m, int16_t item) {
  int32_t y = 1;
  for (int16_t i = 1; i < item && size_t(i) <= m.items.size(); ++i) y += ItemHeight(m.items[size_t(i) - 1]);
  return int16_t(y);
}


void ScreenSize(int16_t& width, int16_t& height) {
  GfxRect bounds{};
  GetBounds_UiScreen(bounds);
  width = bounds.right;
  height = bounds.bottom;
}

// Keeps a menu's rectangle on the screen and below the bar.
GfxRect PlaceMenu(int16_t top, int16_t left, int16_t width, int16_t height) {
  int16_t sw = 0;
  int16_t sh = 0;
  ScreenSize(sw, sh);
  int32_t t = top;
  int32_t l = left;
  if (l + width > sw) l = sw - width;
  if (l < 0) l = 0;
  if (t + height > sh) t = sh - height;
  if (t < MenuBarHeight_UiMenus) t = MenuBarHeight_UiMenus;
  return GfxRect{int16_t(t), int16_t(l), int16_t(t + height), int16_t(l + width)};
}

// A title's rectangle in the bar, by position.
struct Title {
  UiMenuRef menu;
  GfxRect rect;
};

std::vector<Title> Titles() {
  std::vector<Title> titles;
  int32_t x = kTitleStart;
  for (UiMenuRef r : list.menus) {
    const Menu* m = Find(r);
    if (m == nullptr) continue;
    const int32_t w = TextWidthOf(m->title, 0) + 2 * kTitlePad;
    titles.push_back(Title{r, GfxRect{0, int16_t(std::min<int32_t>(x, 32000)), MenuBarHeight_UiMenus,
                                      int16_t(std::min<int32_t>(x + w, 32000))}});
    x += w;
  }
  return titles;
}

// The menus open while one is tracked: [0] the bar's menu or the popup, then
// each open submenu.
struct OpenMenu {
  UiMenuRef menu;
  GfxRect rect;      // what the screen shows of the menu
  int16_t hot;       // the highlighted item, 0 none
  int16_t scroll;    // the menu's pixels hidden above rect (a menu taller than the screen)
  int16_t height;    // the whole menu's height
};

// A menu taller than the screen shows a strip with an arrow at each end
// where more of it lies; the mouse resting in a strip scrolls it.
bool MoreAbove(const OpenMenu& m) { return m.scroll > 0; }
bool MoreBelow(const OpenMenu& m) { return m.scroll + (m.rect.bottom - m.rect.top) < m.height; }

// The part of rect where items show: without the strips.
int16_t ContentTop(const OpenMenu& m) { return int16_t(m.rect.top + (MoreAbove(m) ? kItemHeight : 0)); }
int16_t ContentBottom(const OpenMenu& m) { return int16_t(m.rect.bottom - (MoreBelow(m) ? kItemHeight : 0)); }
std::vector<OpenMenu> openMenus;

// The screen draws the bar and the open menus through us; we tell it once,
// before the first change it has to show.
void InstallDrawer() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallMenuBarDrawer_UiScreen(MenuBarDrawer{DrawMenuBarInto_UiMenus, DrawOpenMenus_UiMenus});
}

void ScreenChanged() {
  InstallDrawer();
  InvalidateMenuBar_UiScreen();
}

void CloseFrom(size_t level) {
  while (openMenus.size() > level) {
    const UiMenuRef menu = openMenus.back().menu;
    openMenus.pop_back();
    if (hooks.closed != nullptr) hooks.closed(menu);
  }
}

// The screen composes again where open menus were and are (with their shadows).
void MenusChanged(const std::vector<OpenMenu>& before) {
  InstallDrawer();
  const auto invalidate = [](const std::vector<OpenMenu>& menusShown) {
    for (const OpenMenu& m : menusShown) {
      Invalidate_UiScreen(GfxRect{m.rect.top, m.rect.left, int16_t(m.rect.bottom + 1),
                                  int16_t(m.rect.right + 1)});
    }
  };
  invalidate(before);
  invalidate(openMenus);
}

bool HasSystemItems(const Menu& m) {
  return std::any_of(m.items.begin(), m.items.end(), [](const Item& it) { return it.command != 0; });
}

// The system's items of an application menu entering the bar: a line and
// Quit, below the program's own items.
void AddSystemItems(UiMenuRef menu) {
  Menu* m = Find(menu);
  if (m == nullptr || !applicationMenuQuit || m->id != ApplicationMenuID_UiMenus || HasSystemItems(*m)) return;
  if (!m->items.empty()) m->items.push_back(Item{"-", true, NoMark_UiMenus, 0, 0, 0, QuitCommand_UiMenus});
  m->items.push_back(Item{"Quit " + m->title, !commandsOff[QuitCommand_UiMenus], NoMark_UiMenus, 'Q', 0, 0,
                          QuitCommand_UiMenus});
}

void RemoveSystemItems(Menu& m) {
  std::erase_if(m.items, [](const Item& it) { return it.command != 0; });
}

// What choosing an item gives the program: a system command is carried out
// here and gives nothing.
int32_t Chosen(const Menu& m, int16_t item) {
  if (m.items[size_t(item) - 1].command == QuitCommand_UiMenus) {
    PostQuit_UiEvents();
    return 0;
  }
  return Choice(m.id, item);
}

}  // namespace

bool Gestalt_UiMenus(uint32_t selector, int32_t& response) {
  response = 0;
  if (selector != GestaltMenuMgr_UiMenus) return false;
  response = applicationMenuQuit ? GestaltMenuMgrAquaLayout_UiMenus : 0;
  return true;
}

void SetApplicationMenuQuit_UiMenus(bool on) {
  applicationMenuQuit = on;
  for (auto& [ref, m] : menus) {
    if (!InList(list.menus, ref)) continue;
    if (on)
      AddSystemItems(ref);
    else
      RemoveSystemItems(m);
  }
}

namespace {

void SetCommandEnabled(uint32_t command, bool on) {
  commandsOff[command] = !on;
  for (auto& [ref, m] : menus)
    for (Item& it : m.items)
      if (it.command == command && it.text != "-") it.enabled = on;
}

}  // namespace

void EnableMenuCommand_UiMenus(uint32_t command) { SetCommandEnabled(command, true); }

void DisableMenuCommand_UiMenus(uint32_t command) { SetCommandEnabled(command, false); }

bool IsMenuCommandEnabled_UiMenus(uint32_t command) { return !commandsOff[command]; }

// ---------------------------------------------------------------------------
// Menu bar resources and the menu list.

void DefineMenuBar_UiMenus(int16_t mbarID, const std::vector<MenuTemplate>& definition) {
  menuBars[mbarID] = definition;
}

bool GetNewMBar_UiMenus(int16_t mbarID, UiMenuBar& bar) {
  auto it = menuBars.find(mbarID);
  if (it == menuBars.end()) return false;
  bar = UiMenuBar{};
  for (const MenuTemplate& t : it->second) {
    const UiMenuRef r = NewMenu_UiMenus(t.menuID, t.title);
    Menu& m = *Find(r);
    for (const MenuItemTemplate& i : t.items) {
      Item item{i.text, i.enabled, i.mark, i.commandKey, i.style, 0, 0};
      if (i.commandKey == HierarchicalCmd_UiMenus) {
        // As in a menu resource: the mark of a hierarchical item names its submenu.
        item.submenuID = int16_t(static_cast<unsigned char>(i.mark));
        item.mark = NoMark_UiMenus;
      }
      m.items.push_back(item);
    }
    bar.menus.push_back(r);
  }
  return true;
}

void SetMenuBar_UiMenus(const UiMenuBar& bar) {
  list = UiMenuBar{};
  for (UiMenuRef r : bar.menus) {
    if (Find(r) != nullptr && !InList(list.menus, r)) {
      list.menus.push_back(r);
      AddSystemItems(r);
    }
  }
  for (UiMenuRef r : bar.hierarchical) {
    if (Find(r) != nullptr && !InList(list.menus, r) && !InList(list.hierarchical, r)) {
      list.hierarchical.push_back(r);
    }
  }
  if (GetMenuHandle_UiMenus(hilited) == 0) hilited = 0;
  ScreenChanged();
}

UiMenuBar GetMenuBar_UiMenus() { return list; }

void ClearMenuBar_UiMenus() {
  list = UiMenuBar{};
  hilited = 0;
  ScreenChanged();
}

// ---------------------------------------------------------------------------
// Menus.

UiMenuRef NewMenu_UiMenus(int16_t menuID, const std::string& title) {
  const UiMenuRef r = nextRef++;
  menus[r] = Menu{menuID, title, true, {}};
  return r;
}

void DisposeMenu_UiMenus(UiMenuRef menu) {
  if (Find(menu) == nullptr) return;
  // Disposed while tracked (from a hook): it and the menus it opened close.
  for (size_t level = 0; level < openMenus.size(); ++level) {
    if (openMenus[level].menu == menu) {
      const std::vector<OpenMenu> before = openMenus;
      CloseFrom(level);
      MenusChanged(before);
      break;
    }
  }
  const bool shown = InList(list.menus, menu);
  RemoveFromList(menu);
  menus.erase(menu);
  if (shown) ScreenChanged();
}

void InsertMenu_UiMenus(UiMenuRef menu, int16_t beforeID) {
  const Menu* m = Find(menu);
  if (m == nullptr || GetMenuHandle_UiMenus(m->id) != 0) return;
  if (beforeID == InsertHierarchical_UiMenus) {
    list.hierarchical.push_back(menu);
    return;
  }
  auto at = list.menus.end();
  for (auto it = list.menus.begin(); beforeID != 0 && it != list.menus.end(); ++it) {
    if (Find(*it)->id == beforeID) {
      at = it;
      break;
    }
  }
  list.menus.insert(at, menu);
  AddSystemItems(menu);
  ScreenChanged();
}

void DeleteMenu_UiMenus(int16_t menuID) {
  const UiMenuRef r = GetMenuHandle_UiMenus(menuID);
  if (r == 0) return;
  const bool shown = InList(list.menus, r);
  RemoveFromList(r);
  if (hilited == menuID) hilited = 0;
  if (shown) ScreenChanged();
}

UiMenuRef GetMenuHandle_UiMenus(int16_t menuID) { return menuID == 0 ? 0 : ListMenu(menuID); }

int16_t GetMenuID_UiMenus(UiMenuRef menu) {
  const Menu* m = Find(menu);
  return m != nullptr ? m->id : int16_t(0);
}

void SetMenuTitle_UiMenus(UiMenuRef menu, const std::string& title) {
  Menu* m = Find(menu);
  if (m == nullptr) return;
  m->title = title;
  if (InList(list.menus, menu)) ScreenChanged();
}

std::string GetMenuTitle_UiMenus(UiMenuRef menu) {
  const Menu* m = Find(menu);
  return m != nullptr ? m->title : std::string();
}

// ---------------------------------------------------------------------------
// Items.

int16_t CountMenuItems_UiMenus(UiMenuRef menu) {
  const Menu* m = Find(menu);
  return m != nullptr ? int16_t(m->items.size()) : int16_t(0);
}

void AppendMenuItemText_UiMenus(UiMenuRef menu, const std::string& text) {
  InsertMenuItemText_UiMenus(menu, text, 32767);
}

void InsertMenuItemText_UiMenus(UiMenuRef menu, const std::string& text, int16_t afterItem) {
  Menu* m = Find(menu);
  if (m == nullptr || m->items.size() >= 32767) return;
  const size_t at = afterItem < 0 ? 0 : std::min(size_t(afterItem), m->items.size());
  m->items.insert(m->items.begin() + ptrdiff_t(at), Item{text, true, NoMark_UiMenus, 0, 0, 0, 0});
}

void DeleteMenuItem_UiMenus(UiMenuRef menu, int16_t item) {
  Menu* m = Find(menu);
  if (FindItem(menu, item) == nullptr) return;
  m->items.erase(m->items.begin() + (item - 1));
}

void AppendFontNames_UiMenus(UiMenuRef menu) {
  if (Find(menu) == nullptr) return;
  const int16_t n = CountFonts_GfxFonts();
  for (int16_t i = 1; i <= n; ++i) {
    char name[256];
    int16_t number = 0;
    if (GetIndFont_GfxFonts(i, name, 255, number)) AppendMenuItemText_UiMenus(menu, name);
  }
}

void SetMenuItemText_UiMenus(UiMenuRef menu, int16_t item, const std::string& text) {
  Item* it = FindItem(menu, item);
  if (it != nullptr) it->text = text;
}

std::string GetMenuItemText_UiMenus(UiMenuRef menu, int16_t item) {
  const Item* it = FindItem(menu, item);
  return it != nullptr ? it->text : std::string();
}

namespace {

void SetEnabled(UiMenuRef menu, int16_t item, bool on) {
  Menu* m = Find(menu);
  if (m == nullptr) return;
  if (item == 0) {
    m->enabled = on;
    if (InList(list.menus, menu)) ScreenChanged();
    return;
  }
  Item* it = FindItem(menu, item);
  if (it != nullptr) it->enabled = on;
}

}  // namespace

void EnableMenuItem_UiMenus(UiMenuRef menu, int16_t item) { SetEnabled(menu, item, true); }

void DisableMenuItem_UiMenus(UiMenuRef menu, int16_t item) { SetEnabled(menu, item, false); }

bool IsMenuItemEnabled_UiMenus(UiMenuRef menu, int16_t item) {
  const Menu* m = Find(menu);
  if (m == nullptr) return false;
  if (item == 0) return m->enabled;
  const Item* it = FindItem(menu, item);
  return it != nullptr && it->enabled;
}

void CheckMenuItem_UiMenus(UiMenuRef menu, int16_t item, bool checked) {
  SetItemMark_UiMenus(menu, item, checked ? CheckMark_UiMenus : NoMark_UiMenus);
}

void SetItemMark_UiMenus(UiMenuRef menu, int16_t item, char mark) {
  Item* it = FindItem(menu, item);
  if (it == nullptr) return;
  // A hierarchical item's mark is the ID of its submenu.
  if (it->cmd == HierarchicalCmd_UiMenus) {
    it->submenuID = int16_t(static_cast<unsigned char>(mark));
  } else {
    it->mark = mark;
  }
}

char GetItemMark_UiMenus(UiMenuRef menu, int16_t item) {
  const Item* it = FindItem(menu, item);
  if (it == nullptr) return NoMark_UiMenus;
  if (it->cmd == HierarchicalCmd_UiMenus) return char(it->submenuID & 0xFF);
  return it->mark;
}

void SetItemStyle_UiMenus(UiMenuRef menu, int16_t item, uint8_t style) {
  Item* it = FindItem(menu, item);
  if (it != nullptr) it->style = style;
}

uint8_t GetItemStyle_UiMenus(UiMenuRef menu, int16_t item) {
  const Item* it = FindItem(menu, item);
  return it != nullptr ? it->style : uint8_t(0);
}

void SetItemCmd_UiMenus(UiMenuRef menu, int16_t item, char cmd) {
  Item* it = FindItem(menu, item);
  if (it == nullptr) return;
  if (cmd == HierarchicalCmd_UiMenus && it->cmd != HierarchicalCmd_UiMenus) {
    // The mark set so far names the submenu from now on.
    it->submenuID = int16_t(static_cast<unsigned char>(it->mark));
    it->mark = NoMark_UiMenus;
  } else if (cmd != HierarchicalCmd_UiMenus && it->cmd == HierarchicalCmd_UiMenus) {
    it->submenuID = 0;
  }
  it->cmd = cmd;
}

char GetItemCmd_UiMenus(UiMenuRef menu, int16_t item) {
  const Item* it = FindItem(menu, item);
  return it != nullptr ? it->cmd : char(0);
}

void SetMenuItemHierarchicalID_UiMenus(UiMenuRef menu, int16_t item, int16_t submenuID) {
  Item* it = FindItem(menu, item);
  if (it == nullptr) return;
  if (submenuID != 0) {
    it->cmd = HierarchicalCmd_UiMenus;
    it->mark = NoMark_UiMenus;
  } else if (it->cmd == HierarchicalCmd_UiMenus) {
    it->cmd = 0;
  }
  it->submenuID = submenuID;
}

int16_t GetMenuItemHierarchicalID_UiMenus(UiMenuRef menu, int16_t item) {
  const Item* it = FindItem(menu, item);
  return it != nullptr && it->cmd == HierarchicalCmd_UiMenus ? it->submenuID : int16_t(0);
}

// ---------------------------------------------------------------------------
// Command keys and highlighting.

namespace {

// The bar menu under which a menu of the list is reached: itself, or the bar
// menu whose item (or its submenus' items) opens it.
int16_t BarAncestor(int16_t menuID, int depth) {
  if (depth > 16) return 0;
  for (UiMenuRef r : list.menus) {
    if (Find(r)->id == menuID) return menuID;
  }
  for (UiMenuRef r : list.menus) {
    for (const Item& it : Find(r)->items) {
      if (IsHierarchical(it) && it.submenuID == menuID) return Find(r)->id;
    }
  }
  for (UiMenuRef r : list.hierarchical) {
    for (const Item& it : Find(r)->items) {
      if (IsHierarchical(it) && it.submenuID == menuID) return BarAncestor(Find(r)->id, depth + 1);
    }
  }
  return 0;
}

}  // namespace

int32_t MenuKey_UiMenus(char ch) {
  if (ch == 0 || ModalDepth_UiResponder() > 0) return 0;
  const int key = std::toupper(static_cast<unsigned char>(ch));
  if (key < 0x20) return 0;
  std::vector<UiMenuRef> order = list.menus;
  order.insert(order.end(), list.hierarchical.begin(), list.hierarchical.end());
  for (UiMenuRef r : order) {
    const Menu& m = *Find(r);
    for (size_t i = 0; i < m.items.size(); ++i) {
      const Item& it = m.items[i];
      if (static_cast<unsigned char>(it.cmd) < 0x20) continue;
      if (std::toupper(static_cast<unsigned char>(it.cmd)) != key || !Choosable(m, it)) continue;
      const int16_t bar = BarAncestor(m.id, 0);
      // A popup menu that no bar menu opens is not reached by keys.
      if (bar == 0) continue;
      if (it.command != 0) return Chosen(m, int16_t(i + 1));
      HiliteMenu_UiMenus(bar);
      return Choice(m.id, int16_t(i + 1));
    }
  }
  return 0;
}

void HiliteMenu_UiMenus(int16_t menuID) {
  const int16_t next = (menuID != 0 && InList(list.menus, GetMenuHandle_UiMenus(menuID))) ? menuID : 0;
  if (next == hilited) return;
  hilited = next;
  ScreenChanged();
}

int16_t HilitedMenu_UiMenus() { return hilited; }

bool TitleRect_UiMenus(int16_t menuID, GfxRect& rect) {
  for (const Title& t : Titles()) {
    if (Find(t.menu)->id == menuID) {
      rect = t.rect;
      return true;
    }
  }
  return false;
}

void SetTrackingHooks_UiMenus(const MenuTrackingHooks& h) { hooks = h; }

// ---------------------------------------------------------------------------
// Drawing.

namespace {

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kGrey{0x8000, 0x8000, 0x8000};

// The drawing state of the caller's port, put back when we are done.
struct SavedPortState {
  GfxPenState pen;
  RGBColor fore;
  RGBColor back;
  int16_t font;
  uint8_t face;
  int16_t mode;
  int16_t size;
};

SavedPortState SaveState() {
  SavedPortState s{};
  GfxPort* port = GetPort_Gfx();
  GetPenState_Gfx(s.pen);
  GetForeColor_Gfx(s.fore);
  GetBackColor_Gfx(s.back);
  if (port != nullptr) {
    s.font = port->txFont;
    s.face = port->txFace;
    s.mode = port->txMode;
    s.size = port->txSize;
  }
  return s;
}

void RestoreState(const SavedPortState& s) {
  SetPenState_Gfx(s.pen);
  RGBForeColor_Gfx(s.fore);
  RGBBackColor_Gfx(s.back);
  TextFont_Gfx(s.font);
  TextFace_Gfx(s.face);
  TextMode_Gfx(s.mode);
  TextSize_Gfx(s.size);
}

void DrawString(const std::string& text, int16_t h, int16_t v) {
  MoveTo_Gfx(h, v);
  DrawText_Gfx(text.data(), 0, int16_t(std::min<size_t>(text.size(), 32767)));
}

void DrawCheck(int16_t h, int16_t v) {
  PenSize_Gfx(2, 2);
  MoveTo_Gfx(h, int16_t(v - 5));
  LineTo_Gfx(int16_t(h + 3), int16_t(v - 1));
  LineTo_Gfx(int16_t(h + 9), int16_t(v - 10));
  PenSize_Gfx(1, 1);
}

void PaintTriangle(int16_t h, int16_t v, bool pointingRight) {
  GfxPolygon* poly = OpenPoly_Gfx();
  if (poly == nullptr) return;
  if (pointingRight) {
    MoveTo_Gfx(h, int16_t(v - 9));
    LineTo_Gfx(int16_t(h + 5), int16_t(v - 5));
    LineTo_Gfx(h, int16_t(v - 1));
    LineTo_Gfx(h, int16_t(v - 9));
  } else {  // a diamond
    MoveTo_Gfx(int16_t(h + 4), int16_t(v - 10));
    LineTo_Gfx(int16_t(h + 8), int16_t(v - 5));
    LineTo_Gfx(int16_t(h + 4), v);
    LineTo_Gfx(h, int16_t(v - 5));
    LineTo_Gfx(int16_t(h + 4), int16_t(v - 10));
  }
  ClosePoly_Gfx();
  PaintPoly_Gfx(*poly);
  KillPoly_Gfx(poly);
}

// The arrow of a scroll strip, centred on (h, v), pointing up or down.
void PaintArrow(int16_t h, int16_t v, bool up) {
  GfxPolygon* poly = OpenPoly_Gfx();
  if (poly == nullptr) return;
  const int16_t tip = int16_t(up ? v - 3 : v + 3);
  const int16_t base = int16_t(up ? v + 3 : v - 3);
  MoveTo_Gfx(h, tip);
  LineTo_Gfx(int16_t(h + 5), base);
  LineTo_Gfx(int16_t(h - 5), base);
  LineTo_Gfx(h, tip);
  ClosePoly_Gfx();
  PaintPoly_Gfx(*poly);
  KillPoly_Gfx(poly);
}

void DrawMark(char mark, int16_t h, int16_t baseline) {
  switch (mark) {
    case NoMark_UiMenus: return;
    case CheckMark_UiMenus: DrawCheck(h, baseline); return;
    case DiamondMark_UiMenus: PaintTriangle(h, baseline, false); return;
    case CommandMark_UiMenus: DrawString("Ctrl", h, baseline); return;
    default: DrawString(std::string(1, mark), h, baseline); return;
  }
}

void DrawMenu(const OpenMenu& open) {
  const Menu* m = Find(open.menu);
  if (m == nullptr) return;
  const GfxRect r = open.rect;
  RGBForeColor_Gfx(kBlack);
  RGBBackColor_Gfx(kWhite);
  EraseRect_Gfx(r);
  FrameRect_Gfx(r);
  // A one-pixel shadow to the right and below.
  MoveTo_Gfx(r.right, int16_t(r.top + 2));
  LineTo_Gfx(r.right, r.bottom);
  LineTo_Gfx(int16_t(r.left + 2), r.bottom);
  const int16_t middle = int16_t((r.left + r.right) / 2);
  if (MoreAbove(open)) PaintArrow(middle, int16_t(r.top + kItemHeight / 2), true);
  if (MoreBelow(open)) PaintArrow(middle, int16_t(r.bottom - kItemHeight / 2), false);
  const int16_t shownTop = ContentTop(open);
  const int16_t shownBottom = ContentBottom(open);
  int16_t y = int16_t(r.top + 1 - open.scroll);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    const int16_t h = ItemHeight(it);
    // Only whole rows inside the strips are drawn.
    if (y < shownTop || y + h > shownBottom) {
      y = int16_t(y + h);
      continue;
    }
    if (IsSeparator(it)) {
      RGBForeColor_Gfx(kGrey);
      MoveTo_Gfx(int16_t(r.left + 1), int16_t(y + h / 2));
      LineTo_Gfx(int16_t(r.right - 2), int16_t(y + h / 2));
      y = int16_t(y + h);
      continue;
    }
    const bool usable = m->enabled && it.enabled;
    const bool hot = usable && open.hot == int16_t(i + 1);
    const GfxRect row{y, int16_t(r.left + 1), int16_t(y + h), int16_t(r.right - 1)};
    if (hot) {
      RGBForeColor_Gfx(kBlack);
      PaintRect_Gfx(row);
    }
    RGBForeColor_Gfx(hot ? kWhite : (usable ? kBlack : kGrey));
    const int16_t baseline = int16_t(y + 13);
    TextFace_Gfx(it.style);
    DrawString(it.text, int16_t(r.left + kMarkColumn), baseline);
    TextFace_Gfx(0);
    if (!IsHierarchical(it)) DrawMark(it.mark, int16_t(r.left + 4), baseline);
    if (IsHierarchical(it)) {
      PaintTriangle(int16_t(r.right - 12), baseline, true);
    } else {
      const std::string key = KeyLabel(it.cmd);
      if (!key.empty()) {
        DrawString(key, int16_t(r.right - 8 - TextWidthOf(key, 0)), baseline);
      }
    }
    y = int16_t(y + h);
  }
}

}  // namespace

void DrawMenuBarInto_UiMenus(const GfxRect& bar) {
  if (GetPort_Gfx() == nullptr) return;
  const SavedPortState saved = SaveState();
  PenNormal_Gfx();
  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(kFontSize);
  TextFace_Gfx(0);
  TextMode_Gfx(SrcOr_Gfx);
  RGBForeColor_Gfx(kBlack);
  RGBBackColor_Gfx(kWhite);
  EraseRect_Gfx(bar);
  MoveTo_Gfx(bar.left, int16_t(bar.bottom - 1));
  LineTo_Gfx(int16_t(bar.right - 1), int16_t(bar.bottom - 1));
  for (const Title& t : Titles()) {
    const Menu& m = *Find(t.menu);
    GfxRect r = t.rect;
    OffsetRect_Gfx(r, bar.left, bar.top);
    r.bottom = int16_t(r.bottom - 1);
    const bool on = m.id == hilited;
    if (on) {
      RGBForeColor_Gfx(kBlack);
      PaintRect_Gfx(r);
    }
    RGBForeColor_Gfx(on ? kWhite : (m.enabled ? kBlack : kGrey));
    DrawString(m.title, int16_t(r.left + kTitlePad), int16_t(bar.top + 14));
  }
  RestoreState(saved);
}

void DrawOpenMenus_UiMenus() {
  if (GetPort_Gfx() == nullptr || openMenus.empty()) return;
  const SavedPortState saved = SaveState();
  PenNormal_Gfx();
  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(kFontSize);
  TextFace_Gfx(0);
  TextMode_Gfx(SrcOr_Gfx);
  for (const OpenMenu& open : openMenus) DrawMenu(open);
  RestoreState(saved);
}

// ---------------------------------------------------------------------------
// Tracking: the open menus follow the mouse; the release chooses.

namespace {

void Open(UiMenuRef menu, int16_t top, int16_t left) {
  const Menu& m = *Find(menu);
  const int16_t height = MenuHeight(m);
  int16_t sw = 0;
  int16_t sh = 0;
  ScreenSize(sw, sh);
  OpenMenu open{menu, PlaceMenu(top, left, MenuWidth(m), height), 0, 0, height};
  if (height > sh - MenuBarHeight_UiMenus) {
    // Taller than the screen: the items stay where they were asked for (a
    // popup's current item under the mouse) and the rest scrolls into view.
    const int32_t shownTop = std::max<int32_t>(top, MenuBarHeight_UiMenus);
    const int32_t shownBottom = std::min<int32_t>(int32_t(top) + height, sh);
    if (shownBottom - shownTop >= 3 * kItemHeight) {
      open.rect.top = int16_t(shownTop);
      open.rect.bottom = int16_t(shownBottom);
      open.scroll = int16_t(shownTop - top);
    } else {
      open.rect.top = MenuBarHeight_UiMenus;
      open.rect.bottom = sh;
    }
  }
  openMenus.push_back(open);
  if (hooks.opening != nullptr) hooks.opening(menu);
}

const Title* TitleUnder(const std::vector<Title>& titles, GfxPoint p) {
  for (const Title& t : titles) {
    if (p.h >= t.rect.left && p.h < t.rect.right) return &t;
  }
  return nullptr;
}

bool Inside(const GfxRect& r, GfxPoint p) {
  return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

// The item of an open menu under the global point p; 0 when none, also in a
// scroll strip or on an item the strips hide in part.
int16_t ItemAt(const Menu& m, const OpenMenu& open, GfxPoint p) {
  if (!Inside(open.rect, p)) return 0;
  const int32_t top = ContentTop(open);
  const int32_t bottom = ContentBottom(open);
  int32_t y = open.rect.top + 1 - open.scroll;
  for (size_t i = 0; i < m.items.size(); ++i) {
    const int16_t h = ItemHeight(m.items[i]);
    if (p.v >= y && p.v < y + h) return y >= top && y + h <= bottom ? int16_t(i + 1) : int16_t(0);
    y += h;
  }
  return 0;
}

// Moves an open menu's items by `pixels` (positive: toward its end), as far
// as it goes; answers whether it moved.
bool ScrollBy(OpenMenu& open, int32_t pixels) {
  const int32_t most = std::max(0, open.height - (open.rect.bottom - open.rect.top));
  const int16_t scroll = int16_t(std::clamp<int32_t>(open.scroll + pixels, 0, most));
  if (scroll == open.scroll) return false;
  open.scroll = scroll;
  open.hot = 0;
  return true;
}

// Scrolls an open menu by one row when p rests in one of its strips, or lies
// beyond its top or bottom edge within its columns (a drag past the screen's
// edge); answers whether it moved.
bool ScrollAt(OpenMenu& open, GfxPoint p) {
  if (p.h < open.rect.left || p.h >= open.rect.right) return false;
  if (MoreAbove(open) && p.v < ContentTop(open)) return ScrollBy(open, -kItemHeight);
  if (MoreBelow(open) && p.v >= ContentBottom(open)) return ScrollBy(open, kItemHeight);
  return false;
}

// Scrolls an open menu so that the whole of its item shows between its strips.
void ShowItem(OpenMenu& open, const Menu& m, int16_t item) {
  const int32_t rows = open.rect.bottom - open.rect.top;
  const int32_t most = std::max(0, open.height - rows);
  const int32_t top = ItemTop(m, item);
  const int32_t bottom = top + ItemHeight(m.items[size_t(item) - 1]);
  int32_t scroll = open.scroll;
  if (open.rect.top - scroll + top < ContentTop(open)) {
    // Its top just below the upper strip, or all the way up.
    scroll = top - kItemHeight;
    if (scroll <= 0) scroll = 0;
  } else if (open.rect.top - scroll + bottom > ContentBottom(open)) {
    scroll = bottom - (rows - kItemHeight);
    if (scroll >= most) scroll = most;
  }
  open.scroll = int16_t(std::clamp<int32_t>(scroll, 0, most));
}

// An item the arrow keys stop at.
bool Reachable(const Menu& m, const Item& item) { return m.enabled && item.enabled && !IsSeparator(item); }

// The item an arrow key moves the highlight of an open menu to (0: none):
// the next or previous one it stops at; from none, the first or last of those
// shown whole.
int16_t ArrowTarget(const OpenMenu& open, const Menu& m, bool down) {
  const int16_t count = int16_t(m.items.size());
  auto shown = [&](int16_t i) {
    const int32_t top = open.rect.top - open.scroll + ItemTop(m, i);
    return top >= ContentTop(open) && top + ItemHeight(m.items[size_t(i) - 1]) <= ContentBottom(open);
  };
  if (open.hot == 0) {
    for (int16_t k = 0; k < count; ++k) {
      const int16_t i = down ? int16_t(k + 1) : int16_t(count - k);
      if (Reachable(m, m.items[size_t(i) - 1]) && shown(i)) return i;
    }
    return 0;
  }
  for (int16_t i = int16_t(open.hot + (down ? 1 : -1)); i >= 1 && i <= count; i = int16_t(i + (down ? 1 : -1))) {
    if (Reachable(m, m.items[size_t(i) - 1])) return i;
  }
  return open.hot;
}

// The deepest open menu under p; -1 when none.
int32_t LevelUnder(GfxPoint p) {
  for (size_t l = openMenus.size(); l-- > 0;) {
    if (Inside(openMenus[l].rect, p)) return int32_t(l);
  }
  return -1;
}

// The item the mouse moved onto, reported once the screen shows it.
std::pair<UiMenuRef, int16_t> pendingTarget{0, 0};

void ReportTarget() {
  const auto [menu, item] = pendingTarget;
  pendingTarget = {0, 0};
  if (menu != 0 && hooks.targetItem != nullptr) hooks.targetItem(menu, item);
}

// Follows the mouse to p. Answers whether anything shown changed.
bool Hover(bool barMode, GfxPoint p) {
  if (barMode && p.v >= 0 && p.v < MenuBarHeight_UiMenus) {
    const std::vector<Title> titles = Titles();
    const Title* t = TitleUnder(titles, p);
    const UiMenuRef under = t != nullptr ? t->menu : 0;
    const UiMenuRef open = openMenus.empty() ? 0 : openMenus[0].menu;
    if (under == open) return false;
    CloseFrom(0);
    hilited = under != 0 ? Find(under)->id : int16_t(0);
    if (under != 0) Open(under, MenuBarHeight_UiMenus, t->rect.left);
    return true;
  }
  const int32_t level = LevelUnder(p);
  if (level < 0) {
    if (openMenus.empty() || openMenus.back().hot == 0) return false;
    openMenus.back().hot = 0;
    return true;
  }
  OpenMenu& at = openMenus[size_t(level)];
  const Menu& m = *Find(at.menu);
  const int16_t item = ItemAt(m, at, p);
  bool changed = false;
  UiMenuRef submenu = 0;
  if (item != 0) {
    const Item& it = m.items[size_t(item) - 1];
    if (IsHierarchical(it) && m.enabled && it.enabled) submenu = ListMenu(it.submenuID);
  }
  const bool submenuShown =
      submenu != 0 && openMenus.size() > size_t(level) + 1 && openMenus[size_t(level) + 1].menu == submenu;
  if (!submenuShown && openMenus.size() > size_t(level) + 1) {
    CloseFrom(size_t(level) + 1);
    changed = true;
  }
  OpenMenu& here = openMenus[size_t(level)];
  if (here.hot != item) {
    here.hot = item;
    changed = true;
    if (item != 0 && !IsSeparator(m.items[size_t(item) - 1])) pendingTarget = {here.menu, item};
  }
  if (submenu != 0 && !submenuShown && openMenus.size() == size_t(level) + 1) {
    const OpenMenu& parent = openMenus[size_t(level)];
    Open(submenu, int16_t(parent.rect.top - parent.scroll + ItemTop(m, item) - 1), int16_t(parent.rect.right - 2));
    changed = true;
  }
  return changed;
}

// Whether p lies on an item that opens a submenu (enabled, its submenu in
// the list).
bool OpensSubmenuAt(GfxPoint p) {
  const int32_t level = LevelUnder(p);
  if (level < 0) return false;
  const OpenMenu& at = openMenus[size_t(level)];
  const Menu& m = *Find(at.menu);
  const int16_t item = ItemAt(m, at, p);
  if (item == 0) return false;
  const Item& it = m.items[size_t(item) - 1];
  return IsHierarchical(it) && m.enabled && it.enabled && ListMenu(it.submenuID) != 0;
}

// What a release at p chooses.
int32_t Release(GfxPoint p) {
  const int32_t level = LevelUnder(p);
  if (level < 0) return 0;
  const OpenMenu& at = openMenus[size_t(level)];
  const Menu& m = *Find(at.menu);
  const int16_t item = ItemAt(m, at, p);
  if (item == 0 || !Choosable(m, m.items[size_t(item) - 1])) return 0;
  return Chosen(m, item);
}

}  // namespace

// ---------------------------------------------------------------------------
// The tracking loops.

namespace {

// How long tracking waits for the mouse before it looks for a quit request,
// which closes an open menu (nobody may be left to click it away).
constexpr double QuitCheckSeconds = 0.25;
// A menu scrolls one row this often while the mouse rests in a strip.
constexpr double ScrollSeconds = 0.05;
// How far (pixels, each way) a hand may move between press and release of
// what is still a click.
constexpr int32_t ClickSlop = 3;

bool AnyScrolls() {
  return std::any_of(openMenus.begin(), openMenus.end(),
                     [](const OpenMenu& m) { return MoreAbove(m) || MoreBelow(m); });
}

// Scrolls the deepest open menu under p while p rests in one of its strips,
// or the deepest one p lies above or below (a submenu of it closes: its
// parent row moved away).
bool ScrollUnder(GfxPoint p) {
  int32_t level = LevelUnder(p);
  if (level < 0) {
    for (size_t l = openMenus.size(); l-- > 0 && level < 0;) {
      const GfxRect& r = openMenus[l].rect;
      if (p.h >= r.left && p.h < r.right && (p.v < r.top || p.v >= r.bottom)) level = int32_t(l);
    }
  }
  if (level < 0 || !ScrollAt(openMenus[size_t(level)], p)) return false;
  CloseFrom(size_t(level) + 1);
  return true;
}

// How many rows one notch of the wheel scrolls a menu.
constexpr int32_t WheelRows = 3;

// The wheel scrolls the deepest open menu under p, or the deepest one open.
bool Wheel(GfxPoint p, int32_t notches) {
  if (openMenus.empty()) return false;
  int32_t level = LevelUnder(p);
  if (level < 0) level = int32_t(openMenus.size()) - 1;
  if (!ScrollBy(openMenus[size_t(level)], notches * WheelRows * kItemHeight)) return false;
  CloseFrom(size_t(level) + 1);
  return true;
}

// The up and down arrows move the highlight in the deepest open menu, which
// scrolls to show it; answers whether anything shown changed.
bool Arrow(bool down) {
  if (openMenus.empty()) return false;
  OpenMenu& open = openMenus.back();
  const Menu& m = *Find(open.menu);
  const int16_t item = ArrowTarget(open, m, down);
  if (item == 0 || item == open.hot) return false;
  open.hot = item;
  ShowItem(open, m, item);
  pendingTarget = {open.menu, item};
  return true;
}

// What Return or Enter chooses: the highlighted item of the deepest open
// menu (0: none, which closes the menus as well).
int32_t KeyChoice() {
  if (openMenus.empty()) return 0;
  const OpenMenu& open = openMenus.back();
  const Menu& m = *Find(open.menu);
  if (open.hot == 0 || !Choosable(m, m.items[size_t(open.hot) - 1])) return 0;
  return Chosen(m, open.hot);
}

// The bar menu whose title lies under p (in the bar); 0 when none.
UiMenuRef TitleMenuAt(GfxPoint p) {
  if (p.v < 0 || p.v >= MenuBarHeight_UiMenus) return 0;
  const std::vector<Title> titles = Titles();
  const Title* t = TitleUnder(titles, p);
  return t != nullptr ? t->menu : 0;
}

int32_t Track(bool barMode, GfxPoint start) {
  KeepWheel_UiEvents(true);
  std::vector<OpenMenu> before = openMenus;
  int16_t lit = hilited;
  Hover(barMode, start);
  MenusChanged(before);
  if (hilited != lit) ScreenChanged();
  ReportTarget();
  int32_t result = 0;
  // A click on a title keeps its menu open: `sticky` once the press that
  // opened it was released on its title before the mouse reached an item.
  // A popup opens under the pressed point, so a click there keeps it open as
  // well: the press released before the mouse left that point.
  bool sticky = false;
  bool reachedItem = false;
  bool leftStart = false;
  // Resting in a strip scrolls only where the mouse went: after the wheel or
  // a key has scrolled, the strip that appears under a still pointer (a popup
  // opened on its first row) must not scroll the menu back.
  bool restScrolls = true;
  UiMenuRef stickyMenu = 0;
  // Where a release on an item with a submenu kept the menus open; a second
  // release there with no movement between (headless: the input has run out)
  // closes them as any other click does.
  constexpr GfxPoint nowhere{-32768, -32768};
  GfxPoint keptAt = nowhere;
  GfxPoint last = start;
  auto nearStart = [&start](GfxPoint p) {
    return std::abs(p.h - start.h) <= ClickSlop && std::abs(p.v - start.v) <= ClickSlop;
  };
  for (;;) {
    GfxPoint p{};
    uint16_t modifiers = 0;
    int32_t detail = 0;
    const int16_t what =
        TrackMenuInput_UiEvents(p, modifiers, AnyScrolls() ? ScrollSeconds : QuitCheckSeconds, detail);
    if (what == TrackingUserCancelled_UiEvents) break;
    if (what == TrackingWheel_UiEvents) {
      restScrolls = false;
      before = openMenus;
      if (Wheel(p, detail)) {
        Hover(barMode, p);
        MenusChanged(before);
        ReportTarget();
      }
      continue;
    }
    if (what == TrackingKey_UiEvents) {
      const uint8_t code = uint8_t((uint32_t(detail) & KeyCodeMask_UiEvents) >> 8);
      if (code != KeyUpArrow_UiEvents && code != KeyDownArrow_UiEvents) {
        result = KeyChoice();
        break;
      }
      restScrolls = false;
      before = openMenus;
      if (Arrow(code == KeyDownArrow_UiEvents)) {
        reachedItem = true;
        MenusChanged(before);
        ReportTarget();
      }
      continue;
    }
    if (what == TrackingTimedOut_UiEvents) {
      if (QuitPending_UiEvents()) break;
      before = openMenus;
      if (restScrolls && ScrollUnder(last)) {
        Hover(barMode, last);
        MenusChanged(before);
      }
      continue;
    }
    last = p;
    if (what == TrackingMouseUp_UiEvents) {
      if (!barMode && !sticky && !leftStart && nearStart(p)) {
        sticky = true;
        continue;
      }
      const UiMenuRef title = barMode ? TitleMenuAt(p) : 0;
      const UiMenuRef open = openMenus.empty() ? 0 : openMenus[0].menu;
      if (title != 0 && title == open && !sticky && !reachedItem) {
        sticky = true;
        stickyMenu = open;
        continue;
      }
      // Open by a click: a press and release on another title opens that
      // one instead; on the open menu's title it closes it.
      if (sticky && title != 0 && title == open && title != stickyMenu) {
        stickyMenu = open;
        continue;
      }
      // A release on an item with a submenu chooses nothing: the submenu
      // shows (also for a click that came without the mouse moving there)
      // and stays open for the next click to choose in it.
      if (title == 0 && (p.h != keptAt.h || p.v != keptAt.v) && OpensSubmenuAt(p)) {
        before = openMenus;
        if (Hover(barMode, p)) MenusChanged(before);
        ReportTarget();
        sticky = true;
        stickyMenu = openMenus[0].menu;
        reachedItem = true;
        keptAt = p;
        continue;
      }
      result = title != 0 ? 0 : Release(p);
      break;
    }
    if (what != TrackingMouseDragged_UiEvents && what != TrackingMouseMoved_UiEvents) continue;
    keptAt = nowhere;
    if (!nearStart(p)) leftStart = true;
    restScrolls = true;
    before = openMenus;
    lit = hilited;
    // Each movement inside a strip scrolls too, as resting there does.
    const bool scrolled = ScrollUnder(p);
    if (Hover(barMode, p) || scrolled) MenusChanged(before);
    if (hilited != lit) ScreenChanged();
    // The mouse moving with the button up changes the open menu by itself.
    if (sticky && what == TrackingMouseMoved_UiEvents && !openMenus.empty()) stickyMenu = openMenus[0].menu;
    for (const OpenMenu& m : openMenus)
      if (m.hot != 0) reachedItem = true;
    ReportTarget();
  }
  KeepWheel_UiEvents(false);
  before = openMenus;
  CloseFrom(0);
  MenusChanged(before);
  if (barMode) {
    // The chosen menu's title stays lit until the command has run.
    hilited = result != 0 ? BarAncestor(int16_t(uint32_t(result) >> 16), 0) : int16_t(0);
    ScreenChanged();
  }
  return result;
}

}  // namespace

int32_t MenuSelect_UiMenus(GfxPoint start) {
  if (ModalDepth_UiResponder() > 0 || !openMenus.empty()) return 0;
  return Track(true, start);
}

int32_t PopUpMenuSelect_UiMenus(UiMenuRef menu, int16_t top, int16_t left, int16_t popUpItem) {
  const Menu* m = Find(menu);
  if (m == nullptr || !openMenus.empty()) return 0;
  // The item given lies under the point, as far as the screen allows.
  const int16_t item = (popUpItem >= 1 && size_t(popUpItem) <= m->items.size()) ? popUpItem : int16_t(1);
  Open(menu, int16_t(top - ItemTop(*m, item)), left);
  // A click is told by where the press was made, not by where the pointer is
  // now: a quick drag read late finds the pointer on its entry already, and
  // its release there chooses.
  GfxPoint start{};
  if (!LastPress_UiEvents(start))
    GetGlobalMouse_UiEvents(start);
  return Track(false, start);
}

void DrawMenuBar_UiMenus() { ScreenChanged(); }
