#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "dialogs/ModDialogUt.h"
#include "protocols/ProtTree.h"

// The event panes as data: the layout places each item, the pane update binds
// it to its event field.

// Where an item's value lives in the event record (bytes from its start).
constexpr int32_t NoField_ProtFill = -1;

struct PaneItem_ProtFillInternal {
  int16_t item;
  const char* name;
  ItemKind kind;
  const char* text;
  int16_t x, y, w, h;
  bool macro;
  int32_t field;   // offset in ProtocolEventRecord, or NoField_ProtFill
  int32_t length;  // characters of a text field
  bool (*present)();
};

// Every pane item the layout defines, in layout order.
std::span<const PaneItem_ProtFillInternal> PaneItems_ProtFillInternal();
// The pane item of that number; NIL when the layout has none.
const PaneItem_ProtFillInternal* FindPaneItem_ProtFillInternal(int32_t item);
