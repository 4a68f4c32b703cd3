/*
 * Sets up, stores and shuts down the potentiostat side. The settings record flows in one direction
 * per step: SetInitSettings gives defaults, ProcessSettings reads or writes it through the text
 * file layer, VerifySettings puts its values onto the amplifier states, and CopySettings takes
 * them back. Starting the hardware dispatches on the configuration's amplifier type. Types 1, 3
 * and 4 go through InitializeAndCheckForLife, types 5 and 6 go through the Zento 80 driver, and
 * any other type starts only the interface. Each failed attempt asks whether to give up, take a
 * second choice or retry, and a first start also checks the Tavi 4+4 firmware.
 */
#include "amplifier/PotInit.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/PotCoreInternal.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "daq/VornBoards.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/PotFiles.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set_58.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"
#include "dialogs/ModDialog.h"

// Both hooks do nothing until their owners install their own, so start-up and shutdown can call
// them unconditionally.
void (*Hook_InitAllModules_PotDebug)() = [] {};
void (*Hook_Shutdown_PotDebug)() = [] {};

namespace {

// The board kind compared with GetBoardType_Brio's result to pick out a Tavi 4+4.
constexpr uint8_t Tavi44Board = 3;

// Wraps a zero-terminated literal as a string reference with its strlen length, without the
// terminator.
ConstStringRef Lit(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The text file layer works on signed bytes, so the unsigned field goes through a signed copy and
// back; on either pass the bit pattern is what ends up in the field.
void ProcessByteField(ConstStringRef key, uint8_t& value) {
  int8_t b = int8_t(value);
  ProcessByte_TextFile(key, b);
  value = uint8_t(b);
}

// The same type set that potcore::AmplKind maps to 0, here on the byte type of the configuration.
bool RegisterControlled(uint8_t type) { return type == 1 || type == 3 || type == 4; }

// The device-number check of a Tavi 4+4; other interfaces pass. conflict: the
// stored number belongs to another unit than the one found.
bool DeviceNumberPasses(uint8_t kind, StringRef message, bool& conflict) {
  conflict = false;
  if (kind != Tavi44Board) return true;
  // With an interface already open on another board kind, the check does not apply and passes.
  if (Status_Brio() != Closed_Brio && GetBoardType_Brio() != Tavi44Board) return true;
  // Every check first shuts down the panels, the debug side and the SECM processes, so a retry
  // loop stops them on each pass.
  ShutdownHardware_PotInit();
  char text[256] = {};
  const int32_t result = CheckDeviceNumber_Tavi44Interface(PotState_PotBase.DeviceNumber, text);
  if (result == 0) return true;
  // Only -9 counts as a conflict; any other nonzero result is a plain failure, and the loops then
  // offer Demo Mode or Continue instead of Use Last Found.
  conflict = result == -9;
  Assign_Strings(message, "Tavi 4+4 error: ");
  Concat_Strings(message, text);
  return false;
}

// FALSE only when the update failed and needs a power cycle, which the start then returns as its
// own failure; a failed update without that is reported and passes.
bool FirmwareCheck() {
  if (!FirmwareNeedsUpdating_Tavi44Tools()) return true;
  // The calibration information is saved before any update is attempted.
  SaveCalibInfoAsASCII_Tavi44Tools("", false);
  char message[1024] = {};
  bool powerCycle = false;
  if (!UpdateFirmware_Tavi44Tools(message, powerCycle)) {
    if (powerCycle) {
      Concat_Strings(message, "\r\rYou now have to power the Tavi 4+4 off,\rthen on again!\r");
      Concat_Strings(message, ProgramName_StimBase);
      Concat_Strings(message, " will now quit.");
    }
    Choice_Alert(message, "OK", "", "", 1);
  }
  return !powerCycle;
}

// The three-button question of the start-up loops. Headless with nothing
// scripted nobody can act on it: the first time it retries, then it takes the
// second button when there is one, and the notebook says so.
int32_t AskStart(ConstStringRef message, ConstStringRef giveUp, ConstStringRef second, ConstStringRef retry,
                 int32_t& unscriptedAsked) {
  if (Scripted_UiResponder() && PendingAnswers_UiResponder() == 0) {
    // The counter is per loop. On the first unscripted call it answers 3, so the start is retried
    // once. From the second call on it gives up or takes the second button. In both loops below
    // the second label is never empty, so the second unscripted failure takes it. Example: the
    // interface loop with no conflict retries once, then answers 2 ("Demo Mode") and returns TRUE.
    if (unscriptedAsked++ == 0) return 3;
    const bool goOn = Length_Strings(second) > 0;
    WriteAlertLine_TermIO(message);
    char line[160] = "Answered \"";
    Concat_Strings(line, goOn ? second : giveUp);
    Concat_Strings(line, "\" (nobody to retry the start of the amplifier).");
    WriteAlertLine_TermIO(line);
    return goOn ? 2 : 1;
  }
  // Buttons are numbered in argument order: 1 give up, 2 the second choice, 3 retry, matching the
  // headless answers above.
  return Choice_Alert(message, giveUp, second, retry, 3);
}

}  // namespace

void SetInitSettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  // The serial number survives the reset, so a version mismatch in VerifySettings keeps the number
  // of the unit last found.
  char serialNumber[sizeof p.SerialNumber];
  std::memcpy(serialNumber, p.SerialNumber, sizeof serialNumber);
  // Every field first takes its default from PotSettings{}; the lines below set the ones with
  // other starting values.
  p = PotSettings{};
  std::memcpy(p.SerialNumber, serialNumber, sizeof serialNumber);
  Assign_Strings(p.Version, SettingsVersion_Amplifier);
  p.UpdateDelay = 0.25;
  p.AutoRangeMin = 0.0;
  p.AutoRangeMax = 0.0;
  p.AutoRangeRMS = 0.01;
  p.CellActivateDelay = 2.0;
  p.OffsetTimeout = 5.0;
  p.ElectrodeArea = 1.0;
  p.ElectrodeArea2 = 1.0;
  p.PH = 7.0;
  p.EZero = 0.0;
  p.UserRefElectrodePot = 0.0;
  p.RelativeMode = true;
  p.EZeroMode = 0;
  p.RefElectrode = 0;
  p.ECorrection = 0;
  p.ECorrectionFromData = true;
  p.AddEzeroToComment = false;
  p.AutoRange = false;
  p.AutoFilterZento58 = false;
  p.ElectrodeMode = 0;
}

