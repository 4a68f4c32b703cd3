#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The program's main: fixes the program kind, initialises every module, logs
// in, loads the configuration, builds the windows and runs the dialog
// framework's main loop with the main event filter, the heartbeat that drives
// all periodic work.

// The tasks the main event filter polls, in the order it runs them; each
// returns at once when it has nothing to do. A table, so that the order is
// one place and can be watched.
enum MainFilterTask_Stellion : int32_t {
  TimerTick_Stellion,          // the control window's clock
  RecordingAmplifier_Stellion, // while macros are recorded with execution
  RecordingSECM_Stellion,
  NextProtocol_Stellion,       // unless the periodic tasks are held
  Amplifier_Stellion,
  SECM_Stellion,
  SerialPort_Stellion,
  Photometry_Stellion,
  Curvane_Stellion,
  SoundDevices_Stellion,       // always, last
  GapFree_Stellion,
  TaskCount_Stellion
};
extern NoProc_Type Tasks_Stellion[TaskCount_Stellion];

// FALSE when the login or the configuration failed; returns when the main
// loop has ended.
bool Run_Stellion(uint8_t kind, bool amplifierOnly);
// The global event filter of every event loop.
void MainEventFilter(TerminalRecord* terminal, DialogRecord* dialog, uint8_t& code, char& character,
                     uint8_t& modifiers, bool fromLoop);
// Opens a pending data file named on the command line or by an open-documents
// event, once file access is allowed.
void ProcessOpenDocEvent();
