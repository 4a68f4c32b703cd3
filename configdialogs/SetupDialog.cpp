/*
 * Runs the main Configuration window. It provides the shared helpers its panes use to bind items,
 * the restart flow with its configuration backups, the board and title text helpers, and the
 * window's own handlers. Initialize_SetupDialog builds the record, and FillProcs then binds each
 * pane's items through Bind and Drag. While the window is open, the handlers mostly raise the
 * Recreate*, ReloadLookupTables and NewExpNumber flags. Activate clears most of these flags and
 * saves the trace kinds at the start of an opening. DoBeforeDone is reached by closing, Escape, a
 * window switch or ExitDialog_SetupDialog; it hides the window, acts on the flags unless the
 * program is quitting, and re-enables the menus disabled at activation.
 */
#include "configdialogs/SetupDialog.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "analysiseditor/OnlineDialog.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "configdialogs/SetupDialogFill.h"
#include "configdialogs/SetupDialogInternal.h"
#include "configdialogs/SetupPanes.h"
#include "datafiles/FileIO.h"
#include "daq/Brio.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "potpanels/PotDialog.h"
#include "proteditor/ProtProcs.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "terminal/ANSIBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

DialogRecord Dialog_SetupDialog;
bool RestartMessage_SetupDialog = false;
// The default quit sets the control status to quit and ends the dialog loop.
void (*Hook_Terminate_MainMenus)() = [] {
  SetStatus_ControlDialog(StatusQuit_StimBase);
  Terminate_ModDialogLoop();
};

// By default, verifying a shutdown quits without asking.
void (*Hook_VerifyShutdown_MainMenus)() = [] { Hook_Terminate_MainMenus(); };
// The other hooks default to doing nothing and returning false, or true for the two Initialize
// hooks, so this window works while they are unassigned.
void (*Hook_Recreate_IOControls)() = [] {};
void (*Hook_SetWriteToTermIO_BatchComm)(bool) = [](bool) {};
bool (*Hook_Initialize_LockIn)(bool) = [](bool) { return true; };
void (*Hook_Hide_LockIn)() = [] {};
void (*Hook_Configure_LockIn)() = [] {};
bool (*Hook_Initialize_Chirp)() = [] { return true; };
void (*Hook_Shutdown_Chirp)() = [] {};
void (*Hook_Configure_Chirp)() = [] {};
void (*Hook_Configure_Photometry)() = [] {};
void (*Hook_Deactivate_Photometry)() = [] {};
bool (*Hook_ImagingStart_Photometry)(bool) = [](bool) { return false; };
void (*Hook_UpdateEventLists_ProtFill)() = [] {};
bool (*Hook_ChangeFile_SolFile)() = [] { return false; };
bool (*Hook_Activate_SolFile)() = [] { return false; };
bool (*Hook_SelectAndLoadTable_Lookups)(ConstStringRef, StringRef, int32_t, bool) = [](ConstStringRef, StringRef,
                                                                                        int32_t, bool) {
  return false;
};
void (*Hook_Select_ButtonColors)() = [] {};
void (*Hook_Select_LineColors)() = [] {};
void (*Hook_Select_FontsDialog)() = [] {};

