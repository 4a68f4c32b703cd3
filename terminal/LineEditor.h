#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "platform/gfx/Gfx.h"
#include "runtime/Strings.h"
#include "terminal/ANSIBase.h"

// Single-line input with in-line editing (insert and overwrite, cursor and
// word movement, deletion, a ten-entry history, the clipboard, and in graphics
// windows the mouse): one interpreter with two front ends, a text drawn in a
// graphics window (dialog text items) and a text on the console terminal's
// line (editor prompts). While a line is read every event also goes to the
// filter procedure, so the program keeps working.

constexpr int32_t HistorySize_LineEditor = 10;
constexpr int32_t LineSize_LineEditor = 256;

using FilterProc_LineEditorType = void (*)(uint8_t& code, char& character, uint8_t& modifiers);

extern char InputBuffer_LineEditor[LineSize_LineEditor];
extern char Stack_LineEditor[HistorySize_LineEditor][LineSize_LineEditor];
extern int32_t StackIndex_LineEditor;
extern bool Inserting_LineEditor;
extern bool Editting_LineEditor;
extern int32_t DisplayLength_LineEditor;
extern FilterProc_LineEditorType FilterProc_LineEditor;
extern EventKeyCode LastKeyCode_LineEditor;
extern char LastKeyChar_LineEditor;
extern uint8_t LastModifiers_LineEditor;

// Edits the text drawn at (x, y) (world units of the window) within the
// width, clipped to the rectangle (local pixels); at most
// min(maxLength, text.High) characters. Starts with an insertion point at
// the end.
void ReadGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StringRef text,
                                   int32_t maxLength, const GfxRect& clip);
// The same, starting with the whole text selected: the first typed character
// replaces it, the first delete key clears it.
void ReadClearGraphicsString_LineEditor(GraphicsWindow* window, double x, double y, double width, StringRef text,
                                        int32_t maxLength, const GfxRect& clip);
// Edits the text on the console terminal from its cursor, in a field of
// DisplayLength_LineEditor columns. The keys come through the editor's key
// reader, so a learned key macro types into the prompt too.
void ReadEditorString_LineEditor(StringRef text);
void DoPaste_LineEditor();
void DoCut_LineEditor();
void DoCopy_LineEditor();
void DummyFilter_LineEditor(uint8_t& code, char& character, uint8_t& modifiers);
void InitModule_LineEditor();
