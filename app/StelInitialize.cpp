#include "app/StelInitialize.h"

#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/GapFree.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineDialog.h"
#include "app/ButtonColors.h"
#include "app/FontsDialog.h"
#include "app/IconWindow.h"
#include "app/LineColors.h"
#include "app/MainInitUt.h"
#include "app/MainMenus.h"
#include "app/MenuProcs.h"
#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "browser/ShowPulsed.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/FileDialog.h"
#include "datafiles/FileIO.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "echem/Chirp.h"
#include "echem/MethodDialog.h"
#include "lockin/LockIn.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "photometry/Photometry.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Scale.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimLab.h"
#include "platform/sim/SimWorld.h"
#include "potentiostat/PotBase.h"
#include "potpanels/PotEzeroDialog.h"
#include "proteditor/ProtDialog.h"
#include "remote/StelComm.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiEvents.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"
#include "storage/Curvane.h"
#include "storage/IOBase.h"
#include "storage/Login.h"
#include "storage/ProbeSelector.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "tools/Calculator.h"
#include "tools/IOControls.h"
#include "tools/MarkerDialog.h"
#include "tools/ParserDialog.h"
#include "tools/SolChanger.h"
#include "tools/SolFile.h"

namespace {

constexpr uint8_t PatchClamp = KindPatchClamp_StimBase;
constexpr uint8_t Analysis = KindAnalysis_StimBase;
constexpr uint8_t Potentiostat = KindPotentiostat_StimBase;

// Opens the configured data file (DataFile) as a data set, read-only: without
// a file dialog and without the check whether files may be touched now, since
// nothing runs yet. Nothing but the file set is taken from the name.
bool OpenDataFileReadOnly() { return OpenFiles_FileIO(true, false, ReadOnly_OpenKind, true); }

// DataFile := folder + name, unless the path would not fit: a cut path would
// name another file.
bool SetDataFile(ConstStringRef folder, ConstStringRef name) {
  if (Length_Strings(folder) + Length_Strings(name) > int32_t(sizeof Settings_Setup.DataFile) - 1) return false;
  Assign_Strings(Settings_Setup.DataFile, folder);
  Concat_Strings(Settings_Setup.DataFile, name);
  return true;
}

// The data file named by the first line of "ReadDataFile.On".
bool AutoLoadDataFile() {
  if (State_StimBase.GLPMode) return false;
  char line[256];
  if (!FirstLine_TellTaleFile("ReadDataFile.On", line)) return false;
  if (line[0] != '\0') {
    char folder[256];
    char name[256];
    ExtractPathAndName_IOBase(line, folder, name);
    // A bare name lies beside the configured data file.
    if (folder[0] == '\0' && ExtractPath_IOBase(Settings_Setup.DataFile, folder) <= 0) folder[0] = '\0';
    if (!SetDataFile(folder, name)) return false;
  }
  return OpenDataFileReadOnly();
}

// The window-switch list, in its fixed order; entries of other modules take
// the running index and advance it.
void FillSwitchList() {
  const bool amplOnly = AmplOnly_StimBase;
  const uint8_t kind = ProgramKind_StimBase;
  const bool noBoard = State_StimBase.NoInterface;
  int32_t index = 0;
  auto add = [&index](ConstStringRef name, DialogRecord* dialog, NoProc_Type proc) {
    SetSwitchProc_WindowSwitch(index, name, dialog, proc);
    ++index;
  };
  if (!amplOnly) {
    add("Control Window", &Dialog_ControlDialog, ToTarget_WindowSwitch);
    add("Configuration", &Dialog_SetupDialog, ToSetup_WindowSwitch);
    AddFitConfig_Curvane(index);
  }
  if (!amplOnly || (kind == PatchClamp && !noBoard)) add("Oscilloscope", &Dialog_OsciDialog, ToTarget_WindowSwitch);
  if (kind == PatchClamp) add("Amplifier", DialogPtr_Amplifier, ToTarget_WindowSwitch);
  if (kind == Potentiostat) add("Potentiostat", DialogPtr_Amplifier, ToTarget_WindowSwitch);
  if (!amplOnly) {
    add("Replay", nullptr, BringToFront_TreeProcs);
    add("Protocol Editor", &Dialog_ProtDialog, ToTarget_WindowSwitch);
    add("Pulse Generator", &Dialog_PgfDialog, ToPGF_WindowSwitch);
    add("Analysis", &Dialog_OnlineDialog, ToTarget_WindowSwitch);
    if (Settings_Setup.MultiChannels < 2) {
      add("Analysis Window 1", &GraphDialog1_OnlineDialog, ToTarget_WindowSwitch);
      add("Analysis Window 2", &GraphDialog2_OnlineDialog, ToTarget_WindowSwitch);
    } else {
      add("Analysis Window", &GraphDialog1_OnlineDialog, ToTarget_WindowSwitch);
    }
    add("Parameters", &Dialog_ShowPulsed, ToTarget_WindowSwitch);
  }
  if (!noBoard) add("I/O Control", &Dialog_IOControls, ToTarget_WindowSwitch);
  if (!State_StimBase.FitAnalysis && !amplOnly) AddWindow_Photometry(index);
  if (!amplOnly) {
    AddPotWindows_Amplifier(index);
    add("LockIn", &Dialog_LockIn, Configure_LockIn);
    add("Spectroscopy", &Dialog_Chirp, Configure_Chirp);
    add("Solution Base", &Dialog_SolFile, Edit_SolFile);
    if (kind != Analysis) add("Solution Changer", nullptr, ToFront_SolChanger);
    add("Markers", &Dialog_MarkerDialog, ToTarget_WindowSwitch);
    add("Protocol Methods", nullptr, ToFront_MethodDialog);
    add("Calculator", &Dialog_Calculator, ToTarget_WindowSwitch);
  }
  add("Notebook", nullptr, ToNotebook_WindowSwitch);
  if (!amplOnly) AddTraceFit_Curvane(index);
  AddWindowSelection_ProbeSelector(index);
}

// Step 3: the amplifier's model name where the program drives one it knows,
// else the AD/DA interface's.
void ShowDeviceSplash() {
  const uint8_t kind = ProgramKind_StimBase;
  const uint8_t ampl = Settings_Setup.ActiveAmpl;
  const bool potentiostatModel = ampl == 1 || (ampl >= 3 && ampl <= 6);
  char device[80];
  if ((kind == PatchClamp && ampl < 7) || (kind == Potentiostat && potentiostatModel)) {
    ToAmplifierName_Amplifier(ampl, Settings_Setup.AmplVersion, device);
  } else {
    SetInterface_Amplifier();
    ToInterfaceName_Amplifier(Settings_Setup.ADBoard, device);
  }
  char text[128] = "Initializing ";
  Concat_Strings(text, device);
  Concat_Strings(text, " ... ");
  ShowSplash_StelInitialize(text);
}

// A Kova 6 board comes from the factory with its scale and C-fast records in
// its EEPROM; the lab's board gets them the first time, in the engine's own
// record format, and keeps them in the world's folder from then on.
void CalibrateTheLabsKova() {
  const int32_t kova = Kova6_SimLab();
  if (kova < 0) return;
  const int32_t chip = EEPROM_SimKova6(kova);
  std::vector<uint8_t> image = EEPROMContents_SimWorld(chip);
  constexpr size_t ScalePage = 4 * 256, CFastPage = 20 * 256;
  if (image.size() < CFastPage + CFastRecordSize_K5EEPROM || image[ScalePage] != 0xFF) return;
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  Assign_Strings(scale.CalibDate, "01-Jan-2026");
  Assign_Strings(scale.SerialNumber, "580001");
  ScaleToRecord_K5EEPROM(scale, image.data() + ScalePage);
  // The C-fast lookup's table: per section its sample interval, and rows of
  // C-fast 2 that take the response's charge (the conductance per point
  // times half the interval), so that the automatic C-fast finds the
  // pipette's capacitance.
  K5CFastTable table{};
  const float intervals[3] = {15e-6f, 5e-6f, 5e-6f};
  for (int32_t section = 0; section < 3; ++section) {
    float* values = table.Values + section * CFastSection_K5Auto;
    values[0] = intervals[section];
    for (int32_t i = 0; i < 256; ++i) values[1 + 256 + i] = intervals[section] / 2;
  }
  CFastToRecord_K5EEPROM(table, image.data() + CFastPage);
  SetEEPROMContents_SimWorld(chip, image);
}

// With the simulated world attached and no world file named, the bench holds
// what the configuration names: the amplifier or potentiostat that the
// amplifier interface drives for the type, on the configured interface, with
// a model cell on its electrodes (the whole cell in the patch-clamp programs).
void LetTheLabFollow() {
  const ConfigurationRecord& s = Settings_Setup;
  SimLabChoice c;
  c.board = s.ADBoard;
  // The framework's numbers: the USB positions of the boards count from 65536.
  c.board_number = (s.ADBoard <= 1 && s.ADBoardNo >= 3) ? 65533 + s.ADBoardNo : s.ADBoardNo;
  switch (s.ActiveAmpl) {
    case 1: c.instrument = SimLabInstrument::Zento5x; break;
    case 3:
    case 4: c.instrument = SimLabInstrument::Zento70; break;
    case 5:
    case 6: c.instrument = SimLabInstrument::Zento80; break;
    default: c.instrument = SimLabInstrument::None; break;
  }
  c.letter = s.AmplVersion;
  c.amplifiers = s.AmplBoards > 1 ? 2 : 1;
  c.whole_cell = ProgramKind_StimBase == PatchClamp || ProgramKind_StimBase == Analysis;
  c.serial_port = PotState_PotBase.SerialPortName;
  std::string message;
  if (!Follow_SimLab(c, message)) WriteAlertLine_TermIO(ConstStringRef(message.c_str(), int32_t(message.size())));
  CalibrateTheLabsKova();
}

// Step 18's extra pass while every dialog's layout is written: the photometry
// window once in its other configuration, so that both layouts are stored.
bool WritePhotometryLayouts() {
  Settings_Setup.HideCompItems = false;
  Settings_Setup.HideDensityItems = false;
  Settings_Setup.HideChargeItems = false;
  Settings_Setup.PhotoKind = 0;
  Settings_Setup.ImagingKind = 1;
  if (!Initialize_Photometry(false)) return false;
  Deactivate_Photometry();
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.ImagingKind = 0;
  return true;
}

// Steps 1 to 28 of the window building; FALSE at the first failure.
bool BuildWindows(bool hardwareAccess) {
  const uint8_t kind = ProgramKind_StimBase;
  const bool amplOnly = AmplOnly_StimBase;
  const bool analysisOnly = State_StimBase.FitAnalysis;

  ShowSplash_StelInitialize("Initializing IconWindow ...");
  if (!Initialize_IconWindow()) return false;
  ShowSplash_StelInitialize("Initializing Notebook ...");
  InstallNotebookWindow_MainMenus();
  if (!analysisOnly) ShowDeviceSplash();
  if (hardwareAccess) LetTheLabFollow();
  if (!InitializeHardware_Amplifier(hardwareAccess, false)) return false;
  if (kind == PatchClamp) ShowSplash_StelInitialize("Initializing Amplifier Window ...");
  if (kind == Potentiostat) ShowSplash_StelInitialize("Initializing Potentiostat Window ...");
  if (!InitializeDialog_Amplifier()) return false;
  ShowSplash_StelInitialize("Initializing Oscilloscope ...");
  if (!Initialize_OsciDialog()) return false;
  ShowSplash_StelInitialize("Initializing Rastova ...");
  if (!InitDialog_SECMProcs()) return false;
  ShowSplash_StelInitialize("Initializing Configuration ...");
  if (!Initialize_SetupDialog()) return false;
  ShowSplash_StelInitialize("Initializing Replay ...");
  if (!Initialize_TreeProcs()) {
    OK_Alert("Replay window could not be created");
    return false;
  }
  ShowSplash_StelInitialize("Initializing Solution Base ...");
  if (!Initialize_SolFile()) return false;
  ShowSplash_StelInitialize("Initializing Solution Changer ...");
  if (!Initialize_SolChanger()) return false;
  ShowSplash_StelInitialize("Initializing Data Parameters ...");
  if (!Initialize_ShowPulsed()) return false;
  if (!analysisOnly && Settings_Setup.SerialOn != 0) {
    ShowSplash_StelInitialize("Initializing Serial I/O ...");
    OpenPort_SerialDialog();  // a missing port does not stop the program
  }
  ShowSplash_StelInitialize("Initializing I/O Controls ...");
  if (!Initialize_IOControls()) return false;
  ShowSplash_StelInitialize("Initializing Analysis ...");
  if (!Initialize_OnlineDialog()) return false;
  if (!Initialize_OnlineRun()) return false;
  if (!amplOnly) {
    ShowSplash_StelInitialize("Loading PGF Templates ...");
    if (!LoadDefPool_SetupProcs()) return false;
  }
  ShowSplash_StelInitialize("Initializing PGF Editor ...");
  if (!Initialize_PgfDialog()) return false;
  if (!analysisOnly && kind != Potentiostat) {
    ShowSplash_StelInitialize("Initializing Photometry Window ...");
    if (WriteAllDialogs_ModDialog && !WritePhotometryLayouts()) return false;
    if (!Initialize_Photometry(false)) return false;
  }
  if (Settings_Setup.LockInOn) {
    ShowSplash_StelInitialize("Initializing LockIn ...");
    if (!Initialize_LockIn(false)) return false;
  }
  UpdateLockIn_PgfFill();
  if (Settings_Setup.SpectroscopyOn) {
    ShowSplash_StelInitialize("Initializing Spectroscopy ...");
    if (!Initialize_Chirp()) return false;
  }
  ShowSplash_StelInitialize("Initializing Control Window ...");
  if (!Initialize_ControlDialog()) return false;
  ShowSplash_StelInitialize("Initializing Protocol Editor ...");
  if (!Initialize_ProtDialog()) return false;
  if (!Initialize_MarkerDialog() || !Initialize_MethodDialog() || !Initialize_Calculator()) return false;
  if (!amplOnly && !InitDialog_FileDialog()) return false;
  if (!analysisOnly) {
    ShowSplash_StelInitialize("Initializing Imaging ...");
    if (!ImagingStart_Photometry(true)) return false;
  }
  if (kind == Analysis) {
    ShowSplash_StelInitialize("Initializing Fit Window ...");
    if (!Initialize_Curvane()) {
      // Said where the person looks: the notebook, and the terminal the
      // program was started from, which is all that is left once it ends.
      static constexpr char Why[] =
          "The analysis program needs the companion fitting program, which this program does not link to: it ends.";
      WriteAlertLine_TermIO(Why);
      std::fprintf(stderr, "quorix: %s\n", Why);
      return false;
    }
  }
  if (WriteAllDialogs_ModDialog) {
    if (!InitDialog_ParserDialog() || !InitDialog_SerialDialog() || !InitDialog_ButtonColors() ||
        !InitDialog_LineColors() || !InitDialog_FontsDialog())
      return false;
  }
  return true;
}

// Steps 29 to 38: menus, keys, batch link, the start-up protocol.
bool StartServices() {
  const bool amplOnly = AmplOnly_StimBase;
  if (!amplOnly || (ProgramKind_StimBase == PatchClamp && !State_StimBase.NoInterface)) {
    ShowSplash_StelInitialize("Loading Protocols ...");
    Load_ProtDialog(false, true);
  }
  ShowSplash_StelInitialize("Loading help file ...");
  char helpName[128];
  Assign_Strings(helpName, ProgramName_StimBase);
  Concat_Strings(helpName, ".hlp");
  // The help file ships with the program; a user's own copy goes first.
  char helpFile[256];
  ShippedFile_IOFiles(helpName, helpFile);
  LoadFile_HelpDialog(helpFile);
  ShowSplash_StelInitialize("Initializing Menus ...");
  if (!InstallMenus_MainMenus()) return false;
  InstallMenu_Amplifier();
  AppendMenu_SECMProcs();
  InitializeHelp_MainMenus();
  ActivateSettings_SetupProcs();
  ShowSplash_StelInitialize("Loading Keys File ...");
  LoadKeyFile_MenuProcs();
  ResetTimer_ControlDialog();
  SetFunctionAccess_Login();
  if (Settings_Setup.BatchCommKind != 0) {
    ShowSplash_StelInitialize("Activating Communication ...");
    Activate_StelComm();
  }
  ShowSplash_StelInitialize("Updating Windows ...");
  if (DialogPtr_Amplifier != nullptr) Update_ModDialog(DialogPtr_Amplifier);
  UpdateSolutions_IOControls(false);
  char message[128] = "";
  if (!ExecuteNonblockingProtocol_ControlDialog(Settings_Setup.StartProtocol, "Startup Protocol ", false, message))
    OK_Alert(message);
  if (!State_StimBase.GLPMode) Welcome_SetupProcs();
  return true;
}

}  // namespace

