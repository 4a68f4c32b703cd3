#pragma once
#include <cstdint>

// Popup menus of list items: a click on a list item opens its entries as a
// popup menu, each entry the pointer moves over is applied at once, the
// program's periodic work keeps running while the menu is open, and the
// choice is settled (or the old value put back) when it closes.

// Runs the list of item `item` of the current dialog; the active key code
// tells whether a mouse click (48, 49) or a key started it.
void PopupMenu_ModDialogPopup(int32_t item);
// Installs the menu tracking handlers (opening, target item, closed) and
// clears the timer state.
void InitModule_ModDialogPopup();
