#pragma once
#include <cstdint>

#include "appenv/ModWindow.h"
#include "platform/gfx/Gfx.h"
#include "runtime/Strings.h"

// Tooltips: while tips are on and the mouse rests over a dialog item that has
// one, a small "Tooltips" window beside the mouse shows the item's title in
// bold and its explanation. The tips come from the help file read once at
// start-up; with the control key held every item shows its dialog and item
// names, number and the mouse's local position instead.

struct DialogRecord;  // a dialog of the dialog framework

constexpr int32_t MaxTips_HelpDialog = 2000;

// What the dialog framework makes of the tip window: last item 3, title and
// identifier name "Tooltips"; item 1 "Title", a text item 400 x 14 at the top
// bound to title (127 characters), item 2 "Text", 400 x 387 below it, bound to
// text (511), showing its lines broken at CR; both in the tip font.
struct TipWindowSetup {
  const char* title;
  const char* name;
  int16_t lastItem;
  WindowParameters params;  // font: -1 until resolved
  char* titleBuffer;
  int32_t titleHigh;
  char* textBuffer;
  int32_t textHigh;
};

// Calls into the dialog framework and the macro tools, which come later and
// install these. Without them tips load (items are not found, so none is
// stored) and no window appears.
// The dialog item a macro item descriptor names; FALSE when none.
extern bool (*Hook_GetDialogItem_MacrosTools)(ConstStringRef descriptor, DialogRecord*& dialog,
                                              int32_t& item);
// The version of the macro files: 920 with combined item names, else 900.
extern int32_t (*Hook_MacrosVersion_MacrosTools)();
// An item's help index (0: no tip).
extern void (*Hook_SetHelpIndex_ModDialog)(DialogRecord* dialog, int32_t item, int32_t index);
extern int32_t (*Hook_GetHelpIndex_ModDialog)(DialogRecord* dialog, int32_t item);
// The right edge of the dialog's window item.
extern int32_t (*Hook_WindowRight_ModDialog)(DialogRecord* dialog);
// The open dialog whose content holds the global point, and the point in its
// local coordinates; NIL when there is none.
extern DialogRecord* (*Hook_DialogAt_ModDialogTools)(GfxPoint global, GfxPoint& local);
extern int32_t (*Hook_LastItem_ModDialog)(DialogRecord* dialog);
extern bool (*Hook_IsVisible_ModDialog)(DialogRecord* dialog, int32_t item);
extern void (*Hook_GetItemRect_ModDialog)(DialogRecord* dialog, int32_t item, GfxRect& rect);
// The dialog's and the item's names as item descriptors give them.
extern void (*Hook_GetItemNames_ModDialog)(DialogRecord* dialog, int32_t item,
                                           StringRef dialogName, StringRef itemName);
// The modifier keys of the last event (bit 4: control).
extern uint32_t (*Hook_KeyDown_ModDialog)();
// Line spacing of the dialogs' text at a size (13 at 10 points).
extern int32_t (*Hook_DefaultLineSpacing_ModDialogUt)(int32_t size);
// The tip window: made, moved and sized, brought to the front, redrawn,
// hidden and shut.
extern bool (*Hook_Initialize_ModDialog)(const TipWindowSetup& setup, DialogRecord*& dialog);
extern void (*Hook_SetWindowParameters_ModDialog)(DialogRecord* dialog,
                                                  const WindowParameters& params);
extern void (*Hook_BringToFront_ModDialog)(DialogRecord* dialog);
extern void (*Hook_Update_ModDialog)(DialogRecord* dialog);
extern void (*Hook_Hide_ModDialog)(DialogRecord* dialog);
extern void (*Hook_Shutdown_ModDialog)(DialogRecord*& dialog);

void InitModule_HelpDialog();
// Reads the help file and makes the tip window; TRUE when a tip was stored.
bool LoadFile_HelpDialog(ConstStringRef fileName);
bool FileLoaded_HelpDialog();
bool DoShow_HelpDialog();
void Toggle_HelpDialog();
// Called with every event code of the event loop, before any other work.
void HandleHelp_HelpDialog(int32_t eventCode, int32_t value1, int32_t value2);
void Shutdown_HelpDialog();
