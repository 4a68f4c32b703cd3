#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "runtime/Buffer.h"

// The shell of the application: the notebook buffer and its console window,
// made at start-up, and the hand-over to the program's start-up procedure
// through the editor. The terminal and editor layer link above this one and
// install their operations into the hooks below when they initialise.

struct TerminalRecord;  // a character terminal on a window, owned by the terminal layer

using StartupProc_Shell_Type = void (*)();

extern BufferDescriptor* List_Shell;
extern char ListTitle_Shell[32];
extern GraphicsWindow* RootWindow_Shell;
extern TerminalRecord* RootTerminal_Shell;
extern StartupProc_Shell_Type StartupProc_Shell;

// The notebook console's window resource, window definition and font.
constexpr int16_t ConsoleResource_Shell = 143;
constexpr int16_t ConsoleKind_Shell = 8;
constexpr int16_t ConsoleFont_Shell = 22;  // Courier
constexpr int16_t ConsoleSize_Shell = 12;

// What the shell calls of the terminal and editor layer. Without it: the
// scroll bars and the terminal need nothing, the console is a plain program
// window on the notebook with no terminal, the editor has no state to set up,
// and the editor's shell copies the clipboard into "Edit.Paste" and calls
// StartupProc_Shell.
extern void (*Hook_InitModule_ScrollBars)();
extern bool (*Hook_Initialize_ANSITerm)();
extern bool (*Hook_CreateEditTerminal_EditUtility)(int16_t resourceID, BufferDescriptor* buffer, int16_t kind,
                                                   int16_t font, int16_t size, GraphicsWindow*& window,
                                                   TerminalRecord*& terminal);
extern void (*Hook_Initialize_Editor)();
extern void (*Hook_EditShell_Editor)();
// The editor's console terminal, the notebook's console and the editor's
// window (Console_EditState, ListConsole_EditState, Window_EditState).
extern void (*Hook_SetConsole_EditState)(TerminalRecord* console, TerminalRecord* listConsole,
                                         GraphicsWindow* window);

// Arrow cursor, StartupProc_Shell := proc, then the editor's shell; returns
// when the start-up procedure has returned.
void Run_Shell(StartupProc_Shell_Type proc);
// The buffer directories "Shell" and "User", the notebook "List" and its console.
void Initialize_Shell();
