#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The list of up to 32 windows the user can switch to: each entry has a name,
// the window's dialog and the procedure that brings it forward. The list feeds
// the switch items of the main menu (with their function-key texts), the
// "Switch to" popup lists of the windows, and the function keys F1 to F15.

constexpr int32_t Entries_WindowSwitch = 32;
// A name keeps at most 31 characters.
constexpr int32_t NameLength_WindowSwitch = 32;

struct SwitchTarget_WindowSwitch {
  char name[NameLength_WindowSwitch];  // empty: the entry is free
  NoProc_Type proc;                    // run by the menu item, the list and the function key
  DialogRecord* window;                // what the fixed target procedure brings forward; NIL for none
};

extern SwitchTarget_WindowSwitch SwitchList_WindowSwitch[Entries_WindowSwitch];
// Number of the first switch item in the main menu; 0 until they are appended.
extern int32_t FirstSwitchItem_WindowSwitch;
// The menu the switch items were appended to; 0 until then.
extern int16_t SwitchMenu_WindowSwitch;

// Every entry free, with its fixed target procedure; no switch items.
void InitModule_WindowSwitch();
// Registers entry 0..31 (other indices are ignored). The marker
// ToTarget_WindowSwitch stands for the entry's fixed target procedure, which
// brings that entry's own window forward.
void SetSwitchProc_WindowSwitch(int32_t index, ConstStringRef name, DialogRecord* window, NoProc_Type proc);
// Renames entry 0..31 and sets the text of its menu item.
void ChangeItemText_WindowSwitch(int32_t index, ConstStringRef text);
// Appends the used entries to the menu, each item running its entry's procedure.
void AppendSwitchMenu_WindowSwitch(int16_t menu);
// Shows each item's function key (the program state's key table) unless it has a command key.
void AssignFunctionKeys_WindowSwitch();
// Codes 25 to 39 (F1 to F15): runs the first entry assigned to that key and
// makes the code 1 (TRUE); else FALSE and the code unchanged.
bool ExecFunctionKey_WindowSwitch(uint8_t& code);
// The popup list of a window's "Switch to" item.
void CreateMenuList_WindowSwitch(DialogRecord* dialog, int32_t item);
// The action of a "Switch to" list with its chosen entry.
void ListSwitch_WindowSwitch(int32_t index);
// The first entry with that name, letter case ignored; -1 when none.
int32_t StringToTarget_WindowSwitch(ConstStringRef text);
// Appends the name of entry 0..31.
void AppendTarget_WindowSwitch(int32_t index, StringRef text);
// Whether the user may switch windows now: always while the notebook waits in
// its own poll loop; never while the front dialog keeps itself in front;
// otherwise when the pulse generator editor may be left.
bool AllowToSwitch_WindowSwitch();

// The marker: an empty procedure meaning "the entry's fixed target procedure".
void ToTarget_WindowSwitch();
// Switch procedures of windows with rules of their own.
void ToOsci_WindowSwitch();
void ToProtocol_WindowSwitch();
void ToControl_WindowSwitch();
// Refused while the configuration is locked, and, after the amplifier's test
// pulse was stopped, while a protocol or an acquisition still runs.
void ToSetup_WindowSwitch();
// The pulse generator in its editing and in its replay view, when its window
// may be shown and switching is allowed.
void ToPGF_WindowSwitch();
void ToReplayPGF_WindowSwitch();
void ToNotebook_WindowSwitch();
// The notebook's text cursor to its end.
void DeactivateNotebook_WindowSwitch();
