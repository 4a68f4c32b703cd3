#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiScreen.h"

// The menus: the menu bar and its menus and items, choosing by a click tracked
// through the event stream, by a popup or by a command key. A choice is the
// menu ID in the high word and the item in the low word, 0 for none. Texts are
// Mac OS Roman.

// A menu; 0 is none. A menu lives from NewMenu or GetNewMBar to DisposeMenu,
// whether or not it is in the menu list.
using UiMenuRef = int32_t;

// The menus of a menu bar: those shown in the bar, in order, and the
// hierarchical and popup menus inserted beside them.
struct UiMenuBar {
  std::vector<UiMenuRef> menus;
  std::vector<UiMenuRef> hierarchical;
};

// An item of a menu template: its text is literal ("-" a separator line).
struct MenuItemTemplate {
  std::string text;
  char commandKey;  // 0 none; HierarchicalCmd_UiMenus: the mark holds the submenu's ID
  char mark;        // 0 none
  uint8_t style;    // text face bits of platform/gfx
  bool enabled;
};

struct MenuTemplate {
  int16_t menuID;
  std::string title;
  std::vector<MenuItemTemplate> items;
};

// What happens while a menu is tracked: the menu opens, the mouse moves onto
// one of its items (reported before the choice, so a caller can apply it
// live), the menu closes. Any of them may be NIL.
struct MenuTrackingHooks {
  void (*opening)(UiMenuRef menu);
  void (*targetItem)(UiMenuRef menu, int16_t item);
  void (*closed)(UiMenuRef menu);
};

constexpr char NoMark_UiMenus = 0;
constexpr char CommandMark_UiMenus = 0x11;
constexpr char CheckMark_UiMenus = 0x12;
constexpr char DiamondMark_UiMenus = 0x13;
// The command character of an item that opens a submenu.
constexpr char HierarchicalCmd_UiMenus = 0x1B;
// InsertMenu's "before" for hierarchical and popup menus.
constexpr int16_t InsertHierarchical_UiMenus = -1;
constexpr int16_t MenuBarHeight_UiMenus = MenuBarHeight_UiScreen;
// The application menu: the first menu of the bar, whose title is the
// program's name. The system's own commands live in it.
constexpr int16_t ApplicationMenuID_UiMenus = 1;
// The system's Quit command (in the application menu, Ctrl+Q).
constexpr uint32_t QuitCommand_UiMenus = 0x71756974;  // 'quit'
// Gestalt: the menu manager's features; bit 1 set: the application menu holds
// the system's Quit command.
constexpr uint32_t GestaltMenuMgr_UiMenus = 0x6D656E75;  // 'menu'
constexpr int32_t GestaltMenuMgrAquaLayout_UiMenus = 2;

// Menu bar resources (MBAR): the application defines its bars and their menus;
// GetNewMBar makes new menus from them. A second definition replaces the first.
void DefineMenuBar_UiMenus(int16_t mbarID, const std::vector<MenuTemplate>& menus);
// false (and no menus made) when no bar of that number is defined.
bool GetNewMBar_UiMenus(int16_t mbarID, UiMenuBar& bar);
// The menu list becomes the given one (menus already disposed are left out).
void SetMenuBar_UiMenus(const UiMenuBar& bar);
UiMenuBar GetMenuBar_UiMenus();
// Removes every menu from the menu list (the menus themselves stay).
void ClearMenuBar_UiMenus();

// The system's features by selector (GestaltMenuMgr_UiMenus); false for a
// selector it does not know.
bool Gestalt_UiMenus(uint32_t selector, int32_t& response);
// The system's menu layout. As the later Mac systems do, ours puts Quit into
// the application menu ("Quit " and the menu's title, Ctrl+Q) whenever an
// application menu enters the bar: choosing it posts a quit request
// (PostQuit_UiEvents) and chooses nothing for the program. Off, the older
// layout: no system Quit, the program puts its own into its File menu.
void SetApplicationMenuQuit_UiMenus(bool on);
// The system commands' enabling (QuitCommand_UiMenus), also for a system item
// made later; all are enabled at start.
void EnableMenuCommand_UiMenus(uint32_t command);
void DisableMenuCommand_UiMenus(uint32_t command);
bool IsMenuCommandEnabled_UiMenus(uint32_t command);

// Menus.
UiMenuRef NewMenu_UiMenus(int16_t menuID, const std::string& title);
// Removes the menu from the menu list too; its reference is invalid afterwards.
void DisposeMenu_UiMenus(UiMenuRef menu);
// Puts the menu into the list: before the bar menu of ID beforeID, at the end
// of the bar when there is none (0), or among the hierarchical and popup menus
// (InsertHierarchical_UiMenus). Nothing when a menu of its ID is in the list.
void InsertMenu_UiMenus(UiMenuRef menu, int16_t beforeID);
// Takes the menu of that ID out of the list.
void DeleteMenu_UiMenus(int16_t menuID);
// The menu of that ID in the menu list; 0 when none.
UiMenuRef GetMenuHandle_UiMenus(int16_t menuID);
int16_t GetMenuID_UiMenus(UiMenuRef menu);
void SetMenuTitle_UiMenus(UiMenuRef menu, const std::string& title);
std::string GetMenuTitle_UiMenus(UiMenuRef menu);

