/*
 * Builds the amplifier menu, keeps its check marks and entry texts in step with the settings, and
 * runs the entries' actions. Install_PotMenus appends the entries one by one and records each
 * varying entry's number in the _PotMenus globals, taking it from the menu's item count right
 * after the append. A 0 marks an entry that was not built, and attaching, marking and renaming
 * skip such entries. Each action changes a setting and then calls Update_PotMenus so the marks
 * follow it. InitModule_PotMenus must run first so the amplifier reaches these operations through
 * its hooks, and Shutdown_PotMenus deletes the menu and zeroes every recorded entry.
 */
#include "potpanels/PotMenus.h"

#include <cstdio>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "appenv/ModMenus.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "potpanels/PotDialog.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Install_PotMenus returns at once while this is nonzero, so building the menu again needs
// Shutdown_PotMenus first.
int16_t AmplMenu_PotMenus = 0;
int16_t ECorrectionItem_PotMenus = 0;
int16_t ECorrFromDataItem_PotMenus = 0;
int16_t BatchCommItem_PotMenus = 0;
int16_t UpdateDelayItem_PotMenus = 0;
int16_t StimRangingItem_PotMenus = 0;
int16_t InitializeItem_PotMenus = 0;
int16_t CalibrateItem_PotMenus = 0;
int16_t CalibrateEISItem_PotMenus = 0;
int16_t ScaleFromEEPROMItem_PotMenus = 0;
int16_t ScaleFromDiskItem_PotMenus = 0;
int16_t VersionInfoItem_PotMenus = 0;

// Until their owners install real procedures, the entries that call these hooks do nothing.
void (*Hook_Calibrate_PotDebug)() = [] {};
void (*Hook_Calibrate_EIS_Method)() = [] {};
void (*Hook_Activate_StelComm)() = [] {};
void (*Hook_ResetDacs_IOControls)() = [] {};