namespace setupdialog {

// Raised by handlers while the window is open. DoBeforeDone acts on each one and clears it;
// Activate clears them again at the next opening.
bool RecreateParamDial = false;
bool RecreateAmplDial = false;
bool RecreateCtrlDialog = false;
bool ReloadLookupTables = false;
// Unlike the flags above it, this one is not cleared at activation, only when acted on or at
// module start.
bool NewExpNumber = false;
// Set once CheckModification has let a trace-assignment change go ahead.
bool TcModeModified = false;
// Trace enumerators and kinds as they were at activation. They are copied by these arrays' sizes,
// so the setup's arrays must be at least as large.
int16_t Old_TcEnumerator[37];
uint8_t Old_TcKind[37];

// True when the item is in the filled layout; Bind and Drag skip items that are not.
bool Laid(int32_t item) { return Defined_SetupDialogFill(item); }
uint8_t Mode() { return GetSelectionMode_ModDialog(); }
// Reads the bound value as one byte, or 0 when the item or its binding is missing, so it only
// suits items bound to uint8_t.
uint8_t ListValue(int32_t item) {
  DialogItem* it = It(item);
  return it != nullptr && it->valueAddress != nullptr ? *static_cast<uint8_t*>(it->valueAddress) : 0;
}
void SetListValue(int32_t item, uint8_t value) {
  DialogItem* it = It(item);
  if (it != nullptr && it->valueAddress != nullptr) *static_cast<uint8_t*>(it->valueAddress) = value;
}
// Repaints only when the item exists and the window is open.
void Redraw(int32_t item) {
  if (It(item) != nullptr && D()->isOpen) UpdateItem_ModDialog(D(), item);
}
void SetEnabled(int32_t item, bool on) {
  if (DialogItem* it = It(item)) it->isEnabled = on;
}
void SetShown(int32_t item, bool on) {
  if (DialogItem* it = It(item)) it->isVisibleItem = on;
}
// Finds an item's label by the naming rule name plus H, so an item named X gives XH. The search is
// linear from 1, and 0 means none was found.
int32_t TitleOf(int32_t item) {
  const DialogItem* it = It(item);
  if (it == nullptr) return 0;
  char name[84];
  Assign_Strings(name, it->name);
  Concat_Strings(name, "H");
  for (int32_t i = 1; i <= LastItem_SetupDialogBase; ++i)
    if (const DialogItem* t = It(i); t != nullptr && Equal_Strings(t->name, name)) return i;
  return 0;
}

// Items missing from the layout are skipped, so a pane may leave items out without breaking
// FillProcs.
void Bind(int32_t item, void* address, NoProc_Type action, NoProc_Type update) {
  if (Laid(item)) FillProcField_ModDialogUt(D(), item, address, action, update);
}
// Sets a value field's unit, format, digits, step, limits and scale; every field gets the same
// fixed 12.
void Drag(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t digits, double resolution,
          double minimum, double maximum, double scale, bool relative, uint8_t zeroText) {
  if (!Laid(item)) return;
  FillDragField_ModDialogUt(D(), item, ConstStringRef(unit, int32_t(std::strlen(unit))), format, type, 12, digits,
                            resolution, minimum, maximum, scale, relative, zeroText);
}
void TypingOnly(int32_t item) {
  if (DialogItem* it = It(item)) it->noTracking = true;
}

// Setters used as item actions: each only raises a flag for DoBeforeDone. SetRecreateIOControls
// raises RecreateParamDial.
void SetRecreateIOControls() { RecreateParamDial = true; }
void SetRecreateAmplDial() { RecreateAmplDial = true; }
void SetRecreateCtrlDialog() { RecreateCtrlDialog = true; }
void SetReloadLookupTables() { ReloadLookupTables = true; }

}  // namespace setupdialog

using namespace setupdialog;

namespace {
// The name taken by the file error "duplicate filename".
constexpr int32_t DuplicateName = -48;

// Moves the file the next store replaces (the one this configuration was
// read from or last stored as) to the first free backup name, which it gives;
// an empty name when there was no file.
bool Backup(char (&backup)[260]) {
  // Emptied first, so callers can test it after any return.
  backup[0] = '\0';
  char name[256];
  Assign_Strings(name, SettingsFile_StimBase);
  int32_t length = 0;
  // With no existing file there is nothing to move, and the result is success with an empty name.
  if (!Lookup_IOFiles(name, length)) return true;
  // dot ends up at the last '.' after the last '/', so a dot in a folder name is never taken as
  // the extension.
  int32_t dot = -1;
  for (int32_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '.') dot = i;
    if (name[i] == '/') dot = -1;
  }
  // Tries .s00 to .s99: n runs from 100 to 199, so n % 100 always gives two digits, and n = 107
  // gives .s07. A taken name yields DuplicateName and the next one is tried; any other error stops
  // with an alert.
  for (int32_t n = 100; n <= 199; ++n) {
    Assign_Strings(backup, name);
    if (dot >= 0) backup[dot] = '\0';
    const char extension[5] = {'.', 's', char('0' + (n % 100) / 10), char('0' + n % 10), 0};
    Concat_Strings(backup, extension);
    if (Rename_IOFiles(name, backup)) return true;
    if (GetError_IOFiles() != DuplicateName) {
      backup[0] = '\0';
      IOError_Alert("renaming Configuration file");
      return false;
    }
  }
  // All 100 backup names are taken.
  backup[0] = '\0';
  OK_Alert("New Configuration not saved. Could not rename old Configuration file.");
  return false;
}

// A restart request: the question, then backup, store and quit. A store that
// failed (configuration locked, disk full) leaves the program running with
// the settings it has, and the configuration file where it was, rather than
// quitting without them.
void RestartRequest(const char* text, bool defaults, bool defaultWindows) {
  char question[256];
  // The question is the text, then the program name, then " now:".
  Assign_Strings(question, ConstStringRef(text, int32_t(std::strlen(text))));
  Concat_Strings(question, ProgramName_StimBase);
  Concat_Strings(question, " now:");
  if (!YesNo_Alert(question, false)) return;
  char backup[260];
  // A failed backup stops before anything is stored.
  if (!Backup(backup)) return;
  if (!StoreSettings_SetupProcs(defaults, defaultWindows)) {
    if (backup[0] != '\0') Rename_IOFiles(backup, SettingsFile_StimBase);
    WriteAlertLine_TermIO("New Configuration not saved: the program is not re-started.");
    return;
  }
  Hook_Terminate_MainMenus();
}

}  // namespace

