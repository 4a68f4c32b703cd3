#pragma once
// The whole program run in a test as quorix runs it: on the simulated world,
// in virtual time, with the windows of an earlier run gone, the input queue
// and the answers to questions fresh, and `start` run at the start-up.

#include <functional>
#include <string>

#include "app/ExecStellion.h"
#include "appenv/MacEnv.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/TermIO.h"

namespace world {

// Runs the program on the configuration file `settings` (none: the default
// one of the user's folder); `beforeStop` looks at the world while it still
// runs. FALSE with the reason when the world could not be started.
inline bool RunProgramOnSim(const std::string& settings, void (*start)(), std::string& message,
                            const std::function<void()>& beforeStop = {}) {
  SetVirtual_SysClock(true, 1000.0);
  if (!Start_SimWorld("", message)) {
    SetVirtual_SysClock(false);
    return false;
  }
  Reset_UiResponder();
  ResetInput_UiEvents();
  while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
  EchoToStdout_TermIO = false;
  InitModule_ExecStellion();
  Hook_StartQuorix_ExecStellion = start;
  if (settings.empty()) {
    const char* arguments[] = {"quorix", "-nologo"};
    Run_MacEnv(2, arguments);
  } else {
    const char* arguments[] = {"quorix", settings.c_str(), "-nologo"};
    Run_MacEnv(3, arguments);
  }
  if (beforeStop) beforeStop();
  Stop_SimWorld();
  SetVirtual_SysClock(false);
  return true;
}

}  // namespace world