namespace {

constexpr int32_t TextLength = 80;
constexpr double DefaultUpdateDelay = 0.25;
constexpr char AlertLineBreak[] = "\r";

// The setup's active amplifier code picks the family: 1 is the Zento 5x, 3 and 4 the Zento 70, 5
// and 6 the Zento 80. Any other code counts as not controlled, and the menu then names the
// interface instead of a model.
uint8_t Type() { return Settings_Setup.ActiveAmpl; }
bool Zento5x() { return Type() == 1; }
bool Zento70() { return Type() == 3 || Type() == 4; }
bool Zento80() { return Type() == 5 || Type() == 6; }
bool Controlled() { return Zento5x() || Zento70() || Zento80(); }

void InterfaceName(StringRef text) {
  Clear_Strings(text);
  ToInterfaceName_BrioBase(GetBoardType_Brio(), text);
}

// The state's serial number, "-" and the version letter when one is set;
// "n.a." without a serial number.
void AppendSerial(StringRef text) {
  const ZentoState& s = State_ZentoTypes;
  char serial[sizeof s.SerialNumber + 1] = {};
  // The copy takes one byte less than the field into a zero-filled buffer that is two bytes
  // longer, so the text ends inside the buffer even when the stored field has no terminator.
  Assign_Strings(serial, ConstStringRef(s.SerialNumber, int32_t(sizeof s.SerialNumber) - 1));
  if (serial[0] == '\0') {
    Concat_Strings(text, "n.a.");
    return;
  }
  Concat_Strings(text, serial);
  if (s.VersionLetter != '\0') {
    // For example, serial "123456" with letter 'B' gives "123456-B".
    const char letter[3] = {'-', s.VersionLetter, '\0'};
    Concat_Strings(text, letter);
  }
}

void ModelName(StringRef name) {
  Clear_Strings(name);
  if (Zento5x())
    VersionToName_Z5Panel(State_ZentoTypes.VersionLetter, name);
  else if (Zento70())
    VersionToName_Z7Panel(State_ZentoTypes.VersionLetter, name);
  else if (Zento80())
    VersionToName_Z8Ampl(name);
}

// The four texts that name the amplifier in the menu.
struct Texts {
  char name[TextLength];
  char initialize[TextLength];
  char calibrate[TextLength];
  char version[256];
};

// Fills all four texts. The name is the model name, or the interface name when the amplifier is
// not controlled, and in that case the version text stays empty. The Initialize and Calibrate
// texts are built from that name; for a Zento 80 the Initialize text also names the interface, as
// in "Initialize <model> and <interface>".
void SerialNoText(Texts& t) {
  Clear_Strings(t.version);
  ModelName(t.name);
  if (Controlled())
    GetVersionInfo_PotMenus(t.version);
  else
    InterfaceName(t.name);
  Assign_Strings(t.initialize, "Initialize ");
  Concat_Strings(t.initialize, t.name);
  if (Zento80()) {
    char interface[TextLength];
    InterfaceName(interface);
    Concat_Strings(t.initialize, " and ");
    Concat_Strings(t.initialize, interface);
  }
  Assign_Strings(t.calibrate, "Calibrate ");
  Concat_Strings(t.calibrate, t.name);
}

// The count after appending is the new entry's 1-based number. Separators "-" are entries too and
// take numbers.
int16_t AppendAndGetIndex(ConstStringRef text) {
  AppendItem_ModMenus(AmplMenu_PotMenus, text);
  return CountItems_ModMenus(AmplMenu_PotMenus);
}

int16_t Chosen() { return SelectedItem_ModMenus; }

void SetECorrection() {
  // The three E-correction entries are consecutive, so the offset from the first entry is the
  // mode. With the first entry at 1, choosing entry 3 stores 2 ("E vs. OCP"); an offset outside
  // 0..2 stores 0.
  const int32_t choice = Chosen() - ECorrectionItem_PotMenus;
  PotState_PotBase.ECorrection = uint8_t(choice >= 0 && choice <= 2 ? choice : 0);
  // The marks are updated first, then the displayed traces and the oscilloscope title, which show
  // the correction.
  Update_PotMenus();
  Hook_FlushTraces_Display();
  Hook_ResetOsciTitle_PotDialog();
}

void SetECorrectionFromData() {
  // Only the first of the two entries ("Use Present Value") clears the flag; the second entry sets
  // it.
  PotState_PotBase.ECorrectionFromData = Chosen() != ECorrFromDataItem_PotMenus;
  Update_PotMenus();
  Hook_FlushTraces_Display();
  Hook_ResetOsciTitle_PotDialog();
}

void ToggleBatchControl() {
  ConfigurationRecord& s = Settings_Setup;
  // Any nonzero kind switches to 0, so the toggle only ever stores 0 or 1.
  s.BatchCommKind = s.BatchCommKind == 0 ? 1 : 0;
  Hook_Activate_StelComm();
  Update_PotMenus();
}

void SetUpdateDelay() {
  double delay = Fixed_Alert("Update Delay [s] (default: 0.25s):", PotState_PotBase.UpdateDelay, 3);
  // A zero, negative or non-numeric answer (NaN fails the comparison) falls back to 0.25 s.
  if (!(delay > 0.0)) delay = DefaultUpdateDelay;
  PotState_PotBase.UpdateDelay = delay;
  Update_PotMenus();
}

void SetStimRanging() {
  // The current scaling depends on the stimulus range, so it is recomputed before the potentiostat
  // window is redrawn.
  Settings_Setup.Pot_StimRange = !Settings_Setup.Pot_StimRange;
  UpdateICellScaling_PotDialog();
  Hook_DrawWindow_PotDialog();
  Update_PotMenus();
}

void ReInitialize() {
  // The acquisition check and the confirmation apply only while the board status is nonzero;
  // otherwise the reset runs at once.
  if (Status_Brio() != 0) {
    if (State_StimBase.Acquiring) {
      WriteAlertLine_TermIO(" Cannot initialize potentiostat while acquiring! ");
      return;
    }
    char name[TextLength];
    // The question names the interface when the stimulus state records an amplifier kind, else the
    // potentiostat's name.
    if (State_StimBase.AmplKind != 0)
      InterfaceName(name);
    else
      Assign_Strings(name, PotName_PotBase);
    char question[160] = "Are you sure you want to initialize the ";
    Concat_Strings(question, name);
    Concat_Strings(question, " ?");
    Beep_Alert();
    if (!YesNo_Alert(question, true)) return;
  }
  Hook_ResetAmplifier_PotDialog(true);
  SetVHold_Amplifier();
  Hook_ResetDacs_IOControls();
}

void ScaleFromEEPROM() {
  // Both scale entries only set the flag and renew the check marks; the flag is read by the Z7Init
  // code.
  ScaleFromDisk_Z7Init = false;
  Update_PotMenus();
}

void ScaleFromDisk() {
  ScaleFromDisk_Z7Init = true;
  Update_PotMenus();
}

// Shows three alert lines. The first holds the potentiostat name, version letter and serial, with
// "000000" when the serial is empty. The second holds the interface, with driver, firmware and
// logic versions when the board type is 3 and the query returns 0, plus the device number when one
// is set. The third holds the output range for the Zento 5x and 70, and for the 70 also capability
// bits 2, 4 and 8.
void ShowHardwareOptions() {
  const ZentoState& s = State_ZentoTypes;
  const char letter[2] = {s.VersionLetter, '\0'};
  char text0[256];
  Assign_Strings(text0, PotName_PotBase);
  Concat_Strings(text0, ", version ");
  Concat_Strings(text0, letter);
  Concat_Strings(text0, AlertLineBreak);
  Concat_Strings(text0, "Serial number: ");
  char serial[sizeof s.SerialNumber + 1] = {};
  Assign_Strings(serial, ConstStringRef(s.SerialNumber, int32_t(sizeof s.SerialNumber) - 1));
  Concat_Strings(text0, serial[0] != '\0' ? ConstStringRef(serial) : ConstStringRef("000000"));

  char text1[256];
  InterfaceName(text1);
  int32_t driver = 0, firmware = 0, logic = 0;
  if (GetBoardType_Brio() == 3 && GetVersions_Tavi44Interface(0, driver, firmware, logic) == 0) {
    char versions[64];
    std::snprintf(versions, sizeof versions, " (%d,%d,%d)", int(driver), int(firmware), int(logic));
    Concat_Strings(text1, versions);
  }
  Concat_Strings(text1, AlertLineBreak);
  if (PotState_PotBase.DeviceNumber[0] != '\0') {
    Concat_Strings(text1, "device number: ");
    Concat_Strings(text1, PotState_PotBase.DeviceNumber);
  }

  char text2[256] = "";
  if (Zento5x()) {
    Assign_Strings(text2, "V-output range:  ");
    Concat_Strings(text2, Has90V_Z5Panel() ? "90V" : "10V");
  } else if (Zento70()) {
    const uint16_t options = s.Z7.Capabilities;
    Assign_Strings(text2, "V-output range:  ");
    Concat_Strings(text2, (options & 1u) != 0 ? "90V" : "10V");
    if ((options & 2u) != 0) Concat_Strings(text2, "Has 10Hz Ctrl-Bandwidth  ");
    if ((options & 4u) != 0) Concat_Strings(text2, "Has 300kHz Ctrl-Bandwidth  ");
    if ((options & 8u) != 0) {
      Concat_Strings(text2, AlertLineBreak);
      Concat_Strings(text2, "Has CurrF1Max  ");
    }
  }
  Big_Alert(text0, text1, text2, "");
}

// Entry 0 means the entry was not built, so no procedure is attached.
void Attach(int16_t item, ItemProc_ModMenus proc) {
  if (item != 0) SetItemProc_ModMenus(AmplMenu_PotMenus, item, proc);
}

void ClearEntries() {
  ECorrectionItem_PotMenus = ECorrFromDataItem_PotMenus = BatchCommItem_PotMenus = 0;
  UpdateDelayItem_PotMenus = StimRangingItem_PotMenus = InitializeItem_PotMenus = 0;
  CalibrateItem_PotMenus = CalibrateEISItem_PotMenus = 0;
  ScaleFromEEPROMItem_PotMenus = ScaleFromDiskItem_PotMenus = VersionInfoItem_PotMenus = 0;
}

}  // namespace

