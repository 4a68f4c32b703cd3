#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"

// What the modal questions share: the key filter that turns Return, Enter,
// Esc and Cmd-'.' into OK and Cancel and keeps every other command key (Cmd-Q
// among them) out of the program while a question is open; item text and
// control utilities; the exchange of the program's clipboard text with the
// edit fields' own scrap; and the two drawn user items.

// What a command key asks of the focused edit field.
enum class DialogEdit : uint8_t { none = 0, copy = 1, paste = 2, cut = 3 };

// A filter answers TRUE when it took the event; item is then the item it
// answers (0: consumed without an answer). hasFocus: an edit field has the
// keyboard focus. A key it takes away from the field becomes a null event.
using DialogFilterProc = bool (*)(EventRecord& event, bool hasFocus, int16_t& item,
                                  DialogEdit& edit);
// Draws a user item in the current port.
using UserItemProc = void (*)(const GfxRect& itemRect);

extern DialogFilterProc FilterUPP_DialogUtils;      // Return answers OK
extern DialogFilterProc FilterNoCRUPP_DialogUtils;  // Return goes into the text
extern UserItemProc OutlineButtonUPP_DialogUtils;   // the default button's outline
extern UserItemProc FrameItemUPP_DialogUtils;       // a plain frame

// The edit fields' own scrap (TextEdit's, on the classic system), which the
// modal dialogs' fields copy to and paste from.
extern std::string TextEditScrap_DialogUtils;

// Makes the four procedure handles.
void InitModule_DialogUtils();

// Makes the item the default button and item 2 the cancel button; the user
// item procedure is accepted and not used.
void SetItemProc_DialogUtils(ModalQuestion& dialog, int16_t item, UserItemProc proc);
// The text of an edit or static text item, else the control's title.
void GetItemText_DialogUtils(const ModalQuestion& dialog, int16_t item, std::string& text);
void SetItemText_DialogUtils(ModalQuestion& dialog, int16_t item, const std::string& text);
void SetRadioButton_DialogUtils(ModalQuestion& dialog, int16_t item, int16_t value);
void ShowControl_DialogUtils(ModalQuestion& dialog, int16_t item, bool show);

// The first line of "Edit.Paste", fresh from the system clipboard (257
// characters at most), into the edit fields' scrap.
void ToTextEditScrap_DialogUtils();
// When the edit fields' scrap holds text, its first 256 characters become the
// one line of "Edit.Paste", which is published to the system clipboard.
void FromTextEditScrap_DialogUtils();