bool ProcessSettings_PotInit(bool write) {
  // The direction is the text file layer's pass, set up by the configuration file.
  PotSettings& p = PotState_PotBase;
  // One key list serves both reading and writing, so a key added here is stored and loaded alike.
  ProcessString_TextFile("Pot_Version", p.Version);
  ProcessLongReal_TextFile("Pot_UpdateDelay", p.UpdateDelay);
  ProcessLongReal_TextFile("Pot_AutoRangeMin", p.AutoRangeMin);
  ProcessLongReal_TextFile("Pot_AutoRangeMax", p.AutoRangeMax);
  ProcessLongReal_TextFile("Pot_AutoRangeRMS", p.AutoRangeRMS);
  ProcessLongReal_TextFile("Pot_CellActivateDelay", p.CellActivateDelay);
  ProcessLongReal_TextFile("Pot_OffsetTimeout", p.OffsetTimeout);
  ProcessByteField("Pot_ElectrodeMode", p.ElectrodeMode);
  ProcessLongReal_TextFile("Pot_ElectrodeArea", p.ElectrodeArea);
  ProcessLongReal_TextFile("Pot_ElectrodeArea2", p.ElectrodeArea2);
  ProcessLongReal_TextFile("Pot_pH", p.PH);
  ProcessLongReal_TextFile("Pot_Ezero", p.EZero);
  ProcessBool_TextFile("Pot_RelativeMode", p.RelativeMode);
  ProcessByteField("Pot_EzeroMode", p.EZeroMode);
  ProcessOrdOfChar_TextFile("Pot_RefElectrode", p.RefElectrode);
  ProcessLongReal_TextFile("Pot_UserRefElectrodePot", p.UserRefElectrodePot);
  ProcessString_TextFile("Pot_UserRefElectrodeName", p.UserRefElectrodeName);
  ProcessByteField("Pot_ECorrection", p.ECorrection);
  ProcessBool_TextFile("Pot_ECorrectionFromData", p.ECorrectionFromData);
  ProcessBool_TextFile("Pot_AddEzeroToComment", p.AddEzeroToComment);
  ProcessBool_TextFile("Pot_AutoRange", p.AutoRange);
  ProcessBool_TextFile("Pot_AutoFilterZento58", p.AutoFilterZento58);
  // These two keys live outside the record: in the setup and in the Zento 70 initialization.
  ProcessBool_TextFile("Pot_StimRange", Settings_Setup.Pot_StimRange);
  ProcessBool_TextFile("Pot_ScaleFromDisk", ScaleFromDisk_Z7Init);
  ProcessString_TextFile("Pot_DeviceNumber", p.DeviceNumber);
  ProcessString_TextFile("Pot_SerialNumber", p.SerialNumber);
  ProcessString_TextFile("Pot_SerialPortName", p.SerialPortName);
  // The error number is checked once after the whole list, and Pot58's settings are processed only
  // when it is 0.
  if (ErrorNumber_TextFile != 0) return false;
  return ProcessSettings_Pot58(write);
}

void VerifySettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  // A record of another version is silently replaced: its fields may mean other things.
  if (!Equal_Strings(p.Version, SettingsVersion_Amplifier)) SetInitSettings_PotInit();
  ZentoState& state = State_ZentoTypes;
  ConfigurationRecord& s = Settings_Setup;
  // With a register-controlled potentiostat, the setup's current and voltage inputs follow the
  // state's AD channels.
  if (State_StimBase.AmplKind == 0) {
    s.CurrentIn = state.CurrentAdc;
    s.VoltageIn = state.VoltageAdc;
  }
  CellActivateDelay_ZentoTypes = p.CellActivateDelay;
  OffsetTimeout_ZentoTypes = p.OffsetTimeout;
  state.PH = p.PH;
  state.EZero = p.EZero;
  state.RelativeMode = p.RelativeMode;
  state.EZeroMode = p.EZeroMode;
  state.RefElectrode = p.RefElectrode;
  // The electrode mode is the first amplifier's: the second one has no
  // switch, and with it active the first one's mode was put on it.
  potcore::FirstAmplifier().ElectrodeMode = p.ElectrodeMode;
  // Both copies get their area first. The two lines below then reach the active state as well,
  // because one of FirstAmplifier and SecondAmplifier is always the active record.
  States_ZentoTypes[0].ElectrodeArea = p.ElectrodeArea;
  States_ZentoTypes[1].ElectrodeArea = p.ElectrodeArea2;
  // Each area goes to its own amplifier, and the window's area is the active
  // one's: with the second amplifier active, the first one's area was put on
  // it.
  potcore::FirstAmplifier().ElectrodeArea = p.ElectrodeArea;
  potcore::SecondAmplifier().ElectrodeArea = p.ElectrodeArea2;
  // The setup's seal-resistance value carries the active state's electrode area, set after the
  // assignments above so it is the active amplifier's.
  s.SealResistance.value = state.ElectrodeArea;
  s.SealResistance.storedValue = state.ElectrodeArea;
}

// The reverse of VerifySettings for the values the user can change; it writes only the settings
// record.
void CopySettings_PotInit() {
  PotSettings& p = PotState_PotBase;
  const ZentoState& state = State_ZentoTypes;
  p.CellActivateDelay = CellActivateDelay_ZentoTypes;
  p.OffsetTimeout = OffsetTimeout_ZentoTypes;
  p.PH = state.PH;
  p.EZero = state.EZero;
  p.RelativeMode = state.RelativeMode;
  p.EZeroMode = state.EZeroMode;
  p.RefElectrode = state.RefElectrode;
  p.ElectrodeMode = potcore::FirstAmplifier().ElectrodeMode;
  // Each amplifier's area from its own record: the Zento 5x window puts an
  // area typed for the active amplifier into the active state alone, and
  // its copy catches up only when the other amplifier is chosen, so taken
  // from the copy a typed area was gone at the next start.
  p.ElectrodeArea = potcore::FirstAmplifier().ElectrodeArea;
  p.ElectrodeArea2 = potcore::SecondAmplifier().ElectrodeArea;
}

