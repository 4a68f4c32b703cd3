/*
 * Builds, rebuilds and tears down the amplifier (potentiostat) window and hardware, both at
 * start-up and when another amplifier type is chosen. The hook pointers start out as no-ops, or as
 * the plain window, and are replaced by assignment. InitializeDialog_Amplifier builds the window
 * through Hook_Initialize_PotDialog and then the E-zero dialog. ChangeAmplifier_Amplifier runs a
 * fixed sequence: save settings, shut down, set the type fields, then reinitialize hardware,
 * dialog, menu and window. Settings_Setup, State_ZentoTypes and Dialog_PotBase are the state these
 * steps share.
 */
#include "amplifier/Amplifier.h"

#include "amplifier/PotAmplInit.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotInit.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/PlainDialog.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"

DialogRecord* DialogPtr_Amplifier = nullptr;
bool EnableBrio_Amplifier = false;
// Holds the board type the Brio layer reports after hardware initialization, or the one
// SetInterface_Amplifier derives from the settings.
uint8_t InterfaceKind_Amplifier = 0;

// Each default does nothing, or reports success, so callers can run these hooks before anything
// else is assigned to them.
bool (*Hook_InitDialog_PotEzeroDialog)() = [] { return true; };
void (*Hook_Shutdown_PotEzeroDialog)() = [] {};
DialogRecord* Hook_Dialog_PotEzeroDialog = nullptr;
AmplifierNoProc Hook_Show_PotEzeroDialog = [] {};
void (*Hook_Install_PotMenus)() = [] {};
void (*Hook_Shutdown_PotMenus)() = [] {};
void (*Hook_SetSwitchProc_WindowSwitch)(int32_t, ConstStringRef, DialogRecord*, AmplifierNoProc) =
    [](int32_t, ConstStringRef, DialogRecord*, AmplifierNoProc) {};

namespace {

// Used when the stored window width or height is zero or negative.
constexpr int32_t DefaultWidth = 212;
constexpr int32_t DefaultHeight = 400;

// Until the potentiostat window's own module is there, and in the patch-clamp
// program for a configuration without a potentiostat, the window is a plain dialog.
bool OpenPlainPotWindow() {
  const ConfigurationRecord& s = Settings_Setup;
  const ConstStringRef title =
      ProgramKind_StimBase == KindPatchClamp_StimBase ? ConstStringRef("Amplifier") : ConstStringRef("Potentiostat");
  // The window opens visible when the settings ask for it or when AmplOnly_StimBase is set.
  return Open_PlainDialog(Dialog_PotBase, ItemVector_PotBase, title, "Potentiostat", s.AmplLeft, s.AmplTop,
                          s.AmplWidth > 0 ? s.AmplWidth : DefaultWidth,
                          s.AmplHeight > 0 ? s.AmplHeight : DefaultHeight, s.AmplShow || AmplOnly_StimBase);
}

// Every model variant's window layout, for the dialog framework's write-all mode.
void WriteAllLayouts() {
  struct Variant {
    uint8_t type;
    char version;
    uint8_t board;
  };
  // Each entry sets ActiveAmpl, AmplVersion and ADBoard for one build. The loop leaves the
  // settings at the last entry's values.
  static const Variant variants[] = {{7, 0, 1},   {5, 0, 1},   {6, 0, 1},   {3, 'L', 3},
                                     {3, 'N', 3}, {1, 'A', 3}, {1, 'B', 3}, {1, 'C', 3}};
  ConfigurationRecord& s = Settings_Setup;
  for (const Variant& v : variants) {
    s.ActiveAmpl = v.type;
    s.AmplVersion = v.version;
    s.ADBoard = v.board;
    Shutdown_ModDialog(&Dialog_PotBase);
    // After shutdown the record is reset, so the hook builds each layout from an empty record.
    Dialog_PotBase = DialogRecord{};
    Shutdown_Brio();
    SetBoardType_Brio(v.board);
    // Type 1 takes its version through the Z5 panel, and every other type through the Z7 panel.
    if (v.type == 1) {
      AssignVersion_Z5Panel(v.version);
      VersionToStateFields_Z5Panel(State_ZentoTypes);
    } else {
      AssignVersion_Z7Panel(v.version);
      VersionToStateFields_Z7Panel(State_ZentoTypes);
    }
    ActiveAmplToAmplKind_Amplifier();
    const bool ok = Hook_Initialize_PotDialog();
    // The stored name is the dialog's idName, "_" and the amplifier name, plus a suffix for types
    // 5 and 6. For example, idName "P", amplifier "Q" and type 5 give "P_Q_remote".
    char name[96] = {};
    Assign_Strings(name, Dialog_PotBase.idName);
    Concat_Strings(name, "_");
    Concat_Strings(name, State_StimBase.AmplifierName);
    if (v.type == 5) Concat_Strings(name, "_remote");
    if (v.type == 6) Concat_Strings(name, "_local");
    if (ok) {
      StoreAndAlert_ModDialog(&Dialog_PotBase, name);
    } else {
      char text[128] = "Error initializing: ";
      Concat_Strings(text, name);
      OK_Alert(text);
    }
  }
}

void ReloadWindow() {
  // The key file is loaded first. Then the dialog is unpacked, and only then redrawn, so the
  // redraw shows the unpacked values.
  Hook_LoadKeyFile_MenuProcs();
  Unpack_ModDialog(&Dialog_PotBase);
  Update_ModDialog(&Dialog_PotBase);
}

}  // namespace

