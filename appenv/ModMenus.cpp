/*
 * Keeps every menu in the Info_ModMenus table, indexed by a handle that is also passed as the
 * menu's ID to NewMenu_UiMenus. Index 0 of the names, texts and active arrays stands for the menu
 * itself. Menus are built with CreateMenu_ModMenus, AppendItem_ModMenus and SetItemProc_ModMenus,
 * and AppendMenu_ModMenus or AttachMenu_ModMenus puts them on screen. AdjustMenus_ModMenus copies
 * the table's enable flags, the global enable state and the access level into the UI menus. A
 * selection arrives as one command, is split into handle and item, is checked again by
 * GetItemEnabled_ModMenus and the before-procedure, and then runs the item's procedure.
 */
#include "appenv/ModMenus.h"

#include <string>

#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "platform/gfx/Gfx.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"

// Entries 0 and 1 are never handed out by FreeHandle; a command for menu 1 goes to the About box
// instead.
MenuInfo Info_ModMenus[MaxMenus_ModMenus + 1];
int16_t FileMenu_ModMenus = 0;
int16_t EditMenu_ModMenus = 0;
int16_t HelpMenu_ModMenus = 0;
BeforeProc_ModMenusType BeforeProc_ModMenus = DefBeforeProc_ModMenus;
// Set by ExecuteMenuProc_ModMenus just before a procedure runs, and zeroed at the start of each
// command.
int16_t SelectedMenu_ModMenus = 0;
int16_t SelectedItem_ModMenus = 0;
// An item whose accessLevel exceeds this value stays disabled, both in the UI and for dispatch.
uint8_t MinAccessLevel_ModMenus = 0;

namespace {

// 0 menus normal, 1 all menus disabled except Help, 2 all disabled.
uint8_t EnableState = 0;
// Index of the Quit item in the File menu; -1 when the system puts Quit into
// the application menu (as ours does), 0 before AddQuitMenu.
int16_t QuitItem = 0;
// The system's Quit command may be enabled.
bool QuitItemEnabled = true;
// First own item of an adopted system Help menu and that menu's ID; the
// platform offers none, so our Help menu is an ordinary one (both stay 0).
int16_t FirstHelpItem = 0;
int16_t HelpMenuID = 0;
// True only while an item's procedure runs inside ExecuteMenuProc_ModMenus.
bool InMenuProc = false;

// Handle 1 is skipped because ProcessMenuCommand_ModMenus treats menu 1 as the About entry.
constexpr int16_t FirstOwnHandle = 2;
// A command packs the menu in the high 16 bits and the item in the low 16.
constexpr int32_t MenuCommandFactor = 65536;

// Installed as the procedure of a submenu's parent item, so that Usable counts the item and
// AdjustMenus_ModMenus keeps it enabled.
void EmptyProc() {}

bool ValidHandle(int32_t handle) {
  return handle >= 1 && handle <= MaxMenus_ModMenus && Info_ModMenus[handle].menu != 0;
}

bool ValidItem(int32_t handle, int32_t item) {
  return ValidHandle(handle) && item >= 1 && item <= MaxItems_ModMenus;
}

// Runs from index 0 to MaxItems_ModMenus inclusive because index 0 holds the menu's own name,
// title and active flag.
void ClearEntry(MenuInfo& info) {
  info.menu = 0;
  info.itemCount = 0;
  for (int32_t i = 0; i <= MaxItems_ModMenus; ++i) {
    info.names[i][0] = 0;
    info.texts[i][0] = 0;
    info.procs[i] = nullptr;
    info.enabled[i] = false;
    info.submenus[i] = 0;
    info.keys[i] = 0;
    info.accessLevel[i] = 0;
    info.glpFlag1[i] = 0;
    info.glpFlag2[i] = 1;
    info.checkMark[i] = false;
    info.active[i] = false;
  }
}

// Returns 0 when all entries 2..MaxMenus_ModMenus hold a menu; callers take 0 as failure.
int16_t FreeHandle() {
  for (int16_t h = FirstOwnHandle; h <= MaxMenus_ModMenus; ++h)
    if (Info_ModMenus[h].menu == 0) return h;
  return 0;
}

// The enable rule: on, no separator and, for an item, an access level the
// present login may use. Index 0 is the menu title.
void ApplyEnableRule(int16_t handle, int16_t item, bool on) {
  // Separators have active false, so they stay disabled even when on is true; the title (item 0)
  // skips the access-level test.
  const MenuInfo& info = Info_ModMenus[handle];
  bool enable = on && info.active[item];
  if (item > 0 && info.accessLevel[item] > MinAccessLevel_ModMenus) enable = false;
  if (enable)
    EnableMenuItem_UiMenus(info.menu, item);
  else
    DisableMenuItem_UiMenus(info.menu, item);
}

// An item can run only if it is enabled, is no separator and has a procedure, so a non-null procs
// entry is guaranteed before a call.
bool Usable(const MenuInfo& info, int16_t item) {
  return info.enabled[item] && info.active[item] && info.procs[item] != nullptr;
}

// Copies exactly the counted length, not up to a terminator.
std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

}  // namespace

