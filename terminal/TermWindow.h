#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "appenv/ModWindow.h"
#include "storage/IOBase.h"
#include "terminal/ANSIBase.h"

// The notebook's window and menu: the text buffer "List" (the notebook every
// module writes into) shown in the editor's buffer window, so that the user
// can scroll, select, search, type notes and copy from it; the routing of that
// terminal's events; saving the notebook as a text file, merging text files
// into it, storing and loading it inside a data file; and the "Notebook" menu.

struct TerminalRecord;

constexpr int32_t DefaultMaxLines_TermWindow = 20000;
// "Set Length..." keeps the maximum within these.
constexpr int32_t MinMaxLines_TermWindow = 100;
constexpr int32_t MaxMaxLines_TermWindow = 100000;

extern GraphicsWindow* Window_TermWindow;     // NIL until installed
extern TerminalRecord* Terminal_TermWindow;   // NIL until installed; its events are routed here
extern int16_t Menu_TermWindow;               // the "Notebook" menu; 0 until built
extern int16_t FormatMenu_TermWindow;         // the "File Format" submenu; 0 when not built
// Item numbers of the menu entries (0 before the menu is built).
extern int16_t iSave_TermWindow;
extern int16_t iSaveAs_TermWindow;
extern int16_t iMerge_TermWindow;
extern int16_t iPrint_TermWindow;
extern int16_t iClearEnable_TermWindow;
extern int16_t iClear_TermWindow;
extern int16_t iLength_TermWindow;
extern int16_t iLineNumbers_TermWindow;
extern int16_t iFont_TermWindow;
extern int16_t iFormat_TermWindow;
extern int16_t iZoomIn_TermWindow;
extern int16_t iZoomOut_TermWindow;
extern int16_t iOpen_TermWindow;
// The notebook's file name or path; empty until first saved.
extern char FileName_TermWindow[256];
extern bool Visible_TermWindow;
extern bool ClearingEnabled_TermWindow;       // "Clear when Saved"
extern bool InPollLoop_TermWindow;            // the notebook is the active window (its cursor is on)

// The program's global event filter (GlobalEventFilter_ModDialog with the
// given terminal, the current dialog and fromLoop TRUE), run for every event
// that arrives while the notebook prompts for a line, so that the program
// keeps working. Installed by the dialog framework; without it nothing runs.
extern void (*Hook_GlobalEventFilter_ModDialog)(TerminalRecord* terminal, uint8_t& code, char& character,
                                                uint8_t& modifiers);

// Makes the notebook window once (frame, font and size from the parameters)
// with its terminal on "List"; hidden unless visible.
void Install_TermWindow(WindowParameters& params, bool visible);
// The "Notebook" menu, with a "Show Notebook" item and a "File Format" submenu when asked.
void InstallMenu_TermWindow(bool withShowItem, bool withFormatMenu);
// The editor's Edit menu.
void CreateMenu_TermWindow();
// One event of the notebook's terminal.
void ProcessEvent_TermWindow(EventKeyCode code, char character, uint8_t modifiers);
// Shows the window in front, scrolled to the end, and activates it.
void DoOpen_TermWindow();
void Close_TermWindow();
void ToFront_TermWindow();
bool IsInFront_TermWindow();
// Redraws the shown notebook from "List".
void Update_TermWindow();
void Deactivate_TermWindow();
// The editor cursor to the start of the last line.
void MoveToEnd_TermWindow();
// Rewrites the last notebook line on screen and in "List".
void ReplaceLastLine_TermWindow(ConstStringRef text);
// Empties the notebook down to a date line and an empty line.
void ClearNotebook_TermWindow();
bool SaveNotebook_TermWindow();
bool SaveNotebookAs_TermWindow();
// Lines first..last, each with the current line end.
bool StoreRange_TermWindow(ByteFile& file, int32_t first, int32_t last);
// The whole notebook at the position; count := its length in bytes.
bool AppendNotebook_TermWindow(ByteFile& file, int32_t position, int32_t& count);
// Replaces the notebook by count bytes of text at the position; the notebook
// is replaced only when they were read and split into lines.
bool LoadNotebook_TermWindow(ByteFile& file, int32_t position, int32_t count);
// Replaces the notebook by a text file, or appends the file (merge); a failure
// leaves the notebook as it was and reports nothing.
bool Revert_TermWindow(ConstStringRef fileName, bool merge);
void SetClearEnable_TermWindow(bool enable);
// Notebook lines in "List".
int32_t GetLength_TermWindow();
int32_t GetMaxLength_TermWindow();
void SetMaxLength_TermWindow(int32_t lines);
void SetTitle_TermWindow(ConstStringRef title);
void SetDefaultTitle_TermWindow();
// Values of 0 or less leave that edge as it is.
void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width);
void GetWindowParameters_TermWindow(WindowParameters& params);
void EnableEditMenus_TermWindow(bool enable);
void UpdateMenu_TermWindow();
void Print_TermWindow();
void InitModule_TermWindow();
void Shutdown_TermWindow();
