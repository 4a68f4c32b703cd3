#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "dialogs/ModDialogUt.h"
#include "proteditor/ProtFill.h"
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
  EventField_ProtFill field;  // offset in ProtocolEventRecord (or NoField_ProtFill) and size
  int32_t length;  // characters of a text field
  bool (*present)();
};

// Every pane item the layout defines, in layout order.
std::span<const PaneItem_ProtFillInternal> PaneItems_ProtFillInternal();
// The pane item of that number; NIL when the layout has none.
const PaneItem_ProtFillInternal* FindPaneItem_ProtFillInternal(int32_t item);
// A second amplifier is there to choose (the potentiostat's second board, or
// more than one patch-clamp amplifier board).
bool SecondAmplifier_ProtFillInternal();

// The digital-filter grid: entry e of the filter record edited by the pair
// of items 2i+194 (value) and 2i+195 (flag); -1 where pair i is not laid out.
int32_t FilterEntry_ProtFillInternal(int32_t pair);
// The filter entry a list position of "FilterSelect" (196) names; -1 for the
// separator and any position beyond the four buffers.
int32_t FilterSelectionEntry_ProtFillInternal(int32_t position);
// The trace-buffer source (0-based trace, 32..35 the buffers) of a position of
// "TBufSource" (278), -1 for the separator and beyond; and back.
int32_t TraceSourceOfPosition_ProtFillInternal(int32_t position);
int32_t PositionOfTraceSource_ProtFillInternal(int32_t source);
// The unit of the holding field (82): amperes in current mode, else volts.
void HoldingUnit_ProtFillInternal(bool current);
