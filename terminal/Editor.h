#pragma once
#include <cstdint>

#include "terminal/ANSIBase.h"

// The editor's command interpreter: one event of the edit window at a time
// becomes an editing command on the edit buffer. The numeric keypad carries
// the commands; keypad clear (or F11) is GOLD, which gives every keypad key a
// second command and takes a repeat count typed with the digits. The mouse
// places the cursor and selects. The module also learns and runs key macros,
// initialises the editor's state, and starts the program's own start-up
// procedure for the application shell.

// Handles one event; false only after a window-activated event (53) and a
// click into a window that was not in front (55).
bool ProcessCommand_Editor(EventKeyCode& code, char& character, uint8_t& modifiers);
// The text cursor over the edit window's text, else the arrow.
void SetCursor_Editor();
// Starts learning a key macro.
void MacroLearn_Editor();
// Starts playing the learned macro count times.
void MacroExecute_Editor(uint32_t count);
// Ends learning, or ends one pass of a playing macro.
void MacroStop_Editor();
// The editor state at its start values, then undo and the buffer windows.
void Initialize_Editor();
// Start-up: no GOLD pending, the clipboard's text into "Edit.Paste", then the
// program's start-up procedure.
void EditShell_Editor();
// No GOLD and no count pending; installs the editor's start-up and
// initialisation into the application shell.
void InitModule_Editor();