bool (*Hook_Initialize_PotDialog)() = OpenPlainPotWindow;

bool InitializeDialog_Amplifier() {
  // Debug output is on in write-all mode or when the tell-tale file "Z7Debug.On" exists.
  DebugOn_PotBase = WriteAllDialogs_ModDialog || Exists_TellTaleFile("Z7Debug.On");
  if (WriteAllDialogs_ModDialog) {
    // Write-all mode never registers the window in WindowDialogs_SetupProcs.
    WriteAllLayouts();
    return Hook_InitDialog_PotEzeroDialog();
  }
  if (!Hook_Initialize_PotDialog()) return false;
  // The window is registered only after it was built successfully.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::amplifier)] = &Dialog_PotBase;
  return Hook_InitDialog_PotEzeroDialog();
}

bool InitializeHardware_Amplifier(bool reset, bool update) {
  const bool result = DoInitializeHardware_PotAmplInit(reset, false, update);
  if (update) Hook_UpdateInfo_PotMenus();
  // Read after initialization, so it reflects the board actually opened.
  InterfaceKind_Amplifier = GetBoardType_Brio();
  return result;
}

void ChangeAmplifier_Amplifier(uint8_t type) {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  CopyToSettings_SetupProcs();
  // Types 5 and 6 count as one family. A change from 5 to 6 leaves familyChanged false and skips
  // the ADC/DAC and parameter reinitialization, while a change from 1 to 3 runs it.
  const bool sameZento80 = (type == 5 || type == 6) && (s.ActiveAmpl == 5 || s.ActiveAmpl == 6);
  const bool familyChanged = type != s.ActiveAmpl && !sameZento80;
  // Read before ShutdownHardware_Amplifier, so it reflects the hardware's state before the change.
  const bool reset = !p.FitAnalysis && Status_Brio() != Closed_Brio;
  ShutdownHardware_Amplifier();
  Shutdown_PotInit();
  s.ActiveAmpl = type;
  // These are the defaults. Cases 1, 3 and 4 below overwrite the version and the board.
  s.AmplBoards = 1;
  s.AmplVersion = 0;
  ActiveAmplToAmplKind_Amplifier();
  ZentoState& state = State_ZentoTypes;
  switch (type) {
    case 1:
      state.AmplKind = 7;
      state.BoardType = 3;
      s.ADBoard = 3;
      s.AmplVersion = 'A';
      break;
    case 3:
      state.AmplKind = 1;
      state.BoardType = 3;
      s.ADBoard = 3;
      s.AmplVersion = 'I';
      break;
    case 4:
      state.AmplKind = 2;
      state.BoardType = 0;
      s.ADBoard = 0;
      s.AmplVersion = 'F';
      break;
    case 5: state.AmplKind = 3; break;
    case 6: state.AmplKind = 4; break;
    case 7: state.AmplKind = 5; break;
    default: state.AmplKind = 6; break;
  }
  // Copied after the switch, so it holds the letter a case chose, or 0 for the other types.
  state.VersionLetter = s.AmplVersion;
  Clear_Strings(state.SerialNumber);
  if (familyChanged) {
    // OldAmpl holds 10 while the settings are reinitialized, and is set to the new type at the
    // end.
    s.OldAmpl = 10;
    InitAdcAndDac_SetupProcs(true);
    InitParams_SetupProcs(false);
  }
  // Hardware comes first, then the dialog, the menu and finally the window contents.
  InitializeHardware_Amplifier(reset, true);
  InitializeDialog_Amplifier();
  InstallMenu_Amplifier();
  ReloadWindow();
  s.OldAmpl = s.ActiveAmpl;
}

void Recreate_Amplifier() {
  CopyToSettings_SetupProcs();
  Shutdown_ModDialog(&Dialog_PotBase);
  // The hook's result is not checked here; the window is reloaded regardless.
  Hook_Initialize_PotDialog();
  ReloadWindow();
}

void InstallMenu_Amplifier() {
  if (!State_StimBase.NoInterface) Hook_Install_PotMenus();
}

void PeriodicTask_Amplifier() {
  // During fit analysis the test pulse is switched off, and no hardware check or display update
  // takes place.
  if (State_StimBase.FitAnalysis) {
    State_StimBase.TestPulseMode = 0;
    return;
  }
  Hook_CheckHardwareAccess_ControlDialog();
  if (!State_StimBase.Acquiring) Hook_UpdateAll_IOControls(0.0, true, false, false, false);
  Hook_PeriodicTask_PotDebug();
}

void SetInterface_Amplifier() {
  // A stored board number above NoBoard_Brio falls back to 0.
  InterfaceKind_Amplifier = Settings_Setup.ADBoard <= NoBoard_Brio ? Settings_Setup.ADBoard : 0;
  SetBoardType_Brio(InterfaceKind_Amplifier);
}

void Shutdown_Amplifier() { Shutdown_PotInit(); }

void AddPotWindows_Amplifier(int32_t& index) {
  Hook_SetSwitchProc_WindowSwitch(index, ConstStringRef("Zero Potential (E-zero)"), Hook_Dialog_PotEzeroDialog,
                                  Hook_Show_PotEzeroDialog);
  // Advances the caller's index, so that its next window takes the following slot.
  ++index;
}