// The hooks let the amplifier code reach the menu. Until Install builds a menu, Update and
// UpdateInfo return at once.
void InitModule_PotMenus() {
  AmplMenu_PotMenus = 0;
  ClearEntries();
  Hook_Install_PotMenus = Install_PotMenus;
  Hook_Shutdown_PotMenus = Shutdown_PotMenus;
  Hook_Update_PotMenus = Update_PotMenus;
  Hook_UpdateInfo_PotMenus = UpdateInfo_PotMenus;
  Hook_GetVersionInfo_PotMenus = GetVersionInfo_PotMenus;
}

// The Zento 5x and 70 take serial and letter from the Zento state, e.g. "<model>, Serial No
// 123456-B (90V)". The Zento 80 takes its serial from the potentiostat settings, with no letter or
// range. Other amplifiers give the interface name.
void GetVersionInfo_PotMenus(StringRef text) {
  Clear_Strings(text);
  if (Zento5x() || Zento70()) {
    ModelName(text);
    Concat_Strings(text, ", Serial No ");
    AppendSerial(text);
    // The 90 V check comes from the panel for the 5x and from capability bit 1 for the 70.
    const bool has90V = Zento5x() ? Has90V_Z5Panel() : (State_ZentoTypes.Z7.Capabilities & 1u) != 0;
    if (has90V) Concat_Strings(text, " (90V)");
  } else if (Zento80()) {
    ModelName(text);
    Concat_Strings(text, ", Serial No ");
    const PotSettings& p = PotState_PotBase;
    char serial[sizeof p.SerialNumber + 1] = {};
    Assign_Strings(serial, ConstStringRef(p.SerialNumber, int32_t(sizeof p.SerialNumber) - 1));
    Concat_Strings(text, serial[0] != '\0' ? ConstStringRef(serial) : ConstStringRef("n.a."));
  } else {
    InterfaceName(text);
  }
}