// Skips leading blanks and tabs and stops at '(', ':' or a tab. Compact form also drops spaces and
// the listed punctuation; the plain form trims trailing spaces. For "  Save As... (S)", the plain
// form gives "Save As..." and the compact form gives "SaveAs".
void MakeMenuName_ModMenus(StringRef name, ConstStringRef text, bool compact) {
  const int32_t length = Length_Strings(text);
  int32_t i = 0;
  while (i < length && (text.Chars[i] == ' ' || text.Chars[i] == '\t')) ++i;
  std::string out;
  for (; i < length; ++i) {
    const char ch = text.Chars[i];
    if (ch == '(' || ch == ':' || ch == '\t') break;
    if (compact) {
      switch (ch) {
        case ' ': case '"': case '\'': case '+': case '.': case '=': case '[': case ']': case '_':
          continue;
        default:
          break;
      }
    }
    out.push_back(ch);
  }
  if (!compact)
    while (!out.empty() && out.back() == ' ') out.pop_back();
  Assign_Strings(name, ConstStringRef(out.c_str(), int32_t(out.size())));
}

void InitModule_ModMenus() {
  // Resets the whole table, including entry 0, and every module variable below to its start value.
  for (auto& info : Info_ModMenus) ClearEntry(info);
  FileMenu_ModMenus = 0;
  EditMenu_ModMenus = 0;
  HelpMenu_ModMenus = 0;
  BeforeProc_ModMenus = DefBeforeProc_ModMenus;
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  MinAccessLevel_ModMenus = 0;
  EnableState = 0;
  QuitItem = 0;
  QuitItemEnabled = true;
  FirstHelpItem = 0;
  HelpMenuID = 0;
  InMenuProc = false;
}

void ClearMenuProcs_ModMenus() {
  // Clears only the table; the File, Edit and Help handles and the enable state keep their values.
  for (auto& info : Info_ModMenus) ClearEntry(info);
}

bool DefBeforeProc_ModMenus(int32_t, int32_t) { return true; }

void CreateNamedMenu_ModMenus(int16_t& handle, ConstStringRef name, ConstStringRef title) {
  // On any failure the caller gets handle 0 and the entry is left free.
  handle = FreeHandle();
  if (handle == 0) return;
  MenuInfo& info = Info_ModMenus[handle];
  MakeMenuName_ModMenus(info.names[0], name, CombinedNames_MacEnv);
  Assign_Strings(info.texts[0], title);
  // A clash with another menu's internal name is only reported on the terminal; the menu is still
  // created.
  for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
    if (h == handle || Info_ModMenus[h].menu == 0) continue;
    if (Equal_Strings(title, Info_ModMenus[h].names[0])) {
      WriteString_TermIO(title);
      WriteString_TermIO(" is already used as menu[");
      WriteInt_TermIO(h, 0);
      WriteString_TermIO("].");
      WriteLn_TermIO();
    }
  }
  info.menu = NewMenu_UiMenus(handle, Text(title));
  // The title and name are undone so that the entry stays free (menu 0) and FreeHandle can give it
  // out again.
  if (info.menu == 0) {
    handle = 0;
    info.texts[0][0] = 0;
    info.names[0][0] = 0;
    info.active[0] = false;
    return;
  }
  info.active[0] = true;
  info.itemCount = 0;
}