// The potentiostat window, the zero-potential dialog and the amplifier menu
// sit above this module: they start themselves with the other modules and
// install their hooks here.
void InitAllModules_PotInit() {
  InitAllModules_Z7Init();
  InitAllModules_Z5Panel();
  InitModule_Z8Ampl();
  Hook_InitAllModules_PotDebug();
  InitModule_PotFiles();
  InitModule_Tavi44Tools();
}

// Also run before each Tavi 4+4 device-number check, so it must tolerate being called repeatedly
// while nothing is started.
void ShutdownHardware_PotInit() {
  Hook_Shutdown_PotDebug();
  Stop_SECMProcs();
  Shutdown_Z7Panel();
  Shutdown_Z5Panel();
  Shutdown_Z5Set_58();
}

void Shutdown_PotInit() {
  // Hardware first, then the Zento 80 driver, then the window and the menus through their owners'
  // hooks.
  ShutdownHardware_PotInit();
  Shutdown_Z8Ampl();
  Hook_Shutdown_PotEzeroDialog();
  Shutdown_ModDialog(&Dialog_PotBase);
  Hook_Shutdown_PotMenus();
}

void FinishInitialization_PotInit(bool noInterface, char version) {
  switch (Settings_Setup.ActiveAmpl) {
    // Type 1 also finishes Pot58; types without computer control finish nothing here.
    case 1:
      FinishInitialization_Z5Init(noInterface, version);
      FinishInitialization_Pot58();
      break;
    case 3:
    case 4: FinishInitialization_Z7Init(noInterface, version); break;
    case 5:
    case 6: FinishInitialization_Z8Ampl(); break;
    default: break;
  }
}

bool CheckADBoard_PotInit() {
  const ConfigurationRecord& s = Settings_Setup;
  SetBoardNumber_Brio(s.ADBoardNo);
  // The amplifier is started along with the interface only when the program's amplifier kind is 0.
  const bool withAmplifier = State_StimBase.AmplKind == 0;
  if (s.ActiveAmpl == 1) return InitInterface_Z5Init(s.ADBoard, withAmplifier, false);
  // Every type but 1 starts the interface the Zento 70 way, including 5, 6 and amplifiers without
  // computer control.
  return InitInterface_Z7Init(s.ADBoard, withAmplifier, false);
}

bool InitInterface_PotInit(bool first) {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  if (RegisterControlled(type) || type == 5 || type == 6) {
    bool ok;
    if (RegisterControlled(type)) {
      // The cursor shape is saved and restored around the start, whatever the start leaves it as.
      const uint8_t cursor = GetCursorShape_Mouse();
      ok = InitializeAndCheckForLife_PotInit(Settings_Setup.ADBoard, true, first);
      SetCursorShape_Mouse(cursor);
    } else {
      ok = InitAndCheckForLife_Z8Ampl(first);
    }
    if (!ok) return false;
    // The firmware is checked only on the first start, after the amplifier has answered.
    return first ? FirmwareCheck() : true;
  }
  // An amplifier without computer control: only the interface is started.
  int32_t unscriptedAsked = 0;
  for (;;) {
    char message[256] = {};
    bool conflict = false;
    const uint8_t kind = GetBoardType_Brio();
    const bool devicePassed = DeviceNumberPasses(kind, message, conflict);
    if (devicePassed && InitInterface_Z7Init(kind, false, false)) return first ? FirmwareCheck() : true;
    // A failed device-number check has said what is wrong with the unit.
    if (devicePassed) Assign_Strings(message, ConstStringRef(ErrorText_BrioBase));
    const int32_t answer = AskStart(message, Lit(first ? "Exit" : "Cancel"), Lit(conflict ? "Use Last Found" : "Demo Mode"),
                                    "Repeat", unscriptedAsked);
    // Demo Mode returns TRUE with no interface started.
    if (answer == 2 && !conflict) return true;
    // Use Last Found clears the stored device number and retries; Repeat retries as it is;
    // anything else gives up with FALSE.
    if (answer == 2) Clear_Strings(PotState_PotBase.DeviceNumber);
    else if (answer != 3) return false;
    // Each retry, including one after clearing the number, first waits 2 s.
    Wait_VornBoards(2.0);
  }
}

