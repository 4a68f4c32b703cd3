#pragma once
#include <cstdint>

#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The program's one event loop: one pass reads at most one event of the active
// window's terminal, moves the activation on window events, runs the global
// event filter (which drives all periodic work), routes the event to the
// notebook or to the active dialog and redraws the dialogs that changed. The
// main loop, modal runs of one dialog and long operations all run this pass.
// It also starts and stops the dialog system's modules.

// Long operations save, clear and restore it; nothing that draws reads it.
extern bool AllowAsyncUpdates_ModDialogLoop;

// The macro tools, which come later: their start, and recording switched on
// by its owner (the protocol editor: notify receives each step, update and
// relative keep its controls in step) and off, also when the dialog system
// stops. Without them nothing is ever recorded, so neither has anything to do.
extern void (*Hook_InitModule_MacrosTools)();
extern void (*Hook_SetRecordMode_MacrosTools)(bool on, bool (*notify)(const ItemValueRecord& record),
                                              NoProc_Type update, NoProc_Type relative, ConstStringRef stopDialog,
                                              int32_t stopItem);

// The main loop: passes until `stop` is TRUE or the application terminated.
void Execute_ModDialogLoop(TerminalRecord* terminal, DialogRecord* dialog, EventFilter_Type filter, bool& stop);
// One pass; TRUE when an event was read.
bool DoPoll_ModDialogLoop(bool fromLoop);
// A pass for long operations, at most once per poll increment (0.1 s);
// TRUE when an event was read.
bool Poll_ModDialogLoop();
// Runs passes until the (open) dialog is done, `stop` is TRUE or the
// application terminated; the active pair is restored afterwards.
void ModalDialog_ModDialogLoop(DialogRecord* dialog, bool& stop);
// A modal loop on the dialog's own terminal only; `background` runs after
// every event, the global filter too when `withFilter`.
void ModalPoll_ModDialogLoop(DialogRecord* dialog, NoProc_Type background, bool withFilter);
// Calls the procedure for every open dialog, newest first, each in its context.
void ForAllDo_ModDialogLoop(DialogProc_Type procedure);
// The open dialog of that name, letter case ignored; FALSE when none.
bool WindowNameToDialogPtr_ModDialogLoop(ConstStringRef name, DialogRecord*& dialog);
// Redraws every open dialog, then the notebook window in the current dialog's context.
void UpdateAll_ModDialogLoop();
// Redraws the window of the last window event (an update that was not for the
// dialog being processed).
void UpdateBackground_ModDialogLoop();
// Closes the front window: a dialog through Close_ModDialog, the notebook
// through Close_TermWindow.
void CloseFrontWindow_ModDialogLoop();
// Marks every open dialog done and cancelled and terminates the application.
void Terminate_ModDialogLoop();
// Start and stop of the dialog system's modules, in their fixed order.
void InitAllModules_ModDialogLoop();
void ShutAllModules_ModDialogLoop();