void CreateMenu_ModMenus(int16_t& handle, ConstStringRef text) { CreateNamedMenu_ModMenus(handle, text, text); }

// Returns 0 when the menu cannot be created, and HelpMenu_ModMenus becomes 0 as well.
int16_t CreateHelpMenu_ModMenus() {
  // No system Help menu exists to adopt: ours is an ordinary menu.
  int16_t handle = 0;
  CreateMenu_ModMenus(handle, "Help");
  HelpMenu_ModMenus = handle;
  return handle;
}

void AppendMenu_ModMenus(int16_t handle) {
  if (!ValidHandle(handle)) return;
  // An adopted system Help menu shows by itself; ours must be put into the bar.
  if (handle == HelpMenu_ModMenus && HelpMenuID != 0) return;
  InsertMenu_UiMenus(Info_ModMenus[handle].menu, 0);
}

void AttachMenu_ModMenus(int16_t child, int16_t parent, int16_t item) {
  // Both menus must exist, and the item must lie in 1..MaxItems_ModMenus, though it need not have
  // been appended yet.
  if (!ValidHandle(child) || !ValidItem(parent, item)) return;
  MenuInfo& info = Info_ModMenus[parent];
  info.submenus[item] = child;
  InsertMenu_UiMenus(Info_ModMenus[child].menu, InsertHierarchical_UiMenus);
  // The hierarchical command plus the low byte of the child's menu ID in the mark field is how the
  // UI layer links the item to the submenu; SetCommandKey_ModMenus therefore refuses such items.
  SetItemCmd_UiMenus(info.menu, item, HierarchicalCmd_UiMenus);
  SetItemMark_UiMenus(info.menu, item, char(GetMenuID_UiMenus(Info_ModMenus[child].menu) & 0xFF));
  info.procs[item] = EmptyProc;
}

void DeleteMenu_ModMenus(int16_t& handle) {
  // Only the range is checked, so a free entry is cleared anyway and the caller's handle always
  // ends as 0.
  if (handle < 1 || handle > MaxMenus_ModMenus) {
    handle = 0;
    return;
  }
  MenuInfo& info = Info_ModMenus[handle];
  // Submenus are deleted depth-first before their parent; sub is a copy, so the recursive call
  // zeroes only the local.
  for (int32_t item = info.itemCount; item >= 1; --item) {
    int16_t sub = info.submenus[item];
    // A menu attached to itself would never end the recursion.
    if (sub != 0 && sub != handle) DeleteMenu_ModMenus(sub);
  }
  if (info.menu != 0) {
    const bool adoptedHelp = handle == HelpMenu_ModMenus && HelpMenuID != 0;
    if (handle == HelpMenu_ModMenus) {
      HelpMenu_ModMenus = 0;
      FirstHelpItem = 0;
      HelpMenuID = 0;
    }
    if (!adoptedHelp) {
      DeleteMenu_UiMenus(GetMenuID_UiMenus(info.menu));
      DisposeMenu_UiMenus(info.menu);
    }
  }
  ClearEntry(info);
  handle = 0;
}

