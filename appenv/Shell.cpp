/*
 * Builds the shell at start-up and then hands control over. Initialize_Shell enters the "/Shell"
 * directory with the notebook text buffer "List", leaves "/User" as the default directory, starts
 * graphics and creates the console window. Run_Shell sets the arrow cursor, stores the start-up
 * procedure in StartupProc_Shell and calls the editor's shell. The terminal and editor layer are
 * reached only through the function-pointer hooks. Their defaults here give no terminal and a
 * plain console window, and the default editor shell fills "Edit.Paste" from the clipboard before
 * calling StartupProc_Shell. A failure to start graphics, the terminal or the window goes to
 * AlertAndExit_MacEnv, while a failure to enter a buffer simply returns.
 */
#include "appenv/Shell.h"

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "appenv/ScrapUtil.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"

BufferDescriptor* List_Shell = nullptr;
char ListTitle_Shell[32] = "";
GraphicsWindow* RootWindow_Shell = nullptr;
TerminalRecord* RootTerminal_Shell = nullptr;
StartupProc_Shell_Type StartupProc_Shell = nullptr;

namespace {

// The console's window resource: the notebook below the menu bar, with its
// title bar, close, zoom and grow boxes.
void DefineConsoleResource() {
  WindowTemplate console{GfxRect{44, 4, 424, 644}, ZoomDocProc_UiWindows, true, true, nullptr, "List"};
  // The template is registered under ConsoleResource_Shell, the ID that Initialize_Shell passes to
  // the create-window hook.
  DefineWindowTemplate_UiWindows(ConsoleResource_Shell, console);
}

void NoScrollBars() {}
bool NoTerminalLayer() { return true; }

// Without the terminal layer the console is a plain program window from the
// console's window resource, behind all others.
bool PlainConsoleWindow(int16_t resourceID, BufferDescriptor*, int16_t kind, int16_t font, int16_t size,
                        GraphicsWindow*& window, TerminalRecord*& terminal) {
  // Only font and size come from the caller and the other fields are zero. The buffer argument is
  // not used by this default.
  WindowParameters params = {0, 0, 0, 0, font, size};
  window = Create_ModWindow(resourceID, params, kind, ListTitle_Shell, false, true, true);
  terminal = nullptr;
  // The terminal stays nullptr, so RootTerminal_Shell is nullptr under this default even when the
  // window was made.
  return window != nullptr;
}

void NoEditor() {}

void PlainEditShell() {
  // The result is discarded. The call is made for its effect, so the start-up procedure finds the
  // clipboard text in "Edit.Paste".
  GetPasteBuffer_ScrapUtil();
  if (StartupProc_Shell != nullptr) StartupProc_Shell();
}

void NoEditState(TerminalRecord*, TerminalRecord*, GraphicsWindow*) {}

}  // namespace

void (*Hook_InitModule_ScrollBars)() = NoScrollBars;
bool (*Hook_Initialize_ANSITerm)() = NoTerminalLayer;
bool (*Hook_CreateEditTerminal_EditUtility)(int16_t, BufferDescriptor*, int16_t, int16_t, int16_t,
                                            GraphicsWindow*&, TerminalRecord*&) = PlainConsoleWindow;
void (*Hook_Initialize_Editor)() = NoEditor;
void (*Hook_EditShell_Editor)() = PlainEditShell;
void (*Hook_SetConsole_EditState)(TerminalRecord*, TerminalRecord*, GraphicsWindow*) = NoEditState;

void Run_Shell(StartupProc_Shell_Type proc) {
  SetArrowCursor_Mouse();
  // Stored in the global before the hook runs, because the default editor shell reads
  // StartupProc_Shell rather than taking an argument.
  StartupProc_Shell = proc;
  Hook_EditShell_Editor();
}

void Initialize_Shell() {
  if (Enter_Buffer("/Shell", BufferOrganization::directory) == nullptr) return;
  BufferDescriptor* const previous = GetDefaultDirectory_Buffer();
  // "/Shell" is made the default so "List" is entered inside it. The previous default is put back
  // on every path that follows.
  SetDefaultDirectory_Buffer(Lookup_Buffer("/Shell"));
  // The notebook may already hold lines written while the program started:
  // they are kept, not emptied.
  List_Shell = Enter_Buffer("List", BufferOrganization::text);
  if (List_Shell == nullptr) {
    SetDefaultDirectory_Buffer(previous);
    return;
  }
  Assign_Strings(ListTitle_Shell, "List");
  // The notebook is capped at NotebookMaxLines_TermIO records.
  SetMaxRecords_BufferText(List_Shell, NotebookMaxLines_TermIO);
  SetDefaultDirectory_Buffer(previous);
  BufferDescriptor* const user = Enter_Buffer("/User", BufferOrganization::directory);
  if (user == nullptr) return;
  // "/User" stays the default directory once initialisation ends.
  SetDefaultDirectory_Buffer(user);

  // Console state and theWindowPtr_MacEnv are cleared before graphics and the console exist. Both
  // are set again once the console window has been created.
  Hook_SetConsole_EditState(nullptr, nullptr, nullptr);
  theWindowPtr_MacEnv = 0;
  if (!Initialize_Graphics()) {
    AlertAndExit_MacEnv("Graphics not initialized!");
    return;
  }
  if (!Hook_Initialize_ANSITerm()) {
    AlertAndExit_MacEnv("ANSITerm not initialized!");
    return;
  }
  DefineConsoleResource();
  if (!Hook_CreateEditTerminal_EditUtility(ConsoleResource_Shell, List_Shell, ConsoleKind_Shell, ConsoleFont_Shell,
                                           ConsoleSize_Shell, RootWindow_Shell, RootTerminal_Shell)) {
    AlertAndExit_MacEnv("Shell window could not be created!");
    return;
  }
  Hook_SetConsole_EditState(RootTerminal_Shell, nullptr, RootWindow_Shell);
  theWindowPtr_MacEnv = GetMacWindow_ModWindow(RootWindow_Shell);
  Hook_Initialize_Editor();
  // After the editor is initialised, one empty record is appended to the notebook, after any lines
  // kept from start-up.
  Append_BufferText(List_Shell, "");
}
