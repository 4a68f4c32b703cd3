#pragma once
#include <cstdint>

// The protocol editor's window as laid out: its items, their lists and number
// rules. Item numbers and ID-names are what macros and stored layouts address.

// The grouped event menu of the two insert lists, after their title entry:
// group headers have no indent, events three blanks; index 0 is the title.
constexpr int32_t InsertEntries_ProtFill = 53;
// The text of insert-list entry index (1..52); NIL for the title and beyond.
const char* InsertEntryText_ProtFill(int32_t index);

// The event type of a 0-based insert-list index; 47 (no event) for the title,
// the group headers and any other index.
uint8_t SelectionToEvent_ProtFill(int32_t selection);