void AppendItem_ModMenus(int16_t handle, ConstStringRef text) {
  if (!ValidHandle(handle)) return;
  MenuInfo& info = Info_ModMenus[handle];
  const int16_t item = int16_t(info.itemCount + 1);
  // Items past MaxItems_ModMenus are dropped without notice.
  if (item > MaxItems_ModMenus) return;
  // Any text that starts with '-' becomes a separator, whatever follows.
  const bool separator = Length_Strings(text) > 0 && text.Chars[0] == '-';
  if (separator) {
    info.names[item][0] = 0;
    info.procs[item] = nullptr;
    info.enabled[item] = false;
    info.submenus[item] = 0;
    info.keys[item] = 0;
    info.accessLevel[item] = 0;
    info.glpFlag1[item] = 0;
    info.glpFlag2[item] = 1;
    info.checkMark[item] = false;
    Assign_Strings(info.texts[item], "-");
    AppendMenuItemText_UiMenus(info.menu, "-");
  } else {
    // A name already stored for this slot is kept; otherwise one is derived. With combined names,
    // menu "File" and item "Save As..." give "File_SaveAs".
    if (info.names[item][0] == 0) {
      if (CombinedNames_MacEnv) {
        char compact[NameLength_ModMenus];
        MakeMenuName_ModMenus(compact, text, true);
        Assign_Strings(info.names[item], info.names[0]);
        Concat_Strings(info.names[item], "_");
        Concat_Strings(info.names[item], compact);
      } else {
        MakeMenuName_ModMenus(info.names[item], text, false);
      }
    }
    Assign_Strings(info.texts[item], text);
    // Appended blank and then given its text, so that no character of the
    // text acts as a menu metacharacter.
    AppendMenuItemText_UiMenus(info.menu, " ");
    SetMenuItemText_UiMenus(info.menu, item, Text(info.texts[item]));
  }
  info.itemCount = item;
  info.active[item] = !separator;
  // A new non-separator item counts as enabled, but Usable still needs a procedure, so the next
  // AdjustMenus_ModMenus disables it until SetItemProc_ModMenus gives it one.
  EnableItem_ModMenus(handle, item, info.active[item]);
}

void SetItemProc_ModMenus(int16_t handle, int16_t item, ItemProc_ModMenus proc) {
  if (!ValidItem(handle, item)) return;
  Info_ModMenus[handle].procs[item] = proc;
  // A null procedure disables the item, and a new one enables it, overriding any earlier
  // EnableItem_ModMenus.
  Info_ModMenus[handle].enabled[item] = proc != nullptr;
}

void SetItemText_ModMenus(int16_t handle, int16_t item, ConstStringRef text) {
  if (!ValidItem(handle, item)) return;
  Assign_Strings(Info_ModMenus[handle].texts[item], text);
  SetMenuItemText_UiMenus(Info_ModMenus[handle].menu, item, Text(Info_ModMenus[handle].texts[item]));
}

void GetItemText_ModMenus(int16_t handle, int16_t item, StringRef text) {
  Clear_Strings(text);
  if (ValidItem(handle, item)) Assign_Strings(text, Info_ModMenus[handle].texts[item]);
}

void GetItemName_ModMenus(int16_t handle, int16_t item, StringRef text) {
  Clear_Strings(text);
  if (ValidItem(handle, item)) Assign_Strings(text, Info_ModMenus[handle].names[item]);
}

void GetMenuName_ModMenus(int16_t handle, StringRef text) {
  Clear_Strings(text);
  if (ValidHandle(handle)) Assign_Strings(text, Info_ModMenus[handle].names[0]);
}

void CheckItem_ModMenus(int16_t handle, int16_t item, bool on) {
  if (!ValidItem(handle, item)) return;
  Info_ModMenus[handle].checkMark[item] = on;
  CheckMenuItem_UiMenus(Info_ModMenus[handle].menu, item, on);
}

bool GetItemChecked_ModMenus(int16_t handle, int16_t item) {
  return ValidItem(handle, item) && Info_ModMenus[handle].checkMark[item];
}

void EnableItem_ModMenus(int16_t handle, int16_t item, bool on) {
  if (!ValidItem(handle, item)) return;
  Info_ModMenus[handle].enabled[item] = on;
  // The UI is updated at once; AdjustMenus_ModMenus reapplies the same rule later together with
  // the menu-wide state.
  ApplyEnableRule(handle, item, on);
}

