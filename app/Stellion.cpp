#include "app/Stellion.h"

#include "acquisition/GapFree.h"
#include "amplifier/Amplifier.h"
#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/UserQueue.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/StartDialog.h"
#include "daq/SoundDevices.h"
#include "datafiles/FileIO.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "photometry/Photometry.h"
#include "protocols/ProtRun.h"
#include "remote/MacrosTools.h"
#include "remote/StelComm.h"
#include "storage/Curvane.h"
#include "storage/Login.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "terminal/ANSIEvents.h"

NoProc_Type Tasks_Stellion[TaskCount_Stellion] = {
    TimerTick_ControlDialog,   PeriodicTask_Amplifier,  PeriodicTask_SECMProcs, NextProtocol_ProtRun,
    PeriodicTask_Amplifier,    PeriodicTask_SECMProcs,  PeriodicTask_SerialDialog,
    PeriodicTask_Photometry,   PeriodicTask_Curvane,    PeriodicTask_SoundDevices,
    PeriodicTask_GapFree,
};

namespace {

constexpr uint8_t Escape = 27;
constexpr uint8_t CodeConsumed = 1;
constexpr uint8_t CodeCharacter = 2;
constexpr uint8_t CodeF5 = 29;
constexpr uint8_t CodeF15 = 39;
constexpr uint8_t CodeMouseLast = 51;
constexpr uint8_t CodeActivated = 53;
constexpr uint8_t CodeBackgroundClick = 55;
constexpr uint8_t CodeWindowFirst = 56;
constexpr uint8_t CodeMenuHandled = 61;

// The idle wait ends when the link wants its next poll, and at once while
// a gap-free run has sweeps waiting that the last pass had no time for.
double (*LinkNextPass)() = nullptr;
double SecondsToNextPass() { return Behind_GapFree() ? 0.0 : LinkNextPass(); }

// Keys, clicks and menu events: what a person does, as opposed to what the
// window system reports about windows.
bool IsUserInput(uint8_t code) { return code >= CodeCharacter && code <= CodeMouseLast; }

bool IsActiveDialog(const DialogRecord* dialog) {
  return dialog != nullptr && dialog != &RootDialog_ModDialogTools && dialog->isOpen;
}

// Escape in a waiting loop closes the active dialog when it agrees, and the
// control window comes forward.
void EscapeClosesDialog(DialogRecord* dialog, uint8_t& code) {
  if (!IsActiveDialog(dialog) || dialog->isFrontOnly) return;
  if (!dialog->closeProc(0)) return;
  dialog->deactivateProc();
  dialog->isInFront = false;
  dialog->isActive = false;
  code = CodeConsumed;
  if (Dialog_ControlDialog.isOpen && Dialog_ControlDialog.isShown) BringToFront_ModDialog(&Dialog_ControlDialog);
}

void GlobalKeys(DialogRecord* dialog, uint8_t& code, char character, bool fromLoop) {
  if (code == CodeCharacter && uint8_t(character) == Escape && fromLoop) {
    EscapeClosesDialog(dialog, code);
  } else if (code >= CodeF5 && code <= CodeF15) {
    // F1 to F4 belong to the windows themselves.
    ExecFunctionKey_WindowSwitch(code);
  } else if (code == CodeActivated || code == CodeBackgroundClick) {
    if (IsActiveDialog(dialog)) DeactivateNotebook_WindowSwitch();
  } else if (code == CodeMenuHandled) {
    CursorsOff_OsciDialog();
  }
}

// The login, then the configuration; showStartMenu tells whether the start-up
// hardware menu is to be shown instead of building the windows.
bool Initialize(bool& showStartMenu) {
  if (!InitialLogin_Login()) return false;
  ShowSplash_StelInitialize("Loading Configuration ...");
  return LoadSettings_SetupProcs(showStartMenu);
}

}  // namespace

