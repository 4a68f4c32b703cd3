#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The text editor's Edit menu: Undo, Cut, Copy, Paste, Clear, Select All,
// Find, Find Same, Find Selection, Replace and Replace Same on the edit
// buffer, with the Find and Replace dialogs; zooming, page setup and printing
// of the edit buffer for the notebook's menus. While a single-line input is
// active Cut, Copy and Paste go to it. While a key macro is learned every
// command is recorded as the keys that do the same from the keyboard, so the
// macro replays it.

// Items of the Edit menu.
constexpr int16_t UndoItem_EditMenus = 1;
constexpr int16_t CutItem_EditMenus = 3;
constexpr int16_t CopyItem_EditMenus = 4;
constexpr int16_t PasteItem_EditMenus = 5;
constexpr int16_t ClearItem_EditMenus = 6;
constexpr int16_t SelectAllItem_EditMenus = 7;
constexpr int16_t FindItem_EditMenus = 9;
constexpr int16_t FindSameItem_EditMenus = 10;
constexpr int16_t FindSelectItem_EditMenus = 11;
constexpr int16_t ReplaceItem_EditMenus = 12;
constexpr int16_t ReplaceSameItem_EditMenus = 13;

// Builds the Edit menu (EditMenu_ModMenus), with the command keys of Undo,
// Cut, Copy and Paste, appends it to the menu bar and binds its procedures.
void CreateAndAppend_EditMenus();
// The text of the Undo item (what Undo would do now).
void SetUndoText_EditMenus(ConstStringRef text);

void DoUndo_EditMenus();
void DoCut_EditMenus();
void DoCopy_EditMenus();
void DoPaste_EditMenus();
void DoClear_EditMenus();
void DoSelectAll_EditMenus();
void DoFind_EditMenus();
void DoFindSame_EditMenus();
void DoFindSelect_EditMenus();
void DoReplace_EditMenus();
void DoReplaceSame_EditMenus();

// Zoom the edit buffer's window in or out.
void ZoomIn_EditMenus();
void ZoomOut_EditMenus();
// The printer's page setup dialog.
void DoPageSetup_EditMenus();
// The printer's text wrapping options; false when cancelled.
bool DoPageMargins_EditMenus();
// Prints the edit buffer, or its selection when one is active.
void DoPrint_EditMenus();