void EnableMenu_ModMenus(int16_t handle, bool on) {
  // Only the flag changes; the UI follows at the next AdjustMenus_ModMenus.
  if (ValidHandle(handle)) Info_ModMenus[handle].active[0] = on;
}

void SetCommandKey_ModMenus(int16_t handle, int16_t item, char ch) {
  // Items carrying a submenu keep their hierarchical command field.
  if (!ValidItem(handle, item) || Info_ModMenus[handle].submenus[item] != 0) return;
  Info_ModMenus[handle].keys[item] = ch;
  SetItemCmd_UiMenus(Info_ModMenus[handle].menu, item, ch);
}

void GetCommandKey_ModMenus(int16_t handle, int16_t item, char& ch) {
  ch = ValidItem(handle, item) ? Info_ModMenus[handle].keys[item] : char(0);
}

int16_t CountItems_ModMenus(int16_t handle) { return ValidHandle(handle) ? Info_ModMenus[handle].itemCount : 0; }

bool IsHiarchical_ModMenus(int16_t handle, int16_t item) {
  return ValidItem(handle, item) && Info_ModMenus[handle].submenus[item] != 0;
}

bool GetItemEnabled_ModMenus(int16_t handle, int16_t item) {
  if (!ValidItem(handle, item)) return false;
  const MenuInfo& info = Info_ModMenus[handle];
  bool menuUsable = info.active[0];
  // Quit, the last item of the File menu, stays usable with the menu off.
  if (handle == FileMenu_ModMenus && item == info.itemCount) menuUsable = true;
  return menuUsable && Usable(info, item) && info.accessLevel[item] <= MinAccessLevel_ModMenus;
}

bool ExecuteMenuProc_ModMenus(int16_t handle, int16_t item) {
  // The UI state is brought in line first, so the check below and the menus agree.
  AdjustMenus_ModMenus(false);
  if (!GetItemEnabled_ModMenus(handle, item)) return false;
  if (!BeforeProc_ModMenus(handle, item)) return false;
  SelectedMenu_ModMenus = handle;
  SelectedItem_ModMenus = item;
  // The cursor is saved around the procedure and shown as an arrow while it runs, then restored to
  // its former shape.
  const uint8_t cursor = GetCursorShape_Mouse();
  InMenuProc = true;
  SetArrowCursor_Mouse();
  Info_ModMenus[handle].procs[item]();
  SetCursorShape_Mouse(cursor);
  InMenuProc = false;
  return true;
}

bool ExecutingMenuProc_ModMenus() { return InMenuProc; }

void ProcessMenuCommand_ModMenus(int32_t command) {
  // The port is restored afterwards, so a procedure that switches ports does not leave the caller
  // drawing elsewhere.
  GfxPort* const savedPort = GetPort_Gfx();
  // For 196610 the menu is 3 and the item 2; a command of 0 (nothing chosen) runs nothing and only
  // removes the highlight.
  const int32_t menu = command / MenuCommandFactor;
  const int32_t item = command % MenuCommandFactor;
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 0;
  if (menu == 1) {
    AdjustMenus_ModMenus(false);
    AboutLogo_MacEnv();
  } else if (HelpMenuID != 0 && menu == HelpMenuID && HelpMenu_ModMenus != 0) {
    ExecuteMenuProc_ModMenus(HelpMenu_ModMenus, int16_t(item));
  } else if (menu >= 1 && menu <= MaxMenus_ModMenus) {
    ExecuteMenuProc_ModMenus(int16_t(menu), int16_t(item));
  }
  // Removes the title highlight that the UI leaves on while a command is being handled.
  HiliteMenu_UiMenus(0);
  SetPort_Gfx(savedPort);
}

void ProcessMenuKey_ModMenus(char ch) {
  // A zero character is ignored; otherwise the UI's key lookup result goes through the same path
  // as a mouse choice.
  if (ch != 0) ProcessMenuCommand_ModMenus(MenuKey_UiMenus(ch));
}

