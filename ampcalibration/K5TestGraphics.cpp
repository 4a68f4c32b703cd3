#include "ampcalibration/K5TestGraphics.h"

#include <cctype>

#include "ampcalibration/TestBase.h"
#include "appenv/MacEnv.h"
#include "platform/ui/UiEvents.h"

K5TestWindow Window_K5TestGraphics = {};

namespace {

void Reset() { Window_K5TestGraphics = {}; }

}  // namespace

bool Abort_K5TestGraphics(bool /*wait*/)
{
  if (Aborted_TestBase) return true;
  Stopped_TestBase = false;
  Continue_TestBase = false;
  Repeat_TestBase = false;
  EventRecord event{};
  const bool key = GetNextEvent_UiEvents(KeyDownMask_UiEvents | AutoKeyMask_UiEvents, event);
  // The program quitting (a signal, the window system) takes the run down as
  // the operator's abort does: the quit waits for the run's end.
  if (Quitting_MacEnv()) {
    Aborted_TestBase = true;
    return true;
  }
  if (!key) return false;
  const char c = char(event.message & 0xFF);
  if (c == 2 || c == 'q' || c == 'Q') {
    Aborted_TestBase = true;
    return true;
  }
  if (c == 's' || c == 'S')
    Stopped_TestBase = true;
  else
    Continue_TestBase = true;
  return false;
}

bool DoAbort_K5TestGraphics() { return Aborted_TestBase; }

bool DoStop_K5TestGraphics() { return Stopped_TestBase; }

// Without a test window the buttons, waits and plots have nothing to act on.
void Activate_K5TestGraphics(int32_t, bool) {}
void WaitForInput_K5TestGraphics() {}
void PlotData_K5TestGraphics(int32_t, std::span<const int16_t>, double, double) {}
void PlotRealData_K5TestGraphics(int32_t, std::span<const float>, double, double) {}
void MarkForUpdate_K5TestGraphics() {}

void Hide_K5TestGraphics() { Reset(); }
void Shutdown_K5TestGraphics() { Reset(); }
void InitModule_K5TestGraphics() { Reset(); }
