#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The window "Item Configuration": lets the user change, while the program
// runs, the rectangle, text position, text and unit, length and digits, number
// format, font, size and style, command keys, flags and colours of any item of
// a configurable dialog, or the rectangle of the dialog's window itself. It
// works on a copy of the item and writes the copy back on Update, Done, Cancel
// and the colour buttons.

constexpr int32_t LastItem_ModDialogConfig = 47;

// The configuration window's record and item vector.
extern DialogRecord ConfigDialog_ModDialogConfig;
extern DialogItemPtr ConfigItemVector_ModDialogConfig[LastItem_ModDialogConfig + 1];
// The dialog being configured, the number of its configured item (0: the
// dialog's window), the work copy of that item and the item as it was when it
// was selected.
extern DialogRecord* ConfiguredDialogPtr_ModDialogConfig;
extern int32_t SelectedItem_ModDialogConfig;
extern DialogItem WorkRecord_ModDialogConfig;
extern DialogItem OriginalRecord_ModDialogConfig;
// The last picture file written from this window; empty at start.
extern char PictFile_ModDialogConfig[256];
// The caller's procedure that redraws windows on update events while a key is
// being chosen.
extern NoProc_Type UpdateBackgroundProc_ModDialogConfig;

// Opens the configuration window on item `item` of the dialog (0: its window);
// updateProc redraws the caller's windows while a key is being chosen. Nothing
// happens when the window cannot be made.
void ConfigureDialog_ModDialogConfig(DialogRecord* dialog, int32_t& item, NoProc_Type updateProc);
// Lets the user press the key for key field `item` of the dialog; TRUE when a
// key was taken (forward delete takes "no key"), FALSE when the choice ended
// without change.
bool SelectKey_ModDialogConfig(DialogRecord* dialog, int32_t item, uint8_t& keyCode, char& keyChar,
                               uint8_t& modifiers, bool anyModifier);

void InitModule_ModDialogConfig();
void Shutdown_ModDialogConfig();