bool Run_Stellion(uint8_t kind, bool amplifierOnly) {
  ProgramKind_StimBase = kind;
  AmplOnly_StimBase = amplifierOnly;
  InitAllModules_StelInitialize();
  Hook_ShowClock_MacEnv = Tasks_Stellion[TimerTick_Stellion];
  if (Hook_SecondsToNextPass_ANSIEvents != SecondsToNextPass) {
    LinkNextPass = Hook_SecondsToNextPass_ANSIEvents;
    Hook_SecondsToNextPass_ANSIEvents = SecondsToNextPass;
  }
  if (amplifierOnly)
    FirstDialogPtr_StimBase = DialogPtr_Amplifier;
  else
    FirstDialogPtr_StimBase = &Dialog_ControlDialog;
  InstallAfterProc_UserQueue(Shutdown_StelInitialize);
  bool showStartMenu = false;
  if (!Initialize(showStartMenu)) return false;
  // A quit signal that came while the configuration was asked about: the
  // question gave way to it, and the program ends before it builds windows
  // that nobody is going to use.
  if (QuitBySignal_MainMenus)
    State_StimBase.ControlStatus = StatusQuit_StimBase;
  else if (showStartMenu)
    StartMenu_StartDialog();
  else if (!Initialize_StelInitialize(false))
    State_StimBase.ControlStatus = StatusQuit_StimBase;
  if (State_StimBase.ControlStatus <= StatusBreak_StimBase) {
    DialogRecord* first = static_cast<DialogRecord*>(FirstDialogPtr_StimBase);
    // While the start-up hardware menu waits, the first window is not built
    // yet: the loop begins with the menu, never with a record that has no
    // window and no procedures.
    if (first != nullptr && !first->isOpen) first = Dialog_StartDialog.isOpen ? &Dialog_StartDialog : nullptr;
    Execute_ModDialogLoop(first != nullptr ? first->terminal : nullptr, first, MainEventFilter,
                          State_StimBase.StopLoop);
  }
  return true;
}

void MainEventFilter(TerminalRecord*, DialogRecord* dialog, uint8_t& code, char& character, uint8_t& modifiers,
                     bool fromLoop) {
  ProgramState& state = State_StimBase;
  Tasks_Stellion[TimerTick_Stellion]();
  HandleHelp_HelpDialog(code, uint8_t(character), modifiers);
  if (fromLoop) {
    if (RecordingActive_ModDialog && ExecuteWhileRecord_MacrosTools && !PlaybackActive_MacrosTools) {
      Tasks_Stellion[RecordingAmplifier_Stellion]();
      Tasks_Stellion[RecordingSECM_Stellion]();
    }
    ResetRelativeItem_MacrosTools();
  }
  const bool loginMode = state.GLPMode;
  if (loginMode && (IsUserInput(code) || (code >= CodeWindowFirst && code <= CodeMenuHandled)))
    UpdateInactivityTimer_Login();
  // A locked program swallows what a person does; window events still pass.
  const bool locked = state.InputLocked || (loginMode && IsLocked_Login());
  if (locked && (IsUserInput(code) || code == CodeMenuHandled)) code = CodeConsumed;
  GlobalKeys(dialog, code, character, fromLoop);
  if (Settings_Setup.BatchCommKind != 0 && state.BatchActive) Process_StelComm();
  if (loginMode) CheckForInactivity_Login();
  // A macro being played back holds the periodic tasks for as long as it
  // wants; otherwise a hold lasts one pass.
  if (!PlaybackActive_MacrosTools) state.PeriodicHold = false;
  if (!state.PeriodicHold) {
    for (int32_t task = NextProtocol_Stellion; task <= Curvane_Stellion; ++task) Tasks_Stellion[task]();
  }
  if (!loginMode) ProcessOpenDocEvent();
  Tasks_Stellion[SoundDevices_Stellion]();
  Tasks_Stellion[GapFree_Stellion]();
}

void ProcessOpenDocEvent() {
  if (CommandLine_MacEnv[0] == '\0') return;
  // While a series or protocol runs the name stays and is tried again on a
  // later pass. Asking FileAccessAllowed_FileIO then would write its refusal
  // into the notebook on every pass and push the user's lines out of it.
  const ProgramState& state = State_StimBase;
  if ((state.Acquiring || state.ProtocolRunning) && state.ControlStatus <= StatusBreak_StimBase) return;
  if (!FileAccessAllowed_FileIO()) return;
  bool openFailed = false;
  DataFromCommandLine_StelInitialize(openFailed);
  CommandLine_MacEnv[0] = '\0';
}
