#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// A window of the dialog framework with a title and no items of its own yet:
// the record is prepared, the window opened (hidden or shown) and given its
// title, so that it can be listed, shown, hidden, brought forward and closed
// like every other dialog while its module grows its items.

// The item vector such a dialog needs: item 0 only.
constexpr int32_t Items_PlainDialog = 1;

// Prepares the record (heap "<name>DialBuffer") and opens its window with its
// top-left corner at (left, top), as the configuration stores window places;
// a width or height of 0 or less takes the default; the items take the
// configured dialog font and size. TRUE when the window is open, also when it
// was open already; FALSE leaves no window and no heap behind.
bool Open_PlainDialog(DialogRecord& dialog, DialogItemPtr* items, ConstStringRef title, ConstStringRef name,
                      int32_t left, int32_t top, int32_t width, int32_t height, bool visible);
// Shows an open dialog and brings it to the front; FALSE when it is not open.
bool ToFront_PlainDialog(DialogRecord& dialog);

constexpr int32_t DefaultWidth_PlainDialog = 300;
constexpr int32_t DefaultHeight_PlainDialog = 200;