// Only raises the flag; the question is asked in DoBeforeDone.
void SetRestartMessage_SetupDialog() { RestartMessage_SetupDialog = true; }

// Moves the current file aside before a store. The backup name is not passed on.
bool PrepareToStoreSettings_SetupDialog() {
  char backup[260];
  return Backup(backup);
}

void ShowRestartMessage_SetupDialog() {
  RestartRequest("To activate the new setting(s), you have to re-start ", false, false);
}

void DefWindowPos_SetupDialog() {
  RestartRequest("To reset the positions of all windows, you have to re-start ", false, true);
}

void DefaultSettings_SetupDialog() {
  RestartRequest("To set all settings back to their default value, you have to re-start ", true, false);
}

void GetBusTypes_SetupDialog(uint8_t board, uint8_t& boardNo, bool& pci, bool& usb) {
  // Kinds 0 and 1 have both buses, 2 only PCI, 3 only USB. boardNo is then clamped: PCI numbers
  // are 0 to 2, USB 3 to 5, and both 0 to 5. For example, board 2 with boardNo 4 gives PCI only
  // and boardNo 0, and board 3 with boardNo 1 gives boardNo 3. Kinds above 3 have neither bus but
  // are still clamped to 3 to 5.
  pci = board <= 2;
  usb = board <= 1 || board == 3;
  if (pci && usb) {
    if (boardNo >= 6) boardNo = 3;
  } else if (pci) {
    if (boardNo >= 3) boardNo = 0;
  } else if (boardNo < 3 || boardNo > 5) {
    boardNo = 3;
  }
}

void BoardText_SetupDialog(StringRef text, uint8_t board, int32_t n, bool usb) {
  static constexpr const char* PciNames[] = {". PCI-2 board", ". PCI-3 board", ". PCI-900 board"};
  static constexpr const char* UsbNames[] = {". USB-2 Card", ". USB-3 Card"};
  // Only PCI kinds 0 to 2 and USB kinds 0 and 1 have names; any other kind gives just USB or PCI.
  const char* name = usb ? (board <= 1 ? UsbNames[board] : nullptr) : (board <= 2 ? PciNames[board] : nullptr);
  if (name == nullptr) {
    Assign_Strings(text, usb ? "USB" : "PCI");
    return;
  }
  // The number is 1 + n % 3, so board 1 with n = 4 on PCI reads "2. PCI-3 board".
  const char number[2] = {char('1' + n % 3), 0};
  Assign_Strings(text, number);
  Concat_Strings(text, ConstStringRef(name, int32_t(std::strlen(name))));
}

