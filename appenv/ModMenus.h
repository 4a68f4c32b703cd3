#pragma once
#include <cstdint>

#include "platform/ui/UiMenus.h"
#include "runtime/Strings.h"

// The program's menus in a table of its own: every item has an internal name,
// a displayed text, the procedure it runs, its enable and check state, its
// command key and an access level. Every menu choice, by mouse or command
// key, is dispatched through here, so the before-procedure, the cursor and the
// macro recorder see each command the same way.

using ItemProc_ModMenus = void (*)();
using BeforeProc_ModMenusType = bool (*)(int32_t menu, int32_t item);

constexpr int32_t MaxMenus_ModMenus = 40;
constexpr int32_t MaxItems_ModMenus = 31;
constexpr int32_t NameLength_ModMenus = 80;

struct MenuInfo {
  UiMenuRef menu;  // 0: the entry is free
  int16_t itemCount;
  char names[MaxItems_ModMenus + 1][NameLength_ModMenus];  // [0] the menu's internal name
  char texts[MaxItems_ModMenus + 1][NameLength_ModMenus];  // [0] the menu title
  ItemProc_ModMenus procs[MaxItems_ModMenus + 1];
  bool enabled[MaxItems_ModMenus + 1];
  int16_t submenus[MaxItems_ModMenus + 1];
  char keys[MaxItems_ModMenus + 1];
  uint8_t accessLevel[MaxItems_ModMenus + 1];
  uint8_t glpFlag1[MaxItems_ModMenus + 1];
  uint8_t glpFlag2[MaxItems_ModMenus + 1];
  bool checkMark[MaxItems_ModMenus + 1];
  bool active[MaxItems_ModMenus + 1];  // [0] the menu is enabled; else the item is no separator
};

extern MenuInfo Info_ModMenus[MaxMenus_ModMenus + 1];
extern int16_t FileMenu_ModMenus;
extern int16_t EditMenu_ModMenus;
extern int16_t HelpMenu_ModMenus;
extern BeforeProc_ModMenusType BeforeProc_ModMenus;
extern int16_t SelectedMenu_ModMenus;
extern int16_t SelectedItem_ModMenus;
extern uint8_t MinAccessLevel_ModMenus;

// Creation and removal.
void CreateNamedMenu_ModMenus(int16_t& handle, ConstStringRef name, ConstStringRef title);
void CreateMenu_ModMenus(int16_t& handle, ConstStringRef text);
int16_t CreateHelpMenu_ModMenus();
void AppendMenu_ModMenus(int16_t handle);
void AttachMenu_ModMenus(int16_t child, int16_t parent, int16_t item);
void DeleteMenu_ModMenus(int16_t& handle);
void AppendItem_ModMenus(int16_t handle, ConstStringRef text);

// Item properties; an invalid handle, a free entry or an item outside 1..31
// does nothing (queries answer 0, FALSE or the empty text).
void SetItemProc_ModMenus(int16_t handle, int16_t item, ItemProc_ModMenus proc);
void SetItemText_ModMenus(int16_t handle, int16_t item, ConstStringRef text);
void GetItemText_ModMenus(int16_t handle, int16_t item, StringRef text);
void GetItemName_ModMenus(int16_t handle, int16_t item, StringRef text);
void GetMenuName_ModMenus(int16_t handle, StringRef text);
void CheckItem_ModMenus(int16_t handle, int16_t item, bool on);
bool GetItemChecked_ModMenus(int16_t handle, int16_t item);
void EnableItem_ModMenus(int16_t handle, int16_t item, bool on);
void EnableMenu_ModMenus(int16_t handle, bool on);
void SetCommandKey_ModMenus(int16_t handle, int16_t item, char ch);
void GetCommandKey_ModMenus(int16_t handle, int16_t item, char& ch);
int16_t CountItems_ModMenus(int16_t handle);
bool IsHiarchical_ModMenus(int16_t handle, int16_t item);
bool GetItemEnabled_ModMenus(int16_t handle, int16_t item);

// Dispatch and state.
bool DefBeforeProc_ModMenus(int32_t menu, int32_t item);
// A selection: menu ID times 65536 plus the item.
void ProcessMenuCommand_ModMenus(int32_t command);
void ProcessMenuKey_ModMenus(char ch);
bool ExecuteMenuProc_ModMenus(int16_t handle, int16_t item);
bool ExecutingMenuProc_ModMenus();
void AdjustMenus_ModMenus(bool redraw);
void DisableAll_ModMenus(uint8_t& saved, bool keepHelp, bool redraw);
void ReEnableAll_ModMenus(uint8_t& saved, bool redraw);
void AddQuitMenu_ModMenus(ItemProc_ModMenus itemProc, void (*quitProc)());
void MakeMenuName_ModMenus(StringRef name, ConstStringRef text, bool compact);
void ClearMenuProcs_ModMenus();
void InitModule_ModMenus();
