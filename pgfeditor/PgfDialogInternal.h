#pragma once
// What the sources of the pulse generator editor share: item access on its
// dialog, values written through an item's binding, the program state and
// configuration, and the short texts of its messages.
#include <cstdint>
#include <cstring>

#include "dialogs/ModDialogUt.h"
#include "pgfeditor/PgfDialog.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace pgfeditor {

inline DialogRecord* D() { return &Dialog_PgfDialog; }
inline ConfigurationRecord& C() { return Settings_Setup; }
inline ProgramState& S() { return State_StimBase; }
inline ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The item record, NIL when the window has no items or the number is out of range.
inline DialogItem* It(int32_t item) {
  DialogRecord* d = D();
  if (d->items == nullptr || item < 0 || item > d->lastItem) return nullptr;
  return d->items[item];
}
// An item the layout defined (not an empty record).
inline bool Laid(int32_t item) {
  const DialogItem* it = It(item);
  return it != nullptr && it->kind != NotKnown_ItemKind;
}
inline bool IsOpen() { return D()->isOpen; }

// Writes a number through the item's binding, by its value type.
void SetNumber(int32_t item, double value);
double GetNumber(int32_t item);
// The selected entry (0-based) of a list item and its marks.
uint8_t ListValue(int32_t item);
void SetListValue(int32_t item, uint8_t value);
uint16_t ListMarks(int32_t item);
void SetListMarks(int32_t item, uint16_t marks);
// The item's text (its own text, or the text it is bound to).
void SetItemText(int32_t item, ConstStringRef text);
void GetItemText(int32_t item, StringRef text);
// Redraws an item of the open window.
void Redraw(int32_t item);

// The channel that the row of a channel-row item shows (NIL when none) and its number.
StimChannelRecord* RowChannel(int32_t item, int32_t& number);

// Installs the dialog's own procedures (scan, activate, deactivate, after
// event, close, broadcast).
void InstallDialogProcs();

// The sequence's parts.
inline int32_t Channels(StimulationRecord* s) { return s != nullptr ? Entries_Tree(s) : 0; }
inline int32_t Segments(StimChannelRecord* c) { return c != nullptr ? Entries_Tree(c) : 0; }

}  // namespace pgfeditor