void Install_PotMenus() {
  if (AmplMenu_PotMenus != 0) return;
  ClearEntries();
  Texts t;
  SerialNoText(t);
  // Creation stores the handle in AmplMenu_PotMenus; if it is still 0 afterwards, creation failed
  // and nothing is appended.
  CreateNamedMenu_ModMenus(AmplMenu_PotMenus, "AmplMenu", Controlled() ? ConstStringRef(t.name) : "Potentiostat");
  if (AmplMenu_PotMenus == 0) return;
  const bool amplifierOnly = AmplOnly_StimBase;
  // Numbering example for a Zento 5x that is not amplifier-only: E-correction entries 1 to 3,
  // separator 4, data entries 5 and 6, separator 7, Update Delay 8, Stimulus Ranging 9, separator
  // 10, Initialize 11, Calibrate 12, Calibrate EIS 13. The grouped entries must stay consecutive,
  // because the actions and marks reach them as first + k.
  if (!amplifierOnly) {
    ECorrectionItem_PotMenus = AppendAndGetIndex("E vs. Reference");
    AppendAndGetIndex("E vs. HE");
    AppendAndGetIndex("E vs. OCP");
    AppendAndGetIndex("-");
    ECorrFromDataItem_PotMenus = AppendAndGetIndex("Use Present Value");
    AppendAndGetIndex("Use Value in Data File");
    AppendAndGetIndex("-");
  } else {
    BatchCommItem_PotMenus = AppendAndGetIndex("Enable Batch Control");
  }
  UpdateDelayItem_PotMenus = AppendAndGetIndex("Update Delay");
  if (Zento5x()) StimRangingItem_PotMenus = AppendAndGetIndex("Stimulus Ranging");
  AppendAndGetIndex("-");
  InitializeItem_PotMenus = AppendAndGetIndex(t.initialize);
  if (Zento5x() || Zento70()) CalibrateItem_PotMenus = AppendAndGetIndex(t.calibrate);
  if (Zento5x()) CalibrateEISItem_PotMenus = AppendAndGetIndex("Calibrate EIS");
  if (Zento70()) {
    AppendAndGetIndex("-");
    ScaleFromEEPROMItem_PotMenus = AppendAndGetIndex("Scale from/to EEPROM");
    ScaleFromDiskItem_PotMenus = AppendAndGetIndex("Scale from/to Disk");
  }
  // Only a controlled amplifier gets a version text, and that text is never empty, so only
  // controlled amplifiers get this entry.
  if (t.version[0] != '\0') {
    AppendAndGetIndex("-");
    VersionInfoItem_PotMenus = AppendAndGetIndex(t.version);
  }
  AppendMenu_ModMenus(AmplMenu_PotMenus);
  if (ECorrectionItem_PotMenus != 0)
    for (int16_t k = 0; k < 3; ++k) Attach(int16_t(ECorrectionItem_PotMenus + k), SetECorrection);
  if (ECorrFromDataItem_PotMenus != 0)
    for (int16_t k = 0; k < 2; ++k) Attach(int16_t(ECorrFromDataItem_PotMenus + k), SetECorrectionFromData);
  Attach(BatchCommItem_PotMenus, ToggleBatchControl);
  Attach(UpdateDelayItem_PotMenus, SetUpdateDelay);
  Attach(StimRangingItem_PotMenus, SetStimRanging);
  Attach(InitializeItem_PotMenus, ReInitialize);
  Attach(CalibrateItem_PotMenus, [] { Hook_Calibrate_PotDebug(); });
  Attach(CalibrateEISItem_PotMenus, [] { Hook_Calibrate_EIS_Method(); });
  Attach(ScaleFromEEPROMItem_PotMenus, ScaleFromEEPROM);
  Attach(ScaleFromDiskItem_PotMenus, ScaleFromDisk);
  Attach(VersionInfoItem_PotMenus, ShowHardwareOptions);
  // The analysis-only program cannot touch the hardware.
  const bool hardware = ProgramKind_StimBase != KindAnalysis_StimBase;
  // In the analysis-only program, Initialize and the calibrations stay disabled; in any other
  // program they are enabled.
  for (int16_t item : {InitializeItem_PotMenus, CalibrateItem_PotMenus, CalibrateEISItem_PotMenus})
    if (item != 0) EnableItem_ModMenus(AmplMenu_PotMenus, item, hardware);
  Update_PotMenus();
}

