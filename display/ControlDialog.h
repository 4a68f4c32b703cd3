#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Control Window": the acquisition status, the window's clock, and the
// start of protocols.

extern DialogRecord Dialog_ControlDialog;
// The time base: Now_SysClock() - TimerStart_ControlDialog is the time shown.
extern double TimerStart_ControlDialog;

// The protocol pool and runner, which the protocol modules own and install
// when they initialise. Without them there is no pool: no protocol is found
// (the number 1.. of the protocol of that name, letter case ignored; whether
// protocol n exists) and none is started.
extern bool (*Hook_FindProtocol_ProtBase)(ConstStringRef name, int32_t& number);
extern bool (*Hook_Exists_ProtBase)(int32_t number);
extern void (*Hook_StartProtocol_ProtRun)(int32_t number);

// Clears the record and the status.
void InitModule_ControlDialog();
// Creates the "Control Window"; TRUE when it exists.
bool Initialize_ControlDialog();
void Shutdown_ControlDialog();
// Sets the acquisition status (0 run, 1 wait, 2 next, 3 stop, 4 break); 5 and
// more also set the main loop's quit flag.
void SetStatus_ControlDialog(uint8_t status);
// Restarts the window's timer.
void ResetTimer_ControlDialog();
// The window's clock, called on every pass: while no series runs, once a
// minute it compares the time base with the system clock and resynchronises
// it when they differ by 10 s or more.
void TimerTick_ControlDialog();
// Starts protocol n of the pool; FALSE with the refusal text.
bool ExecProtocol_ControlDialog(int32_t n, StringRef message);
// Runs the named protocol when it is non-blocking: an empty name succeeds with
// nothing done; FALSE with a message beginning "Protocol not found: " or
// "Not a "non-blocking" protocol: ", after prefix.
bool ExecuteNonblockingProtocol_ControlDialog(ConstStringRef name, ConstStringRef prefix, bool log,
                                              StringRef message);
// Asks for a macro file ("*.mac") and appends its macros as protocols.
void AppendMacros_ControlDialog();