namespace {

// MenuStateIsValid tells whether OldMenuState holds a saved state. It makes disabling and
// re-enabling pair up, so neither runs twice in a row.
bool MenuStateIsValid = false;
uint8_t OldMenuState = 0;

// ---------------------------------------------------------------------------
// Activation, the modification check, the Done actions.

// Set at the activation of an opening, cleared when the window closes: the
// window is in front while it is open, so it starts each opening once.
bool Activated = false;

void Activate() {
  if (Activated) return;
  Activated = true;
  DefinePathProcs();
  StopTestPulse_Amplifier();
  // Disabling is skipped when the menus are already disabled, so the saved state is not
  // overwritten.
  if (!MenuStateIsValid) DisableAllMenus_SetupDialog();
  DoActivate();
  // Each opening starts from the current DAC factors with all flags clear, so changes from an
  // earlier opening are not acted on again.
  for (int32_t k = 0; k < DacChannels_Setup; ++k) DacFactors_SetupDialogBase[k] = Settings_Setup.DacTheo[k].factor;
  DacTheoChanged_SetupDialogBase = false;
  RecreateParamDial = RecreateAmplDial = RecreateCtrlDialog = ReloadLookupTables = TcModeModified = false;
  // Saves the trace assignments as they are at activation.
  std::memcpy(Old_TcEnumerator, Settings_Setup.TcEnumerator, sizeof Old_TcEnumerator);
  std::memcpy(Old_TcKind, Settings_Setup.TcKind, sizeof Old_TcKind);
  UpdateTraceKindLists_SetupDialog();
  UpdateDacScaling();
  UpdateSerial();
}

bool CheckModification(int32_t item) {
  DialogItem* it = It(item);
  // Items that cannot act return true at once.
  if (it == nullptr || !it->isExecutable || !it->isVisibleItem || !it->isEnabled) return true;
  // Items outside the trace-assignment range pass with false; this relies on those items being
  // numbered consecutively from TrKind_SetupDialogBase(1) to TrReset_SetupDialogBase.
  if (item < TrKind_SetupDialogBase(1) || item > TrReset_SetupDialogBase) return false;
  const bool fileOpen = State_StimBase.Trees.DataFile.open;
  if (fileOpen && Choice_Alert("Trace assignments cannot be changed while a data file is open!", "Close Data File",
                               "", "Cancel", 3) != 1)
    return true;
  const bool modified = State_StimBase.OnlineModified;
  if (modified && Choice_Alert("Trace assignments cannot be changed while the analysis file is modified!",
                               "Delete Changes", "", "Cancel", 3) != 1)
    return true;
  // Reached only when both questions were accepted. Declining either returns true before anything
  // is closed or reloaded.
  if (fileOpen) DoClose_FileIO();
  if (modified) Load_OnlineDialog(false);
  TcModeModified = true;
  return false;
}

void LoadTablesIfNeeded() {
  // Tables are reloaded at most once per closing, and only when flagged.
  if (!ReloadLookupTables) return;
  Hook_LoadAllTables_Lookups(false);
  ReloadLookupTables = false;
}

bool DoBeforeDone() {
  // Invalid trace kinds keep the window open: false is returned and nothing else runs.
  if (!CheckTraceKinds()) return false;
  Hide_ModDialog(D());
  // Cleared so the next opening runs Activate again.
  Activated = false;
  // While quitting, none of the pending rebuilds run and their flags are left as they are; only
  // the menus are restored.
  if (State_StimBase.ControlStatus < StatusQuit_StimBase) {
    // The restart question is asked before any rebuild runs.
    if (RestartMessage_SetupDialog) ShowRestartMessage_SetupDialog();
    ActivateDacFactors_SetupDialogFill();
    ResetSettings_Amplifier();
    Hook_ClearOld_IOControls();
    ConfigureTrace_OsciDialog();
    UpdateK5Lists_PgfFill(true);
    LoadTablesIfNeeded();
    if (NewExpNumber) {
      NewExpNumber = false;
      SetNewExpNumber_FileIO();
    }
    if (RecreateParamDial) {
      RecreateParamDial = false;
      Hook_Recreate_IOControls();
    }
    if (RecreateAmplDial) {
      RecreateAmplDial = false;
      Recreate_Amplifier();
    }
    if (RecreateCtrlDialog) {
      RecreateCtrlDialog = false;
      Recreate_ControlDialog();
    }
  }
  EnableAllMenus_SetupDialog();
  return true;
}

// Closing goes the same way as Done and passes on its result.
bool HideDialog(int32_t) { return DoBeforeDone(); }

void EventNotProcessed(uint8_t& code, char& character, uint8_t&) {
  // Only a key code 2 carrying Escape (27) is handled.
  if (code != 2 || character != 27) return;
  // The oscilloscope window comes to the front only if the close succeeded and that window is open
  // and shown.
  if (DoBeforeDone() && Dialog_OsciDialog.isOpen && Dialog_OsciDialog.isShown) BringToFront_ModDialog(&Dialog_OsciDialog);
}

void SwitchToWindow() {
  // Acts only in selection mode 3.
  if (Mode() != 3) return;
  const bool front = D()->isFrontOnly;
  // isFrontOnly is cleared for the close and the switch, then put back whatever the outcome; the
  // target is the window list's byte value.
  D()->isFrontOnly = false;
  if (DoBeforeDone()) Hook_ListSwitch_WindowSwitch(ListValue(WindowSwitch_SetupDialogBase));
  D()->isFrontOnly = front;
}

bool BroadcastCall(int32_t message) {
  DialogRecord* d = D();
  switch (message) {
    case 1: Update_ModDialog(d); break;
    case 2:
      if (d->isOpen) {
        SetColors_DialogUt(d, NoProc_ModDialogUt);
        Update_ModDialog(d);
      }
      break;
    case 3:
      SetFont_DialogUt(d, NoProc_ModDialogUt);
      Update_ModDialog(d);
      break;
    // Messages 5 and 6 move the hide icon of the window-switch item, with 5 passing true. After 5
    // only that item is repainted, after 6 the whole window.
    case 5:
    case 6:
      if (DialogItem* it = It(WindowSwitch_SetupDialogBase)) {
        MoveHideIcon_DialogUt(*it, message == 5);
        if (message == 5)
          UpdateItem_ModDialog(d, WindowSwitch_SetupDialogBase);
        else
          Update_ModDialog(d);
      }
      break;
    default: break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Storing.

void StoreSettings() {
  // Invalid trace kinds block the store.
  if (!CheckTraceKinds()) return;
  StoreSettings_SetupProcs(false, false);
  // The title is refreshed after storing, since it shows the configuration file name.
  SetTitle_SetupDialog();
  Update_ModDialog(D());
}

void StoreAsSettings() {
  if (!CheckTraceKinds()) return;
  // Cancelling the file choice stores nothing; otherwise the same store runs, which checks the
  // trace kinds once more.
  if (!SelectFile_FileIO(SettingsFile_StimBase, "Configuration file", ".set", 0, 0)) return;
  StoreSettings();
}

// ---------------------------------------------------------------------------
// General, Files, Display and Misc. handlers.

void SetWindScale() {
  const double old = Settings_Setup.WindowScaling;
  char title[80] = "Window Scaling Factor (default=";
  Fixed_Decode(WinToMacScaling_MacEnv, title, 6, 3);
  Concat_Strings(title, "):");
  // A restart is requested only when the value actually changed.
  if (One_InputDialog(title, "Scale Factor (0=inactive)", &Settings_Setup.WindowScaling, LongReal_InputDialog) &&
      Settings_Setup.WindowScaling != old) {
    SetRestartMessage_SetupDialog();
    Redraw(WindowScale_SetupDialogBase);
  }
}

void SetMaxima() {
  if (Mode() == 1) return;
  const ConfigurationRecord& s = Settings_Setup;
  const ProgramState& p = State_StimBase;
  // Compares the values for the next start with the running ones; only a difference adjusts them,
  // asks for a restart and reloads the shown values.
  if (s.NextMaxSamplePoints == p.MaxSamplePoints && s.NextMaxStimPoints == p.MaxStimPoints &&
      s.MaxStimTraces == p.MaxStimTraces)
    return;
  CheckMaxStimAndSampePoints_SetupProcs(true);
  SetRestartMessage_SetupDialog();
  UpdateValues_ModDialog(D());
}

void CheckFilterFactor() {
  if (Mode() == 1) return;
  double& f = Settings_Setup.TestFilterFactor;
  // Values below 1 snap: under 0.5 to 0, otherwise to 1. So 0.3 becomes 0, 0.7 becomes 1, and 2.5
  // stays.
  if (f < 1.0) f = f < 0.5 ? 0.0 : 1.0;
}

void SetExpNumber() { NewExpNumber = true; }

// The notebook field shows digits without the fixed non-digit characters, 6 with scientific units
// and 3 without. For example, NotebookDigits 12 with scientific units shows 6, and entering 8
// stores 14.
int16_t NotebookDigitsShown = 0;
int16_t NonDigitCharacters() { return Settings_Setup.ScientUnits ? 6 : 3; }
void UpdateNotebookDigits() { NotebookDigitsShown = int16_t(Settings_Setup.NotebookDigits - NonDigitCharacters()); }
void SetNotebookDigits() { Settings_Setup.NotebookDigits = int16_t(NotebookDigitsShown + NonDigitCharacters()); }

void DoStartProtocol() {
  char (&name)[32] = Settings_Setup.StartProtocol;
  // The name is trimmed in place, and an empty name is accepted without a question.
  TrimName_PgfProcs(name);
  if (Length_Strings(name) == 0) return;
  int32_t protocol = 0;
  if (FindProtocolByName_ProtProcs(name, protocol, 0)) return;
  char text[96] = "Startup Protocol \"";
  Concat_Strings(text, name);
  Concat_Strings(text, "\" not found!");
  // Clear is button 2 and also the passed default; it empties the name, while Keep leaves the
  // unknown name as it is.
  if (Choice_Alert(text, "", "Clear", "Keep", 2) == 2) name[0] = '\0';
  Redraw(StartProtocol_SetupDialogBase);
}

void CheckNameDescr() {
  ConfigurationRecord& s = Settings_Setup;
  // An empty descriptor gets a default pattern before it is tried.
  if (Length_Strings(s.NameDescr) == 0) Assign_Strings(s.NameDescr, "[USER]_[DATE2]_[001]");
  char name[256];
  bool hasIndex = false, tooLong = false;
  // A descriptor that cannot produce a name turns AutoName off, and the alert shows what name
  // holds.
  if (!GetAutoName_FileIO(name, s.Username, s.NameDescr, 0, true, hasIndex, tooLong)) {
    char text[320] = "Incorrect name descriptor: \r\r";
    Concat_Strings(text, name);
    Choice_Alert(text, "OK", "", "", 1);
    s.AutoName = false;
  } else {
    char line[360] = "Name descriptor: \"";
    Concat_Strings(line, s.NameDescr);
    Concat_Strings(line, "\" ");
    // A valid descriptor is echoed together with the file name it produces.
    WriteLine_TermIO(line);
    Assign_Strings(line, "    => Filename: \"");
    Concat_Strings(line, name);
    Concat_Strings(line, "\" ");
    WriteLine_TermIO(line);
  }
  // Both fields are redrawn because AutoName may have been turned off.
  Redraw(NameDescr_SetupDialogBase);
  Redraw(AutoName_SetupDialogBase);
}

void CheckAutoname() {
  if (Settings_Setup.AutoName) CheckNameDescr();
}

void FillProcsGeneral() {
  ConfigurationRecord& s = Settings_Setup;
  Bind(Save_SetupDialogBase, nullptr, StoreSettings);
  Bind(SaveAs_SetupDialogBase, nullptr, StoreAsSettings);
  Bind(SetDefWind_SetupDialogBase, nullptr, DefWindowPos_SetupDialog);
  Bind(SetDef_SetupDialogBase, nullptr, DefaultSettings_SetupDialog);
  Bind(WindowScale_SetupDialogBase, &s.WindowScaling, SetWindScale);
  // Window scale ranges from -1 to 10 in steps of 0.001.
  Drag(WindowScale_SetupDialogBase, " x", 1, LongRealValue, 3, 0.001, -1.0, 10.0, 1.0, false, 1);
  if (DialogItem* it = It(WindowScale_SetupDialogBase)) it->clickExecutes = true;
  Bind(MaxTraces_SetupDialogBase, &s.MaxStimTraces, SetMaxima);
  // Stimulus traces range from 2 to 9.
  Drag(MaxTraces_SetupDialogBase, "", 0, IndexValue, 0, 1.0, 2.0, 9.0);
  Bind(MaxStim_SetupDialogBase, &s.NextMaxStimPoints, SetMaxima);
  Drag(MaxStim_SetupDialogBase, "", 0, Int32Value, 0, 1.0, 16382.0, 100000000.1);
  TypingOnly(MaxStim_SetupDialogBase);
  Bind(MaxPoints_SetupDialogBase, &s.NextMaxSamplePoints, SetMaxima);
  Drag(MaxPoints_SetupDialogBase, "", 0, Int32Value, 0, 1.0, 16382.0, 100000000.1);
  TypingOnly(MaxPoints_SetupDialogBase);
  Bind(ShownTraces_SetupDialogBase, &s.ShownTraces, SetRestartMessage_SetupDialog);
  Drag(ShownTraces_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 4.0, 32.0);
  Bind(ShownValues_SetupDialogBase, &s.ShownListValues, SetRestartMessage_SetupDialog);
  Drag(ShownValues_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 4.0, 32.0);
  Bind(MinWait_SetupDialogBase, &s.MinWaitTime, nullptr);
  Drag(MinWait_SetupDialogBase, " s", 1, LongRealValue, 3, 0.001, 0.001, 1.0);
  // The username is bound to its buffer and edited in a field of up to 79 characters.
  Bind(Username_SetupDialogBase, s.Username, nullptr);
  if (Laid(Username_SetupDialogBase)) FillEdittextField_ModDialogUt(D(), Username_SetupDialogBase, s.Username, 79);
}

void FillProcsFiles() {
  ConfigurationRecord& s = Settings_Setup;
  Bind(Verify_SetupDialogBase, &s.VerifyExit, nullptr);
  Bind(SaveSet_SetupDialogBase, &s.StoreOnExit, nullptr);
  Bind(SaveBreak_SetupDialogBase, &s.BreakStore, nullptr);
  Bind(AskData_SetupDialogBase, &s.AskForData, nullptr);
  Bind(Bundle_SetupDialogBase, &s.UseBundle, nullptr);
  // Turning AutoName on checks the descriptor at once.
  Bind(AutoName_SetupDialogBase, &s.AutoName, CheckAutoname);
  Bind(NameDescr_SetupDialogBase, s.NameDescr, CheckNameDescr);
  if (Laid(NameDescr_SetupDialogBase)) FillEdittextField_ModDialogUt(D(), NameDescr_SetupDialogBase, s.NameDescr, 79);
  Bind(StartProtocol_SetupDialogBase, s.StartProtocol, DoStartProtocol);
  if (Laid(StartProtocol_SetupDialogBase))
    FillEdittextField_ModDialogUt(D(), StartProtocol_SetupDialogBase, s.StartProtocol, 31);
  Bind(ExpNumber_SetupDialogBase, &s.NextExpNumber, SetExpNumber);
  // The experiment number ranges from 1 to 1000000; this is the only field here passing relative
  // as true.
  Drag(ExpNumber_SetupDialogBase, "", 0, Int32Value, 0, 1.0, 1.0, 1000000.0, 1.0, true);
}

void FillProcsDisplay() {
  ConfigurationRecord& s = Settings_Setup;
  // The lambdas read each hook when clicked rather than when bound, so a hook assigned later still
  // takes effect.
  Bind(BottonCol_SetupDialogBase, nullptr, [] { Hook_Select_ButtonColors(); });
  Bind(LineCol_SetupDialogBase, nullptr, [] { Hook_Select_LineColors(); });
  Bind(Fonts_SetupDialogBase, nullptr, [] { Hook_Select_FontsDialog(); });
  Bind(WipeAtStart_SetupDialogBase, &s.WipeAtStart, nullptr);
  // Settings bound to a SetRecreate* setter rebuild their window after Done; those bound to
  // SetRestartMessage_SetupDialog take effect only after a restart.
  Bind(HideCtrlPGF_SetupDialogBase, &s.HideCtrlPGF, SetRecreateCtrlDialog);
  Bind(HideCtrlProt_SetupDialogBase, &s.HideCtrlProt, SetRecreateCtrlDialog);
  Bind(ShowAmplState_SetupDialogBase, &s.ShowAmplState, nullptr);
  Bind(ShowCapTrack_SetupDialogBase, &s.ShowCapTrack, SetRecreateAmplDial);
  Bind(ShowCSlow2_SetupDialogBase, &s.ShowCSlow2, SetRecreateAmplDial);
  Bind(ShowPgfLeaks_SetupDialogBase, &s.ShowPgfLeaks, SetRestartMessage_SetupDialog);
  Bind(HideCompItems_SetupDialogBase, &s.HideCompItems, SetRecreateAmplDial);
  Bind(HideCharge_SetupDialogBase, &s.HideChargeItems, SetRecreateAmplDial);
  Bind(HideDensity_SetupDialogBase, &s.HideDensityItems, SetRecreateAmplDial);
  Bind(TimeDigs_SetupDialogBase, &s.TimerDigits, nullptr);
  Drag(TimeDigs_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 8.0, 12.0);
  Bind(NoteDigs_SetupDialogBase, &NotebookDigitsShown, SetNotebookDigits, UpdateNotebookDigits);
  Drag(NoteDigs_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 3.0, 24.0);
  Bind(XGridDigs_SetupDialogBase, &s.GridXdigits, nullptr);
  Drag(XGridDigs_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 6.0, 10.0);
  Bind(YGridDigs_SetupDialogBase, &s.GridYdigits, nullptr);
  Drag(YGridDigs_SetupDialogBase, "", 0, Int16Value, 0, 1.0, 6.0, 10.0);
  Bind(GraphdX_SetupDialogBase, &s.GraphdX, nullptr);
  Drag(GraphdX_SetupDialogBase, "", 1, LongRealValue, 3, 0.001, 0.001, 1.0);
  Bind(GraphdY_SetupDialogBase, &s.GraphdY, nullptr);
  Drag(GraphdY_SetupDialogBase, "", 1, LongRealValue, 3, 0.001, 0.001, 1.0);
}

void FillProcsMisc() {
  ConfigurationRecord& s = Settings_Setup;
  Bind(AnalysisExtend_SetupDialogBase, &s.OnlineExtend, nullptr);
  Bind(ScrollRate_SetupDialogBase, &s.ScrollRate, nullptr);
  Drag(ScrollRate_SetupDialogBase, " s", 1, LongRealValue, 2, 0.05, 0.05, 1.0);
  Bind(CompressVectors_SetupDialogBase, &s.CompressVectors, nullptr);
  Bind(ClearComment_SetupDialogBase, &s.ClearComment, nullptr);
  Bind(ScaleTest_SetupDialogBase, &s.TestScalingEnabled, nullptr);
  Bind(TestFilt_SetupDialogBase, &s.TestFilterFactor, CheckFilterFactor);
  Drag(TestFilt_SetupDialogBase, "", 1, LongRealValue, 2, 0.01, 0.0, 100.0, 1.0, false, 1);
  // The switch popup's value lives in the setup's WindowSwitch array, and SwitchToWindow reads it
  // as one byte.
  Bind(WindowSwitch_SetupDialogBase, &s.WindowSwitch[83], SwitchToWindow);
  if (DialogItem* it = It(WindowSwitch_SetupDialogBase)) it->clickExecutes = true;
  // The space key is set as this item's command key.
  if (Laid(WindowSwitch_SetupDialogBase))
    SetCommandKey_ModDialogUt(D(), WindowSwitch_SetupDialogBase, Character_ANSIBase, ' ', 0, true, true);
}

void FillProcs() {
  DialogRecord* d = D();
  // CheckModification takes the first proc slot; Escape arrives through EventNotProcessed and
  // closing through HideDialog.
  SetProcs_ModDialog(d, CheckModification, d->resizeProc, Activate, d->deactivateProc, d->beforeFilter,
                     EventNotProcessed, d->afterFilter, d->drawProc, HideDialog, BroadcastCall, d->executeGuard);
  // Each pane binds only its own items.
  FillProcsGeneral();
  FillProcsHardware();
  FillProcsFiles();
  FillProcsPaths();
  FillProcsDisplay();
  FillProcsScaling();
  FillProcsTraces();
  FillProcsMisc();
}

}  // namespace

void SetTitle_SetupDialog() {
  DialogRecord* d = D();
  if (!d->isOpen) return;
  // Paths of up to 48 characters are shown whole. Longer ones first lose an extension found after
  // the last '/'.
  constexpr int32_t Limit = 48;
  char path[256];
  Assign_Strings(path, SettingsFile_StimBase);
  int32_t length = Length_Strings(path);
  if (length > Limit) {
    for (int32_t i = length - 1; i >= 0 && path[i] != '/'; --i)
      if (path[i] == '.') {
        path[i] = '\0';
        break;
      }
    length = Length_Strings(path);
  }
  char title[128] = "Configuration:  ";
  // Still too long: the file name is shown, preceded by its folder when the name is under 39
  // characters and p is at least 2. For example, with p = 50 and a 20-character name, 28 < 44, so
  // the folder is cut to 28 characters plus ".../".
  if (length > Limit) {
    int32_t p = 0;
    for (int32_t i = 0; i < length; ++i)
      if (path[i] == '/') p = i + 1;
    char name[256];
    Assign_Strings(name, ConstStringRef(path + p, length - p));
    const int32_t nameLength = Length_Strings(name);
    if (nameLength < 39 && p >= 2) {
      path[p] = '\0';
      if (Limit - nameLength < p - 6) {
        path[Limit - nameLength] = '\0';
        Concat_Strings(path, ".../");
      }
      Concat_Strings(title, path);
    }
    Concat_Strings(title, name);
  } else {
    Concat_Strings(title, path);
  }
  // Hard cut at 80 characters, within the 128-byte buffer.
  title[80] = '\0';
  SetTitle_ModDialog(d, title);
}

bool ExitDialog_SetupDialog() { return DoBeforeDone(); }

void DisableAllMenus_SetupDialog() {
  MenuStateIsValid = true;
  // Saves the menu state into OldMenuState so ReEnableAll can restore it.
  DisableAll_ModMenus(OldMenuState, true, true);
}

void EnableAllMenus_SetupDialog() {
  if (!MenuStateIsValid) return;
  MenuStateIsValid = false;
  ReEnableAll_ModMenus(OldMenuState, true);
}

bool Initialize_SetupDialog() {
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  // Preselects ADC 1, and DAC 3 with two amplifiers, when ActiveAmpl is 4 in program kinds up to
  // analysis.
  if (ProgramKind_StimBase <= KindAnalysis_StimBase && Settings_Setup.ActiveAmpl == 4) {
    SelectedAdcTheo_SetupDialogBase = 1;
    if (State_StimBase.TwoAmplifiers) SelectedDacTheo_SetupDialogBase = 3;
  }
  const ConfigurationRecord& s = Settings_Setup;
  // The window is 664 by 378 at the stored position, with its bottom passed as SetupTop + 378.
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_SetupDialogBase, true, false, "Configuration", "Configuration",
                                    s.DialogFont, s.DialogFontSize, LastItem_SetupDialogBase, s.SetupLeft,
                                    s.SetupTop + 378, 664, 378, 900)) {
    OK_Alert("Cannot setup Configuration Dialog");
    return false;
  }
  if (!InitDialog_SetupDialogFill()) {
    OK_Alert("Cannot initialize Configuration Dialog");
    return false;
  }
  // Registers the window in the configuration slot.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::configuration)] = D();
  FillProcs();
  EnableSerial_SetupDialogFill();
  DoShowHideScalingIcons(false, false);
  CheckAllValues_ModDialogUt(D());
  SetTitle_SetupDialog();
  // Installs the K5 list updater. Shutdown puts a no-op back before the record goes away.
  Hook_UpdateK5Lists_SetupDialog = UpdateK5Lists_SetupDialog;
  return true;
}

void InitModule_SetupDialog() {
  // Resets the module state without building the window; apart from DoBeforeDone, this is the only
  // place NewExpNumber is cleared.
  SelectedAdcTheo_SetupDialogBase = 0;
  SelectedDacTheo_SetupDialogBase = 0;
  DacTheoChanged_SetupDialogBase = false;
  MenuStateIsValid = false;
  Activated = false;
  RestartMessage_SetupDialog = false;
  RecreateParamDial = RecreateAmplDial = RecreateCtrlDialog = false;
  ReloadLookupTables = false;
  NewExpNumber = false;
  // Trace assignments changed in an earlier session of the window are no
  // change of this one: closing would otherwise ask to restart for them.
  TcModeModified = false;
  ClearRecord_ModDialogUt(&Dialog_SetupDialog);
}

void Shutdown_SetupDialog() {
  Hook_UpdateK5Lists_SetupDialog = [](bool) {};
  Shutdown_ModDialog(&Dialog_SetupDialog);
}