void AdjustMenus_ModMenus(bool redraw) {
  for (int16_t h = FirstOwnHandle; h <= MaxMenus_ModMenus; ++h) {
    MenuInfo& info = Info_ModMenus[h];
    if (info.menu == 0) continue;
    // Enable state 0 leaves menus normal. State 1 keeps only the Help title on, and state 2 turns
    // everything off.
    const bool menuOn = EnableState == 0 && info.active[0];
    bool titleOn = menuOn;
    int16_t firstItem = 1;
    if (h == HelpMenu_ModMenus) {
      titleOn = EnableState != 2 && info.active[0];
      if (FirstHelpItem > 1) firstItem = FirstHelpItem;
      if (!titleOn) {
        // With its title off, the Help menu's items from firstItem on are all disabled, and its
        // title goes through the enable rule with on true.
        for (int16_t item = firstItem; item <= info.itemCount; ++item) DisableMenuItem_UiMenus(info.menu, item);
        ApplyEnableRule(h, 0, true);
        continue;
      }
    }
    // When a menu is off, its items are not touched one by one; only the title is disabled.
    if (menuOn)
      for (int16_t item = firstItem; item <= info.itemCount; ++item) ApplyEnableRule(h, item, Usable(info, item));
    if (titleOn)
      EnableMenuItem_UiMenus(info.menu, 0);
    else
      DisableMenuItem_UiMenus(info.menu, 0);
  }
  // Only when Quit lives in the application menu does the system command follow the enable state:
  // it is on unless everything is disabled or QuitItemEnabled is false.
  if (QuitItem == -1) {
    if (EnableState != 2 && QuitItemEnabled)
      EnableMenuCommand_UiMenus(QuitCommand_UiMenus);
    else
      DisableMenuCommand_UiMenus(QuitCommand_UiMenus);
  }
  if (redraw) DrawMenuBar_UiMenus();
}

void DisableAll_ModMenus(uint8_t& saved, bool keepHelp, bool redraw) {
  // The previous state is handed back, so nested calls undo in order: 0 to 2 to 1, then restore 1,
  // then 0.
  saved = EnableState;
  EnableState = keepHelp ? 1 : 2;
  AdjustMenus_ModMenus(redraw);
}

void ReEnableAll_ModMenus(uint8_t& saved, bool redraw) {
  // Any saved value other than 1 or 2 restores the normal state 0.
  EnableState = (saved == 1 || saved == 2) ? saved : 0;
  AdjustMenus_ModMenus(redraw);
}

void AddQuitMenu_ModMenus(ItemProc_ModMenus itemProc, void (*quitProc)()) {
  // Stays 0 when there is neither an Aqua layout nor a valid File menu; the quit procedure is
  // still recorded below.
  QuitItem = 0;
  int32_t menuFeatures = 0;
  if (Gestalt_UiMenus(GestaltMenuMgr_UiMenus, menuFeatures) &&
      (menuFeatures & GestaltMenuMgrAquaLayout_UiMenus) != 0) {
    // Quit is the system's, in the application menu: its request reaches
    // quitProc through QuitProc_MacEnv.
    QuitItem = -1;
  } else if (ValidHandle(FileMenu_ModMenus)) {
    const int16_t file = FileMenu_ModMenus;
    MenuInfo& info = Info_ModMenus[file];
    QuitItem = info.itemCount;
    char head[5] = "";
    // Takes the first four characters of the last item's internal name into head (four characters
    // plus terminator) to test whether it is already a Quit item.
    if (QuitItem > 0) Substring_Strings(head, info.names[QuitItem], 0, 4);
    if (QuitItem == 0 || !EqualCap_Strings(head, "QUIT")) {
      // A separator is added before Quit only when the File menu already has items.
      if (info.itemCount > 0) AppendItem_ModMenus(file, "-");
      AppendItem_ModMenus(file, "Quit");
      QuitItem = info.itemCount;
    }
    // Setting the procedure also enables the item; Q becomes its command key.
    SetItemProc_ModMenus(file, QuitItem, itemProc);
    SetCommandKey_ModMenus(file, QuitItem, 'Q');
  }
  QuitProc_MacEnv = quitProc;
}
