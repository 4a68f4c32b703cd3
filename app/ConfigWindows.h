#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// What the configuration's small windows (colour selection, line colors,
// fonts) share: each is a modal dialog without close box, opened hidden, with
// item 1 "Done" on Return and item 2 "Undo" on Esc while it is in front, and it
// is opened and brought to the front from a button of the configuration
// dialog.

constexpr int32_t DoneItem_ConfigWindows = 1;
constexpr int32_t UndoItem_ConfigWindows = 2;

// One window: its record and items, title, name, last item, lower-left corner
// and size, the procedure declaring its items, the one binding its own items
// once it is open, and its operations.
struct ConfigWindow_ConfigWindows {
  DialogRecord* dialog;
  DialogItemPtr* items;
  const char* title;
  const char* name;
  int32_t lastItem;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  NoProc_Type fill;
  NoProc_Type bind;
  NoProc_Type done;
  NoProc_Type undo;
  NoProc_Type activate;
  BoolItemProc_Type close;
};

// Prepares the record (dialog font and size from the configuration), opens
// the window, binds "Done", "Undo" and their keys, the activate and close
// procedures and the window's own items, and offers the layout for writing.
// TRUE at once when the window is open already; FALSE when it cannot be built.
bool Initialize_ConfigWindows(const ConfigWindow_ConfigWindows& window);
// Builds the window when needed (initialize), brings it to the front and
// redraws it; failText is alerted when it cannot be built.
void Select_ConfigWindows(DialogRecord* dialog, bool (*initialize)(), ConstStringRef failText);
// The end of "Done": the dialog is done, not cancelled, and hidden.
void Finish_ConfigWindows(DialogRecord* dialog);
// Where the window's pickers open: its left and top edges.
void PickerOrigin_ConfigWindows(DialogRecord* dialog, int32_t& left, int32_t& top);
// The colour picker on the item's back colour, in place; its text is then
// inverted when the colour is dark.
void PickColour_ConfigWindows(DialogRecord* dialog, int32_t item);
