/*
 * Builds and runs the configuration's small windows from one ConfigWindow_ConfigWindows
 * description. Initialize_ConfigWindows opens the record once, binds Done and Undo and their keys,
 * then the window's own items, and installs its activate and close procedures.
 * Select_ConfigWindows calls it before each bringing to the front, so a window is built on first
 * use only. The colour picker opens at the window's current top-left corner and edits an item's
 * background colour.
 */
#include "app/ConfigWindows.h"

#include <cstring>

#include "appenv/Alert.h"
#include "appenv/ModColorPicker.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "storage/Setup.h"
#include "terminal/ANSIBase.h"

namespace {

// Document window without grow box.
constexpr uint8_t WindowStyle = 2;

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

}  // namespace

bool Initialize_ConfigWindows(const ConfigWindow_ConfigWindows& window) {
  DialogRecord* dialog = window.dialog;
  // Lets callers initialise on every selection without building twice.
  if (dialog->isOpen) return true;
  if (!InitializeRecord_ModDialogUt(dialog, window.items, true, false, Text(window.title), Text(window.name),
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, window.lastItem,
                                    window.x, window.y, window.width, window.height, 0))
    return false;
  // Layout loading is asked for, but the windows are not storable, so no
  // layout file is read: their items stay as the program declares them.
  if (!Initialize_ModDialog(dialog, WindowStyle, window.fill, NoProc_ModDialogUt, true, false, false, false, true,
                            ConstStringRef("")))
    return false;
  FillProcField_ModDialogUt(dialog, DoneItem_ConfigWindows, nullptr, window.done, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, UndoItem_ConfigWindows, nullptr, window.undo, NoProc_ModDialogUt);
  // Return triggers Done and Escape, character 27, triggers Undo.
  SetCommandKey_ModDialogUt(dialog, DoneItem_ConfigWindows, Character_ANSIBase, '\r', 0, true, true);
  SetCommandKey_ModDialogUt(dialog, UndoItem_ConfigWindows, Character_ANSIBase, char(27), 0, true, true);
  // Own items are bound after Done and Undo, once the window exists.
  window.bind();
  // Every procedure is replaced at once; passing the record's own values keeps them and changes
  // only activate and close.
  SetProcs_ModDialog(dialog, dialog->helpProc, dialog->resizeProc, window.activate, dialog->deactivateProc,
                     dialog->beforeFilter, dialog->refusedFilter, dialog->afterFilter, dialog->drawProc,
                     window.close, dialog->broadcastProc, dialog->executeGuard);
  StoreAndAlert_ModDialog(dialog, dialog->name);
  return true;
}

void Select_ConfigWindows(DialogRecord* dialog, bool (*initialize)(), ConstStringRef failText) {
  if (!initialize()) {
    OK_Alert(failText);
    return;
  }
  if (!BringToFront_ModDialog(dialog)) {
    OK_Alert("BringToFront failed");
    return;
  }
  Update_ModDialog(dialog);
}

void Finish_ConfigWindows(DialogRecord* dialog) {
  // Marked done and not cancelled before it is hidden.
  dialog->isDone = true;
  dialog->isCancelled = false;
  Hide_ModDialog(dialog);
}

void PickerOrigin_ConfigWindows(DialogRecord* dialog, int32_t& left, int32_t& top) {
  // The frame is refreshed first so a moved window gives its present corner.
  UpdateWindowPosition_ModDialogUt(dialog);
  left = dialog->frame.left;
  top = dialog->frame.top;
}

void PickColour_ConfigWindows(DialogRecord* dialog, int32_t item) {
  int32_t left = 0;
  int32_t top = 0;
  PickerOrigin_ConfigWindows(dialog, left, top);
  DialogItem& it = *dialog->items[item];
  GetColor_ModColorPicker(it.backColor, left, top);
  SetInvertFlag_DialogUt(it);
}
