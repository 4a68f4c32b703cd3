#pragma once
#include "runtime/Buffer.h"

// Text and pictures between the program and the system clipboard. Inside the
// program clipboard text lives in the text buffer "Edit.Paste", one line per
// text line; pictures come from the picture the graphics layer has just
// recorded.

// Clears the clipboard and puts every line of "Edit.Paste" on it as text,
// lines separated by carriage returns; a missing or empty buffer puts empty text.
void PutPasteBuffer_ScrapUtil();
// Replaces "Edit.Paste" with the clipboard text, one line per line; NIL when
// the buffer cannot be made.
BufferDescriptor* GetPasteBuffer_ScrapUtil();
// Clears the clipboard and puts the recorded picture on it (nothing when none).
void PutPicture_ScrapUtil();
void ClearScrap_ScrapUtil();
