#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The Edit menu's Copy and Paste for whichever window is active, and one way
// for every window to copy a picture of itself: to the clipboard, or into a
// PICT file when the shift key is held. Each window's activate procedure says
// what Copy and Paste mean in it; text fields being edited keep their own.

struct GraphicsWindow;

// Installs the active window's Copy and Paste. When neither is allowed the
// Edit menu keeps what the previous window set and only its states are
// recomputed.
void SetCopyPasteProcs_CopyToClipboard(bool copyAllowed, NoProc_Type copyProc, bool pasteAllowed,
                                       NoProc_Type pasteProc);
// Copy takes a picture of the front dialog; Paste is disabled.
void DisableEditMenu_CopyToClipboard();
// Called first by every window's own copy procedure: clears the editor's undo
// and, with the option key held, copies the whole dialog and answers TRUE (the
// window then copies nothing else).
bool OptionCopyDialog_CopyToClipboard();
// The default file name of a picture: the remembered folder (or the data
// file's, unless that is hidden) and the data file's name or "NoName",
// without extension.
void DefaultName_CopyToClipboard(StringRef name);
// Directs the window's drawing to the clipboard, or, with shift held, into a
// PICT file asked for (".Pict" appended to name). FALSE when the file choice
// was cancelled; asynchronous dialog updates stay blocked until
// ResetOutput_CopyToClipboard otherwise.
bool SetOutput_CopyToClipboard(GraphicsWindow* window, bool& saved, StringRef name);
// Drawing back to the screen and asynchronous updates as they were.
void ResetOutput_CopyToClipboard(GraphicsWindow* window, bool saved);
void InitModule_CopyToClipboard();
