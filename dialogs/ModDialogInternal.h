#pragma once
#include <cstdint>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"

// Small helpers that the dialog framework's own sources share (items of a
// dialog, the empty pass of the global filter); no other module uses them.

namespace ModDialogInternal {

inline DialogItem& Item(DialogRecord* dialog, int32_t item) { return *dialog->items[item]; }

inline bool ValidItem(const DialogRecord* dialog, int32_t item) {
  return dialog != nullptr && dialog->items != nullptr && item >= 1 && item <= dialog->lastItem;
}

// The program keeps working while the mouse is held: the global filter runs
// with an empty event.
inline void RunEmptyFilter(DialogRecord* dialog) {
  uint8_t code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  GlobalEventFilter_ModDialog(dialog->terminal, dialog, code, character, modifiers, false);
}

}  // namespace ModDialogInternal
