// The entry point of the program. It picks the display (the screen when one
// is present, headless otherwise or with --headless), keeps the program's own
// options out of the command line and runs the application's life cycle. Until
// the application main takes over, the start-up procedure here announces the
// start, runs a plain event loop (menus, quit and open requests, window
// updates) and says goodbye through an after-procedure. SIGTERM and SIGINT ask
// the program to quit the way a quit request does.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/UserQueue.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiWindows.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Program.h"

namespace {

volatile std::sig_atomic_t QuitSignal = 0;
void OnQuitSignal(int) { QuitSignal = 1; }

// Absolute: the file layer resolves relative names against the program's
// folder, while a path on the command line means the caller's folder. In
// Mac OS Roman, as every path inside the program; empty when none was asked
// for or the path has characters Mac OS Roman lacks.
std::string ScreenshotPath;
bool ScreenshotAsked = false;

void SayGoodbye() { WriteLine_TermIO("Quorix ended."); }

void Announce() {
  char line[80];
  Assign_Strings(line, "Quorix started ");
  char date[40];
  ToDate_RealTime(StartupTime_RealTime, date, true, false);
  Concat_Strings(line, date);
  WriteLine_TermIO(line);
  if (Length_Strings(CommandLine_MacEnv) > 0) {
    WriteString_TermIO("Command line: ");
    WriteString_TermIO(CommandLine_MacEnv);
    WriteLn_TermIO();
  }
}

void HandleMouseDown(const EventRecord& event) {
  UiWindowRef window = 0;
  switch (FindWindow_UiWindows(event.where, window)) {
    case InMenuBar_UiWindows:
      ProcessMenuCommand_ModMenus(MenuSelect_UiMenus(event.where));
      break;
    case InDrag_UiWindows:
      DragWindow_UiWindows(window, event.where, nullptr);
      break;
    case InContent_UiWindows:
      if (window != FrontWindow_UiWindows()) SelectWindow_UiWindows(window);
      break;
    case InGoAway_UiWindows:
      if (TrackGoAway_UiWindows(window, event.where)) HideWindow_UiWindows(window);
      break;
    default:
      break;
  }
}

void HandleEvent(const EventRecord& event) {
  switch (event.what) {
    case HighLevelEvent_UiEvents:
      ProcessAppleEvent_MacEnv(event);
      break;
    case MenuChoiceEvt_UiEvents:
      ProcessMenuCommand_ModMenus(MenuOfChoice_UiEvents(event) * 65536 + ItemOfChoice_UiEvents(event));
      break;
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      if ((event.modifiers & CmdKey_UiEvents) != 0)
        ProcessMenuKey_ModMenus(char(event.message & CharCodeMask_UiEvents));
      break;
    case MouseDown_UiEvents:
      HandleMouseDown(event);
      break;
    case UpdateEvt_UiEvents: {
      // Nothing of ours draws into the windows yet: the update is taken as done.
      const UiWindowRef window = EventWindow_UiEvents(event);
      BeginUpdate_UiWindows(window);
      EndUpdate_UiWindows(window);
      break;
    }
    case OsEvt_UiEvents:
      if ((event.message >> 24) == SuspendResumeMessage_UiEvents)
        gInBackground_MacEnv = (event.message & ResumeFlag_UiEvents) == 0;
      break;
    default:
      break;
  }
}

void RunUntilQuit() {
  HideLogo_MacEnv();
  while (!Terminated_MacEnv) {
    if (QuitSignal != 0) {
      QuitSignal = 0;
      PostQuit_UiEvents();
    }
    Pump_DisplayScreen();
    if (WaitNextEvent_UiEvents(EveryEvent_UiEvents, theEvent_MacEnv, 6, nullptr)) HandleEvent(theEvent_MacEnv);
  }
}

void StartQuorix() {
  InstallAfterProc_UserQueue(SayGoodbye);
  Announce();
  if (ScreenshotAsked) {
    HideLogo_MacEnv();
    const int16_t result = ScreenshotPath.empty() ? int16_t(-50) : SaveScreen_DisplayScreen(ScreenshotPath.c_str());
    if (result != 0) {
      WriteString_TermIO("Screenshot not written: ");
      WriteInt_TermIO(result, 0);
      WriteLn_TermIO();
    }
    Terminate_MacEnv();
    return;
  }
  RunUntilQuit();
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  // The program's own options stay out of the command line, which names the
  // files and switches of the application.
  std::vector<const char*> arguments = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      ScreenshotAsked = true;
      std::error_code error;
      const std::string utf8 = std::filesystem::absolute(argv[++i], error).string();
      std::vector<char> roman(utf8.size() + 1, 0);
      if (RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), roman.data(), int32_t(utf8.size())))
        ScreenshotPath = roman.data();
      headless = true;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  const DisplayBackend backend = Open_DisplayScreen(headless, "Quorix");
  EchoToStdout_TermIO = backend == DisplayBackend::headless;
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGINT, OnQuitSignal);
  Hook_StartQuorix_ExecStellion = StartQuorix;
  const int32_t result = Run_MacEnv(int32_t(arguments.size()), arguments.data());
  Close_DisplayScreen();
  return result;
}