void Update_PotMenus() {
  const int16_t menu = AmplMenu_PotMenus;
  if (menu == 0) return;
  const PotSettings& p = PotState_PotBase;
  // When ECorrection is 0..2, exactly one of the three entries is checked; any other value checks
  // none.
  if (ECorrectionItem_PotMenus != 0)
    for (int16_t k = 0; k < 3; ++k) CheckItem_ModMenus(menu, int16_t(ECorrectionItem_PotMenus + k), p.ECorrection == k);
  if (ECorrFromDataItem_PotMenus != 0) {
    CheckItem_ModMenus(menu, ECorrFromDataItem_PotMenus, !p.ECorrectionFromData);
    CheckItem_ModMenus(menu, int16_t(ECorrFromDataItem_PotMenus + 1), p.ECorrectionFromData);
  }
  if (BatchCommItem_PotMenus != 0) CheckItem_ModMenus(menu, BatchCommItem_PotMenus, Settings_Setup.BatchCommKind != 0);
  if (StimRangingItem_PotMenus != 0) CheckItem_ModMenus(menu, StimRangingItem_PotMenus, Settings_Setup.Pot_StimRange);
  if (ScaleFromEEPROMItem_PotMenus != 0) {
    // The scale can live on the disk only when the amplifier has the room for it.
    const bool choice = (State_ZentoTypes.Z7.Capabilities & (1u << 5)) != 0;
    EnableItem_ModMenus(menu, ScaleFromEEPROMItem_PotMenus, choice);
    EnableItem_ModMenus(menu, ScaleFromDiskItem_PotMenus, choice);
    CheckItem_ModMenus(menu, ScaleFromEEPROMItem_PotMenus, !ScaleFromDisk_Z7Init);
    CheckItem_ModMenus(menu, ScaleFromDiskItem_PotMenus, ScaleFromDisk_Z7Init);
  }
}

void UpdateInfo_PotMenus() {
  const int16_t menu = AmplMenu_PotMenus;
  if (menu == 0) return;
  Texts t;
  SerialNoText(t);
  // The Calibrate entry shows "-" when the stimulus state records an amplifier kind, and an empty
  // version text also becomes "-".
  if (State_StimBase.AmplKind != 0) Assign_Strings(t.calibrate, "-");
  if (t.version[0] == '\0') Assign_Strings(t.version, "-");
  if (InitializeItem_PotMenus != 0) SetItemText_ModMenus(menu, InitializeItem_PotMenus, t.initialize);
  if (CalibrateItem_PotMenus != 0) SetItemText_ModMenus(menu, CalibrateItem_PotMenus, t.calibrate);
  if (VersionInfoItem_PotMenus != 0) SetItemText_ModMenus(menu, VersionInfoItem_PotMenus, t.version);
}

// The entry numbers are zeroed too, so Update and the actions skip them until the next install.
void Shutdown_PotMenus() {
  if (AmplMenu_PotMenus != 0) DeleteMenu_ModMenus(AmplMenu_PotMenus);
  AmplMenu_PotMenus = 0;
  ClearEntries();
}