void ShowSplash_StelInitialize(ConstStringRef text) {
  ShowLogo_MacEnv(text);
  // The steps run before the event loop does, some of them for seconds: a
  // look at the event queue brings the screen to the display with each step,
  // so that a person sees the start-up go on (the start-up menu gone once
  // Continue took it) rather than a window that seems to ignore the keys.
  EventRecord none{};
  EventAvail_UiEvents(0, none);
  if (!EchoToStdout_TermIO) return;
  const std::string utf8 = Utf8FromRoman_SysText(text.Chars, Length_Strings(text));
  std::fputs(utf8.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void InitAllModules_StelInitialize() {
  SetWaitCursor_Mouse();
  InitFirstModules_MainInitUt();
  InitVersion_StimBase();
  char text[80] = "Initializing ";
  Concat_Strings(text, ProgramName_StimBase);
  Concat_Strings(text, " ...");
  ShowSplash_StelInitialize(text);
  InitSecondModules_MainInitUt();
  InitModules_StelComm();
}

bool Initialize_StelInitialize(bool fromStartMenu) {
  if (State_StimBase.ControlStatus >= StatusQuit_StimBase) return false;
  if (!Initialize_SetupProcs()) return false;
  // A gap-free run's template, a disk reserve and temporary data files that
  // a crash left behind take room on disk; the configuration has just named
  // their folders.
  RemoveStaleTempFiles_GapFree();
  RemoveStale_SafetyNet();
  RemoveStale_DataTempFile();
  bool askForData = false;
  const bool hardwareAccess = !State_StimBase.NoHardware && !State_StimBase.FitAnalysis;
  FillSwitchList();
  if (!BuildWindows(hardwareAccess) || !StartServices()) return false;

  // In amplifier-only mode no data file is opened, whatever names one.
  if (State_StimBase.ControlStatus < StatusQuit_StimBase && !AmplOnly_StimBase) {
    if (!AutoLoadDataFile() && !DataFromCommandLine_StelInitialize(askForData))
      askForData = Settings_Setup.AskForData;
  }
  if (askForData && Initialize_FileDialog()) {
    if (fromStartMenu)
      Initialize_FileDialog();
    else
      FirstDialogPtr_StimBase = &Dialog_FileDialog;
  }
  if (State_StimBase.GLPMode) StartInactivityTimer_Login();
  CommandLine_MacEnv[0] = '\0';
  HideLogo_MacEnv();
  SetArrowCursor_Mouse();
  return true;
}

void Shutdown_StelInitialize() {
  SetWaitCursor_Mouse();
  Close_StelComm();
  Shutdown_MainInitUt();
  HideLogo_MacEnv();
}

bool DataFromCommandLine_StelInitialize(bool& openFailed) {
  char item[256];
  if (!GetFromCommandLine_MacEnv(item, ".dat")) return false;
  if (!SetDataFile("", item) || !OpenDataFileReadOnly()) openFailed = true;
  return true;
}
