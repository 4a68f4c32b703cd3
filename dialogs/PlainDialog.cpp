/*
 * Opens a titled dialog window with no items of its own through the dialog framework, and brings
 * an open one forward.
 */
#include "dialogs/PlainDialog.h"

#include "dialogs/ModDialog.h"
#include "storage/Setup.h"

bool Open_PlainDialog(DialogRecord& dialog, DialogItemPtr* items, ConstStringRef title, ConstStringRef name,
                      int32_t left, int32_t top, int32_t width, int32_t height, bool visible) {
  // An open dialog is left untouched.
  if (dialog.isOpen) return true;
  if (width <= 0) width = DefaultWidth_PlainDialog;
  if (height <= 0) height = DefaultHeight_PlainDialog;
  // top + height is passed because the record takes the lower-left corner; lastItem 0 gives no
  // items.
  if (!InitializeRecord_ModDialogUt(&dialog, items, false, false, title, name, Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, 0, left, top + height, width, height, 0)) {
    return false;
  }
  // A failed opening gives the heap back itself.
  return Initialize_ModDialog(&dialog, 1, NoProc_ModDialogUt, NoProc_ModDialogUt, false, true, false, visible, false,
                              name);
}

bool ToFront_PlainDialog(DialogRecord& dialog) {
  if (!dialog.isOpen) return false;
  Show_ModDialog(&dialog);
  BringToFront_ModDialog(&dialog);
  return true;
}