bool InitializeAndCheckForLife_PotInit(uint8_t boardType, bool flag, bool first) {
  bool result = false;
  int32_t unscriptedAsked = 0;
  for (;;) {
    char message[256] = {};
    bool conflict = false;
    if (DeviceNumberPasses(boardType, message, conflict)) {
      int32_t error;
      if (Settings_Setup.ActiveAmpl == 1) {
        uint8_t firstError = 0, lastError = 0;
        // The Zento 50 start reports its first and last errors as bytes, the Zento 70 start as
        // 32-bit values and loads scale files through LoadScaleFile_PotInit.
        error = InitializeAndCheckForLife_Z5Init(message, firstError, lastError, boardType, flag);
      } else {
        int32_t firstError = 0, lastError = 0;
        error = InitializeAndCheckForLife_Z7Init(message, firstError, lastError, boardType, flag,
                                                 LoadScaleFile_PotInit);
      }
      if (error == 0) {
        // The serial number is read from the state array less its last byte.
        Assign_Strings(PotState_PotBase.SerialNumber,
                       ConstStringRef(State_ZentoTypes.SerialNumber, sizeof State_ZentoTypes.SerialNumber - 1));
        result = true;
        break;
      }
    }
    // Use Last Found on a conflict, Demo Mode while the interface is closed, otherwise Continue.
    const char* second = conflict ? "Use Last Found" : Status_Brio() == Closed_Brio ? "Demo Mode" : "Continue";
    const int32_t answer = AskStart(message, Lit(first ? "Exit" : "Cancel"), Lit(second), "Retry", unscriptedAsked);
    // Demo Mode or Continue returns TRUE although the check failed.
    if (answer == 2 && !conflict) {
      result = true;
      break;
    }
    if (answer == 2) {
      Clear_Strings(PotState_PotBase.DeviceNumber);
      // Unlike the interface loop, retries here do not wait.
      continue;
    }
    if (answer == 3) continue;
    result = false;
    break;
  }
  // Runs after the loop whatever the outcome, giving up included.
  FinishInitialization_PotInit(false, 0);
  return result;
}

// 0 on success, 3 when the file cannot be located, else the file layer's error or 11. The data
// goes into the Zento 70 file buffer, and address is set before the file is opened, so it points
// there even on failure. size changes only after a complete read.
int32_t LoadScaleFile_PotInit(StringRef name, uint8_t*& address, int32_t& size, bool locate) {
  if (locate && !LocateScaleFile_PotFiles(name)) return 3;
  address = GetBufferAdr_Z7Files();
  ByteFile file{};
  // A failed open returns the file layer's error at once, with no alert and nothing to close.
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) return GetError_IOFiles();
  char message[512] = {};
  int32_t error = 0;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) {
    Assign_Strings(message, "Loading ");
    Concat_Strings(message, name);
    error = GetError_IOFiles();
  } else if (length > 0 && length == GetScaleFileSize_Z7Files()) {
    int32_t count = length;
    if (!Read_IOBytes(file, count, address) || count != length) {
      Assign_Strings(message, "Reading ");
      Concat_Strings(message, name);
      error = GetError_IOFiles();
      if (error == 0) error = -39;  // a short read is an end of file
    } else {
      size = length;
    }
  } else {
    error = 11;
    Assign_Strings(message, "This is not a SCALE file (length mismatch): ");
    Concat_Strings(message, name);
  }
  // Error 11 gets a plain alert, every other error the I/O error alert, each after a beep.
  if (error != 0) {
    Beep_Alert();
    if (error == 11) OK_Alert(message);
    else IOError_Alert(message);
  }
  // Reached on every path after a successful open, so the file is always closed.
  Close_IOBytes(file);
  return error;
}