// Items are numbered from 1. An invalid menu or item number does nothing and
// queries answer 0, false or "". Item 0 of the enable operations is the whole menu.
int16_t CountMenuItems_UiMenus(UiMenuRef menu);
void AppendMenuItemText_UiMenus(UiMenuRef menu, const std::string& text);
// Inserts after item afterItem (0: at the top; beyond the last: at the end).
void InsertMenuItemText_UiMenus(UiMenuRef menu, const std::string& text, int16_t afterItem);
void DeleteMenuItem_UiMenus(UiMenuRef menu, int16_t item);
// The names of the fonts a font menu lists, appended as items.
void AppendFontNames_UiMenus(UiMenuRef menu);
void SetMenuItemText_UiMenus(UiMenuRef menu, int16_t item, const std::string& text);
std::string GetMenuItemText_UiMenus(UiMenuRef menu, int16_t item);
void EnableMenuItem_UiMenus(UiMenuRef menu, int16_t item);
void DisableMenuItem_UiMenus(UiMenuRef menu, int16_t item);
// An item's own flag; the menu's enabling is asked with item 0.
bool IsMenuItemEnabled_UiMenus(UiMenuRef menu, int16_t item);
void CheckMenuItem_UiMenus(UiMenuRef menu, int16_t item, bool checked);
void SetItemMark_UiMenus(UiMenuRef menu, int16_t item, char mark);
char GetItemMark_UiMenus(UiMenuRef menu, int16_t item);
void SetItemStyle_UiMenus(UiMenuRef menu, int16_t item, uint8_t style);
uint8_t GetItemStyle_UiMenus(UiMenuRef menu, int16_t item);
// The command key; HierarchicalCmd_UiMenus makes the item open the submenu
// whose ID its mark holds.
void SetItemCmd_UiMenus(UiMenuRef menu, int16_t item, char cmd);
char GetItemCmd_UiMenus(UiMenuRef menu, int16_t item);
// The same as command HierarchicalCmd_UiMenus with the ID as mark, for any ID;
// 0 makes the item plain again.
void SetMenuItemHierarchicalID_UiMenus(UiMenuRef menu, int16_t item, int16_t submenuID);
int16_t GetMenuItemHierarchicalID_UiMenus(UiMenuRef menu, int16_t item);

// Choosing. While a modal question is open (UiResponder) the menu bar takes no
// command: MenuSelect and MenuKey answer 0.
// Tracks a mouse press in the menu bar at the global point `start`: the
// release on an enabled item chooses it. A release on the title pressed,
// without the mouse having reached an item, leaves its menu open, as the
// later Mac systems do: the menu follows the moving mouse until the next
// click, which chooses the item under it or, anywhere else, nothing. A release
// on an item with a submenu shows the submenu and leaves the menus open in
// the same way, so that the next click chooses in it. A release anywhere
// else, or Esc, chooses nothing. The chosen menu's title stays highlighted
// until HiliteMenu(0).
int32_t MenuSelect_UiMenus(GfxPoint start);
// The enabled item of an enabled menu in the menu list (submenus included)
// whose command key is `ch` (letters in either case); its title is highlighted.
int32_t MenuKey_UiMenus(char ch);
// Opens the menu with item popUpItem at the global point (left, top) and tracks
// the mouse until the button is released (or Esc), as MenuSelect does. A
// release before the mouse left the point where tracking began (a click)
// leaves the menu open until the next click, which chooses the item under it
// or, anywhere else, nothing.
int32_t PopUpMenuSelect_UiMenus(UiMenuRef menu, int16_t top, int16_t left, int16_t popUpItem);
void SetTrackingHooks_UiMenus(const MenuTrackingHooks& hooks);

// Highlights the title of the bar menu of that ID (0: none).
void HiliteMenu_UiMenus(int16_t menuID);
int16_t HilitedMenu_UiMenus();
// Redraws the menu bar on the screen.
void DrawMenuBar_UiMenus();
// Draws the menu bar into the current port at the bar's rectangle (global
// coordinates), and the menus open while one is tracked: the screen calls these
// when it composes its image.
void DrawMenuBarInto_UiMenus(const GfxRect& bar);
void DrawOpenMenus_UiMenus();
// Where a bar menu's title lies (global); false when the menu is not in the bar.
bool TitleRect_UiMenus(int16_t menuID, GfxRect& rect);
